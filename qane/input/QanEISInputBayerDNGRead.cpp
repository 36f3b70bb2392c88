// DNG line reading: uncompressed strips of 8 to 16-bit samples, lossless-JPEG and
// lossy JPEG strips and tiles decoded a band at a time, every value through the
// linearisation tables. Every block's extent is checked against its byte count and
// the storage before it is read.
#include <algorithm>
#include <cstring>

#include "qane/input/QanEISInputBayerDNG.h"
#include "qanbasiclibs/qany/storage/QanZStorage.h"
#include "qanbasiclibs/qany/system/QanYCancelPoll.h"

namespace {

constexpr int32_t kCompressionLossy = 34892;

// A compressed block of byteCount bytes cannot hold more samples than this: every
// coded sample takes at least a bit, a DCT block of 64 at least two.
bool FitsItsBytes(int64_t samples, uint32_t byteCount)
{
    return samples <= static_cast<int64_t>(byteCount) * 256 + 65536;
}

// Samples of bits each, most significant bit first, from the bit offset of the
// first byte.
void UnpackBits(const uint8_t* src, int32_t bitOffset, int32_t bits, int64_t count, uint16_t* out)
{
    uint64_t accumulator = 0;
    int32_t have = 0;
    const uint8_t* p = src;
    int32_t skip = bitOffset;
    const uint64_t mask = (uint64_t{1} << bits) - 1;
    for (int64_t i = 0; i < count; ++i) {
        while (have < bits + skip) {
            accumulator = accumulator << 8 | *p++;
            have += 8;
        }
        have -= skip;
        skip = 0;
        out[i] = static_cast<uint16_t>((accumulator >> (have - bits)) & mask);
        have -= bits;
        accumulator &= (uint64_t{1} << have) - 1;
    }
}

} // namespace

int16_t QanEISInputBayerDNG::OpenSequentialRead(const QanZRect* area, QanZProgress* progress)
{
    const int16_t r = QanEISInputBayerBase::OpenSequentialRead(area, progress);
    m_TileDecoders.clear();
    m_LastDecodedRow = -1;
    return r < 0 ? QANE_REPORT(r, "QanEISInputBayerDNG::OpenSequentialRead") : r;
}

int16_t QanEISInputBayerDNG::CloseSequentialRead()
{
    m_TileDecoders.clear();
    m_LastDecodedRow = -1;
    return QanEISInputBayerBase::CloseSequentialRead();
}

int32_t QanEISInputBayerDNG::DecodeMode(int32_t format) const
{
    return (format == PF_BAYER || format == PF_GRAYSCALE16) &&
                   (m_BitsPerSample == 12 || m_BitsPerSample == 14 || m_BitsPerSample == 16)
               ? 1
               : 3;
}

int16_t QanEISInputBayerDNG::GetLineInternal(QanZStorage* storage, void* destination, int32_t pixelFormat,
                                             const QanZRect* imageRect, const QanZRect* clip, const uint16_t*,
                                             const uint16_t*, int32_t row)
{
    if (!destination)
        return 0;
    if (!storage || !clip || !imageRect)
        return -1;
    const int32_t left = clip->left - imageRect->left;
    const int32_t count = clip->right - clip->left;
    if (count <= 0)
        return 0;
    if (left < 0 || row < 0 || row >= m_ImageRect.bottom || left + count > m_ImageRect.right)
        return -1;
    uint16_t* out = static_cast<uint16_t*>(destination);
    int16_t r;
    if (m_Compression == 1)
        r = ReadUncompressed(storage, out, pixelFormat, row, left, count);
    else if ((m_Compression == 7 || m_Compression == kCompressionLossy) && m_TileWidth > 0)
        r = ReadLosslessTiles(storage, out, pixelFormat, row, left, count);
    else if (m_Compression == 7 || m_Compression == kCompressionLossy)
        r = ReadLosslessStrip(storage, out, pixelFormat, row, left, count);
    else
        r = -1;
    if (r != 0)
        return r;
    return Linearise(out, pixelFormat, count);
}

int16_t QanEISInputBayerDNG::ReadUncompressed(QanZStorage* storage, uint16_t* out, int32_t format, int32_t row,
                                              int32_t left, int32_t count)
{
    if (m_RowsPerStrip < 1)
        return -1;
    const int64_t strip = row / m_RowsPerStrip;
    const int64_t inStrip = row % m_RowsPerStrip;
    if (strip >= static_cast<int64_t>(m_StripOffsets.size()))
        return -1;
    const bool linear = m_Photometric == kPhotometricLinearRaw;
    const int32_t spp = linear ? m_SamplesPerPixel : 1;
    if ((linear && format != PF_BGR48) || (!linear && format != PF_BAYER && format != PF_GRAYSCALE16))
        return -1;
    const int64_t pixelBits = static_cast<int64_t>(m_BitsPerSample) * spp;
    const int64_t bitStart = left * pixelBits;
    const int64_t bitEnd = (static_cast<int64_t>(left) + count) * pixelBits;
    const int64_t byteStart = bitStart / 8;
    const int64_t bytes = (bitEnd + 7) / 8 - byteStart;
    const int64_t within = inStrip * m_PackedRowBytes + byteStart;
    const int64_t position = static_cast<int64_t>(m_StripOffsets[static_cast<size_t>(strip)]) + within;
    if (within + bytes > m_StripByteCounts[static_cast<size_t>(strip)] || position + bytes > storage->GetSize() ||
        bytes > INT32_MAX)
        return -1;
    m_Scratch.resize(static_cast<size_t>(bytes) + 8);
    int16_t e = storage->Seek(static_cast<int32_t>(position), QanZStorage::kSeekBegin);
    if (e == 0)
        e = storage->ReadBytes(m_Scratch.data(), static_cast<int32_t>(bytes));
    if (e != 0)
        return e;
    const int64_t samples = static_cast<int64_t>(count) * spp;
    // Stored samples first into the line (grey LinearRaw is spread after).
    uint16_t* stored = out;
    const uint8_t* src = m_Scratch.data();
    if (m_BitsPerSample == 16) {
        for (int64_t i = 0; i < samples; ++i)
            stored[i] = m_bSwapBytes ? static_cast<uint16_t>(src[2 * i] << 8 | src[2 * i + 1])
                                     : static_cast<uint16_t>(src[2 * i + 1] << 8 | src[2 * i]);
    } else if (m_BitsPerSample == 8) {
        for (int64_t i = 0; i < samples; ++i)
            stored[i] = src[i];
    } else {
        UnpackBits(src, static_cast<int32_t>(bitStart % 8), m_BitsPerSample, samples, stored);
    }
    if (linear && spp == 1) {
        for (int32_t x = count - 1; x >= 0; --x)
            out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = stored[x];
    }
    return 0;
}

int16_t QanEISInputBayerDNG::ReadLosslessStrip(QanZStorage* storage, uint16_t* out, int32_t format, int32_t row,
                                               int32_t left, int32_t count)
{
    if (m_RowsPerStrip < 1)
        return -1;
    const int32_t width = m_ImageRect.right;
    const int32_t height = m_ImageRect.bottom;
    const bool colour = format == PF_BGR48;
    if (!colour && format != PF_BAYER && format != PF_GRAYSCALE16)
        return -1;
    if (row > m_LastDecodedRow || m_TileDecoders.size() != 1) {
        const int64_t strip = row / m_RowsPerStrip;
        if (strip >= static_cast<int64_t>(m_StripOffsets.size()))
            return -1;
        m_TileDecoders.assign(1, QanEJLossLessDecoder());
        QanEJLossLessDecoder& holder = m_TileDecoders[0];
        holder.m_StreamOption = m_DNGVersion.GetCount() == 4 && m_DNGVersion.GetData()[0] == 1 &&
                                m_DNGVersion.GetData()[1] == 0;
        holder.m_DecoderOption = m_bMonochrome;
        const uint32_t offset = m_StripOffsets[static_cast<size_t>(strip)];
        if (static_cast<int64_t>(offset) + m_StripByteCounts[static_cast<size_t>(strip)] > storage->GetSize())
            return -1;
        const int16_t s = storage->Seek(static_cast<int32_t>(offset), QanZStorage::kSeekBegin);
        if (s != 0)
            return s;
        const int32_t rows = static_cast<int32_t>(std::min<int64_t>(m_RowsPerStrip, height - strip * m_RowsPerStrip));
        if (!FitsItsBytes(static_cast<int64_t>(width) * rows * (colour ? 3 : 1),
                          m_StripByteCounts[static_cast<size_t>(strip)]))
            return -1;
        QanYCancelPoll poll;
        poll.Reset(m_pProgress);
        const int16_t d = m_Compression == kCompressionLossy
                              ? holder.DecodeLossyBlock(storage, width, rows)
                              : holder.DecodeBlock(storage, DecodeMode(format), colour ? PF_BGR48 : PF_BAYER, width,
                                                   rows, &poll);
        if (d != 0) {
            // The band stays undecoded: a later read of its rows tries again.
            m_TileDecoders.clear();
            return d;
        }
        m_LastDecodedRow = static_cast<int32_t>((strip + 1) * m_RowsPerStrip - 1);
    }
    return m_TileDecoders[0].GetRow(out, row % m_RowsPerStrip, left % width, count);
}

int16_t QanEISInputBayerDNG::ReadLosslessTiles(QanZStorage* storage, uint16_t* out, int32_t format, int32_t row,
                                               int32_t left, int32_t count)
{
    const bool colour = format == PF_BGR48;
    if (!colour && format != PF_BAYER && format != PF_GRAYSCALE16)
        return -1;
    if (m_TileWidth < 1 || m_TileLength < 1)
        return -1;
    const int64_t across = (m_ImageRect.right - 1) / m_TileWidth + 1;
    const int32_t first = left / m_TileWidth;
    const int32_t end = (left + count - 1) / m_TileWidth + 1;
    const int64_t tileRow = row / m_TileLength;
    if (row > m_LastDecodedRow || m_BandFirstColumn != first ||
        static_cast<int32_t>(m_TileDecoders.size()) != end - first) {
        m_TileDecoders.assign(static_cast<size_t>(end - first), QanEJLossLessDecoder());
        m_BandFirstColumn = first;
        QanYCancelPoll poll;
        poll.Reset(m_pProgress);
        for (int32_t c = first; c < end; ++c) {
            const int64_t index = tileRow * across + c;
            if (index >= static_cast<int64_t>(m_TileOffsets.size())) {
                m_TileDecoders.clear();
                return -1;
            }
            QanEJLossLessDecoder& holder = m_TileDecoders[static_cast<size_t>(c - first)];
            holder.m_StreamOption = m_DNGVersion.GetCount() == 4 && m_DNGVersion.GetData()[0] == 1 &&
                                    m_DNGVersion.GetData()[1] == 0;
            holder.m_DecoderOption = m_bMonochrome;
            const uint32_t offset = m_TileOffsets[static_cast<size_t>(index)];
            int16_t d = -1;
            const uint32_t bytes = m_TileByteCounts[static_cast<size_t>(index)];
            if (static_cast<int64_t>(offset) + bytes <= storage->GetSize() &&
                FitsItsBytes(static_cast<int64_t>(m_TileWidth) * m_TileLength * (colour ? 3 : 1), bytes)) {
                d = storage->Seek(static_cast<int32_t>(offset), QanZStorage::kSeekBegin);
                if (d == 0)
                    d = m_Compression == kCompressionLossy
                            ? holder.DecodeLossyBlock(storage, m_TileWidth, m_TileLength)
                            : holder.DecodeBlock(storage, DecodeMode(format), colour ? PF_BGR48 : PF_BAYER,
                                                 m_TileWidth, m_TileLength, &poll);
            }
            if (d != 0) {
                m_TileDecoders.clear();
                return d;
            }
        }
        m_LastDecodedRow = static_cast<int32_t>((tileRow + 1) * m_TileLength - 1);
    }
    const int32_t inTile = row % m_TileLength;
    int32_t start = left % m_TileWidth;
    int32_t remaining = count;
    const int32_t step = colour ? 3 : 1;
    for (QanEJLossLessDecoder& holder : m_TileDecoders) {
        if (remaining <= 0)
            break;
        const int32_t n = std::min(remaining, m_TileWidth - start);
        const int16_t g = holder.GetRow(out, inTile, start, n);
        if (g != 0)
            return g;
        out += static_cast<int64_t>(n) * step;
        remaining -= n;
        start = 0;
    }
    return remaining == 0 ? 0 : -1;
}

int16_t QanEISInputBayerDNG::Linearise(uint16_t* values, int32_t format, int32_t count)
{
    if (format == PF_BGR48) {
        const int32_t n0 = m_LinearTable[0].GetCount();
        const int32_t n1 = m_LinearTable[1].GetCount();
        const int32_t n2 = m_LinearTable[2].GetCount();
        if (n0 < 1 || n1 < 1 || n2 < 1)
            return -1;
        const uint16_t* t0 = m_LinearTable[0].GetData();
        const uint16_t* t1 = m_LinearTable[1].GetData();
        const uint16_t* t2 = m_LinearTable[2].GetData();
        for (int32_t x = 0; x < count; ++x) {
            uint16_t* p = values + 3 * x;
            const uint16_t red = p[0];
            const uint16_t green = p[1];
            const uint16_t blue = p[2];
            p[0] = t0[std::min<int32_t>(blue, n0 - 1)];
            p[1] = t1[std::min<int32_t>(green, n1 - 1)];
            p[2] = t2[std::min<int32_t>(red, n2 - 1)];
        }
        return 0;
    }
    const int32_t n = m_LinearTable[0].GetCount();
    if (n < 1)
        return -1;
    const uint16_t* t = m_LinearTable[0].GetData();
    for (int32_t x = 0; x < count; ++x)
        values[x] = t[std::min<int32_t>(values[x], n - 1)];
    return 0;
}
