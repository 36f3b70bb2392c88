#include "qanbasiclibs/qanz/core/QanZBitMask.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>

#include "qanbasiclibs/qany/storage/QanZStorageFile.h"

namespace {

// The bit at column c, row r from the top-left corner. Outside the mask, or
// beyond the bytes the buffer holds when the fields disagree with it, the bit
// reads as clear.
bool BitAt(const QanZBitMask& mask, int32_t c, int32_t r)
{
    if (c < 0 || r < 0 || c >= mask.m_Width || r >= mask.m_Height || mask.m_Stride <= 0 || !mask.m_Bits.m_Data)
        return false;
    const int64_t index = int64_t{r} * mask.m_Stride + c / 8;
    if (index >= mask.m_Bits.m_Count)
        return false;
    return (mask.m_Bits.m_Data[index] >> (c % 8)) & 1u;
}

} // namespace

bool QanZBitMask::Test(int32_t x, int32_t y) const
{
    return BitAt(*this, static_cast<int32_t>(int64_t{x} + m_OriginX), static_cast<int32_t>(int64_t{y} + m_OriginY));
}

int16_t QanZBitMask::Copy(const QanZBitMask& other)
{
    if (&other == this || !other.m_Bits.m_Data || other.m_Bits.m_Count <= 0)
        return 0;
    uint8_t* bits = m_Bits.Alloc(other.m_Bits.m_Count, true);
    if (!bits)
        return -1;
    std::memcpy(bits, other.m_Bits.m_Data, static_cast<size_t>(other.m_Bits.m_Count));
    m_Width = other.m_Width;
    m_Height = other.m_Height;
    m_OriginX = other.m_OriginX;
    m_OriginY = other.m_OriginY;
    m_Stride = other.m_Stride;
    return 0;
}

bool QanZBitMask::IsEqual(const QanZBitMask& other) const
{
    if (m_Width != other.m_Width || m_Height != other.m_Height || m_OriginX != other.m_OriginX ||
        m_OriginY != other.m_OriginY || m_Stride != other.m_Stride || m_Bits.m_Count != other.m_Bits.m_Count)
        return false;
    if (m_Bits.m_Count <= 0)
        return true;
    if (!m_Bits.m_Data || !other.m_Bits.m_Data)
        return m_Bits.m_Data == other.m_Bits.m_Data;
    return std::memcmp(m_Bits.m_Data, other.m_Bits.m_Data, static_cast<size_t>(m_Bits.m_Count)) == 0;
}

int16_t QanZBitMask::DumpToFiles(const char* headerPath, const char* dataPath, bool bottomUp) const
{
    std::unique_ptr<QanZStorageFile> header(QanZCreateStorageFile(headerPath));
    std::unique_ptr<QanZStorageFile> data(QanZCreateStorageFile(dataPath));
    if (!header || !data)
        return -1;

    char line[64];
    std::snprintf(line, sizeof line, "%d %d 0 0", m_Width, m_Height);
    if (header->CreateOpen(3) != 0)
        return -2;
    const int16_t written = header->WriteLine(line);
    if (header->Close() != 0 || written != 0)
        return -2;

    // Three bytes per pixel; the product is checked, a buffer holds at most
    // 2^31 - 1 elements.
    const int64_t pixels = int64_t{m_Width} * m_Height;
    if (m_Width < 0 || m_Height < 0 || pixels > (INT32_MAX / 3))
        return -3;
    const auto bytes = static_cast<int32_t>(pixels * 3);
    QanZBufferINT8U rgb;
    if (bytes > 0 && !rgb.Alloc(bytes, true))
        return -3;
    for (int32_t r = 0; r < m_Height; ++r) {
        const int32_t row = bottomUp ? m_Height - r - 1 : r;
        for (int32_t c = 0; c < m_Width; ++c) {
            uint8_t* p = rgb.m_Data + (int64_t{c} + int64_t{row} * m_Width) * 3;
            if (BitAt(*this, c, r)) {
                p[0] = p[1] = p[2] = 255;
            } else if (c == m_OriginX || r == m_OriginY) {
                p[0] = 255;
                p[1] = p[2] = 0;
            } else {
                p[0] = p[1] = p[2] = 0;
            }
        }
    }

    if (data->CreateOpen(3) != 0)
        return -3;
    const int16_t stored = bytes > 0 ? data->WriteBytes(rgb.m_Data, bytes) : 0;
    if (data->Close() != 0 || stored != 0)
        return -3;
    return 0;
}

uint32_t QanZXorChecksum(const void* block, int32_t bytes)
{
    uint32_t sum = 0;
    if (!block || bytes < 4)
        return 0;
    const auto* p = static_cast<const unsigned char*>(block);
    for (int32_t i = 0; i + 4 <= bytes; i += 4) {
        uint32_t word;
        std::memcpy(&word, p + i, sizeof word);
        sum ^= word;
    }
    return sum;
}
