#pragma once
// INI documents: every settings and parameter text of the engine. A document is
// an ordered list of sections; a section is a named list of key/value entries,
// looked up by a one-byte name hash and then by the text. Sections also read and
// write typed values (numbers, points, keywords, free text) in the text forms
// fixed here; all numbers are written and read in the C locale.
//
// Text rules: a line ends at LF, CR, CR LF or LF CR; a line starting with ';' is
// a comment, later ';' outside double quotes start one; blanks and tabs are
// trimmed; "[name]" opens a section, "[END_OF_INIFILE_AREA]" ends the text;
// "key=value" splits at the first '='. Writers end lines with the storage's
// terminator (CR LF). Section names are matched without regard to ASCII case,
// so a document holds at most one section per name; keys are case-sensitive.
#include <cstdint>
#include <string>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZList.h"
#include "qanbasiclibs/qanz/core/QanZObjContainer.h"
#include "qanbasiclibs/qanz/core/QanZObjContents.h"
#include "qanbasiclibs/qanz/core/QanZRect.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qanz/core/QanZStDeleter.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/math/QanZVector.h"

class QanYPathSpecA;
class QanZStorage;
class QanZStorageReader;

// One entry of a keyword table: a name and its value. A table ends at the first
// entry whose name is null; names match without regard to ASCII letter case.
struct QanZKeyword {
    const char* m_Name;
    int32_t m_Value;
};

// A comparable key by which sections can be ordered. The base compares equal to
// everything; subclasses give an order.
class QanZIniFileIOCompareElm : public QanZObjContents {
public:
    QanZIniFileIOCompareElm() = default;
    QanZIniFileIOCompareElm(const QanZIniFileIOCompareElm& other) : QanZObjContents(other), m_Flag(other.m_Flag) {}
    ~QanZIniFileIOCompareElm() override = default;

    virtual QanZIniFileIOCompareElm* Clone() const;
    // Negative, zero or positive as this element sorts before, with or after other.
    virtual int32_t Compare(const QanZIniFileIOCompareElm* other) const;

    uint8_t m_Flag = 0; // 1 in the stand-in element of sections that carry none
};

class QanZIniFileIOSection : public QanZObjContents, public QanZListElement {
public:
    // One entry.
    struct ITEM {
        QanZString m_Key;
        uint8_t m_KeyHash = 0; // HashName of the key
        QanZString m_Value;    // with its code page
    };

    static constexpr int32_t kCodePageNone = QanZString::kCodePageDefault; // -3: leave the string's own

    QanZIniFileIOSection() = default;
    // Name, hash, copies of the entries, both flags; the compare element is shared.
    QanZIniFileIOSection(const QanZIniFileIOSection& other);
    QanZIniFileIOSection& operator=(const QanZIniFileIOSection& other);
    ~QanZIniFileIOSection() override = default;

    // A new heap copy (null without memory); subclasses copy their own state.
    virtual QanZIniFileIOSection* Clone() const;
    // As FindKey, but the value out is left untouched when the key is missing.
    virtual int16_t GetValue(const QanZString& key, QanZString* value, int32_t* index);
    // The value of key (case-sensitive) into value (emptied first) and its index
    // into index (-1 first); each output may be null. 0, or -1 when missing.
    virtual int16_t FindKey(const char* key, QanZString* value, int32_t* index);
    // Stores value under key. An existing key is replaced at its place; a new one
    // goes to index (-1: the end) when create is set, else -1. codePage other than
    // -3 labels the value. Keys that would read back as another line (a '=', a
    // leading '[' or ';', a line break) and values with line breaks that the
    // section does not escape are refused with -1: they could inject entries.
    virtual int16_t SetValue(const char* key, const char* value, int32_t index, bool create, int32_t codePage);
    // Reads one section from the reader: its header and entries up to the next
    // header, the end marker or the end of the data. 0, -1 when no header was
    // read, or the failing SetValue's code. codePage other than -3 labels the
    // name and the values.
    virtual int16_t ReadSection(QanZStorageReader* reader, int32_t codePage);
    // Stores one entry read by ReadSection: unescaped when the section escapes
    // its values, then through SetValue. 0 or SetValue's code.
    virtual int16_t StoreReadEntry(const char* key, const char* value, int32_t codePage);

    // CopyFrom is the assignment.
    void CopyFrom(const QanZIniFileIOSection& other) { *this = other; }

    // XOR of the bytes of text, 'a' to 'z' taken as capitals; 0 for null or empty.
    static uint8_t HashName(const char* text);
    // Sets the name and its hash (null clears). A name with a line break is
    // refused with -1: it could not be written.
    int16_t SetName(const char* name);
    // The same, keeping the string's code page and taking the hash from its tag.
    int16_t SetName(const QanZString& name);
    int16_t GetName(QanZString* out) const;
    // The whole name, or (prefix) its first strlen(text) bytes, equals text.
    bool MatchName(const char* text, bool prefix, bool ignoreCase) const;

    int32_t GetCount() const { return m_Items.GetCount(); }
    // The entry at index; outputs may be null. -1 out of range.
    int16_t GetItemAt(int32_t index, QanZString* key, QanZString* value);
    // Writes the header (unless the name is empty) and the entries; clears
    // m_Modified when every line went out. -1 without writing when the section
    // holds a name or entry that cannot be written back as it is.
    int16_t Write(QanZStorage* storage);
    // 0 when Write would accept the section.
    int16_t CheckWritable() const;
    // SetValue of every entry of other (values unescaped when this section escapes).
    int16_t MergeFrom(const QanZIniFileIOSection* other, bool create);
    int16_t RemoveAt(int32_t index);
    int16_t RemoveAll();

    // Position of the comment in line given the first ';' at a: a, a later ';'
    // outside double quotes, or -1 when every ';' lies inside quotes.
    static int32_t FindCommentPos(int32_t a, const char* line);
    // LF as backslash n, CR as backslash r, backslash doubled.
    static void EscapeValue(const char* value, QanZString* out);
    // Backslash pairs back to text; every escaped line break becomes CR LF.
    static void UnescapeValue(const char* value, QanZString* out);

    // --- Typed values --------------------------------------------------------
    // Getters with a text key answer the number of values read (0 when the key is
    // missing) and leave the outputs beyond it untouched. Values are separated by
    // single commas; unreadable int and real elements read as 0, an unreadable
    // hexadecimal element or keyword ends the list.
    int32_t GetIntArray(const char* key, int32_t* values, int32_t count);
    int32_t GetHexArray(const char* key, uint32_t* values, int32_t count);
    int32_t GetDoubleArray(const char* key, double* values, int32_t count);
    int32_t GetPointArray(const char* key, _QANZVECTOR2* points, int32_t count);
    int32_t GetPoint3Array(const char* key, _QANZVECTOR3* points, int32_t count);
    // Nine reals, row by row; true when three whole triples were read.
    bool GetMatrix3x3(const char* key, double* matrix);
    // Four ints per rectangle, two per pair, three bytes per colour.
    int32_t GetRectArray(const char* key, int32_t* values, int32_t count);
    int32_t GetIntPairArray(const char* key, int32_t* values, int32_t count);
    int32_t GetByteTripleArray(const char* key, uint8_t* values, int32_t count);
    // A count n and n reals; the list takes the n reals through
    // list->Set(const double*, int32_t), which answers 0 on success.
    template <class RealList>
    bool GetRealList(const char* key, RealList* list);
    int32_t GetBool(const char* key, uint8_t* values, int32_t count);
    // Reads the key's value as a list of table names separated by a blank, a tab
    // or a comma (blanks and tabs after a separator skipped) and stores up to
    // count values. A name not in the table, an empty one included, ends the
    // list; names left unread that way go to the trace log.
    int32_t GetKeywordArray(const char* key, int32_t* values, const QanZKeyword* table, int32_t count);
    // The same with the low byte of each table value.
    int32_t GetKeywordArray(const char* key, uint8_t* values, const QanZKeyword* table, int32_t count);

    // Getters with an engine-string key answer 0 or an error code and leave the
    // output untouched on failure: -1 missing key, -2 a value of the wrong form.
    // Free text: "%%" is '%', "%n" LF, "%r" CR; '%' before any other character is
    // dropped with it and answers -1 (the rest is still decoded).
    int16_t GetString(const QanZString& key, QanZString* text);
    int16_t GetInt(const QanZString& key, int32_t* value);
    int16_t GetHex(const QanZString& key, uint32_t* value);
    int16_t GetDouble(const QanZString& key, double* value);
    int16_t GetPoint(const QanZString& key, _QANZVECTOR2* point);
    int16_t GetBool(const QanZString& key, uint8_t* value);
    int16_t GetKeyword(const QanZString& key, uint8_t* value, const QanZKeyword* table);

    // Setters store with SetValue (create): an existing key keeps its place, a new
    // one goes to index (-1: the end). Reals are written "%.15g".
    int16_t SetInt(const char* key, int32_t value, int32_t index = -1);
    int16_t SetIntArray(const char* key, const int32_t* values, int32_t count, int32_t index = -1);
    int16_t SetHex(const char* key, uint32_t value, int32_t index = -1);
    int16_t SetHexArray(const char* key, const uint32_t* values, int32_t count, int32_t index = -1);
    int16_t SetDouble(const char* key, double value, int32_t index = -1);
    int16_t SetDoubleArray(const char* key, const double* values, int32_t count, int32_t index = -1);
    int16_t SetPoint(const char* key, const _QANZVECTOR2& point, int32_t index = -1);
    int16_t SetPointArray(const char* key, const _QANZVECTOR2* points, int32_t count, int32_t index = -1);
    int16_t SetPoint3(const char* key, const _QANZVECTOR3& point, int32_t index = -1);
    int16_t SetPoint3Array(const char* key, const _QANZVECTOR3* points, int32_t count, int32_t index = -1);
    int16_t SetMatrix3x3(const char* key, const double* matrix, int32_t index = -1);
    // The count, then the reals.
    int16_t SetRealList(const char* key, const double* values, int32_t count, int32_t index = -1);
    int16_t SetRect(const char* key, const QanZRect& rect, int32_t index = -1);
    int16_t SetIntPair(const char* key, const int32_t* pair, int32_t index = -1);
    int16_t SetByteTriple(const char* key, const uint8_t* colour, int32_t index = -1);
    // Reals with digits significant digits and a short exponent (FormatReal).
    int16_t SetDoublePrec(const char* key, int32_t digits, double value, int32_t index = -1);
    int16_t SetDoubleArrayPrec(const char* key, int32_t digits, const double* values, int32_t count,
                               int32_t index = -1);
    int16_t SetPointPrec(const char* key, int32_t digits, const _QANZVECTOR2& point, int32_t index = -1);
    int16_t SetPointArrayPrec(const char* key, int32_t digits, const _QANZVECTOR2* points, int32_t count,
                              int32_t index = -1);
    int16_t SetBool(const char* key, bool value, int32_t index = -1);
    // Every non-zero byte counts as true.
    int16_t SetBoolArray(const char* key, const uint8_t* values, int32_t count, int32_t index = -1);
    // The table names of the values; -1 and nothing stored when a value has no
    // name or count is 0.
    int16_t SetKeywordArray(const char* key, const uint8_t* values, int32_t count, const QanZKeyword* table,
                            int32_t index = -1);
    // Free text with '%' as "%%", LF as "%n" and CR as "%r".
    int16_t SetString(const char* key, const QanZString& text, int32_t index = -1);

    // The value of the first entry named text (ASCII case ignored): 0, or -1.
    static int16_t FindKeyword(uint8_t* value, const QanZKeyword* table, const char* text);
    // value with digits significant digits ("%.<digits>g"), its exponent written
    // without plus sign or leading zeros.
    static void FormatReal(QanZString* target, double value, int32_t digits);
    // {"FALSE", 0}, {"TRUE", 1}.
    static const QanZKeyword* GetBoolTable();

    QanZString m_Name;
    uint8_t m_NameHash = 0;
    QanZListTemplate<ITEM> m_Items;
    bool m_Modified = false;    // entries changed since the section was read or written
    QanZSemaphoreX m_EntryLock; // for owners that share a section between threads
    bool m_EscapeValues = false;
    QanZObjContainer<QanZIniFileIOCompareElm> m_CompareElm;

protected:
    // 0 when the key and value would be written back as the same entry.
    int16_t CheckEntry(const char* key, const char* value) const;
    // Inserts a new entry at index (-1: the end); the list's code.
    int16_t InsertItem(const ITEM& item, int32_t index);
    // One line of INI text as the text rules see it.
    struct TextLine {
        enum Kind { kOther, kHeader, kEndMarker, kEntry };
        Kind m_Kind = kOther;
        std::string m_Name; // of a header
        std::string m_Key;  // and value of an entry, both trimmed
        std::string m_Value;
    };
    // Reads the next line and sorts it by the text rules. 0, or -1 at the end of
    // the data.
    static int16_t ReadTextLine(QanZStorageReader* reader, QanZString* scratch, TextLine* line);

private:
    template <class Store>
    int32_t ReadKeywords(const char* key, const QanZKeyword* table, int32_t count, Store store);
    // The reals of a value, at most count; the number read.
    int32_t ReadDoubles(const char* key, std::vector<double>* values, int64_t count);
    int32_t ReadInts(const char* key, std::vector<int32_t>* values, int64_t count);
    // Up to count whole groups of group integers into values; the groups read.
    template <class T>
    int32_t ReadIntGroups(const char* key, T* values, int32_t count, int32_t group)
    {
        std::vector<int32_t> read;
        if (!values || ReadInts(key, &read, int64_t{group} * count) == 0)
            return 0;
        const int32_t n = static_cast<int32_t>(read.size() / static_cast<size_t>(group));
        for (int32_t i = 0; i < group * n; ++i)
            values[i] = static_cast<T>(read[static_cast<size_t>(i)]);
        return n;
    }
    // Writes count values joined by commas, each written by append; -1 for values
    // missing.
    template <class T, class Append>
    int16_t SetJoined(const char* key, const T* values, int32_t count, int32_t index, Append append);
};

// A section whose entries may be kept in ascending order of their key hash, so
// that a key is found by bisection. Reading inserts every entry at its ordered
// place; the ordered setters keep the order; SetValue and an insert out of order
// clear m_Ordered, after which the ordered setters refuse with -1 and lookups walk
// all entries.
class QanZIniFileIOSectionSorted : public QanZIniFileIOSection {
public:
    QanZIniFileIOSectionSorted() = default;
    QanZIniFileIOSectionSorted(const QanZIniFileIOSectionSorted& other) = default;
    QanZIniFileIOSectionSorted& operator=(const QanZIniFileIOSectionSorted& other) = default;
    ~QanZIniFileIOSectionSorted() override = default;

    QanZIniFileIOSection* Clone() const override;
    // 0 with value and index; -1 when missing, the value out left untouched.
    int16_t GetValue(const QanZString& key, QanZString* value, int32_t* index) override;
    int16_t FindKey(const char* key, QanZString* value, int32_t* index) override;
    // The base operation; the order is no longer promised afterwards.
    int16_t SetValue(const char* key, const char* value, int32_t index, bool create, int32_t codePage) override;
    // Reading places entries by hash; a repeated key keeps its place and takes
    // the last value. Values are never unescaped.
    int16_t StoreReadEntry(const char* key, const char* value, int32_t codePage) override;

    // Index of key; when missing, the ordered insert position (ordered) or -1.
    int32_t FindKeyIndex(const QanZString& key, bool* found);
    // First entry whose hash is not below hash (ordered entries only).
    int32_t LowerBoundByHash(uint8_t hash);
    // A new entry at index (-1 the end, -2 the ordered position) without looking
    // for an existing one. -1 for an empty or unwritable key, else the list's code.
    int16_t InsertEntry(const QanZString& key, const QanZString& value, int32_t index);
    // The ordered operations answer -1 unless m_Ordered.
    int16_t ReplaceEntry(const QanZString& key, const QanZString& value, int32_t index);
    int16_t SetEntry(const QanZString& key, const QanZString& value, bool create);
    // 0, or 1 when the key is missing.
    int16_t RemoveKey(const QanZString& key);
    int16_t SetInt(const QanZString& key, int32_t value);
    int16_t SetDouble(const QanZString& key, double value);
    // -1 also when the value has no name in the table.
    int16_t SetKeyword(const QanZString& key, uint8_t value, const QanZKeyword* table);
    int16_t SetBool(const QanZString& key, uint8_t value);

    bool m_Ordered = true; // entries in ascending order of m_KeyHash

private:
    // The hash of key: its tag when set, else HashName.
    static uint8_t KeyHash(const QanZString& key);
};

// The INI document.
class QanZIniFileIO : public QanZObjContents {
public:
    static constexpr const char* kEndMarker = "END_OF_INIFILE_AREA";
    static constexpr const char* kTwinPrefix = "UTF8_";

    QanZIniFileIO();
    // Clones of the sections and the four settings; the prototype is not copied.
    QanZIniFileIO(const QanZIniFileIO& other);
    QanZIniFileIO& operator=(const QanZIniFileIO& other);
    ~QanZIniFileIO() override;

    // --- Ordering of sections by compare elements ----------------------------
    // Sorts by compare elements; sections without one go last-to-first by name.
    // Sets m_Sorted; -1 and nothing changed without memory.
    virtual int16_t SortSections();
    // Lower-bound index of element among the sorted sections; -2 unless m_Sorted.
    virtual int32_t FindSection(const QanZIniFileIOCompareElm* element, bool* found);
    // FindSection for the section's compare element; -1 when it has none.
    virtual int32_t FindSectionOf(const QanZIniFileIOSection* section, bool* found);
    // Ordered replace-or-insert of a clone; -1 unless m_Sorted, or when missing
    // and not create.
    virtual int16_t AddSection(const QanZIniFileIOSection* section, bool create);
    // Called with each section read; non-zero stops reading with that result.
    virtual int16_t OnSectionRead(QanZIniFileIOSection* section);

    // --- Reading and writing --------------------------------------------------
    // Replaces the contents with the INI text at the storage's position (a UTF-8
    // byte-order mark is skipped). 0, -1 when no section was read, or the hook's
    // or the store's code. The storage is left behind the end marker, at the end
    // of the data, or at the header where reading stopped.
    int16_t Read(QanZStorage* storage);
    // The same into hash-ordered sections.
    int16_t ReadOrdered(QanZStorage* storage);
    int16_t ReadFile(const char* path);
    // The same for the file a path specification names; -1 when it names none.
    int16_t ReadFile(const QanYPathSpecA& path);
    // Writes the sections at the storage's position, and the end marker when
    // asked. -1 when no section was written; nothing is written when a section
    // holds text that would not read back as written.
    int16_t Write(QanZStorage* storage, bool endMarker);
    // Writes the whole document to a temporary file beside path, flushes it to
    // the disk and renames it over path: a failed or interrupted save leaves the
    // old file as it was. No end marker.
    int16_t WriteFile(const char* path);
    int16_t WriteFile(const QanYPathSpecA& path);

    // --- Sections -------------------------------------------------------------
    // The section held by the document or null; in UTF-8 twin mode a plain name
    // answers its twin, made from the plain section when needed.
    QanZIniFileIOSection* GetSection(const char* name, int32_t* index, bool prefix, bool ignoreCase);
    // The same without making twins.
    const QanZIniFileIOSection* GetSectionConst(const char* name, int32_t* index, bool prefix,
                                                bool ignoreCase) const;
    // The section of that name, created empty when missing.
    int16_t GetOrCreateSection(const char* name, QanZIniFileIOSection** section);
    // Stores a clone (twin mode: the plain and the twin form).
    int16_t SetSection(const QanZIniFileIOSection& section, int32_t index, bool create);
    // Stores a clone at index (-1 the end), replacing the section of the same name
    // in its place; without create a missing name stores nothing and answers 0.
    int16_t PutSection(const QanZIniFileIOSection* section, int32_t index, bool create);
    // Deletes the section of that name (and its twin counterpart); -1 when missing.
    int16_t DeleteSection(const char* name);
    // Deletes the section at index; the first also its twin counterpart.
    int16_t RemoveSectionAt(int32_t index);
    int16_t DeleteSectionAt(int32_t index);
    int16_t RemoveAllSections();
    int16_t RemoveEmptySections();
    int16_t MergeFrom(const QanZIniFileIO* other, bool replaceSections, bool create);
    int32_t GetSectionCount() const { return m_Sections.GetCount(); }
    QanZIniFileIOSection* GetSectionAt(int32_t index);
    // Linear lookup without twin handling; index -1 when missing.
    QanZIniFileIOSection* FindSectionByName(const char* name, int32_t* index, bool prefix, bool ignoreCase);
    int16_t GetValueOf(const char* section, const char* key, QanZString* value, int32_t* sectionIndex,
                       int32_t* keyIndex);
    int16_t SetValueOf(const char* section, const char* key, const char* value);
    // Copies every entry of source into target with its value converted from one
    // code page to the other; encoded texts (first byte 0x01) are copied as they are.
    static int16_t ConvertSection(const QanZIniFileIOSection& source, QanZIniFileIOSection* target, int32_t from,
                                  int32_t to);

    // --- UTF-8 twin sections ----------------------------------------------------
    // Twin mode: the text code page is UTF-8 and the file code page (-3 counted as
    // -1) differs from it. Every section X then lives in memory as "UTF8_X".
    bool IsTwinMode() const;
    int16_t MakeTwinName(const char* name, QanZString* out) const;
    // 0 with the prefix removed, 1 with the name itself when it has none.
    int16_t GetTwinBaseName(const char* name, QanZString* out) const;
    static bool IsUtf8Name(const char* name);
    bool IsInCompareOrder();

    // --- Typed shortcuts: the section (case ignored), then its accessor ----------
    int32_t GetIntArray(const char* section, const char* key, int32_t* values, int32_t count);
    int32_t GetHexArray(const char* section, const char* key, uint32_t* values, int32_t count);
    int32_t GetDoubleArray(const char* section, const char* key, double* values, int32_t count);
    int32_t GetBool(const char* section, const char* key, uint8_t* values, int32_t count);
    int32_t GetPointArray(const char* section, const char* key, _QANZVECTOR2* points, int32_t count);
    int32_t GetPoint3Array(const char* section, const char* key, _QANZVECTOR3* points, int32_t count);
    template <class RealList>
    bool GetRealList(const char* section, const char* key, RealList* list)
    {
        QanZIniFileIOSection* found = GetSection(section, nullptr, false, true);
        return found && found->GetRealList(key, list);
    }
    int16_t SetInt(const char* section, const char* key, int32_t value, int32_t index = -1);
    int16_t SetIntArray(const char* section, const char* key, const int32_t* values, int32_t count,
                        int32_t index = -1);
    int16_t SetHex(const char* section, const char* key, uint32_t value, int32_t index = -1);
    int16_t SetHexArray(const char* section, const char* key, const uint32_t* values, int32_t count,
                        int32_t index = -1);
    int16_t SetDouble(const char* section, const char* key, double value, int32_t index = -1);
    int16_t SetDoubleArray(const char* section, const char* key, const double* values, int32_t count,
                           int32_t index = -1);
    int16_t SetBool(const char* section, const char* key, bool value, int32_t index = -1);
    int16_t SetBoolArray(const char* section, const char* key, const uint8_t* values, int32_t count,
                         int32_t index = -1);
    int16_t SetPoint(const char* section, const char* key, const _QANZVECTOR2& point, int32_t index = -1);
    int16_t SetPointArray(const char* section, const char* key, const _QANZVECTOR2* points, int32_t count,
                          int32_t index = -1);
    int16_t SetPoint3(const char* section, const char* key, const _QANZVECTOR3& point, int32_t index = -1);
    int16_t SetPoint3Array(const char* section, const char* key, const _QANZVECTOR3* points, int32_t count,
                           int32_t index = -1);
    int16_t SetRealList(const char* section, const char* key, const double* values, int32_t count,
                        int32_t index = -1);

    QanZListPtr<QanZIniFileIOSection> m_Sections; // owned, in file or insertion order
    int32_t m_TextCodePage = QanZString::kCodePageAnsi;
    int32_t m_FileCodePage = QanZString::kCodePageDefault;
    bool m_WriteLegacySections = false; // twin mode: also write the plain sections
    bool m_Sorted = true;               // the list is in SortSections order
    QanZStDeleter<QanZIniFileIOSection> m_Prototype; // what ReadOrdered clones for each section

private:
    // Copies of the other document's sections and settings after this one is emptied.
    void CopyContents(const QanZIniFileIO& other);
    // The file code page with -3 counted as -1.
    int32_t EffectiveFileCodePage() const;
    // A new section named name holding source converted between code pages.
    QanZIniFileIOSection* MakeConverted(const QanZIniFileIOSection& source, const char* name, int32_t from,
                                        int32_t to);
    // Twin mode: brings plain and twin sections in step before writing.
    int16_t SyncTwinsForWrite();
    // Twin mode: turns the sections read into twins.
    int16_t FoldTwinsAfterRead();
    // Stores a section read from the text (the same name replaces in place).
    int16_t StoreReadSection(QanZIniFileIOSection* section, bool ordered);
    // Skips a UTF-8 byte-order mark at the storage's position.
    static void SkipByteOrderMark(QanZStorage* storage);
};

template <class RealList>
bool QanZIniFileIOSection::GetRealList(const char* key, RealList* list)
{
    if (!list)
        return false;
    std::vector<int32_t> count;
    if (ReadInts(key, &count, 1) != 1 || count[0] < 0)
        return false;
    std::vector<double> values;
    const int64_t wanted = static_cast<int64_t>(count[0]) + 1;
    if (ReadDoubles(key, &values, wanted) != wanted)
        return false;
    return list->Set(values.data() + 1, count[0]) == 0;
}
