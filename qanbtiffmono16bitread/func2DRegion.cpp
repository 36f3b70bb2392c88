#include "qanbtiffmono16bitread/func2DRegion.h"

#include <cmath>
#include <limits>

namespace {

// d² / r² with reals, so that large radii cannot overflow; a zero radius admits
// only d = 0.
double AxisTerm(double d, int32_t radius)
{
    const double r = static_cast<double>(radius);
    if (r == 0.0)
        return d == 0.0 ? 0.0 : std::numeric_limits<double>::infinity();
    return d * d / (r * r);
}

} // namespace

bool funcEllipse::IsInside(int32_t x, int32_t y) const
{
    const double a = m_Angle * 0.017453292519943295;
    const double c = std::cos(a);
    const double s = std::sin(a);
    const double dx = static_cast<double>(x) - static_cast<double>(m_CenterX);
    const double dy = static_cast<double>(y) - static_cast<double>(m_CenterY);
    const double u = dx * c + dy * s;
    const double v = dy * c - dx * s;
    return AxisTerm(u, m_RadiusX) + AxisTerm(v, m_RadiusY) <= 1.0;
}
