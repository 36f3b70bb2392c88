// INI sections: entries, the text rules of one section, reading and writing it.
#include "qanbasiclibs/qany/storage/QanZIniFileIO.h"

#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qany/storage/QanZStorage.h"
#include "qanbasiclibs/qany/storage/QanZStorageReader.h"

namespace {

bool HasLineBreak(const char* text)
{
    return text && std::strpbrk(text, "\r\n") != nullptr;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

// ---------------------------------------------------------------------------
// Compare elements

QanZIniFileIOCompareElm* QanZIniFileIOCompareElm::Clone() const
{
    return new (std::nothrow) QanZIniFileIOCompareElm(*this);
}

int32_t QanZIniFileIOCompareElm::Compare(const QanZIniFileIOCompareElm*) const
{
    return 0;
}

// ---------------------------------------------------------------------------
// Section: copying, names, entries

QanZIniFileIOSection::QanZIniFileIOSection(const QanZIniFileIOSection& other)
    : QanZObjContents(other), QanZListElement(other), m_Name(other.m_Name), m_NameHash(other.m_NameHash),
      m_Items(other.m_Items), m_Modified(other.m_Modified), m_EscapeValues(other.m_EscapeValues),
      m_CompareElm(other.m_CompareElm)
{
}

QanZIniFileIOSection& QanZIniFileIOSection::operator=(const QanZIniFileIOSection& other)
{
    if (this == &other)
        return *this;
    m_Name = other.m_Name;
    m_NameHash = other.m_NameHash;
    m_Items = other.m_Items;
    m_Modified = other.m_Modified;
    m_EscapeValues = other.m_EscapeValues;
    m_CompareElm = other.m_CompareElm;
    return *this;
}

QanZIniFileIOSection* QanZIniFileIOSection::Clone() const
{
    return new (std::nothrow) QanZIniFileIOSection(*this);
}

uint8_t QanZIniFileIOSection::HashName(const char* text)
{
    return QanZString::CalcHash(text);
}

int16_t QanZIniFileIOSection::SetName(const char* name)
{
    if (HasLineBreak(name)) {
        QanZDebug::TracePrintf("QanZIniFileIOSection::SetName() : %s(%d) : a section name holds a line break.\n",
                               __FILE__, __LINE__);
        return -1;
    }
    m_Name = name;
    m_NameHash = HashName(name);
    return 0;
}

int16_t QanZIniFileIOSection::SetName(const QanZString& name)
{
    if (HasLineBreak(name.GetText())) {
        QanZDebug::TracePrintf("QanZIniFileIOSection::SetName() : %s(%d) : a section name holds a line break.\n",
                               __FILE__, __LINE__);
        return -1;
    }
    m_Name = name;
    const int32_t tag = name.GetHashCache();
    m_NameHash = tag >= 0 ? static_cast<uint8_t>(tag) : HashName(name.GetText());
    return 0;
}

int16_t QanZIniFileIOSection::GetName(QanZString* out) const
{
    if (!out)
        return -1;
    *out = m_Name;
    return 0;
}

bool QanZIniFileIOSection::MatchName(const char* text, bool prefix, bool ignoreCase) const
{
    if (!text)
        return false;
    const char* name = m_Name.GetText();
    if (prefix) {
        const size_t n = std::strlen(text);
        if (std::strlen(name) < n)
            return false;
        return ignoreCase ? QanZString::StrNICmp(name, text, static_cast<int32_t>(n)) == 0
                          : std::strncmp(name, text, n) == 0;
    }
    const size_t n = std::strlen(name);
    if (std::strlen(text) != n)
        return false;
    return ignoreCase ? QanZString::StrNICmp(name, text, static_cast<int32_t>(n)) == 0 : std::strcmp(name, text) == 0;
}

int16_t QanZIniFileIOSection::GetItemAt(int32_t index, QanZString* key, QanZString* value)
{
    const ITEM* item = index >= 0 ? m_Items.GetAt(index) : nullptr;
    if (!item)
        return -1;
    if (key)
        *key = item->m_Key;
    if (value)
        *value = item->m_Value;
    return 0;
}

int16_t QanZIniFileIOSection::FindKey(const char* key, QanZString* value, int32_t* index)
{
    if (value)
        value->Empty();
    if (index)
        *index = -1;
    if (!key)
        return -1;
    const uint8_t hash = HashName(key);
    // A walk along the ring: one hash comparison per entry, no index lookups.
    int32_t i = 0;
    for (const QanZListElement* e = m_Items.m_Top.m_Next; e != &m_Items.m_Top; e = e->m_Next, ++i) {
        const ITEM& item = static_cast<const QanZListTemplate<ITEM>::Element*>(e)->m_Data;
        if (item.m_KeyHash == hash && std::strcmp(item.m_Key.GetText(), key) == 0) {
            if (value)
                *value = item.m_Value;
            if (index)
                *index = i;
            return 0;
        }
    }
    return -1;
}

int16_t QanZIniFileIOSection::GetValue(const QanZString& key, QanZString* value, int32_t* index)
{
    QanZString found;
    int32_t at = -1;
    const int16_t result = FindKey(key.GetText(), &found, &at);
    if (index)
        *index = at;
    if (result == 0 && value)
        *value = found;
    return result;
}

int16_t QanZIniFileIOSection::CheckEntry(const char* key, const char* value) const
{
    const char* why = nullptr;
    const char* first = key;
    while (first && IsBlank(*first))
        ++first;
    if (!key || !*key)
        why = "an empty key";
    else if (*first == '[' || *first == ';')
        why = "a key that reads as a header or a comment";
    else if (std::strchr(key, '=') || HasLineBreak(key))
        why = "a key holding '=' or a line break";
    else if (!m_EscapeValues && HasLineBreak(value))
        why = "a value holding a line break";
    if (!why)
        return 0;
    QanZDebug::TracePrintf("QanZIniFileIOSection : %s(%d) : [%s] %s cannot be stored.\n", __FILE__, __LINE__,
                           m_Name.GetText(), why);
    return -1;
}

int16_t QanZIniFileIOSection::InsertItem(const ITEM& item, int32_t index)
{
    auto* element = new (std::nothrow) QanZListTemplate<ITEM>::Element(item);
    if (!element)
        return -1;
    if (index == -1) {
        m_Items.InsBottom(element);
        return 0;
    }
    const int16_t result = index < 0 ? kErrListPosition : m_Items.InsertAt(element, index);
    if (result != 0)
        delete element;
    return result;
}

int16_t QanZIniFileIOSection::SetValue(const char* key, const char* value, int32_t index, bool create,
                                       int32_t codePage)
{
    if (!key || !*key)
        return -1;
    if (CheckEntry(key, value) != 0)
        return -1;
    int32_t at = -1;
    if (FindKey(key, nullptr, &at) == 0) {
        m_Items.DeleteAt(at);
        m_Modified = true;
        index = at;
    } else if (!create) {
        return -1;
    }
    ITEM item;
    item.m_Key = key;
    item.m_KeyHash = HashName(key);
    item.m_Value = value ? value : "";
    if (codePage != kCodePageNone)
        item.m_Value.SetCodePage(codePage);
    const int16_t result = InsertItem(item, index);
    m_Modified = true;
    return result;
}

int16_t QanZIniFileIOSection::RemoveAt(int32_t index)
{
    const int16_t result = m_Items.DeleteAt(index);
    m_Modified = true;
    return result;
}

int16_t QanZIniFileIOSection::RemoveAll()
{
    m_Items.DelAll();
    m_Modified = true;
    return 0;
}

int16_t QanZIniFileIOSection::MergeFrom(const QanZIniFileIOSection* other, bool create)
{
    if (!other || other->GetCount() == 0)
        return -1;
    // Walk the other's ring directly: it is const and its cursor stays untouched.
    for (const QanZListElement* e = other->m_Items.m_Top.m_Next; e != &other->m_Items.m_Top; e = e->m_Next) {
        const ITEM& item = static_cast<const QanZListTemplate<ITEM>::Element*>(e)->m_Data;
        QanZString value(item.m_Value);
        if (m_EscapeValues)
            UnescapeValue(item.m_Value.GetText(), &value);
        const int16_t result = SetValue(item.m_Key.GetText(), value.GetText(), -1, create, kCodePageNone);
        if (result != 0)
            return result;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Section: text rules

int32_t QanZIniFileIOSection::FindCommentPos(int32_t a, const char* line)
{
    if (!line || a < 0)
        return -1;
    const char* text = line;
    int32_t b = 0;
    for (;;) {
        const char* open = std::strchr(text + b, '"');
        if (!open || open - text >= a)
            return a;
        const char* close = std::strchr(open + 1, '"');
        if (!close)
            return -1;
        b = static_cast<int32_t>(close - text) + 1;
        if (close - text < a)
            continue; // the quoted stretch ended before the ';'
        const char* next = std::strchr(text + b, ';');
        if (!next)
            return -1;
        a = static_cast<int32_t>(next - text);
    }
}

void QanZIniFileIOSection::EscapeValue(const char* value, QanZString* out)
{
    if (!out)
        return;
    std::string text;
    for (const char* p = value ? value : ""; *p; ++p) {
        if (*p == '\n')
            text += "\\n";
        else if (*p == '\r')
            text += "\\r";
        else if (*p == '\\')
            text += "\\\\";
        else
            text += *p;
    }
    *out = text.c_str();
}

void QanZIniFileIOSection::UnescapeValue(const char* value, QanZString* out)
{
    if (!out)
        return;
    std::string text;
    bool afterR = false; // the last escape was backslash r
    for (const char* p = value ? value : ""; *p; ++p) {
        if (*p != '\\') {
            text += *p;
            afterR = false;
            continue;
        }
        const char next = p[1];
        if (next == '\0')
            break; // a lone backslash at the end is dropped
        ++p;
        if (next == 'n') {
            if (!afterR)
                text += "\r\n";
            afterR = false;
        } else if (next == 'r') {
            text += "\r\n";
            afterR = true;
        } else {
            text += next;
            afterR = false;
        }
    }
    *out = text.c_str();
}

int16_t QanZIniFileIOSection::ReadTextLine(QanZStorageReader* reader, QanZString* scratch, TextLine* line)
{
    line->m_Kind = TextLine::kOther;
    if (reader->ReadString(scratch) != 0)
        return -1;
    const char* raw = scratch->GetText();
    size_t end = std::strlen(raw);
    const char* semicolon = std::strchr(raw, ';');
    if (semicolon == raw)
        return 0; // a comment line
    if (semicolon) {
        const int32_t cut = FindCommentPos(static_cast<int32_t>(semicolon - raw), raw);
        if (cut > 0)
            end = static_cast<size_t>(cut);
    }
    size_t begin = 0;
    while (begin < end && IsBlank(raw[begin]))
        ++begin;
    while (end > begin && IsBlank(raw[end - 1]))
        --end;
    if (begin == end)
        return 0;
    const std::string_view text(raw + begin, end - begin);
    if (text[0] == '[') {
        const size_t close = text.find(']');
        line->m_Name.assign(text.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
        const bool marker = line->m_Name.size() == std::strlen(QanZIniFileIO::kEndMarker) &&
                            QanZString::StrNICmp(line->m_Name.c_str(), QanZIniFileIO::kEndMarker,
                                                 static_cast<int32_t>(line->m_Name.size())) == 0;
        line->m_Kind = marker ? TextLine::kEndMarker : TextLine::kHeader;
        return 0;
    }
    const size_t equal = text.find('=');
    if (equal == 0 || equal == std::string_view::npos)
        return 0;
    std::string_view key = text.substr(0, equal);
    std::string_view value = text.substr(equal + 1);
    while (!key.empty() && IsBlank(key.back()))
        key.remove_suffix(1);
    while (!value.empty() && IsBlank(value.front()))
        value.remove_prefix(1);
    if (key.empty())
        return 0;
    line->m_Key.assign(key);
    line->m_Value.assign(value);
    line->m_Kind = TextLine::kEntry;
    return 0;
}

int16_t QanZIniFileIOSection::ReadSection(QanZStorageReader* reader, int32_t codePage)
{
    if (!reader)
        return -1;
    bool header = false;
    int16_t result = 0;
    QanZString scratch;
    TextLine line;
    for (;;) {
        const int32_t lineStart = reader->m_Position;
        if (ReadTextLine(reader, &scratch, &line) != 0)
            break;
        if (line.m_Kind == TextLine::kHeader || line.m_Kind == TextLine::kEndMarker) {
            // A header after this section's own is left for the next read; so is
            // the end marker, which then ends the text there.
            if (header) {
                reader->m_Position = lineStart; // the next section's header
                break;
            }
            if (line.m_Kind == TextLine::kEndMarker)
                break;
            QanZString name(line.m_Name.c_str());
            if (codePage != kCodePageNone)
                name.SetCodePage(codePage);
            SetName(name);
            header = true;
        } else if (line.m_Kind == TextLine::kEntry && header) {
            result = StoreReadEntry(line.m_Key.c_str(), line.m_Value.c_str(), codePage);
            if (result != 0)
                break;
        }
    }
    m_Modified = false;
    if (result != 0)
        return result;
    return header ? 0 : -1;
}

int16_t QanZIniFileIOSection::StoreReadEntry(const char* key, const char* value, int32_t codePage)
{
    QanZString unescaped;
    if (m_EscapeValues) {
        UnescapeValue(value, &unescaped);
        value = unescaped.GetText();
    }
    return SetValue(key, value, -1, true, codePage);
}

int16_t QanZIniFileIOSection::CheckWritable() const
{
    const char* name = m_Name.GetText();
    if (HasLineBreak(name) || (*name && HashName(name) == HashName(QanZIniFileIO::kEndMarker) &&
                               MatchName(QanZIniFileIO::kEndMarker, false, true))) {
        QanZDebug::TracePrintf("QanZIniFileIOSection::Write() : %s(%d) : the section name \"%s\" cannot be written.\n",
                               __FILE__, __LINE__, name);
        return -1;
    }
    for (const QanZListElement* e = m_Items.m_Top.m_Next; e != &m_Items.m_Top; e = e->m_Next) {
        const ITEM& item = static_cast<const QanZListTemplate<ITEM>::Element*>(e)->m_Data;
        if (CheckEntry(item.m_Key.GetText(), item.m_Value.GetText()) != 0)
            return -1;
    }
    return 0;
}

int16_t QanZIniFileIOSection::Write(QanZStorage* storage)
{
    if (!storage || CheckWritable() != 0)
        return -1;
    std::string line;
    if (!m_Name.IsEmpty()) {
        line = "[";
        line += m_Name.GetText();
        line += "]";
        const int16_t result = storage->WriteLine(line.c_str());
        if (result != 0)
            return result;
    }
    QanZString escaped;
    const int32_t count = m_Items.GetCount();
    for (int32_t i = 0; i < count; ++i) {
        const ITEM* item = m_Items.GetAt(i);
        if (!item)
            return -1;
        line = item->m_Key.GetText();
        line += "=";
        if (m_EscapeValues) {
            EscapeValue(item->m_Value.GetText(), &escaped);
            line += escaped.GetText();
        } else {
            line += item->m_Value.GetText();
        }
        const int16_t result = storage->WriteLine(line.c_str());
        if (result != 0)
            return result;
    }
    m_Modified = false;
    return 0;
}
