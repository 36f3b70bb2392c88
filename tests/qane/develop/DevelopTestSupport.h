#pragma once
// Helpers of the develop-stage tests: an in-memory mosaic (or multi-sample) source,
// whole-area reads of a stage in every thread mode, and small synthetic mosaics.
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "qane/server/QanEISFilterNxNBase.h"
#include "qane/server/QanEImageServer.h"
#include "qane/server/QanEThread.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "tests/qane/QaneTestSupport.h"

namespace develtest {

// A source of width × height pixels of `samples` 16-bit values each, taken from
// data (row-major). Rows outside the data are refused; a row can be made to fail.
class MosaicSource : public QanEImageServer {
public:
    MosaicSource(int32_t width, int32_t height, std::vector<uint16_t> data, int32_t format = PF_BAYER,
                 int32_t samples = 1, int32_t pattern = 0)
        : m_Width(width), m_Height(height), m_Data(std::move(data)), m_Format(format), m_Samples(samples),
          m_Pattern(pattern)
    {
    }
    int32_t GetClassID() override { return m_ClassId; }
    QanZRect GetImageRect() override { return QanZRect{0, 0, m_Width, m_Height}; }
    int32_t GetPixelFormat() override { return m_Format; }
    int32_t GetBitsPerPixel() override { return 16 * m_Samples; }
    int32_t GetBytesPerPixel() override { return 2 * m_Samples; }
    _QANZPIXEL64 GetPixelMinValue() override { return {0, 0, 0, 0}; }
    _QANZPIXEL64 GetPixelMaxValue() override { return m_Max; }
    int32_t GetBayerPattern() override { return m_Pattern; }
    int32_t GetSensorSubType() override { return m_SubType; }
    int16_t OpenSequentialRead(const QanZRect* area, QanZProgress* progress) override
    {
        m_Lock.ExLock(QANZ_HERE);
        m_Area = area ? *area : GetValidRect();
        m_Row = m_Area.top;
        StartProgress(progress, m_Area.bottom - m_Area.top);
        ++m_Opens;
        return 0;
    }
    int16_t GetLine(void* row) override
    {
        if (m_Row == m_FailRow)
            return m_FailCode;
        if (m_Row < 0 || m_Row >= m_Height)
            return -1;
        if (row) {
            uint16_t* p = static_cast<uint16_t*>(row);
            for (int32_t x = m_Area.left; x < m_Area.right; ++x)
                for (int32_t s = 0; s < m_Samples; ++s)
                    *p++ = (x >= 0 && x < m_Width) ? At(x, m_Row, s) : 0;
        }
        ++m_RowsRead;
        ++m_Row;
        return 0;
    }
    int16_t CloseSequentialRead() override
    {
        EndProgress();
        m_Lock.ExUnlock();
        return 0;
    }
    uint16_t At(int32_t x, int32_t y, int32_t s = 0) const
    {
        return m_Data[(static_cast<size_t>(y) * m_Width + x) * m_Samples + s];
    }

    int32_t m_Width;
    int32_t m_Height;
    std::vector<uint16_t> m_Data;
    int32_t m_Format;
    int32_t m_Samples;
    int32_t m_Pattern;
    int32_t m_SubType = 0;
    int32_t m_ClassId = 1010;
    _QANZPIXEL64 m_Max{4095, 4095, 4095, 0xFFFF};
    int32_t m_FailRow = INT32_MIN;
    int16_t m_FailCode = -7;
    QanZRect m_Area;
    int32_t m_Row = 0;
    int32_t m_Opens = 0;
    int32_t m_RowsRead = 0;
    QanZSemaphoreX m_Lock;
};

// Random samples in [lo, hi].
inline std::vector<uint16_t> RandomSamples(size_t count, uint32_t seed, int32_t lo = 0, int32_t hi = 4095)
{
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int32_t> d(lo, hi);
    std::vector<uint16_t> out(count);
    for (auto& v : out)
        v = static_cast<uint16_t>(d(gen));
    return out;
}

// Reads area (null: the valid rectangle) of server as 16-bit values.
inline std::vector<uint16_t> Read16(QanEImageServer& server, const QanZRect* area = nullptr, int16_t* result = nullptr)
{
    const QanZRect a = area ? *area : server.GetValidRect();
    std::vector<uint8_t> bytes = qanetest::ReadAll(server, a, result);
    std::vector<uint16_t> out(bytes.size() / 2);
    if (!bytes.empty())
        std::memcpy(out.data(), bytes.data(), bytes.size());
    return out;
}

// The thread settings a stage is read under: single, the three column splits and
// the row pipeline.
struct ThreadSetting {
    int32_t mode;
    int32_t count;
};
inline const std::vector<ThreadSetting>& AllThreadSettings()
{
    static const std::vector<ThreadSetting> settings = {{QanEThread::MTDA_SIMPLE, 1}, {QanEThread::MTDA_SIMPLE, 4},
                                                        {QanEThread::ODD_EVEN, 3},    {QanEThread::LEFT_RIGHT, 2},
                                                        {QanEThread::MTDA_PML, 2},    {QanEThread::MTDA_PML, 5}};
    return settings;
}

} // namespace develtest
