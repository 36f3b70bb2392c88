#pragma once
// Reading walks over typed lists of path specifications that the caller hands
// over as const: the links are followed directly, so the list's cursor (which a
// lookup by index moves) stays untouched.
#include "qanbasiclibs/qanz/core/QanZList.h"

template <class T, class F>
void QanYPathSpecForEach(const QanZListTemplate<T>& list, F&& visit)
{
    using Element = typename QanZListTemplate<T>::Element;
    for (const QanZListElement* e = list.m_Top.m_Next; e != &list.m_Top; e = e->m_Next)
        visit(static_cast<const Element*>(e)->m_Data);
}
