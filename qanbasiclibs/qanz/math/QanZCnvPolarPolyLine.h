#pragma once
// Polar conversion curves: pairs of control points (where a point is, where it
// must go) fix, for the angle of the input point seen from a centre, an angle
// offset and a radius gain; between control angles both are interpolated
// linearly in the angle, across the +-pi seam. The 2.5-D form adds a height gain
// applied in proportion to the radius, so points at the centre keep their
// height. Each quantity is a conversion curve over the input angle.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZObjContents.h"
#include "qanbasiclibs/qanz/math/QanZCnvPolyLine.h"
#include "qanbasiclibs/qanz/math/QanZVector.h"

class QanZCnvPolarPolyLine : public QanZObjContents {
public:
    QanZCnvPolarPolyLine() = default;
    ~QanZCnvPolarPolyLine() override = default;

    // The curves from count pairs about center: 0; -1 for a negative count, a
    // null array or no memory; else the failing curve's code. Count 0 empties the
    // curves (every point converts to itself). Pairs whose input lies at the
    // centre carry no angle and are left out.
    int16_t SetPoints(const QanZVector2& center, const QanZVector2* in, const QanZVector2* out, int32_t count);
    // Turns and scales in about the centre; always 0.
    int32_t Convert(const QanZVector2& in, QanZVector2& out) const;
    // Converts a grid of points to polar form and back, printing "OK" with the
    // point count and time, or "ERROR". step: the grid step (0.0314 in full).
    static void SelfTest(double step = 0.0314);

    // Radius and angle of p about c (angle 0 for radius 0).
    static void ToPolar(const _QANZVECTOR2& p, const _QANZVECTOR2& c, double& r, double& theta);
    // sin from cos by one square root within [-pi, pi].
    static double SineFromCosine(double phi, double cosine);

    QanZVector2 m_Center;
    QanZCnvPolyLine m_CnvGain;
    QanZCnvPolyLine m_CnvAngle;

protected:
    // The offset and gain at theta: 0 and 1 without curves.
    void Evaluate(double theta, double& offset, double& gain) const;
};

class QanZCnvPolarPolyLine25D : public QanZCnvPolarPolyLine {
public:
    // As the 2-D form on triples (x, y, height); pairs whose input height is 0
    // give a height gain of 1.
    int16_t SetPoints(const QanZVector2& center, const QanZVector3* in, const QanZVector3* out, int32_t count);
    // As the 2-D form; heightGain multiplies the point's height.
    int32_t Convert(const QanZVector2& in, QanZVector2& out, double& heightGain) const;
    // Prints the 3-D scene of a fixed curve (control arrows and converted
    // cylinder grid) to standard output.
    static void WriteTestScene();

    QanZCnvPolyLine m_CnvHeight;
};
