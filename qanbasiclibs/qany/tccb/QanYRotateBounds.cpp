#include "qanbasiclibs/qany/tccb/QanYRotateBounds.h"

#include <cmath>

namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr double kZeroBand = 1e-10;

double CutNearZero(double value)
{
    return value >= -kZeroBand && value <= kZeroBand ? 0.0 : value;
}

// Truncation towards zero, held to the int32 range (a NaN gives 0).
int32_t TruncToInt32(double value)
{
    if (!(value == value))
        return 0;
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

} // namespace

void QanYRotatePoint(int32_t* x, int32_t* y, double angle, int32_t centreX, int32_t centreY)
{
    const double a = angle * kRadiansPerDegree;
    const double c = CutNearZero(std::cos(a));
    const double s = CutNearZero(std::sin(a));
    const double dx = static_cast<double>(*x) - static_cast<double>(centreX);
    const double dy = static_cast<double>(*y) - static_cast<double>(centreY);
    const double u = CutNearZero(c * dx - s * dy);
    const double v = CutNearZero(s * dx + c * dy);
    *x = TruncToInt32(static_cast<double>(centreX) + u);
    *y = TruncToInt32(static_cast<double>(centreY) + v);
}

QanZRect* QanYGetRotatedRectBound(QanZRect* out, const QanZRect* in, double angle)
{
    // 64-bit: the width of a rectangle spanning the int32 range does not fit 32 bits.
    const int64_t left = in->left;
    const int64_t top = in->top;
    const int32_t centreX = static_cast<int32_t>(left + (static_cast<int64_t>(in->right) - left) / 2);
    const int32_t centreY = static_cast<int32_t>(top + (static_cast<int64_t>(in->bottom) - top) / 2);
    QanZPoint corners[4] = {{in->left, in->top}, {in->right, in->top}, {in->right, in->bottom}, {in->left, in->bottom}};
    for (QanZPoint& p : corners)
        QanYRotatePoint(&p.x, &p.y, angle, centreX, centreY);
    return QanYGetPointsBoundRect(out, 4, corners);
}

QanZRect* QanYGetPointsBoundRect(QanZRect* out, int32_t count, const QanZPoint* points)
{
    if (!points || count <= 0) {
        *out = QanZRect(0, 0, 0, 0);
        return out;
    }
    *out = QanZRect(points[0].x, points[0].y, points[0].x, points[0].y);
    for (int32_t i = 1; i < count; ++i) {
        const QanZPoint& p = points[i];
        if (p.x < out->left)
            out->left = p.x;
        if (p.x > out->right)
            out->right = p.x;
        if (p.y < out->top)
            out->top = p.y;
        if (p.y > out->bottom)
            out->bottom = p.y;
    }
    return out;
}

int32_t QanYGetDaysInMonth(int32_t year, int32_t month)
{
    switch (month) {
    case 4:
    case 6:
    case 9:
    case 11:
        return 30;
    case 2: {
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        return leap ? 29 : 28;
    }
    default:
        return 31;
    }
}
