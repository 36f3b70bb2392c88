#include "qanbasiclibs/qanz/lzw/QanZDecompressorLZWTiff.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "qanbasiclibs/qanz/lzw/QanZLZWTiffLayout.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifIFD.h"

namespace {

using QanZLZWTiffLayout::RowBytes;
using QanZLZWTiffLayout::TagOr;

constexpr int32_t kMaxWidth = 12;
// Longest string one code can stand for: a code adds one byte to an entry.
constexpr int64_t kMaxStringBytes = QanZDecompressorLZWTiff::kTableSize;

} // namespace

QanZDecompressorLZWTiff::QanZDecompressorLZWTiff()
{
    Reset();
}

QanZDecompressorLZWTiff::~QanZDecompressorLZWTiff()
{
    Reset();
}

void QanZDecompressorLZWTiff::Reset()
{
    delete[] m_Table;
    m_Table = nullptr;
    m_Decoded.DeleteFunc();
    m_OldStyle = false;
    m_Input = nullptr;
    m_Tiled = false;
    m_InputLength = -1;
    m_StripIndex = -1;
    m_Width = m_Length = m_BitsPerSample = m_SamplesPerPixel = m_RowsPerStrip = m_PlanarConfiguration = -1;
    m_Predictor = 1;
    m_TileLength = m_TileWidth = -1;
    m_BigEndian = false;
    m_PendingCode = -1;
    m_PendingDone = 0;
}

void QanZDecompressorLZWTiff::SetLayout(QanZTiffExifIFD& ifd, bool bigEndian)
{
    SetLayout(ifd.GetImageWidth(), ifd.GetImageLength(), ifd.GetBitsPerSample(), ifd.GetSamplesPerPixel(),
              ifd.GetRowsPerStrip(), TagOr(ifd, 284, 1), TagOr(ifd, 317, 1), ifd.GetTileWidth(), ifd.GetTileLength(),
              bigEndian);
}

void QanZDecompressorLZWTiff::SetLayout(int32_t width, int32_t length, int32_t bitsPerSample, int32_t samplesPerPixel,
                                        int32_t rowsPerStrip, int32_t planarConfiguration, int32_t predictor,
                                        int32_t tileWidth, int32_t tileLength, bool bigEndian)
{
    m_Width = width;
    m_Length = length;
    m_BitsPerSample = bitsPerSample;
    m_SamplesPerPixel = samplesPerPixel;
    m_RowsPerStrip = rowsPerStrip;
    m_PlanarConfiguration = planarConfiguration;
    m_Predictor = predictor;
    m_TileWidth = tileWidth;
    m_TileLength = tileLength;
    m_Tiled = tileLength > 0 || tileWidth > 0;
    m_BigEndian = bigEndian;
}

int64_t QanZDecompressorLZWTiff::GetRowBytes() const
{
    return RowBytes(m_Width, m_BitsPerSample, m_PlanarConfiguration == 1 ? m_SamplesPerPixel : 1);
}

int64_t QanZDecompressorLZWTiff::GetTileRowBytes() const
{
    if (!m_Tiled)
        return 0;
    return RowBytes(m_TileWidth, m_BitsPerSample, m_PlanarConfiguration == 1 ? m_SamplesPerPixel : 1);
}

int64_t QanZDecompressorLZWTiff::GetStripRows(int32_t index) const
{
    if (m_Tiled)
        return m_TileLength > 0 ? m_TileLength : 0;
    if (m_Length <= 0 || index < 0)
        return 0;
    if (m_RowsPerStrip <= 0 || m_RowsPerStrip >= m_Length)
        return m_Length;
    // Separate planes number their strips plane after plane.
    const int32_t perPlane = (m_Length + m_RowsPerStrip - 1) / m_RowsPerStrip;
    if (m_PlanarConfiguration == 2)
        index %= perPlane;
    return index == m_Length / m_RowsPerStrip ? m_Length % m_RowsPerStrip : m_RowsPerStrip;
}

void QanZDecompressorLZWTiff::ResetTable()
{
    std::memset(m_Table + kCodeFirst, 0, sizeof(Entry) * (kTableSize - kCodeFirst));
    m_CodeWidth = 9;
    m_CodeMask = 511;
    m_FreeEntry = kCodeFirst;
    m_GrowEntry = m_OldStyle ? m_CodeMask : m_CodeMask - 1;
}

void QanZDecompressorLZWTiff::StartStrip()
{
    m_OldStyle = m_InputLength >= 2 && m_Input[0] == 0 && (m_Input[1] & 1) != 0;
    ResetTable();
    m_BitBuffer = 0;
    m_BitCount = 0;
    m_InputPos = 0;
    m_BitsLeft = 8 * static_cast<uint64_t>(m_InputLength);
    m_PreviousCode = -1;
    m_PendingCode = -1;
    m_PendingDone = 0;
}

bool QanZDecompressorLZWTiff::NextCode(int32_t* code)
{
    if (m_BitsLeft < static_cast<uint64_t>(m_CodeWidth))
        return false;
    while (m_BitCount < m_CodeWidth) {
        const uint64_t byte = m_Input[m_InputPos++];
        if (m_OldStyle)
            m_BitBuffer |= byte << m_BitCount;
        else
            m_BitBuffer = (m_BitBuffer << 8) | byte;
        m_BitCount += 8;
    }
    if (m_OldStyle) {
        *code = static_cast<int32_t>(m_BitBuffer & static_cast<uint64_t>(m_CodeMask));
        m_BitBuffer >>= m_CodeWidth;
    } else {
        *code = static_cast<int32_t>((m_BitBuffer >> (m_BitCount - m_CodeWidth)) & static_cast<uint64_t>(m_CodeMask));
    }
    m_BitCount -= m_CodeWidth;
    if (!m_OldStyle)
        m_BitBuffer &= (uint64_t{1} << m_BitCount) - 1;
    m_BitsLeft -= static_cast<uint64_t>(m_CodeWidth);
    return true;
}

bool QanZDecompressorLZWTiff::WriteString(int32_t code, int32_t skip, uint8_t* out, int64_t space, int64_t* written)
{
    const Entry& head = m_Table[code];
    const int32_t length = head.length;
    if (length == 0 || skip >= length)
        return false;
    const int64_t n = std::min<int64_t>(length - skip, space);
    // The chain runs from the string's last byte back to its first; bytes past
    // skip + n are passed over.
    int32_t k = code;
    for (int32_t pos = length - 1; pos >= skip; --pos) {
        if (k < 0 || k >= kTableSize || m_Table[k].length != pos + 1)
            return false;
        if (pos < skip + n)
            out[pos - skip] = m_Table[k].last;
        k = pos > 0 ? m_Table[k].prefix : -1;
    }
    *written = n;
    if (n < length - skip) {
        m_PendingCode = code;
        m_PendingDone = skip + static_cast<int32_t>(n);
    } else {
        m_PendingCode = -1;
        m_PendingDone = 0;
    }
    return true;
}

bool QanZDecompressorLZWTiff::Decode(uint8_t* out, int64_t space, int64_t* written)
{
    int64_t done = 0;
    *written = 0;
    if (m_PendingCode >= 0) {
        int64_t n = 0;
        if (!WriteString(m_PendingCode, m_PendingDone, out, space, &n))
            return false;
        done += n;
    }
    int32_t code = 0;
    while (done < space && NextCode(&code)) {
        if (code == kCodeEOI)
            break;
        if (code == kCodeClear) {
            ResetTable();
            if (!NextCode(&code) || code == kCodeEOI)
                break;
            if (code >= kCodeClear)
                return *written = done, false;
            out[done++] = static_cast<uint8_t>(code);
            m_PreviousCode = code;
            continue;
        }
        if (m_PreviousCode < 0) {
            // A stream that starts without a clear code: its first code is a byte.
            if (code >= kCodeClear)
                return *written = done, false;
            out[done++] = static_cast<uint8_t>(code);
            m_PreviousCode = code;
            continue;
        }
        if (m_FreeEntry >= kTableSize || m_PreviousCode >= kTableSize || code >= kTableSize)
            return *written = done, false;
        const Entry& previous = m_Table[m_PreviousCode];
        if (previous.length == 0 || previous.length >= kMaxStringBytes)
            return *written = done, false;
        Entry& added = m_Table[m_FreeEntry];
        added.prefix = static_cast<uint16_t>(m_PreviousCode);
        added.first = previous.first;
        added.length = static_cast<uint16_t>(previous.length + 1);
        // A code that names the entry being added stands for the previous string
        // followed by its own first byte.
        added.last = code < m_FreeEntry ? m_Table[code].first : previous.first;
        if (++m_FreeEntry > m_GrowEntry) {
            if (m_CodeWidth < kMaxWidth)
                ++m_CodeWidth;
            m_CodeMask = (1 << m_CodeWidth) - 1;
            m_GrowEntry = m_OldStyle ? m_CodeMask : m_CodeMask - 1;
        }
        m_PreviousCode = code;
        if (code < kCodeClear) {
            out[done++] = static_cast<uint8_t>(code);
            continue;
        }
        int64_t n = 0;
        if (!WriteString(code, 0, out + done, space - done, &n))
            return *written = done, false;
        done += n;
    }
    *written = done;
    return done == space;
}

void QanZDecompressorLZWTiff::UndoPredictor(uint8_t* data, int64_t size) const
{
    const int64_t rowBytes = m_Tiled ? GetTileRowBytes() : GetRowBytes();
    const int64_t stride = m_PlanarConfiguration == 1 ? m_SamplesPerPixel : 1;
    if (rowBytes <= 0 || stride <= 0)
        return;
    for (int64_t at = 0; at < size; at += rowBytes) {
        uint8_t* row = data + at;
        const int64_t n = std::min(rowBytes, size - at);
        if (m_BitsPerSample == 8) {
            for (int64_t i = stride; i < n; ++i)
                row[i] = static_cast<uint8_t>(row[i] + row[i - stride]);
        } else if (m_BitsPerSample == 16) {
            // Samples in the file's byte order.
            const int64_t words = n / 2;
            const int hi = m_BigEndian ? 0 : 1;
            const int lo = 1 - hi;
            for (int64_t i = stride; i < words; ++i) {
                const uint8_t* p = row + 2 * (i - stride);
                uint8_t* q = row + 2 * i;
                const uint16_t sum = static_cast<uint16_t>(((q[hi] << 8) | q[lo]) + ((p[hi] << 8) | p[lo]));
                q[hi] = static_cast<uint8_t>(sum >> 8);
                q[lo] = static_cast<uint8_t>(sum);
            }
        }
    }
}

int16_t QanZDecompressorLZWTiff::DecodeStrip(const uint8_t* input, int32_t length, int32_t index)
{
    m_Input = input;
    m_InputLength = length;
    m_StripIndex = index;
    if (!input || length < 0)
        return -1;
    if (!m_Table) {
        m_Table = new (std::nothrow) Entry[kTableSize];
        if (!m_Table)
            return -1;
        for (int32_t k = 0; k < kTableSize; ++k)
            m_Table[k] = Entry{0, static_cast<uint16_t>(k < 256 ? 1 : 0), static_cast<uint8_t>(k), static_cast<uint8_t>(k)};
    }
    StartStrip();

    const int64_t rows = GetStripRows(index);
    const int64_t rowBytes = m_Tiled ? GetTileRowBytes() : GetRowBytes();
    if (rows <= 0 || rowBytes <= 0 || rows > kMaxStripBytes / rowBytes)
        return -1;
    const int64_t size = rows * rowBytes;
    // Each code of at least 9 bits yields at most one table string: a size the
    // input cannot fill is refused before anything is allocated.
    const int64_t codes = 8 * static_cast<int64_t>(length) / 9;
    if (size > codes * kMaxStringBytes)
        return -1;
    if (m_Decoded.GetCount() != size && !m_Decoded.Alloc(static_cast<int32_t>(size), true))
        return -1;
    uint8_t* out = m_Decoded.GetData();
    int64_t written = 0;
    if (!Decode(out, size, &written)) {
        std::memset(out + written, 0, static_cast<size_t>(size - written));
        return -1;
    }
    if (m_Predictor == 2)
        UndoPredictor(out, size);
    return 0;
}
