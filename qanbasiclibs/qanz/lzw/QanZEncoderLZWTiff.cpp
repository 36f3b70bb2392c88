#include "qanbasiclibs/qanz/lzw/QanZEncoderLZWTiff.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "qanbasiclibs/qanz/lzw/QanZLZWTiffLayout.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifIFD.h"

namespace {

using QanZLZWTiffLayout::RowBytes;
using QanZLZWTiffLayout::TagOr;

constexpr int32_t kCodeClear = 256;
constexpr int32_t kCodeEOI = 257;
constexpr int32_t kCodeFirst = 258;
// The table starts afresh when the next code would be the last 12-bit code.
constexpr int32_t kCodeLimit = 4094;
constexpr int32_t kSlack = 8192;
// Room kept behind the output position for the codes of one input byte.
constexpr int32_t kReserve = 5;

} // namespace

QanZEncoderLZWTiff::QanZEncoderLZWTiff()
{
    Reset();
}

QanZEncoderLZWTiff::~QanZEncoderLZWTiff()
{
    delete[] m_Hash;
}

void QanZEncoderLZWTiff::Reset()
{
    delete[] m_Hash;
    m_Hash = nullptr;
    m_Width = m_BitsPerSample = m_SamplesPerPixel = m_PlanarConfiguration = m_TileLength = m_TileWidth = -1;
    m_Predictor = 1;
    m_Tiled = false;
    m_BigEndian = false;
    m_OutputPos = 0;
    m_EncodedSize = 0;
}

bool QanZEncoderLZWTiff::AllocHashTable()
{
    if (!m_Hash)
        m_Hash = new (std::nothrow) HashEntry[kHashSize];
    return m_Hash != nullptr;
}

int16_t QanZEncoderLZWTiff::SetupFromIFD(QanZTiffExifIFD& ifd, bool bigEndian)
{
    Reset();
    m_Width = ifd.GetImageWidth();
    m_BitsPerSample = ifd.GetBitsPerSample();
    m_SamplesPerPixel = ifd.GetSamplesPerPixel();
    m_PlanarConfiguration = TagOr(ifd, 284, 1);
    m_Predictor = TagOr(ifd, 317, 1);
    const int32_t tileLength = ifd.GetTileLength();
    const int32_t tileWidth = ifd.GetTileWidth();
    if (tileLength > 0) {
        m_TileLength = tileLength;
        m_Tiled = true;
    }
    if (tileWidth > 0) {
        m_TileWidth = tileWidth;
        m_Tiled = true;
    }
    m_BigEndian = bigEndian;
    return AllocHashTable() ? 0 : -1;
}

int64_t QanZEncoderLZWTiff::GetRowBytes() const
{
    return RowBytes(m_Width, m_BitsPerSample, m_PlanarConfiguration == 1 ? m_SamplesPerPixel : 1);
}

int64_t QanZEncoderLZWTiff::GetTileRowBytes() const
{
    return RowBytes(m_TileWidth, m_BitsPerSample, m_PlanarConfiguration == 1 ? m_SamplesPerPixel : 1);
}

bool QanZEncoderLZWTiff::PrepareOutput(int32_t length)
{
    if (length > INT32_MAX - kSlack)
        return false;
    const int32_t need = length + kSlack;
    if (m_Output.GetCount() < need && !m_Output.Alloc(need, true))
        return false;
    m_OutputPos = 0;
    m_EncodedSize = 0;
    return true;
}

bool QanZEncoderLZWTiff::GrowOutput()
{
    const int32_t size = m_Output.GetCount();
    if (size > INT32_MAX / 2)
        return false;
    // The bytes written so far stay in place.
    if (!m_Output.Realloc(size * 2))
        return false;
    m_Limit = static_cast<int64_t>(size) * 2 - kReserve;
    return true;
}

void QanZEncoderLZWTiff::ClearHash()
{
    for (int32_t i = 0; i < kHashSize; ++i)
        m_Hash[i] = HashEntry{-1, 0};
}

void QanZEncoderLZWTiff::PutCode(int32_t code)
{
    uint8_t* out = m_Output.GetData();
    m_BitAccumulator = (m_BitAccumulator << m_CodeWidth) | static_cast<uint32_t>(code);
    m_BitsPending += m_CodeWidth;
    while (m_BitsPending >= 8) {
        m_BitsPending -= 8;
        out[m_OutputPos++] = static_cast<uint8_t>(m_BitAccumulator >> m_BitsPending);
    }
    m_BitAccumulator &= (1u << m_BitsPending) - 1;
    m_OutputCount += m_CodeWidth;
}

void QanZEncoderLZWTiff::PreEncode()
{
    m_CodeWidth = 9;
    m_MaxCode = 511;
    m_NextCode = kCodeFirst;
    m_Checkpoint = kCheckGap;
    m_BestRatio = 0;
    m_InputCount = 0;
    m_OutputCount = 0;
    m_BitAccumulator = 0;
    m_BitsPending = 0;
    m_Limit = static_cast<int64_t>(m_Output.GetCount()) - kReserve;
    ClearHash();
    m_PendingCode = -1;
}

void QanZEncoderLZWTiff::RestartTable()
{
    ClearHash();
    m_BestRatio = 0;
    m_InputCount = 0;
    m_OutputCount = 0;
    m_NextCode = kCodeFirst;
    PutCode(kCodeClear);
    m_CodeWidth = 9;
    m_MaxCode = 511;
}

bool QanZEncoderLZWTiff::Encode(const uint8_t* bytes, int64_t n)
{
    int64_t i = 0;
    if (m_PendingCode < 0) {
        if (n == 0)
            return true;
        PutCode(kCodeClear);
        m_PendingCode = bytes[i++];
        m_InputCount = 1;
    }
    for (; i < n; ++i) {
        const int32_t c = bytes[i];
        ++m_InputCount;
        const int32_t key = (c << 12) + m_PendingCode;
        int32_t h = (c << 5) ^ m_PendingCode;
        if (h >= kHashSize)
            h -= kHashSize;
        if (m_Hash[h].hash == key) {
            m_PendingCode = m_Hash[h].code;
            continue;
        }
        bool found = false;
        if (m_Hash[h].hash >= 0) {
            const int32_t step = h == 0 ? 1 : kHashSize - h;
            do {
                h -= step;
                if (h < 0)
                    h += kHashSize;
                if (m_Hash[h].hash == key) {
                    found = true;
                    break;
                }
            } while (m_Hash[h].hash >= 0);
        }
        if (found) {
            m_PendingCode = m_Hash[h].code;
            continue;
        }
        if (m_OutputPos > m_Limit && !GrowOutput())
            return false;
        PutCode(m_PendingCode);
        m_PendingCode = c;
        m_Hash[h] = HashEntry{key, static_cast<uint16_t>(m_NextCode)};
        ++m_NextCode;
        if (m_NextCode == kCodeLimit) {
            RestartTable();
        } else if (m_NextCode > m_MaxCode) {
            ++m_CodeWidth;
            m_MaxCode = static_cast<int16_t>((1 << m_CodeWidth) - 1);
        } else if (m_InputCount >= m_Checkpoint) {
            m_Checkpoint = m_InputCount + kCheckGap;
            int32_t ratio;
            if (m_InputCount > 0x7FFFFF) {
                const int32_t divisor = m_OutputCount >> 8;
                ratio = divisor == 0 ? INT32_MAX : m_InputCount / divisor;
            } else {
                ratio = (m_InputCount << 8) / m_OutputCount;
            }
            if (ratio <= m_BestRatio)
                RestartTable();
            else
                m_BestRatio = ratio;
        }
    }
    return true;
}

bool QanZEncoderLZWTiff::PostEncode()
{
    if (m_OutputPos > m_Limit && !GrowOutput())
        return false;
    if (m_PendingCode >= 0) {
        PutCode(m_PendingCode);
        m_PendingCode = -1;
    }
    PutCode(kCodeEOI);
    if (m_BitsPending > 0) {
        m_Output.GetData()[m_OutputPos++] = static_cast<uint8_t>(m_BitAccumulator << (8 - m_BitsPending));
        m_BitsPending = 0;
        m_BitAccumulator = 0;
    }
    m_EncodedSize = static_cast<int32_t>(m_OutputPos);
    return true;
}

const uint8_t* QanZEncoderLZWTiff::DifferenceRow(const uint8_t* row, int64_t n, int64_t stride)
{
    uint8_t* out = m_Row.GetData();
    std::memcpy(out, row, static_cast<size_t>(n));
    if (m_BitsPerSample == 8) {
        for (int64_t i = n - 1; i >= stride; --i)
            out[i] = static_cast<uint8_t>(row[i] - row[i - stride]);
    } else if (m_BitsPerSample == 16) {
        const int hi = m_BigEndian ? 0 : 1;
        const int lo = 1 - hi;
        for (int64_t i = n / 2 - 1; i >= stride; --i) {
            const uint8_t* p = row + 2 * (i - stride);
            const uint8_t* q = row + 2 * i;
            const uint16_t d = static_cast<uint16_t>(((q[hi] << 8) | q[lo]) - ((p[hi] << 8) | p[lo]));
            out[2 * i + hi] = static_cast<uint8_t>(d >> 8);
            out[2 * i + lo] = static_cast<uint8_t>(d);
        }
    }
    return out;
}

int16_t QanZEncoderLZWTiff::EncodeStrip(const uint8_t* bytes, int32_t length)
{
    if (length < 0 || (length > 0 && !bytes) || !AllocHashTable() || !PrepareOutput(length))
        return -1;
    PreEncode();
    const int64_t stride = m_PlanarConfiguration == 1 ? m_SamplesPerPixel : 1;
    const int64_t rowBytes = m_Tiled ? GetTileRowBytes() : GetRowBytes();
    const bool difference = m_Predictor == 2 && stride > 0 && rowBytes > 0 &&
                            (m_BitsPerSample == 8 || m_BitsPerSample == 16);
    if (!difference) {
        if (!Encode(bytes, length))
            return -1;
    } else {
        const int64_t rowSize = std::min<int64_t>(rowBytes, length);
        if (m_Row.GetCount() < rowSize && !m_Row.Alloc(static_cast<int32_t>(rowSize), true))
            return -1;
        for (int64_t at = 0; at < length; at += rowBytes) {
            const int64_t n = std::min<int64_t>(rowBytes, length - at);
            if (!Encode(DifferenceRow(bytes + at, n, stride), n))
                return -1;
        }
    }
    return PostEncode() ? 0 : -1;
}
