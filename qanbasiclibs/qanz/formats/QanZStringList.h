#pragma once
// The engine's ordered list of texts: one QanZString per element, appended and
// read back by index.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZList.h"
#include "qanbasiclibs/qanz/core/QanZString.h"

class QanZStringListElement : public QanZListElement {
public:
    // Copies the text and, when the source has one set, its code page.
    explicit QanZStringListElement(const QanZString& text) : m_Text(text) {}
    ~QanZStringListElement() override = default;

    QanZString m_Text;
};

class QanZStringList : public QanZList {
public:
    QanZStringList() = default;
    // Deletes every element, last first.
    ~QanZStringList() override;

    // A new element holding a copy of text; null when it cannot be had.
    virtual QanZStringListElement* NewElement(const QanZString& text);

    // Appends a copy of text in the library default code page; true.
    bool AddTail(const char* text);
    // The text at index. The index must be below the count; a bad index is
    // reported and answers an empty text of the calling thread.
    QanZString& GetAt(int32_t index);
};
