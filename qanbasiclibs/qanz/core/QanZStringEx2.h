#pragma once
// Narrow-text string for values that are copied, returned by value and read from
// several threads. The text lives in a reference-counted element that copies
// share; a modifying operation first gives the string a private copy of a shared
// element (copy on write). Every access locks the text holder together with its
// element, so one string object may be used by several threads at once.
#include <cstdint>
#include <memory>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZObjContainer.h"

// One text: NUL-terminated bytes in m_Buffer, m_Length of them before the NUL.
// An element that more than one holder shares is never changed in place.
class QanZStringEx2Element : public QanZObjContents {
public:
    // Growth granule of every new element, in bytes.
    static constexpr uint32_t kAllocUnit = 64;

    QanZStringEx2Element() = default;
    ~QanZStringEx2Element() override;
    QanZStringEx2Element(const QanZStringEx2Element&) = delete;
    QanZStringEx2Element& operator=(const QanZStringEx2Element&) = delete;

    // New element with a buffer of `capacity` bytes (at least length + 1) holding
    // the first `length` bytes of text; null when the buffer cannot be had.
    static QanZStringEx2Element* Make(uint32_t allocUnit, int64_t capacity, const char* text, int32_t length);

    // Appends s (null counts as empty); -1 when the grown buffer cannot be had,
    // the old text and length then stay.
    int16_t Append(const char* s);
    // Replaces the text by exactly len bytes of s (len < 0: measured); -1 when the
    // buffer cannot be had, the old text and length then stay.
    int16_t SetString(const char* s, int32_t len);

    // Bytes the buffer holds: its valid count when set and not above its element
    // count, else its element count.
    int32_t GetCapacity() const;
    // n rounded up to the next multiple of m_AllocUnit.
    int64_t RoundCapacity(int64_t n) const;
    // The text; an element without a buffer reads as the empty text.
    const char* GetText() const;
    char* GetData() { return m_Buffer.m_Data; }

    QanZBufferAligned<char, 128> m_Buffer;
    int32_t m_Length = 0;
    uint32_t m_AllocUnit = kAllocUnit;

private:
    // Gives the buffer newCapacity bytes holding `keep` bytes of the old text;
    // on failure restores the old text (or, when even that fails, leaves the
    // element empty without a buffer) and answers -1.
    int16_t Regrow(int64_t newCapacity, int32_t keep, const char* tail, int32_t tailLength);
};

class QanZStringEx2 : public QanZObjContents {
public:
    QanZStringEx2();
    QanZStringEx2(const char* text);
    QanZStringEx2(const QanZStringEx2& other);
    ~QanZStringEx2() override;

    QanZStringEx2& operator=(const QanZStringEx2& other);
    QanZStringEx2& operator=(const char* text);

    // Text of at most len bytes of p, stopping at a NUL; p null or len <= 0 gives
    // the empty text.
    void SetString(const char* p, int32_t len);
    // p[0] is the length of the bytes that follow.
    void SetPascalString(const unsigned char* p);

    QanZStringEx2& operator+=(const QanZStringEx2& other);
    QanZStringEx2& operator+=(const char* text);
    QanZStringEx2& operator+=(char ch);

    int32_t GetLength() const;
    // The byte at min(i, length): the terminating NUL at or past the end and for
    // a negative index.
    char GetAt(int32_t i) const;
    // Unsigned byte comparison up to the first difference or the common NUL.
    int32_t Compare(const QanZStringEx2& other) const;
    // Comparison that folds ASCII letters; null counts as the empty text.
    int32_t CompareNoCase(const char* text) const;
    int32_t Find(char ch) const;
    int32_t Find(const char* pattern) const;
    int32_t ReverseFind(char ch) const;
    int32_t FindOneOf(const char* set) const;

    // The text. The pointer stays valid and its text unchanged until this string
    // has been converted twice more after changes, or is destroyed: the string
    // keeps the last two exposed elements alive. A thread that keeps the text
    // longer, or while other threads convert the same string, takes a copy.
    operator const char*() const;

    QanZStringEx2 Left(int32_t n) const;
    QanZStringEx2 Mid(int32_t first, int32_t count) const;
    QanZStringEx2 Mid(int32_t first) const;
    QanZStringEx2 Right(int32_t n) const;

    // printf-style formatting; the output is sized to the text.
    void Format(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void AppendFormat(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

    // Replaces every non-overlapping occurrence of oldText, left to right, by
    // newText (null counts as empty); returns the number of replacements.
    int32_t Replace(const char* oldText, const char* newText);
    void Trim();
    void TrimLeft();
    void TrimRight();

    // Writable copy of the text with room for n bytes and the NUL; readers keep
    // seeing the old text until ReleaseBuffer. Null for a negative n or when the
    // buffer cannot be had. Each thread has its own pending edit: a second
    // GetBuffer of the same thread replaces it, one of another thread leaves it
    // alone, so the buffer stays the caller's until its ReleaseBuffer.
    char* GetBuffer(int32_t n);
    // Publishes the calling thread's pending edit in one step; len < 0 measures
    // it. Without a pending edit of this thread it does nothing.
    void ReleaseBuffer(int32_t len = -1);

    // Self-test entry with no caller: announces itself in the trace output and
    // answers -1.
    static int16_t TestCode();

    mutable QanZObjContainer<QanZStringEx2Element> m_spText;
    // The pending edit of thread m_EditThread; the edits of other threads that
    // edit at the same time wait in m_pOtherEdits. Both under m_spEdit's lock.
    mutable QanZObjContainer<QanZStringEx2Element> m_spEdit;
    uint32_t m_EditThread = 0;
    mutable QanZObjContainer<QanZStringEx2Element> m_spExposed;
    mutable QanZObjContainer<QanZStringEx2Element> m_spExposedPrev;

private:
    struct PendingEdit {
        uint32_t thread;
        QanZObjContainer<QanZStringEx2Element> element;
    };
    std::unique_ptr<std::vector<PendingEdit>> m_pOtherEdits;

    // A string holding element (a new, unowned one), or the empty text when null.
    explicit QanZStringEx2(QanZStringEx2Element* element);

    // Replaces the text of the held element by len bytes of text: in place when
    // unshared, else with a new element of the rounded capacity.
    static void AssignText(QanZObjContainerLock& handle, const char* text, int32_t len, int64_t capacity);
    // Gives the held element to this holder alone; -1 when the copy cannot be had.
    static int16_t Detach(QanZObjContainerLock& handle);
    void AppendText(const char* text);
    // Removes blanks at the end (right) and/or the start (left) of the text.
    void TrimBlanks(bool right, bool left);
};

QanZStringEx2 operator+(const QanZStringEx2& a, const QanZStringEx2& b);
QanZStringEx2 operator+(const QanZStringEx2& a, const char* b);
QanZStringEx2 operator+(const QanZStringEx2& a, char b);
QanZStringEx2 operator+(const char* a, const QanZStringEx2& b);
