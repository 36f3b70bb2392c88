#include "qanbasiclibs/qanz/core/QanZStringReplace.h"

#include <cstring>

int16_t QanZStringReplaceElement::Set(const char* src, int32_t hash, const char* dst)
{
    Src = src ? src : "";
    Dst = dst ? dst : "";
    Hash = hash;
    return 0;
}

int16_t QanZStringReplaceElement::SetDst(const char* dst)
{
    Dst = dst ? dst : "";
    return 0;
}

QanZStringReplace::QanZStringReplace()
{
    for (QanZList& bucket : m_Buckets)
        bucket.m_AutoDelete = true;
}

QanZStringReplace::~QanZStringReplace() = default;

int32_t QanZStringReplace::Hash(const char* name)
{
    uint8_t h = 0;
    for (const char* p = name; p && *p; ++p) {
        uint8_t c = static_cast<uint8_t>(*p);
        if (c >= 'a' && c <= 'z')
            c = static_cast<uint8_t>(c - 'a' + 'A');
        h ^= c;
    }
    return h;
}

QanZStringReplaceElement* QanZStringReplace::Find(const char* name, int32_t* bucket, int32_t* index) const
{
    const int32_t h = Hash(name);
    if (bucket)
        *bucket = h;
    if (!name)
        return nullptr;
    const QanZList& list = m_Buckets[h];
    int32_t i = 0;
    for (QanZListElement* e = list.m_Top.m_Next; e != &list.m_Top; e = e->m_Next, ++i) {
        auto* element = static_cast<QanZStringReplaceElement*>(e);
        if (std::strcmp(element->GetSrc(), name) == 0) {
            if (index)
                *index = i;
            return element;
        }
    }
    return nullptr;
}

int16_t QanZStringReplace::Set(const char* name, const char* text)
{
    if (!name)
        return -1;
    int32_t bucket = 0;
    QanZStringReplaceElement* element = Find(name, &bucket, nullptr);
    if (element) {
        if (text)
            return element->SetDst(text);
        m_Buckets[bucket].Remove(element);
        delete element;
        return 0;
    }
    if (!text)
        return -1;
    element = new (std::nothrow) QanZStringReplaceElement;
    if (!element)
        return -1;
    const int16_t r = element->Set(name, bucket, text);
    if (r != 0) {
        delete element;
        return r;
    }
    m_Buckets[bucket].InsBottom(element);
    return 0;
}

int16_t LookupNameReference(const QanZStringReplace* table, QanZStringEx2* name)
{
    if (!table || !name || name->GetLength() == 0)
        return 1;
    const QanZStringEx2 key(*name);
    const QanZStringReplaceElement* element = table->Find(key, nullptr, nullptr);
    if (!element)
        return 1;
    const char* value = element->GetDst();
    if (!value)
        return 1;
    *name = value;
    return 0;
}

int16_t ExpandVariable(const QanZStringReplace* table, QanZStringEx2* text)
{
    if (!text)
        return 1;
    const int32_t first = text->Find('%');
    if (first < 0)
        return 1;
    const QanZStringEx2 rest = text->Mid(first + 1);
    const int32_t length = rest.Find('%');
    if (length <= 0)
        return 1;
    QanZStringEx2 name = rest.Left(length);
    const int16_t r = LookupNameReference(table, &name);
    if (r != 0)
        return r;
    *text = text->Left(first) + name + rest.Mid(length + 1);
    return 0;
}
