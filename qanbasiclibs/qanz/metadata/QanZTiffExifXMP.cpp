// The XMP-aware metadata object and its built-in reader of simple properties.
#include "qanbasiclibs/qanz/metadata/QanZTiffExifXMP.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifXMPSDK.h"

namespace {

// --- The built-in reader of simple properties ------------------------------------------

bool IsXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsNameChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.' || c == ':' || static_cast<unsigned char>(c) >= 0x80;
}

// Appends the UTF-8 form of a character reference's code point; false for one
// outside Unicode.
bool AppendUtf8(std::string& out, uint32_t cp)
{
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return false;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return true;
}

// XML character data with its entity and character references resolved; false
// for a reference that is not well formed.
bool DecodeXmlText(const std::string& raw, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '&') {
            out += raw[i];
            continue;
        }
        const size_t end = raw.find(';', i);
        if (end == std::string::npos)
            return false;
        const std::string name = raw.substr(i + 1, end - i - 1);
        if (name == "amp")
            out += '&';
        else if (name == "lt")
            out += '<';
        else if (name == "gt")
            out += '>';
        else if (name == "quot")
            out += '"';
        else if (name == "apos")
            out += '\'';
        else if (name.size() >= 2 && name[0] == '#') {
            const bool hex = name[1] == 'x';
            const std::string digits = name.substr(hex ? 2 : 1);
            if (digits.empty() || digits.size() > 8)
                return false;
            uint32_t cp = 0;
            for (char c : digits) {
                uint32_t d;
                if (c >= '0' && c <= '9')
                    d = static_cast<uint32_t>(c - '0');
                else if (hex && c >= 'a' && c <= 'f')
                    d = static_cast<uint32_t>(c - 'a' + 10);
                else if (hex && c >= 'A' && c <= 'F')
                    d = static_cast<uint32_t>(c - 'A' + 10);
                else
                    return false;
                cp = cp * (hex ? 16 : 10) + d;
            }
            if (!AppendUtf8(out, cp))
                return false;
        } else {
            return false;
        }
        i = end;
    }
    return true;
}

// The value of an attribute whose name ends at p: "=" and the text in either
// quote, white space allowed around the "=". False when there is none.
bool AttributeValueAt(const std::string& xml, size_t p, size_t& start, size_t& end)
{
    while (p < xml.size() && IsXmlSpace(xml[p]))
        ++p;
    if (p >= xml.size() || xml[p] != '=')
        return false;
    ++p;
    while (p < xml.size() && IsXmlSpace(xml[p]))
        ++p;
    if (p >= xml.size() || (xml[p] != '"' && xml[p] != '\''))
        return false;
    end = xml.find(xml[p], p + 1);
    if (end == std::string::npos)
        return false;
    start = p + 1;
    return true;
}

// The prefixes that the packet binds to a namespace.
std::vector<std::string> PrefixesOf(const std::string& xml, const std::string& uri)
{
    std::vector<std::string> prefixes;
    const std::string marker = "xmlns:";
    for (size_t at = xml.find(marker); at != std::string::npos; at = xml.find(marker, at + 1)) {
        size_t p = at + marker.size();
        const size_t nameStart = p;
        while (p < xml.size() && IsNameChar(xml[p]) && xml[p] != ':')
            ++p;
        const std::string prefix = xml.substr(nameStart, p - nameStart);
        size_t valueStart = 0;
        size_t valueEnd = 0;
        if (!prefix.empty() && AttributeValueAt(xml, p, valueStart, valueEnd) &&
            xml.compare(valueStart, valueEnd - valueStart, uri) == 0)
            prefixes.push_back(prefix);
    }
    return prefixes;
}

// The value of a simple property prefix:name, written either as an attribute of
// its description or as an element of its own. 0, or -1 when absent.
int16_t FindSimpleProperty(const std::string& xml, const std::string& prefix, const std::string& name,
                           std::string& value)
{
    const std::string qname = prefix + ":" + name;
    for (size_t at = xml.find(qname); at != std::string::npos; at = xml.find(qname, at + 1)) {
        const size_t after = at + qname.size();
        if (at == 0 || after >= xml.size())
            continue;
        const char before = xml[at - 1];
        if (before == '<') {
            // Element form: <prefix:name>text</prefix:name>, optionally with
            // attributes on its start tag.
            size_t p = after;
            if (xml[p] != '>' && !IsXmlSpace(xml[p]))
                continue;
            const size_t close = xml.find('>', p);
            if (close == std::string::npos || xml[close - 1] == '/')
                continue;
            const std::string endTag = "</" + qname + ">";
            const size_t end = xml.find(endTag, close + 1);
            if (end == std::string::npos)
                continue;
            const std::string raw = xml.substr(close + 1, end - close - 1);
            if (raw.find('<') != std::string::npos)
                continue; // structured value, not a simple text
            return DecodeXmlText(raw, value) ? 0 : -1;
        }
        if (IsXmlSpace(before)) {
            // Attribute form: prefix:name="text".
            size_t start = 0;
            size_t end = 0;
            if (!AttributeValueAt(xml, after, start, end))
                continue;
            return DecodeXmlText(xml.substr(start, end - start), value) ? 0 : -1;
        }
    }
    return -1;
}

} // namespace

QanZTiffExifXMP::QanZTiffExifXMP() : m_pXmp(QanZTiffExifXMPSDK::Create()) {}

QanZTiffExifXMP::QanZTiffExifXMP(const QanZTiffExifXMP& other)
    : QanZTiffExifWithMakerNote(other), m_pXmp(QanZTiffExifXMPSDK::Create())
{
    if (!other.m_Packet.empty()) {
        QanZBufferINT8U packet;
        if (packet.Alloc(static_cast<int32_t>(other.m_Packet.size()), true)) {
            std::copy(other.m_Packet.begin(), other.m_Packet.end(), packet.GetData());
            ParseFromBuffer(packet);
        }
    }
}

QanZTiffExifXMP::~QanZTiffExifXMP()
{
    delete m_pXmp;
}

QanZTiffExif* QanZTiffExifXMP::Clone() const
{
    return new (std::nothrow) QanZTiffExifXMP(*this);
}

int16_t QanZTiffExifXMP::ParseFromBuffer(const QanZBufferINT8U& packet)
{
    m_Packet.clear();
    if (!packet.GetData() || packet.GetValidCount() < 1)
        return -1;
    const char* bytes = reinterpret_cast<const char*>(packet.GetData());
    const auto size = static_cast<uint32_t>(packet.GetValidCount());
    m_Packet.assign(bytes, size);
    if (m_pXmp && m_pXmp->IsAvailable())
        return m_pXmp->ParseFromBuffer(bytes, size, 0);
    return 0;
}

int16_t QanZTiffExifXMP::GetProperty(const QanZString& schemaNS, const QanZString& name, QanZString& value)
{
    if (m_pXmp && m_pXmp->IsAvailable()) {
        uint32_t options = 0;
        QanZString text;
        // Arrays and structs have no text of their own.
        if (m_pXmp->GetProperty(schemaNS, name, &text, &options) != 0 ||
            (options & (QanZTiffExifXMPSDK::kPropValueIsArray | QanZTiffExifXMPSDK::kPropValueIsStruct)) != 0)
            return -1;
        value = text;
        return 0;
    }
    std::string text;
    for (const std::string& prefix : PrefixesOf(m_Packet, schemaNS.GetText())) {
        if (FindSimpleProperty(m_Packet, prefix, name.GetText(), text) == 0) {
            value = QanZString(text.c_str(), static_cast<int32_t>(text.size()), QanZString::kCodePageUtf8);
            return 0;
        }
    }
    return -1;
}

int32_t QanZTiffExifXMP::IsMakerNoteHeader(const uint8_t*, int32_t)
{
    return -1;
}

int32_t QanZTiffExifXMP::GetMakerNoteHeaderSize()
{
    return 0;
}

int16_t QanZTiffExifXMP::WriteMakerNoteHeader(uint8_t*)
{
    return 0;
}
