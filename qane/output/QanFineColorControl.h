#pragma once
// The geometry of the fine-colour-control display: chosen colours are source
// points (a, b, L) of a lightness-chroma plane, their targets destination
// points. The a-b plane is drawn into a square area that the owner window gives
// (GetDrawRect) spanning -range..+range on both axes. A destination may move
// within the sector of its source: 20° either side of the source's angle and
// 0.4 to 1.6 times its chroma.
//
// Points are (a, b, L) in _QANZVECTOR3's (x, y, z). Packed pixels hold x in the
// low 32 bits and y in the high 32 bits.
#include <cstdint>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZRect.h"
#include "qanbasiclibs/qanz/math/QanZVector.h"

class QanZTccb;

class QanFineColorControl {
public:
    static constexpr double kSectorDegrees = 20.0;
    static constexpr double kChromaPercent = 60.0;

    QanFineColorControl() = default;
    virtual ~QanFineColorControl() = default;

    // The square area of the window in which the plane is drawn.
    virtual QanZRect GetDrawRect() = 0;

    QanZPoint PlaneToPixel(double a, double b);
    _QANZVECTOR3 PixelToPlane(int64_t packedPixel, double lightness);
    // The first destination whose handle square (half-open) holds the pixel.
    bool FindDstHandle(int64_t packedPixel, int32_t* index);
    // The first source within the sector of the pixel's plane point.
    bool FindSrcNear(int64_t packedPixel, int32_t* index);
    bool IsSelectionValid() const;
    // Hue shift (degrees, (-180, 180]), chroma and lightness changes of point
    // against the selected source; 0 within the sector, else -1 (outs written
    // either way). -1 without every out or without a valid selection.
    int16_t GetAdjustment(const _QANZVECTOR3& point, double* hue, double* chroma, double* lightness) const;
    int16_t GetSelectedAdjustment(double* hue, double* chroma, double* lightness) const;
    // Destination i back to its source; -1 for an index outside the destinations.
    int16_t ResetDstPoint(int32_t index);
    // The pixels of source index's sector grown by the handle radius + 1 (-1:
    // the selected one); the zero rectangle for an index outside the sources.
    QanZRect GetSectorRect(int32_t index);
    bool IsModified() const;
    bool IsSameAs(const std::vector<_QANZVECTOR3>& sources, const std::vector<_QANZVECTOR3>& destinations) const;
    // One pixel of the drawing surface; -1 without a colour or a surface.
    int16_t PutPixel(int64_t packedPixel, const uint8_t* colour);
    // Out vectors start as the destinations; a destination that separates
    // another point's source from its destination is turned onto a side path.
    // -1 when the counts differ or without out.
    int16_t AvoidCrossing(const std::vector<_QANZVECTOR3>& sources, const std::vector<_QANZVECTOR3>& destinations,
                          std::vector<_QANZVECTOR3>* out) const;

    static _QANZVECTOR3 RotateScaleDeg(const _QANZVECTOR3& v, double degrees, double factor);
    static _QANZVECTOR2 RotateScale(const _QANZVECTOR2& v, double radians, double factor);
    // atan2(b, a) in [0, 2π); 0 for the zero vector.
    static double AngleOf(double a, double b);
    static double AngleOfDeg(double a, double b);
    static double ChromaOf(double a, double b);
    // x − y in (−π, π].
    static double AngleDiff(double x, double y);
    static bool IsWithin20(double v);
    static bool IsWithin40(double v);
    static bool IsWithin60(double v);
    // Weighted mean of two vectors in polar form (degrees).
    static _QANZVECTOR2 BlendPolar(const _QANZVECTOR2& u, double wu, const _QANZVECTOR2& v, double wv);

    int32_t m_nHandleRadius = 3;
    int32_t m_nPlaneRange = 70;
    std::vector<_QANZVECTOR3> m_SrcPoints;
    std::vector<_QANZVECTOR3> m_DstPoints;
    int32_t m_nSelected = 0;
    // The drawing surface PutPixel writes (4-byte cells), not owned.
    QanZTccb* m_pSurface = nullptr;
};
