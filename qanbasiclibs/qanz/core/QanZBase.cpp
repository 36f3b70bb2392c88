#include "qanbasiclibs/qanz/core/QanZBase.h"

#include <cctype>
#include <clocale>
#include <cstring>
#include <limits>
#include <new>
#include <system_error>

#include "qanbasiclibs/qanz/core/QanZList.h"
#include "qanbasiclibs/qanz/core/QanZMath.h"
#include "qanbasiclibs/qanz/core/QanZRandom.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/core/QanZTime.h"
#include "qanbasiclibs/qany/storage/QanZStorage.h"

#include <charconv>

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

const char* SkipBlanks(const char* p)
{
    while (*p && IsBlank(*p))
        ++p;
    return p;
}

// An integer as strtol reads it in base 10 (0 when there is none); ok tells
// whether digits were there. Out-of-range values saturate to int32.
int32_t ReadInt(const char* p, bool* ok)
{
    p = SkipBlanks(p);
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    int64_t v = 0;
    bool digits = false;
    for (; *p >= '0' && *p <= '9'; ++p) {
        digits = true;
        if (v <= INT64_C(1) << 40)
            v = v * 10 + (*p - '0');
    }
    if (ok)
        *ok = digits;
    if (negative)
        v = -v;
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

// "%x": blanks, optional sign, optional 0x, hex digits.
int32_t ReadHex(const char* p, bool* ok)
{
    p = SkipBlanks(p);
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && std::isxdigit(static_cast<unsigned char>(p[2])))
        p += 2;
    uint32_t v = 0;
    bool digits = false;
    for (;; ++p) {
        const uint8_t d = QanZString::HexDigitValue(p);
        if (d > 15)
            break;
        digits = true;
        v = v * 16 + d;
    }
    if (ok)
        *ok = digits;
    return static_cast<int32_t>(negative ? 0u - v : v);
}

// A real as atof reads it, in the C locale; 0 when there is none.
double ReadDouble(const char* p)
{
    p = SkipBlanks(p);
    if (*p == '+')
        ++p;
    double v = 0.0;
    const char* end = p + std::strlen(p);
    const auto result = std::from_chars(p, end, v);
    if (result.ec == std::errc::result_out_of_range) {
        // from_chars leaves v alone; atof gives infinity for a magnitude too
        // large and zero for one too small, which the exponent's sign tells.
        const char* e = p;
        while (e < result.ptr && *e != 'e' && *e != 'E')
            ++e;
        const bool tiny = e + 1 < result.ptr && e[1] == '-';
        const double magnitude = tiny ? 0.0 : std::numeric_limits<double>::infinity();
        return *p == '-' ? -magnitude : magnitude;
    }
    return result.ec == std::errc() ? v : 0.0;
}

// Up to max values from a comma-separated text, each read by read from the start
// of its item; answers how many were stored.
template <class T, class Read>
int32_t ParseCommaList(const char* text, T* out, int32_t max, Read read)
{
    if (!text || !out)
        return 0;
    int32_t i = 0;
    const char* p = text;
    while (i < max) {
        out[i++] = read(p);
        const char* comma = std::strchr(p, ',');
        if (!comma)
            break;
        p = comma + 1;
    }
    return i;
}

// Every value of a comma-separated text, read as in ParseCommaList, appended to
// the list as elements; answers how many were added (it stops short when memory
// runs out).
template <class T, class Read>
int32_t ParseCommaListToList(const char* text, QanZList* list, Read read)
{
    if (!text || !list)
        return 0;
    int32_t count = 0;
    for (const char* p = text;;) {
        auto* element = new (std::nothrow) QanZListElementTemplate<T>(read(p));
        if (!element)
            break;
        list->InsBottom(element);
        ++count;
        const char* comma = std::strchr(p, ',');
        if (!comma)
            break;
        p = comma + 1;
    }
    return count;
}

} // namespace

int16_t QanZSetNumericLocale()
{
    return std::setlocale(LC_NUMERIC, "C") ? 0 : -1;
}

int16_t QanZBaseInit()
{
    QanZSemaphoreX::InitLockSystem();
    int32_t now = 0;
    QanZGetTime32(&now);
    QanZSRand(static_cast<uint32_t>(now));
    for (int i = 0; i < 5; ++i)
        QanZRand();
    return QanZSetNumericLocale();
}

uint32_t QanZPowerOfTwoMask(uint32_t v)
{
    if (v < 2 || (v & (v - 1)) != 0)
        return 0;
    return v - 1;
}

int QanZFStat(int fd, struct stat* status)
{
    return ::fstat(fd, status);
}

int32_t QanZParseIntList(const char* text, int32_t* out, int32_t max)
{
    return ParseCommaList(text, out, max, [](const char* p) { return ReadInt(p, nullptr); });
}

int32_t QanZParseIntListWS(const char* text, int32_t* out, int32_t max)
{
    if (!text || !out)
        return 0;
    int32_t i = 0;
    const char* p = text;
    while (i < max) {
        bool ok = false;
        const int32_t v = ReadInt(p, &ok);
        if (!ok)
            break;
        out[i++] = v;
        const char* next = std::strchr(p, ' ');
        if (!next)
            next = std::strchr(p, '\t');
        if (!next)
            break;
        p = next + 1;
    }
    return i;
}

int32_t QanZParseHexList(const char* text, int32_t* out, int32_t max)
{
    return ParseCommaList(text, out, max, [](const char* p) { return ReadHex(p, nullptr); });
}

int32_t QanZParseDoubleList(const char* text, double* out, int32_t max)
{
    return ParseCommaList(text, out, max, [](const char* p) { return ReadDouble(p); });
}

int16_t QanZParseHex32(uint32_t* out, const char* text, int32_t length)
{
    if (!text)
        return -1;
    if (length < 0 || length > 8)
        length = 8;
    uint32_t v = 0;
    for (int32_t i = 0; i < length && text[i]; ++i) {
        const uint8_t d = QanZString::HexDigitValue(text + i);
        if (d > 15)
            return -1;
        v = v * 16 + d;
    }
    if (out)
        *out = v;
    return 0;
}

int32_t QanZParseIntListStr(const QanZString& text, int32_t* out, int32_t max)
{
    if (!out)
        return 0;
    const QanZString copy(text);
    const char* p = copy.GetText();
    if (!p)
        p = "";
    for (int32_t i = 0; i < max; ++i) {
        const char* comma = std::strchr(p, ',');
        out[i] = ReadInt(p, nullptr);
        if (!comma)
            return i + 1;
        p = comma + 1;
    }
    return max;
}

QanZParsedPoint QanZParsePoint(const QanZString& text, const QanZParsedPoint* fallback)
{
    int32_t v[2] = {0, 0};
    if (QanZParseIntListStr(text, v, 2) == 2)
        return {v[0], v[1]};
    return fallback ? *fallback : QanZParsedPoint{0, 0};
}

QanZRect* QanZParseRect(QanZRect* out, const QanZString& text, const QanZRect* fallback)
{
    int32_t v[4] = {0, 0, 0, 0};
    if (QanZParseIntListStr(text, v, 4) == 4)
        *out = QanZRect(v[0], v[1], v[2], v[3]);
    else
        *out = fallback ? *fallback : QanZRect();
    return out;
}

int32_t QanZParseIntListToList(const char* text, QanZList* list)
{
    return ParseCommaListToList<int32_t>(text, list, [](const char* p) { return ReadInt(p, nullptr); });
}

int32_t QanZParseDoubleListToList(const char* text, QanZList* list)
{
    return ParseCommaListToList<double>(text, list, [](const char* p) { return ReadDouble(p); });
}

QanZSharedCloneObject* QanZSharedCloneObject::CreateFor(intptr_t, intptr_t) const
{
    return nullptr;
}

QanZSharedClone::QanZSharedClone(const QanZSharedCloneObject& source) : m_Object(source.Clone()) {}

QanZSharedClone* QanZSharedClone::Create(const QanZSharedCloneObject& factory, intptr_t a, intptr_t b)
{
    QanZSharedCloneObject* object = factory.CreateFor(a, b);
    if (!object)
        return nullptr;
    auto* holder = new (std::nothrow) QanZSharedClone;
    if (!holder) {
        delete object;
        return nullptr;
    }
    holder->m_Object = object;
    return holder;
}

QanZSharedClone* QanZSharedClone::AddRef()
{
    ++m_Count;
    return this;
}

QanZSharedCloneObject* QanZSharedClone::GetForWrite(QanZSharedClone** holder)
{
    if (!holder || !*holder)
        return nullptr;
    QanZSharedClone* h = *holder;
    if (!h->m_Object || h->m_Count < 1)
        return nullptr;
    if (h->m_Count == 1)
        return h->m_Object;
    auto* own = new (std::nothrow) QanZSharedClone(*h->m_Object);
    if (!own)
        return nullptr;
    if (!own->m_Object) {
        delete own;
        return nullptr;
    }
    --h->m_Count;
    *holder = own;
    return own->m_Object;
}

int16_t QanZSharedClone::Release()
{
    if (m_Count < 1)
        return -1;
    if (m_Count >= 2) {
        --m_Count;
        return 0;
    }
    m_Count = 0;
    delete this;
    return 0;
}

void QanZSharedClone::DeleteObject()
{
    delete m_Object;
    m_Object = nullptr;
}

std::unique_ptr<uint8_t[]> QanZStorageBlock::Read(QanZStorage* storage) const
{
    if (!storage || m_Offset < 0 || m_Size <= 0)
        return nullptr;
    if (storage->Seek(m_Offset, QanZStorage::kSeekBegin) != 0)
        return nullptr;
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[static_cast<size_t>(m_Size)]);
    if (!block || storage->ReadBytes(block.get(), m_Size) != 0)
        return nullptr;
    return block;
}
