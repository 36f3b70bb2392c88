#include "qanbasiclibs/qany/path/QanYPathSpec.h"

#include <cstring>

#include "qanbasiclibs/qanz/core/QanZUnicode.h"
#include "qanbasiclibs/qany/path/QanYPathSpecText.h"

std::atomic<int32_t> QanYPathSpecDefaultCodePage{QanZString::kCodePageAnsi};

// ---------------------------------------------------------------------------
// QanYPathSpecUnicode

QanYPathSpecUnicode::QanYPathSpecUnicode() : m_CodePage(QanYPathSpecDefaultCodePage.load(std::memory_order_relaxed))
{
}

QanYPathSpecUnicode::QanYPathSpecUnicode(const QanYPathSpecUnicode& other)
    : QanZUnicodeTypeDefine(), m_CodePage(other.m_CodePage.load(std::memory_order_relaxed)),
      m_CodePageFixed(other.m_CodePageFixed.load(std::memory_order_relaxed))
{
}

QanYPathSpecUnicode& QanYPathSpecUnicode::operator=(const QanYPathSpecUnicode& other)
{
    m_CodePage.store(other.m_CodePage.load(std::memory_order_relaxed), std::memory_order_relaxed);
    m_CodePageFixed.store(other.m_CodePageFixed.load(std::memory_order_relaxed), std::memory_order_relaxed);
    return *this;
}

void QanYPathSpecUnicode::CopyCodePage(const QanYPathSpecUnicode& other)
{
    *this = other;
}

int32_t QanYPathSpecUnicode::GetCodePage() const
{
    if (!m_CodePageFixed.load(std::memory_order_relaxed)) {
        m_CodePage.store(QanYPathSpecDefaultCodePage.load(std::memory_order_relaxed), std::memory_order_relaxed);
        m_CodePageFixed.store(true, std::memory_order_relaxed);
    }
    return m_CodePage.load(std::memory_order_relaxed);
}

void QanYPathSpecUnicode::FixCodePage(int32_t codePage)
{
    m_CodePage.store(codePage, std::memory_order_relaxed);
    m_CodePageFixed.store(true, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------
// QanYPathSpecBase

void QanYPathSpecBase::CopyCodePage(const QanYPathSpecBase& other)
{
    QanYPathSpecUnicode::CopyCodePage(other);
}

// ---------------------------------------------------------------------------
// QanYPathSpecString

QanYPathSpecString::QanYPathSpecString() : m_Text(static_cast<const char*>(nullptr), 0, QanZString::kCodePageNotSet)
{
    m_Text.SetCodePage(GetCodePage());
}

QanYPathSpecString::QanYPathSpecString(const char* text) : QanYPathSpecString()
{
    SetString(text);
}

QanYPathSpecString::QanYPathSpecString(const QanYPathSpecString& other) : QanYPathSpecBase(other), m_Text(other.m_Text)
{
}

void QanYPathSpecString::Assign(const QanYPathSpecString& other)
{
    if (&other == this)
        return;
    CopyCodePage(other);
    m_Text = other.m_Text;
}

bool QanYPathSpecString::IsEqual(const QanYPathSpecString& other) const
{
    const QanZString a(m_Text);
    const QanZString b(other.m_Text);
    return std::strcmp(a.GetText(), b.GetText()) == 0;
}

bool QanYPathSpecString::IsNotEqual(const QanYPathSpecString& other) const
{
    return !IsEqual(other);
}

bool QanYPathSpecString::IsSet() const
{
    return !m_Text.IsEmpty();
}

QanZString QanYPathSpecString::GetString(int32_t maxLen) const
{
    const int32_t codePage = GetCodePage();
    QanZString result(static_cast<const char*>(nullptr), 0, QanZString::kCodePageNotSet);
    result.SetCodePage(codePage);
    const QanZString text(m_Text);
    QanYPathSpecNativeSet(result, text.GetText());
    if (maxLen >= 0)
        return result.Left(QanYPathSpecCutLength(result.GetText(), maxLen, codePage));
    return result;
}

int16_t QanYPathSpecString::SetString(const char* text)
{
    if (!text)
        m_Text.Empty();
    else
        m_Text = text;
    return 0;
}

int16_t QanYPathSpecString::GetText(QanZString& out) const
{
    out = m_Text;
    return 0;
}

QanZString QanYPathSpecString::GetTextCopy() const
{
    return QanZString(m_Text);
}

int16_t QanYPathSpecString::SetStringRaw(const char* text)
{
    if (!text)
        m_Text.Empty();
    else
        m_Text = text;
    m_Text.SetCodePage(GetCodePage());
    return 0;
}

int16_t QanYPathSpecString::SetText(const QanZString& text, const bool& convert)
{
    if (text.IsEmpty()) {
        m_Text.Empty();
        return 0;
    }
    m_Text = text;
    if (!convert)
        FixCodePage(m_Text.GetCodePage());
    return 0;
}

int16_t QanYPathSpecString::SetDirString(const char* text)
{
    const int16_t rc = QanZUnicode::IsEncodedString(text) ? SetStringRaw(text) : QanYPathSpecString::SetString(text);
    if (rc != 0)
        return rc;
    const int32_t n = m_Text.GetLength();
    if (n > 0 && m_Text.GetAt(n - 1) != '/')
        m_Text += '/';
    return 0;
}

std::u16string& QanYPathSpecString::GetStringW(std::u16string& out, int32_t maxLen) const
{
    const QanZString text = GetString(maxLen);
    if (QanYPathSpecTextToWide(text.GetText(), GetCodePage(), &out) != 0)
        out.clear();
    return out;
}

// ---------------------------------------------------------------------------
// Free helpers

int16_t QanYPathSpecSlashSet(QanZString& target, const char* text)
{
    target = text ? text : "";
    return 0;
}

int16_t QanYPathSpecSlashAssign(QanZString& target, const QanZString& text)
{
    target = text;
    return 0;
}

int16_t QanYPathSpecNativeSet(QanZString& target, const char* text)
{
    target = text ? text : "";
    const int32_t n = target.GetLength();
    if (n > 1 && target.GetAt(n - 1) == '/')
        target = target.Left(n - 1);
    return 0;
}

QanZString QanYPathSpecWithTrailingSlash(const QanZString& text)
{
    QanZString result(text);
    const int32_t n = result.GetLength();
    if (n > 0 && result.GetAt(n - 1) != '/')
        result += '/';
    return result;
}

int32_t QanYPathSpecFindLastDot(const char* text)
{
    const char* p = text ? std::strrchr(text, '.') : nullptr;
    return p ? static_cast<int32_t>(p - text) : -1;
}

int32_t QanYPathSpecFindLastSlash(const char* text)
{
    const char* p = text ? std::strrchr(text, '/') : nullptr;
    return p ? static_cast<int32_t>(p - text) : -1;
}

bool QanYPathSpecIsAbsolutePath(const char* text)
{
    return text && text[0] == '/';
}

uint8_t QanYPathSpecHexDigitValue(const char* p)
{
    if (!p)
        return 255;
    const char c = *p;
    if (c >= '0' && c <= '9')
        return static_cast<uint8_t>(c - '0');
    if (c >= 'A' && c <= 'Z')
        return static_cast<uint8_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'z')
        return static_cast<uint8_t>(c - 'a' + 10);
    return 255;
}

int QanYPathSpecCompareNoCase(const char* a, const char* b)
{
    const auto* p = reinterpret_cast<const unsigned char*>(a ? a : "");
    const auto* q = reinterpret_cast<const unsigned char*>(b ? b : "");
    for (;; ++p, ++q) {
        const int x = (*p >= 'A' && *p <= 'Z') ? *p + 32 : *p;
        const int y = (*q >= 'A' && *q <= 'Z') ? *q + 32 : *q;
        if (x != y || x == 0)
            return x - y;
    }
}
