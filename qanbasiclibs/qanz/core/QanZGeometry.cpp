#include "qanbasiclibs/qanz/core/QanZGeometry.h"

#include <cmath>
#include <numbers>

_QANZVECTOR2 QanZPolarFromXY(const _QANZVECTOR2& p)
{
    const double radius = std::sqrt(p.x * p.x + p.y * p.y);
    return {radius, radius != 0.0 ? std::atan2(p.y, p.x) : 0.0};
}

_QANZVECTOR2 QanZXYFromPolar(const _QANZVECTOR2& q)
{
    const double angle = q.y;
    const double c = std::cos(angle);
    double s;
    if (-std::numbers::pi <= angle && angle <= std::numbers::pi) {
        // The sine from the cosine; its sign follows the half-plane of the angle.
        s = std::sqrt(1.0 - c * c);
        if (angle < 0.0)
            s = -s;
    } else {
        s = std::sin(angle);
    }
    return {q.x * c, q.x * s};
}

bool QanZEllipseHalfHeight(double* out, double a, double b, double c)
{
    if (a < 0.0 || b < 0.0)
        return false;
    c = std::fabs(c);
    if (c > b)
        return false;
    // A zero-width ellipse (b = c = 0) is a vertical segment: 0/0 would give NaN.
    *out = b == 0.0 ? a : a * std::sqrt(1.0 - (c / b) * (c / b));
    return true;
}
