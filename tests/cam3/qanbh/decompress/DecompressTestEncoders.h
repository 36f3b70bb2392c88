#pragma once
// Test-side encoders of the RAW decompressors' streams, written from the
// formats' rules and not from the decoders: the NEF Huffman stream, the ARW
// column stream and the Kodak block stream, plus a Kodak TIFF that dcraw reads.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

#include "tests/support/TiffBuilder.h"

namespace dctest {

// Bits written most significant first; the last byte padded with zeros.
class MsbBitWriter {
public:
    void Put(uint32_t value, int32_t n)
    {
        for (int32_t k = n - 1; k >= 0; --k) {
            m_Byte = static_cast<uint8_t>((m_Byte << 1) | ((value >> k) & 1));
            if (++m_Count == 8) {
                m_Bytes.push_back(m_Byte);
                m_Byte = 0;
                m_Count = 0;
            }
        }
    }
    std::vector<uint8_t> Finish(size_t padding = 8)
    {
        if (m_Count)
            Put(0, 8 - m_Count);
        std::vector<uint8_t> out = m_Bytes;
        out.insert(out.end(), padding, 0);
        return out;
    }

private:
    std::vector<uint8_t> m_Bytes;
    uint8_t m_Byte = 0;
    int32_t m_Count = 0;
};

// Length of a signed difference in the JPEG style and its value bits.
inline int32_t BitLength(int32_t d)
{
    int32_t n = 0;
    for (uint32_t a = static_cast<uint32_t>(std::abs(d)); a; a >>= 1)
        ++n;
    return n;
}
inline uint32_t ValueBits(int32_t d, int32_t n)
{
    return static_cast<uint32_t>(d >= 0 ? d : d + (1 << n) - 1);
}

// --- NEF ------------------------------------------------------------------------

// Canonical codes of a table given as 16 counts and the symbols in code order:
// symbol -> (code, length), the first occurrence of a symbol winning.
inline std::map<int32_t, std::pair<uint32_t, int32_t>> CanonicalCodes(const std::vector<int32_t>& counts,
                                                                      const std::vector<int32_t>& symbols)
{
    std::map<int32_t, std::pair<uint32_t, int32_t>> codes;
    uint32_t code = 0;
    size_t k = 0;
    for (int32_t length = 1; length <= 16; ++length) {
        for (int32_t i = 0; i < counts[static_cast<size_t>(length - 1)]; ++i, ++k, ++code)
            codes.emplace(symbols[k], std::make_pair(code, length));
        code <<= 1;
    }
    return codes;
}

struct NikonTable {
    std::vector<int32_t> counts;
    std::vector<int32_t> symbols;
};

inline NikonTable NikonTableOf(int32_t index)
{
    static const NikonTable kTables[] = {
        {{0, 1, 5, 1, 1, 1, 1, 1, 1, 2, 0, 0, 0, 0, 0, 0}, {5, 4, 3, 6, 2, 7, 1, 0, 8, 9, 11, 10, 12, 0}},
        {{0, 1, 4, 2, 3, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {5, 4, 6, 3, 7, 2, 8, 1, 9, 0, 10, 11, 12}},
        {{0, 1, 4, 3, 1, 1, 1, 1, 1, 2, 0, 0, 0, 0, 0, 0}, {5, 6, 4, 7, 8, 3, 9, 2, 1, 0, 10, 11, 12, 13, 14}},
        {{0, 1, 4, 2, 2, 3, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0}, {7, 6, 8, 5, 9, 4, 10, 3, 11, 12, 2, 0, 1, 13, 14}},
        {{0, 1, 5, 1, 1, 1, 1, 1, 1, 2, 0, 0, 0, 0, 0, 0}, {57, 90, 56, 39, 22, 5, 4, 3, 2, 1, 0, 11, 12, 12}},
        {{0, 1, 5, 1, 1, 1, 1, 1, 1, 1, 2, 0, 0, 0, 0, 0}, {8, 92, 75, 58, 41, 7, 6, 5, 4, 3, 2, 1, 0, 13, 14}},
    };
    return kTables[index];
}

// Encodes rows of values (each below 2^12, or 2^14 for tables 2 and 3) with the
// NEF prediction: columns 0 and 1 from the row two above (starting from vpred),
// the others from two to the left.
inline std::vector<uint8_t> EncodeNikon(const std::vector<std::vector<int32_t>>& rows, int32_t table,
                                        const int32_t vpred[4])
{
    const NikonTable t = NikonTableOf(table);
    const auto codes = CanonicalCodes(t.counts, t.symbols);
    int32_t v[2][2] = {{vpred[0], vpred[1]}, {vpred[2], vpred[3]}};
    MsbBitWriter out;
    for (size_t r = 0; r < rows.size(); ++r) {
        int32_t h[2] = {0, 0};
        for (size_t i = 0; i < rows[r].size(); ++i) {
            const int32_t value = rows[r][i];
            int32_t& pred = i < 2 ? v[r & 1][i] : h[i & 1];
            const int32_t d = value - pred;
            pred = value;
            if (i < 2)
                h[i] = value;
            else
                h[i & 1] = value;
            const int32_t n = BitLength(d);
            const auto& [code, length] = codes.at(n);
            out.Put(code, length);
            out.Put(ValueBits(d, n), n);
        }
    }
    return out.Finish();
}

// --- ARW ------------------------------------------------------------------------

// The ARW difference code: class c then c bits.
inline void PutSonyDifference(MsbBitWriter& out, int32_t d)
{
    const int32_t c = BitLength(d);
    switch (c) {
    case 0: out.Put(3, 3); break;  // 011
    case 1: out.Put(3, 2); break;  // 11
    case 2: out.Put(2, 2); break;  // 10
    case 3: out.Put(2, 3); break;  // 010
    case 4: out.Put(1, 3); break;  // 001
    default: out.Put(1, c - 1); break; // c - 2 zeros and a 1
    }
    out.Put(ValueBits(d, c), c);
}

// An image of width x height (height a multiple of 16) as the ARW column stream:
// columns right to left, even rows then odd rows, one running 16-bit sum.
inline std::vector<uint8_t> EncodeSony(const std::vector<std::vector<uint16_t>>& image)
{
    MsbBitWriter out;
    const size_t height = image.size();
    const size_t width = image[0].size();
    uint16_t sum = 0;
    for (size_t col = width; col-- > 0;) {
        for (size_t pass = 0; pass < 2; ++pass)
            for (size_t row = pass; row < height; row += 2) {
                int32_t d = static_cast<int16_t>(static_cast<uint16_t>(image[row][col] - sum));
                PutSonyDifference(out, d);
                sum = image[row][col];
            }
    }
    return out.Finish(8);
}

// --- Kodak ----------------------------------------------------------------------

// Differences into 16-bit big-endian words, least significant bit first; the
// words a decoder reading whole words on demand takes.
class KodakBits {
public:
    // prefix: one word is loaded before the first difference; refillWords: the
    // words read whenever fewer bits are pending than the next length.
    KodakBits(bool prefix, int32_t refillWords) : m_RefillWords(refillWords)
    {
        if (prefix) {
            m_Words = 1;
            m_Pending = 16;
        }
    }
    void Put(int32_t d, int32_t length)
    {
        while (m_Pending < length) {
            m_Words += m_RefillWords;
            m_Pending += 16 * m_RefillWords;
        }
        m_Pending -= length;
        const uint32_t bits = length ? ValueBits(d, length) : 0;
        for (int32_t k = 0; k < length; ++k)
            m_Bits.push_back((bits >> k) & 1);
    }
    void AppendTo(std::vector<uint8_t>& out)
    {
        m_Bits.resize(static_cast<size_t>(m_Words) * 16, 0);
        for (int32_t w = 0; w < m_Words; ++w) {
            uint32_t v = 0;
            for (int32_t k = 0; k < 16; ++k)
                v |= static_cast<uint32_t>(m_Bits[static_cast<size_t>(w * 16 + k)]) << k;
            out.push_back(static_cast<uint8_t>(v >> 8));
            out.push_back(static_cast<uint8_t>(v));
        }
    }

private:
    std::vector<uint8_t> m_Bits;
    int32_t m_Words = 0;
    int32_t m_Pending = 0;
    int32_t m_RefillWords;
};

inline void PutLengths(std::vector<uint8_t>& out, const std::vector<int32_t>& lengths)
{
    for (size_t i = 0; i < lengths.size(); i += 2)
        out.push_back(static_cast<uint8_t>(lengths[i] | ((i + 1 < lengths.size() ? lengths[i + 1] : 0) << 4)));
}

// One CFA row: blocks of 256 samples, two predictors reset per block.
inline void EncodeKodakCFARow(std::vector<uint8_t>& out, const std::vector<int32_t>& row)
{
    for (size_t b0 = 0; b0 < row.size(); b0 += 256) {
        const size_t n = std::min<size_t>(256, row.size() - b0);
        int32_t pred[2] = {0, 0};
        std::vector<int32_t> diffs, lengths;
        for (size_t i = 0; i < n; ++i) {
            const int32_t d = row[b0 + i] - pred[i & 1];
            pred[i & 1] = row[b0 + i];
            diffs.push_back(d);
            lengths.push_back(BitLength(d));
        }
        PutLengths(out, lengths);
        KodakBits bits(n % 8 == 4, 2);
        for (size_t i = 0; i < n; ++i)
            bits.Put(diffs[i], lengths[i]);
        bits.AppendTo(out);
    }
}

// One block of packed 12-bit samples (n a multiple of 8), words in the given
// byte order.
inline void EncodeKodakRawBlock(std::vector<uint8_t>& out, const std::vector<int32_t>& samples, bool bigEndian)
{
    for (size_t g = 0; g < samples.size(); g += 8) {
        const int32_t* s = samples.data() + g;
        uint32_t w[6];
        for (int32_t j = 0; j < 6; ++j)
            w[j] = static_cast<uint32_t>(s[j + 2] & 0xFFF);
        w[0] |= static_cast<uint32_t>((s[0] >> 8) & 15) << 12;
        w[2] |= static_cast<uint32_t>((s[0] >> 4) & 15) << 12;
        w[4] |= static_cast<uint32_t>(s[0] & 15) << 12;
        w[1] |= static_cast<uint32_t>((s[1] >> 8) & 15) << 12;
        w[3] |= static_cast<uint32_t>((s[1] >> 4) & 15) << 12;
        w[5] |= static_cast<uint32_t>(s[1] & 15) << 12;
        for (uint32_t v : w) {
            const uint8_t hi = static_cast<uint8_t>(v >> 8), lo = static_cast<uint8_t>(v);
            out.push_back(bigEndian ? hi : lo);
            out.push_back(bigEndian ? lo : hi);
        }
    }
}

struct YCbCrPixel {
    int32_t y, cb, cr;
};

// A pair of YCbCr rows (chroma shared by each 2 x 2 group; the first pixel of
// a pair carries it): blocks of 128 columns starting at a multiple of 4 bytes
// of the whole stream.
inline void EncodeKodakYCbCrPair(std::vector<uint8_t>& out, const std::vector<YCbCrPixel>& top,
                                 const std::vector<YCbCrPixel>& bottom)
{
    const int32_t width = static_cast<int32_t>(top.size());
    const int32_t even = (width + 1) / 2 * 2;
    for (int32_t c0 = 0; c0 < width; c0 += 128) {
        while (out.size() % 4)
            out.push_back(0);
        const int32_t n = std::min((3 * (even - c0) + 3) & ~3, 384);
        int32_t y0 = 0, y1 = 0, cb = 0, cr = 0;
        std::vector<int32_t> diffs;
        for (int32_t c = c0; c < std::min(c0 + 128, width); c += 2) {
            const int32_t c1 = std::min(c + 1, width - 1);
            diffs.push_back(top[c].y - y0);
            diffs.push_back(top[c1].y - top[c].y);
            diffs.push_back(bottom[c].y - y1);
            diffs.push_back(bottom[c1].y - bottom[c].y);
            diffs.push_back(top[c].cb - cb);
            diffs.push_back(top[c].cr - cr);
            y0 = top[c1].y;
            y1 = bottom[c1].y;
            cb = top[c].cb;
            cr = top[c].cr;
        }
        std::vector<int32_t> lengths(static_cast<size_t>(n), 0);
        for (size_t i = 0; i < diffs.size(); ++i)
            lengths[i] = BitLength(diffs[i]);
        PutLengths(out, lengths);
        KodakBits bits(false, 1);
        for (size_t i = 0; i < diffs.size(); ++i)
            bits.Put(diffs[i], lengths[i]);
        bits.AppendTo(out);
    }
}

// A little-endian TIFF of Kodak-compressed CFA data that dcraw reads (make
// KODAK, compression 65000, photometric 32803); offset receives the data's.
inline std::vector<uint8_t> KodakTiff(const std::vector<uint8_t>& data, int32_t width, int32_t height,
                                      uint32_t* offset)
{
    testsupport::TiffBuilder b(false);
    const uint32_t at = b.AddData(data);
    const uint32_t ifd = b.AddIFD({
        b.Long(256, {uint32_t(width)}),
        b.Long(257, {uint32_t(height)}),
        b.Short(258, {12}),
        b.Short(259, {65000}),
        b.Short(262, {32803}),
        b.Ascii(271, "KODAK"),
        b.Ascii(272, "SYNTHETIC"),
        b.Long(273, {at}),
        b.Short(277, {1}),
        b.Long(278, {uint32_t(height)}),
        b.Long(279, {uint32_t(data.size())}),
        b.Short(33421, {2, 2}),
        testsupport::TiffBuilder::Bytes(33422, 1, {0, 1, 1, 2}),
    });
    b.SetFirst(ifd);
    *offset = at;
    return b.Bytes();
}

} // namespace dctest
