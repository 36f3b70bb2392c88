#include "qanbasiclibs/qanz/core/QanZString.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "platform/CodePage.h"
#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qanz/core/QanZUnicode.h"

std::atomic<int32_t> QanZDefaultCodePage{QanZString::kCodePageNotSet};

namespace {

constexpr size_t kInline = static_cast<size_t>(QanZString::kInlineSize);

int32_t ResolveDefault(int32_t codePage)
{
    return codePage == QanZString::kCodePageDefault ? QanZDefaultCodePage.load(std::memory_order_relaxed) : codePage;
}

// -1 names the ANSI code page, which is UTF-8 here: texts tagged -1 and 65001
// hold the same bytes and need no conversion between them.
int32_t Canonical(int32_t codePage)
{
    return codePage == QanZString::kCodePageAnsi ? platform::codepage::ansiCodePage() : codePage;
}

// True when text read in source needs no conversion to become text in target.
// -1 reads a marked text through the decoder, so then it is not UTF-8.
bool SameCodePage(int32_t target, int32_t source, const char* text)
{
    if (target == source)
        return true;
    if (QanZUnicode::IsEncodedString(text) && (target == QanZString::kCodePageAnsi || source == QanZString::kCodePageAnsi))
        return false;
    return Canonical(target) == Canonical(source);
}

int32_t ClampLength(size_t n)
{
    return n > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(n);
}

size_t CheckedSum(size_t a, size_t b)
{
    size_t r;
    if (__builtin_add_overflow(a, b, &r) || r == SIZE_MAX)
        throw std::bad_alloc();
    return r;
}

char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool IsProcessLeadByte(char c)
{
    return platform::codepage::isLeadByte(platform::codepage::multiByteCodePage(), static_cast<uint8_t>(c));
}

// Code pages whose texts FindFileName scans with the process's multibyte rules.
bool ScansAsProcessCodePage(int32_t codePage)
{
    return codePage == QanZString::kCodePageAnsi || codePage == QanZString::kCodePageNotSet ||
           codePage == QanZString::kCodePageEncoded;
}

// The encoded form of UTF-16 text (code page 65530): a unit below 0x80 is its
// own byte; any other unit is four bytes 0x9h 0xAh 0xEh 0xBh carrying its
// nibbles from the highest down. No byte of a group is below 0x80, so '/', '.'
// and ':' in an encoded text are always themselves.
std::string EncodeBody(const char16_t* text)
{
    std::string out;
    for (const char16_t* p = text; *p; ++p) {
        const unsigned u = *p;
        if (u < 0x80) {
            out.push_back(static_cast<char>(u));
            continue;
        }
        out.push_back(static_cast<char>(0x90 | (u >> 12)));
        out.push_back(static_cast<char>(0xA0 | ((u >> 8) & 0x0F)));
        out.push_back(static_cast<char>(0xE0 | ((u >> 4) & 0x0F)));
        out.push_back(static_cast<char>(0xB0 | (u & 0x0F)));
    }
    return out;
}

} // namespace

// ---------------------------------------------------------------------------
// Storage

void QanZString::InitEmpty(int32_t codePage)
{
    m_Text = m_Inline;
    m_Inline[0] = '\0';
    SetCodePage(ResolveDefault(codePage));
}

void QanZString::RetireLocked()
{
    if (m_Text == m_Inline)
        return;
    if (m_Retired && m_Retired != m_Text)
        delete[] m_Retired;
    m_Retired = m_Text;
}

// The source may lie in this string's own storage (its text or the retired
// block): it is copied before anything is freed.
void QanZString::ReplaceLocked(const char* source, size_t length, bool forceHeap)
{
    m_Hash.store(-1, std::memory_order_relaxed);
    if (!forceHeap && length + 1 <= kInline) {
        std::memmove(m_Inline, source, length);
        m_Inline[length] = '\0';
        RetireLocked();
        m_Text = m_Inline;
        return;
    }
    char* block = new char[CheckedSum(length, 1)];
    std::memcpy(block, source, length);
    block[length] = '\0';
    InstallHeapLocked(block);
}

void QanZString::InstallHeapLocked(char* block)
{
    m_Hash.store(-1, std::memory_order_relaxed);
    RetireLocked();
    m_Text = block;
}

void QanZString::AppendLocked(const char* source, size_t length)
{
    const size_t current = std::strlen(m_Text);
    const size_t total = CheckedSum(current, length);
    m_Hash.store(-1, std::memory_order_relaxed);
    if (m_Text == m_Inline && total + 1 <= kInline) {
        std::memmove(m_Inline + current, source, length);
        m_Inline[total] = '\0';
        return;
    }
    char* block = new char[total + 1];
    std::memcpy(block, m_Text, current);
    std::memcpy(block + current, source, length);
    block[total] = '\0';
    InstallHeapLocked(block);
}

size_t QanZString::LengthLocked() const
{
    return std::strlen(m_Text);
}

// ---------------------------------------------------------------------------
// Construction

QanZString::QanZString()
{
    InitEmpty(kCodePageDefault);
}

QanZString::QanZString(const char* text, int32_t maxLength, int32_t codePage)
{
    InitEmpty(codePage);
    if (!text || maxLength <= 0)
        return;
    const size_t n = strnlen(text, static_cast<size_t>(maxLength));
    QanZSemaphoreX::ScopedLock guard(&m_Lock, QANZ_HERE);
    ReplaceLocked(text, n);
}

QanZString::QanZString(const char* text) : QanZString(text, INT32_MAX, kCodePageDefault)
{
    if (QanZUnicode::IsEncodedString(text))
        SetCodePage(kCodePageEncoded);
}

QanZString::QanZString(char ch, int32_t count, int32_t codePage)
{
    InitEmpty(codePage);
    if (count <= 0)
        return;
    QanZSemaphoreX::ScopedLock guard(&m_Lock, QANZ_HERE);
    const size_t n = static_cast<size_t>(count);
    if (n + 1 <= kInline) {
        std::memset(m_Inline, ch, n);
        m_Inline[n] = '\0';
        return;
    }
    char* block = new char[n + 1];
    std::memset(block, ch, n);
    block[n] = '\0';
    InstallHeapLocked(block);
}

QanZString::QanZString(const QanZString& other)
{
    m_Text = m_Inline;
    m_Inline[0] = '\0';
    QanZSemaphoreX::ScopedLock guard(&other.m_Lock, QANZ_HERE);
    ReplaceLocked(other.m_Text, other.LengthLocked());
    m_CodePage.store(other.GetCodePage(), std::memory_order_relaxed);
    m_CodePageSet.store(other.IsCodePageSet(), std::memory_order_relaxed);
}

QanZString::QanZString(const char16_t* text)
{
    const int32_t codePage = QanZDefaultCodePage.load(std::memory_order_relaxed);
    InitEmpty(codePage);
    if (codePage == kCodePageEncoded) {
        SetUnicodeEncoded(text);
        return;
    }
    SetUnicode(text, true, codePage);
}

QanZString::QanZString(const uint16_t words[8], const char* format)
{
    InitEmpty(kCodePageDefault);
    Format(format ? format : "|%04x|%04x|%04x|%04x|%04x|%04x|%04x|%04x|", words[7], words[6], words[5], words[4],
           words[3], words[2], words[1], words[0]);
}

QanZString::~QanZString()
{
    QanZSemaphoreX::ScopedLock guard(&m_Lock, QANZ_HERE);
    if (m_Text != m_Inline)
        delete[] m_Text;
    if (m_Retired && m_Retired != m_Text)
        delete[] m_Retired;
    m_Text = m_Inline;
    m_Retired = nullptr;
}

// ---------------------------------------------------------------------------
// Assignment

QanZString& QanZString::operator=(const QanZString& other)
{
    if (this == &other)
        return *this;
    QanZSemaphoreX::ScopedLockPair guard(&m_Lock, &other.m_Lock, QANZ_HERE);
    ReplaceLocked(other.m_Text, other.LengthLocked());
    m_CodePage.store(other.GetCodePage(), std::memory_order_relaxed);
    m_CodePageSet.store(other.IsCodePageSet(), std::memory_order_relaxed);
    return *this;
}

QanZString& QanZString::operator=(const char* text)
{
    QanZSemaphoreX::ScopedLock guard(&m_Lock, QANZ_HERE);
    if (text == m_Text)
        return *this;
    if (!text)
        ReplaceLocked("", 0);
    else
        ReplaceLocked(text, std::strlen(text));
    return *this;
}

void QanZString::SetBuffer(const void* data, int32_t length)
{
    if (length < 0)
        length = 0;
    const size_t n = static_cast<size_t>(length);
    QanZSemaphoreX::ScopedLock guard(&m_Lock, QANZ_HERE);
    // The copy stops at a NUL byte; the text ends there.
    const size_t copied = data ? strnlen(static_cast<const char*>(data), n) : 0;
    if (n + 1 <= kInline) {
        if (copied > 0)
            std::memmove(m_Inline, data, copied);
        std::memset(m_Inline + copied, 0, n + 1 - copied);
        RetireLocked();
        m_Text = m_Inline;
        m_Hash.store(-1, std::memory_order_relaxed);
        return;
    }
    char* block = new char[n + 1];
    if (copied > 0)
        std::memcpy(block, data, copied);
    std::memset(block + copied, 0, n + 1 - copied);
    InstallHeapLocked(block);
}

void QanZString::SetPascalString(const unsigned char* data)
{
    if (!data) {
        Empty();
        return;
    }
    SetBuffer(data + 1, data[0]);
}

void QanZString::Empty()
{
    QanZSemaphoreX::ScopedLock guard(&m_Lock, QANZ_HERE);
    ReplaceLocked("", 0);
}

bool QanZString::SetCodePage(int32_t codePage)
{
    const bool set = codePage != kCodePageNotSet;
    m_CodePage.store(codePage, std::memory_order_relaxed);
    m_CodePageSet.store(set, std::memory_order_relaxed);
    return set;
}

void QanZString::ResolveCodePage()
{
    if (IsCodePageSet())
        return;
    SetCodePage(QanZDefaultCodePage.load(std::memory_order_relaxed));
}

// ---------------------------------------------------------------------------
// Appending

QanZString& QanZString::operator+=(const char* text)
{
    if (!text)
        return *this;
    QanZSemaphoreX::ScopedLock guard(&m_Lock, QANZ_HERE);
    AppendLocked(text, std::strlen(text));
    return *this;
}

QanZString& QanZString::operator+=(char ch)
{
    QanZSemaphoreX::ScopedLock guard(&m_Lock, QANZ_HERE);
    AppendLocked(&ch, 1);
    return *this;
}

QanZString& QanZString::operator+=(const QanZString& other)
{
    Append(other);
    return *this;
}

int16_t QanZString::Append(const QanZString& other)
{
    ResolveCodePage();
    const int32_t mine = GetCodePage();
    if (this == &other || mine == other.GetCodePage()) {
        QanZSemaphoreX::ScopedLockPair guard(&m_Lock, &other.m_Lock, QANZ_HERE);
        AppendLocked(other.m_Text, other.LengthLocked());
        return 0;
    }
    const QanZString source(other); // text taken under other's lock
    QanZString converted;
    const int16_t rc = converted.SetConverted(mine, source.m_Text, source.GetCodePage(), true);
    if (rc != 0) {
        // Dropping the text silently would turn "dir/" + name into "dir/".
        QanZDebug::Assert(0, __FILE__, __LINE__, "QanZString::Append() : code-page conversion failed, nothing appended",
                          true, 0, source.m_Text, "QanZString::Append");
        return rc;
    }
    QanZSemaphoreX::ScopedLock guard(&m_Lock, QANZ_HERE);
    AppendLocked(converted.m_Text, std::strlen(converted.m_Text));
    return 0;
}

QanZString operator+(const QanZString& a, const QanZString& b)
{
    QanZString r(a);
    r += b;
    return r;
}

QanZString operator+(const QanZString& a, const char* b)
{
    QanZString r(a);
    r += b;
    return r;
}

QanZString operator+(const char* a, const QanZString& b)
{
    QanZString r(a, INT32_MAX, b.GetCodePage());
    r += b;
    return r;
}

QanZString operator+(const QanZString& a, char ch)
{
    QanZString r(a);
    r += ch;
    return r;
}

QanZString operator+(char ch, const QanZString& b)
{
    QanZString r(ch, 1, b.GetCodePage());
    r += b;
    return r;
}

// ---------------------------------------------------------------------------
// Substrings

QanZString QanZString::CopyRange(size_t start, size_t count) const
{
    QanZString r(static_cast<const char*>(nullptr), 0, GetCodePage());
    QanZSemaphoreX::ScopedLock guard(&m_Lock, QANZ_HERE);
    const size_t length = LengthLocked();
    if (start >= length)
        return r;
    if (count > length - start)
        count = length - start;
    r.ReplaceLocked(m_Text + start, count);
    return r;
}

QanZString QanZString::Mid(int32_t start) const
{
    return CopyRange(start < 0 ? 0 : static_cast<size_t>(start), SIZE_MAX);
}

QanZString QanZString::Mid(int32_t start, int32_t count) const
{
    if (count < 0)
        count = 0;
    return CopyRange(start < 0 ? 0 : static_cast<size_t>(start), static_cast<size_t>(count));
}

QanZString QanZString::Left(int32_t count) const
{
    if (count < 0)
        count = 0;
    return CopyRange(0, static_cast<size_t>(count));
}

QanZString QanZString::Right(int32_t count) const
{
    QanZString r(static_cast<const char*>(nullptr), 0, GetCodePage());
    if (count <= 0)
        return r;
    QanZSemaphoreX::ScopedLock guard(&m_Lock, QANZ_HERE);
    const size_t length = LengthLocked();
    const size_t n = static_cast<size_t>(count) < length ? static_cast<size_t>(count) : length;
    r.ReplaceLocked(m_Text + (length - n), n);
    return r;
}

QanZString QanZString::SpanExcluding(const char* set) const
{
    QanZString r(static_cast<const char*>(nullptr), 0, GetCodePage());
    QanZSemaphoreX::ScopedLock guard(&m_Lock, QANZ_HERE);
    const size_t n = (set && *set) ? std::strcspn(m_Text, set) : LengthLocked();
    r.ReplaceLocked(m_Text, n);
    return r;
}

// ---------------------------------------------------------------------------
// Case and blanks

void QanZString::MakeLower()
{
    QanZSemaphoreX::ScopedLock guard(&m_Lock, QANZ_HERE);
    for (char* p = m_Text; *p; ++p)
        *p = AsciiLower(*p);
    m_Hash.store(-1, std::memory_order_relaxed);
}

void QanZString::MakeUpper()
{
    QanZSemaphoreX::ScopedLock guard(&m_Lock, QANZ_HERE);
    for (char* p = m_Text; *p; ++p)
        if (*p >= 'a' && *p <= 'z')
            *p = static_cast<char>(*p - ('a' - 'A'));
    m_Hash.store(-1, std::memory_order_relaxed);
}

void QanZString::TrimLeft()
{
    QanZSemaphoreX::ScopedLock guard(&m_Lock, QANZ_HERE);
    size_t skip = 0;
    while (IsBlank(m_Text[skip]))
        ++skip;
    if (skip == 0)
        return;
    const size_t rest = LengthLocked() - skip;
    if (m_Text == m_Inline) {
        std::memmove(m_Inline, m_Inline + skip, rest + 1);
        m_Hash.store(-1, std::memory_order_relaxed);
        return;
    }
    ReplaceLocked(m_Text + skip, rest, true);
}

void QanZString::TrimRight()
{
    QanZSemaphoreX::ScopedLock guard(&m_Lock, QANZ_HERE);
    size_t n = LengthLocked();
    while (n > 0 && IsBlank(m_Text[n - 1]))
        --n;
    m_Text[n] = '\0';
    m_Hash.store(-1, std::memory_order_relaxed);
}

void QanZString::Trim()
{
    TrimRight();
    TrimLeft();
}

int32_t QanZString::TrimRightChar(char ch)
{
    // Takes the lock although it only cuts in place: another thread may read.
    QanZSemaphoreX::ScopedLock guard(&m_Lock, QANZ_HERE);
    size_t n = LengthLocked();
    while (n > 0 && m_Text[n - 1] == ch)
        --n;
    m_Text[n] = '\0';
    m_Hash.store(-1, std::memory_order_relaxed);
    return static_cast<int32_t>(n) - 1;
}

// ---------------------------------------------------------------------------
// Searching

int32_t QanZString::Find(const char* sub, int32_t start) const
{
    if (!sub || !*sub)
        return -1;
    if (start < 0)
        start = 0;
    QanZSemaphoreX::ScopedLock guard(&m_Lock, QANZ_HERE);
    const size_t length = LengthLocked();
    const size_t subLength = std::strlen(sub);
    const size_t from = static_cast<size_t>(start);
    if (from > length || subLength > length - from)
        return -1;
    const char* hit = std::strstr(m_Text + from, sub);
    return hit ? ClampLength(static_cast<size_t>(hit - m_Text)) : -1;
}

int32_t QanZString::Find(const char* sub) const
{
    return Find(sub, 0);
}

int32_t QanZString::Find(char ch) const
{
    if (ch == '\0')
        return -1;
    const char text[2] = {ch, '\0'};
    return Find(text, 0);
}

int32_t QanZString::ReverseFind(char ch) const
{
    QanZSemaphoreX::ScopedLock guard(&m_Lock, QANZ_HERE);
    if (ch == '\0')
        return -1;
    const char* hit = std::strrchr(m_Text, ch);
    return hit ? ClampLength(static_cast<size_t>(hit - m_Text)) : -1;
}

int32_t QanZString::FindOneOf(const char* set) const
{
    if (!set || !*set)
        return -1;
    QanZSemaphoreX::ScopedLock guard(&m_Lock, QANZ_HERE);
    const char* hit = std::strpbrk(m_Text, set);
    return hit ? ClampLength(static_cast<size_t>(hit - m_Text)) : -1;
}

// ---------------------------------------------------------------------------
// Editing

int32_t QanZString::Replace(const char* oldText, const char* newText)
{
    if (!oldText || !*oldText)
        return 0;
    if (!newText)
        newText = "";
    const size_t oldLength = std::strlen(oldText);
    const size_t newLength = std::strlen(newText);
    QanZSemaphoreX::ScopedLock guard(&m_Lock, QANZ_HERE);
    std::string rebuilt;
    int32_t count = 0;
    const char* p = m_Text;
    for (const char* hit = std::strstr(p, oldText); hit; hit = std::strstr(p, oldText)) {
        rebuilt.append(p, static_cast<size_t>(hit - p));
        rebuilt.append(newText, newLength);
        p = hit + oldLength;
        ++count;
    }
    if (count == 0)
        return 0;
    rebuilt.append(p);
    ReplaceLocked(rebuilt.data(), rebuilt.size());
    return count;
}

int32_t QanZString::Remove(unsigned short ch)
{
    QanZSemaphoreX::ScopedLock guard(&m_Lock, QANZ_HERE);
    const size_t length = LengthLocked();
    std::unique_ptr<char[]> block(new char[length + 1]);
    size_t out = 0;
    int32_t removed = 0;
    for (size_t i = 0; i < length;) {
        if (IsProcessLeadByte(m_Text[i]) && i + 1 < length) {
            const unsigned short pair =
                static_cast<unsigned short>((static_cast<uint8_t>(m_Text[i]) << 8) | static_cast<uint8_t>(m_Text[i + 1]));
            if (ch >= 256 && pair == ch) {
                ++removed;
            } else {
                block[out++] = m_Text[i];
                block[out++] = m_Text[i + 1];
            }
            i += 2;
            continue;
        }
        if (ch < 256 && static_cast<uint8_t>(m_Text[i]) == ch)
            ++removed;
        else
            block[out++] = m_Text[i];
        ++i;
    }
    block[out] = '\0';
    InstallHeapLocked(block.release());
    return removed;
}

bool QanZString::RemoveQuotes()
{
    QanZSemaphoreX::ScopedLock guard(&m_Lock, QANZ_HERE);
    const size_t length = LengthLocked();
    if (length < 2 || m_Text[0] != '"' || m_Text[length - 1] != '"')
        return false;
    ReplaceLocked(m_Text + 1, length - 2);
    return true;
}

// ---------------------------------------------------------------------------
// Comparison

bool QanZString::operator==(const char* s) const
{
    if (!s)
        return false;
    // Compared under the lock: a fetched pointer could be freed by a writer.
    QanZSemaphoreX::ScopedLock guard(&m_Lock, QANZ_HERE);
    return std::strcmp(m_Text, s) == 0;
}

bool operator==(const QanZString& a, const QanZString& b)
{
    if (&a == &b)
        return true;
    if (a.GetCodePage() == b.GetCodePage()) {
        QanZSemaphoreX::ScopedLockPair guard(&a.m_Lock, &b.m_Lock, QANZ_HERE);
        return std::strcmp(a.m_Text, b.m_Text) == 0;
    }
    const QanZString converted = b.ConvertCodePage(a.GetCodePage(), QanZString::kCodePageNotSet, nullptr);
    QanZSemaphoreX::ScopedLock guard(&a.m_Lock, QANZ_HERE);
    return std::strcmp(a.m_Text, converted.m_Text) == 0;
}

// ---------------------------------------------------------------------------
// Direct buffer access

char* QanZString::GetBuffer(int32_t length)
{
    if (length < 0)
        length = 0;
    const size_t n = static_cast<size_t>(length);
    QanZSemaphoreX::ScopedLock guard(&m_Lock, QANZ_HERE);
    m_Hash.store(-1, std::memory_order_relaxed);
    if (m_Text == m_Inline && n + 1 <= kInline) {
        m_Inline[n] = '\0';
        return m_Inline;
    }
    char* block = new char[n + 1];
    const size_t keep = strnlen(m_Text, n);
    std::memcpy(block, m_Text, keep);
    std::memset(block + keep, 0, n + 1 - keep);
    InstallHeapLocked(block);
    return block;
}

char* QanZString::ReserveBuffer(int32_t minLength)
{
    QanZSemaphoreX::ScopedLock guard(&m_Lock, QANZ_HERE);
    const size_t length = LengthLocked();
    if (minLength <= 0 || length >= static_cast<size_t>(minLength))
        return m_Text;
    const size_t n = static_cast<size_t>(minLength);
    char* block = new char[n + 1];
    std::memcpy(block, m_Text, length);
    std::memset(block + length, 0, n + 1 - length);
    InstallHeapLocked(block);
    return block;
}

void QanZString::ReleaseBuffer(int32_t)
{
}

const char* QanZString::GetText() const
{
    QanZSemaphoreX::ScopedLock guard(&m_Lock, QANZ_HERE);
    return m_Text;
}

int32_t QanZString::GetLength() const
{
    QanZSemaphoreX::ScopedLock guard(&m_Lock, QANZ_HERE);
    return ClampLength(LengthLocked());
}

bool QanZString::IsEmpty() const
{
    QanZSemaphoreX::ScopedLock guard(&m_Lock, QANZ_HERE);
    return m_Text[0] == '\0';
}

char QanZString::GetAt(int32_t index) const
{
    QanZSemaphoreX::ScopedLock guard(&m_Lock, QANZ_HERE);
    if (index < 0 || static_cast<size_t>(index) > LengthLocked()) {
        guard.Unlock();
        QanZDebug::Assert(0, __FILE__, __LINE__, "QanZString::GetAt() : index out of range", true, 0, nullptr,
                          "QanZString::GetAt");
        return '\0';
    }
    return m_Text[index];
}

// ---------------------------------------------------------------------------
// Formatting

void QanZString::Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

// The output is measured first and formatted into storage of its own size, so a
// long text never runs past its block. Arguments may point into this string:
// the text is replaced only after formatting.
void QanZString::FormatV(const char* format, va_list args)
{
    if (!format) {
        Empty();
        return;
    }
    char small[256];
    va_list measure;
    va_copy(measure, args);
    const int n = std::vsnprintf(small, sizeof small, format, measure);
    va_end(measure);
    if (n < 0) {
        QanZDebug::Assert(0, __FILE__, __LINE__, "QanZString::FormatV() : formatting failed", true, 0, format,
                          "QanZString::FormatV");
        return;
    }
    const size_t length = static_cast<size_t>(n);
    if (length < sizeof small) {
        QanZSemaphoreX::ScopedLock guard(&m_Lock, QANZ_HERE);
        ReplaceLocked(small, length);
        return;
    }
    std::unique_ptr<char[]> block(new char[length + 1]);
    std::vsnprintf(block.get(), length + 1, format, args);
    QanZSemaphoreX::ScopedLock guard(&m_Lock, QANZ_HERE);
    InstallHeapLocked(block.release());
}

// ---------------------------------------------------------------------------
// Hashing

uint8_t QanZString::CalcHash(const char* text)
{
    uint8_t h = 0;
    if (!text)
        return 0;
    for (const char* p = text; *p; ++p) {
        char c = *p;
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - ('a' - 'A'));
        h ^= static_cast<uint8_t>(c);
    }
    return h;
}

void QanZString::UpdateHash()
{
    QanZSemaphoreX::ScopedLock guard(&m_Lock, QANZ_HERE);
    m_Hash.store(m_Text[0] ? CalcHash(m_Text) : -1, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------
// Static text helpers

int QanZString::StrNICmp(const char* a, const char* b, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        const int ca = static_cast<unsigned char>(AsciiLower(a[i]));
        const int cb = static_cast<unsigned char>(AsciiLower(b[i]));
        if (ca != cb)
            return ca - cb;
        if (ca == 0)
            return 0;
    }
    return 0;
}

int QanZString::StrNICmpPrefix(const char* text, const char* prefix, int32_t* prefixLength)
{
    const int32_t n = StrLen(prefix);
    if (prefixLength)
        *prefixLength = n;
    return StrNICmp(text, prefix, n);
}

int QanZString::StrNCmpPrefix(const char* text, const char* prefix, int32_t* prefixLength)
{
    const int32_t n = StrLen(prefix);
    if (prefixLength)
        *prefixLength = n;
    return std::strncmp(text, prefix, static_cast<size_t>(n));
}

int32_t QanZString::StrLen(const char* text)
{
    return text ? ClampLength(std::strlen(text)) : 0;
}

uint8_t QanZString::HexDigitValue(const char* p)
{
    const char c = p ? p[0] : '\0';
    if (c >= '0' && c <= '9')
        return static_cast<uint8_t>(c - '0');
    if (c >= 'A' && c <= 'F')
        return static_cast<uint8_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f')
        return static_cast<uint8_t>(c - 'a' + 10);
    return 255;
}

QanZString QanZString::HexDigit(unsigned value, int32_t codePage)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const unsigned v = value & 0xFF;
    if (v >= 16)
        return QanZString(static_cast<const char*>(nullptr), 0, codePage);
    return QanZString(&kDigits[v], 1, codePage);
}

// ---------------------------------------------------------------------------
// Path helpers

int32_t QanZMbcsFindChar(const char* text, char ch)
{
    if (!text)
        return -1;
    for (size_t i = 0; text[i]; ++i) {
        if (IsProcessLeadByte(text[i])) {
            if (text[i + 1] == '\0')
                break;
            ++i;
            continue;
        }
        if (text[i] == ch)
            return ClampLength(i);
    }
    return -1;
}

const char* QanZString::FindFileName(const char* path, int32_t codePage)
{
    if (!path)
        return nullptr;
    const bool stepLeadBytes = ScansAsProcessCodePage(codePage);
    const char* name = path;
    for (const char* p = path; *p; ++p) {
        if (stepLeadBytes && IsProcessLeadByte(*p)) {
            if (p[1] == '\0')
                break;
            ++p;
            continue;
        }
        if (*p == '/')
            name = p + 1;
    }
    return name;
}

QanZString QanZString::RemoveTrailingSeparator(const char* path, int32_t codePage)
{
    QanZString r(path, INT32_MAX, codePage);
    const size_t length = path ? std::strlen(path) : 0;
    if (length >= 2 && path[length - 1] == '/')
        return r.Left(static_cast<int32_t>(length - 1));
    return r;
}

// A marked path (0x01 + encoded form) holds '/' only as itself, and UTF-8 never
// uses a byte below 0x80 inside a character: both are checked byte by byte, with
// no conversion that could fail and leave an empty path.
QanZString QanZString::AddTrailingBackslash(const char* path, int32_t codePage)
{
    QanZString r(path, INT32_MAX, codePage);
    const size_t length = path ? std::strlen(path) : 0;
    if (length > 1 && path[length - 1] != '/')
        r += '/';
    return r;
}

QanZString QanZString::GetFileName(const char* path, bool withoutExtension, int32_t codePage)
{
    const QanZString trimmed = RemoveTrailingSeparator(path, codePage);
    QanZString name(FindFileName(trimmed.m_Text, codePage), INT32_MAX, codePage);
    if (!withoutExtension)
        return name;
    const int32_t dot = name.ReverseFind('.');
    if (dot != -1 && dot < name.GetLength() - 1)
        return name.Left(dot);
    return name;
}

QanZString QanZString::GetFileExtension(const char* path, bool withDot, int32_t codePage)
{
    QanZString result(static_cast<const char*>(nullptr), 0, codePage);
    const QanZString name = GetFileName(path, false, kCodePageAnsi);
    const int32_t dot = name.ReverseFind('.');
    if (dot == -1 || dot >= name.GetLength() - 1)
        return result;
    // Converted before the dot goes in, so that a failure leaves no lone ".".
    QanZString extension(static_cast<const char*>(nullptr), 0, codePage);
    if (extension.Append(name.Mid(dot + 1)) != 0)
        return result;
    if (withDot)
        result += '.';
    result += extension;
    return result;
}

// ---------------------------------------------------------------------------
// Code-page conversions

int16_t QanZString::SetUnicode(const char16_t* text, bool failOnLoss, int32_t codePage)
{
    if (!text) {
        Empty();
        return 0;
    }
    const size_t n = std::char_traits<char16_t>::length(text);
    if (n == 0) {
        Empty();
        return 0;
    }
    // 6 bytes per unit hold UTF-8, UTF-7, GB18030 and the encoded form.
    size_t capacity;
    if (__builtin_mul_overflow(n, size_t{6}, &capacity) || capacity > static_cast<size_t>(INT32_MAX) - 6)
        return -1;
    capacity += 6;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[capacity]);
    if (!buffer)
        return -1;
    const int16_t rc = QanZUnicode::WideToMultiByte(text, buffer.get(), static_cast<int32_t>(capacity), failOnLoss,
                                                    codePage, 0);
    if (rc != 0)
        return rc;
    *this = buffer.get();
    return 0;
}

int16_t QanZString::SetUnicodeEncoded(const char16_t* text)
{
    if (!text) {
        Empty();
        return 0;
    }
    const std::string encoded = EncodeBody(text);
    QanZSemaphoreX::ScopedLock guard(&m_Lock, QANZ_HERE);
    ReplaceLocked(encoded.data(), encoded.size());
    return 0;
}

int16_t QanZString::SetUnicodeWithCodePage(const char16_t* text, bool strict, int32_t codePage)
{
    if (codePage == kCodePageEncoded) {
        SetCodePage(kCodePageEncoded);
        return SetUnicodeEncoded(text);
    }
    const int16_t rc = SetUnicode(text, strict, codePage);
    SetCodePage(codePage);
    return rc;
}

QanZString QanZString::ConvertCodePage(int32_t target, int32_t source, int16_t* error) const
{
    QanZString result(*this);
    int32_t effectiveSource = source == kCodePageNotSet ? GetCodePage() : source;
    if (effectiveSource == kCodePageNotSet)
        effectiveSource = kCodePageAnsi;
    int16_t rc = 0;
    if (target != kCodePageNotSet && !SameCodePage(target, effectiveSource, result.m_Text)) {
        QanZUnicode wide;
        rc = wide.SetString(result.m_Text, effectiveSource);
        if (rc == 0)
            rc = result.SetUnicodeWithCodePage(wide.GetText(), true, target);
        result.SetCodePage(target);
    }
    if (error)
        *error = rc;
    return result;
}

int16_t QanZString::SetConverted(int32_t targetCodePage, const char* text, int32_t sourceCodePage, bool strict)
{
    if (SameCodePage(targetCodePage, sourceCodePage, text) || sourceCodePage == kCodePageNotSet) {
        *this = text;
        return 0;
    }
    if (targetCodePage == kCodePageNotSet) {
        SetCodePage(sourceCodePage);
        *this = text;
        return 0;
    }
    QanZUnicode wide;
    int16_t rc = wide.SetString(text, sourceCodePage);
    if (rc != 0)
        return rc;
    rc = targetCodePage == kCodePageEncoded ? SetUnicodeEncoded(wide.GetText())
                                             : SetUnicode(wide.GetText(), strict, targetCodePage);
    if (rc != 0)
        return rc;
    SetCodePage(targetCodePage);
    return 0;
}

int16_t QanZString::SetFromEncoded(const char* markedText, int32_t targetCodePage)
{
    QanZUnicode wide;
    int16_t rc = wide.SetEncodedString(markedText);
    if (rc != 0)
        return rc;
    if (targetCodePage == kCodePageEncoded) {
        *this = markedText;
    } else {
        rc = SetUnicode(wide.GetText(), true, targetCodePage);
        if (rc != 0)
            return rc;
    }
    SetCodePage(targetCodePage);
    return 0;
}

int16_t QanZString::SetEncodedFromCodePage(const char* text, int32_t codePage)
{
    QanZUnicode wide;
    const int16_t rc = wide.SetString(text, codePage);
    if (rc != 0)
        return rc;
    return SetUnicodeEncoded(wide.GetText());
}

int16_t QanZString::SetFromEncodedText(const char* encoded, int32_t flags, int32_t codePage)
{
    QanZUnicode wide;
    const int16_t rc = wide.DecodeEncodedBody(encoded);
    if (rc != 0)
        return rc;
    return SetUnicode(wide.GetText(), flags != 0, codePage);
}
