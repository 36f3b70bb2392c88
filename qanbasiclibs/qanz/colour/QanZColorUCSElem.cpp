#include "qanbasiclibs/qanz/colour/QanZColorUCSElem.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "qanbasiclibs/qanz/core/QanZMath.h"

namespace {

constexpr double kHalfPi = 1.5707963267948966;
constexpr int32_t kSplineSamples = 16384;

int32_t Fix16(double v)
{
    return QanZMath::SaturateToInt32(std::floor(v * 65536.0 + 0.5));
}

int32_t Trunc16(double v)
{
    return QanZMath::SaturateToInt32(std::trunc(v * 65536.0));
}

int16_t CopyMask(QanZBuffer2D<uint8_t>* to, const QanZBuffer2D<uint8_t>& from)
{
    if (to == &from)
        return 0;
    if (from.GetWidth() <= 0 || from.GetHeight() <= 0) {
        to->Alloc(0, 0, false);
        return 0;
    }
    if (const int16_t status = to->Alloc(from.GetHeight(), from.GetWidth(), false); status != 0)
        return status;
    auto& source = const_cast<QanZBuffer2D<uint8_t>&>(from);
    for (int32_t y = 0; y < from.GetHeight(); ++y) {
        const uint8_t* row = source.GetRow(y);
        uint8_t* out = to->GetRow(y);
        if (row)
            std::memcpy(out, row, static_cast<size_t>(from.GetWidth()));
        else
            std::memset(out, 0, static_cast<size_t>(from.GetWidth()));
    }
    to->m_CacheKey.Assign(from.m_CacheKey);
    return 0;
}

// Table of count + 1 entries from the integer profile; limit + 2 entries for the
// radial tables. Null when it cannot be had.
int32_t* AllocTable(QanZBufferINT32S& table, int64_t count)
{
    if (count <= 0 || count > INT32_MAX)
        return nullptr;
    return table.Alloc(static_cast<int32_t>(count), true);
}

} // namespace

QanZColorUCS::QanZColorUCSElem::QanZColorUCSElem() = default;

QanZColorUCS::QanZColorUCSElem::~QanZColorUCSElem() = default;

QanZColorUCS::QanZColorUCSElem& QanZColorUCS::QanZColorUCSElem::operator=(const QanZColorUCSElem& other)
{
    if (this == &other)
        return *this;
    m_Kind = other.m_Kind;
    m_RedGain = other.m_RedGain;
    m_BlueGain = other.m_BlueGain;
    m_LightnessGain = other.m_LightnessGain;
    m_Saturation = other.m_Saturation;
    m_Hue = other.m_Hue;
    m_ContrastPower = other.m_ContrastPower;
    m_ContrastPivot = other.m_ContrastPivot;
    m_Gamma = other.m_Gamma;
    m_CenterXFraction = other.m_CenterXFraction;
    m_CenterYFraction = other.m_CenterYFraction;
    m_HalfWidthFraction = other.m_HalfWidthFraction;
    m_HalfHeightFraction = other.m_HalfHeightFraction;
    m_Rect = other.m_Rect;
    m_Rotation = other.m_Rotation;
    m_Feather = other.m_Feather;
    m_BrushStrokes = other.m_BrushStrokes;
    m_Inverted = other.m_Inverted;
    m_HueRangeOn = other.m_HueRangeOn;
    m_HueRangeCenter = other.m_HueRangeCenter;
    m_HueRangeWidth = other.m_HueRangeWidth;
    return *this;
}

int16_t QanZColorUCS::QanZColorUCSElem::MakeFalloffTable(int32_t r, QanZCnvPolyLine* curve,
                                                         QanZCnvPolyLineHSI* integer)
{
    if (!curve || !integer)
        return -1;
    const int32_t n = curve->GetCount();
    if (n > 0) {
        QanZBuffer<_QANZVECTOR2> points;
        _QANZVECTOR2* p = points.Alloc(n, true);
        if (!p)
            return -1;
        for (int32_t i = 0; i < n; ++i)
            p[i] = {curve->GetPoints()[i].x * r, curve->GetPoints()[i].y * 256.0};
        if (const int16_t status = curve->SetPoints(p, n, false); status != 0)
            return status;
    }
    return integer->Set(*curve, 1.0, 65536.0);
}

int16_t QanZColorUCS::QanZColorUCSElem::MakeFalloffTableFromPoints(const double* xs, const double* ys, int32_t count,
                                                                   int32_t r, QanZCnvPolyLine* curve,
                                                                   QanZCnvPolyLineHSI* integer)
{
    if (!curve || !integer || !xs || !ys)
        return -1;
    if (const int16_t status = curve->MakeFromSpline(kSplineSamples, xs, ys, count, 1.0); status != 0)
        return status;
    return MakeFalloffTable(r, curve, integer);
}

int16_t QanZColorUCS::QanZColorUCSElem::SetMask(const QanZBuffer2D<uint8_t>& mask, const QanZRect& rect)
{
    if (const int16_t status = CopyMask(&m_Mask, mask); status != 0)
        return status;
    m_MaskBox = rect;
    m_MaskBoxSet = true;
    return 0;
}

int16_t QanZColorUCS::QanZColorUCSElem::GetMask(QanZBuffer2D<uint8_t>* mask, QanZRect* rect) const
{
    if (!mask || !rect || m_Mask.GetWidth() <= 0 || m_Mask.GetHeight() <= 0)
        return -1;
    if (const int16_t status = CopyMask(mask, m_Mask); status != 0)
        return status;
    *rect = m_MaskBox;
    return 0;
}

// Geometry of step 1 to 5: centre, half axes, transform, boxes and radius limit.
// rotation is the working copy of the settings' rotation.
int16_t QanZColorUCS::QanZColorUCSElem::PrepareGeometry(const QanZRect& image, const QanZRect& clip,
                                                        bool fractionMode, double* rotation)
{
    const int32_t l = m_Rect.left, t = m_Rect.top, r = m_Rect.right, b = m_Rect.bottom;
    if (fractionMode) {
        m_CenterX = QanZMath::Round((image.right - image.left) * m_CenterXFraction);
        m_CenterY = QanZMath::Round((image.bottom - image.top) * m_CenterYFraction);
        m_HalfAxis1 = QanZMath::Round((image.right - image.left) * m_HalfWidthFraction);
        m_HalfAxis2 = QanZMath::Round((image.bottom - image.top) * m_HalfHeightFraction);
    } else if (m_Kind == kKindEllipse) {
        m_CenterX = l + (r - l) / 2;
        m_CenterY = t + (b - t) / 2;
        const int32_t hw = (r - l) / 2, hh = (b - t) / 2;
        if (r - l < b - t) {
            m_HalfAxis1 = hh;
            m_HalfAxis2 = hw;
            *rotation -= kHalfPi;
        } else {
            m_HalfAxis1 = hw;
            m_HalfAxis2 = hh;
        }
    } else if (m_Kind == kKindBand) {
        const int64_t hw = (static_cast<int64_t>(r) - l) / 2;
        const double dx = image.left + (static_cast<int64_t>(image.right) - image.left) / 2 - l - hw;
        const double dy = image.top + (static_cast<int64_t>(image.bottom) - image.top) / 2 -
                          (static_cast<int64_t>(b) - t) / 2 - t;
        const int64_t radius =
            QanZMath::Round(2.0 * std::sqrt(dx * dx + dy * dy) +
                            std::sqrt(static_cast<double>(image.right) * image.right +
                                      static_cast<double>(image.bottom) * image.bottom)) /
            2;
        const int64_t u = t + (static_cast<int64_t>(b) - t) / 2 - radius;
        const int64_t bandHeight = b - u;
        m_BandRatio = bandHeight > 0 ? static_cast<double>(static_cast<int64_t>(b) - t) / bandHeight : 0.0;
        const int64_t k = (b - u + 2 - 2 * radius) / 2;
        int64_t x0 = l + hw - radius, x1 = l + hw + radius;
        if (bandHeight >= 2 * radius) {
            x0 -= k;
            x1 += k;
        }
        m_HalfAxis1 = static_cast<int32_t>(std::clamp<int64_t>((x1 - x0) / 2, 0, INT32_MAX));
        m_HalfAxis2 = static_cast<int32_t>(std::clamp<int64_t>(bandHeight / 2, 0, INT32_MAX));
        const double rcx = l + hw, rcy = t + (static_cast<int64_t>(b) - t) / 2.0;
        const double ox = (x0 + x1) / 2.0 - rcx, oy = (u + static_cast<double>(b)) / 2.0 - rcy;
        m_CenterX = QanZMath::SaturateToInt32(std::trunc(std::cos(*rotation) * ox + std::sin(*rotation) * oy + rcx));
        m_CenterY = QanZMath::SaturateToInt32(std::trunc(std::cos(*rotation) * oy - std::sin(*rotation) * ox + rcy));
    } else if (m_Kind == kKindBrush) {
        m_MaskBox = m_Rect;
        m_MaskBoxSet = true;
    }

    m_PreparedInverted = m_Inverted;
    m_PreparedHueRangeOn = m_HueRangeOn;
    m_HueCenter = Fix16(m_HueRangeCenter * M_PI / 180.0);
    m_HueHalfWidth = Fix16(m_HueRangeWidth * M_PI / 180.0 * 0.5);

    // Normalisation: the shorter axis becomes at most kMaxRadius. A zero axis
    // counts as one pixel so that the scales stay finite.
    const int32_t second = std::max(1, m_HalfAxis2), first = std::max(1, m_HalfAxis1);
    const int32_t m = std::min(m_HalfAxis2, kMaxRadius);
    m_ScaleY = static_cast<double>(m) / second;
    if (m_Kind == kKindBand)
        m_ScaleX = static_cast<double>(m) / first;
    else if (m_Kind == kKindEllipse)
        m_ScaleX = static_cast<double>(second) / first;
    m_BandBox = QanZRect(0, 0, 2 * m, 2 * m);

    const double cs = std::cos(*rotation), sn = std::sin(*rotation);
    if (m_Kind == kKindEllipse || m_Kind == kKindBand) {
        // Row vector [x y 1] through translate(-c), then the rotation, then (band)
        // the shift to the band's corner, then the scales.
        const double sx = m_Kind == kKindEllipse ? m_ScaleX * m_ScaleY : m_ScaleX, sy = m_ScaleY;
        const double shiftX = m_Kind == kKindBand ? m_HalfAxis1 : 0.0;
        const double shiftY = m_Kind == kKindBand ? m_HalfAxis2 : 0.0;
        const double cx = m_CenterX, cy = m_CenterY;
        m_Transform[0] = Fix16(cs * sx);
        m_Transform[1] = Fix16(-sn * sx);
        m_Transform[2] = Fix16((-cx * cs + cy * sn + shiftX) * sx);
        m_Transform[3] = Fix16(sn * sy);
        m_Transform[4] = Fix16(cs * sy);
        m_Transform[5] = Fix16((-cx * sn - cy * cs + shiftY) * sy);

        int32_t minX = INT32_MAX, minY = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN;
        for (int32_t corner = 0; corner < 4; ++corner) {
            const double px = (corner & 1) ? m_HalfAxis1 : -static_cast<double>(m_HalfAxis1);
            const double py = (corner & 2) ? m_HalfAxis2 : -static_cast<double>(m_HalfAxis2);
            const int32_t x = QanZMath::SaturateToInt32(std::floor(px * cs - py * sn + cx + 0.5));
            const int32_t y = QanZMath::SaturateToInt32(std::floor(px * sn + py * cs + cy + 0.5));
            minX = std::min(minX, x);
            minY = std::min(minY, y);
            maxX = std::max(maxX, x);
            maxY = std::max(maxY, y);
        }
        m_ShapeBox = QanZRect(minX - 2, minY - 2, maxX + 2, maxY + 2);
    } else if (m_Kind == kKindBrush && m_MaskBoxSet) {
        QanZRect box(std::max(m_MaskBox.left, clip.left), std::max(m_MaskBox.top, clip.top),
                     std::min(m_MaskBox.right, clip.right), std::min(m_MaskBox.bottom, clip.bottom));
        if (box.right <= box.left || box.bottom <= box.top)
            box = QanZRect(0, 0, 0, 0);
        m_MaskBox = box;
        m_ShapeBox = box;
    }
    m_RadiusLimit = m_Kind == kKindEllipse ? m * m : m_Kind == kKindBand ? 2 * m : 0;
    return 0;
}

int16_t QanZColorUCS::QanZColorUCSElem::PrepareLightnessCurve(int32_t whiteLightness)
{
    m_HasLightnessCurve = !QanZMath::IsNear(m_ContrastPower, 1.0);
    m_WhiteLightness = whiteLightness;
    int16_t status = m_LightnessCurve.MakeGammaSCurve(0, m_Gamma, m_ContrastPower, m_ContrastPivot, 16.0, 1.0);
    if (status != 0)
        return status;
    status = m_LightnessCurveHSI.Set(m_LightnessCurve, whiteLightness, whiteLightness);
    if (status != 0)
        return status;
    const double top = std::floor(whiteLightness * m_LightnessGain + 0.5);
    if (!(top >= 0.0 && top < 1e8))
        return -1;
    const int32_t n = static_cast<int32_t>(top);
    int32_t* table = AllocTable(m_LightnessTable, static_cast<int64_t>(n) + 1);
    if (!table)
        return -1;
    int32_t hint = -1;
    for (int32_t j = 0; j <= n; ++j)
        table[j] = m_LightnessCurveHSI.Calc(j, &hint);
    return 0;
}

int16_t QanZColorUCS::QanZColorUCSElem::PrepareProfiles(const QanZCnvPolyLine* profile,
                                                        const QanZCnvPolyLine* lengthProfile)
{
    const int32_t limit = m_RadiusLimit;
    const double f = m_Feather;
    int16_t status = 0;
    if (profile) {
        m_Profile = *profile;
        status = MakeFalloffTable(limit, &m_Profile, &m_ProfileHSI);
    } else if (m_Kind == kKindEllipse) {
        if (m_Feather == 0) {
            const double xs[] = {0, 0.999, 1}, ys[] = {1, 1, 0};
            status = MakeFalloffTableFromPoints(xs, ys, 3, limit, &m_Profile, &m_ProfileHSI);
        } else if (m_Feather >= 1 && m_Feather <= 50) {
            const double xs[] = {0, 0.001, (100 - f) * 0.00996 + 0.002, 0.999, 1}, ys[] = {1, 1, 0.5, 0, 0};
            status = MakeFalloffTableFromPoints(xs, ys, 5, limit, &m_Profile, &m_ProfileHSI);
        } else if (m_Feather >= 51 && m_Feather <= 100) {
            const double z = (100 - f) * 0.01 + 0.5;
            const double xs[] = {0, 0.001, 0.5, 0.999, 1}, ys[] = {z, z, z / 2, 0, 0};
            status = MakeFalloffTableFromPoints(xs, ys, 5, limit, &m_Profile, &m_ProfileHSI);
        } else {
            return -1;
        }
    } else if (m_Kind == kKindBand) {
        if (m_Feather == 0) {
            const double xs[] = {0, 0.499, 0.501, 1}, ys[] = {1, 1, 0, 0};
            status = MakeFalloffTableFromPoints(xs, ys, 4, limit, &m_Profile, &m_ProfileHSI);
        } else {
            const double y = (100 - f) * 0.0028 + 0.07;
            const double xs[] = {0, y, 0.45, 0.5, 0.55, 1 - y, 1};
            const double ys[] = {1, 1 - y / 10, y + 0.5, 0.5, 0.5 - y, y / 10, 0};
            status = MakeFalloffTableFromPoints(xs, ys, 7, limit, &m_Profile, &m_ProfileHSI);
        }
    } else {
        // A brush weighs by its mask and needs no profile.
        return 0;
    }

    int16_t first = status;
    if (status == 0) {
        int32_t* table = AllocTable(m_RadialTable, static_cast<int64_t>(limit) + 2);
        if (!table)
            return -1;
        int32_t hint = -1;
        const auto at = [&](int32_t x) { return std::clamp(m_ProfileHSI.Calc(x, &hint), 0, kCurveOne); };
        if (m_Kind == kKindEllipse) {
            for (int32_t i = 0; i <= limit; ++i)
                table[i] = at(i);
        } else {
            const int32_t c = std::clamp(QanZMath::SaturateToInt32(std::floor((1.0 - m_BandRatio) * limit + 0.5)), 0,
                                         limit);
            for (int32_t z = 0; z < c; ++z)
                table[z] = kCurveOne;
            // With no room for the transition (ratio 0) the edge is the profile's end.
            const int64_t span = limit - c;
            for (int32_t z = c; z <= limit; ++z)
                table[z] = at(span > 0 ? static_cast<int32_t>((static_cast<int64_t>(z) - c) * limit / span) : limit);
        }
        table[limit + 1] = table[limit];
    }

    if (m_Kind == kKindBand) {
        const int32_t q = 2 * std::min(m_HalfAxis1, kMaxRadius);
        if (lengthProfile) {
            m_LengthProfile = *lengthProfile;
            status = MakeFalloffTable(q, &m_LengthProfile, &m_LengthProfileHSI);
        } else {
            const double xs[] = {0, 0.001, (100 - f) * 0.00996 + 0.002, 0.999, 1}, ys[] = {0, 0, 0.5, 0, 0};
            status = MakeFalloffTableFromPoints(xs, ys, 5, q, &m_LengthProfile, &m_LengthProfileHSI);
        }
        if (status == 0) {
            int32_t* table = AllocTable(m_LengthTable, std::max(q, 1));
            if (!table)
                return first != 0 ? first : -1;
            int32_t hint = -1;
            for (int32_t j = 0; j < std::max(q, 1); ++j)
                table[j] = m_LengthProfileHSI.Calc(j, &hint);
        } else if (first == 0) {
            first = status;
        }
        m_BandBox.right = 2 * q;
    }
    return first;
}

int16_t QanZColorUCS::QanZColorUCSElem::Prepare(const QanZRect& image, const QanZRect& clip, int32_t whiteLightness,
                                                const QanZCnvPolyLine* profile, const QanZCnvPolyLine* lengthProfile,
                                                bool fractionMode)
{
    if (m_Kind < kKindEllipse || m_Kind > kKindBrush)
        return 0;
    // The rotation is worked on a copy: preparing twice gives the same state.
    double rotation = m_Rotation;
    int16_t first = PrepareGeometry(image, clip, fractionMode, &rotation);

    m_GainR = Trunc16(m_RedGain);
    m_GainB = Trunc16(m_BlueGain);
    m_GainL = Trunc16(m_LightnessGain);
    m_GainS = Trunc16(m_Saturation);
    m_HueAngle = QanZMath::SaturateToInt32(std::trunc(m_Hue * 57.29577951308232 * 10.0 * 65536.0));
    m_ChromaMatrix[0] = Fix16(std::cos(m_Hue) * m_Saturation);
    m_ChromaMatrix[1] = Fix16(std::sin(m_Hue) * m_Saturation);
    m_ChromaMatrix[2] = Fix16(-std::sin(m_Hue) * m_Saturation);
    m_ChromaMatrix[3] = m_ChromaMatrix[0];

    const int16_t curve = PrepareLightnessCurve(whiteLightness);
    if (first == 0)
        first = curve;
    const int16_t profiles = PrepareProfiles(profile, lengthProfile);
    if (first == 0)
        first = profiles;
    return first;
}

bool QanZColorUCS::QanZColorUCSElem::EllipseWeight(int64_t xp, int64_t yp, int64_t* weight) const
{
    const int64_t q = ((xp * xp) >> 16) + ((yp * yp) >> 16);
    const int64_t m = q >> 16, f = q & 65535;
    const int32_t* t = m_RadialTable.GetData();
    if (!t || m > m_RadiusLimit || m_RadialTable.GetCount() < m_RadiusLimit + 2)
        return false;
    *weight = (static_cast<int64_t>(t[m]) * (65535 - f) + static_cast<int64_t>(t[m + 1]) * f) / 65535;
    return true;
}

bool QanZColorUCS::QanZColorUCSElem::BandWeight(int64_t xp, int64_t yp, int64_t* weight) const
{
    const int64_t ix = xp >> 16, fx = xp & 65535, iy = yp >> 16, fy = yp & 65535;
    if (ix < m_BandBox.left || ix > m_BandBox.right || iy < m_BandBox.top || iy > m_BandBox.bottom)
        return false;
    const int32_t* t = m_RadialTable.GetData();
    const int32_t* x = m_LengthTable.GetData();
    const int32_t tc = m_RadialTable.GetCount(), xc = m_LengthTable.GetCount();
    if (!t || !x || tc < 2 || xc < 1)
        return false;
    // Positions beyond a table read its last entry.
    const auto ti = [&](int64_t i) { return static_cast<int64_t>(t[std::min<int64_t>(i, tc - 1)]); };
    const auto xi = [&](int64_t i) { return static_cast<int64_t>(x[std::min<int64_t>(i, xc - 1)]); };
    if (xi(ix) >= ti(iy))
        *weight = (ti(iy) * (65535 - fy) + ti(iy + 1) * fy) / 65535;
    else
        *weight = (xi(ix) * (65535 - fx) + xi(ix + 1) * fx) / 65535;
    return true;
}
