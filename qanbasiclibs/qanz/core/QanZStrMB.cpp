#include "qanbasiclibs/qanz/core/QanZStrMB.h"

#include <cstring>

namespace {

const uint8_t* Bytes(const char* text)
{
    return reinterpret_cast<const uint8_t*>(text);
}

// Steps of one character: 2 at a lead byte followed by a byte, else 1.
int32_t Step(const uint8_t* p)
{
    return QanZIsLeadByteMB(p[0]) && p[1] != 0 ? 2 : 1;
}

int32_t Weight(uint8_t c)
{
    if (c < 32)
        return c;
    if (c >= 'a' && c <= 'z')
        return 0x4000 + c - 'a' + 'A';
    if (c >= 'A' && c <= 'Z')
        return 0x4000 + c;
    if (c >= '0' && c <= '9')
        return 0x2000 + c;
    return 0x1000 + c;
}

// Position of the character that holds byte position, and whether it is a
// double-byte character; false beyond the text.
bool CharacterAt(const char* text, int32_t position, int32_t* start, bool* wide)
{
    if (!text || position < 0)
        return false;
    const uint8_t* p = Bytes(text);
    for (int32_t i = 0; p[i] != 0;) {
        const int32_t n = Step(p + i);
        if (position < i + n) {
            *start = i;
            *wide = n == 2;
            return true;
        }
        i += n;
    }
    return false;
}

} // namespace

bool QanZIsLeadByteMB(uint8_t byte)
{
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

char* StrLowerMB(char* text)
{
    if (!text)
        return text;
    auto* p = reinterpret_cast<uint8_t*>(text);
    for (int32_t i = 0; p[i] != 0; i += Step(p + i))
        if (p[i] >= 'A' && p[i] <= 'Z')
            p[i] = static_cast<uint8_t>(p[i] + 32);
    return text;
}

char* StrUpperMB(char* text)
{
    if (!text)
        return text;
    auto* p = reinterpret_cast<uint8_t*>(text);
    for (int32_t i = 0; p[i] != 0; i += Step(p + i))
        if (p[i] >= 'a' && p[i] <= 'z')
            p[i] = static_cast<uint8_t>(p[i] - 32);
    return text;
}

int32_t StrFindCharMB(const char* text, char c)
{
    if (!text)
        return -1;
    const uint8_t* p = Bytes(text);
    for (int32_t i = 0; p[i] != 0;) {
        const int32_t n = Step(p + i);
        if (n == 1 && p[i] == static_cast<uint8_t>(c))
            return i;
        i += n;
    }
    return -1;
}

int32_t StrFindLastCharMB(const char* text, char c)
{
    if (!text)
        return -1;
    const uint8_t* p = Bytes(text);
    int32_t found = -1;
    for (int32_t i = 0; p[i] != 0;) {
        const int32_t n = Step(p + i);
        if (n == 1 && p[i] == static_cast<uint8_t>(c))
            found = i;
        i += n;
    }
    return found;
}

int32_t StrFindStrMB(const char* text, const char* pattern)
{
    if (!text || !pattern)
        return -1;
    const size_t length = std::strlen(pattern);
    const uint8_t* p = Bytes(text);
    const size_t textLength = std::strlen(text);
    if (length == 0)
        return 0;
    const bool anyPosition = QanZIsLeadByteMB(Bytes(pattern)[0]);
    for (size_t i = 0; i + length <= textLength;) {
        if (std::memcmp(p + i, pattern, length) == 0)
            return static_cast<int32_t>(i);
        i += anyPosition ? 1 : static_cast<size_t>(Step(p + i));
    }
    return -1;
}

int32_t HasLeadByteAt(const char* text, int32_t position)
{
    int32_t start;
    bool wide;
    return CharacterAt(text, position, &start, &wide) && wide && start == position ? 1 : 0;
}

int32_t HasTrailByteAt(const char* text, int32_t position)
{
    int32_t start;
    bool wide;
    return CharacterAt(text, position, &start, &wide) && wide && start + 1 == position ? 1 : 0;
}

int32_t StrCompareNoCaseMB(const char* first, const char* second)
{
    const uint8_t* a = Bytes(first ? first : "");
    const uint8_t* b = Bytes(second ? second : "");
    for (size_t i = 0;; ++i) {
        if (a[i] == 0 || b[i] == 0)
            return a[i] == 0 ? (b[i] == 0 ? 0 : -1) : 1;
        if (a[i] == b[i]) {
            // The second byte of a double-byte character is compared as a byte.
            if (QanZIsLeadByteMB(a[i]) && a[i + 1] != 0 && b[i + 1] != 0) {
                ++i;
                if (a[i] != b[i])
                    return a[i] - b[i];
            }
            continue;
        }
        if (a[i] >= 0x80)
            return b[i] < 0x80 ? 1 : a[i] - b[i];
        if (b[i] >= 0x80)
            return -1;
        const int32_t d = Weight(a[i]) - Weight(b[i]);
        if (d != 0)
            return d;
    }
}
