#include "qanbasiclibs/qanz/core/QanZStringEx2.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "platform/Thread.h"
#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qanz/core/QanZString.h"

namespace {

using Element = QanZStringEx2Element;

// Bytes booked for an element in the object-memory counter; its text is booked by
// the buffer.
constexpr unsigned kElementBytes = sizeof(QanZStringEx2Element);

int64_t Round(int64_t n, uint32_t unit)
{
    if (unit == 0)
        return n;
    return (n + unit - 1) / unit * unit;
}

int32_t LengthOf(const char* text)
{
    if (!text)
        return 0;
    const size_t n = std::strlen(text);
    return n > static_cast<size_t>(INT32_MAX - 1) ? -1 : static_cast<int32_t>(n);
}

// An element of the requested capacity, else one just large enough, else the
// empty text in the inline block (which needs no heap storage).
Element* MakeOrFallBack(int64_t capacity, const char* text, int32_t length)
{
    Element* e = Element::Make(Element::kAllocUnit, capacity, text, length);
    if (!e)
        e = Element::Make(Element::kAllocUnit, Round(int64_t{length} + 1, Element::kAllocUnit), text, length);
    if (!e)
        e = Element::Make(Element::kAllocUnit, Element::kAllocUnit, "", 0);
    return e;
}

// printf-style text sized to its output; null on a format error or when the
// storage cannot be had.
std::unique_ptr<char[]> FormatText(const char* fmt, va_list args, int32_t* length)
{
    *length = 0;
    if (!fmt)
        return nullptr;
    va_list measure;
    va_copy(measure, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, measure);
    va_end(measure);
    if (n < 0 || n >= INT32_MAX - 1)
        return nullptr;
    std::unique_ptr<char[]> text(new (std::nothrow) char[static_cast<size_t>(n) + 1]);
    if (!text)
        return nullptr;
    std::vsnprintf(text.get(), static_cast<size_t>(n) + 1, fmt, args);
    *length = n;
    return text;
}

void ReportFormatFailure(const char* fmt, int line, const char* function)
{
    QanZDebug::Assert(0, __FILE__, line, "QanZStringEx2: the text could not be formatted.", true, 0, fmt, function);
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

int32_t FoldAscii(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

} // namespace

// ---------------------------------------------------------------------------
// QanZStringEx2Element

QanZStringEx2Element::~QanZStringEx2Element()
{
    m_Buffer.DeleteFunc();
    m_Length = 0;
}

QanZStringEx2Element* QanZStringEx2Element::Make(uint32_t allocUnit, int64_t capacity, const char* text,
                                                 int32_t length)
{
    if (length < 0)
        return nullptr;
    capacity = std::max<int64_t>(capacity, int64_t{length} + 1);
    if (capacity > INT32_MAX)
        return nullptr;
    auto* e = new (std::nothrow) QanZStringEx2Element;
    if (!e)
        return nullptr;
    e->m_AllocUnit = allocUnit;
    char* data = e->m_Buffer.Alloc(static_cast<int32_t>(capacity), true);
    if (!data) {
        delete e;
        return nullptr;
    }
    if (length > 0)
        std::memcpy(data, text, static_cast<size_t>(length));
    data[length] = '\0';
    e->m_Length = length;
    return e;
}

int32_t QanZStringEx2Element::GetCapacity() const
{
    const int32_t valid = m_Buffer.m_ValidCount;
    return (valid >= 0 && valid <= m_Buffer.m_Count) ? valid : m_Buffer.m_Count;
}

int64_t QanZStringEx2Element::RoundCapacity(int64_t n) const
{
    return Round(n, m_AllocUnit);
}

const char* QanZStringEx2Element::GetText() const
{
    return m_Buffer.m_Data ? m_Buffer.m_Data : "";
}

int16_t QanZStringEx2Element::Regrow(int64_t newCapacity, int32_t keep, const char* tail, int32_t tailLength)
{
    if (newCapacity > INT32_MAX)
        return -1;
    // The old text and the tail go to a separate block first: the tail may lie in
    // the buffer that the new allocation releases, and a failed allocation puts
    // the old text back.
    const int32_t oldLength = m_Length;
    const size_t total = static_cast<size_t>(oldLength) + static_cast<size_t>(tailLength);
    std::unique_ptr<char[]> saved(new (std::nothrow) char[total + 1]);
    if (!saved)
        return -1;
    if (oldLength > 0)
        std::memcpy(saved.get(), GetText(), static_cast<size_t>(oldLength));
    if (tailLength > 0)
        std::memcpy(saved.get() + oldLength, tail, static_cast<size_t>(tailLength));
    const int32_t oldCapacity = GetCapacity();

    char* data = m_Buffer.Alloc(static_cast<int32_t>(newCapacity), true);
    if (!data) {
        data = oldCapacity > 0 ? m_Buffer.Alloc(oldCapacity, true) : nullptr;
        if (data) {
            std::memcpy(data, saved.get(), static_cast<size_t>(oldLength));
            data[oldLength] = '\0';
        } else {
            m_Length = 0;
        }
        return -1;
    }
    const char* text = keep > 0 ? saved.get() : saved.get() + oldLength;
    const int32_t length = keep + tailLength;
    std::memcpy(data, text, static_cast<size_t>(length));
    data[length] = '\0';
    m_Length = length;
    return 0;
}

int16_t QanZStringEx2Element::Append(const char* s)
{
    const int32_t add = LengthOf(s);
    if (add < 0)
        return -1;
    const int64_t need = int64_t{m_Length} + add + 1;
    if (need > INT32_MAX)
        return -1;
    if (GetCapacity() >= need) {
        char* data = m_Buffer.m_Data;
        if (!data)
            return -1;
        std::memmove(data + m_Length, s, static_cast<size_t>(add));
        m_Length += add;
        data[m_Length] = '\0';
        return 0;
    }
    return Regrow(RoundCapacity(need), m_Length, s, add);
}

int16_t QanZStringEx2Element::SetString(const char* s, int32_t len)
{
    if (!s)
        len = 0;
    else if (len < 0)
        len = LengthOf(s);
    if (len < 0 || len == INT32_MAX)
        return -1;
    if (GetCapacity() < len + 1)
        return Regrow(RoundCapacity(int64_t{len} + 1), 0, s, len);
    char* data = m_Buffer.m_Data;
    if (!data)
        return -1;
    if (len > 0)
        std::memmove(data, s, static_cast<size_t>(len));
    data[len] = '\0';
    m_Length = len;
    return 0;
}

// ---------------------------------------------------------------------------
// QanZStringEx2

QanZStringEx2::QanZStringEx2() : QanZStringEx2(static_cast<Element*>(nullptr)) {}

QanZStringEx2::QanZStringEx2(Element* element)
{
    if (!element)
        element = MakeOrFallBack(Element::kAllocUnit, "", 0);
    m_spText.Set(element, kElementBytes);
}

QanZStringEx2::QanZStringEx2(const char* text)
{
    int32_t length = LengthOf(text);
    if (length < 0)
        length = 0;
    m_spText.Set(MakeOrFallBack(Round(int64_t{length} + 1, Element::kAllocUnit), text, length), kElementBytes);
}

QanZStringEx2::QanZStringEx2(const QanZStringEx2& other) : QanZObjContents(other)
{
    m_spText = other.m_spText;
}

// The holders go in the reverse order of their declaration: the exposed
// elements, the pending edit, then the text.
QanZStringEx2::~QanZStringEx2() = default;

QanZStringEx2& QanZStringEx2::operator=(const QanZStringEx2& other)
{
    m_spText = other.m_spText;
    return *this;
}

QanZStringEx2& QanZStringEx2::operator=(const char* text)
{
    int32_t length = LengthOf(text);
    if (length < 0)
        return *this;
    QanZObjContainerLock handle = m_spText.GetLockedObj(false);
    AssignText(handle, text, length, Round(int64_t{length} + 1, Element::kAllocUnit));
    return *this;
}

void QanZStringEx2::AssignText(QanZObjContainerLock& handle, const char* text, int32_t len, int64_t capacity)
{
    Element* e = handle.Get<Element>();
    if (e->m_RefCount > 1) {
        Element* fresh = Element::Make(Element::kAllocUnit, capacity, text, len);
        if (fresh)
            QanZObjContainer<Element>::Attach(handle, fresh, kElementBytes);
        return;
    }
    e->SetString(text, len);
}

int16_t QanZStringEx2::Detach(QanZObjContainerLock& handle)
{
    Element* e = handle.Get<Element>();
    if (e->m_RefCount <= 1)
        return 0;
    Element* copy = Element::Make(e->m_AllocUnit, e->GetCapacity(), e->GetText(), e->m_Length);
    if (!copy)
        return -1;
    return QanZObjContainer<Element>::Attach(handle, copy, kElementBytes);
}

void QanZStringEx2::SetString(const char* p, int32_t len)
{
    if (p && len > 0) {
        // Both paths stop at a NUL, so the result does not depend on whether the
        // element happened to be shared, and no byte past a shorter text is read.
        const auto copy = static_cast<int32_t>(strnlen(p, static_cast<size_t>(len)));
        QanZObjContainerLock handle = m_spText.GetLockedObj(false);
        AssignText(handle, p, copy, Round(int64_t{len} + 1, Element::kAllocUnit));
        return;
    }
    m_spText.Set(MakeOrFallBack(Element::kAllocUnit, "", 0), kElementBytes);
}

void QanZStringEx2::SetPascalString(const unsigned char* p)
{
    if (!p) {
        SetString(nullptr, 0);
        return;
    }
    SetString(reinterpret_cast<const char*>(p + 1), p[0]);
}

void QanZStringEx2::AppendText(const char* text)
{
    QanZObjContainerLock handle = m_spText.GetLockedObj(false);
    if (Detach(handle) != 0)
        return;
    handle.Get<Element>()->Append(text);
}

QanZStringEx2& QanZStringEx2::operator+=(const QanZStringEx2& other)
{
    QanZObjContainerLock otherHandle;
    QanZObjContainerLock handle = m_spText.GetLockedObjWith(other.m_spText, otherHandle, false);
    // The source element stays readable after the detach: it is held by the
    // other string, whose holder stays locked, so nobody changes it in place.
    const Element* source = other.m_spText.Get();
    if (Detach(handle) != 0)
        return *this;
    handle.Get<Element>()->Append(source->GetText());
    return *this;
}

QanZStringEx2& QanZStringEx2::operator+=(const char* text)
{
    AppendText(text);
    return *this;
}

QanZStringEx2& QanZStringEx2::operator+=(char ch)
{
    const char text[2] = {ch, '\0'};
    AppendText(text);
    return *this;
}

QanZStringEx2 operator+(const QanZStringEx2& a, const QanZStringEx2& b)
{
    QanZStringEx2 result(a);
    result += b;
    return result;
}

QanZStringEx2 operator+(const QanZStringEx2& a, const char* b)
{
    QanZStringEx2 result(a);
    result += b;
    return result;
}

QanZStringEx2 operator+(const QanZStringEx2& a, char b)
{
    QanZStringEx2 result(a);
    result += b;
    return result;
}

QanZStringEx2 operator+(const char* a, const QanZStringEx2& b)
{
    QanZStringEx2 result(a);
    result += b;
    return result;
}

int32_t QanZStringEx2::GetLength() const
{
    QanZObjContainerLock handle = m_spText.GetLockedObj(false);
    return handle.Get<Element>()->m_Length;
}

char QanZStringEx2::GetAt(int32_t i) const
{
    if (i < 0)
        return '\0';
    QanZObjContainerLock handle = m_spText.GetLockedObj(false);
    const Element* e = handle.Get<Element>();
    return e->GetText()[std::min(i, e->m_Length)];
}

int32_t QanZStringEx2::Compare(const QanZStringEx2& other) const
{
    QanZObjContainerLock otherHandle;
    QanZObjContainerLock handle = m_spText.GetLockedObjWith(other.m_spText, otherHandle, false);
    // strcmp compares as unsigned bytes.
    return std::strcmp(handle.Get<Element>()->GetText(), other.m_spText.Get()->GetText());
}

int32_t QanZStringEx2::CompareNoCase(const char* text) const
{
    const auto* b = reinterpret_cast<const unsigned char*>(text ? text : "");
    QanZObjContainerLock handle = m_spText.GetLockedObj(false);
    const auto* a = reinterpret_cast<const unsigned char*>(handle.Get<Element>()->GetText());
    for (;; ++a, ++b) {
        const int32_t ca = FoldAscii(*a);
        const int32_t cb = FoldAscii(*b);
        if (ca != cb || ca == 0)
            return ca - cb;
    }
}

int32_t QanZStringEx2::Find(char ch) const
{
    QanZObjContainerLock handle = m_spText.GetLockedObj(false);
    const Element* e = handle.Get<Element>();
    const char* text = e->GetText();
    const void* hit = std::memchr(text, ch, static_cast<size_t>(e->m_Length));
    return hit ? static_cast<int32_t>(static_cast<const char*>(hit) - text) : -1;
}

int32_t QanZStringEx2::Find(const char* pattern) const
{
    const int32_t n = LengthOf(pattern);
    if (n <= 0)
        return -1;
    QanZObjContainerLock handle = m_spText.GetLockedObj(false);
    const Element* e = handle.Get<Element>();
    const char* text = e->GetText();
    for (int32_t i = 0; i + n <= e->m_Length; ++i) {
        if (std::memcmp(text + i, pattern, static_cast<size_t>(n)) == 0)
            return i;
    }
    return -1;
}

int32_t QanZStringEx2::ReverseFind(char ch) const
{
    QanZObjContainerLock handle = m_spText.GetLockedObj(false);
    const Element* e = handle.Get<Element>();
    const char* text = e->GetText();
    for (int32_t i = e->m_Length - 1; i >= 0; --i) {
        if (text[i] == ch)
            return i;
    }
    return -1;
}

int32_t QanZStringEx2::FindOneOf(const char* set) const
{
    if (!set || !*set)
        return -1;
    QanZObjContainerLock handle = m_spText.GetLockedObj(false);
    const Element* e = handle.Get<Element>();
    const char* text = e->GetText();
    for (int32_t i = 0; i < e->m_Length; ++i) {
        if (text[i] != '\0' && std::strchr(set, text[i]))
            return i;
    }
    return -1;
}

QanZStringEx2::operator const char*() const
{
    // One hold of the text holder across the exposure and the read: a writer
    // cannot slip a new, unexposed element in between, whose buffer a later
    // in-place change would free under the caller. The element itself is not
    // locked: only this holder changes it in place, and exposing takes other
    // elements' locks, which must not nest inside an element lock.
    QanZObjContainerLock handle(&m_spText, false, true, false);
    Element* e = handle.Get<Element>();
    if (m_spExposed.Get() != e) {
        m_spExposedPrev.Set(m_spExposed.Get(), 0);
        m_spExposed.Set(e, 0);
    }
    return e->GetText();
}

QanZStringEx2 QanZStringEx2::Left(int32_t n) const
{
    if (n <= 0)
        return QanZStringEx2();
    QanZObjContainerLock handle = m_spText.GetLockedObj(false);
    const Element* e = handle.Get<Element>();
    const auto copy = static_cast<int32_t>(strnlen(e->GetText(), static_cast<size_t>(std::min(n, e->m_Length))));
    return QanZStringEx2(MakeOrFallBack(Round(int64_t{n} + 1, Element::kAllocUnit), e->GetText(), copy));
}

QanZStringEx2 QanZStringEx2::Mid(int32_t first, int32_t count) const
{
    if (first <= 0)
        return Left(count);
    if (count <= 0)
        return QanZStringEx2();
    QanZObjContainerLock handle = m_spText.GetLockedObj(false);
    const Element* e = handle.Get<Element>();
    const int32_t start = std::min(first, e->m_Length);
    const char* from = e->GetText() + start;
    const auto copy = static_cast<int32_t>(strnlen(from, static_cast<size_t>(std::min(count, e->m_Length - start))));
    return QanZStringEx2(MakeOrFallBack(Round(int64_t{count} + 1, Element::kAllocUnit), from, copy));
}

QanZStringEx2 QanZStringEx2::Mid(int32_t first) const
{
    if (first <= 0)
        return *this;
    QanZObjContainerLock handle = m_spText.GetLockedObj(false);
    const Element* e = handle.Get<Element>();
    const int32_t start = std::min(first, e->m_Length);
    const int32_t copy = e->m_Length - start;
    return QanZStringEx2(MakeOrFallBack(Round(int64_t{copy} + 1, Element::kAllocUnit), e->GetText() + start, copy));
}

QanZStringEx2 QanZStringEx2::Right(int32_t n) const
{
    if (n <= 0)
        return QanZStringEx2();
    QanZObjContainerLock handle = m_spText.GetLockedObj(false);
    const Element* e = handle.Get<Element>();
    const int32_t copy = std::min(n, e->m_Length);
    return QanZStringEx2(MakeOrFallBack(Round(int64_t{copy} + 1, Element::kAllocUnit),
                                        e->GetText() + (e->m_Length - copy), copy));
}

void QanZStringEx2::Format(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    int32_t length = 0;
    std::unique_ptr<char[]> text = FormatText(fmt, args, &length);
    va_end(args);
    if (!text) {
        ReportFormatFailure(fmt, __LINE__, "QanZStringEx2::Format");
        return;
    }
    QanZObjContainerLock handle = m_spText.GetLockedObj(false);
    AssignText(handle, text.get(), length, Round(int64_t{length} + 1, Element::kAllocUnit));
}

void QanZStringEx2::AppendFormat(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    int32_t length = 0;
    std::unique_ptr<char[]> text = FormatText(fmt, args, &length);
    va_end(args);
    if (!text) {
        ReportFormatFailure(fmt, __LINE__, "QanZStringEx2::AppendFormat");
        return;
    }
    AppendText(text.get());
}

int32_t QanZStringEx2::Replace(const char* oldText, const char* newText)
{
    const int32_t oldLength = LengthOf(oldText);
    const int32_t newLength = LengthOf(newText ? newText : "");
    if (oldLength <= 0 || newLength < 0)
        return 0;
    if (!newText)
        newText = "";
    // The whole replacement runs under one hold of the text, so a concurrent
    // writer sees the text before or after it, never a mixture.
    QanZObjContainerLock handle = m_spText.GetLockedObj(false);
    const Element* e = handle.Get<Element>();
    const char* text = e->GetText();
    const int32_t length = e->m_Length;

    int32_t count = 0;
    for (int32_t c = 0; c + oldLength <= length;) {
        if (std::memcmp(text + c, oldText, static_cast<size_t>(oldLength)) == 0) {
            ++count;
            c += oldLength;
        } else {
            ++c;
        }
    }
    if (count == 0)
        return 0;
    const int64_t resultLength = int64_t{length} + int64_t{count} * (newLength - oldLength);
    if (resultLength >= INT32_MAX)
        return 0;
    Element* result = Element::Make(Element::kAllocUnit, Round(resultLength + 1, Element::kAllocUnit), "", 0);
    if (!result)
        return 0;
    char* out = result->GetData();
    int32_t c = 0;
    while (c < length) {
        if (c + oldLength <= length && std::memcmp(text + c, oldText, static_cast<size_t>(oldLength)) == 0) {
            std::memcpy(out, newText, static_cast<size_t>(newLength));
            out += newLength;
            c += oldLength;
        } else {
            *out++ = text[c++];
        }
    }
    *out = '\0';
    result->m_Length = static_cast<int32_t>(resultLength);
    QanZObjContainer<Element>::Attach(handle, result, kElementBytes);
    return count;
}

void QanZStringEx2::TrimBlanks(bool right, bool left)
{
    QanZObjContainerLock handle = m_spText.GetLockedObj(false);
    if (Detach(handle) != 0)
        return;
    Element* e = handle.Get<Element>();
    char* data = e->GetData();
    if (!data)
        return;
    int32_t n = e->m_Length;
    if (right) {
        while (n > 0 && IsBlank(data[n - 1]))
            --n;
        data[n] = '\0';
    }
    int32_t k = 0;
    if (left) {
        while (k < n && IsBlank(data[k]))
            ++k;
        if (k > 0)
            std::memmove(data, data + k, static_cast<size_t>(n - k) + 1);
    }
    e->m_Length = n - k;
}

void QanZStringEx2::TrimRight()
{
    TrimBlanks(true, false);
}

void QanZStringEx2::TrimLeft()
{
    TrimBlanks(false, true);
}

void QanZStringEx2::Trim()
{
    TrimBlanks(true, true);
}

char* QanZStringEx2::GetBuffer(int32_t n)
{
    if (n < 0 || n == INT32_MAX)
        return nullptr;
    Element* edit = nullptr;
    {
        QanZObjContainerLock handle = m_spText.GetLockedObj(false);
        const Element* e = handle.Get<Element>();
        edit = Element::Make(e->m_AllocUnit, std::max<int64_t>(int64_t{n} + 1, e->GetCapacity()), e->GetText(),
                             e->m_Length);
    }
    if (!edit)
        return nullptr;
    const uint32_t thread = platform::currentThreadId();
    QanZSemaphoreX::ScopedExLock guard(&m_spEdit.m_Lock, QANZ_HERE);
    if (!m_spEdit.Get() || m_EditThread == thread) {
        m_spEdit.Set(edit, kElementBytes);
        m_EditThread = thread;
        return edit->GetData();
    }
    if (!m_pOtherEdits)
        m_pOtherEdits.reset(new (std::nothrow) std::vector<PendingEdit>);
    if (!m_pOtherEdits) {
        delete edit;
        return nullptr;
    }
    for (PendingEdit& other : *m_pOtherEdits) {
        if (other.thread == thread) {
            other.element.Set(edit, kElementBytes);
            return edit->GetData();
        }
    }
    PendingEdit pending{thread, {}};
    pending.element.Set(edit, kElementBytes);
    m_pOtherEdits->push_back(pending);
    return edit->GetData();
}

void QanZStringEx2::ReleaseBuffer(int32_t len)
{
    // The caller's edit leaves the pending ones first: from here on this thread
    // holds it alone.
    QanZObjContainer<Element> edited;
    {
        const uint32_t thread = platform::currentThreadId();
        QanZSemaphoreX::ScopedExLock guard(&m_spEdit.m_Lock, QANZ_HERE);
        if (m_spEdit.Get() && m_EditThread == thread) {
            edited = m_spEdit;
            m_spEdit.Set(nullptr, 0);
            m_EditThread = 0;
        } else if (m_pOtherEdits) {
            for (size_t i = 0; i < m_pOtherEdits->size(); ++i) {
                if ((*m_pOtherEdits)[i].thread == thread) {
                    edited = (*m_pOtherEdits)[i].element;
                    m_pOtherEdits->erase(m_pOtherEdits->begin() + static_cast<std::ptrdiff_t>(i));
                    break;
                }
            }
        }
    }
    Element* e = edited.Get();
    if (!e)
        return;
    char* data = e->GetData();
    const int32_t capacity = e->GetCapacity();
    if (!data || capacity < 1)
        len = 0;
    // The terminator stays inside the buffer whatever length the caller gives or
    // leaves unterminated.
    else if (len < 0)
        len = static_cast<int32_t>(strnlen(data, static_cast<size_t>(capacity)));
    if (data) {
        len = std::min(len, capacity - 1);
        data[len] = '\0';
    }
    e->m_Length = len;
    // One container assignment: readers see the old text or the whole new one.
    m_spText = edited;
}

int16_t QanZStringEx2::TestCode()
{
    QanZDebug::TracePrintf("QanZStringEx2::TestCode()\n");
    const QanZString plain;
    const QanZStringEx2 extended;
    QanZDebug::TracePrintf("\tQanZStringEx2 - CString 互換性テスト\n");
    return -1;
}
