#pragma once
// Root of the path specifications: objects that hold a path text together with
// the code page it is written in, and split, join, compare and convert it. Every
// text is a POSIX byte string in slash form: '/' separates and alone is the root,
// a backslash is an ordinary file-name character, names compare byte for byte.
// Directory texts end with '/' whenever they are not empty. The text forms and
// their conversions are described in QanYPathSpecText.h.
//
// Class tree: QanYPathSpecBase (object root and code page) carries
// QanYPathSpecString (one text), whose heirs are the file-name part
// QanYPathSpecFile (and QanYPathSpecFolder), the relative directory
// QanYPathSpecDirR and the absolute directory QanYPathSpecDirA; QanYPathSpecR
// (relative file path) and QanYPathSpecA (absolute file path) hold a directory
// and a file-name part. The extension QanYPathSpecFileKind is a value object.
//
// A specification is used by one thread at a time; each text it holds takes its
// own lock per access. The absolute file path's cached texts may be read from
// several threads (QanYPathSpecA.h).
#include <atomic>
#include <cstdint>
#include <string>

#include "qanbasiclibs/qanz/core/QanZObjContents.h"
#include "qanbasiclibs/qanz/core/QanZPathSpecTypeDefine.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/core/QanZStringTypeDefine.h"

// The default code page of path specifications: -1 when the program is loaded;
// engine start-up sets it once. A specification takes it when its code page is
// first needed and keeps that code page for its life.
extern std::atomic<int32_t> QanYPathSpecDefaultCodePage;

class QanYPathSpecTypeDefine : public QanZPathSpecTypeDefine {};

// Marks the family of path classes; no data, no virtual operation.
class QanYPathSpecBasicFunctions : public QanYPathSpecTypeDefine {};

// Code-page holder: the code page of the texts of the object that holds it.
class QanYPathSpecUnicode : public QanZUnicodeTypeDefine {
public:
    QanYPathSpecUnicode();
    QanYPathSpecUnicode(const QanYPathSpecUnicode& other);
    QanYPathSpecUnicode& operator=(const QanYPathSpecUnicode& other);
    virtual ~QanYPathSpecUnicode() = default;

    // Takes the other's code page and its fixed flag.
    virtual void CopyCodePage(const QanYPathSpecUnicode& other);

    // The code page; fixed to the default path code page on first use.
    int32_t GetCodePage() const;
    bool IsCodePageFixed() const { return m_CodePageFixed.load(std::memory_order_relaxed); }
    // Fixes the code page to codePage.
    void FixCodePage(int32_t codePage);

    // Atomic so that const readers of one object on several threads may fix it.
    mutable std::atomic<int32_t> m_CodePage;
    mutable std::atomic<bool> m_CodePageFixed{false};
};

// Common base of the path specifications: the engine object root and the code
// page. It never takes the root's lock.
class QanYPathSpecBase : public QanYPathSpecBasicFunctions, public QanZObjContents, public QanYPathSpecUnicode {
public:
    QanYPathSpecBase() = default;
    QanYPathSpecBase(const QanYPathSpecBase& other) : QanZObjContents(other), QanYPathSpecUnicode(other) {}
    QanYPathSpecBase& operator=(const QanYPathSpecBase& other)
    {
        QanYPathSpecUnicode::operator=(other);
        return *this;
    }
    ~QanYPathSpecBase() override = default;

    using QanYPathSpecUnicode::CopyCodePage;
    virtual void CopyCodePage(const QanYPathSpecBase& other);
};

// A specification that holds one path text.
class QanYPathSpecString : public QanYPathSpecBase {
public:
    // An empty text labelled with the code page, which is fixed at once.
    QanYPathSpecString();
    explicit QanYPathSpecString(const char* text);
    QanYPathSpecString(const QanYPathSpecString& other);
    QanYPathSpecString& operator=(const QanYPathSpecString& other)
    {
        Assign(other);
        return *this;
    }
    ~QanYPathSpecString() override = default;

    // Code page (through CopyCodePage) and text, label included.
    virtual void Assign(const QanYPathSpecString& other);
    // The stored texts are equal byte for byte; code pages are not compared.
    virtual bool IsEqual(const QanYPathSpecString& other) const;
    virtual bool IsNotEqual(const QanYPathSpecString& other) const;
    virtual bool IsSet() const;
    // The native form, labelled with the code page: one trailing '/' dropped
    // unless the text is the root. maxLen >= 0 cuts it to at most maxLen bytes
    // on a character boundary.
    virtual QanZString GetString(int32_t maxLen) const;
    // The text as it comes, keeping the stored label; null empties it.
    virtual int16_t SetString(const char* text);
    // out = a copy of the stored text with its label.
    virtual int16_t GetText(QanZString& out) const;

    QanZString GetTextCopy() const;
    // The text byte for byte, labelled with the code page; null empties it.
    int16_t SetStringRaw(const char* text);
    // An empty text empties. Otherwise a copy of text with its label; without
    // convert this path object takes the text's label as its fixed code page.
    int16_t SetText(const QanZString& text, const bool& convert);
    // A marked text through SetStringRaw, any other through SetString; then a '/'
    // is appended to a non-empty text that does not end with one.
    int16_t SetDirString(const char* text);
    // GetString(maxLen) in UTF-16; empty when it cannot be converted.
    std::u16string& GetStringW(std::u16string& out, int32_t maxLen) const;

    QanZString m_Text;
};

// target = text, labelled with target's own code page. Separators are left as
// they are: '\' is a file-name character here.
int16_t QanYPathSpecSlashSet(QanZString& target, const char* text);
// target = text with its label.
int16_t QanYPathSpecSlashAssign(QanZString& target, const QanZString& text);
// target = text labelled with target's code page, in native form: one trailing
// '/' dropped unless the text is "/".
int16_t QanYPathSpecNativeSet(QanZString& target, const char* text);
// A copy with '/' appended when it is not empty and does not end with '/'.
QanZString QanYPathSpecWithTrailingSlash(const QanZString& text);
// Index of the last '.' / '/' byte, -1 when there is none.
int32_t QanYPathSpecFindLastDot(const char* text);
int32_t QanYPathSpecFindLastSlash(const char* text);
// True when the text starts at the root.
bool QanYPathSpecIsAbsolutePath(const char* text);
// '0'..'9' 0..9, 'A'..'Z' and 'a'..'z' 10..35, anything else 255: the inverse of
// the base-36 digit of path records.
uint8_t QanYPathSpecHexDigitValue(const char* p);
// ASCII case-insensitive comparison (extensions and file kinds); 0 when equal.
int QanYPathSpecCompareNoCase(const char* a, const char* b);
