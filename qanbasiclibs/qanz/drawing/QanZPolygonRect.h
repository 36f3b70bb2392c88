#pragma once
// Rectangles of real point lists: the bounding rectangle, the rectangle shrunk
// until no vertex lies inside it, and the largest rectangle of a given aspect
// ratio inside a closed outline (how a distortion correction crops its bent image
// outline without empty corners). A polygon is closed from its last point back to
// the first unless the last point already repeats the first.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZRect.h"
#include "qanbasiclibs/qanz/math/QanZVector.h"

// (min x, min y, max x, max y): 0, or -1 for fewer than 2 points or a width or
// height not above 1e-10 (out untouched).
int16_t GetPolygonBoundRect(_QANZRECTW* out, const _QANZVECTOR2* points, int32_t count);

// Starting from start (null: the points' bounding rectangle), every point with
// left <= x < right and top <= y < bottom moves one side onto itself: the side
// that keeps the largest area (ties: above, below, left, right). 0, or -1 for
// fewer than 2 points or a failing bounding rectangle.
int16_t ShrinkRectByVertices(_QANZRECTW* out, const _QANZVECTOR2* points, int32_t count, const _QANZRECTW* start);
// The same, but the four areas are measured on the starting rectangle, not on
// the current one.
int16_t ShrinkRectByVertices2(_QANZRECTW* out, const _QANZVECTOR2* points, int32_t count, const _QANZRECTW* start);

// The largest rectangle of aspect width / height inside the outline, found by a
// hill climb of its centre from centre (null: the centre of the bounding
// rectangle). 0, or -1 for fewer than 2 points, a degenerate outline, or an
// outline that does not surround the centre; out is written only on success.
int16_t CalcMaxAspectRectInPolygon(_QANZRECTW* out, const _QANZVECTOR2* points, int32_t count, double aspect,
                                   const _QANZVECTOR2* centre);
// The same search with ShrinkRectByVertices2.
int16_t CalcMaxAspectRectInPolygon2(_QANZRECTW* out, const _QANZVECTOR2* points, int32_t count, double aspect,
                                    const _QANZVECTOR2* centre);
