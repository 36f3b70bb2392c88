// Cache keys of engine objects and files, and the text form of a key.
#include <sys/stat.h>

#include <cstring>

#include "qanbasiclibs/qanz/colour/QanZColorNonlinear.h"
#include "qanbasiclibs/qanz/core/QanZCacheManKey.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/core/QanZUnicode.h"
#include "qanbasiclibs/qanz/math/QanZCnvPolyLine.h"
#include "qanbasiclibs/qanz/math/QanZFilterObject.h"

namespace {

constexpr char kAlphabet[] = "23456789ABCDEFGHJKLMNPQRSTUVWXYZ";
constexpr int kTextLength = 13;

// The 32-bit halves of a 64-bit value: the low one always, the high one too from
// 2^32 - 1 on.
void AddWide(QanZCacheManKey* key, uint64_t v)
{
    key->AddInt(static_cast<int32_t>(static_cast<uint32_t>(v)));
    if (v >= 0xFFFFFFFFull)
        key->AddInt(static_cast<int32_t>(static_cast<uint32_t>(v >> 32)));
}

} // namespace

QanZString QanZCacheManKey::ToString() const
{
    QanZString text;
    char* buffer = text.GetBuffer(kTextLength + 1);
    if (!buffer)
        return text;
    uint64_t v = GetValue();
    for (int i = kTextLength - 1; i >= 0; --i) {
        buffer[i] = kAlphabet[v % 32];
        v >>= 5;
    }
    buffer[kTextLength] = '\0';
    text.ReleaseBuffer(kTextLength);
    return text;
}

int16_t QanZCacheManKey::FromString(const char* text)
{
    if (!text)
        return -1;
    uint64_t v = 0;
    for (int i = 0; i < kTextLength; ++i) {
        if (text[i] == '\0')
            return -1;
        const char* at = std::strchr(kAlphabet, text[i]);
        if (!at)
            return -1;
        // 65 bits of text: the top one falls off the 64-bit value.
        v = v * 32 + static_cast<uint64_t>(at - kAlphabet);
    }
    m_Low.m_State = static_cast<uint32_t>(v);
    m_High.m_State = static_cast<uint32_t>(v >> 32);
    return 0;
}

void QanZCacheManKey::AddString(const char* text)
{
    if (!text)
        return;
    for (const char* p = text; *p; ++p)
        AddInt(static_cast<unsigned char>(*p));
}

void QanZCacheManKey::AddKeyOf(const QanZCnvPolyLine& curve)
{
    const QanZCacheManKey k = curve.GetCacheManKey();
    AddInt(static_cast<int32_t>(k.m_Low.m_State));
    AddInt(static_cast<int32_t>(k.m_High.m_State));
}

void QanZCacheManKey::AddNonlinear(const QanZColorNonlinear& set)
{
    if (set.CnvR.GetCount() < 2 && set.CnvG.GetCount() < 2 && set.CnvB.GetCount() < 2)
        return;
    // Copies: a curve computes its key on first use, and the set may be shared by
    // readers.
    const QanZCnvPolyLine curves[3] = {set.CnvR, set.CnvG, set.CnvB};
    for (const QanZCnvPolyLine& curve : curves)
        AddKeyOf(curve);
}

void QanZCacheManKey::AddFilter1D(const QanZFilterObject1D& kernel)
{
    const int32_t* taps = kernel.GetTaps();
    const int32_t count = kernel.GetLength();
    if (!taps || count < 2 || kernel.m_nDiv <= 0)
        return;
    AddInt(kernel.m_nDiv);
    AddInt(kernel.m_nCenter);
    for (int32_t i = 0; i < count; ++i)
        AddInt(taps[i]);
}

int16_t QanZString::MakeFileCacheKey(QanZCacheManKey* key) const
{
    const QanZString path(*this);
    const char* text = path.GetText();
    if (!key || !text || !*text)
        return -1;
    key->AddString(text);
    // A path in the marked UTF-16 form is queried by its UTF-8 spelling.
    QanZString narrow;
    const char* query = text;
    if (QanZUnicode::IsEncodedString(text)) {
        if (narrow.SetFromEncoded(text, kCodePageUtf8) != 0)
            return 0;
        query = narrow.GetText();
    }
    struct stat status;
    if (::stat(query, &status) != 0)
        return 0;
    AddWide(key, static_cast<uint64_t>(status.st_mtim.tv_sec));
    AddWide(key, static_cast<uint64_t>(status.st_size));
    return 0;
}
