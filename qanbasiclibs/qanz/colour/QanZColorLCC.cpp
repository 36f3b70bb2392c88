#include "qanbasiclibs/qanz/colour/QanZColorLCC.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "qanbasiclibs/qanz/colour/QanZColorCIE.h"
#include "qanbasiclibs/qanz/core/QanZMath.h"
#include "qanbasiclibs/qanz/math/QanZMathSpecial.h"
#include "qanbasiclibs/qanz/math/QanZMatrix.h"
#include "qanbasiclibs/qanz/math/QanZNoiseCalc.h"
#include "qanbasiclibs/qanz/math/QanZProfileCounter.h"

QanZColorLCC::QanZColorLCC(const QanZColorLCC& other)
    : QanZObjContents(other), m_WeightB(other.m_WeightB), m_WeightG(other.m_WeightG), m_WeightR(other.m_WeightR),
      m_KCb(other.m_KCb), m_KCr(other.m_KCr), m_Curve(other.m_Curve), m_InvCurve(other.m_InvCurve)
{
    std::memcpy(m_ToRGB, other.m_ToRGB, sizeof(m_ToRGB));
    std::memcpy(m_ToLCC, other.m_ToLCC, sizeof(m_ToLCC));
}

QanZColorLCC::~QanZColorLCC()
{
    m_InvCurve.DeleteFunc();
    m_Curve.DeleteFunc();
}

uint32_t QanZColorLCC::ToneLuminance(uint32_t p0, uint32_t p1, uint32_t p2) const
{
    const uint32_t lum = Luminance(p0, p1, p2);
    const int32_t n = m_Curve.GetValidCount();
    if (!m_Curve.m_Data || n <= 0)
        return lum;
    return m_Curve.m_Data[lum >= static_cast<uint32_t>(n) ? n - 1 : static_cast<int32_t>(lum)];
}

namespace {

uint32_t ToFixedUnsigned(double v)
{
    return QanZMath::RoundToUInt32(v * 16384.0);
}

int32_t ToFixedSigned(double v)
{
    return QanZMath::Round(v * 16384.0);
}

// The inverse table's length: one past the forward table's last value.
uint16_t* AllocInverse(QanZBufferINT16U& inverse, const QanZBufferINT16U& forward, int32_t count)
{
    return inverse.Alloc(static_cast<int32_t>(forward.m_Data[count]) + 1, true);
}

} // namespace

int16_t QanZColorLCC::SetParam(const double* weights, int32_t toneMode, const double* white, const uint16_t* refPixel,
                               double gamma, double headroom, const double* nd, const double* ns)
{
    const double w0 = weights ? weights[0] : 2.0;
    const double w1 = weights ? weights[1] : 1.5;
    const double d = w0 + w0 * w1 + w1;
    const double forward[3][3] = {{w0 / d, 0.5, 0.0}, {w0 * w1 / d, -0.5, -0.5}, {w1 / d, 0.0, 0.5}};
    // QanZMatrix3 keeps the transpose in its rows; the inverse of the transpose is
    // the transpose of the inverse, so the rows carry over unchanged.
    QanZMatrix3 f;
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 3; ++j)
            f.m[i][j] = forward[i][j];
    QanZMatrix3 inv;
    const int16_t rc = f.InverseEps(&inv);
    if (rc != 0)
        return rc;
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 3; ++j) {
            m_ToLCC[i][j] = forward[i][j];
            m_ToRGB[i][j] = inv.m[i][j];
        }
    m_WeightB = ToFixedUnsigned(forward[0][0]);
    m_WeightG = ToFixedUnsigned(forward[1][0]);
    m_WeightR = ToFixedUnsigned(forward[2][0]);
    m_KCb = ToFixedSigned(m_ToRGB[1][1]);
    m_KCr = ToFixedSigned(m_ToRGB[2][1]);

    m_Curve.DeleteFunc();
    m_InvCurve.DeleteFunc();
    if (toneMode == kToneNone)
        return 0;

    const uint32_t e = white ? Luminance(static_cast<uint32_t>(QanZMath::Round(white[0])),
                                         static_cast<uint32_t>(QanZMath::Round(white[1])),
                                         static_cast<uint32_t>(QanZMath::Round(white[2])))
                             : 65535u;
    int32_t count = 65536;
    if (refPixel) {
        const double scaled = static_cast<double>(Luminance(refPixel[0], refPixel[1], refPixel[2])) * headroom;
        count = std::clamp(std::max(static_cast<int32_t>(std::min<uint32_t>(e, 65535u)), QanZMath::Ceil(scaled)), 0,
                           65535);
    }
    if (toneMode < kToneNone || toneMode > kToneCubeRoot)
        return -1;
    const double E = static_cast<double>(e);
    if (toneMode == kTonePower && QanZMath::IsNearZero(gamma - 1.0))
        return 0;
    // The curves of modes 1 and 2 divide by the white luminance, mode 4 by the
    // table length: a zero would fill the tables with no numbers.
    if ((toneMode == kToneLightness || toneMode == kTonePower) && e == 0)
        return -1;
    if (toneMode == kToneCubeRoot && count == 0)
        return -1;
    if (toneMode == kToneNoise && (!nd || !ns || !refPixel))
        return -1;

    // Mode 3 validates its model before any table is made.
    double c = 0.0;
    double cNd = 0.0;
    double cNs2 = 0.0;
    double denominator = 0.0;
    if (toneMode == kToneNoise) {
        c = static_cast<double>(Luminance(refPixel[0], refPixel[1], refPixel[2]));
        QanZNoiseCalc model;
        model.Init();
        if (model.Set(nd, ns, &c, 0) != 0)
            return -1;
        cNd = c * *nd;
        cNs2 = c * *ns * *ns;
        denominator = std::sqrt(*nd * *nd + *ns * *ns) - *nd;
    }

    uint16_t* t = m_Curve.Alloc(count + 1, true);
    if (!t)
        return -1;
    switch (toneMode) {
    case kToneLightness:
        for (int32_t i = 0; i <= count; ++i)
            t[i] = QanZMath::RoundToUInt16(E / 100.0 * QanZColorCIE::Y2L(i / E));
        break;
    case kTonePower: {
        const double h = 1.0 / gamma;
        for (int32_t i = 0; i <= count; ++i) {
            const double x = i / E;
            const double p = QanZMath::IsNearZero(h - 1.0) ? x : QanZMath::Pow(x, h);
            t[i] = QanZMath::RoundToUInt16(E * (h > 1.0 ? std::max(p, 8.0 * x) : std::min(p, 8.0 * x)));
        }
        break;
    }
    case kToneNoise:
        for (int32_t i = 0; i <= count; ++i)
            t[i] = QanZMath::RoundToUInt16((std::sqrt(cNd * cNd + cNs2 * i) - cNd) / denominator);
        break;
    default: // kToneCubeRoot
        for (int32_t i = 0; i <= count; ++i)
            t[i] = QanZMath::RoundToUInt16(count * std::cbrt(static_cast<double>(i) / count));
        break;
    }

    uint16_t* u = AllocInverse(m_InvCurve, m_Curve, count);
    if (!u)
        return -1;
    const int32_t last = t[count];
    switch (toneMode) {
    case kToneLightness:
        for (int32_t j = 0; j <= last; ++j)
            u[j] = QanZMath::RoundToUInt16(E * QanZColorCIE::L2Y(j * 100.0 / E));
        break;
    case kTonePower:
        for (int32_t j = 0; j <= last; ++j) {
            const double x = j / E;
            const double q = QanZMath::IsNearZero(gamma - 1.0) ? x : QanZMath::Pow(x, gamma);
            u[j] = QanZMath::RoundToUInt16(E * (gamma > 1.0 ? std::max(q, x / 8.0) : std::min(q, x / 8.0)));
        }
        break;
    case kToneNoise: {
        // Runs of equal forward values map back to their rounded mean index;
        // inverse entries up to a run's value not yet filled take it.
        int32_t filled = 0;
        int32_t i = 0;
        while (i <= count) {
            const int32_t v = std::min<int32_t>(t[i], last);
            int64_t sum = 0;
            int64_t n = 0;
            while (i <= count && std::min<int32_t>(t[i], last) == v) {
                sum += i;
                ++n;
                ++i;
            }
            const uint16_t m = static_cast<uint16_t>(std::clamp<int64_t>((sum + n / 2) / n, 0, 65535));
            for (; filled <= v; ++filled)
                u[filled] = m;
        }
        break;
    }
    default: // kToneCubeRoot
        for (int32_t j = 0; j <= last; ++j) {
            const double x = static_cast<double>(j) / count;
            u[j] = QanZMath::RoundToUInt16(j * x * x);
        }
        break;
    }
    return 0;
}

void QanZColorLCC::TestProfileGosa(uint32_t b0, uint32_t g0, uint32_t r0, uint32_t b1, uint32_t g1, uint32_t r1)
{
    static QanZProfileCounter b("QanZColorLCC::TestProfileGosa() : 変換・逆変換誤差(B)");
    static QanZProfileCounter g("QanZColorLCC::TestProfileGosa() : 変換・逆変換誤差(G)");
    static QanZProfileCounter r("QanZColorLCC::TestProfileGosa() : 変換・逆変換誤差(R)");
    // Unsigned differences wrap as in 32-bit arithmetic; the pass is read signed.
    b.Count();
    b.CountPass(static_cast<int32_t>(b1 - b0 + 16u));
    g.Count();
    g.CountPass(static_cast<int32_t>(g1 - g0 + 16u));
    r.Count();
    r.CountPass(static_cast<int32_t>(r1 - r0 + 16u));
}
