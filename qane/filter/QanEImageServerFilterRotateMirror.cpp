#include "qane/filter/QanEImageServerFilterRotateMirror.h"

#include <cmath>
#include <vector>

#include "qane/server/QanEImageInfo.h"
#include "qanbasiclibs/qanz/core/QanZMath.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifBasicFunctions.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbPixelsIO.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbSequential.h"

namespace {

int32_t Trunc(double v)
{
    if (!(v == v))
        return 0;
    return static_cast<int32_t>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}

// Exif code of an angle (any multiple of 90 degrees) and a mirror; -1 otherwise.
int32_t OrientationOf(int32_t angle, bool mirror)
{
    if (angle % 90 != 0)
        return -1;
    int32_t d = angle % 360;
    if (d < 0)
        d += 360;
    return QanZTiffExifBasicFunctions::GetOrientationFromRotation(d, mirror);
}

} // namespace

QanEImageServerFilterRotateMirror::~QanEImageServerFilterRotateMirror()
{
    delete m_pInfoClone;
}

bool QanEImageServerFilterRotateMirror::Effective(int32_t angle, bool mirror, bool flip, int32_t* effAngle,
                                                  bool* effMirror)
{
    int32_t d = static_cast<int32_t>((static_cast<int64_t>(angle) + (flip ? 180 : 0)) % 360);
    if (d < 0)
        d += 360;
    if (d % 90 != 0)
        return false;
    *effAngle = d;
    *effMirror = flip ? !mirror : mirror;
    return true;
}

int16_t QanEImageServerFilterRotateMirror::Apply(int32_t angle, bool mirror, bool flip)
{
    int32_t a;
    bool m;
    if (!Effective(angle, mirror, flip, &a, &m))
        return -1;
    m_nAngle = angle;
    m_bMirror = mirror;
    m_bFlip = flip;
    m_nEffAngle = a;
    m_bEffMirror = m;
    m_bAutoOrientation = false;
    return 0;
}

int16_t QanEImageServerFilterRotateMirror::SetRotate(int32_t angle)
{
    return Apply(angle, m_bMirror, m_bFlip);
}

int16_t QanEImageServerFilterRotateMirror::SetMirror(bool mirror)
{
    return Apply(m_nAngle, mirror, m_bFlip);
}

int16_t QanEImageServerFilterRotateMirror::SetFlip(bool flip)
{
    return Apply(m_nAngle, m_bMirror, flip);
}

int16_t QanEImageServerFilterRotateMirror::SetAutoOrientation(bool on)
{
    m_bAutoOrientation = on;
    return 0;
}

int16_t QanEImageServerFilterRotateMirror::SetScale(double x, const double* y)
{
    const double sy = y ? *y : x;
    if (!std::isfinite(x) || !std::isfinite(sy) || QanZMath::IsNearZero(x, 1e-10) || QanZMath::IsNearZero(sy, 1e-10))
        return -1;
    m_ScaleX = x;
    m_ScaleY = sy;
    return 0;
}

int16_t QanEImageServerFilterRotateMirror::SetZoomMethod(int32_t method)
{
    m_nZoomMethod = method;
    return 0;
}

int32_t QanEImageServerFilterRotateMirror::GetOrientation() const
{
    if (m_bFlip)
        return -1;
    return OrientationOf(m_nAngle, m_bMirror);
}

int16_t QanEImageServerFilterRotateMirror::SetOrientation(int32_t code)
{
    int32_t angle = 0;
    bool mirror = false;
    if (QanZTiffExifBasicFunctions::GetRotation(code, &angle, &mirror) != 0)
        return -1;
    return Apply(angle, mirror, false);
}

int16_t QanEImageServerFilterRotateMirror::SetSrc(QanEImageServer* source)
{
    const int16_t result = QanEImageServerFilterTccb::SetSrc(source);
    if (result != 0)
        return result;
    if (!m_bAutoOrientation || !source)
        return 0;
    const QanEImageInfo* info = source->GetImageInfo();
    if (!info)
        return 0;
    const int32_t own = GetOrientation();
    const int32_t code = QanZTiffExifBasicFunctions::CombineOrientation(info->GetOrientation(), own < 0 ? 1 : own);
    int32_t angle = 0;
    bool mirror = false;
    if (QanZTiffExifBasicFunctions::GetRotation(code, &angle, &mirror) == 0 && Apply(angle, mirror, false) == 0)
        m_bAutoOrientation = true;
    return 0;
}

QanEImageInfo* QanEImageServerFilterRotateMirror::GetImageInfo()
{
    const QanEImageInfo* info = QanEImageServerFilterTccb::GetImageInfo();
    if (!info)
        return nullptr;
    delete m_pInfoClone;
    m_pInfoClone = info->Clone();
    if (m_pInfoClone)
        m_pInfoClone->SetOutputOrientation(OrientationOf(m_nEffAngle, m_bEffMirror));
    return m_pInfoClone;
}

const QanEImageInfo* QanEImageServerFilterRotateMirror::GetImageInfo() const
{
    return const_cast<QanEImageServerFilterRotateMirror*>(this)->GetImageInfo();
}

QanZRect QanEImageServerFilterRotateMirror::Reference()
{
    return m_bUseValidRect ? QanEImageServerFilter::GetValidRect() : QanEImageServerFilter::GetImageRect();
}

// --- Points --------------------------------------------------------------------

_QANZVECTOR2* QanEImageServerFilterRotateMirror::MapPointFromSrc(_QANZVECTOR2* out, const _QANZVECTOR2* point)
{
    const QanZRect r = Reference();
    const double L = r.left, T = r.top, R = r.right, B = r.bottom;
    double x = point->x, y = point->y;
    if (m_bEffMirror)
        x = L + R - 1 - x;
    double nx = x, ny = y;
    switch (m_nEffAngle) {
    case 90:
        nx = L + B - 1 - y;
        ny = T + x - L;
        break;
    case 180:
        nx = L + R - 1 - x;
        ny = T + B - 1 - y;
        break;
    case 270:
        nx = L + y - T;
        ny = T + R - 1 - x;
        break;
    default:
        break;
    }
    // Scaled along the output axes, like the areas.
    *out = _QANZVECTOR2{nx * m_ScaleX, ny * m_ScaleY};
    return out;
}

_QANZVECTOR2* QanEImageServerFilterRotateMirror::MapPointToSrc(_QANZVECTOR2* out, const _QANZVECTOR2* point)
{
    const QanZRect r = Reference();
    const double L = r.left, T = r.top, R = r.right, B = r.bottom;
    const double x = point->x / m_ScaleX;
    const double y = point->y / m_ScaleY;
    double nx = x, ny = y;
    switch (m_nEffAngle) {
    case 90:
        nx = L + y - T;
        ny = B - 1 - (x - L);
        break;
    case 180:
        nx = R - 1 - (x - L);
        ny = B - 1 - (y - T);
        break;
    case 270:
        nx = R - 1 - (y - T);
        ny = T + x - L;
        break;
    default:
        break;
    }
    if (m_bEffMirror)
        nx = L + R - 1 - nx;
    *out = _QANZVECTOR2{nx, ny};
    return out;
}

// --- Areas ---------------------------------------------------------------------

QanZRect* QanEImageServerFilterRotateMirror::MapRectFromSrc(QanZRect* out, const QanZRect& rect,
                                                            const QanZRect& srcImage, const QanZRect& srcValid)
{
    if (IsIdentity()) {
        *out = rect;
        return out;
    }
    const QanZRect f = m_bUseValidRect ? srcValid : srcImage;
    const int64_t L0 = f.left, T0 = f.top, R0 = f.right, B0 = f.bottom;
    int64_t l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
    if (m_bEffMirror) {
        const int64_t nl = L0 + R0 - r, nr = L0 + R0 - l;
        l = nl;
        r = nr;
    }
    int64_t nl = l, nt = t, nr = r, nb = b;
    switch (m_nEffAngle) {
    case 90:
        nl = L0 + B0 - b, nt = T0 + l - L0, nr = L0 + B0 - t, nb = T0 + r - L0;
        break;
    case 180:
        nl = L0 + R0 - r, nt = T0 + B0 - b, nr = L0 + R0 - l, nb = T0 + B0 - t;
        break;
    case 270:
        nl = L0 + t - T0, nt = T0 + R0 - r, nr = L0 + b - T0, nb = T0 + R0 - l;
        break;
    default:
        break;
    }
    *out = QanZRect(Trunc(static_cast<double>(nl) * m_ScaleX), Trunc(static_cast<double>(nt) * m_ScaleY),
                    Trunc(static_cast<double>(nr) * m_ScaleX), Trunc(static_cast<double>(nb) * m_ScaleY));
    return out;
}

QanZRect* QanEImageServerFilterRotateMirror::MapRectToSrc(QanZRect* out, const QanZRect& rect,
                                                          const QanZRect& srcImage, const QanZRect& srcValid)
{
    if (IsIdentity()) {
        *out = rect;
        return out;
    }
    const QanZRect f = m_bUseValidRect ? srcValid : srcImage;
    // The output-space frame, unscaled: the turn is undone before the scale.
    QanZRect D;
    const double sx = m_ScaleX, sy = m_ScaleY;
    m_ScaleX = m_ScaleY = 1.0;
    MapRectFromSrc(&D, f, srcImage, srcValid);
    m_ScaleX = sx;
    m_ScaleY = sy;
    // Undo the scale first (widening to whole pixels), then the turn.
    _QANZRECTW w;
    w.left = rect.left / sx;
    w.right = rect.right / sx;
    w.top = rect.top / sy;
    w.bottom = rect.bottom / sy;
    QanZRect u;
    QanZMath::RectW2Rect(&u, w, true);
    const int64_t DL = D.left, DT = D.top, DR = D.right, DB = D.bottom;
    int64_t l = u.left, t = u.top, r = u.right, b = u.bottom;
    int64_t nl = l, nt = t, nr = r, nb = b;
    switch (m_nEffAngle) {
    case 90:
        nl = DL + t - DT, nt = DT + DR - r, nr = DL + b - DT, nb = DT + DR - l;
        break;
    case 180:
        nl = DL + DR - r, nt = DT + DB - b, nr = DL + DR - l, nb = DT + DB - t;
        break;
    case 270:
        nl = DL + DB - b, nt = DT + l - DL, nr = DL + DB - t, nb = DT + r - DL;
        break;
    default:
        break;
    }
    if (m_bEffMirror) {
        // Mirror about the source frame's centre.
        const int64_t ml = int64_t{f.left} + f.right - nr, mr = int64_t{f.left} + f.right - nl;
        nl = ml;
        nr = mr;
    }
    auto sat = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    *out = QanZRect(sat(nl), sat(nt), sat(nr), sat(nb));
    return out;
}

// --- Bitmap --------------------------------------------------------------------

QanZTccb* QanEImageServerFilterRotateMirror::RotateBitmap(QanZTccb* source, const QanZRect& srcArea,
                                                          const QanZRect& dstArea)
{
    static constexpr int32_t kOrder[4][2] = {{1, 2}, {6, 7}, {3, 4}, {8, 5}};
    const int32_t order = kOrder[m_nEffAngle / 90][m_bEffMirror ? 1 : 0];
    QanZTccb* out = source->DupCct();
    if (!out)
        return nullptr;
    if (out->GetPixelSize() != source->GetPixelSize()) {
        out->DeleteSelf();
        return nullptr;
    }
    QanZTccbSequential* reader = source->OpenSequential(srcArea, false, 0, false, 17, nullptr, nullptr);
    QanZTccbPixelsIO writer;
    int16_t result = reader ? writer.Open(out, order, true, &dstArea) : int16_t{-1};
    for (int32_t y = srcArea.top; result == 0 && y < srcArea.bottom; ++y) {
        const uint8_t* row = reader->ReadLine();
        result = row ? writer.WriteRun(row) : int16_t{-1};
    }
    writer.Close();
    if (reader)
        source->CloseSequential(reader);
    if (result != 0) {
        // A partly turned bitmap is no result.
        out->DeleteSelf();
        return nullptr;
    }
    return out;
}

QanZTccb* QanEImageServerFilterRotateMirror::MakeUpTccb(QanZTccb* source, const QanZRect& area,
                                                       const QanZRect& srcImage, const QanZRect& srcValid)
{
    if (!source)
        return nullptr;
    // Resampling needs the image functions' bitmap zoom, which this engine lacks.
    if (m_ScaleX != 1.0 || m_ScaleY != 1.0)
        return nullptr;
    if (m_nEffAngle == 0 && !m_bEffMirror)
        return source->Dup();
    QanZRect srcArea;
    MapRectToSrc(&srcArea, area, srcImage, srcValid);
    return RotateBitmap(source, srcArea, area);
}

// --- Transform and key -----------------------------------------------------------

QanZZoomParam QanEImageServerFilterRotateMirror::GetCoordTransform()
{
    QanZZoomParam t = QanEImageServerFilterTccb::GetCoordTransform();
    double ox = t.m_OffsetX, oy = t.m_OffsetY;
    if (std::hypot(ox, oy) <= 1e-10)
        return t;
    if (m_bEffMirror)
        ox = -ox;
    double nx = ox, ny = oy;
    switch (m_nEffAngle) {
    case 90:
        nx = -oy, ny = ox;
        break;
    case 180:
        nx = -ox, ny = -oy;
        break;
    case 270:
        nx = oy, ny = -ox;
        break;
    default:
        break;
    }
    if (!(t.m_ScaleX > 0.0))
        return t;
    t.Set(t.m_ScaleX, _QANZVECTOR2{nx, ny});
    return t;
}

int16_t QanEImageServerFilterRotateMirror::GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* secondKey,
                                                          QanZRect* rect)
{
    const int16_t result = GetSrcCacheManKey(key, secondKey, rect);
    if (result != 0 || !key)
        return result;
    QanZCacheManKey own;
    own.AddInt(kClassId);
    own.AddInt(m_nAngle);
    own.AddBool(m_bMirror);
    own.AddBool(m_bFlip);
    own.AddBool(m_bAutoOrientation);
    own.AddDouble(m_ScaleX);
    own.AddDouble(m_ScaleY);
    own.AddBool(m_bUseValidRect);
    if (MixOwnKey(own, key, secondKey, rect) && m_pSrc) {
        QanZRect mapped;
        MapRectFromSrc(&mapped, *rect, m_pSrc->GetImageRect(), m_pSrc->GetValidRect());
        *rect = mapped;
    }
    return 0;
}
