#pragma once
// Tolerance comparisons and saturating rounding of doubles, and the fixed-point
// divider.
#include <cmath>
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZRect.h"

namespace QanZMath {

// The library tolerance; a negative tolerance argument stands for it.
inline constexpr double DefaultTolerance = 1e-10;

// An integral double (or one beyond the range, or a NaN) to int32: saturates at the
// range ends; a NaN gives INT32_MIN as the processor's conversion does.
inline int32_t SaturateToInt32(double r)
{
    if (r < -2147483648.0)
        return INT32_MIN;
    if (r > 2147483647.0)
        return INT32_MAX;
    if (std::isnan(r))
        return INT32_MIN;
    return static_cast<int32_t>(r);
}

// a within |b × tolerance| of b; false for a NaN.
inline bool IsNear(double a, double b, double tolerance = -1.0)
{
    if (a == b)
        return true;
    if (tolerance < 0.0)
        tolerance = DefaultTolerance;
    const double d = std::fabs(b * tolerance);
    return b - d <= a && a <= b + d;
}

// The negation of IsNear: true for a NaN in a or b.
inline bool IsNotNear(double a, double b, double tolerance = -1.0)
{
    return !IsNear(a, b, tolerance);
}

// As IsNotNear, with an absolute tolerance for |b| below 1 and a relative one from
// 1 on.
inline bool IsNotNear2(double a, double b, double tolerance = -1.0)
{
    if (a == b)
        return false;
    if (tolerance < 0.0)
        tolerance = DefaultTolerance;
    const double d = std::fabs(b) < 1.0 ? tolerance : std::fabs(b) * tolerance;
    return !(b - d <= a && a <= b + d);
}

// floor(x + 0.5) limited to 0..4294967295; 0 for a NaN.
inline uint32_t RoundToUInt32(double x)
{
    const double r = std::floor(x + 0.5);
    if (!(r > 0.0))
        return 0;
    return r > 4294967295.0 ? 4294967295u : static_cast<uint32_t>(r);
}

// a within ±tolerance of 0; false for a NaN.
inline bool IsNearZero(double a, double tolerance = -1.0)
{
    if (a == 0.0)
        return true;
    if (tolerance < 0.0)
        tolerance = DefaultTolerance;
    return -tolerance <= a && a <= tolerance;
}

// Half up: Round(-2.5) is -2.
inline int32_t Round(double x)
{
    return SaturateToInt32(std::floor(x + 0.5));
}

// Floor that counts a value within the tolerance below an integer as that integer.
inline int32_t FloorEps(double x)
{
    return SaturateToInt32(std::floor(x + DefaultTolerance));
}

// Ceiling that counts a value within the tolerance above an integer as that integer.
inline int32_t Ceil(double x)
{
    return SaturateToInt32(std::ceil(x - DefaultTolerance));
}

// enclose: the pixels the real rectangle touches; otherwise the pixels wholly inside it.
void RectW2Rect(QanZRect* out, const _QANZRECTW& in, bool enclose);

inline double Abs(double x)
{
    return std::fabs(x);
}

// 0 below 0, 65535 above 65535, otherwise x truncated toward zero (a NaN gives 0).
inline uint16_t ClampToWord(double x)
{
    if (!(x >= 0.0))
        return 0;
    if (x > 65535.0)
        return 65535;
    return static_cast<uint16_t>(x);
}

} // namespace QanZMath

// Exponent of a power of two from 1 to 65536 (1 gives 0, 65536 gives 16); -1 for
// every other value. Turns a power-of-two scale into a shift.
inline int32_t GetPow2Shift(int32_t value)
{
    if (value < 1 || value > 65536 || (value & (value - 1)) != 0)
        return -1;
    return __builtin_ctz(static_cast<uint32_t>(value));
}

// x / divisor as (x × reciprocal) >> 31 in 64-bit arithmetic. Create with divisor 0,
// then Set.
struct QanZFixedDivider {
    // Divisor 0 stores half 0 and reciprocal 0, so every quotient is 0.
    void Set(int32_t divisor);

    int32_t m_Divisor = 0;
    int32_t m_Half = 0;       // divisor / 2, truncated toward zero
    int32_t m_Reciprocal = 0; // 2^31 / divisor, truncated; 2147483647 for divisor 1
};
