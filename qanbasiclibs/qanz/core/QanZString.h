#pragma once
// The engine's narrow-text string: file paths, INI keys and values, metadata
// texts, log lines. Every string carries the code page of its bytes, keeps texts
// of up to 127 bytes in an inline buffer and embeds its own lock, so that one
// string can be read and changed from several threads. Lengths and positions
// are byte counts; conversions between code pages go through UTF-16
// (QanZUnicode.h).
//
// Text pointers handed out (GetText, operator const char*, GetBuffer) point into
// the string's own storage. A heap text stays readable across one further change
// of the string (the replaced block is kept as the "retired" text); an inline
// text is overwritten in place. A thread that reads a string while another
// thread may change it therefore works on a copy (the copy constructor takes the
// source's lock), never on a fetched pointer.
//
// Path helpers treat texts as POSIX byte strings: only '/' separates, and a
// backslash is an ordinary file-name character.
#include <atomic>
#include <cstdarg>
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"

// The library default code page: -2 (not set) until the engine's initialisation
// sets it, normally to 65001. Strings read it when they are constructed.
extern std::atomic<int32_t> QanZDefaultCodePage;

class QanZCacheManKey;

class QanZString {
public:
    // Code-page values a string carries or a conversion takes.
    static constexpr int32_t kCodePageDefault = -3; // replaced by QanZDefaultCodePage at once
    static constexpr int32_t kCodePageNotSet = -2;
    static constexpr int32_t kCodePageAnsi = -1; // the system's ANSI code page (UTF-8 here)
    static constexpr int32_t kCodePageUtf7 = 65000;
    static constexpr int32_t kCodePageUtf8 = 65001;
    static constexpr int32_t kCodePageEncoded = 65530; // UTF-16 carried in bytes (QanZUnicode.h)

    // Texts of up to kInlineSize - 1 bytes live inside the object.
    static constexpr int32_t kInlineSize = 128;

    // --- Construction -------------------------------------------------------
    QanZString();
    // At most maxLength bytes of text (fewer when the text is shorter); a null
    // text gives an empty string.
    QanZString(const char* text, int32_t maxLength, int32_t codePage = kCodePageDefault);
    // The whole text in the library default code page; a text beginning with the
    // marker byte 0x01 takes code page 65530.
    QanZString(const char* text);
    // count copies of ch.
    QanZString(char ch, int32_t count, int32_t codePage);
    QanZString(const QanZString& other);
    // UTF-16 text stored in the library default code page (the encoded form when
    // that is 65530); a failed conversion leaves the string empty.
    explicit QanZString(const char16_t* text);
    // Text form of a 16-byte value held as eight 16-bit words in memory order: the
    // words from the last to the first (most significant first) through format, by
    // default "|%04x|%04x|%04x|%04x|%04x|%04x|%04x|%04x|".
    QanZString(const uint16_t words[8], const char* format);
    ~QanZString();

    // --- Assignment ---------------------------------------------------------
    // Text, code page and flag of other, unconverted.
    QanZString& operator=(const QanZString& other);
    // A copy of text (null empties); the code page stays.
    QanZString& operator=(const char* text);
    // At most length bytes of data, stopping at a NUL byte.
    void SetBuffer(const void* data, int32_t length);
    // data[0] is a length 0..255 followed by that many bytes.
    void SetPascalString(const unsigned char* data);
    void Empty();
    // Stores the code page without touching the text; returns whether it is set.
    bool SetCodePage(int32_t codePage);
    // Takes the library default when the string carries no code page yet.
    void ResolveCodePage();
    int32_t GetCodePage() const { return m_CodePage.load(std::memory_order_relaxed); }
    bool IsCodePageSet() const { return m_CodePageSet.load(std::memory_order_relaxed); }

    // --- Appending ----------------------------------------------------------
    QanZString& operator+=(const char* text);
    QanZString& operator+=(char ch);
    // Converts other's text into this string's code page first. A text that
    // cannot be converted without loss is not appended; the failure is reported
    // through the assertion log and by Append's result.
    QanZString& operator+=(const QanZString& other);
    // The same as operator+=(const QanZString&), returning 0 or the failed
    // conversion's code.
    int16_t Append(const QanZString& other);

    // --- Substrings (new strings in this string's code page) -----------------
    QanZString Mid(int32_t start) const;
    QanZString Mid(int32_t start, int32_t count) const;
    QanZString Left(int32_t count) const;
    QanZString Right(int32_t count) const;
    QanZString SpanExcluding(const char* set) const;

    // --- Case and blanks ----------------------------------------------------
    void MakeLower();
    void MakeUpper();
    void TrimLeft();
    void TrimRight();
    void Trim();
    // Cuts every trailing ch; index of the last remaining byte, -1 when none.
    int32_t TrimRightChar(char ch);

    // --- Searching (byte indexes, -1 when absent) ---------------------------
    int32_t Find(const char* sub, int32_t start) const;
    int32_t Find(const char* sub) const;
    int32_t Find(char ch) const;
    int32_t ReverseFind(char ch) const;
    int32_t FindOneOf(const char* set) const;

    // --- Editing ------------------------------------------------------------
    // Replaces every non-overlapping occurrence; returns the number replaced.
    int32_t Replace(const char* oldText, const char* newText);
    // Removes every occurrence of a byte (ch < 256) or of a double-byte character
    // of the process's multibyte code page (lead byte = high byte).
    int32_t Remove(unsigned short ch);
    bool RemoveQuotes();

    // --- Comparison (byte-exact) --------------------------------------------
    bool operator==(const char* s) const;
    bool operator!=(const char* s) const { return !(*this == s); }
    friend bool operator==(const char* s, const QanZString& t) { return t == s; }
    friend bool operator!=(const char* s, const QanZString& t) { return !(t == s); }
    // Strings of different code pages compare after converting b into a's.
    friend bool operator==(const QanZString& a, const QanZString& b);
    friend bool operator!=(const QanZString& a, const QanZString& b) { return !(a == b); }

    // --- Direct buffer access -----------------------------------------------
    // Writable room for length bytes plus terminator; cuts the text to length.
    char* GetBuffer(int32_t length);
    // The text pointer, first moved to a zero-filled block of minLength + 1
    // bytes when the text is shorter; never cuts.
    char* ReserveBuffer(int32_t minLength);
    // The terminator the caller wrote defines the length.
    void ReleaseBuffer(int32_t newLength = -1);
    const char* GetText() const;
    operator const char*() const { return GetText(); }
    int32_t GetLength() const;
    bool IsEmpty() const;
    // The byte at index; an index outside 0..length gives 0 and is reported.
    char GetAt(int32_t index) const;

    // --- Formatting ---------------------------------------------------------
    // printf-style; the text is sized to the output, however long.
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void FormatV(const char* format, va_list args) __attribute__((format(printf, 2, 0)));

    // --- Hashing ------------------------------------------------------------
    // XOR of the bytes, ASCII letters taken as upper case; 0 for null or empty.
    static uint8_t CalcHash(const char* text);
    // Caches CalcHash of the text, or -1 for an empty text.
    void UpdateHash();
    // The cached hash, -1 when not computed since the last change.
    int32_t GetHashCache() const { return m_Hash.load(std::memory_order_relaxed); }

    // --- Static text helpers ------------------------------------------------
    // ASCII case-insensitive comparison of at most n bytes.
    static int StrNICmp(const char* a, const char* b, int32_t n);
    // 0 when text starts with the whole of prefix (case-insensitive / exact).
    static int StrNICmpPrefix(const char* text, const char* prefix, int32_t* prefixLength);
    static int StrNCmpPrefix(const char* text, const char* prefix, int32_t* prefixLength);
    static int32_t StrLen(const char* text);
    // 0..15 for a hexadecimal digit in p[0], else 255.
    static uint8_t HexDigitValue(const char* p);
    // The digit of the low byte of value (0..15), else an empty string.
    static QanZString HexDigit(unsigned value, int32_t codePage);

    // --- Path helpers -------------------------------------------------------
    // The byte after the last '/', the start of path when there is none.
    static const char* FindFileName(const char* path, int32_t codePage);
    static QanZString GetFileName(const char* path, bool withoutExtension, int32_t codePage);
    static QanZString GetFileExtension(const char* path, bool withDot, int32_t codePage);
    // Drops one trailing '/' from a path of two bytes or more.
    static QanZString RemoveTrailingSeparator(const char* path, int32_t codePage);
    // Appends '/' to a path of two bytes or more that does not end with one.
    static QanZString AddTrailingBackslash(const char* path, int32_t codePage);

    // Path members: only '/' separates (a backslash is a file-name character);
    // lead bytes of the process's multibyte code page skip their trail byte.
    // This path becomes its directory part (through the last '/') + name.
    void ReplaceFileName(const char* name);
    // The text after the last '/' (all of it without one; empty after a final '/').
    void GetFileName(QanZString& out) const;
    // The file name's extension from its last dot on, dot included; else empty.
    void GetFileExt(QanZString& out) const;
    // The file name before its last dot; empty without a dot or for a name that
    // starts with its only dot.
    void GetFileTitle(QanZString& out) const;
    // Mixes the file this path names into key: the path, then (when the file can
    // be queried) its modification time and size. -1 for an empty path. Names
    // are compared as they are: file names are case-sensitive here.
    int16_t MakeFileCacheKey(QanZCacheManKey* key) const;

    // --- Code-page conversions ----------------------------------------------
    // The text becomes UTF-16 text converted into codePage; the code-page field
    // is not changed. failOnLoss: a character the code page cannot hold fails.
    int16_t SetUnicode(const char16_t* text, bool failOnLoss, int32_t codePage);
    // The text becomes the encoded form (no marker) of UTF-16 text; a null text
    // empties the string.
    int16_t SetUnicodeEncoded(const char16_t* text);
    // SetUnicode (or SetUnicodeEncoded for 65530), then the string is tagged with
    // codePage whatever the outcome.
    int16_t SetUnicodeWithCodePage(const char16_t* text, bool strict, int32_t codePage);
    // A new string holding this text converted into target; on failure the copy
    // is unconverted (but tagged target) and *error tells.
    QanZString ConvertCodePage(int32_t target, int32_t source, int16_t* error) const;
    // The text read in sourceCodePage, stored converted into targetCodePage; the
    // string unchanged on failure.
    int16_t SetConverted(int32_t targetCodePage, const char* text, int32_t sourceCodePage, bool strict);
    // Decodes a marked text and stores it in targetCodePage (strict); 65530
    // keeps the marked text itself. -10001 for a text without the marker.
    int16_t SetFromEncoded(const char* markedText, int32_t targetCodePage);
    // The text read in codePage (-1 lets a marked text through the decoder),
    // stored in the encoded form without marker; the code-page field stays.
    int16_t SetEncodedFromCodePage(const char* text, int32_t codePage);
    // An unmarked encoded text decoded and stored converted into codePage
    // (flags != 0: fail on loss); the code-page field stays.
    int16_t SetFromEncodedText(const char* encoded, int32_t flags, int32_t codePage);

    // Inspection for tests and dumps: the heap block kept from the last change.
    const char* GetRetiredText() const { return m_Retired; }

private:
    void InitEmpty(int32_t codePage);
    // The following run with the lock held.
    void RetireLocked();
    void ReplaceLocked(const char* source, size_t length, bool forceHeap = false);
    void AppendLocked(const char* source, size_t length);
    void InstallHeapLocked(char* block);
    size_t LengthLocked() const;
    // A copy of the text taken under the lock.
    QanZString CopyRange(size_t start, size_t count) const;

    char* m_Text;                                // never null once constructed
    std::atomic<int32_t> m_Hash{-1};             // cached CalcHash, -1 when not computed
    char m_Inline[kInlineSize];                  // texts of up to 127 bytes
    mutable QanZSemaphoreX m_Lock;
    char* m_Retired = nullptr;                   // heap block replaced last, never m_Inline
    std::atomic<int32_t> m_CodePage{kCodePageNotSet};
    std::atomic<bool> m_CodePageSet{false};      // code page is not -2
};

QanZString operator+(const QanZString& a, const QanZString& b);
QanZString operator+(const QanZString& a, const char* b);
QanZString operator+(const char* a, const QanZString& b);
QanZString operator+(const QanZString& a, char ch);
QanZString operator+(char ch, const QanZString& b);

// Index of the first byte equal to ch that is a character of its own in the
// process's multibyte code page (a lead byte and its trail byte are stepped over
// together); -1 when there is none.
int32_t QanZMbcsFindChar(const char* text, char ch);
