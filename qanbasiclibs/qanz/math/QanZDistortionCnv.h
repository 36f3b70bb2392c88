#pragma once
// The geometric model of lens-distortion correction, levelling (rotation) and
// keystone (projective) correction. It maps points between the source plane (the
// image as the lens recorded it, centred on m_o) and the destination plane (the
// corrected image, centred on m_od): CnvPoint goes from destination to source (the
// direction an image warp needs), CnvPointReverse back. CnvLineI does the same
// for whole rows in 16.16 fixed point.
//
// The radial model keys its curves by squared radius, so no square root is taken
// per point. A converter is set up once (SetDistortion, then optionally
// SetRotateAng and SetDestOffset) and then only read: every conversion may run on
// many threads at once, since curve lookups keep their search position per call.
#include <atomic>
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZObjContents.h"
#include "qanbasiclibs/qanz/core/QanZRect.h"
#include "qanbasiclibs/qanz/math/QanZAffinCnv.h"
#include "qanbasiclibs/qanz/math/QanZCnvPolyLine.h"
#include "qanbasiclibs/qanz/math/QanZCnvPolyLineHS.h"
#include "qanbasiclibs/qanz/math/QanZVector.h"

class QanZStringEx2;

// The shared state of one row filled by two calls of CnvLineI from both ends:
// the first call fills from the left, the second from the right, until they
// meet. Each row gets its own object (a converter may serve many rows at once);
// Reset it before handing it to the two calls, never while they run.
class QanZDistortionCnvLine {
public:
    explicit QanZDistortionCnvLine(int32_t count = 0) { Reset(count); }
    QanZDistortionCnvLine(const QanZDistortionCnvLine&) = delete;
    QanZDistortionCnvLine& operator=(const QanZDistortionCnvLine&) = delete;

    // A row of count pixels, nothing filled, no half taken.
    void Reset(int32_t count);

    // Indices not yet claimed, [left, right): left in the low and right in the
    // high 32 bits, so that one atomic step claims a run from either end and no
    // element is claimed twice.
    std::atomic<uint64_t> m_Span{0};
    // Set by the first call: the second takes the right half.
    std::atomic<bool> m_bLineSecond{false};
};

class QanZDistortionCnv : public QanZObjContents {
public:
    // The identity (both centres at 0, zoom 1, no rotation, no curves).
    QanZDistortionCnv();
    // Copies the whole model.
    QanZDistortionCnv(const QanZDistortionCnv& other);
    QanZDistortionCnv& operator=(const QanZDistortionCnv&) = delete;
    ~QanZDistortionCnv() override;

    // Source centre m_o and its 16.16 form.
    void SetCenter(const _QANZVECTOR2& p);
    // Destination centre m_od and its whole-pixel form.
    void SetDestCenter(const _QANZVECTOR2& p);
    // Destination centre at m_o + offset (null: m_o itself). Returns 0.
    int16_t SetDestOffset(const _QANZVECTOR2* offset);

    // Builds the whole model. diagonal2 is the squared reference length (the
    // image's width² + height²): the curve's normalised radius 1 lies at half
    // its root. The curve maps normalised undistorted radius ρ to relative
    // displacement d(ρ) and is applied with strength; zoom scales destination to
    // source before the lens term; angle rotates (radians); map (optional) is the
    // keystone correction, which then carries the zoom. Without a curve of two
    // points or more, or with strength 0, no radial model is made (status 0).
    // -1 for a missing or non-positive diagonal with a curve, for a zoom not
    // above 0 (zoom 1 is used), or when a curve cannot be built; the radial model
    // then stays off, but centres, zoom, map and rotation are set.
    int16_t SetDistortion(const double* diagonal2, const _QANZVECTOR2& centre, const QanZCnvPolyLine* curve,
                          double strength, double zoom, double angle, const QanZAffinCnv* map,
                          bool insideWithBase);
    // Rotation in radians; |angle| <= 1e-10 is none. Without a radial model the
    // zoom is folded into the fixed-point terms, so SetDistortion comes first.
    // Returns 0.
    int16_t SetRotateAng(double angle);

    // Destination point to the source point that feeds it.
    _QANZVECTOR2 CnvPoint(const _QANZVECTOR2& p) const;
    // Source point to destination point.
    _QANZVECTOR2 CnvPointReverse(const _QANZVECTOR2& p) const;
    // Destination rectangle of a source rectangle: the bounds of its mapped
    // outline, sampled so that the extreme bulge through the centre lines is
    // caught; with inside set, the largest rectangle of the source's aspect inside
    // that outline around m_od. All zero when the outline is degenerate.
    QanZRectW CnvRectReverse(const _QANZRECTW& rect, bool inside) const;
    // The mirror: source rectangle of a destination rectangle (through CnvPoint,
    // inscribed around m_o).
    QanZRectW CalcConvertedBounds(const _QANZRECTW& rect, bool keepAspect) const;
    // Appends the members as text lines ended by separator, groups parted by an
    // empty line. Returns 0.
    int16_t DumpMembers(QanZStringEx2& text, const char* separator) const;

    // Source positions (16.16 fixed point) of count destination pixels starting
    // at (x0, y), element i for pixel (x0 + i, y): CnvPoint in integers. The
    // destination centre is taken in whole pixels (m_odI). Without line the
    // call fills the whole row; with line two calls share the row, one from each
    // end. Returns the index at which this call stopped.
    int32_t CnvLineI(_QANZPOINT* out, int32_t x0, int32_t y, int32_t count, QanZDistortionCnvLine* line) const;
    // The source position (16.16) of the one destination pixel (x, y), as
    // CnvLineI gives it.
    void CnvPointFixed(int32_t* outX, int32_t* outY, int32_t x, int32_t y) const
    {
        _QANZPOINT p{0, 0};
        CnvLineI(&p, x, y, 1, nullptr);
        *outX = p.x;
        *outY = p.y;
    }
    // The row mappers of the model without a radial curve, in the same form:
    // offsets from the destination centre in 16.16 (plain, nothing added), the
    // rotation alone, the keystone map, and the keystone map then the rotation.
    // With a line, the forward call claims runs from the left end and the
    // backward call from the right until they meet; each returns where it
    // stopped.
    int32_t MapRowPlain(_QANZPOINT* out, int32_t x0, int32_t y, int32_t count, QanZDistortionCnvLine* line,
                        bool backward) const;
    int32_t MapRowRotate(_QANZPOINT* out, int32_t x0, int32_t y, int32_t count, QanZDistortionCnvLine* line,
                         bool backward) const;
    int32_t MapRowAffin(_QANZPOINT* out, int32_t x0, int32_t y, int32_t count, QanZDistortionCnvLine* line,
                        bool backward) const;
    int32_t MapRowAffinRotate(_QANZPOINT* out, int32_t x0, int32_t y, int32_t count, QanZDistortionCnvLine* line,
                              bool backward) const;

    // What the row kernels read of the converter for row y.
    struct RowModel;
    RowModel MakeRowModel(int32_t y) const;

    // The rotation (radians) that makes the line through destination points p1
    // and p2 level (horizontal or vertical, whichever is nearer) in the
    // corrected image, with distortion and keystone taken into account; the
    // search ends within tolerance (radians) or after 100 steps. Returns 0.
    int16_t CalcRotateAng(double* out, const _QANZVECTOR2& p1, const _QANZVECTOR2& p2, double tolerance) const;
    // The same, making the line horizontal, or vertical.
    int16_t CalcRotateAngH(double* out, const _QANZVECTOR2& p1, const _QANZVECTOR2& p2, double tolerance) const;
    int16_t CalcRotateAngV(double* out, const _QANZVECTOR2& p1, const _QANZVECTOR2& p2, double tolerance) const;

    QanZCnvPolyLine m_Distortion;  // ρ -> d(ρ), times the strength
    _QANZVECTOR2 m_o{0.0, 0.0};    // source centre
    double m_ZoomFact = 1.0;       // destination to source scale
    double m_RotateAng = 0.0;      // radians; 0 when no rotation
    bool m_bValidConvert = false;  // the radial curves are valid and used
    QanZCnvPolyLine m_CnvLine;     // r_d² (pixels²) -> k, with r_s = k·r_d
    QanZCnvPolyLine m_RevLine;     // r_s² -> q, with r_d = q·r_s
    _QANZVECTOR2 m_od{0.0, 0.0};   // destination centre
    int32_t m_oI[2] = {0, 0};      // m_o in 16.16
    int32_t m_odI[2] = {0, 0};     // m_od in whole pixels
    QanZCnvPolyLineHSI m_CnvLineI; // m_CnvLine: x in pixels², y = factor · 65536
    bool m_bValidRotate = false;
    int32_t m_sinI = 0;            // 16.16 sine (times the zoom without curve)
    int32_t m_cosI = 0x10000;      // 16.16 cosine (likewise)
    bool m_bValidAffin = false;
    QanZAffinCnv m_Affin;          // keystone map; carries the zoom when valid
    bool m_bCalcInsideRectWithBaseRect = false;

private:
    // The outline of rect sampled for the rectangle conversions (4n + 1 points,
    // at most 33) through forward (CnvPoint) or reverse, with the centre lines
    // through centre.
    int32_t SampleOutline(_QANZVECTOR2* out, const _QANZRECTW& rect, const _QANZVECTOR2& centre,
                          bool reverse) const;
    // CnvRectReverse (reverse set) and CalcConvertedBounds in one body: bounds of
    // the sampled outline, or with inside the largest rectangle of rect's aspect in
    // it (withBaseRect: CalcMaxAspectRectInPolygon2).
    QanZRectW OutlineRect(const _QANZRECTW& rect, bool reverse, bool inside, bool withBaseRect) const;
    // CalcRotateAngH (vertical false) and CalcRotateAngV.
    void SearchLevelAngle(double* out, const _QANZVECTOR2& p1, const _QANZVECTOR2& p2, double tolerance,
                          bool vertical) const;
};

// A distortion curve of the polynomial form b·ρ⁴ + (a − b)·ρ² (a from amount,
// 0.5 neutral), lifted where needed so that the lens radius grows by at least
// minimumGrowth·ρ per step. 0, -1 for a null curve or a negative amount (curve
// untouched), or the status of setting the points (curve then empty).
int16_t MakeDistortionCurvePow3(QanZCnvPolyLine* curve, double amount, double b, double minimumGrowth);
