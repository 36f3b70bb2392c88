#include <cmath>
#include <cstdio>
#include <numbers>

#include "qanbasiclibs/qanz/core/QanZMath.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/math/QanZVector.h"

namespace {

constexpr const char* kDefaultFormat = "(%8.3f, %8.3f, %8.3f)";

bool NearZero(double v)
{
    return QanZMath::IsNearZero(v);
}

double Length2(const _QANZVECTOR3& v)
{
    return v.x * v.x + v.y * v.y + v.z * v.z;
}

// One rotation about a single axis that brings the component a (y for the x axis,
// x for the y axis) of the vector to b, the other in-plane component being z:
// up to two angles and z values of the rotated vector, smaller angle magnitude
// first.
struct PlaneSolution {
    int32_t count = 0;
    double angle[2] = {0.0, 0.0};
    double z[2] = {0.0, 0.0};
};

// Rotation about x (sign 1): (y, z) -> (y c - z s, y s + z c), reaching y = b.
// Rotation about y (sign -1): (x, z) -> (x c + z s, -x s + z c), reaching x = b,
// the same turn with the sine's sign reversed. The sign multiplies whole
// products, so both axes round exactly as their own formulas would.
PlaneSolution SolveAbout(double a, double az, double b, double sign)
{
    PlaneSolution out;
    const double e = a * a + az * az - b * b;
    if (NearZero(e)) {
        // The target component takes the whole in-plane length: rotated z is 0.
        const double p = b * a;
        const double q = -sign * (b * az);
        const double angle = NearZero(p) && NearZero(q) ? 0.0 : std::atan2(q, p);
        out.count = 1;
        out.angle[0] = out.angle[1] = angle;
        return out;
    }
    if (e < 0.0)
        return out;
    const double s = std::sqrt(e);
    const double plus = std::atan2(sign * (a * s) - sign * (b * az), az * s + b * a);   // rotated z = +s
    const double minus = std::atan2(-sign * (a * s) - sign * (b * az), b * a - az * s); // rotated z = -s
    const bool plusFirst = std::fabs(plus) < std::fabs(minus);
    out.count = 2;
    out.angle[0] = plusFirst ? plus : minus;
    out.angle[1] = plusFirst ? minus : plus;
    out.z[0] = plusFirst ? s : -s;
    out.z[1] = plusFirst ? -s : s;
    return out;
}

int32_t Emit(const PlaneSolution& solution, double angles[2], QanZVector3* rotated, double x, double y,
             bool aboutX, double b)
{
    for (int32_t i = 0; i < 2; ++i) {
        angles[i] = solution.angle[i];
        if (rotated && solution.count > 0)
            rotated[i] = aboutX ? QanZVector3(x, b, solution.z[i]) : QanZVector3(b, y, solution.z[i]);
    }
    return solution.count;
}

// Two-axis search: xFirst selects the order of the single-axis solves.
int32_t SolveTwoAxes(const QanZVector3& a, const _QANZVECTOR3& target, double pairs[2][2], bool xFirst)
{
    const double la = Length2(a);
    const double lb = Length2(target);
    if (NearZero(la) || NearZero(lb))
        return 0;
    // Only the direction of the target counts: bring it to this vector's length.
    QanZVector3 b(target.x, target.y, target.z);
    if (std::fabs(la - lb) > 1e-10 * lb) {
        const double f = std::sqrt(la / lb);
        b = QanZVector3(target.x * f, target.y * f, target.z * f);
    }
    double first[2];
    QanZVector3 middle[2];
    const int32_t n1 = xFirst ? a.SolveRotX(b, first, middle) : a.SolveRotY(b, first, middle);
    int32_t found = 0;
    for (int32_t i = 0; i < n1 && found < 2; ++i) {
        double second[2];
        QanZVector3 end[2];
        const int32_t n2 = xFirst ? middle[i].SolveRotY(b, second, end) : middle[i].SolveRotX(b, second, end);
        for (int32_t j = 0; j < n2 && found < 2; ++j) {
            const double dx = end[j].x - b.x, dy = end[j].y - b.y, dz = end[j].z - b.z;
            const double miss = std::sqrt(dx * dx + dy * dy + dz * dz);
            if (miss > 1e-10 * std::sqrt(Length2(end[j])))
                continue;
            // The angle about y stays within a quarter turn either way, whichever
            // axis comes first; the angle about x is free.
            const double angleY = xFirst ? second[j] : first[i];
            const double t = std::fabs(angleY * 1e-10);
            if (angleY < -std::numbers::pi / 2 - t || angleY > std::numbers::pi / 2 + t)
                continue;
            pairs[found][0] = xFirst ? first[i] : second[j];
            pairs[found][1] = xFirst ? second[j] : first[i];
            ++found;
        }
    }
    return found;
}

} // namespace

int32_t QanZVector3::SolveRotX(const _QANZVECTOR3& target, double angles[2], QanZVector3* rotated) const
{
    return Emit(SolveAbout(y, z, target.y, 1.0), angles, rotated, x, y, true, target.y);
}

int32_t QanZVector3::SolveRotY(const _QANZVECTOR3& target, double angles[2], QanZVector3* rotated) const
{
    return Emit(SolveAbout(x, z, target.x, -1.0), angles, rotated, x, y, false, target.x);
}

int32_t QanZVector3::SolveRotXY(const _QANZVECTOR3& target, double pairs[2][2]) const
{
    return SolveTwoAxes(*this, target, pairs, true);
}

int32_t QanZVector3::SolveRotYX(const _QANZVECTOR3& target, double pairs[2][2]) const
{
    return SolveTwoAxes(*this, target, pairs, false);
}

int16_t QanZVector3::MakeBasis(QanZVector3* u, QanZVector3* w, QanZVector3* n) const
{
    const double d = std::sqrt(Length2(*this));
    if (NearZero(d))
        return -1;
    const double c = x / d, g = y / d, f = z / d;
    QanZVector3 bu, bw;
    if (NearZero(f)) {
        if (NearZero(c)) {
            bu = QanZVector3(-g, c, 0.0);
            bw = QanZVector3(0.0, 0.0, 1.0);
        } else {
            bu = QanZVector3(0.0, 0.0, 1.0);
            bw = QanZVector3(g, -c, 0.0);
        }
    } else {
        // u lies in the x-z plane, perpendicular to n.
        const double l = std::sqrt(f * f / (c * c + f * f));
        const double h = -l * c / f;
        bu = QanZVector3(l, 0.0, h);
        bw = QanZVector3(g * h, f * l - c * h, -g * l);
    }
    if (u)
        *u = bu;
    if (w)
        *w = bw;
    if (n)
        *n = QanZVector3(c, g, f);
    return 0;
}

int32_t QanZVector3::Print(char* buffer, size_t size, const char* format) const
{
    if (!buffer || size == 0)
        return 0;
    const int n = std::snprintf(buffer, size, format ? format : kDefaultFormat, x, y, z);
    if (n < 0) {
        buffer[0] = '\0';
        return 0;
    }
    return static_cast<size_t>(n) < size ? n : static_cast<int32_t>(size - 1);
}

QanZString& QanZVector3::ToString(QanZString& out, const char* format) const
{
    out.Format(format ? format : kDefaultFormat, x, y, z);
    return out;
}

void QanZVector3::Normalize(const _QANZVECTOR3& in, _QANZVECTOR3* out)
{
    const double length = std::sqrt(in.x * in.x + in.y * in.y + in.z * in.z);
    *out = length == 0.0 ? in : _QANZVECTOR3{in.x / length, in.y / length, in.z / length};
}
