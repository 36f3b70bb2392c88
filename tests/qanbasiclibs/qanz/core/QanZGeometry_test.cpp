#include "qanbasiclibs/qanz/core/QanZGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

namespace {

// Distance in units of the last place; golden values may differ by one where the
// C library's functions are involved.
int64_t UlpDistance(double a, double b)
{
    if (a == b)
        return 0;
    int64_t ia, ib;
    std::memcpy(&ia, &a, sizeof a);
    std::memcpy(&ib, &b, sizeof b);
    if (ia < 0)
        ia = INT64_MIN - ia;
    if (ib < 0)
        ib = INT64_MIN - ib;
    return ia > ib ? ia - ib : ib - ia;
}

#define EXPECT_ULP(a, b) EXPECT_LE(UlpDistance((a), (b)), 1) << (a) << " vs " << (b)

// Golden values from python3 math (sqrt, atan2, cos, sin), computed with the test.
TEST(QanZGeometry, PolarFromXY)
{
    struct Case {
        double x, y, radius, angle;
    };
    const Case cases[] = {
        {0.0, 0.0, 0.0, 0.0},
        {3.0, 4.0, 5.0, 0.9272952180016122},
        {-3.0, 4.0, 5.0, 2.214297435588181},
        {-1.0, -1e-300, 1.0, -3.141592653589793},
        {1e-200, 1e-200, 0.0, 0.0}, // the squares underflow: radius 0, so angle 0
        {-2.0, 0.0, 2.0, 3.141592653589793},
        {0.0, -5.0, 5.0, -1.5707963267948966},
    };
    for (const Case& c : cases) {
        const _QANZVECTOR2 q = QanZPolarFromXY({c.x, c.y});
        EXPECT_ULP(q.x, c.radius);
        EXPECT_ULP(q.y, c.angle);
    }
}

TEST(QanZGeometry, XYFromPolar)
{
    struct Case {
        double radius, angle, x, y;
    };
    const Case cases[] = {
        {2.0, -1.5707963267948966, 1.2246467991473532e-16, -2.0},
        {1.0, 1.0471975511965976, 0.5000000000000001, 0.8660254037844386},
        {1.5, -2.356194490192345, -1.0606601717798212, -1.0606601717798214},
        {1.0, 3.141592653589793, -1.0, 0.0},
        {1.0, -3.141592653589793, -1.0, -0.0},
        {2.0, 4.0, -1.3072872417272239, -1.5136049906158564}, // beyond pi: the sine itself
        {3.0, -7.0, 2.2617067630299137, -1.9709597961563672},
        {1.0, 0.0, 1.0, 0.0},
    };
    for (const Case& c : cases) {
        const _QANZVECTOR2 p = QanZXYFromPolar({c.radius, c.angle});
        EXPECT_ULP(p.x, c.x);
        EXPECT_ULP(p.y, c.y);
    }
}

TEST(QanZGeometry, EllipseHalfHeight)
{
    struct Case {
        const char* name;
        double a, b, c;
        bool result;
        double out;
    };
    const Case cases[] = {
        {"centre", 2, 4, 0, true, 2.0},
        {"inside", 2, 4, 2, true, 1.7320508075688772},
        {"mirrored", 2, 4, -2, true, 1.7320508075688772},
        {"3-4-5", 3, 5, 4, true, 1.7999999999999996},
        {"edge", 2, 4, 4, true, 0.0},
        {"negative edge", 2, 4, -4, true, 0.0},
        {"beyond the edge", 2, 4, 4.000000001, false, -7.0},
        {"negative a", -1, 4, 0, false, -7.0},
        {"negative b", 1, -4, 0, false, -7.0},
        {"zero width at the centre", 2, 0, 0, true, 2.0},
        {"zero width off centre", 2, 0, 1, false, -7.0},
    };
    for (const Case& c : cases) {
        double out = -7.0;
        EXPECT_EQ(QanZEllipseHalfHeight(&out, c.a, c.b, c.c), c.result) << c.name;
        EXPECT_ULP(out, c.out);
    }
}

} // namespace
