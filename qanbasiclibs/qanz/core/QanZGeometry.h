#pragma once
// Small plane-geometry helpers: polar coordinates and the half-height of an ellipse.
#include "qanbasiclibs/qanz/math/QanZVector.h"

// Polar form of a point as {radius, angle}: x holds the radius, y the angle in
// radians (-pi to pi); the origin gives angle 0.
_QANZVECTOR2 QanZPolarFromXY(const _QANZVECTOR2& p);

// Point of a polar {radius, angle} (x radius, y angle).
_QANZVECTOR2 QanZXYFromPolar(const _QANZVECTOR2& q);

// Vertical half-extent of an ellipse with vertical half-axis a and horizontal
// half-axis b at horizontal distance c from its centre. False when a or b is
// negative or |c| lies beyond b.
bool QanZEllipseHalfHeight(double* out, double a, double b, double c);
