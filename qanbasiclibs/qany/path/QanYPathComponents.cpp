#include "qanbasiclibs/qany/path/QanYPathComponents.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/CodePage.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"

namespace {

const std::u16string kRoot = u"/";
const std::u16string kDot = u"./";
const std::u16string kDotDot = u"../";

struct BasePath {
    QanZSemaphoreX lock;
    QanYPathComponents path;
};

BasePath& Base()
{
    static BasePath* base = new BasePath;
    return *base;
}

QanYPathComponents CopyOfBase()
{
    BasePath& base = Base();
    QanZSemaphoreX::ScopedLock guard(&base.lock, QANZ_HERE);
    return base.path;
}

} // namespace

QanYPathComponents::QanYPathComponents(const char16_t* text, bool normalise)
{
    Parse(text);
    if (normalise)
        Normalise();
}

QanYPathComponents::QanYPathComponents(const QanYPathComponents& base, const QanYPathComponents& other)
    : QanYPathComponents(base)
{
    AppendPath(other);
}

QanYPathComponents::QanYPathComponents(const QanYPathComponents& base, const char16_t* text) : QanYPathComponents(base)
{
    AppendText(text);
}

bool QanYPathComponents::SetPath(const char16_t* text)
{
    Clear();
    Parse(text);
    return true;
}

void QanYPathComponents::Clear()
{
    m_Components.clear();
    m_FileName.clear();
}

void QanYPathComponents::Parse(const char16_t* text)
{
    if (!text)
        return;
    std::u16string piece;
    bool appended = false;
    for (const char16_t* p = text; *p; ++p) {
        piece += *p;
        if (*p != u'/')
            continue;
        if (piece.size() > 1 || m_Components.empty()) {
            m_Components.push_back(piece);
            appended = true;
        } else if (!appended) {
            // An absolute text replaces what the model held.
            m_Components.assign(1, kRoot);
            appended = true;
        }
        piece.clear();
    }
    if (piece == u".." || piece == u".")
        m_Components.push_back(piece + u'/');
    else if (!piece.empty())
        m_FileName = piece;
}

bool QanYPathComponents::Combine(const char16_t* text, bool normalise)
{
    Parse(text);
    if (normalise)
        Normalise();
    return true;
}

bool QanYPathComponents::AppendPath(const QanYPathComponents& other)
{
    std::u16string text = other.GetComponentsText(-1);
    text += other.m_FileName;
    return Combine(text.c_str(), true);
}

bool QanYPathComponents::AppendText(const char16_t* text)
{
    return AppendPath(QanYPathComponents(text, false));
}

void QanYPathComponents::NormaliseLexically()
{
    std::vector<std::u16string> kept;
    kept.reserve(m_Components.size());
    for (size_t i = 0; i < m_Components.size(); ++i) {
        const std::u16string& c = m_Components[i];
        if (c == kDot && i != 0)
            continue;
        if (c == kDotDot && !kept.empty()) {
            if (kept.back() == kRoot)
                continue; // the parent of the root is the root
            if (kept.back() != kDotDot && kept.back() != kDot) {
                kept.pop_back();
                continue;
            }
        }
        kept.push_back(c);
    }
    m_Components = std::move(kept);
}

void QanYPathComponents::Normalise()
{
    NormaliseLexically();
    if (IsRooted())
        return;
    QanYPathComponents resolved = CopyOfBase();
    if (!resolved.IsRooted())
        return;
    resolved.AppendPath(*this);
    *this = std::move(resolved);
}

void QanYPathComponents::MakeFileNameAFolder()
{
    if (m_Components.empty())
        m_Components.push_back(kRoot);
    if (!m_FileName.empty()) {
        m_Components.push_back(m_FileName + u'/');
        m_FileName.clear();
    }
}

const char16_t* QanYPathComponents::GetFileName() const
{
    return m_FileName.empty() ? nullptr : m_FileName.c_str();
}

const char16_t* QanYPathComponents::GetComponent(int32_t index) const
{
    if (index < 0 || index >= GetComponentCount())
        return nullptr;
    return m_Components[static_cast<size_t>(index)].c_str();
}

bool QanYPathComponents::IsRooted() const
{
    return !m_Components.empty() && m_Components.front() == kRoot;
}

bool QanYPathComponents::IsRootedFile() const
{
    return IsRooted() && !m_FileName.empty();
}

const std::u16string& QanYPathComponents::GetText(int32_t n) const
{
    return GetComponentsText(n);
}

const std::u16string& QanYPathComponents::GetComponentsText(int32_t n) const
{
    std::u16string text;
    const size_t count = n < 0 ? m_Components.size() : std::min(m_Components.size(), static_cast<size_t>(n));
    for (size_t i = 0; i < count; ++i)
        text += m_Components[i];
    m_Scratch = std::move(text);
    return m_Scratch;
}

const std::u16string& QanYPathComponents::GetFullText() const
{
    std::u16string text = GetComponentsText(-1);
    text += m_FileName;
    m_Scratch = std::move(text);
    return m_Scratch;
}

bool QanYPathComponents::SetBase(const char16_t* text)
{
    QanYPathComponents candidate;
    candidate.Parse(text);
    candidate.m_FileName.clear();
    candidate.NormaliseLexically();
    if (!candidate.IsRooted())
        return false;
    BasePath& base = Base();
    QanZSemaphoreX::ScopedLock guard(&base.lock, QANZ_HERE);
    base.path = std::move(candidate);
    return true;
}

std::u16string QanYPathComponents::GetBaseText()
{
    return CopyOfBase().GetComponentsText(-1);
}

std::unique_ptr<char[]> QanYWideToOem(const char16_t* text)
{
    if (!text)
        return nullptr;
    std::string narrow;
    bool usedDefault = false;
    if (!platform::codepage::fromUtf16(platform::codepage::multiByteCodePage(), text,
                                       std::char_traits<char16_t>::length(text), &narrow, &usedDefault,
                                       platform::codepage::kFailOnInvalidWide) ||
        usedDefault)
        return nullptr;
    std::unique_ptr<char[]> result(new char[narrow.size() + 1]);
    std::memcpy(result.get(), narrow.c_str(), narrow.size() + 1);
    return result;
}

std::unique_ptr<char16_t[]> QanYOemToWide(const char* text, int32_t* length)
{
    if (!text)
        return nullptr;
    std::u16string wide;
    if (!platform::codepage::toUtf16(platform::codepage::multiByteCodePage(), text, std::strlen(text), &wide,
                                     platform::codepage::kFailOnInvalidInput) ||
        wide.size() >= static_cast<size_t>(INT32_MAX))
        return nullptr;
    std::unique_ptr<char16_t[]> result(new char16_t[wide.size() + 1]);
    std::char_traits<char16_t>::copy(result.get(), wide.c_str(), wide.size() + 1);
    if (length)
        *length = static_cast<int32_t>(wide.size() + 1);
    return result;
}
