#include "platform/CodePage.h"

#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace platform::codepage {

namespace {

struct CodePageName {
    int32_t codePage;
    const char* name;
};

// Windows code page numbers and the names glibc's iconv knows them by.
constexpr CodePageName kCodePages[] = {
    {37, "IBM037"},       {437, "CP437"},        {775, "CP775"},        {850, "CP850"},
    {852, "CP852"},       {855, "CP855"},        {857, "CP857"},        {860, "CP860"},
    {861, "CP861"},       {862, "CP862"},        {863, "CP863"},        {864, "CP864"},
    {865, "CP865"},       {866, "CP866"},        {869, "CP869"},        {874, "CP874"},
    {932, "CP932"},       {936, "CP936"},        {949, "CP949"},        {950, "CP950"},
    {1250, "CP1250"},     {1251, "CP1251"},      {1252, "CP1252"},      {1253, "CP1253"},
    {1254, "CP1254"},     {1255, "CP1255"},      {1256, "CP1256"},      {1257, "CP1257"},
    {1258, "CP1258"},     {1361, "JOHAB"},       {10000, "MACINTOSH"},  {20127, "ASCII"},
    {20866, "KOI8-R"},    {20932, "EUC-JP"},     {21866, "KOI8-U"},     {28591, "ISO-8859-1"},
    {28592, "ISO-8859-2"}, {28593, "ISO-8859-3"}, {28594, "ISO-8859-4"}, {28595, "ISO-8859-5"},
    {28596, "ISO-8859-6"}, {28597, "ISO-8859-7"}, {28598, "ISO-8859-8"}, {28599, "ISO-8859-9"},
    {28603, "ISO-8859-13"}, {28605, "ISO-8859-15"}, {50220, "ISO-2022-JP"}, {51932, "EUC-JP"},
    {51949, "EUC-KR"},    {54936, "GB18030"},    {kUtf7, "UTF-7"},
};

const char* iconvName(int32_t codePage)
{
    for (const CodePageName& c : kCodePages)
        if (c.codePage == codePage)
            return c.name;
    return nullptr;
}

constexpr const char* kWideName = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

// Windows-1252 gives the five bytes that the standard leaves undefined the
// control characters of the same value, so every byte survives a round trip;
// glibc rejects them.
bool isCp1252Gap(uint32_t value)
{
    return value == 0x81 || value == 0x8D || value == 0x8F || value == 0x90 || value == 0x9D;
}

// iconv descriptors are costly to open and not shareable between threads: each
// thread keeps the few it used last.
class IconvCache {
public:
    ~IconvCache()
    {
        for (Entry& e : m_Entries)
            if (e.cd != invalid())
                iconv_close(e.cd);
    }

    iconv_t get(int32_t codePage, bool toWide)
    {
        for (Entry& e : m_Entries) {
            if (e.cd != invalid() && e.codePage == codePage && e.toWide == toWide) {
                iconv(e.cd, nullptr, nullptr, nullptr, nullptr);
                return e.cd;
            }
        }
        const char* name = iconvName(codePage);
        if (!name)
            return invalid();
        iconv_t cd = toWide ? iconv_open(kWideName, name) : iconv_open(name, kWideName);
        if (cd == invalid())
            return invalid();
        Entry& slot = m_Entries[m_Next];
        m_Next = (m_Next + 1) % m_Entries.size();
        if (slot.cd != invalid())
            iconv_close(slot.cd);
        slot = Entry{codePage, toWide, cd};
        return cd;
    }

    static iconv_t invalid() { return reinterpret_cast<iconv_t>(-1); }

private:
    struct Entry {
        int32_t codePage = 0;
        bool toWide = false;
        iconv_t cd = invalid();
    };
    std::array<Entry, 6> m_Entries{};
    size_t m_Next = 0;
};

IconvCache& cache()
{
    thread_local IconvCache c;
    return c;
}

// ---- UTF-8, our own code --------------------------------------------------

// Length of the well-formed UTF-8 sequence at p (at most n bytes), 0 when the
// bytes do not start one; *code receives the code point. *subpart receives the
// length of the longest valid prefix, which is replaced as one unit.
size_t decodeUtf8(const uint8_t* p, size_t n, char32_t* code, size_t* subpart)
{
    const uint8_t b = p[0];
    *subpart = 1;
    if (b < 0x80) {
        *code = b;
        return 1;
    }
    size_t need;
    uint8_t lo = 0x80, hi = 0xBF;
    char32_t c;
    if (b >= 0xC2 && b <= 0xDF) {
        need = 1;
        c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        need = 2;
        c = b & 0x0F;
        if (b == 0xE0)
            lo = 0xA0;
        else if (b == 0xED)
            hi = 0x9F; // no encoded surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        need = 3;
        c = b & 0x07;
        if (b == 0xF0)
            lo = 0x90;
        else if (b == 0xF4)
            hi = 0x8F;
    } else {
        return 0;
    }
    for (size_t i = 1; i <= need; ++i) {
        if (i >= n)
            return 0;
        const uint8_t t = p[i];
        const uint8_t l = i == 1 ? lo : 0x80;
        const uint8_t h = i == 1 ? hi : 0xBF;
        if (t < l || t > h)
            return 0;
        c = (c << 6) | (t & 0x3F);
        *subpart = i + 1;
    }
    *code = c;
    return need + 1;
}

bool utf8ToUtf16(const char* text, size_t length, std::u16string* out, int32_t flags)
{
    std::u16string result;
    result.reserve(length);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
    size_t i = 0;
    while (i < length) {
        char32_t c;
        size_t subpart;
        const size_t used = decodeUtf8(p + i, length - i, &c, &subpart);
        if (used == 0) {
            if (flags & kFailOnInvalidInput)
                return false;
            result.push_back(u'\uFFFD');
            i += subpart;
            continue;
        }
        if (c >= 0x10000) {
            c -= 0x10000;
            result.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            result.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            result.push_back(static_cast<char16_t>(c));
        }
        i += used;
    }
    out->append(result);
    return true;
}

bool utf16ToUtf8(const char16_t* text, size_t length, std::string* out, bool* usedDefault, int32_t flags)
{
    std::string result;
    result.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDFFF) {
            if (c <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
                ++i;
            } else {
                if (flags & kFailOnInvalidWide)
                    return false;
                if (usedDefault)
                    *usedDefault = true;
                c = 0xFFFD;
            }
        }
        if (c < 0x80) {
            result.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            result.push_back(static_cast<char>(0xC0 | (c >> 6)));
            result.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            result.push_back(static_cast<char>(0xE0 | (c >> 12)));
            result.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            result.push_back(static_cast<char>(0xF0 | (c >> 18)));
            result.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    out->append(result);
    return true;
}

// ---- Other code pages through iconv ----------------------------------------

bool iconvToUtf16(int32_t codePage, const char* text, size_t length, std::u16string* out, int32_t flags)
{
    iconv_t cd = cache().get(codePage, true);
    if (cd == IconvCache::invalid())
        return false;
    std::u16string result(length + 4, u'\0');
    char* in = const_cast<char*>(text);
    size_t inLeft = length;
    size_t produced = 0; // units written so far
    auto room = [&](size_t units) {
        if (result.size() - produced < units)
            result.resize(result.size() * 2 + units);
    };
    while (inLeft > 0) {
        room(8);
        char* o = reinterpret_cast<char*>(result.data() + produced);
        size_t oLeft = (result.size() - produced) * sizeof(char16_t);
        const size_t before = oLeft;
        const size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        produced += (before - oLeft) / sizeof(char16_t);
        if (r != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG)
            continue;
        // EILSEQ or EINVAL: the byte at `in` does not start a valid character.
        const uint8_t bad = static_cast<uint8_t>(*in);
        room(1);
        if (codePage == 1252 && isCp1252Gap(bad)) {
            result[produced++] = static_cast<char16_t>(bad);
        } else {
            if (flags & kFailOnInvalidInput)
                return false;
            result[produced++] = u'\uFFFD';
        }
        ++in;
        --inLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    result.resize(produced);
    out->append(result);
    return true;
}

bool iconvFromUtf16(int32_t codePage, const char16_t* text, size_t length, std::string* out, bool* usedDefault,
                    int32_t flags)
{
    iconv_t cd = cache().get(codePage, false);
    if (cd == IconvCache::invalid())
        return false;
    std::string result(length * 2 + 16, '\0');
    char* in = reinterpret_cast<char*>(const_cast<char16_t*>(text));
    size_t inLeft = length * sizeof(char16_t);
    size_t produced = 0;
    auto room = [&](size_t bytes) {
        if (result.size() - produced < bytes)
            result.resize(result.size() * 2 + bytes);
    };
    // Writes pending shift sequences so that the next byte is in the initial state.
    auto flush = [&]() {
        for (;;) {
            room(16);
            char* o = result.data() + produced;
            size_t oLeft = result.size() - produced;
            const size_t before = oLeft;
            const size_t r = iconv(cd, nullptr, nullptr, &o, &oLeft);
            produced += before - oLeft;
            if (r != static_cast<size_t>(-1) || errno != E2BIG)
                return;
        }
    };
    while (inLeft > 0) {
        room(16);
        char* o = result.data() + produced;
        size_t oLeft = result.size() - produced;
        const size_t before = oLeft;
        const size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        produced += before - oLeft;
        if (r != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG)
            continue;
        // The unit at `in` cannot be written in this code page, or is an
        // unpaired surrogate (EILSEQ), or a high surrogate ends the text (EINVAL).
        const char16_t* unit = reinterpret_cast<const char16_t*>(in);
        const size_t unitsLeft = inLeft / sizeof(char16_t);
        size_t skip = 1;
        bool lone = false;
        if (*unit >= 0xD800 && *unit <= 0xDBFF) {
            if (unitsLeft >= 2 && unit[1] >= 0xDC00 && unit[1] <= 0xDFFF)
                skip = 2;
            else
                lone = true;
        } else if (*unit >= 0xDC00 && *unit <= 0xDFFF) {
            lone = true;
        }
        if (lone && (flags & kFailOnInvalidWide))
            return false;
        flush();
        room(1);
        if (codePage == 1252 && isCp1252Gap(*unit)) {
            result[produced++] = static_cast<char>(*unit);
        } else {
            result[produced++] = '?';
            if (usedDefault)
                *usedDefault = true;
        }
        in += skip * sizeof(char16_t);
        inLeft -= skip * sizeof(char16_t);
    }
    flush();
    result.resize(produced);
    out->append(result);
    return true;
}

} // namespace

int32_t ansiCodePage()
{
    return kUtf8;
}

int32_t multiByteCodePage()
{
    return kUtf8;
}

bool isSupported(int32_t codePage)
{
    return codePage == kUtf8 || iconvName(codePage) != nullptr;
}

bool isLeadByte(int32_t codePage, uint8_t byte)
{
    switch (codePage) {
    case 932:
        return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    case 936:
    case 949:
    case 950:
        return byte >= 0x81 && byte <= 0xFE;
    case 1361:
        return (byte >= 0x84 && byte <= 0xD3) || (byte >= 0xD8 && byte <= 0xDE) || (byte >= 0xE0 && byte <= 0xF9);
    default:
        return false;
    }
}

bool toUtf16(int32_t codePage, const char* text, size_t length, std::u16string* out, int32_t flags)
{
    if (!out || (!text && length > 0))
        return false;
    if (codePage == kUtf8)
        return utf8ToUtf16(text, length, out, flags);
    return iconvToUtf16(codePage, text, length, out, flags);
}

bool fromUtf16(int32_t codePage, const char16_t* text, size_t length, std::string* out, bool* usedDefault,
               int32_t flags)
{
    if (!out || (!text && length > 0))
        return false;
    if (codePage == kUtf8)
        return utf16ToUtf8(text, length, out, usedDefault, flags);
    return iconvFromUtf16(codePage, text, length, out, usedDefault, flags);
}

} // namespace platform::codepage
