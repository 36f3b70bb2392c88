#include "qanbasiclibs/qanz/colour/QanZColorUCS.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

#include "qanbasiclibs/qanz/colour/QanZColorAdjust.h"
#include "qanbasiclibs/qanz/colour/QanZColorCIE.h"
#include "qanbasiclibs/qanz/colour/QanZColorConverterCache.h"
#include "qanbasiclibs/qanz/math/QanZVector.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <emmintrin.h>
#define QANZ_UCS_SSE2 1
#endif

namespace {

std::atomic<bool> g_ScalarOnly{false};

struct SinCos {
    int32_t sin[QanZColorUCS::kAngleSteps];
    int32_t cos[QanZColorUCS::kAngleSteps];
};

const SinCos& SinCosTables()
{
    static SinCos tables;
    static std::once_flag once;
    std::call_once(once, [] {
        double angle = 0.0;
        for (int32_t i = 0; i < QanZColorUCS::kAngleSteps; ++i) {
            const double r = angle * 0.017453292519943295;
            tables.sin[i] = static_cast<int32_t>(std::clamp(std::trunc(std::sin(r) * 65536), -2147483648.0, 2147483647.0));
            tables.cos[i] = static_cast<int32_t>(std::clamp(std::trunc(std::cos(r) * 65536), -2147483648.0, 2147483647.0));
            angle += 0.1;
        }
    });
    return tables;
}

std::recursive_mutex& CachedLock()
{
    static std::recursive_mutex lock;
    return lock;
}

int16_t Clamp16s(int64_t v)
{
    return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767));
}

void MakeSimdBlock(const QanZMatrix3& m, QanZColorUCS::SimdBlock& block)
{
    std::memset(&block, 0, sizeof block);
    for (int i = 0; i < 3; ++i) {
        for (int lane = 0; lane < 2; ++lane) {
            const double c = m.m[i][lane == 0 ? 0 : 2];
            const double a = std::floor(std::fabs(c) * 65536 + 0.5);
            block.abs[i][2 * lane] = static_cast<uint32_t>(std::min(a, 4294967295.0));
            block.sign[i][lane] = c < 0 ? ~uint64_t{0} : 0;
        }
        block.g[i] = static_cast<int32_t>(std::clamp(std::floor(m.m[i][1] * 4096 + 0.5), -2147483648.0, 2147483647.0));
    }
}

// Outputs 0 and 2 of the SIMD block: (|c| × in) >> 16 per input, sign applied
// afterwards, summed in 32 bits.
void SimdOuter(const QanZColorUCS::SimdBlock& s, const uint32_t in[3], int32_t* out0, int32_t* out2)
{
#ifdef QANZ_UCS_SSE2
    if (!g_ScalarOnly.load(std::memory_order_relaxed)) {
        __m128i sum = _mm_setzero_si128();
        for (int i = 0; i < 3; ++i) {
            const __m128i v = _mm_set_epi32(0, static_cast<int32_t>(in[i]), 0, static_cast<int32_t>(in[i]));
            __m128i p = _mm_mul_epu32(_mm_load_si128(reinterpret_cast<const __m128i*>(s.abs[i])), v);
            p = _mm_srli_epi64(p, 16);
            const __m128i mask = _mm_load_si128(reinterpret_cast<const __m128i*>(s.sign[i]));
            p = _mm_sub_epi64(_mm_xor_si128(p, mask), mask);
            sum = _mm_add_epi32(sum, p);
        }
        *out0 = _mm_cvtsi128_si32(sum);
        *out2 = _mm_cvtsi128_si32(_mm_srli_si128(sum, 8));
        return;
    }
#endif
    uint32_t sum[2] = {0, 0};
    for (int i = 0; i < 3; ++i)
        for (int lane = 0; lane < 2; ++lane) {
            const uint32_t p = static_cast<uint32_t>((static_cast<uint64_t>(s.abs[i][2 * lane]) * in[i]) >> 16);
            sum[lane] += s.sign[i][lane] ? 0u - p : p;
        }
    *out0 = static_cast<int32_t>(sum[0]);
    *out2 = static_cast<int32_t>(sum[1]);
}

} // namespace

QanZColorUCS::QanZColorUCS()
{
    MakeSinCosTable();
}

QanZColorUCS::QanZColorUCS(const QanZColorUCS& other)
    : QanZObjContents(other),
      m_Matrix(other.m_Matrix),
      m_WhiteX(other.m_WhiteX),
      m_WhiteY(other.m_WhiteY),
      m_WhiteLevel(other.m_WhiteLevel),
      m_AdjustOn(other.m_AdjustOn),
      m_AdjustA(other.m_AdjustA),
      m_AdjustB(other.m_AdjustB),
      m_AdjustC(other.m_AdjustC),
      m_AdjustD(other.m_AdjustD),
      m_InvMatrix(other.m_InvMatrix),
      m_WhiteU(other.m_WhiteU),
      m_WhiteV(other.m_WhiteV),
      m_ForwardLast(other.m_ForwardLast),
      m_Forward(other.m_Forward),
      m_InverseLast(other.m_InverseLast),
      m_Inverse(other.m_Inverse),
      m_FixRGB2XYZ(other.m_FixRGB2XYZ),
      m_FixRGB2DUV(other.m_FixRGB2DUV),
      m_FixXYZ2RGB(other.m_FixXYZ2RGB),
      m_SimdRGB2XYZ(other.m_SimdRGB2XYZ),
      m_SimdRGB2DUV(other.m_SimdRGB2DUV),
      m_SimdXYZ2RGB(other.m_SimdXYZ2RGB)
{
    std::copy(other.m_WhiteXYZ, other.m_WhiteXYZ + 3, m_WhiteXYZ);
    std::copy(other.m_WhiteUVY, other.m_WhiteUVY + 3, m_WhiteUVY);
    // A table that could not be copied is rebuilt on the next change of level.
    if (m_Forward.GetCount() != other.m_Forward.GetCount() || m_Inverse.GetCount() != other.m_Inverse.GetCount()) {
        m_ForwardLast = m_InverseLast = -1;
        m_WhiteLevel = 0;
    }
}

QanZColorUCS::~QanZColorUCS() = default;

void QanZColorUCS::MakeSinCosTable()
{
    SinCosTables();
}

const int32_t* QanZColorUCS::GetSinTable()
{
    return SinCosTables().sin;
}

const int32_t* QanZColorUCS::GetCosTable()
{
    return SinCosTables().cos;
}

void QanZColorUCS::SetScalarOnly(bool scalarOnly)
{
    g_ScalarOnly = scalarOnly;
}

bool QanZColorUCS::IsScalarOnly()
{
    return g_ScalarOnly;
}

QanZCacheMan<QanZColorUCS>& QanZColorUCS::GetCache()
{
    static QanZCacheMan<QanZColorUCS> cache;
    return cache;
}

void QanZColorUCS::WhiteFromPoint()
{
    _QANZVECTOR3 xyz{}, uvY{};
    QanZColorCIE::xyY2XYZ(&xyz, _QANZVECTOR3{m_WhiteX, m_WhiteY, m_WhiteLevel});
    QanZColorCIE::XYZ2uvY(&uvY, xyz);
    m_WhiteXYZ[0] = xyz.x;
    m_WhiteXYZ[1] = xyz.y;
    m_WhiteXYZ[2] = xyz.z;
    m_WhiteUVY[0] = uvY.x;
    m_WhiteUVY[1] = uvY.y;
    m_WhiteUVY[2] = uvY.z;
    m_WhiteU = static_cast<int32_t>(std::floor(uvY.x * 65536 + 0.5));
    m_WhiteV = static_cast<int32_t>(std::floor(uvY.y * 65536 + 0.5));
}

int16_t QanZColorUCS::MakeTables()
{
    WhiteFromPoint();
    const double entries = std::ceil(8 * m_WhiteLevel - 1e-10);
    if (!(entries >= 1) || entries > 2147483647.0 || !m_Forward.Alloc(static_cast<int32_t>(entries), true)) {
        m_ForwardLast = -1;
        return -1;
    }
    const int32_t n = static_cast<int32_t>(entries);
    const double m = 1.0 / (4 * m_WhiteLevel);
    uint16_t* table = m_Forward.GetData();
    for (int32_t i = 0; i < n; ++i) {
        const double t = i * m;
        const double l = t > 0.008856 ? std::floor((116 * std::cbrt(t) - 16) * 256 + 0.5)
                                      : std::floor(t * 231243.8516513477 + 0.5);
        table[i] = static_cast<uint16_t>(std::clamp(l, 0.0, 65535.0));
    }
    m_ForwardLast = n - 1;
    return MakeInvTables();
}

int16_t QanZColorUCS::MakeInvTables()
{
    WhiteFromPoint();
    if (!m_Inverse.Alloc(kInverseEntries, true)) {
        m_InverseLast = -1;
        return -1;
    }
    uint16_t* table = m_Inverse.GetData();
    for (int32_t i = 0; i < kInverseEntries; ++i) {
        const double l = i / 256.0;
        double y;
        if (l > 7.9995919930638095) {
            const double f = (l + 16) / 116;
            y = f * f * f * m_WhiteLevel;
        } else {
            y = l / 903.296295513077 * m_WhiteLevel;
        }
        table[i] = static_cast<uint16_t>(std::clamp(std::floor(y + 0.5), 0.0, 65535.0));
    }
    m_InverseLast = kInverseEntries - 1;
    return 0;
}

void QanZColorUCS::MakeFixedMatrix()
{
    // (X, Y, Z) to (D, U, V): D = X + 15Y + 3Z, U = 4X, V = 9Y.
    QanZMatrix3 c;
    c.m[0][0] = 1;
    c.m[0][1] = 4;
    c.m[1][0] = 15;
    c.m[1][2] = 9;
    c.m[2][0] = 3;
    QanZMatrix3 duv;
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            duv.m[i][k] = m_Matrix.m[i][0] * c.m[0][k] + m_Matrix.m[i][1] * c.m[1][k] + m_Matrix.m[i][2] * c.m[2][k];
    m_FixRGB2XYZ.Set(m_Matrix);
    m_FixRGB2DUV.Set(duv);
    m_FixXYZ2RGB.Set(m_InvMatrix);
    MakeSimdBlock(m_Matrix, m_SimdRGB2XYZ);
    MakeSimdBlock(duv, m_SimdRGB2DUV);
    MakeSimdBlock(m_InvMatrix, m_SimdXYZ2RGB);
}

int16_t QanZColorUCS::SetPrimaries(const _QANZVECTOR2 primaries[3], int32_t whiteLevel)
{
    // Without a positive level there would be no tables to convert with.
    if (whiteLevel <= 0 || !primaries)
        return -1;
    if (std::fabs(m_WhiteLevel - whiteLevel) > 1e-10 * std::fabs(static_cast<double>(whiteLevel)) ||
        m_ForwardLast < 0 || m_InverseLast < 0) {
        m_WhiteLevel = whiteLevel;
        const int16_t code = MakeTables();
        if (code != 0) {
            m_WhiteLevel = 0;
            return code;
        }
    }
    QanZMatrix3 forward, inverse;
    const int16_t code = QanZConverterMatrices(primaries, _QANZVECTOR2{m_WhiteX, m_WhiteY}, m_Matrix, false, &forward,
                                               &inverse);
    if (code != 0)
        return code == 1 ? 0 : code;
    m_Matrix = forward;
    m_InvMatrix = inverse;
    MakeFixedMatrix();
    return 0;
}

int16_t QanZColorUCS::SetRGBMatrix(const double gains[3][3], int32_t whiteLevel)
{
    _QANZVECTOR3 g[3];
    for (int i = 0; i < 3; ++i)
        g[i] = _QANZVECTOR3{gains[i][0], gains[i][1], gains[i][2]};
    _QANZVECTOR2 primaries[3];
    const int16_t code = QanZColorCIE::Gain2xy3(primaries, g);
    if (code != 0)
        return code;
    return SetPrimaries(primaries, whiteLevel);
}

int16_t QanZColorUCS::SetAdjustParam(int32_t a, int32_t b, int32_t c, int32_t d)
{
    if (a < 0 || b < 0) {
        m_AdjustOn = false;
        return 0;
    }
    if (a > 256 || b > 256)
        return -1;
    m_AdjustOn = true;
    m_AdjustA = a;
    m_AdjustB = b;
    m_AdjustC = c;
    m_AdjustD = d;
    return 0;
}

void QanZColorUCS::ForwardPixel(int64_t r, int64_t g, int64_t b, _QANZPIXEL48UCS& o) const
{
    const int64_t d = m_FixRGB2DUV.Apply(0, r, g, b);
    const int64_t u = m_FixRGB2DUV.Apply(1, r, g, b);
    const int64_t v = m_FixRGB2DUV.Apply(2, r, g, b);
    const int64_t index = std::clamp<int64_t>((v + 73728) / 147456, 0, m_ForwardLast);
    o.L = m_Forward.GetData()[index];
    if (d < 1) {
        o.u = o.v = 0;
        return;
    }
    const auto chroma = [d](int64_t numerator, int32_t white) -> int16_t {
        int64_t q;
        if (numerator <= 0)
            q = 0;
        else if (numerator >= d)
            q = 65535;
        else if (d > 2147483646)
            q = numerator / (d >> 16);
        else
            q = (numerator * 65536) / d;
        return Clamp16s(q - white);
    };
    o.u = chroma(u, m_WhiteU);
    o.v = chroma(v, m_WhiteV);
}

int16_t QanZColorUCS::BGR48ToUCS48(const _QANZPIXEL48* in, _QANZPIXEL48UCS* out, int32_t count) const
{
    if (m_ForwardLast < 0 || count < 0 || (count > 0 && (!in || !out)))
        return -1;
    for (int32_t p = 0; p < count; ++p)
        ForwardPixel(in[p].R, in[p].G, in[p].B, out[p]);
    return 0;
}

bool QanZColorUCS::ToXYZ(const _QANZPIXEL48UCS& in, int64_t* x, int64_t* y, int64_t* z) const
{
    const uint32_t u = static_cast<uint32_t>(std::clamp<int64_t>(static_cast<int64_t>(in.u) + m_WhiteU, 128, 65535));
    const uint32_t v = static_cast<uint32_t>(std::clamp<int64_t>(static_cast<int64_t>(in.v) + m_WhiteV, 1024, 65535));
    const uint32_t yy = m_Inverse.GetData()[std::min<int32_t>(in.L, m_InverseLast)];
    if (yy == 0)
        return false;
    *y = yy;
    *x = (u * yy) / (4 * v / 9);
    *z = static_cast<int64_t>((65536u * yy - u * yy / 4) / (v / 3)) - 5 * static_cast<int64_t>(yy);
    return true;
}

void QanZColorUCS::Store(int64_t r, int64_t g, int64_t b, _QANZPIXEL48& out) const
{
    QanZColorAdjustStore48(r, g, b, m_AdjustOn, m_AdjustA, m_AdjustB, m_AdjustC, m_AdjustD, out);
}

int16_t QanZColorUCS::UCS48ToBGR48(const _QANZPIXEL48UCS* in, _QANZPIXEL48* out, int32_t count) const
{
    if (m_InverseLast < 0 || count < 0 || (count > 0 && (!in || !out)))
        return -1;
    for (int32_t p = 0; p < count; ++p) {
        int64_t x, y, z;
        if (!ToXYZ(in[p], &x, &y, &z)) {
            out[p] = _QANZPIXEL48{0, 0, 0};
            continue;
        }
        // Arithmetic shift of the rounded 64-bit sums.
        const int64_t r = (m_FixXYZ2RGB.Apply(0, x, y, z) + 32768) >> 16;
        const int64_t g = (m_FixXYZ2RGB.Apply(1, x, y, z) + 32768) >> 16;
        const int64_t b = (m_FixXYZ2RGB.Apply(2, x, y, z) + 32768) >> 16;
        Store(r, g, b, out[p]);
    }
    return 0;
}

int16_t QanZColorUCS::UCS48ToBGR48_SSE2(const _QANZPIXEL48UCS* in, _QANZPIXEL48* out, int32_t count) const
{
    if (m_InverseLast < 0 || count < 0 || (count > 0 && (!in || !out)))
        return -1;
    const SimdBlock& s = m_SimdXYZ2RGB;
    for (int32_t p = 0; p < count; ++p) {
        int64_t x, y, z;
        if (!ToXYZ(in[p], &x, &y, &z)) {
            out[p] = _QANZPIXEL48{0, 0, 0};
            continue;
        }
        x = std::clamp<int64_t>(x, 0, UINT32_MAX);
        z = std::clamp<int64_t>(z, 0, UINT32_MAX);
        const uint32_t v[3] = {static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(z)};
        int32_t r, b;
        SimdOuter(s, v, &r, &b);
        const int64_t g = (x * s.g[0] + y * s.g[1] + z * s.g[2]) / 4096;
        Store(r, g, b, out[p]);
    }
    return 0;
}

int16_t QanZColorUCS::BGR48ToUCS48ViaXYZ(const _QANZPIXEL48* in, _QANZPIXEL48UCS* out, int32_t count) const
{
    if (m_ForwardLast < 0 || count < 0 || (count > 0 && (!in || !out)))
        return -1;
    const uint16_t* table = m_Forward.GetData();
    for (int32_t p = 0; p < count; ++p) {
        const int64_t r = in[p].R, g = in[p].G, b = in[p].B;
        const auto sat = [](int64_t v) { return std::clamp<int64_t>(v, INT32_MIN, INT32_MAX); };
        int64_t x = sat(m_FixRGB2XYZ.Apply(0, r, g, b));
        int64_t y = sat(m_FixRGB2XYZ.Apply(1, r, g, b));
        int64_t z = sat(m_FixRGB2XYZ.Apply(2, r, g, b));
        int64_t index;
        if (y > 2147475454)
            index = m_ForwardLast;
        else if (y < 0)
            index = 0;
        else
            index = std::min<int64_t>((y + 8192) / 16384, m_ForwardLast);
        _QANZPIXEL48UCS& o = out[p];
        o.L = table[index];
        x = std::clamp<int64_t>(x, 0, 536870911);
        y = std::clamp<int64_t>(y, 0, 536870911);
        z = std::clamp<int64_t>(z, 0, 536870911);
        const int64_t sum = x + y + z;
        o.u = o.v = 0;
        if (sum <= 0)
            continue;
        const int64_t yc = y * 65536 / sum, xc = x * 65536 / sum;
        const int64_t den = 12 * yc - 2 * xc + 196608;
        if (den == 0)
            continue;
        o.u = Clamp16s(4 * xc * 65536 / den - m_WhiteU);
        o.v = Clamp16s(9 * yc * 65536 / den - m_WhiteV);
    }
    return 0;
}

int16_t QanZColorUCS::UCS48ToBGR48ViaXY(const _QANZPIXEL48UCS* in, _QANZPIXEL48* out, int32_t count) const
{
    if (m_InverseLast < 0 || count < 0 || (count > 0 && (!in || !out)))
        return -1;
    for (int32_t p = 0; p < count; ++p) {
        const int64_t u = std::clamp<int64_t>(static_cast<int64_t>(in[p].u) + m_WhiteU, 128, 65535);
        const int64_t v = std::clamp<int64_t>(static_cast<int64_t>(in[p].v) + m_WhiteV, 1024, 65535);
        const int64_t e = 3 * u - 8 * v + 393216;
        const int64_t xc = e == 0 ? 21845 : 9 * u * 65536 / (2 * e);
        const int64_t yc = e == 0 ? 21845 : 2 * v * 65536 / e;
        const int64_t yy = m_Inverse.GetData()[std::min<int32_t>(in[p].L, m_InverseLast)];
        int64_t x = 0, y = 0, z = 0;
        if (yy != 0 && yc != 0) {
            x = xc * yy / yc;
            y = yy;
            z = (65536 - xc - yc) * yy / yc;
        }
        const int64_t r = (m_FixXYZ2RGB.Apply(0, x, y, z) + 32768) >> 16;
        const int64_t g = (m_FixXYZ2RGB.Apply(1, x, y, z) + 32768) >> 16;
        const int64_t b = (m_FixXYZ2RGB.Apply(2, x, y, z) + 32768) >> 16;
        Store(r, g, b, out[p]);
    }
    return 0;
}

int16_t QanZColorUCS::GetCached(QanZObjContainer<QanZColorUCS>& out, const double gains[3][3], int32_t whiteLevel,
                                int32_t a, int32_t b, int32_t c, int32_t d)
{
    return QanZGetCachedConverter(GetCache(), CachedLock(), kMaxCached, out, gains, whiteLevel, a, b, c, d,
                                  [&](QanZColorUCS& converter) -> int16_t {
                                      const int16_t code = converter.SetRGBMatrix(gains, whiteLevel);
                                      return code != 0 ? code : converter.SetAdjustParam(a, b, c, d);
                                  });
}
