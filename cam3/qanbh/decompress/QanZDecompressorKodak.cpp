#include "cam3/qanbh/decompress/QanZDecompressorKodak.h"

#include <algorithm>
#include <new>

namespace {

constexpr int32_t kCFABlock = 256;
constexpr int32_t kYCbCrBlock = 128;
constexpr int32_t kMaxLength = 12;

// Difference bits: 16-bit big-endian words, taken from their least significant
// end, word after word.
struct BitReader {
    uint64_t buffer = 0;
    int32_t count = 0;

    int32_t Take(int32_t length)
    {
        if (length <= 0)
            return 0;
        int32_t d = static_cast<int32_t>(buffer & ((1u << length) - 1));
        buffer >>= length;
        count -= length;
        if ((d & (1 << (length - 1))) == 0)
            d -= (1 << length) - 1;
        return d;
    }
};

} // namespace

QanZDecompressorKodak::QanZDecompressorKodak() = default;

QanZDecompressorKodak::~QanZDecompressorKodak()
{
    Close();
}

int32_t QanZDecompressorKodak::ReadByte()
{
    QanZDCKodakReader* reader = m_Reader.Get();
    const int32_t byte = reader ? reader->ReadByte() : -1;
    if (byte < 0) {
        // A missing byte reads as 0xFF; the row that needed it fails.
        m_bReadFailed = true;
        return 0xFF;
    }
    return byte;
}

bool QanZDecompressorKodak::ReadLengths(uint8_t* lengths, int32_t n)
{
    for (int32_t i = 0; i < n; i += 2) {
        const int32_t byte = ReadByte();
        lengths[i] = static_cast<uint8_t>(byte & 15);
        if (i + 1 < n)
            lengths[i + 1] = static_cast<uint8_t>(byte >> 4);
    }
    return !m_bReadFailed;
}

void QanZDecompressorKodak::AlignReader()
{
    QanZDCKodakReader* reader = m_Reader.Get();
    if (reader)
        reader->m_Position = (reader->m_Position + 3) & ~3;
}

int32_t QanZDecompressorKodak::Curve(int32_t value) const
{
    // Corrupt data can give a sum outside the curve: it is held at its ends.
    const int32_t n = m_Curve.GetValidCount();
    if (!m_Curve.m_Data || n < 1)
        return std::clamp(value, 0, 65535);
    return m_Curve.m_Data[std::clamp(value, 0, n - 1)];
}

int16_t QanZDecompressorKodak::Open(QanZStorage* storage, int64_t stripOffset, uint32_t kind, uint64_t packedSize,
                                   uint8_t bigEndian)
{
    if (m_bOpen || !storage)
        return -1;
    const uint32_t width = static_cast<uint32_t>(packedSize);
    const uint32_t height = static_cast<uint32_t>(packedSize >> 32);
    auto* reader = new (std::nothrow) QanZDCKodakReader(storage);
    if (!reader)
        return -1;
    m_Reader.Set(reader, sizeof(QanZDCKodakReader));
    m_StripOffset = stripOffset;
    m_Kind = kind;
    m_Width = static_cast<int32_t>(std::min<uint32_t>(width, 0x7FFFFFFE));
    m_Height = static_cast<int32_t>(std::min<uint32_t>(height, 0x7FFFFFFF));
    m_BigEndian = bigEndian;
    m_StartPosition = reader->m_Position;
    m_Row = 0;
    m_EvenWidth = (m_Width + 1) / 2 * 2;
    m_bReadFailed = false;
    if (!m_Curve.Alloc(kCurveSize, true)) {
        m_Reader.Set(nullptr, 0);
        return -1;
    }
    for (int32_t i = 0; i < kCurveSize; ++i)
        m_Curve.m_Data[i] = static_cast<uint16_t>(i);
    if ((kind != kKindCFA && kind != kKindYCbCr) || m_Width < 1 || m_Height < 1 || width > 65535) {
        m_Reader.Set(nullptr, 0);
        m_Curve.DeleteFunc();
        return -1;
    }
    if (kind == kKindYCbCr && !m_RowBuffer.Alloc(m_EvenWidth, true)) {
        m_Reader.Set(nullptr, 0);
        m_Curve.DeleteFunc();
        return -1;
    }
    m_bOpen = true;
    return 0;
}

int16_t QanZDecompressorKodak::DecodeLine(void* destination)
{
    if (!m_bOpen || !destination || m_Row >= m_Height)
        return -1;
    int16_t result;
    switch (m_Kind) {
    case kKindCFA:
        result = DecodeLineCFA(static_cast<uint16_t*>(destination));
        break;
    case kKindYCbCr:
        result = DecodeLineYCbCr(static_cast<KodakYCbCr48*>(destination));
        break;
    default:
        result = DecodeLineRGB(static_cast<KodakYCbCr48*>(destination));
        break;
    }
    if (result == 0)
        ++m_Row;
    return result;
}

int16_t QanZDecompressorKodak::Close()
{
    if (m_bOpen) {
        m_Reader.Set(nullptr, 0);
        m_RowBuffer.DeleteFunc();
        m_Curve.DeleteFunc();
        m_bOpen = false;
    }
    return -1;
}

int16_t QanZDecompressorKodak::DecodeLineCFA(uint16_t* destination)
{
    QanZDCKodakReader* reader = m_Reader.Get();
    if (!reader)
        return -1;
    m_bReadFailed = false;
    uint8_t lengths[kCFABlock];
    BitReader bits;
    int32_t pred[2] = {0, 0};
    bool raw = false;
    int32_t words[6] = {};
    for (int32_t i = 0; i < m_Width; ++i) {
        const int32_t k = i % kCFABlock;
        if (k == 0) {
            const int32_t n = std::min(m_Width - i, kCFABlock);
            const int32_t start = reader->m_Position;
            if (!ReadLengths(lengths, n))
                return -1;
            raw = std::any_of(lengths, lengths + n, [](uint8_t L) { return L > kMaxLength; });
            if (raw) {
                reader->m_Position = start;
            } else {
                pred[0] = pred[1] = 0;
                bits = BitReader();
                if (n % 8 == 4) {
                    const int32_t high = ReadByte();
                    bits.buffer = static_cast<uint64_t>((high << 8) | ReadByte());
                    bits.count = 16;
                }
            }
        }
        int32_t value;
        if (raw) {
            if (k % 8 == 0) {
                for (int32_t& w : words) {
                    const int32_t first = ReadByte();
                    const int32_t second = ReadByte();
                    w = m_BigEndian ? (first << 8) | second : (second << 8) | first;
                }
            }
            switch (k % 8) {
            case 0: value = (words[0] >> 12) * 256 + (words[2] >> 12) * 16 + (words[4] >> 12); break;
            case 1: value = (words[1] >> 12) * 256 + (words[3] >> 12) * 16 + (words[5] >> 12); break;
            default: value = words[k % 8 - 2] & 0xFFF; break;
            }
        } else {
            const int32_t L = lengths[k];
            if (bits.count < L) {
                // Two words above the pending bits.
                for (int32_t w = 0; w < 2; ++w) {
                    const int32_t high = ReadByte();
                    const uint64_t word = static_cast<uint64_t>((high << 8) | ReadByte());
                    bits.buffer |= word << bits.count;
                    bits.count += 16;
                }
            }
            int32_t& p = pred[i & 1];
            p += bits.Take(L);
            value = p;
        }
        if (m_bReadFailed)
            return -1;
        destination[i] = static_cast<uint16_t>(Curve(value));
    }
    return 0;
}

int16_t QanZDecompressorKodak::DecodeLineYCbCr(KodakYCbCr48* destination)
{
    QanZDCKodakReader* reader = m_Reader.Get();
    if (!reader || !m_RowBuffer.m_Data)
        return -1;
    if (m_Row & 1) {
        std::copy(m_RowBuffer.m_Data, m_RowBuffer.m_Data + m_Width, destination);
        return 0;
    }
    m_bReadFailed = false;
    uint8_t lengths[3 * kYCbCrBlock];
    BitReader bits;
    int32_t y0 = 0, y1 = 0, cb = 0, cr = 0;
    int32_t next = 0;
    for (int32_t c = 0; c < m_Width; c += 2) {
        if (c % kYCbCrBlock == 0) {
            AlignReader();
            const int32_t n = std::min((3 * (m_EvenWidth - c) + 3) & ~3, 3 * kYCbCrBlock);
            if (!ReadLengths(lengths, n))
                return -1;
            bits = BitReader();
            y0 = y1 = cb = cr = 0;
            next = 0;
        }
        int32_t d[6];
        for (int32_t& v : d) {
            const int32_t L = lengths[next++];
            while (bits.count < L) {
                const int32_t high = ReadByte();
                const uint64_t word = static_cast<uint64_t>((high << 8) | ReadByte());
                bits.buffer |= word << bits.count;
                bits.count += 16;
            }
            v = bits.Take(L);
        }
        if (m_bReadFailed)
            return -1;
        const int32_t y00 = y0 + d[0];
        y0 = y00 + d[1];
        const int32_t y10 = y1 + d[2];
        y1 = y10 + d[3];
        cb += d[4];
        cr += d[5];
        auto record = [&](int32_t y) {
            return KodakYCbCr48{static_cast<int16_t>(y), static_cast<int16_t>(cb), static_cast<int16_t>(cr)};
        };
        destination[c] = record(y00);
        m_RowBuffer.m_Data[c] = record(y10);
        if (c < m_Width - 1) {
            destination[c + 1] = record(y0);
            m_RowBuffer.m_Data[c + 1] = record(y1);
        }
    }
    return 0;
}

int16_t QanZDecompressorKodak::DecodeLineRGB(KodakYCbCr48*)
{
    return -1;
}
