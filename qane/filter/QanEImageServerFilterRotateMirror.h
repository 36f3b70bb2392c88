#pragma once
// Turns the source image by quarter turns (clockwise), mirrors it horizontally,
// flips it vertically, and scales it by separate factors along the output axes.
// Settings come as angle, mirror and flip, or as an Exif orientation code; with
// the automatic orientation on, attaching a source takes the orientation its image
// information records. A vertical flip is a mirror plus a half turn: the effective
// transform is the effective mirror (in source space) followed by the turn.
//
// Mappings are relative to a reference rectangle: the source's valid rectangle
// with m_bUseValidRect, else its image rectangle; the output keeps its left and
// top. Scaling needs the bitmap resampler of the image functions (ZoomCopy); until
// it is present an open with a factor other than 1 fails instead of serving an
// image of the wrong size.
#include <cstdint>

#include "qane/server/QanEImageServerFilterTccb.h"

class QanEImageInfo;

class QanEImageServerFilterRotateMirror : public QanEImageServerFilterTccb {
public:
    static constexpr int32_t kClassId = 3520;

    QanEImageServerFilterRotateMirror() = default;
    ~QanEImageServerFilterRotateMirror() override;

    int32_t GetClassID() override { return kClassId; }
    // A clone of the source's information recording the applied orientation; owned
    // by the stage until the next call. Null when the source has none.
    const QanEImageInfo* GetImageInfo() const override;
    QanEImageInfo* GetImageInfo() override;
    QanZZoomParam GetCoordTransform() override;
    int16_t GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* secondKey, QanZRect* rect) override;
    int16_t SetSrc(QanEImageServer* source) override;
    _QANZVECTOR2* MapPointFromSrc(_QANZVECTOR2* out, const _QANZVECTOR2* point) override;
    _QANZVECTOR2* MapPointToSrc(_QANZVECTOR2* out, const _QANZVECTOR2* point) override;
    QanZTccb* MakeUpTccb(QanZTccb* source, const QanZRect& area, const QanZRect& srcImage,
                         const QanZRect& srcValid) override;
    QanZRect* MapRectFromSrc(QanZRect* out, const QanZRect& rect, const QanZRect& srcImage,
                             const QanZRect& srcValid) override;
    QanZRect* MapRectToSrc(QanZRect* out, const QanZRect& rect, const QanZRect& srcImage,
                           const QanZRect& srcValid) override;

    // Each: 0, or -1 with nothing changed when the effective angle would not be a
    // quarter turn; success clears the automatic orientation.
    int16_t SetRotate(int32_t angle);
    int32_t GetRotate() const { return m_nAngle; }
    int16_t SetMirror(bool mirror);
    bool GetMirror() const { return m_bMirror; }
    int16_t SetFlip(bool flip);
    bool GetFlip() const { return m_bFlip; }
    int16_t SetAutoOrientation(bool on);
    bool GetAutoOrientation() const { return m_bAutoOrientation; }
    // -1 for a factor that is 0 (within 1e-10) or not finite; y null means x.
    int16_t SetScale(double x, const double* y);
    double GetScaleX() const { return m_ScaleX; }
    double GetScaleY() const { return m_ScaleY; }
    int16_t SetZoomMethod(int32_t method);
    int32_t GetZoomMethod() const { return m_nZoomMethod; }
    // The Exif code of the requested turn and mirror (any multiple of 90 degrees);
    // -1 while a flip is requested.
    int32_t GetOrientation() const;
    // -1 outside 1..8.
    int16_t SetOrientation(int32_t code);

    int32_t GetEffectiveAngle() const { return m_nEffAngle; }
    bool GetEffectiveMirror() const { return m_bEffMirror; }

    int32_t m_nAngle = 0;
    bool m_bMirror = false;
    bool m_bFlip = false;
    int32_t m_nEffAngle = 0;
    bool m_bEffMirror = false;
    bool m_bAutoOrientation = true;
    double m_ScaleX = 1.0;
    double m_ScaleY = 1.0;
    int32_t m_nZoomMethod = 3;
    bool m_bUseValidRect = false;

private:
    // The effective pair of a request; false when it is not a quarter turn.
    static bool Effective(int32_t angle, bool mirror, bool flip, int32_t* effAngle, bool* effMirror);
    int16_t Apply(int32_t angle, bool mirror, bool flip);
    bool IsIdentity() const { return m_nEffAngle == 0 && !m_bEffMirror && m_ScaleX == 1.0 && m_ScaleY == 1.0; }
    QanZRect Reference();
    QanZTccb* RotateBitmap(QanZTccb* source, const QanZRect& srcArea, const QanZRect& dstArea);

    mutable QanEImageInfo* m_pInfoClone = nullptr;
};
