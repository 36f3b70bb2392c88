#include "qanbasiclibs/qanz/math/QanZInterpValueCache.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "qanbasiclibs/qanz/core/QanZDebug.h"

int16_t QanZInterpValueCache::Init(int32_t width, int32_t height)
{
    Free();
    int32_t stride = 0;
    int32_t count = 0;
    // (height + 7) / 2 is written so that height + 7 cannot overflow.
    if (width < 1 || height < 1 || __builtin_add_overflow(width, 6, &stride) ||
        __builtin_mul_overflow(stride, height / 2 + 3 + (height % 2 != 0 ? 1 : 0), &count)) {
        QanZDebug::Assert(0, __FILE__, __LINE__, "QanZInterpValueCache::Init() : bad size", true, 0, nullptr,
                          "QanZInterpValueCache::Init");
        return -1;
    }
    int32_t* values = new (std::nothrow) int32_t[static_cast<size_t>(count)];
    if (!values)
        return -1;
    std::fill(values, values + count, kNotComputed);
    m_Values = values;
    m_Stride = stride;
    m_Count = count;
    return 0;
}

void QanZInterpValueCache::Free()
{
    delete[] m_Values;
    m_Values = nullptr;
}

bool QanZInterpEdge::IsRough(const int32_t s[6], int32_t threshold)
{
    for (int k = 0; k < 5; ++k) {
        if (std::abs(s[k] - s[k + 1]) > threshold)
            return true;
    }
    for (int k = 0; k < 4; ++k) {
        if (std::abs(s[k] - s[k + 2]) > threshold)
            return true;
    }
    return false;
}

bool QanZInterpEdge::IsRough32(const int32_t s[6])
{
    return IsRough(s, 32);
}

bool QanZInterpEdge::IsRough512(const int32_t s[6])
{
    return IsRough(s, 512);
}

bool QanZInterpEdge::IsEdge(const int32_t s[6])
{
    return std::abs(s[2] - s[3]) > 12;
}

int32_t QanZInterpEdge::Classify(int32_t a, int32_t b, int32_t c)
{
    const int32_t dL = std::abs(b - a);
    const bool falling = b < a;
    const int32_t dR = std::abs(c - b);
    const int32_t right = c < b ? 3 : 6;
    if (std::abs(dR - dL) > 32) {
        if (dR >= dL)
            return right;
        return falling ? 1 : 2;
    }
    const int32_t base = dL < 13 ? 0 : (falling ? 1 : 2);
    return dR < 13 ? base : base + right;
}
