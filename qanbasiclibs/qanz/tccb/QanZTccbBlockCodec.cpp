#include "qanbasiclibs/qanz/tccb/QanZTccbBlockCodec.h"

#include <array>
#include <cstring>
#include <limits>

namespace QanZTccbBlockCodec {

namespace {

constexpr int32_t kEscape = 256;
constexpr int32_t kSymbols = 257;
// Runs of equal differences: the escape carries 8 to 263 further repeats.
constexpr int32_t kMinRun = 8;
constexpr int32_t kMaxRun = kMinRun + 255;

struct Code {
    uint16_t bits;
    uint8_t length;
};

// The prefix code over the 256 byte values and the escape (index 256); short
// codes go to small differences taken mod 256.
constexpr Code kCodes[kSymbols] = {
    {0x003, 3}, {0x009, 4}, {0x001, 4}, {0x01F, 5}, {0x01A, 5}, {0x007, 5}, {0x039, 6}, {0x02D, 6},
    {0x02E, 6}, {0x012, 6}, {0x076, 7}, {0x063, 7}, {0x064, 7}, {0x029, 7}, {0x006, 7}, {0x001, 7},
    {0x002, 7}, {0x0CF, 8}, {0x0C5, 8}, {0x051, 8}, {0x056, 8}, {0x036, 8}, {0x00B, 8}, {0x1C2, 9},
    {0x1C3, 9}, {0x1C4, 9}, {0x1C5, 9}, {0x0B0, 9}, {0x0B1, 9}, {0x0B2, 9}, {0x0B3, 9}, {0x015, 9},
    {0x062, 9}, {0x063, 9}, {0x064, 9}, {0x065, 9}, {0x0D7, 10}, {0x170, 10}, {0x171, 10}, {0x172, 10},
    {0x173, 10}, {0x174, 10}, {0x175, 10}, {0x176, 10}, {0x177, 10}, {0x404, 11}, {0x405, 11}, {0x406, 11},
    {0x407, 11}, {0x408, 11}, {0x409, 11}, {0x40A, 11}, {0x40B, 11}, {0x40C, 11}, {0x40D, 11}, {0x40E, 11},
    {0x40F, 11}, {0x410, 11}, {0x411, 11}, {0x412, 11}, {0x413, 11}, {0x414, 11}, {0x415, 11}, {0x416, 11},
    {0x417, 11}, {0x418, 11}, {0x419, 11}, {0x41A, 11}, {0x41B, 11}, {0x41C, 11}, {0x41D, 11}, {0x41E, 11},
    {0x41F, 11}, {0x420, 11}, {0x421, 11}, {0x422, 11}, {0x423, 11}, {0x424, 11}, {0x425, 11}, {0x426, 11},
    {0x427, 11}, {0x428, 11}, {0x429, 11}, {0x42A, 11}, {0x42B, 11}, {0x42C, 11}, {0x42D, 11}, {0x42E, 11},
    {0x42F, 11}, {0x430, 11}, {0x431, 11}, {0x432, 11}, {0x433, 11}, {0x434, 11}, {0x435, 11}, {0x436, 11},
    {0x437, 11}, {0x438, 11}, {0x439, 11}, {0x43A, 11}, {0x43B, 11}, {0x43C, 11}, {0x43D, 11}, {0x43E, 11},
    {0x43F, 11}, {0x440, 11}, {0x441, 11}, {0x442, 11}, {0x443, 11}, {0x444, 11}, {0x445, 11}, {0x446, 11},
    {0x447, 11}, {0x448, 11}, {0x449, 11}, {0x44A, 11}, {0x44B, 11}, {0x44C, 11}, {0x44D, 11}, {0x44E, 11},
    {0x44F, 11}, {0x450, 11}, {0x451, 11}, {0x452, 11}, {0x453, 11}, {0x454, 11}, {0x455, 11}, {0x456, 11},
    {0x457, 11}, {0x458, 11}, {0x459, 11}, {0x45A, 11}, {0x45B, 11}, {0x45C, 11}, {0x45D, 11}, {0x45E, 11},
    {0x45F, 11}, {0x460, 11}, {0x461, 11}, {0x462, 11}, {0x463, 11}, {0x464, 11}, {0x465, 11}, {0x466, 11},
    {0x467, 11}, {0x468, 11}, {0x469, 11}, {0x46A, 11}, {0x46B, 11}, {0x46C, 11}, {0x46D, 11}, {0x46E, 11},
    {0x46F, 11}, {0x470, 11}, {0x471, 11}, {0x472, 11}, {0x473, 11}, {0x474, 11}, {0x475, 11}, {0x476, 11},
    {0x477, 11}, {0x478, 11}, {0x479, 11}, {0x47A, 11}, {0x47B, 11}, {0x47C, 11}, {0x47D, 11}, {0x47E, 11},
    {0x47F, 11}, {0x580, 11}, {0x581, 11}, {0x582, 11}, {0x583, 11}, {0x584, 11}, {0x585, 11}, {0x586, 11},
    {0x587, 11}, {0x588, 11}, {0x589, 11}, {0x58A, 11}, {0x58B, 11}, {0x58C, 11}, {0x58D, 11}, {0x58E, 11},
    {0x58F, 11}, {0x590, 11}, {0x591, 11}, {0x592, 11}, {0x593, 11}, {0x594, 11}, {0x595, 11}, {0x596, 11},
    {0x597, 11}, {0x598, 11}, {0x599, 11}, {0x59A, 11}, {0x59B, 11}, {0x59C, 11}, {0x59D, 11}, {0x59E, 11},
    {0x59F, 11}, {0x620, 11}, {0x621, 11}, {0x622, 11}, {0x623, 11}, {0x624, 11}, {0x625, 11}, {0x626, 11},
    {0x627, 11}, {0x028, 10}, {0x029, 10}, {0x178, 10}, {0x179, 10}, {0x17A, 10}, {0x17B, 10}, {0x17C, 10},
    {0x17D, 10}, {0x17E, 10}, {0x17F, 10}, {0x200, 10}, {0x201, 10}, {0x066, 9}, {0x067, 9}, {0x068, 9},
    {0x069, 9}, {0x06A, 9}, {0x0B4, 9}, {0x0B5, 9}, {0x0B6, 9}, {0x0B7, 9}, {0x1C6, 9}, {0x1C7, 9},
    {0x000, 8}, {0x001, 8}, {0x030, 8}, {0x037, 8}, {0x050, 8}, {0x057, 8}, {0x0CE, 8}, {0x0E0, 8},
    {0x003, 7}, {0x004, 7}, {0x007, 7}, {0x02A, 7}, {0x065, 7}, {0x066, 7}, {0x077, 7}, {0x013, 6},
    {0x02F, 6}, {0x030, 6}, {0x03A, 6}, {0x008, 5}, {0x01B, 5}, {0x01E, 5}, {0x002, 4}, {0x00A, 4},
    {0x0D6, 10},
};

// Decoding tree: node 0 is the root; a child below 0 is the leaf of symbol
// -child - 1.
struct Tree {
    int16_t child[2 * kSymbols][2];

    constexpr Tree() : child{}
    {
        int32_t nodes = 1;
        for (int32_t s = 0; s < kSymbols; ++s) {
            int32_t node = 0;
            for (int32_t i = kCodes[s].length - 1; i > 0; --i) {
                const int32_t bit = (kCodes[s].bits >> i) & 1;
                if (child[node][bit] == 0)
                    child[node][bit] = static_cast<int16_t>(nodes++);
                node = child[node][bit];
            }
            child[node][kCodes[s].bits & 1] = static_cast<int16_t>(-s - 1);
        }
    }
};

constexpr Tree kTree;

// Bits into out from a byte offset on, most significant first. Stops counting
// at the limit: the caller then stores the bytes instead.
class BitWriter {
public:
    BitWriter(uint8_t* out, size_t start, size_t limit) : m_Out(out), m_Pos(start), m_Limit(limit) {}

    bool Full() const { return m_Pos >= m_Limit; }
    size_t Size() const { return m_Pos; }

    void Byte(uint8_t value)
    {
        if (!Full())
            m_Out[m_Pos] = value;
        ++m_Pos;
    }
    void Put(int32_t symbol)
    {
        const Code c = kCodes[symbol];
        for (int32_t i = c.length - 1; i >= 0; --i) {
            m_Acc = static_cast<uint8_t>((m_Acc << 1) | ((c.bits >> i) & 1));
            if (++m_Bits == 8)
                FlushByte();
        }
    }
    // Pads the last byte with 0 bits.
    void Align()
    {
        if (m_Bits > 0) {
            m_Acc = static_cast<uint8_t>(m_Acc << (8 - m_Bits));
            FlushByte();
        }
    }

private:
    void FlushByte()
    {
        Byte(m_Acc);
        m_Acc = 0;
        m_Bits = 0;
    }

    uint8_t* m_Out;
    size_t m_Pos;
    size_t m_Limit;
    uint8_t m_Acc = 0;
    int32_t m_Bits = 0;
};

class BitReader {
public:
    BitReader(const uint8_t* in, size_t start, size_t size) : m_In(in), m_Pos(start), m_Size(size) {}

    size_t Position() const { return m_Pos; }
    bool Byte(uint8_t* value)
    {
        if (m_Pos >= m_Size)
            return false;
        *value = m_In[m_Pos++];
        return true;
    }
    // The next symbol, or -1 when the bytes end inside a code.
    int32_t Symbol()
    {
        int32_t node = 0;
        for (;;) {
            if (m_Bits == 0) {
                if (m_Pos >= m_Size)
                    return -1;
                m_Acc = m_In[m_Pos++];
                m_Bits = 8;
            }
            --m_Bits;
            node = kTree.child[node][(m_Acc >> m_Bits) & 1];
            if (node < 0)
                return -node - 1;
        }
    }
    // The next lane starts on a byte boundary.
    void Align() { m_Bits = 0; }

private:
    const uint8_t* m_In;
    size_t m_Pos;
    size_t m_Size;
    uint8_t m_Acc = 0;
    int32_t m_Bits = 0;
};

// Codes one byte lane of n pixels that lie stride bytes apart.
void EncodeLane(BitWriter& w, const uint8_t* pixels, int32_t n, int32_t stride, int32_t lane)
{
    const uint8_t* s = pixels + lane;
    auto diff = [&](int32_t i) {
        return static_cast<uint8_t>(s[static_cast<size_t>(i) * stride] - s[static_cast<size_t>(i - 1) * stride]);
    };
    w.Byte(s[0]);
    int32_t i = 1;
    while (i <= n - 2 && !w.Full()) {
        const uint8_t d = diff(i);
        w.Put(d);
        int32_t run = 0;
        while (run < kMaxRun && i + run + 1 <= n - 2 && diff(i + run + 1) == d)
            ++run;
        if (run >= kMinRun) {
            w.Put(kEscape);
            w.Put(run - kMinRun);
            i += run + 1;
        } else {
            ++i;
        }
    }
    w.Put(diff(n - 1));
    w.Align();
}

bool DecodeLane(BitReader& r, uint8_t* pixels, int32_t n, int32_t stride, int32_t lane)
{
    uint8_t* s = pixels + lane;
    uint8_t value = 0;
    if (!r.Byte(&value))
        return false;
    s[0] = value;
    int32_t filled = 1;
    int32_t current = -1; // no difference seen yet
    while (filled < n) {
        const int32_t symbol = r.Symbol();
        if (symbol < 0)
            return false;
        int32_t repeats = 1;
        if (symbol == kEscape) {
            const int32_t m = r.Symbol();
            // An escape repeats the difference before it: it never comes first,
            // is never followed by another escape, and never passes the last pixel.
            if (current < 0 || m < 0 || m == kEscape)
                return false;
            repeats = m + kMinRun;
            if (repeats > n - filled)
                return false;
        } else {
            current = symbol;
        }
        for (int32_t k = 0; k < repeats; ++k) {
            value = static_cast<uint8_t>(value + current);
            s[static_cast<size_t>(filled++) * stride] = value;
        }
    }
    r.Align();
    return true;
}

// Shared body of both encoders: lanes in order, stored when coding does not
// come out below the unpacked size.
int32_t Encode(const uint8_t* pixels, uint8_t* out, int32_t n, const int32_t* lanes, int32_t laneCount)
{
    if (n < 0 || static_cast<int64_t>(n) * laneCount + 1 > std::numeric_limits<int32_t>::max())
        return 0;
    const size_t unpacked = static_cast<size_t>(n) * laneCount;
    if (n >= 2) {
        // Coded bytes go from offset 1; reaching the unpacked size gives up.
        BitWriter w(out, 1, unpacked);
        for (int32_t l = 0; l < laneCount && !w.Full(); ++l)
            EncodeLane(w, pixels, n, 4, lanes[l]);
        if (!w.Full()) {
            out[0] = 1;
            return static_cast<int32_t>(w.Size());
        }
    }
    out[0] = 0;
    if (laneCount == 4) {
        if (unpacked > 0)
            std::memcpy(out + 1, pixels, unpacked);
    } else {
        for (int32_t i = 0; i < n; ++i)
            out[1 + i] = pixels[static_cast<size_t>(i) * 4 + 3];
    }
    return static_cast<int32_t>(unpacked + 1);
}

int32_t Decode(uint8_t* pixels, const uint8_t* packed, size_t packedSize, int32_t n, const int32_t* lanes,
               int32_t laneCount)
{
    if (n < 0 || !packed || packedSize < 1 || static_cast<int64_t>(n) * laneCount + 1 > std::numeric_limits<int32_t>::max())
        return -1;
    const size_t unpacked = static_cast<size_t>(n) * laneCount;
    if (packed[0] == 0) {
        if (packedSize - 1 < unpacked)
            return -1;
        if (laneCount == 4) {
            if (unpacked > 0)
                std::memcpy(pixels, packed + 1, unpacked);
        } else {
            for (int32_t i = 0; i < n; ++i)
                pixels[static_cast<size_t>(i) * 4 + 3] = packed[1 + i];
        }
        return static_cast<int32_t>(unpacked + 1);
    }
    // The coder codes from two pixels on; fewer are always stored.
    if (packed[0] != 1 || n < 2)
        return -1;
    BitReader r(packed, 1, packedSize);
    for (int32_t l = 0; l < laneCount; ++l)
        if (!DecodeLane(r, pixels, n, 4, lanes[l]))
            return -1;
    return static_cast<int32_t>(r.Position());
}

constexpr int32_t kAllLanes[4] = {2, 1, 0, 3};
constexpr int32_t kAlphaLane[1] = {3};

} // namespace

int32_t EncodeBlock(const uint8_t* pixels, uint8_t* out, int32_t n)
{
    return Encode(pixels, out, n, kAllLanes, 4);
}

int32_t EncodeAlphaLane(const uint8_t* pixels, uint8_t* out, int32_t n)
{
    return Encode(pixels, out, n, kAlphaLane, 1);
}

int32_t DecodeBlock(uint8_t* pixels, const uint8_t* packed, size_t packedSize, int32_t n)
{
    return Decode(pixels, packed, packedSize, n, kAllLanes, 4);
}

int32_t DecodeAlphaLane(uint8_t* pixels, const uint8_t* packed, size_t packedSize, int32_t n)
{
    return Decode(pixels, packed, packedSize, n, kAlphaLane, 1);
}

} // namespace QanZTccbBlockCodec
