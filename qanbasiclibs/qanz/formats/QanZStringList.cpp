#include "qanbasiclibs/qanz/formats/QanZStringList.h"

#include <climits>
#include <new>

#include "qanbasiclibs/qanz/core/QanZDebug.h"

QanZStringList::~QanZStringList()
{
    while (DeleteBottom() == 0) {
    }
}

QanZStringListElement* QanZStringList::NewElement(const QanZString& text)
{
    return new (std::nothrow) QanZStringListElement(text);
}

bool QanZStringList::AddTail(const char* text)
{
    // The library default code page, also for a text that looks marked.
    QanZStringListElement* element = NewElement(QanZString(text, INT32_MAX, -3));
    if (!element)
        return false;
    InsBottom(element);
    return true;
}

QanZString& QanZStringList::GetAt(int32_t index)
{
    auto* element = static_cast<QanZStringListElement*>(QanZList::GetAt(index));
    if (element)
        return element->m_Text;
    QanZDebug::Assert(0, __FILE__, __LINE__, "QanZStringList::GetAt() : index out of range.", false, 0, nullptr,
                      "QanZStringList::GetAt");
    thread_local QanZString empty;
    empty.Empty();
    return empty;
}
