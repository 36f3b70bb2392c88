#include "qanbasiclibs/qanz/colour/QanZColorCIE.h"

#include <cmath>

#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"

namespace {

constexpr double kEpsilon = 1e-10;

bool NearZero(double v)
{
    return std::fabs(v) <= kEpsilon;
}

} // namespace

namespace QanZColorCIE {

int16_t xyY2XYZ(_QANZVECTOR3* out, const _QANZVECTOR3& xyY)
{
    const double x = xyY.x;
    const double y = xyY.y;
    const double luminance = xyY.z;
    if (NearZero(y)) {
        if (!NearZero(luminance))
            return -1;
        *out = _QANZVECTOR3{0.0, 0.0, 0.0};
        return 0;
    }
    *out = _QANZVECTOR3{luminance / y * x, luminance, (1.0 - x - y) * luminance / y};
    return 0;
}

int16_t Primaries2XYZMatrix(QanZMatrix3* out, const double primaries[6], const _QANZVECTOR2& white, uint8_t normalise)
{
    // P holds the primaries' (x, y, z) as its columns.
    QanZMatrix3 p;
    for (int32_t k = 0; k < 3; ++k) {
        const double x = primaries[2 * k];
        const double y = primaries[2 * k + 1];
        p.E(3 * k) = x;
        p.E(3 * k + 1) = y;
        p.E(3 * k + 2) = 1.0 - x - y;
    }
    QanZMatrix3 q;
    const int16_t result = p.Inverse(&q);
    if (result != 0)
        return result;
    const double w[3] = {white.x, white.y, 1.0 - white.x - white.y};
    QanZMatrix3 m;
    for (int32_t k = 0; k < 3; ++k) {
        // Q(k, j) is element 3j + k.
        const double s = 3.0 * (q.E(k) * w[0] + q.E(3 + k) * w[1] + q.E(6 + k) * w[2]);
        for (int32_t r = 0; r < 3; ++r)
            m.E(3 * k + r) = s * p.E(3 * k + r);
    }
    if (normalise) {
        // Row 1 (Y) sums to the white's luminance.
        const double c = 1.0 / (m.E(1) + m.E(4) + m.E(7));
        for (int32_t k = 0; k < 9; ++k)
            m.E(k) *= c;
    }
    *out = m;
    return 0;
}

QanZMatrix3* GetSRGB2XYZMatrix(QanZMatrix3* out, uint8_t normalised)
{
    struct Cache {
        QanZSemaphoreX m_Lock;
        QanZMatrix3 m_Matrix[2];
        bool m_Computed[2] = {false, false};
    };
    static Cache cache;
    const int32_t i = normalised ? 1 : 0;
    QanZSemaphoreX::ScopedLock lock(&cache.m_Lock, QANZ_HERE);
    if (!cache.m_Computed[i]) {
        Primaries2XYZMatrix(&cache.m_Matrix[i], kSRGBPrimaries, kD65, static_cast<uint8_t>(i));
        cache.m_Computed[i] = true;
    }
    *out = cache.m_Matrix[i];
    return out;
}

} // namespace QanZColorCIE
