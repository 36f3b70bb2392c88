#pragma once
// A closed polygon of real 2-D points held as an intrusive list. Adding and
// copying take no lock; GetAt takes the list lock only for the cursor.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZList.h"
#include "qanbasiclibs/qanz/math/QanZVector.h"

class QanZPolygon2Element : public QanZListElement {
public:
    explicit QanZPolygon2Element(const _QANZVECTOR2& point) : m_Point(point) {}

    _QANZVECTOR2 m_Point;
};

class QanZPolygon2 : public QanZList {
public:
    QanZPolygon2() = default;
    // Deletes every point.
    ~QanZPolygon2() override;

    // Appends a copy of point; null, with the polygon unchanged, when the element
    // cannot be allocated.
    QanZPolygon2Element* AddTail(const _QANZVECTOR2& point);
    // Point at index; (0, 0) outside 0..count-1.
    _QANZVECTOR2 GetAt(int32_t index);
    // Replaces the points by copies of other's, in order.
    void Copy(QanZPolygon2& other);
};
