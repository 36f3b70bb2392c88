#pragma once
// Cache keys: every cache of the engine names a result by a 64-bit key built by
// feeding, in order, every parameter that influenced it. Two independent 32-bit
// hashes make the key; keys live in memory only and are never stored.
#include <cstdint>

class QanZCnvPolyLine;
class QanZColorNonlinear;
class QanZFilterObject1D;
class QanZString;

// One 32-bit hash half; state 0 means nothing was added yet.
class QanZCacheManKey32 {
public:
    QanZCacheManKey32() = default;
    virtual ~QanZCacheManKey32() = default;

    // Mixes v into the state and returns the new state.
    uint32_t Add(uint16_t v);

    uint32_t m_State = 0;
};

class QanZCacheManKey {
public:
    QanZCacheManKey() = default;
    QanZCacheManKey(const QanZCacheManKey&) = default;
    QanZCacheManKey& operator=(const QanZCacheManKey&) = default;
    virtual ~QanZCacheManKey() = default;

    // A heap copy; null when memory runs out.
    virtual QanZCacheManKey* Clone() const;
    virtual void Assign(const QanZCacheManKey& other);

    // Each returns the new state of the high half.
    uint32_t AddInt(int32_t n);
    // An integral real (within a relative 1e-10) keys as that integer; other reals
    // key as six decimal digits of their mantissa and their binary exponent.
    uint32_t AddDouble(double x);
    // The first half of AddInt(b ? 1 : 0).
    uint32_t AddBool(bool b);
    // The byte into the low half; (table[0] << 8) | table[b] into the high half.
    uint32_t AddByte(uint8_t b);
    // AddDouble of x, y and z.
    uint32_t AddVector3(double x, double y, double z);
    // The low two 16-bit quarters as AddInt does; values of 0xFFFFFFFF and above
    // add the high two quarters the same way.
    uint32_t AddInt64(int64_t n);

    // High state in the upper 32 bits, low state in the lower.
    uint64_t GetValue() const { return (static_cast<uint64_t>(m_High.m_State) << 32) | m_Low.m_State; }

    bool operator==(const QanZCacheManKey& other) const
    {
        return m_Low.m_State == other.m_Low.m_State && m_High.m_State == other.m_High.m_State;
    }
    bool operator!=(const QanZCacheManKey& other) const { return !(*this == other); }
    // Both halves 0: nothing was added yet.
    bool IsEmpty() const { return m_Low.m_State == 0 && m_High.m_State == 0; }

    // The process-wide byte table: a permutation of 0..255 without fixed point.
    static const uint8_t* GetByteTable();

    // 13-character text form naming cached files: 5 bits per character over
    // "23456789ABCDEFGHJKLMNPQRSTUVWXYZ", most significant first (the first
    // character carries the top 4 bits).
    QanZString ToString() const;
    // Reads the first 13 characters of such a text (what follows is ignored): 0, or
    // -1 for a null, short or malformed text (the key then unchanged).
    int16_t FromString(const char* text);
    // Mixes in each byte of a zero-terminated text (as AddInt of the byte).
    void AddString(const char* text);
    // Mixes in a curve's content key.
    void AddKeyOf(const QanZCnvPolyLine& curve);
    // Mixes in the keys of a nonlinear set's curves (red, green, blue) when any of
    // them has two or more points; the set's exposure values are not keyed.
    void AddNonlinear(const QanZColorNonlinear& set);
    // Mixes in a 1-D kernel: its divisor, centre and taps. A kernel of fewer than
    // two taps or with no positive divisor adds nothing.
    void AddFilter1D(const QanZFilterObject1D& kernel);

    QanZCacheManKey32 m_Low;
    QanZCacheManKey32 m_High;
};
