#include "qanbasiclibs/qanz/core/QanZUnicode.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/CodePage.h"
#include "qanbasiclibs/qanz/core/QanZString.h"

namespace {

constexpr int32_t kFailed = 0; // no system code page

// The code page a conversion runs in: -1 is ANSI, -2 the library default (which
// fails while it is itself unset). 65530 stays: the caller handles it.
int32_t SystemCodePage(int32_t codePage)
{
    if (codePage == QanZString::kCodePageNotSet) {
        codePage = QanZDefaultCodePage.load(std::memory_order_relaxed);
        if (codePage == QanZString::kCodePageNotSet || codePage == QanZString::kCodePageDefault)
            return kFailed;
    }
    if (codePage == QanZString::kCodePageAnsi)
        return platform::codepage::ansiCodePage();
    return codePage;
}

bool IsGroupByte(char c, unsigned highNibble)
{
    return (static_cast<uint8_t>(c) & 0xF0) == highNibble;
}

void AppendFormat(std::string* out, const char* format, int value) __attribute__((format(printf, 2, 0)));
void AppendFormat(std::string* out, const char* format, int value)
{
    char text[32];
    const int n = std::snprintf(text, sizeof text, format, value);
    if (n > 0)
        out->append(text, static_cast<size_t>(n) < sizeof text ? static_cast<size_t>(n) : sizeof text - 1);
}

} // namespace

QanZUnicode::QanZUnicode() = default;

QanZUnicode::~QanZUnicode() = default;

bool QanZUnicode::IsEncodedString(const char* text)
{
    return text && text[0] == kMarker;
}

bool QanZUnicode::RoundUp(size_t units, int32_t* rounded) const
{
    const size_t step = static_cast<size_t>(m_GrowthStep);
    if (units > static_cast<size_t>(INT32_MAX) - step)
        return false;
    *rounded = static_cast<int32_t>((units + step - 1) / step * step);
    return true;
}

void QanZUnicode::Clear()
{
    DeleteFunc();
    m_Length = 0;
}

const char16_t* QanZUnicode::GetText() const
{
    return m_Length > 0 ? m_Data : nullptr;
}

int32_t QanZUnicode::CountEncodedChars(const char* body)
{
    if (!body)
        return 0;
    int32_t count = 0;
    for (const char* p = body; *p;) {
        if (count == INT32_MAX)
            return -1;
        ++count;
        if (static_cast<uint8_t>(*p) < 0x80) {
            ++p;
            continue;
        }
        // Each test stops at the terminator before reading beyond it.
        if (!IsGroupByte(p[0], 0x90) || !IsGroupByte(p[1], 0xA0) || !IsGroupByte(p[2], 0xE0) ||
            !IsGroupByte(p[3], 0xB0))
            return -1;
        p += 4;
    }
    return count;
}

int16_t QanZUnicode::DecodeEncodedBody(const char* body)
{
    if (!body) {
        Clear();
        return 0;
    }
    const int32_t count = CountEncodedChars(body);
    if (count < 0)
        return -1;
    const size_t units = static_cast<size_t>(count);
    const size_t needed = units + 2 > static_cast<size_t>(m_Length) + 1 ? units + 2 : static_cast<size_t>(m_Length) + 1;
    int32_t room = 0;
    if (!RoundUp(needed, &room))
        return -1;
    char16_t* work = m_Work.Alloc(room, true);
    if (!work)
        return -1;
    size_t n = 0;
    for (const char* p = body; *p; ++n) {
        const uint8_t b = static_cast<uint8_t>(*p);
        if (b < 0x80) {
            work[n] = b;
            ++p;
            continue;
        }
        work[n] =
            static_cast<char16_t>(((p[0] & 0x0F) << 12) | ((p[1] & 0x0F) << 8) | ((p[2] & 0x0F) << 4) | (p[3] & 0x0F));
        p += 4;
    }
    work[n] = u'\0';
    if (n == 0) {
        Clear();
        return 0;
    }
    int32_t capacity = 0;
    char16_t* text = RoundUp(n + 1, &capacity) ? Alloc(capacity, true) : nullptr;
    if (!text) {
        m_Length = 0;
        return -1;
    }
    std::memcpy(text, work, (n + 1) * sizeof(char16_t));
    m_Length = count;
    return 0;
}

int16_t QanZUnicode::SetEncodedString(const char* text)
{
    if (!text || !*text) {
        Clear();
        return 0;
    }
    if (!IsEncodedString(text))
        return kErrNotMarked;
    return DecodeEncodedBody(text + 1);
}

int16_t QanZUnicode::SetString(const char* text, int32_t codePage)
{
    if (!text) {
        Clear();
        return 0;
    }
    // A string tagged 65530 may hold the marked form: its marker is no character.
    if ((codePage == QanZString::kCodePageAnsi || codePage == QanZString::kCodePageEncoded) && IsEncodedString(text))
        return SetEncodedString(text);
    const size_t length = std::strlen(text);
    if (length == 0) {
        Clear();
        return 0;
    }
    // Two units per byte and the terminator bound every code page's output.
    if (length > (static_cast<size_t>(INT32_MAX) - 4) / 4)
        return -1;
    const int32_t units = static_cast<int32_t>(2 * length + 2);
    QanZBufferAligned<char16_t, 520> scratch;
    char16_t* wide = scratch.Alloc(units, true);
    if (!wide)
        return -1;
    int32_t count = 0;
    const int16_t rc = MultiByteToWide(text, wide, units * static_cast<int32_t>(sizeof(char16_t)), &count,
                                       codePage == QanZString::kCodePageNotSet ? QanZString::kCodePageAnsi : codePage, 0);
    if (rc != 0)
        return rc;
    const size_t n = std::char_traits<char16_t>::length(wide);
    if (n == 0) {
        Clear();
        return 0;
    }
    int32_t capacity = 0;
    char16_t* out = RoundUp(n + 1, &capacity) ? Alloc(capacity, true) : nullptr;
    if (!out) {
        m_Length = 0;
        return -1;
    }
    std::memcpy(out, wide, (n + 1) * sizeof(char16_t));
    m_Length = static_cast<int32_t>(n);
    return 0;
}

int16_t QanZUnicode::MultiByteToWide(const char* text, char16_t* out, int32_t outBytes, int32_t* outCount,
                                     int32_t codePage, int32_t flags)
{
    if (!text || !out || outBytes < 0)
        return -1;
    const size_t capacity = static_cast<size_t>(outBytes) / 2;
    const int32_t system = SystemCodePage(codePage);
    if (system == kFailed)
        return -1;
    if (system == QanZString::kCodePageEncoded) {
        QanZUnicode decoded;
        if (decoded.DecodeEncodedBody(text) != 0)
            return -1;
        const size_t count = static_cast<size_t>(decoded.m_Length);
        if (count >= capacity)
            return -1;
        if (count > 0)
            std::memcpy(out, decoded.m_Data, count * sizeof(char16_t));
        out[count] = u'\0';
        if (outCount)
            *outCount = static_cast<int32_t>(count);
        return 0;
    }
    std::u16string wide;
    // The whole text with its terminator, as the count includes it.
    if (!platform::codepage::toUtf16(system, text, std::strlen(text) + 1, &wide, flags))
        return -1;
    const size_t count = wide.size();
    if (count < 1 || count >= capacity)
        return -1;
    std::memcpy(out, wide.data(), count * sizeof(char16_t));
    out[count] = u'\0';
    if (outCount)
        *outCount = static_cast<int32_t>(count);
    return 0;
}

int16_t QanZUnicode::WideToMultiByte(const char16_t* text, char* out, int32_t outBytes, bool strict,
                                     int32_t codePage, int32_t flags)
{
    if (!text || !out || outBytes < 0)
        return -1;
    const size_t capacity = static_cast<size_t>(outBytes);
    const int32_t system = SystemCodePage(codePage);
    if (system == kFailed)
        return -1;
    if (system == QanZString::kCodePageEncoded) {
        QanZString encoded;
        encoded.SetCodePage(QanZString::kCodePageEncoded);
        const int16_t rc = encoded.SetUnicodeEncoded(text);
        if (rc != 0)
            return rc;
        const size_t count = static_cast<size_t>(encoded.GetLength());
        if (count >= capacity)
            return -1;
        std::memcpy(out, encoded.GetText(), count);
        out[count] = '\0';
        return 0;
    }
    std::string narrow;
    bool usedDefault = false;
    const size_t length = std::char_traits<char16_t>::length(text) + 1;
    if (!platform::codepage::fromUtf16(system, text, length, &narrow, &usedDefault, flags))
        return -1;
    const size_t count = narrow.size();
    if (count < 1 || count >= capacity)
        return -1;
    // UTF-7 and UTF-8 hold every character; there is no loss to test.
    if (strict && usedDefault && system != platform::codepage::kUtf7 && system != platform::codepage::kUtf8)
        return -1;
    std::memcpy(out, narrow.data(), count);
    out[count] = '\0';
    return 0;
}

int16_t QanZUnicode::MakeEncodedString(QanZString* out, const char16_t* text)
{
    QanZString encoded;
    encoded.SetCodePage(QanZString::kCodePageEncoded);
    const int16_t rc = encoded.SetUnicodeEncoded(text);
    if (rc != 0 || !out)
        return rc;
    std::string marked(1, kMarker);
    marked += encoded.GetText();
    *out = marked.c_str();
    out->SetCodePage(QanZString::kCodePageEncoded);
    return 0;
}

// Nothing in the engine calls this: it documents what a code page holds.
int16_t QanZUnicode::MakeUpCharterCodeTable(QanZString* table, int32_t codePage, QanZString* special,
                                            bool* hasDoubleByte)
{
    if (!table)
        return -1;
    // Narrow bytes to UTF-16 units (without terminator); false on failure.
    auto toWide = [codePage](const char* bytes, std::u16string* units) {
        char16_t out[16];
        int32_t count = 0;
        if (MultiByteToWide(bytes, out, sizeof out, &count, codePage, 0) != 0)
            return false;
        units->assign(out, std::char_traits<char16_t>::length(out));
        return true;
    };
    auto toNarrow = [codePage](const std::u16string& units, std::string* bytes) {
        char out[32];
        if (WideToMultiByte(units.c_str(), out, sizeof out, false, codePage, 0) != 0)
            return false;
        bytes->assign(out);
        return true;
    };
    std::u16string wide;
    std::string narrow;
    if (!toWide("ABC", &wide) || !toNarrow(wide, &narrow) || narrow != "ABC")
        return -1;

    bool single[256] = {};
    int singleCount = 0;
    bool doubleByte = false;
    for (int i = 0x20; i <= 0xFF; ++i) {
        bool pairsPass = true;
        for (int j = 0x20; j <= 0xFF && pairsPass; ++j) {
            if (!single[j])
                continue;
            const char pair[3] = {static_cast<char>(i), static_cast<char>(j), '\0'};
            if (!toWide(pair, &wide) || wide.size() != 2 || !toNarrow(wide, &narrow) || narrow.empty() ||
                narrow[0] != pair[0])
                pairsPass = false;
        }
        if (!pairsPass) {
            doubleByte = true; // i opens two-byte characters
            continue;
        }
        const char one[2] = {static_cast<char>(i), '\0'};
        if (toWide(one, &wide) && wide.size() == 1 && toNarrow(wide, &narrow) && narrow == one) {
            single[i] = true;
            ++singleCount;
        }
    }

    std::string text = "QanZUnicode::MakeUpCharterCodeTable() : Generate charcter code table.\r\n";
    AppendFormat(&text, "CodePage=%d\r\n", codePage);
    text += "1 byte character ";
    for (int k = 0x20; k <= 0xFF; ++k) {
        if (!single[k] || (k > 0x20 && single[k - 1]))
            continue;
        int last = k;
        while (last < 0xFF && single[last + 1])
            ++last;
        AppendFormat(&text, "%02xH - ", k);
        AppendFormat(&text, "%02xH", last);
        if (last != 0xFF)
            text += ", ";
    }
    AppendFormat(&text, " Count=%d\r\n", singleCount);
    for (int k = 0x20; k <= 0xFF; ++k) {
        if (!single[k])
            continue;
        if (k == 0x20 || k == 0xFF || k % 16 == 0 || !single[k - 1])
            AppendFormat(&text, "%02x", k);
        else
            text += "  ";
    }
    text += "\r\n";
    for (int k = 0x20; k <= 0xFF; ++k) {
        if (!single[k])
            continue;
        text += static_cast<char>(k);
        text += ' ';
    }
    text += "\r\n";

    std::string specials;
    if (doubleByte) {
        int doubleCount = 0;
        text += "2 byte character\r\n__:";
        for (int n = 0x01; n <= 0xFF; ++n) {
            if (n == 0x01 || n == 0xFF || n % 16 == 0)
                AppendFormat(&text, "%02x", n);
            else
                text += "  ";
        }
        text += "\r\n";
        for (int m = 0x20; m <= 0xFF; ++m) {
            if (single[m])
                continue;
            AppendFormat(&text, "%02x:", m);
            for (int n = 0x01; n <= 0xFF; ++n) {
                const char pair[3] = {static_cast<char>(m), static_cast<char>(n), '\0'};
                if (toWide(pair, &wide) && wide.size() == 1 && toNarrow(wide, &narrow) && narrow == pair) {
                    text.append(pair, 2);
                    ++doubleCount;
                    if (n == 0x5C)
                        specials.append(pair, 2);
                } else {
                    text += "##";
                }
            }
            text += "\r\n";
        }
        AppendFormat(&text, "Total 2 byte character Count=%d\r\n", doubleCount);
    } else {
        for (int k = 0x82; k <= 0x9F; ++k)
            if (single[k])
                specials += static_cast<char>(k);
        text += "2 byte character is not exist.\r\n";
    }

    *table = text.c_str();
    table->SetCodePage(codePage);
    if (special) {
        *special = specials.c_str();
        special->SetCodePage(codePage);
    }
    if (hasDoubleByte)
        *hasDoubleByte = doubleByte;
    return 0;
}

int16_t QanZStringToCStringW(std::u16string* out, const QanZString& text, int32_t codePage)
{
    if (!out)
        return -1;
    out->clear();
    const QanZString copy(text); // taken under the string's lock
    const char* bytes = copy.GetText();
    if (codePage == QanZString::kCodePageAnsi && QanZUnicode::IsEncodedString(bytes))
        codePage = QanZString::kCodePageEncoded;
    QanZUnicode wide;
    int16_t rc;
    if (codePage == QanZString::kCodePageEncoded)
        rc = QanZUnicode::IsEncodedString(bytes) ? wide.SetEncodedString(bytes) : wide.DecodeEncodedBody(bytes);
    else
        rc = wide.SetString(bytes, codePage);
    if (rc != 0)
        return rc;
    if (wide.GetText())
        out->assign(wide.GetText(), static_cast<size_t>(wide.GetLength()));
    return 0;
}
