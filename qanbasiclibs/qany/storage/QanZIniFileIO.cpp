#include "qanbasiclibs/qany/storage/QanZIniFileIO.h"

#include <cstring>

#include "qanbasiclibs/qanz/core/QanZDebug.h"

namespace {

// The first table entry whose name equals word without regard to ASCII case.
const QanZKeyword* FindInTable(const QanZKeyword* table, const QanZString& word)
{
    const char* text = word.GetText();
    const size_t length = std::strlen(text);
    if (!table || length == 0)
        return nullptr;
    for (const QanZKeyword* entry = table; entry->m_Name; ++entry) {
        if (std::strlen(entry->m_Name) == length &&
            QanZString::StrNICmp(entry->m_Name, text, static_cast<int>(length)) == 0)
            return entry;
    }
    return nullptr;
}

} // namespace

uint8_t QanZIniFileIOSection::HashName(const char* text)
{
    return QanZString::CalcHash(text);
}

int16_t QanZIniFileIOSection::FindKey(const char* key, QanZString* value, int32_t* index)
{
    if (value)
        value->Empty();
    if (index)
        *index = -1;
    if (!key)
        return -1;
    const uint8_t hash = HashName(key);
    const int32_t count = m_Items.GetCount();
    for (int32_t i = 0; i < count; ++i) {
        const ITEM* item = m_Items.GetAt(i);
        if (item && item->m_KeyHash == hash && std::strcmp(item->m_Key.GetText(), key) == 0) {
            if (value)
                *value = item->m_Value;
            if (index)
                *index = i;
            return 0;
        }
    }
    return -1;
}

int32_t QanZIniFileIOSection::GetKeywordArray(const char* key, int32_t* values, const QanZKeyword* table,
                                              int32_t count)
{
    if (!values || count <= 0)
        return 0;
    QanZString rest;
    if (FindKey(key, &rest, nullptr) != 0)
        return 0;
    int32_t stored = 0;
    while (stored < count) {
        const int p = rest.FindOneOf(" \t,");
        if (p == 0)
            break; // a separator where a name should begin ends the list
        QanZString word;
        if (p < 0) {
            word = rest;
            rest.Empty();
        } else {
            word = rest.Left(p);
            rest = rest.Mid(p + 1);
            rest.TrimLeft();
        }
        const QanZKeyword* entry = FindInTable(table, word);
        if (!entry) {
            // An empty word is the end of the text; any other word ends the list
            // early, and the names after it are lost.
            if (!word.IsEmpty())
                QanZDebug::TracePrintf("QanZIniFileIOSection::GetKeywordArray() : %s : \"%s\" is not a keyword; "
                                    "\"%s\" not read.\n",
                                    key, word.GetText(), rest.GetText());
            return stored;
        }
        values[stored++] = entry->m_Value;
    }
    if (stored < count && !rest.IsEmpty())
        QanZDebug::TracePrintf("QanZIniFileIOSection::GetKeywordArray() : %s : \"%s\" not read.\n", key, rest.GetText());
    return stored;
}
