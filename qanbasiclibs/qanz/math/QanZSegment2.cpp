#include "qanbasiclibs/qanz/math/QanZSegment2.h"

#include <cmath>

int16_t QanZSegment2::SetPoints(const _QANZVECTOR2& start, const _QANZVECTOR2& end)
{
    const double dx = end.x - start.x;
    const double dy = end.y - start.y;
    const double length = std::sqrt(dx * dx + dy * dy);
    if (length == 0.0)
        return -1;
    m_Start.x = start.x;
    m_Start.y = start.y;
    m_Direction.x = dx / length;
    m_Direction.y = dy / length;
    m_Length = length;
    return 0;
}
