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

} // namespace lltest
