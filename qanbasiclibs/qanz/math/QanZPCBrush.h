#pragma once
// The brush of the partial correction: circular falloff profiles (strength in
// 1/65536 by distance, or by squared distance, from the dab centre) with their
// extent and dab spacing, dabs rendered into 8-bit coverage masks and painted or
// erased into an image-sized mask, polygon fills and whole-mask operations,
// coloured dabs and compositing on image containers, and one-sided soft-edge
// profiles. Everything is static and keeps no state; masks and containers
// belong to the caller.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZBuffer2D.h"
#include "qanbasiclibs/qanz/core/QanZList.h"
#include "qanbasiclibs/qanz/core/QanZRect.h"
#include "qanbasiclibs/qanz/core/QanZTypes.h"
#include "qanbasiclibs/qanz/pixelcopy/QanZPCParam.h"

class QanZCnvPolyLine;
class QanZCnvPolyLineHSI;
class QanZPolygon2;
class QanZTccb;

class QanZPCBrush {
public:
    using Mask = QanZBuffer2D<uint8_t>;
    using Stroke = QanZPCParam::QanZPCParam4BrushStroke;
    using Points = QanZListTemplate<_QANZVECTOR2>;

    // --- Profile and dab geometry ---------------------------------------------
    // Falloff of softness s (0..100) and radius r: peak 65536 up to s = 50, then
    // down to 16384 at 100; exp(-((i / R)^2)^g / sqrt 2) with R = r (r^2 when
    // squared) until it falls below 256 (the extent). 0; -1 for s < 0, r < 1 or
    // a table that cannot be had (no output written).
    static int16_t MakeProfile(int32_t softness, int32_t radius, QanZCnvPolyLineHSI* profile, bool squared,
                               int32_t* extent, int32_t* peak);
    // Extent of the plain profile in pixels; 0 when none can be made.
    static int32_t GetExtent(int32_t radius, int32_t softness);
    // Distance between dabs: the radius less the distance where the strength
    // falls to 90% of the peak; at least 1.
    static int32_t GetDabSpacing(int32_t softness, int32_t radius);
    static double GetDabSpacingF(int32_t softness, double radius);
    // Distance at which the plain profile crosses level (a fraction of the
    // peak): searched outward from the centre for levels from 0.5, inward from
    // the extent below; -1 when none.
    static int32_t GetRadiusAtLevel(int32_t radius, int32_t softness, double level, int32_t* radiusOut);
    // Union of the rectangles that the painting strokes reach at level; erasing
    // strokes and strokes without points do not count. (0, 0, 0, 0) for none.
    static QanZRect* GetStrokesBoundRect(QanZRect* out, QanZListTemplate<Stroke>& strokes, double level);
    static int16_t OffsetStrokes(QanZListTemplate<Stroke>& strokes, const QanZPoint& offset);
    // Points every spacing pixels of (octagonal) path length along the
    // polyline, the first point always. A new list (the caller deletes it),
    // empty for a spacing that is not above 0; null without memory.
    static Points* MakeDabPoints(Points& polyline, double spacing);
    // Drops inner points whose slopes before and after are exactly equal. 0;
    // -1 for a null list or fewer than 3 points.
    static int16_t RemoveCollinearPoints(Points* points);

    // --- Mask planes -------------------------------------------------------------
    // A dab of a plain-distance profile into a square mask centred on (W/2, W/2).
    static int16_t StampRadial(Mask* dab, const QanZCnvPolyLineHSI* profile);
    // The same by squared distance; softness 0 gives a hard disc of 255.
    static int16_t StampSquared(const QanZRect* rect, int32_t softness, const QanZCnvPolyLineHSI* profile, Mask* dab);
    // Screens the dab centred on (x, y) into the target (or takes it away when
    // erasing), M being the byte of full coverage. 0 also when nothing overlaps.
    static int16_t PaintStamp(int32_t x, int32_t y, Mask* dab, Mask* target, uint8_t full, int32_t unused,
                              bool erase);
    // Spans between crossing pairs of each row (up to 32 crossings) raised to
    // value (0 when erasing); outside inverts the coverage.
    static int16_t FillPolygon(Mask* mask, QanZPolygon2* polygon, int32_t unused1, int32_t unused2, bool outside,
                               bool erase, uint8_t value);
    static int16_t BlendMask(Mask* source, Mask* target, bool erase, uint8_t full);
    static int16_t InvertMask(Mask* mask, uint8_t value);
    static int16_t FillBorder(Mask* mask, int32_t width, uint8_t value);
    static uint8_t GetMaxValue(Mask* mask);

    // --- Dabs on image containers ---------------------------------------------------
    // The colour inside a disc of radius a in (0, 0)-(2a, 2a) of a 32-bit
    // container; with withProfile its alpha follows the profile.
    static int16_t DrawDab(QanZTccb* tccb, uint32_t color, const QanZCnvPolyLineHSI* profile, bool withProfile,
                           int32_t radius);
    // In (0, 0)-(2a + 1, 2a + 1), distances in tenths, the rim faded.
    static int16_t DrawDabSmooth(QanZTccb* tccb, uint32_t color, const QanZCnvPolyLineHSI* profile, bool withProfile,
                                 int32_t radius);
    static int16_t DrawDabSquared(QanZTccb* tccb, uint32_t color, int32_t radius, bool withProfile,
                                  const QanZCnvPolyLineHSI* profile);
    // The dab's alpha screened into (or taken from) the target's alpha, the
    // dab's colour taken, centred on (x, y), within clip when given.
    static int16_t PaintDabOnSurface(QanZTccb* target, QanZTccb* dab, int32_t x, int32_t y, uint16_t full,
                                     int32_t unused, bool erase, const QanZRect* clip);
    // Composites source over target: 32 over 32, 64 over 48 or 64 over 64
    // bits; -2 for other pixel sizes.
    static int16_t OverlaySurface(QanZTccb* target, QanZTccb* source, const QanZRect* rect, bool blend,
                                  const QanZPoint* position, bool erase);

    // --- Soft-edge profiles ---------------------------------------------------------
    // (x, y) of the curve to (x w, y 256); the fast profile at scales 1 and 256.
    static int16_t ScaleProfile(int32_t width, QanZCnvPolyLine* curve, QanZCnvPolyLineHSI* profile);
    static int16_t MakeProfileFromPoints(const double* xs, const double* ys, int32_t count, int32_t width,
                                         QanZCnvPolyLine* curve, QanZCnvPolyLineHSI* profile);
    static int16_t MakeGradientProfile(int32_t softness, int32_t width, QanZCnvPolyLineHSI* profile, int32_t* peak);
    static int16_t MakeGradientProfileNarrow(int32_t softness, int32_t width, QanZCnvPolyLine* curve,
                                             QanZCnvPolyLineHSI* profile);
};
