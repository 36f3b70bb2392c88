#pragma once
// A test-side encoder of lossless JPEG (T.81 process 14) and of the headerless
// payloads, written from the coding rules alone so that the decoder's results
// can be checked by exact round trips: Huffman tables with canonical codes,
// bit writers with and without byte stuffing, headers, restart markers, the
// seven predictors with point transform, and the prediction rules of each
// headerless layout.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

namespace lltest {

// MSB-first bit writer; with stuffing every 0xFF byte is followed by 0x00.
class BitWriter {
public:
    explicit BitWriter(bool stuff) : m_Stuff(stuff) {}

    void Put(uint32_t bits, int n)
    {
        for (int i = n - 1; i >= 0; --i) {
            m_Byte = static_cast<uint8_t>((m_Byte << 1) | ((bits >> i) & 1));
            if (++m_Count == 8)
                Emit();
        }
    }
    // Completes the byte with one bits (T.81 padding before a marker).
    void PadOnes()
    {
        while (m_Count != 0)
            Put(1, 1);
    }
    void Marker(uint8_t code)
    {
        PadOnes();
        m_Bytes.push_back(0xFF);
        m_Bytes.push_back(code);
    }
    std::vector<uint8_t>& Bytes() { return m_Bytes; }
    std::vector<uint8_t> Finish()
    {
        PadOnes();
        return m_Bytes;
    }

private:
    void Emit()
    {
        m_Bytes.push_back(m_Byte);
        if (m_Stuff && m_Byte == 0xFF)
            m_Bytes.push_back(0);
        m_Byte = 0;
        m_Count = 0;
    }

    bool m_Stuff;
    uint8_t m_Byte = 0;
    int m_Count = 0;
    std::vector<uint8_t> m_Bytes;
};

// A Huffman table in DHT form with its canonical codes (T.81 annex C).
struct HuffTable {
    int counts[16] = {};
    std::vector<uint8_t> symbols;
    uint32_t code[256] = {};
    int length[256] = {};

    HuffTable() = default;
    HuffTable(const std::vector<int>& countsPerLength, const std::vector<uint8_t>& symbolOrder)
        : symbols(symbolOrder)
    {
        for (size_t n = 0; n < 16 && n < countsPerLength.size(); ++n)
            counts[n] = countsPerLength[n];
        uint32_t next = 0;
        size_t k = 0;
        for (int n = 1; n <= 16; ++n) {
            for (int i = 0; i < counts[n - 1]; ++i, ++k) {
                code[symbols[k]] = next++;
                length[symbols[k]] = n;
            }
            next <<= 1;
        }
    }
};

// Categories 0..16, codes of 2 to 14 bits (L = 14).
inline HuffTable DefaultTable()
{
    std::vector<uint8_t> order;
    for (int s = 0; s <= 16; ++s)
        order.push_back(static_cast<uint8_t>(s));
    return HuffTable({0, 1, 4, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0}, order);
}

// Categories 0..16 with small categories short and one code of 16 bits
// (L = 16, the largest lookup).
inline HuffTable LongTable()
{
    return HuffTable({0, 0, 5, 3, 2, 2, 1, 1, 1, 1, 0, 0, 0, 0, 0, 1},
                     {4, 5, 6, 3, 7, 2, 8, 1, 9, 0, 10, 11, 12, 13, 14, 15, 16});
}

// Category of a difference: the bits of its magnitude.
inline int Category(int32_t diff)
{
    uint32_t magnitude = static_cast<uint32_t>(diff < 0 ? -diff : diff);
    int s = 0;
    while (magnitude) {
        ++s;
        magnitude >>= 1;
    }
    return s;
}

// The code of the difference's category and its value bits (T.81 F.1.2.1).
// Category 16 (32768) has no value bits unless sixteenBits.
inline void PutDifference(BitWriter& w, const HuffTable& t, int32_t diff, bool sixteenBits = false)
{
    const int s = diff == -32768 ? 16 : Category(diff);
    w.Put(t.code[s], t.length[s]);
    if (s == 0 || (s == 16 && !sixteenBits))
        return;
    const uint32_t bits = diff < 0 ? static_cast<uint32_t>(diff + (1 << s) - 1) : static_cast<uint32_t>(diff);
    w.Put(bits & ((1u << s) - 1), s);
}

// The difference of a sample from its prediction modulo 2^16, as a signed
// 16-bit value (T.81 H.1.2.1).
inline int32_t Modulo16(int32_t sample, int32_t prediction)
{
    return static_cast<int16_t>(static_cast<uint16_t>(sample - prediction));
}

inline std::vector<uint8_t> Segment(uint8_t marker, const std::vector<uint8_t>& payload)
{
    const size_t length = payload.size() + 2;
    std::vector<uint8_t> s = {0xFF, marker, uint8_t(length >> 8), uint8_t(length)};
    s.insert(s.end(), payload.begin(), payload.end());
    return s;
}

inline std::vector<uint8_t> DHT(const std::vector<std::pair<int, const HuffTable*>>& tables)
{
    std::vector<uint8_t> p;
    for (const auto& [number, t] : tables) {
        p.push_back(static_cast<uint8_t>(number));
        for (int n = 0; n < 16; ++n)
            p.push_back(static_cast<uint8_t>(t->counts[n]));
        p.insert(p.end(), t->symbols.begin(), t->symbols.end());
    }
    return Segment(0xC4, p);
}

// The frame of a lossless stream.
struct Frame {
    int precision = 16;
    int width = 0;
    int height = 0;
    int components = 2;
    int h[4] = {1, 1, 1, 1};
    int v[4] = {1, 1, 1, 1};
    int ids[4] = {1, 2, 3, 4};
    int predictor = 1;
    int pointTransform = 0;
    int restartInterval = 0;
    // DC table number of each component; tables[i] is table i.
    int tableOf[4] = {0, 0, 0, 0};
    std::vector<HuffTable> tables = {DefaultTable()};
    bool sixteenBitDiff = false;
    // Selector of scan component c is selectorBase + ids[c] (a base other than
    // 0 is what relative selectors undo).
    int selectorBase = 0;
    bool withEOI = true;
};

// SOI, DHT, DRI, SOF3 and SOS of the frame.
inline std::vector<uint8_t> Headers(const Frame& f)
{
    std::vector<uint8_t> out = {0xFF, 0xD8};
    std::vector<std::pair<int, const HuffTable*>> list;
    for (size_t i = 0; i < f.tables.size(); ++i)
        list.emplace_back(static_cast<int>(i), &f.tables[i]);
    const std::vector<uint8_t> dht = DHT(list);
    out.insert(out.end(), dht.begin(), dht.end());
    if (f.restartInterval) {
        const std::vector<uint8_t> dri =
            Segment(0xDD, {uint8_t(f.restartInterval >> 8), uint8_t(f.restartInterval)});
        out.insert(out.end(), dri.begin(), dri.end());
    }
    std::vector<uint8_t> sof = {uint8_t(f.precision), uint8_t(f.height >> 8), uint8_t(f.height),
                                uint8_t(f.width >> 8),  uint8_t(f.width),      uint8_t(f.components)};
    for (int c = 0; c < f.components; ++c) {
        sof.push_back(uint8_t(f.ids[c]));
        sof.push_back(uint8_t((f.h[c] << 4) | f.v[c]));
        sof.push_back(0);
    }
    const std::vector<uint8_t> sofSegment = Segment(0xC3, sof);
    out.insert(out.end(), sofSegment.begin(), sofSegment.end());
    std::vector<uint8_t> sos = {uint8_t(f.components)};
    for (int c = 0; c < f.components; ++c) {
        sos.push_back(uint8_t(f.selectorBase + f.ids[c]));
        sos.push_back(uint8_t(f.tableOf[c] << 4));
    }
    sos.push_back(uint8_t(f.predictor));
    sos.push_back(0);
    sos.push_back(uint8_t(f.pointTransform));
    const std::vector<uint8_t> sosSegment = Segment(0xDA, sos);
    out.insert(out.end(), sosSegment.begin(), sosSegment.end());
    return out;
}

// Encodes a frame of one sample per component and MCU (all sampling factors
// 1): samples[c][y * width + x], each below 2^(P - Pt) (the stored image is the
// sample shifted by Pt). Restart intervals start every prediction afresh.
inline std::vector<uint8_t> EncodeFrame(const Frame& f, const std::vector<std::vector<uint16_t>>& samples)
{
    std::vector<uint8_t> out = Headers(f);
    BitWriter w(true);
    const int W = f.width;
    const int H = f.height;
    const int64_t total = int64_t{W} * H;
    const int32_t initial = 1 << (f.precision - f.pointTransform - 1);
    int restarts = 0;
    // First row of the scan or of the interval: prediction from the left.
    int64_t intervalStart = 0;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const int64_t index = int64_t{y} * W + x;
            const bool first = index == intervalStart;
            // No row above in the first row of the scan, nor from a restart on
            // to the end of its row.
            const bool noAbove = y == 0 || intervalStart >= int64_t{y} * W;
            for (int c = 0; c < f.components; ++c) {
                const std::vector<uint16_t>& p = samples[static_cast<size_t>(c)];
                auto at = [&](int yy, int xx) { return static_cast<int32_t>(p[static_cast<size_t>(yy) * W + xx]); };
                int32_t prediction;
                if (first) {
                    prediction = initial;
                } else if (x == 0) {
                    prediction = at(y - 1, 0);
                } else if (noAbove) {
                    prediction = at(y, x - 1);
                } else {
                    const int32_t ra = at(y, x - 1);
                    const int32_t rb = at(y - 1, x);
                    const int32_t rc = at(y - 1, x - 1);
                    switch (f.predictor) {
                    case 1: prediction = ra; break;
                    case 2: prediction = rb; break;
                    case 3: prediction = rc; break;
                    case 4: prediction = ra + rb - rc; break;
                    case 5: prediction = ra + ((rb - rc) >> 1); break;
                    case 6: prediction = rb + ((ra - rc) >> 1); break;
                    default: prediction = (ra + rb) / 2; break;
                    }
                }
                const HuffTable& t = f.tables[static_cast<size_t>(f.tableOf[c])];
                PutDifference(w, t, Modulo16(at(y, x), prediction), f.sixteenBitDiff);
            }
            if (f.restartInterval && (index + 1) % f.restartInterval == 0 && index + 1 != total) {
                w.Marker(static_cast<uint8_t>(0xD0 + (restarts++ & 7)));
                intervalStart = index + 1;
            }
        }
    }
    const std::vector<uint8_t> data = w.Finish();
    out.insert(out.end(), data.begin(), data.end());
    if (f.withEOI) {
        out.push_back(0xFF);
        out.push_back(0xD9);
    }
    return out;
}

// Random samples of bits bits for a frame: smooth enough to keep differences
// small, with some jumps.
inline std::vector<std::vector<uint16_t>> RandomPlanes(int components, int width, int height, int bits,
                                                       uint32_t seed)
{
    std::mt19937 random(seed);
    const int32_t top = (1 << bits) - 1;
    std::vector<std::vector<uint16_t>> planes(static_cast<size_t>(components));
    for (int c = 0; c < components; ++c) {
        std::vector<uint16_t>& p = planes[static_cast<size_t>(c)];
        p.resize(static_cast<size_t>(width) * height);
        int32_t value = static_cast<int32_t>(random() % (top + 1));
        for (size_t i = 0; i < p.size(); ++i) {
            if (random() % 16 == 0)
                value = static_cast<int32_t>(random() % (top + 1));
            else
                value += static_cast<int32_t>(random() % 65) - 32;
            value = std::clamp(value, 0, top);
            p[i] = static_cast<uint16_t>(value);
        }
    }
    return planes;
}

// Encodes a YCbCr frame whose components code their own samples of each MCU in
// order (luma HxV of them, chroma one): own[c][r] lists the samples of
// component c in MCU row r. Each sample is predicted from the component's
// sample before it in the row, the row's first from the first of the row above,
// and the first of the scan (or, with restartEachRow, of every row) from
// 2^(P - 1).
inline std::vector<uint8_t> EncodeOwnSamples(const Frame& f, const std::vector<std::vector<std::vector<int32_t>>>& own,
                                             bool restartEachRow)
{
    std::vector<uint8_t> out = Headers(f);
    BitWriter w(true);
    const int rows = static_cast<int>(own[0].size());
    const int across = (f.width + f.h[0] - 1) / f.h[0];
    for (int r = 0; r < rows; ++r) {
        const bool fresh = r == 0 || restartEachRow;
        std::vector<size_t> next(3, 0);
        for (int m = 0; m < across; ++m) {
            for (int c = 0; c < 3; ++c) {
                const std::vector<int32_t>& seq = own[size_t(c)][size_t(r)];
                for (int k = 0; k < f.h[c] * f.v[c]; ++k) {
                    const size_t j = next[size_t(c)]++;
                    int32_t prediction;
                    if (j > 0)
                        prediction = seq[j - 1];
                    else if (fresh)
                        prediction = 1 << (f.precision - 1);
                    else
                        prediction = own[size_t(c)][size_t(r - 1)][0];
                    PutDifference(w, f.tables[size_t(f.tableOf[c])], Modulo16(seq[j], prediction));
                }
            }
        }
        if (restartEachRow && r + 1 < rows)
            w.Marker(static_cast<uint8_t>(0xD0 + (r & 7)));
    }
    const std::vector<uint8_t> data = w.Finish();
    out.insert(out.end(), data.begin(), data.end());
    out.push_back(0xFF);
    out.push_back(0xD9);
    return out;
}

// --- Headerless payloads ----------------------------------------------------------
// Rows of a mosaic: rows[y][x]. The row-pair modes code rows 2p and 2p + 1 as
// the two lines of pair p.
using Rows = std::vector<std::vector<int32_t>>;

// The prediction of the adaptive code (modes 5 and 14) from the same colour
// two to the left (w), two up (n) and two up and left (nw).
inline int64_t AdaptivePrediction(const std::vector<int32_t>& line, const std::vector<int32_t>* above, int x)
{
    if (!above)
        return x < 2 ? 0 : line[size_t(x - 2)];
    if (x < 2)
        return (*above)[size_t(x)];
    const int64_t w = line[size_t(x - 2)];
    const int64_t n = (*above)[size_t(x)];
    const int64_t nw = (*above)[size_t(x - 2)];
    if ((w < nw && nw < n) || (n < nw && nw < w))
        return std::llabs(w - nw) <= 32 && std::llabs(n - nw) <= 32 ? (w + n) >> 1 : w + n - nw;
    return std::llabs(n - nw) < std::llabs(w - nw) ? w : n;
}

// Modes 5 and 14: per sample a sign bit, two low bits, a high part as leading
// zeros ended by a one (or twelve zeros and the part as a number) and nbits
// low bits, with carries and runs kept per line and sample parity.
inline std::vector<uint8_t> EncodeAdaptive(const Rows& rows)
{
    BitWriter w(false);
    for (size_t pair = 0; 2 * pair + 1 < rows.size(); ++pair) {
        for (size_t c = 0; c < 2; ++c) {
            const std::vector<int32_t>& line = rows[2 * pair + c];
            const std::vector<int32_t>* above = pair > 0 ? &rows[2 * (pair - 1) + c] : nullptr;
            struct State {
                uint32_t value = 0;
                int32_t carry = 0;
                int32_t run = 0;
            } states[2];
            for (int x = 0; x < static_cast<int>(line.size()); ++x) {
                State& st = states[x & 1];
                const int i = st.run < 3 ? 2 : 0;
                int nbits = 2 + i;
                while ((static_cast<uint16_t>(st.value) >> (nbits + i)) != 0)
                    ++nbits;
                const int64_t total = line[size_t(x)] - AdaptivePrediction(line, above, x);
                const uint32_t low = static_cast<uint32_t>(total & 3);
                const int32_t diff = static_cast<int32_t>(total >> 2);
                const int32_t d = diff - st.carry;
                const uint32_t sign = d < 0 ? 1 : 0;
                const uint32_t value = sign ? static_cast<uint32_t>(~d) : static_cast<uint32_t>(d);
                const uint32_t high = value >> nbits;
                w.Put(sign, 1);
                w.Put(low, 2);
                if (high < 12) {
                    w.Put(0, static_cast<int>(high));
                    w.Put(1, 1);
                } else {
                    w.Put(0, 12);
                    w.Put(high << 1, 16 - nbits);
                }
                w.Put(value & ((1u << nbits) - 1), nbits);
                st.value = value;
                st.carry = static_cast<int32_t>((int64_t{st.carry} + 3 * int64_t{diff}) >> 5);
                st.run = value < 17 ? st.run + 1 : 0;
            }
        }
    }
    return w.Finish();
}

// The difference's category code and value bits with codes given per symbol.
inline void PutCodedDifference(BitWriter& w, const uint32_t* code, const int* length, int32_t diff)
{
    const int s = Category(diff);
    w.Put(code[s], length[s]);
    if (s > 0)
        w.Put(static_cast<uint32_t>(diff < 0 ? diff + (1 << s) - 1 : diff) & ((1u << s) - 1), s);
}

// Row-pair modes 8 and 10: samples 0 and 1 of a line from the first prediction
// in the first pair and from two rows up later, the others from two to the
// left, modulo 2^16.
inline std::vector<uint8_t> EncodePairs(const Rows& rows, const uint32_t* code, const int* length,
                                        int32_t firstPrediction)
{
    BitWriter w(false);
    for (size_t pair = 0; 2 * pair + 1 < rows.size(); ++pair) {
        for (size_t c = 0; c < 2; ++c) {
            const std::vector<int32_t>& line = rows[2 * pair + c];
            for (size_t x = 0; x < line.size(); ++x) {
                const int32_t prediction =
                    x < 2 ? (pair == 0 ? firstPrediction : rows[2 * (pair - 1) + c][x]) : line[x - 2];
                PutCodedDifference(w, code, length, Modulo16(line[x], prediction));
            }
        }
    }
    return w.Finish();
}

// Mode 16: per pair of samples two codes (their value-bit counts), then the
// two values; the bits go out as 32-bit words in little-endian byte order.
// values[line][x] are the steps of the line's two accumulators.
inline std::vector<uint8_t> EncodeTwoSymbol(const Rows& values, const HuffTable& t)
{
    BitWriter w(false);
    for (const std::vector<int32_t>& line : values) {
        for (size_t x = 0; x < line.size(); x += 2) {
            int n[2];
            uint32_t bits[2];
            for (int k = 0; k < 2; ++k) {
                const int32_t v = line[x + size_t(k)];
                n[k] = v == -32768 ? 16 : Category(v);
                bits[k] = v == -32768 ? 0xFFFF : static_cast<uint32_t>(v < 0 ? v + (1 << n[k]) - 1 : v);
                w.Put(t.code[n[k]], t.length[n[k]]);
            }
            for (int k = 0; k < 2; ++k)
                w.Put(bits[k] & ((1u << n[k]) - 1), n[k]);
        }
    }
    std::vector<uint8_t> bytes = w.Finish();
    bytes.resize((bytes.size() + 3) / 4 * 4, 0);
    for (size_t i = 0; i < bytes.size(); i += 4) {
        std::swap(bytes[i], bytes[i + 3]);
        std::swap(bytes[i + 1], bytes[i + 2]);
    }
    return bytes;
}

// Code words of modes 10 and 17: the code left-aligned in bits 15 and down,
// the length in the low four bits.
inline std::vector<uint16_t> CodeWords(const HuffTable& t, int symbols)
{
    std::vector<uint16_t> words;
    for (int s = 0; s < symbols; ++s)
        words.push_back(static_cast<uint16_t>((t.code[s] << (16 - t.length[s])) | t.length[s]));
    return words;
}

// Mode 17 with rows of 14-bit values: the symbol is the value-bit count;
// columns 0 and 1 come from the first prediction in rows 0 and 1 and from two
// rows up later, the others from two to the left (a single row: from the
// sample before). The last row of a multi-row image is not coded.
inline std::vector<uint8_t> EncodeMode17(const Rows& rows, const HuffTable& t, int32_t firstPrediction)
{
    BitWriter w(false);
    const bool single = rows.size() < 2;
    const size_t coded = single ? rows.size() : rows.size() - 1;
    for (size_t y = 0; y < coded; ++y) {
        const std::vector<int32_t>& row = rows[y];
        for (size_t x = 0; x < row.size(); ++x) {
            int32_t prediction;
            if (single)
                prediction = x == 0 ? firstPrediction : row[x - 1];
            else if (x < 2)
                prediction = y < 2 ? firstPrediction : rows[y - 2][x];
            else
                prediction = row[x - 2];
            PutCodedDifference(w, t.code, t.length, row[x] - prediction);
        }
    }
    return w.Finish();
}

} // namespace lltest
