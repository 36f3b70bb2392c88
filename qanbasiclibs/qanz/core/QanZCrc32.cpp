#include "qanbasiclibs/qanz/core/QanZCrc32.h"

#include <climits>
#include <cstring>
#include <mutex>

#include "qanbasiclibs/qanz/core/QanZString.h"

namespace {

uint32_t s_Table[256];
std::once_flag s_TableOnce;

void FillTable()
{
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        s_Table[i] = c;
    }
}

uint32_t Crc(const uint8_t* p, size_t n)
{
    QanZCrc32InitTable();
    uint32_t r = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i)
        r = s_Table[(r ^ p[i]) & 0xFF] ^ (r >> 8);
    return ~r;
}

int AsciiLower(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

} // namespace

void QanZCrc32InitTable()
{
    std::call_once(s_TableOnce, FillTable);
}

uint32_t QanZCrc32(const void* data, int32_t length)
{
    if (!data || length <= 0)
        return 0;
    return Crc(static_cast<const uint8_t*>(data), static_cast<size_t>(length));
}

uint32_t QanZCrc32String(const char* text)
{
    if (!text || !*text)
        return 0;
    return Crc(reinterpret_cast<const uint8_t*>(text), std::strlen(text));
}

int32_t QanZCompareTextNoCase(const char* a, const char* b)
{
    if (!a || !b)
        return INT32_MAX;
    // A text that cannot be read (a malformed marked text) is compared as it is.
    QanZString ea;
    QanZString eb;
    if (ea.SetEncodedFromCodePage(a, QanZString::kCodePageAnsi) != 0)
        ea = a;
    if (eb.SetEncodedFromCodePage(b, QanZString::kCodePageAnsi) != 0)
        eb = b;
    const unsigned char* pa = reinterpret_cast<const unsigned char*>(ea.GetText());
    const unsigned char* pb = reinterpret_cast<const unsigned char*>(eb.GetText());
    for (;; ++pa, ++pb) {
        const int ca = AsciiLower(*pa);
        const int cb = AsciiLower(*pb);
        if (ca != cb)
            return ca - cb;
        if (ca == 0)
            return 0;
    }
}
