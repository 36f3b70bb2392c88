#pragma once
// Sections of the engine's INI documents: a named list of key/value entries,
// looked up by a one-byte name hash and then by the exact key text, and the
// keyword-list reader that turns a value of symbolic names into integers.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZList.h"
#include "qanbasiclibs/qanz/core/QanZObjContents.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qanz/core/QanZString.h"

// One entry of a keyword table: a name and its value. A table ends at the first
// entry whose name is null; names match without regard to ASCII letter case.
struct QanZKeyword {
    const char* m_Name;
    int32_t m_Value;
};

class QanZIniFileIOSection : public QanZObjContents {
public:
    // One entry.
    struct ITEM {
        QanZString m_Key;
        uint8_t m_KeyHash = 0; // HashName of the key
        QanZString m_Value;    // with its code page
    };

    QanZIniFileIOSection() = default;
    ~QanZIniFileIOSection() override = default;

    // XOR of the bytes of text, 'a' to 'z' taken as capitals; 0 for null or empty.
    static uint8_t HashName(const char* text);

    // The value of key (case-sensitive) into value (emptied first) and its index
    // into index (-1 first); each output may be null. 0, or -1 when the key is
    // missing.
    virtual int16_t FindKey(const char* key, QanZString* value, int32_t* index);

    // Reads the key's value as a list of table names separated by a blank, a tab
    // or a comma (blanks and tabs after a separator skipped) and stores up to
    // count values. A name not in the table, an empty one included, ends the
    // list; names left unread that way go to the trace log. Answers the number of
    // values stored, 0 when the key is missing.
    int32_t GetKeywordArray(const char* key, int32_t* values, const QanZKeyword* table, int32_t count);

    QanZString m_Name;
    uint8_t m_NameHash = 0;
    QanZListTemplate<ITEM> m_Items;
    bool m_Modified = false;
    QanZSemaphoreX m_EntryLock;
    bool m_EscapeValues = false;
};
