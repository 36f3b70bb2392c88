#include "qane/filter/QanEISFilterYCbCr.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

int32_t SatRound(double v)
{
    if (!(v == v))
        return 0;
    return static_cast<int32_t>(std::clamp(std::floor(v + 0.5), -2147483648.0, 2147483647.0));
}

int32_t SatTrunc(double v)
{
    if (!(v == v))
        return 0;
    return static_cast<int32_t>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}

} // namespace

QanEISFilterYCbCr::QanEISFilterYCbCr() = default;

int16_t QanEISFilterYCbCr::SetSrc(QanEImageServer* source)
{
    if (!source)
        return -1;
    const int32_t f = source->GetPixelFormat();
    if (f != PF_BGR32 && f != PF_BGR48 && f != PF_BGR64)
        return -1;
    return QanEISFilterNxNBase::SetSrc(source);
}

int16_t QanEISFilterYCbCr::SetChromaParam(double angle, double cbOffset, double crOffset)
{
    m_Angle = angle;
    m_CbOffset = cbOffset;
    m_CrOffset = crOffset;
    return 0;
}

int16_t QanEISFilterYCbCr::SetMatrixParam(double c11, double c12, double c21, double c22,
                                          const QanZCnvPolyLine* toneCurve, const double* preMatrix)
{
    m_Chroma[0] = c11;
    m_Chroma[1] = c12;
    m_Chroma[2] = c21;
    m_Chroma[3] = c22;
    m_Angle = m_CbOffset = m_CrOffset = 0.0;
    if (toneCurve)
        m_ToneCurve = *toneCurve;
    else
        m_ToneCurve.Reset();
    static constexpr double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::memcpy(m_PreMatrix, preMatrix ? preMatrix : kIdentity, sizeof(m_PreMatrix));
    return 0;
}

void QanEISFilterYCbCr::MakeUpMatrix()
{
    // Homogeneous 4 × 4 matrices over (R, G, B, 1).
    using M = double[4][4];
    const M toYcc = {{0.29891, 0.58661, 0.11448, 0},
                     {-0.16874, -0.33126, 0.5, 0},
                     {0.5, -0.41869, -0.08131, 0},
                     {0, 0, 0, 1}};
    const double c = std::cos(m_Angle), s = std::sin(m_Angle);
    const M rotate = {{1, 0, 0, 0}, {0, c, -s, m_CbOffset}, {0, s, c, m_CrOffset}, {0, 0, 0, 1}};
    const M toRgb = {{1, 0, 1.402, 0}, {1, -0.34414, -0.71414, 0}, {1, 1.772, 0, 0}, {0, 0, 0, 1}};
    auto mul = [](const M& a, const M& b, M& out) {
        for (int32_t i = 0; i < 4; ++i)
            for (int32_t j = 0; j < 4; ++j) {
                double v = 0.0;
                for (int32_t k = 0; k < 4; ++k)
                    v += a[i][k] * b[k][j];
                out[i][j] = v;
            }
    };
    M t, rgb;
    mul(rotate, toYcc, t);
    mul(toRgb, t, rgb);
    // Rows and columns reordered from R, G, B to B, G, R.
    static constexpr int32_t kOrder[3] = {2, 1, 0};
    for (int32_t i = 0; i < 4; ++i)
        for (int32_t j = 0; j < 4; ++j) {
            const int32_t si = i < 3 ? kOrder[i] : 3;
            const int32_t sj = j < 3 ? kOrder[j] : 3;
            m_Matrix[i][j] = rgb[si][sj];
        }
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 4; ++j)
            m_Fixed[i][j] = SatRound(1024.0 * m_Matrix[i][j]);
}

int16_t QanEISFilterYCbCr::StartFiltering(int32_t* rx, int32_t* ry, int32_t)
{
    if (!rx || !ry)
        return -1;
    *rx = 0;
    *ry = 0;
    MakeUpMatrix();
    return 0;
}

int16_t QanEISFilterYCbCr::FilteringLine(uint8_t* dst, RowTable rows, int32_t width, int32_t*, int32_t worker,
                                         int32_t count, const QanEFilterPosition&)
{
    const int32_t format = QanEImageServerFilter::GetPixelFormat();
    if (format != PF_BGR32 && format != PF_BGR48 && format != PF_BGR64)
        return -1;
    if (!dst)
        return 0;
    // 64-bit sums: large offsets and 16-bit samples overflow 32 bits.
    auto apply = [&](int64_t s0, int64_t s1, int64_t s2, int32_t c) {
        return (m_Fixed[c][0] * s0 + m_Fixed[c][1] * s1 + m_Fixed[c][2] * s2 + m_Fixed[c][3]) / 1024;
    };
    const bool curve = m_ToneCurve.m_Count >= 2;
    ForEachJobItem(worker, count, width, [&](int32_t x) {
        if (format == PF_BGR32) {
            const uint8_t* p = rows[0] + 4 * x;
            uint8_t* o = dst + 4 * x;
            const uint8_t alpha = p[3];
            const int64_t s0 = p[0], s1 = p[1], s2 = p[2];
            for (int32_t c = 0; c < 3; ++c)
                o[c] = static_cast<uint8_t>(std::clamp<int64_t>(apply(s0, s1, s2, c), 0, 255));
            o[3] = alpha;
            return;
        }
        const int32_t n = format == PF_BGR64 ? 4 : 3;
        const uint16_t* p = reinterpret_cast<const uint16_t*>(rows[0]) + n * x;
        uint16_t* o = reinterpret_cast<uint16_t*>(dst) + n * x;
        int64_t s0 = p[0], s1 = p[1], s2 = p[2];
        const uint16_t fourth = n == 4 ? p[3] : 0;
        if (format == PF_BGR48) {
            const double* m = m_PreMatrix;
            double b = (s0 * m[0] + s1 * m[3] + s2 * m[6]) / 4095.0;
            double g = (s0 * m[1] + s1 * m[4] + s2 * m[7]) / 4095.0;
            double r = (s0 * m[2] + s1 * m[5] + s2 * m[8]) / 4095.0;
            if (curve) {
                int32_t hint = -1;
                b = m_ToneCurve.Evaluate(b, false, &hint);
                g = m_ToneCurve.Evaluate(g, false, &hint);
                r = m_ToneCurve.Evaluate(r, false, &hint);
            }
            s0 = SatTrunc(b * 4095.0);
            s1 = SatTrunc(g * 4095.0);
            s2 = SatTrunc(r * 4095.0);
        }
        for (int32_t c = 0; c < 3; ++c) {
            const int64_t v = apply(s0, s1, s2, c);
            o[c] = static_cast<uint16_t>(v < 0 ? 0 : v > 65535 ? 65535 : v);
        }
        if (n == 4)
            o[3] = fourth;
    });
    return 0;
}

int16_t QanEISFilterYCbCr::GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* secondKey, QanZRect* rect)
{
    const int16_t result = GetSrcCacheManKey(key, secondKey, rect);
    if (result != 0 || !key)
        return result;
    QanZCacheManKey own;
    own.AddInt(kClassId);
    own.AddDouble(m_Angle);
    own.AddDouble(m_CbOffset);
    own.AddDouble(m_CrOffset);
    for (double c : m_Chroma)
        own.AddDouble(c);
    own.AddKeyOf(m_ToneCurve);
    for (double p : m_PreMatrix)
        own.AddDouble(p);
    MixOwnKey(own, key, secondKey, rect);
    return 0;
}
