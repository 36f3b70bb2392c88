// Typed values of INI sections: the text forms of numbers, points, keywords and
// free text. Numbers are written and read in the C locale whatever the process's
// locale is.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZBase.h"
#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qany/storage/QanZIniFileIO.h"

namespace {

const QanZKeyword kBoolTable[] = {{"FALSE", 0}, {"TRUE", 1}, {nullptr, 0}};

// Like "%x": white space, a sign, an optional 0x and hexadecimal digits; false
// without digits. A number beyond 32 bits saturates.
bool ParseHex(const char* p, uint32_t* out)
{
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && QanZString::HexDigitValue(p + 2) < 16)
        p += 2;
    if (QanZString::HexDigitValue(p) >= 16)
        return false;
    uint64_t value = 0;
    for (; QanZString::HexDigitValue(p) < 16; ++p)
        value = std::min<uint64_t>(value * 16 + QanZString::HexDigitValue(p), 0xFFFFFFFFu);
    *out = negative ? static_cast<uint32_t>(0u - static_cast<uint32_t>(value)) : static_cast<uint32_t>(value);
    return true;
}

// Number of comma-separated elements in text: an upper bound for any read.
int64_t ElementCount(const char* text)
{
    int64_t n = 1;
    for (const char* p = text; *p; ++p)
        n += *p == ',';
    return n;
}

// Visits the comma-separated elements of text, at most count of them, in order;
// visit(element) answers false to stop without counting the element.
template <class Visit>
int32_t WalkElements(const char* text, int64_t count, Visit visit)
{
    int32_t taken = 0;
    const char* p = text;
    while (taken < count) {
        if (!visit(p))
            break;
        ++taken;
        const char* comma = std::strchr(p, ',');
        if (!comma)
            break;
        p = comma + 1;
    }
    return taken;
}

void AppendInt(std::string* text, int64_t value)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    text->append(buffer, result.ptr);
}

void AppendHex(std::string* text, uint32_t value)
{
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, 16);
    text->append(buffer, result.ptr);
}

// "%.<digits>g" in the C locale.
std::string FormatG(double value, int32_t digits)
{
    if (digits < 0)
        digits = 6; // a negative precision counts as none
    std::string buffer(static_cast<size_t>(digits) + 32, '\0');
    for (;;) {
        const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                          std::chars_format::general, digits);
        if (result.ec == std::errc()) {
            buffer.resize(static_cast<size_t>(result.ptr - buffer.data()));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

void AppendReal(std::string* text, double value)
{
    *text += FormatG(value, 15);
}

// Comma-separated values, each written by append.
template <class T, class Append>
std::string JoinValues(const T* values, int32_t count, Append append)
{
    std::string text;
    for (int32_t i = 0; i < count; ++i) {
        if (i > 0)
            text += ',';
        append(&text, values[i]);
    }
    return text;
}

// The first table entry whose name equals word without regard to ASCII case.
const QanZKeyword* FindInTable(const QanZKeyword* table, const char* word)
{
    const size_t length = word ? std::strlen(word) : 0;
    if (!table || length == 0)
        return nullptr;
    for (const QanZKeyword* entry = table; entry->m_Name; ++entry) {
        if (std::strlen(entry->m_Name) == length &&
            QanZString::StrNICmp(entry->m_Name, word, static_cast<int32_t>(length)) == 0)
            return entry;
    }
    return nullptr;
}

// The name of the first entry whose low byte is value, or null.
const char* NameOfValue(const QanZKeyword* table, uint8_t value)
{
    if (!table)
        return nullptr;
    for (const QanZKeyword* entry = table; entry->m_Name; ++entry) {
        if (static_cast<uint8_t>(entry->m_Value) == value)
            return entry->m_Name;
    }
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// Reading

int32_t QanZIniFileIOSection::ReadDoubles(const char* key, std::vector<double>* values, int64_t count)
{
    values->clear();
    QanZString text;
    if (count <= 0 || FindKey(key, &text, nullptr) != 0)
        return 0;
    values->resize(static_cast<size_t>(std::min(count, ElementCount(text.GetText()))));
    values->resize(static_cast<size_t>(
        QanZParseDoubleList(text.GetText(), values->data(), static_cast<int32_t>(values->size()))));
    return static_cast<int32_t>(values->size());
}

int32_t QanZIniFileIOSection::ReadInts(const char* key, std::vector<int32_t>* values, int64_t count)
{
    values->clear();
    QanZString text;
    if (count <= 0 || FindKey(key, &text, nullptr) != 0)
        return 0;
    values->resize(static_cast<size_t>(std::min(count, ElementCount(text.GetText()))));
    values->resize(static_cast<size_t>(
        QanZParseIntList(text.GetText(), values->data(), static_cast<int32_t>(values->size()))));
    return static_cast<int32_t>(values->size());
}

int32_t QanZIniFileIOSection::GetIntArray(const char* key, int32_t* values, int32_t count)
{
    std::vector<int32_t> read;
    if (!values || ReadInts(key, &read, count) == 0)
        return 0;
    std::copy(read.begin(), read.end(), values);
    return static_cast<int32_t>(read.size());
}

int32_t QanZIniFileIOSection::GetHexArray(const char* key, uint32_t* values, int32_t count)
{
    QanZString text;
    if (!values || count <= 0 || FindKey(key, &text, nullptr) != 0)
        return 0;
    int32_t i = 0;
    return WalkElements(text.GetText(), count, [values, &i](const char* p) {
        uint32_t value = 0;
        if (!ParseHex(p, &value))
            return false;
        values[i++] = value;
        return true;
    });
}

int32_t QanZIniFileIOSection::GetDoubleArray(const char* key, double* values, int32_t count)
{
    std::vector<double> read;
    if (!values || ReadDoubles(key, &read, count) == 0)
        return 0;
    std::copy(read.begin(), read.end(), values);
    return static_cast<int32_t>(read.size());
}

int32_t QanZIniFileIOSection::GetPointArray(const char* key, _QANZVECTOR2* points, int32_t count)
{
    std::vector<double> read;
    if (!points || ReadDoubles(key, &read, int64_t{2} * count) == 0)
        return 0;
    const int32_t n = static_cast<int32_t>(read.size() / 2);
    for (int32_t i = 0; i < n; ++i)
        points[i] = {read[2 * i], read[2 * i + 1]};
    return n;
}

int32_t QanZIniFileIOSection::GetPoint3Array(const char* key, _QANZVECTOR3* points, int32_t count)
{
    std::vector<double> read;
    if (!points || ReadDoubles(key, &read, int64_t{3} * count) == 0)
        return 0;
    const int32_t n = static_cast<int32_t>(read.size() / 3);
    for (int32_t i = 0; i < n; ++i)
        points[i] = {read[3 * i], read[3 * i + 1], read[3 * i + 2]};
    return n;
}

bool QanZIniFileIOSection::GetMatrix3x3(const char* key, double* matrix)
{
    std::vector<double> read;
    if (!matrix || ReadDoubles(key, &read, 9) != 9)
        return false;
    std::copy(read.begin(), read.end(), matrix);
    return true;
}

int32_t QanZIniFileIOSection::GetRectArray(const char* key, int32_t* values, int32_t count)
{
    return ReadIntGroups(key, values, count, 4);
}

int32_t QanZIniFileIOSection::GetIntPairArray(const char* key, int32_t* values, int32_t count)
{
    return ReadIntGroups(key, values, count, 2);
}

int32_t QanZIniFileIOSection::GetByteTripleArray(const char* key, uint8_t* values, int32_t count)
{
    return ReadIntGroups(key, values, count, 3);
}

template <class Store>
int32_t QanZIniFileIOSection::ReadKeywords(const char* key, const QanZKeyword* table, int32_t count, Store store)
{
    if (count <= 0)
        return 0;
    QanZString rest;
    if (FindKey(key, &rest, nullptr) != 0)
        return 0;
    int32_t stored = 0;
    while (stored < count) {
        const int p = rest.FindOneOf(" \t,");
        if (p == 0)
            break; // a separator where a name should begin ends the list
        QanZString word;
        if (p < 0) {
            word = rest;
            rest.Empty();
        } else {
            word = rest.Left(p);
            rest = rest.Mid(p + 1);
            rest.TrimLeft();
        }
        const QanZKeyword* entry = FindInTable(table, word.GetText());
        if (!entry) {
            // An empty word is the end of the text; any other word ends the list
            // early, and the names after it are lost.
            if (!word.IsEmpty())
                QanZDebug::TracePrintf("QanZIniFileIOSection::GetKeywordArray() : %s : \"%s\" is not a keyword; "
                                       "\"%s\" not read.\n",
                                       key, word.GetText(), rest.GetText());
            return stored;
        }
        store(stored++, entry->m_Value);
    }
    if (stored < count && !rest.IsEmpty())
        QanZDebug::TracePrintf("QanZIniFileIOSection::GetKeywordArray() : %s : \"%s\" not read.\n", key,
                               rest.GetText());
    return stored;
}

int32_t QanZIniFileIOSection::GetKeywordArray(const char* key, int32_t* values, const QanZKeyword* table,
                                              int32_t count)
{
    if (!values || !table)
        return 0;
    return ReadKeywords(key, table, count, [values](int32_t i, int32_t value) { values[i] = value; });
}

int32_t QanZIniFileIOSection::GetKeywordArray(const char* key, uint8_t* values, const QanZKeyword* table,
                                              int32_t count)
{
    if (!values || !table)
        return 0;
    return ReadKeywords(key, table, count,
                        [values](int32_t i, int32_t value) { values[i] = static_cast<uint8_t>(value); });
}

int32_t QanZIniFileIOSection::GetBool(const char* key, uint8_t* values, int32_t count)
{
    return GetKeywordArray(key, values, kBoolTable, count);
}

int16_t QanZIniFileIOSection::GetString(const QanZString& key, QanZString* text)
{
    QanZString value;
    if (!text || GetValue(key, &value, nullptr) != 0)
        return -1;
    std::string decoded;
    int16_t result = 0;
    for (const char* p = value.GetText(); *p; ++p) {
        if (*p != '%') {
            decoded += *p;
            continue;
        }
        const char next = p[1];
        if (next == '\0')
            break; // a lone '%' at the end is dropped
        ++p;
        if (next == '%')
            decoded += '%';
        else if (next == 'n')
            decoded += '\n';
        else if (next == 'r')
            decoded += '\r';
        else
            result = -1;
    }
    *text = value;
    *text = decoded.c_str();
    return result;
}

int16_t QanZIniFileIOSection::GetInt(const QanZString& key, int32_t* value)
{
    QanZString text;
    if (!value || GetValue(key, &text, nullptr) != 0)
        return -1;
    QanZParseIntList(text.GetText(), value, 1);
    return 0;
}

int16_t QanZIniFileIOSection::GetHex(const QanZString& key, uint32_t* value)
{
    QanZString text;
    if (!value || GetValue(key, &text, nullptr) != 0)
        return -1;
    uint32_t parsed = 0;
    if (!ParseHex(text.GetText(), &parsed))
        return -2;
    *value = parsed;
    return 0;
}

int16_t QanZIniFileIOSection::GetDouble(const QanZString& key, double* value)
{
    QanZString text;
    if (!value || GetValue(key, &text, nullptr) != 0)
        return -1;
    QanZParseDoubleList(text.GetText(), value, 1);
    return 0;
}

int16_t QanZIniFileIOSection::GetPoint(const QanZString& key, _QANZVECTOR2* point)
{
    QanZString text;
    if (!point || GetValue(key, &text, nullptr) != 0)
        return -1;
    double xy[2] = {};
    if (QanZParseDoubleList(text.GetText(), xy, 2) != 2)
        return -2;
    *point = {xy[0], xy[1]};
    return 0;
}

int16_t QanZIniFileIOSection::GetBool(const QanZString& key, uint8_t* value)
{
    return GetKeyword(key, value, kBoolTable);
}

int16_t QanZIniFileIOSection::GetKeyword(const QanZString& key, uint8_t* value, const QanZKeyword* table)
{
    QanZString text;
    if (!value || GetValue(key, &text, nullptr) != 0)
        return -1;
    return FindKeyword(value, table, text.GetText());
}

// ---------------------------------------------------------------------------
// Writing

template <class T, class Append>
int16_t QanZIniFileIOSection::SetJoined(const char* key, const T* values, int32_t count, int32_t index,
                                        Append append)
{
    if (count > 0 && !values)
        return -1;
    const std::string text = JoinValues(values, count, append);
    return SetValue(key, text.c_str(), index, true, kCodePageNone);
}

int16_t QanZIniFileIOSection::SetInt(const char* key, int32_t value, int32_t index)
{
    return SetIntArray(key, &value, 1, index);
}

int16_t QanZIniFileIOSection::SetIntArray(const char* key, const int32_t* values, int32_t count, int32_t index)
{
    return SetJoined(key, values, count, index, [](std::string* t, int32_t v) { AppendInt(t, v); });
}

int16_t QanZIniFileIOSection::SetHex(const char* key, uint32_t value, int32_t index)
{
    return SetHexArray(key, &value, 1, index);
}

int16_t QanZIniFileIOSection::SetHexArray(const char* key, const uint32_t* values, int32_t count, int32_t index)
{
    return SetJoined(key, values, count, index, [](std::string* t, uint32_t v) { AppendHex(t, v); });
}

int16_t QanZIniFileIOSection::SetDouble(const char* key, double value, int32_t index)
{
    return SetDoubleArray(key, &value, 1, index);
}

int16_t QanZIniFileIOSection::SetDoubleArray(const char* key, const double* values, int32_t count, int32_t index)
{
    return SetJoined(key, values, count, index, [](std::string* t, double v) { AppendReal(t, v); });
}

int16_t QanZIniFileIOSection::SetPoint(const char* key, const _QANZVECTOR2& point, int32_t index)
{
    return SetPointArray(key, &point, 1, index);
}

int16_t QanZIniFileIOSection::SetPointArray(const char* key, const _QANZVECTOR2* points, int32_t count,
                                            int32_t index)
{
    return SetJoined(key, points, count, index, [](std::string* t, const _QANZVECTOR2& p) {
        AppendReal(t, p.x);
        *t += ',';
        AppendReal(t, p.y);
    });
}

int16_t QanZIniFileIOSection::SetPoint3(const char* key, const _QANZVECTOR3& point, int32_t index)
{
    return SetPoint3Array(key, &point, 1, index);
}

int16_t QanZIniFileIOSection::SetPoint3Array(const char* key, const _QANZVECTOR3* points, int32_t count,
                                             int32_t index)
{
    return SetJoined(key, points, count, index, [](std::string* t, const _QANZVECTOR3& p) {
        AppendReal(t, p.x);
        *t += ',';
        AppendReal(t, p.y);
        *t += ',';
        AppendReal(t, p.z);
    });
}

int16_t QanZIniFileIOSection::SetMatrix3x3(const char* key, const double* matrix, int32_t index)
{
    if (!matrix)
        return -1;
    const _QANZVECTOR3 rows[3] = {{matrix[0], matrix[1], matrix[2]},
                                  {matrix[3], matrix[4], matrix[5]},
                                  {matrix[6], matrix[7], matrix[8]}};
    return SetPoint3Array(key, rows, 3, index);
}

int16_t QanZIniFileIOSection::SetRealList(const char* key, const double* values, int32_t count, int32_t index)
{
    if (count < 0 || (count > 0 && !values))
        return -1;
    std::string text;
    AppendInt(&text, count);
    for (int32_t i = 0; i < count; ++i) {
        text += ',';
        AppendReal(&text, values[i]);
    }
    return SetValue(key, text.c_str(), index, true, kCodePageNone);
}

int16_t QanZIniFileIOSection::SetRect(const char* key, const QanZRect& rect, int32_t index)
{
    const int32_t values[4] = {rect.left, rect.top, rect.right, rect.bottom};
    return SetIntArray(key, values, 4, index);
}

int16_t QanZIniFileIOSection::SetIntPair(const char* key, const int32_t* pair, int32_t index)
{
    return pair ? SetIntArray(key, pair, 2, index) : -1;
}

int16_t QanZIniFileIOSection::SetByteTriple(const char* key, const uint8_t* colour, int32_t index)
{
    if (!colour)
        return -1;
    const int32_t values[3] = {colour[0], colour[1], colour[2]};
    return SetIntArray(key, values, 3, index);
}

int16_t QanZIniFileIOSection::SetDoublePrec(const char* key, int32_t digits, double value, int32_t index)
{
    return SetDoubleArrayPrec(key, digits, &value, 1, index);
}

int16_t QanZIniFileIOSection::SetDoubleArrayPrec(const char* key, int32_t digits, const double* values,
                                                 int32_t count, int32_t index)
{
    QanZString real;
    return SetJoined(key, values, count, index, [&](std::string* t, double v) {
        FormatReal(&real, v, digits);
        *t += real.GetText();
    });
}

int16_t QanZIniFileIOSection::SetPointPrec(const char* key, int32_t digits, const _QANZVECTOR2& point,
                                           int32_t index)
{
    return SetPointArrayPrec(key, digits, &point, 1, index);
}

int16_t QanZIniFileIOSection::SetPointArrayPrec(const char* key, int32_t digits, const _QANZVECTOR2* points,
                                                int32_t count, int32_t index)
{
    QanZString real;
    return SetJoined(key, points, count, index, [&](std::string* t, const _QANZVECTOR2& p) {
        FormatReal(&real, p.x, digits);
        *t += real.GetText();
        *t += ',';
        FormatReal(&real, p.y, digits);
        *t += real.GetText();
    });
}

int16_t QanZIniFileIOSection::SetBool(const char* key, bool value, int32_t index)
{
    const uint8_t byte = value ? 1 : 0;
    return SetKeywordArray(key, &byte, 1, kBoolTable, index);
}

int16_t QanZIniFileIOSection::SetBoolArray(const char* key, const uint8_t* values, int32_t count, int32_t index)
{
    if (count <= 0 || !values)
        return -1;
    std::vector<uint8_t> normalised(values, values + count);
    for (uint8_t& v : normalised)
        v = v != 0 ? 1 : 0;
    return SetKeywordArray(key, normalised.data(), count, kBoolTable, index);
}

int16_t QanZIniFileIOSection::SetKeywordArray(const char* key, const uint8_t* values, int32_t count,
                                              const QanZKeyword* table, int32_t index)
{
    if (count <= 0 || !values || !table)
        return -1;
    std::string text;
    for (int32_t i = 0; i < count; ++i) {
        const char* name = NameOfValue(table, values[i]);
        if (!name)
            return -1;
        if (i > 0)
            text += ',';
        text += name;
    }
    return SetValue(key, text.c_str(), index, true, kCodePageNone);
}

int16_t QanZIniFileIOSection::SetString(const char* key, const QanZString& text, int32_t index)
{
    std::string encoded;
    for (const char* p = text.GetText(); *p; ++p) {
        if (*p == '%')
            encoded += "%%";
        else if (*p == '\n')
            encoded += "%n";
        else if (*p == '\r')
            encoded += "%r";
        else
            encoded += *p;
    }
    return SetValue(key, encoded.c_str(), index, true, kCodePageNone);
}

// ---------------------------------------------------------------------------
// Keyword and real helpers

const QanZKeyword* QanZIniFileIOSection::GetBoolTable()
{
    return kBoolTable;
}

int16_t QanZIniFileIOSection::FindKeyword(uint8_t* value, const QanZKeyword* table, const char* text)
{
    const QanZKeyword* entry = FindInTable(table, text);
    if (!entry)
        return -1;
    if (value)
        *value = static_cast<uint8_t>(entry->m_Value);
    return 0;
}

void QanZIniFileIOSection::FormatReal(QanZString* target, double value, int32_t digits)
{
    if (!target)
        return;
    std::string text = FormatG(value, digits);
    // A three-digit exponent sits at L - 5, a two-digit one at L - 4; either is
    // rewritten as a plain integer: 1e+100 becomes 1e100, 1.5e-05 becomes 1.5e-5.
    const size_t length = text.size();
    size_t from = std::string::npos;
    if (length >= 6 && (text[length - 5] == 'e' || text[length - 5] == 'E'))
        from = length - 4;
    else if (length >= 5 && (text[length - 4] == 'e' || text[length - 4] == 'E'))
        from = length - 3;
    if (from != std::string::npos) {
        int32_t exponent = 0;
        QanZParseIntList(text.c_str() + from, &exponent, 1);
        text.resize(from);
        AppendInt(&text, exponent);
    }
    *target = text.c_str();
}
