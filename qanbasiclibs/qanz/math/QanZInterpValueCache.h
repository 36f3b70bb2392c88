#pragma once
// Helpers of the lattice in-fill and the real-coordinate samplers: a cache of
// interpolated values at half vertical resolution, and the tests that choose
// between linear and spline interpolation or shift the interpolation point towards
// the flatter side of an edge.
#include <cstdint>

class QanZInterpValueCache {
public:
    // An entry that has not been computed yet.
    static constexpr int32_t kNotComputed = -32767;

    QanZInterpValueCache() = default;
    QanZInterpValueCache(const QanZInterpValueCache&) = delete;
    QanZInterpValueCache& operator=(const QanZInterpValueCache&) = delete;
    ~QanZInterpValueCache() { Free(); }

    // Entries for x from -3 to width + 2; rows y and y + 1 share one entry row when
    // y + 3 is even. 0, or -1 (empty cache) when the sizes are not positive, the
    // count overflows or the memory cannot be had.
    int16_t Init(int32_t width, int32_t height);
    int32_t Index(int32_t x, int32_t y) const { return x + ((y + 3) / 2) * m_Stride + 3; }
    int32_t Get(int32_t index) const { return m_Values[index]; }
    void Set(int32_t index, int32_t value) { m_Values[index] = value; }
    void Free();

    int32_t* m_Values = nullptr;
    int32_t m_Stride = 0; // width + 6
    int32_t m_Count = 0;  // stride × ((height + 7) / 2)
};

class QanZInterpEdge {
public:
    // Rough when a neighbour or a second neighbour of the six samples differs by
    // more than 32 (8-bit data) or 512 (16-bit data).
    static bool IsRough32(const int32_t s[6]);
    static bool IsRough512(const int32_t s[6]);
    // The two middle samples differ by more than 12.
    static bool IsEdge(const int32_t s[6]);
    // Gradient class of a cross section: 0 flat; 1, 2 a step on the left only
    // (falling, rising); 3, 6 on the right only (falling, rising); 4, 5, 7, 8 both.
    static int32_t Classify(int32_t a, int32_t b, int32_t c);

    static bool IsRough(const int32_t s[6], int32_t threshold);
};
