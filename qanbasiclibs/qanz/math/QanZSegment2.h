#pragma once
// A line segment of the plane as start point, unit direction and length, the
// form in which ray and edge intersections are solved.
#include <cstdint>

#include "qanbasiclibs/qanz/math/QanZVector.h"

class QanZSegment2 {
public:
    // The segment from start to end: 0, or -1 (segment unchanged) when the two
    // points are the same.
    int16_t SetPoints(const _QANZVECTOR2& start, const _QANZVECTOR2& end);

    QanZVector2 m_Start;
    // Unit vector from the start toward the end.
    QanZVector2 m_Direction;
    double m_Length = 0.0;
};
