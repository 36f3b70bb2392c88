#include <cmath>
#include <cstdio>

#include "qanbasiclibs/qanz/colour/QanZColorCIE.h"
#include "qanbasiclibs/qanz/math/QanZMatrix.h"
#include "qanbasiclibs/qany/storage/QanZIniFileIO.h"

namespace {

constexpr int16_t kErrSingular = -10101;
constexpr double kEpsilon = 1e-10;
constexpr const char* kDefaultFormat =
    "| %8.3f %8.3f %8.3f |\n| %8.3f %8.3f %8.3f |\n| %8.3f %8.3f %8.3f |\n";

// Keys of the three rows.
constexpr const char* kRowKeys[3] = {"Matrix0", "Matrix1", "Matrix2"};

bool NearZero(double v)
{
    return std::fabs(v) <= kEpsilon;
}

// Element (r, c).
double At(const QanZMatrix3& a, int32_t r, int32_t c)
{
    return a.E(3 * c + r);
}

} // namespace

QanZMatrix3 QanZMatrix3::operator*(const QanZMatrix3& other) const
{
    QanZMatrix3 product;
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 3; ++c)
            product.E(3 * c + r) = At(*this, r, 0) * At(other, 0, c) + At(*this, r, 1) * At(other, 1, c) +
                                   At(*this, r, 2) * At(other, 2, c);
    return product;
}

void QanZMatrix3::Add(_QANZMATRIX3* out, const _QANZMATRIX3& a, const _QANZMATRIX3& b)
{
    for (int32_t c = 0; c < 3; ++c)
        for (int32_t r = 0; r < 3; ++r)
            out->m[c][r] = a.m[c][r] + b.m[c][r];
}

int16_t QanZMatrix3::Inverse(QanZMatrix3* out) const
{
    const QanZMatrix3& a = *this;
    const double det = At(a, 0, 0) * At(a, 1, 1) * At(a, 2, 2) + At(a, 2, 0) * At(a, 0, 1) * At(a, 1, 2) +
                       At(a, 1, 0) * At(a, 2, 1) * At(a, 0, 2) - At(a, 1, 1) * At(a, 2, 0) * At(a, 0, 2) -
                       At(a, 1, 0) * At(a, 0, 1) * At(a, 2, 2) - At(a, 2, 1) * At(a, 0, 0) * At(a, 1, 2);
    if (det == 0.0)
        return kErrSingular;
    const double scale = 1.0 / det;
    QanZMatrix3 inverse;
    for (int32_t r = 0; r < 3; ++r) {
        for (int32_t c = 0; c < 3; ++c) {
            // Cofactor (c, r), signs carried by the cyclic order of a 3 x 3.
            const int32_t i1 = (c + 1) % 3, i2 = (c + 2) % 3;
            const int32_t j1 = (r + 1) % 3, j2 = (r + 2) % 3;
            const double cofactor = At(a, i1, j1) * At(a, i2, j2) - At(a, i1, j2) * At(a, i2, j1);
            inverse.E(3 * c + r) = cofactor * scale;
        }
    }
    *out = inverse;
    return 0;
}

void QanZMatrix3::SetRotation(double a, double b, double c)
{
    QanZMatrix3 current = Unit();
    if (!NearZero(c)) {
        current = QanZMatrix3();
        current.E(0) = std::cos(c);
        current.E(1) = std::sin(c);
        current.E(3) = -std::sin(c);
        current.E(4) = std::cos(c);
        current.E(8) = 1.0;
    }
    if (!NearZero(b)) {
        QanZMatrix3 rotation;
        rotation.E(0) = std::cos(b);
        rotation.E(2) = -std::sin(b);
        rotation.E(4) = 1.0;
        rotation.E(6) = std::sin(b);
        rotation.E(8) = std::cos(b);
        current = current * rotation;
    }
    if (!NearZero(a)) {
        QanZMatrix3 rotation;
        rotation.E(0) = 1.0;
        rotation.E(4) = std::cos(a);
        rotation.E(5) = std::sin(a);
        rotation.E(7) = -std::sin(a);
        rotation.E(8) = std::cos(a);
        current = current * rotation;
    }
    *this = current;
}

int32_t QanZMatrix3::Format(char* buffer, size_t size, const char* format) const
{
    if (!buffer || size == 0)
        return 0;
    const int n = std::snprintf(buffer, size, format ? format : kDefaultFormat, E(0), E(3), E(6), E(1), E(4), E(7),
                                E(2), E(5), E(8));
    if (n < 0) {
        buffer[0] = '\0';
        return 0;
    }
    return static_cast<size_t>(n) < size ? n : static_cast<int32_t>(size - 1);
}

int16_t QanZMatrix3::ReadIni(QanZIniFileIO& ini, const char* section)
{
    QanZIniFileIOSection* found = ini.GetSection(section, nullptr, false, true);
    if (!found)
        return -1;
    double rows[3][3];
    for (int32_t r = 0; r < 3; ++r)
        if (found->GetDoubleArray(kRowKeys[r], rows[r], 3) < 3)
            return -1;
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 3; ++c)
            E(3 * c + r) = rows[r][c];
    return 0;
}

int16_t QanZMatrix3::WriteIni(QanZIniFileIO& ini, const char* section) const
{
    QanZIniFileIOSection out;
    int16_t result = out.SetName(section);
    for (int32_t r = 0; r < 3 && result == 0; ++r) {
        const double row[3] = {At(*this, r, 0), At(*this, r, 1), At(*this, r, 2)};
        result = out.SetDoubleArray(kRowKeys[r], row, 3);
    }
    if (result == 0)
        result = ini.SetSection(out, -1, true);
    return result;
}

int16_t QanZMatrix3::GetFixedPoint(double out[2]) const
{
    const double e0 = E(0), e1 = E(1), e3 = E(3), e4 = E(4), e6 = E(6), e7 = E(7);
    const double d = e4 - (e4 - 1.0) * e0 + e1 * e3 - 1.0;
    if (NearZero(d)) {
        if (!NearZero(e6) || !NearZero(e7))
            return kErrSingular;
        out[0] = 0.0;
        out[1] = 0.0;
        return 0;
    }
    out[0] = ((e4 - 1.0) * e6 - e7 * e3) / d;
    out[1] = ((e0 - 1.0) * e7 - e6 * e1) / d;
    return 0;
}

int16_t QanZMatrix3::GetGainRatios(double out[2], const QanZMatrix3& m1, const QanZMatrix3& m2,
                                   const _QANZVECTOR2& xy)
{
    if (!out)
        return -1;
    _QANZVECTOR3 xyz;
    int16_t result = QanZColorCIE::xyY2XYZ(&xyz, _QANZVECTOR3{xy.x, xy.y, 100.0});
    if (result != 0)
        return result;
    QanZMatrix3 i1;
    QanZMatrix3 i2;
    if ((result = m1.Inverse(&i1)) != 0 || (result = m2.Inverse(&i2)) != 0)
        return result;
    auto apply = [&](const QanZMatrix3& m, int32_t r) {
        return At(m, r, 0) * xyz.x + At(m, r, 1) * xyz.y + At(m, r, 2) * xyz.z;
    };
    const double r1 = apply(i1, 0), g1 = apply(i1, 1), b1 = apply(i1, 2);
    const double r2 = apply(i2, 0), g2 = apply(i2, 1), b2 = apply(i2, 2);
    out[0] = g2 * r1 / (r2 * g1);
    out[1] = g2 * b1 / (b2 * g1);
    return 0;
}

int16_t QanZMatrix3::GetGainRatiosStd(double out[2], const QanZMatrix3& m1, const QanZMatrix3& m2,
                                      const _QANZVECTOR2& xy)
{
    if (!out)
        return -1;
    QanZMatrix3 standard;
    QanZColorCIE::GetSRGB2XYZMatrix(&standard, 0);
    return GetGainRatios(out, standard * m1, standard * m2, xy);
}

void QanZMatrix3::NormalizeForFixed()
{
    double linear = 0.0;
    for (int32_t k = 0; k < 6; ++k)
        linear = std::fmax(linear, std::fabs(E(k)));
    double translation = 0.0;
    for (int32_t k = 6; k < 9; ++k)
        translation = std::fmax(translation, std::fabs(E(k)));
    const double denominator = 32768.0 * std::fabs(E(2)) + 32768.0 * std::fabs(E(5)) + std::fabs(E(8));
    // A zero group puts no bound on the factor.
    double r = INFINITY;
    if (linear > 0.0)
        r = std::fmin(r, 32000.0 / linear);
    if (translation > 0.0)
        r = std::fmin(r, 2097152000.0 / translation);
    if (denominator > 0.0)
        r = std::fmin(r, 32000.0 / denominator);
    if (!std::isfinite(r))
        return;
    for (int32_t k = 0; k < 9; ++k)
        E(k) *= r;
}

QanZVector3 QanZMatrix3::PlaneNormal(double factor) const
{
    const double u[3] = {m[0][0], m[0][1], m[0][2] * factor};
    const double v[3] = {m[1][0], m[1][1], m[1][2] * factor};
    const _QANZVECTOR3 cross{v[1] * u[2] - v[2] * u[1], v[2] * u[0] - v[0] * u[2], v[0] * u[1] - v[1] * u[0]};
    QanZVector3 out;
    QanZVector3::Normalize(cross, &out);
    return out;
}
