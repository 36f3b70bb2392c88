#include "qanbasiclibs/qanz/colour/QanZColorLAB.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "qanbasiclibs/qanz/colour/QanZColorAdjust.h"
#include "qanbasiclibs/qanz/colour/QanZColorCIE.h"
#include "qanbasiclibs/qanz/colour/QanZColorConverterCache.h"

namespace {

// CIE constants in the forms the tables use.
constexpr double kEpsilon = 0.008856;
constexpr double kKappa = 903.296295513077;
constexpr double kCubeRootEpsilon = 0.2068930344229638;
constexpr double kKappaEpsilon = 7.9995919930638095;
constexpr double kSlope = 7.78703703028514; // kappa / 116
constexpr double kOffset = 0.13793103448275862; // 16 / 116
constexpr double kInv116 = 0.008620689655172407;
// kappa × 256: L × 256 below the threshold.
constexpr double kKappa256 = 231243.8516513477;

double LabF(double t)
{
    return t > kEpsilon ? std::cbrt(t) : kSlope * t + kOffset;
}

double Rnd(double v)
{
    return std::floor(v + 0.5);
}

int32_t RndInt32(double v)
{
    return static_cast<int32_t>(std::clamp(Rnd(v), -2147483648.0, 2147483647.0));
}

uint16_t RndUInt16(double v)
{
    return static_cast<uint16_t>(std::clamp(Rnd(v), 0.0, 65535.0));
}

// X from fx (or Z from fz) relative to the white's component.
uint16_t FromF(double f, double white)
{
    return RndUInt16(f > kCubeRootEpsilon ? white * f * f * f : white * (f - kOffset) / kSlope);
}

int16_t Sat16(int64_t v)
{
    return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767));
}

bool HasFixedForm(const QanZMatrix3& m)
{
    for (const auto& row : m.m)
        for (double e : row)
            if (!(e >= -32768.0 && e <= 32767.0))
                return false;
    return true;
}

std::recursive_mutex& CachedLock()
{
    static std::recursive_mutex lock;
    return lock;
}

} // namespace

QanZColorLAB::QanZColorLAB(const QanZColorLAB& other)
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
      m_ForwardLast(other.m_ForwardLast),
      m_LTable(other.m_LTable),
      m_FxTable(other.m_FxTable),
      m_FyTable(other.m_FyTable),
      m_FzTable(other.m_FzTable),
      m_InverseLast(other.m_InverseLast),
      m_FyFromLTable(other.m_FyFromLTable),
      m_XTable(other.m_XTable),
      m_YTable(other.m_YTable),
      m_ZTable(other.m_ZTable),
      m_FixRGB2XYZ(other.m_FixRGB2XYZ),
      m_FixXYZ2RGB(other.m_FixXYZ2RGB)
{
    std::copy(other.m_WhiteXYZ, other.m_WhiteXYZ + 3, m_WhiteXYZ);
    // A table that could not be copied is rebuilt on the next SetPrimaries.
    const bool forwardOk = m_LTable.GetCount() == other.m_LTable.GetCount() &&
                           m_FxTable.GetCount() == other.m_FxTable.GetCount() &&
                           m_FyTable.GetCount() == other.m_FyTable.GetCount() &&
                           m_FzTable.GetCount() == other.m_FzTable.GetCount();
    const bool inverseOk = m_FyFromLTable.GetCount() == other.m_FyFromLTable.GetCount() &&
                           m_XTable.GetCount() == other.m_XTable.GetCount() &&
                           m_YTable.GetCount() == other.m_YTable.GetCount() &&
                           m_ZTable.GetCount() == other.m_ZTable.GetCount();
    if (!forwardOk || !inverseOk) {
        m_ForwardLast = m_InverseLast = -1;
        m_WhiteLevel = 0;
    }
}

QanZColorLAB::~QanZColorLAB() = default;

QanZCacheMan<QanZColorLAB>& QanZColorLAB::GetCache()
{
    static QanZCacheMan<QanZColorLAB> cache;
    return cache;
}

int16_t QanZColorLAB::MakeToLABTables()
{
    const double entries = std::ceil(8 * m_WhiteLevel - 1e-10);
    if (!(entries >= 1) || entries > 2147483647.0) {
        m_ForwardLast = -1;
        return -1;
    }
    const int32_t n = static_cast<int32_t>(entries);
    if (!m_LTable.Alloc(n, true) || !m_FxTable.Alloc(n, true) || !m_FyTable.Alloc(n, true) ||
        !m_FzTable.Alloc(n, true)) {
        m_ForwardLast = -1;
        return -1;
    }
    _QANZVECTOR3 white{};
    QanZColorCIE::xyY2XYZ(&white, _QANZVECTOR3{m_WhiteX, m_WhiteY, m_WhiteLevel});
    m_WhiteXYZ[0] = white.x;
    m_WhiteXYZ[1] = white.y;
    m_WhiteXYZ[2] = white.z;
    uint16_t* l = m_LTable.GetData();
    int32_t* fx = m_FxTable.GetData();
    int32_t* fy = m_FyTable.GetData();
    int32_t* fz = m_FzTable.GetData();
    for (int32_t i = 0; i < n; ++i) {
        const double tx = i / (4 * white.x), ty = i / (4 * white.y), tz = i / (4 * white.z);
        fx[i] = RndInt32(LabF(tx) * 64000);
        fy[i] = RndInt32(LabF(ty) * 64000);
        fz[i] = RndInt32(LabF(tz) * 64000);
        l[i] = RndUInt16(ty > kEpsilon ? (116 * std::cbrt(ty) - 16) * 256 : ty * kKappa256);
    }
    m_ForwardLast = n - 1;
    return MakeFromLABTables();
}

int16_t QanZColorLAB::MakeFromLABTables()
{
    if (!m_FyFromLTable.Alloc(kInverseEntries, true) || !m_XTable.Alloc(kInverseEntries, true) ||
        !m_YTable.Alloc(kInverseEntries, true) || !m_ZTable.Alloc(kInverseEntries, true)) {
        m_InverseLast = -1;
        return -1;
    }
    uint32_t* fyFromL = m_FyFromLTable.GetData();
    uint16_t* x = m_XTable.GetData();
    uint16_t* y = m_YTable.GetData();
    uint16_t* z = m_ZTable.GetData();
    for (int32_t i = 0; i < kInverseEntries; ++i) {
        const double u = i / 64000.0, v = i / 256.0, w = i / 25600.0;
        x[i] = FromF(u, m_WhiteXYZ[0]);
        z[i] = FromF(w, m_WhiteXYZ[2]);
        double f;
        if (v > kKappaEpsilon) {
            f = (v + 16) / 116;
            y[i] = RndUInt16(m_WhiteXYZ[1] * f * f * f);
        } else {
            f = v * kInv116 + kOffset;
            y[i] = RndUInt16(m_WhiteXYZ[1] * v / kKappa);
        }
        fyFromL[i] = static_cast<uint32_t>(std::clamp(Rnd(f * 64000), 0.0, 4294967295.0));
    }
    m_InverseLast = kInverseEntries - 1;
    return 0;
}

int16_t QanZColorLAB::MakeFixedMatrices()
{
    // A coefficient without a 16.16 form would keep a stale fixed value that
    // belongs to another matrix.
    if (!HasFixedForm(m_Matrix) || !HasFixedForm(m_InvMatrix))
        return kErrFixedRange;
    m_FixRGB2XYZ.Set(m_Matrix);
    m_FixXYZ2RGB.Set(m_InvMatrix);
    return 0;
}

int16_t QanZColorLAB::SetPrimaries(const _QANZVECTOR2 primaries[3], int32_t whiteLevel)
{
    // Without a positive level there would be no tables to convert with.
    if (whiteLevel <= 0 || !primaries)
        return -1;
    if (std::fabs(m_WhiteLevel - whiteLevel) > 1e-10 * std::fabs(static_cast<double>(whiteLevel)) ||
        m_ForwardLast < 0 || m_InverseLast < 0) {
        m_WhiteLevel = whiteLevel;
        const int16_t code = MakeToLABTables();
        if (code != 0) {
            m_WhiteLevel = 0;
            return code;
        }
    }
    QanZMatrix3 forward, inverse;
    const int16_t code = QanZConverterMatrices(primaries, _QANZVECTOR2{m_WhiteX, m_WhiteY}, m_Matrix, true, &forward,
                                               &inverse);
    if (code != 0)
        return code == 1 ? 0 : code;
    if (!HasFixedForm(forward) || !HasFixedForm(inverse))
        return kErrFixedRange;
    m_Matrix = forward;
    m_InvMatrix = inverse;
    return MakeFixedMatrices();
}

int16_t QanZColorLAB::SetGains(const _QANZVECTOR3 gains[3], int32_t whiteLevel)
{
    _QANZVECTOR2 primaries[3];
    const int16_t code = QanZColorCIE::Gain2xy3(primaries, gains);
    if (code != 0)
        return code;
    return SetPrimaries(primaries, whiteLevel);
}

int16_t QanZColorLAB::SetColorAdjust(int32_t p1, int32_t p2, int32_t p3, int32_t p4)
{
    if (p1 < 0 || p2 < 0) {
        m_AdjustOn = false;
        return 0;
    }
    if (p1 > 256 || p2 > 256)
        return -1;
    m_AdjustOn = true;
    m_AdjustA = p1;
    m_AdjustB = p2;
    m_AdjustC = p3;
    m_AdjustD = p4;
    return 0;
}

int16_t QanZColorLAB::ToLAB(const _QANZPIXEL48* in, _QANZPIXEL48LAB* out, int32_t count) const
{
    if (m_ForwardLast < 0 || count < 0 || (count > 0 && (!in || !out)))
        return -1;
    const uint16_t* lTable = m_LTable.GetData();
    const int32_t* fx = m_FxTable.GetData();
    const int32_t* fy = m_FyTable.GetData();
    const int32_t* fz = m_FzTable.GetData();
    const int64_t top = m_ForwardLast;
    // A sum is in 1/16384 of a table step (a step is a quarter pixel unit). It
    // stays 64-bit: cut to 32 bits, every value above half of a 16-bit range
    // would find the same entry.
    const auto index = [top](int64_t p) -> int64_t {
        if (p >= top * 16384)
            return top;
        return std::max<int64_t>(0, (p + 8192) / 16384);
    };
    for (int32_t i = 0; i < count; ++i) {
        const int64_t r = in[i].R, g = in[i].G, b = in[i].B;
        const int64_t ix = index(m_FixRGB2XYZ.Apply(0, r, g, b));
        const int64_t iy = index(m_FixRGB2XYZ.Apply(1, r, g, b));
        const int64_t iz = index(m_FixRGB2XYZ.Apply(2, r, g, b));
        _QANZPIXEL48LAB& o = out[i];
        o.L = lTable[iy];
        o.a = Sat16(static_cast<int64_t>(fx[ix]) - fy[iy]);
        o.b = Sat16((static_cast<int64_t>(fy[iy]) - fz[iz]) * 200 / 500);
    }
    return 0;
}

int16_t QanZColorLAB::FromLAB(const _QANZPIXEL48LAB* in, _QANZPIXEL48* out, int32_t count) const
{
    if (m_InverseLast < 0 || count < 0 || (count > 0 && (!in || !out)))
        return -1;
    const uint32_t* fyFromL = m_FyFromLTable.GetData();
    const uint16_t* xTable = m_XTable.GetData();
    const uint16_t* yTable = m_YTable.GetData();
    const uint16_t* zTable = m_ZTable.GetData();
    const int64_t top = m_InverseLast;
    for (int32_t i = 0; i < count; ++i) {
        const int64_t k = std::min<int64_t>(in[i].L, top);
        const int64_t fy = fyFromL[k];
        const int64_t x = xTable[std::clamp<int64_t>(in[i].a + fy, 0, top)];
        const int64_t y = yTable[k];
        const int64_t z = zTable[std::clamp<int64_t>(fy * 200 / 500 - in[i].b, 0, top)];
        // Arithmetic shift of the rounded 64-bit sums.
        int64_t rgb[3];
        for (int32_t c = 0; c < 3; ++c)
            rgb[c] = (m_FixXYZ2RGB.Apply(c, x, y, z) + 32768) >> 16;
        QanZColorAdjustStore48(rgb[0], rgb[1], rgb[2], m_AdjustOn, m_AdjustA, m_AdjustB, m_AdjustC, m_AdjustD, out[i]);
    }
    return 0;
}

int16_t QanZColorLAB::GetCached(QanZObjContainer<QanZColorLAB>& out, const double gains[3][3], int32_t whiteLevel,
                                int32_t a, int32_t b, int32_t c, int32_t d)
{
    return QanZGetCachedConverter(GetCache(), CachedLock(), kMaxCached, out, gains, whiteLevel, a, b, c, d,
                                  [&](QanZColorLAB& converter) -> int16_t {
                                      const _QANZVECTOR3 g[3] = {{gains[0][0], gains[0][1], gains[0][2]},
                                                                 {gains[1][0], gains[1][1], gains[1][2]},
                                                                 {gains[2][0], gains[2][1], gains[2][2]}};
                                      const int16_t code = converter.SetGains(g, whiteLevel);
                                      return code != 0 ? code : converter.SetColorAdjust(a, b, c, d);
                                  });
}
