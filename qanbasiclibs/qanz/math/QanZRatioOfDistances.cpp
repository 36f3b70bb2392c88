#include "qanbasiclibs/qanz/math/QanZRatioOfDistances.h"

#include <cmath>

namespace {

constexpr double kTiny = 1e-10;

} // namespace

double QanZRatioOfDistances(const double* p, const double* q, const double* r)
{
    const double d = std::fabs(*q - *p);
    if (d >= -kTiny && d <= kTiny)
        return 1.0;
    const double e = std::fabs(*r - *p);
    return e / (e + d);
}

double QanZRatioOfReciprocalDistances(const double* p, const double* q, const double* r)
{
    if (*p == 0.0 || *q == 0.0 || *r == 0.0)
        return 1.0;
    const double b = std::fabs(1.0 / *p - 1.0 / *r);
    const double c = std::fabs(1.0 / *q - 1.0 / *r);
    if ((b >= -kTiny && b <= kTiny) || c == 0.0)
        return 1.0;
    return b / c;
}
