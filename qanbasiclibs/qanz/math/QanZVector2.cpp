#include <cmath>
#include <cstdio>
#include <numbers>

#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/math/QanZVector.h"

namespace {

constexpr const char* kDefaultFormat = "(%8.3f, %8.3f)";

double FoldToHalfTurn(double angle)
{
    if (angle > std::numbers::pi / 2)
        return angle - std::numbers::pi;
    if (angle < -std::numbers::pi / 2)
        return angle + std::numbers::pi;
    return angle;
}

} // namespace

double QanZVector2::GetNormalAngle() const
{
    if (x == 0.0 && y == 0.0)
        return 0.0;
    return std::atan2(-x, y);
}

double QanZVector2::GetLineAngle() const
{
    if (x == 0.0 && y == 0.0)
        return 0.0;
    return FoldToHalfTurn(std::atan2(y, x));
}

double QanZVector2::GetNormalLineAngle() const
{
    return FoldToHalfTurn(GetNormalAngle());
}

double QanZVector2::GetAxisDeviation() const
{
    const double line = GetLineAngle();
    const double normal = GetNormalLineAngle();
    return std::fabs(line) <= std::fabs(normal) ? line : normal;
}

bool QanZVector2::IsNearLine(const QanZVector2& p, const QanZVector2& a, const QanZVector2& b, double tolerance)
{
    double dx = b.x - a.x;
    double dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    if (tolerance < 0.0)
        tolerance = length2 * 1e-20;
    const double length = std::sqrt(length2);
    if (length != 0.0) {
        dx /= length;
        dy /= length;
    }
    const double vx = p.x - a.x;
    const double vy = p.y - a.y;
    const double t = vx * dx + vy * dy;
    const double ex = vx - t * dx;
    const double ey = vy - t * dy;
    return ex * ex + ey * ey <= tolerance;
}

int32_t QanZVector2::Format(char* buffer, size_t size, const char* format) const
{
    if (!buffer || size == 0)
        return 0;
    const int n = std::snprintf(buffer, size, format ? format : kDefaultFormat, x, y);
    if (n < 0) {
        buffer[0] = '\0';
        return 0;
    }
    return static_cast<size_t>(n) < size ? n : static_cast<int32_t>(size - 1);
}

QanZString QanZVector2::ToString(const char* format) const
{
    QanZString text;
    text.Format(format ? format : kDefaultFormat, x, y);
    return text;
}

double QanZVector2::Normalize()
{
    const double length = std::sqrt(x * x + y * y);
    if (length == 0.0) {
        x = 0.0;
        y = 0.0;
        return 0.0;
    }
    const double inverse = 1.0 / length;
    x *= inverse;
    y *= inverse;
    return inverse;
}
