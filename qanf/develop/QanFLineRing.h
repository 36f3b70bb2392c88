#pragma once
// A window of lines around the current row for the line stages: rows y - r ..
// y + r of a pulled image, rows outside the image replicated from its first or
// last row. Lines are read on demand through the fill function, each exactly
// once, into a ring of 2r + 1 lines.
#include <cstdint>
#include <functional>
#include <vector>

template <class Pixel>
class QanFLineRing {
public:
    using Fill = std::function<int16_t(Pixel* line)>;

    // width pixels per line, height lines, radius r. -10003 when the ring cannot
    // be had.
    int16_t Init(int32_t width, int32_t height, int32_t radius, Fill fill)
    {
        m_Width = width;
        m_Height = height;
        m_Radius = radius;
        m_Fill = std::move(fill);
        m_Read = 0;
        try {
            m_Lines.assign(static_cast<size_t>(2 * radius + 1) * static_cast<size_t>(width < 0 ? 0 : width), Pixel());
        } catch (...) {
            return -10003;
        }
        return 0;
    }

    void Free()
    {
        std::vector<Pixel>().swap(m_Lines);
        m_Fill = nullptr;
    }

    // Makes rows up to y + r available (within the image); the fill's error is
    // returned.
    int16_t Advance(int32_t y)
    {
        const int32_t last = y + m_Radius < m_Height - 1 ? y + m_Radius : m_Height - 1;
        while (m_Read <= last) {
            const int16_t code = m_Fill(Slot(m_Read));
            if (code != 0)
                return code;
            ++m_Read;
        }
        return 0;
    }

    // Row y + offset, clamped into the image; Advance(y) must have run.
    Pixel* Row(int32_t y, int32_t offset)
    {
        int32_t row = y + offset;
        if (row < 0)
            row = 0;
        if (row > m_Height - 1)
            row = m_Height - 1;
        if (row >= m_Read)
            row = m_Read - 1;
        return Slot(row < 0 ? 0 : row);
    }

    int32_t Width() const { return m_Width; }

private:
    Pixel* Slot(int32_t row)
    {
        const int32_t n = 2 * m_Radius + 1;
        return m_Lines.data() + static_cast<size_t>(row % n) * static_cast<size_t>(m_Width);
    }

    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_Radius = 0;
    int32_t m_Read = 0;
    Fill m_Fill;
    std::vector<Pixel> m_Lines;
};
