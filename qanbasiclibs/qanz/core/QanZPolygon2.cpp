#include "qanbasiclibs/qanz/core/QanZPolygon2.h"

#include <new>

QanZPolygon2::~QanZPolygon2()
{
    DelAll();
}

QanZPolygon2Element* QanZPolygon2::AddTail(const _QANZVECTOR2& point)
{
    auto* element = new (std::nothrow) QanZPolygon2Element(point);
    if (element)
        InsBottom(element);
    return element;
}

_QANZVECTOR2 QanZPolygon2::GetAt(int32_t index)
{
    QanZListElement* element = QanZList::GetAt(index);
    if (!element)
        return _QANZVECTOR2{0.0, 0.0};
    return static_cast<QanZPolygon2Element*>(element)->m_Point;
}

void QanZPolygon2::Copy(QanZPolygon2& other)
{
    if (&other == this)
        return;
    DelAll();
    const int32_t n = other.GetCount();
    for (int32_t i = 0; i < n; ++i)
        AddTail(other.GetAt(i));
}
