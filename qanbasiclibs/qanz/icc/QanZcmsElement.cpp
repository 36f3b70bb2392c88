// The tag element base, the factory, and the XYZ, signature and text elements.
#include "qanbasiclibs/qanz/icc/QanZcmsElement.h"

#include <cstring>
#include <new>

#include "qanbasiclibs/qanz/core/QanZString.h"

using Element = QanZcmsProfile::QanZcmsElement;

namespace {

char SigChar(uint32_t sig, int k)
{
    return static_cast<char>((sig >> (24 - 8 * k)) & 0xFF);
}

// A value stored by some writers for 'XYZ ' tags.
constexpr uint32_t kXYZAlternateType = 0x7C3B10C;

} // namespace

// --- Base ------------------------------------------------------------------------------

uint32_t Element::GetType() const { return Word32(0); }

bool Element::Dump(QanZString& text)
{
    PutHeader(text);
    return false;
}

bool Element::DumpTables(QanZString& text)
{
    text.Empty();
    return false;
}

bool Element::CopyTo(void* buffer, uint32_t capacity) const
{
    const uint32_t size = GetSize();
    if (capacity < size)
        return false;
    if (size && buffer)
        std::memcpy(buffer, m_Bytes.data(), size);
    return size == 0 || buffer != nullptr;
}

std::vector<uint8_t> Element::Detach(uint32_t* size)
{
    if (size)
        *size = static_cast<uint32_t>(m_Bytes.size());
    std::vector<uint8_t> out;
    out.swap(m_Bytes);
    return out;
}

void Element::SetType(uint32_t signature) { SetWord32(0, signature); }

void Element::SetWord16(uint64_t at, uint16_t v)
{
    if (Has(at, 2))
        QanZEndianBig::SetBE16(&m_Bytes[at], v);
}

void Element::SetWord32(uint64_t at, uint32_t v)
{
    if (Has(at, 4))
        QanZEndianBig::SetBE32(&m_Bytes[at], v);
}

QanZcmsXYZNumber Element::XYZAt(uint64_t at) const
{
    return Has(at, QanZcmsXYZNumber::kSize) ? QanZcmsXYZNumber(&m_Bytes[at]) : QanZcmsXYZNumber();
}

void Element::SetXYZAt(uint64_t at, const QanZcmsXYZNumber& v)
{
    if (Has(at, QanZcmsXYZNumber::kSize))
        v.Write(&m_Bytes[at]);
}

void Element::Hold(const uint8_t* bytes, uint32_t size)
{
    if (bytes && size)
        m_Bytes.assign(bytes, bytes + size);
    else
        m_Bytes.clear();
}

void Element::HoldFresh(uint32_t size, uint32_t type)
{
    m_Bytes.assign(size, 0);
    SetType(type);
}

void Element::PutHeader(QanZString& text) const
{
    const uint32_t type = GetType();
    QanZString head;
    head.Format("[%c%c%c%c] total:%d bytes\r\n", SigChar(type, 0), SigChar(type, 1), SigChar(type, 2),
                SigChar(type, 3), static_cast<int>(GetSize()));
    head += text;
    text = head;
}

Element* Element::Create(const uint8_t* bytes, uint32_t size)
{
    if (!bytes || size == 0 || size < 4)
        return nullptr;
    Element* e = nullptr;
    const uint32_t type = QanZEndianBig::GetBE32(bytes);
    switch (type) {
    case QanZcmsSig("XYZ "):
    case kXYZAlternateType: e = new (std::nothrow) QanZcmsElementXYZ(bytes, size); break;
    case QanZcmsSig("bfd "): e = new (std::nothrow) QanZcmsElementUcrBg(bytes, size); break;
    case QanZcmsSig("crdi"): e = new (std::nothrow) QanZcmsElementCrdInfo(bytes, size); break;
    case QanZcmsSig("curv"): e = new (std::nothrow) QanZcmsElementCurve(bytes, size); break;
    case QanZcmsSig("desc"): e = new (std::nothrow) QanZcmsElementTxtDesc(bytes, size); break;
    case QanZcmsSig("dtim"): e = new (std::nothrow) QanZcmsElementDateTime(bytes, size); break;
    case QanZcmsSig("meas"): e = new (std::nothrow) QanZcmsElementMeasurement(bytes, size); break;
    case QanZcmsSig("mft1"): e = new (std::nothrow) QanZcmsElementLut8(bytes, size); break;
    case QanZcmsSig("mft2"): e = new (std::nothrow) QanZcmsElementLut16(bytes, size); break;
    case QanZcmsSig("mluc"): e = new (std::nothrow) QanZcmsElementMultiUnicode(bytes, size); break;
    case QanZcmsSig("ncl2"): e = new (std::nothrow) QanZcmsElementNamedColor2(bytes, size); break;
    case QanZcmsSig("pseq"): e = new (std::nothrow) QanZcmsElementProfileSequenceDesc(bytes, size); break;
    case QanZcmsSig("scrn"): e = new (std::nothrow) QanZcmsElementScreening(bytes, size); break;
    case QanZcmsSig("sf32"): e = new (std::nothrow) QanZcmsElementS15Fixed16Array(bytes, size); break;
    case QanZcmsSig("sig "): e = new (std::nothrow) QanZcmsElementSignature(bytes, size); break;
    case QanZcmsSig("text"): e = new (std::nothrow) QanZcmsElementText(bytes, size); break;
    case QanZcmsSig("uf32"): e = new (std::nothrow) QanZcmsElementU16Fixed16Array(bytes, size); break;
    case QanZcmsSig("ui08"): e = new (std::nothrow) QanZcmsElementUI8Array(bytes, size); break;
    case QanZcmsSig("ui16"): e = new (std::nothrow) QanZcmsElementUI16Array(bytes, size); break;
    case QanZcmsSig("ui32"): e = new (std::nothrow) QanZcmsElementUI32Array(bytes, size); break;
    case QanZcmsSig("view"): e = new (std::nothrow) QanZcmsElementView(bytes, size); break;
    default: return nullptr;
    }
    if (e && !e->IsValid()) {
        delete e;
        return nullptr;
    }
    return e;
}

Element* Element::CreateEmpty(uint32_t type)
{
    switch (type) {
    case QanZcmsSig("XYZ "): return new (std::nothrow) QanZcmsElementXYZ();
    case QanZcmsSig("curv"): return new (std::nothrow) QanZcmsElementCurve();
    case QanZcmsSig("text"): return new (std::nothrow) QanZcmsElementText();
    default: return nullptr;
    }
}

// --- XYZ ------------------------------------------------------------------------------------

QanZcmsProfile::QanZcmsElementXYZ::QanZcmsElementXYZ() { HoldFresh(20, QanZcmsSig("XYZ ")); }

QanZcmsProfile::QanZcmsElementXYZ::QanZcmsElementXYZ(const uint8_t* bytes, uint32_t size)
{
    if (size == 20)
        Hold(bytes, size);
}

uint32_t QanZcmsProfile::QanZcmsElementXYZ::GetType() const { return QanZcmsSig("XYZ "); }

void QanZcmsProfile::QanZcmsElementXYZ::SetXYZ(const QanZcmsXYZValue& v)
{
    QanZcmsXYZNumber n;
    n.SetValue(v);
    SetXYZ(n);
}

#define QANZ_XYZ_SETTER(Name, Arg)                              \
    void QanZcmsProfile::QanZcmsElementXYZ::Name(Arg v)         \
    {                                                           \
        QanZcmsXYZNumber n = GetXYZ();                          \
        n.Name(v);                                              \
        SetXYZ(n);                                              \
    }
QANZ_XYZ_SETTER(SetX, double)
QANZ_XYZ_SETTER(SetY, double)
QANZ_XYZ_SETTER(SetZ, double)
QANZ_XYZ_SETTER(SetRawX, int32_t)
QANZ_XYZ_SETTER(SetRawY, int32_t)
QANZ_XYZ_SETTER(SetRawZ, int32_t)
#undef QANZ_XYZ_SETTER

bool QanZcmsProfile::QanZcmsElementXYZ::Dump(QanZString& text)
{
    text.Format("X=%f\r\nY=%f\r\nZ=%f", GetX(), GetY(), GetZ());
    Element::Dump(text);
    return true;
}

// --- Signature ---------------------------------------------------------------------------------

QanZcmsProfile::QanZcmsElementSignature::QanZcmsElementSignature() { HoldFresh(12, QanZcmsSig("sig ")); }

QanZcmsProfile::QanZcmsElementSignature::QanZcmsElementSignature(const uint8_t* bytes, uint32_t size)
{
    if (size == 12)
        Hold(bytes, size);
    else
        HoldFresh(12, QanZcmsSig("sig "));
}

bool QanZcmsProfile::QanZcmsElementSignature::Dump(QanZString& text)
{
    const uint32_t s = GetSignature();
    text.Format("Signature=[%c%c%c%c]", SigChar(s, 0), SigChar(s, 1), SigChar(s, 2), SigChar(s, 3));
    Element::Dump(text);
    return true;
}

// --- text ----------------------------------------------------------------------------------------

QanZcmsProfile::QanZcmsElementText::QanZcmsElementText() { HoldFresh(12, QanZcmsSig("text")); }

QanZcmsProfile::QanZcmsElementText::QanZcmsElementText(const uint8_t* bytes, uint32_t size)
{
    if (size > 11)
        Hold(bytes, size);
}

bool QanZcmsProfile::QanZcmsElementText::IsValid() const
{
    if (m_Bytes.size() <= 8)
        return false;
    return std::memchr(m_Bytes.data() + 8, 0, m_Bytes.size() - 8) != nullptr;
}

const char* QanZcmsProfile::QanZcmsElementText::GetText() const
{
    return IsValid() ? reinterpret_cast<const char*>(m_Bytes.data() + 8) : nullptr;
}

void QanZcmsProfile::QanZcmsElementText::SetText(const char* text)
{
    const size_t length = text ? std::strlen(text) : 0;
    // Room for the text, its zero and up to three more zeros: a multiple of 4.
    const size_t room = (length + 4) / 4 * 4;
    if (room > UINT32_MAX - 8)
        return;
    HoldFresh(static_cast<uint32_t>(8 + room), QanZcmsSig("text"));
    if (length)
        std::memcpy(m_Bytes.data() + 8, text, length);
}

bool QanZcmsProfile::QanZcmsElementText::Dump(QanZString& text)
{
    const char* t = GetText();
    text.Format("%s", t ? t : "");
    Element::Dump(text);
    return true;
}

// --- desc ----------------------------------------------------------------------------------------

QanZcmsProfile::QanZcmsElementTxtDesc::QanZcmsElementTxtDesc(const uint8_t* bytes, uint32_t size)
{
    if (size > 15) {
        Hold(bytes, size);
        Attach(m_Bytes.data() + 8, size - 8);
    }
}

uint32_t QanZcmsProfile::QanZcmsElementTxtDesc::GetSize() const
{
    if (IsOwned())
        return static_cast<uint32_t>(GetDescriptionSize() + 8);
    return static_cast<uint32_t>(m_Bytes.size());
}

bool QanZcmsProfile::QanZcmsElementTxtDesc::CopyTo(void* buffer, uint32_t capacity) const
{
    if (!IsOwned())
        return Element::CopyTo(buffer, capacity);
    const uint32_t size = GetSize();
    if (capacity < size || !buffer)
        return false;
    auto* out = static_cast<uint8_t*>(buffer);
    if (m_Bytes.size() >= 8) {
        std::memcpy(out, m_Bytes.data(), 8);
    } else {
        QanZEndianBig::SetBE32(out, QanZcmsSig("desc"));
        QanZEndianBig::SetBE32(out + 4, 0);
    }
    std::memcpy(out + 8, GetBlock(), size - 8);
    return true;
}

std::vector<uint8_t> QanZcmsProfile::QanZcmsElementTxtDesc::Detach(uint32_t* size)
{
    if (!IsOwned())
        QanZcmsValueTextDescription::Release();
    return Element::Detach(size);
}

bool QanZcmsProfile::QanZcmsElementTxtDesc::IsValid() const
{
    if (IsOwned())
        return true;
    return Held() && IsComplete() && GetDescriptionSize() + 8 <= m_Bytes.size();
}

bool QanZcmsProfile::QanZcmsElementTxtDesc::Dump(QanZString& text)
{
    const char* ascii = GetAscii();
    text.Format("%d bytes\r\n%s\r\nUnicode LangCode=%08lX length=%d\r\nScript code=%08lX length=%d\r\n",
                static_cast<int>(GetDescriptionSize()), ascii ? ascii : "",
                static_cast<unsigned long>(GetUnicodeLanguage()), static_cast<int>(GetUnicodeCount()),
                static_cast<unsigned long>(GetScriptCodeCode()), static_cast<int>(GetScriptCodeCount()));
    Element::Dump(text);
    return true;
}

// --- mluc ------------------------------------------------------------------------------------------

QanZcmsProfile::QanZcmsElementMultiUnicode::QanZcmsElementMultiUnicode() { HoldFresh(16, QanZcmsSig("mluc")); }

QanZcmsProfile::QanZcmsElementMultiUnicode::QanZcmsElementMultiUnicode(const uint8_t* bytes, uint32_t size)
{
    if (size > 15)
        Hold(bytes, size);
}

uint16_t QanZcmsProfile::QanZcmsElementMultiUnicode::GetLanguage(uint32_t k) const
{
    return k < GetCount() ? Word16(16 + 12 * uint64_t{k}) : 0;
}

uint16_t QanZcmsProfile::QanZcmsElementMultiUnicode::GetCountry(uint32_t k) const
{
    return k < GetCount() ? Word16(18 + 12 * uint64_t{k}) : 0;
}

uint32_t QanZcmsProfile::QanZcmsElementMultiUnicode::GetLength(uint32_t k) const
{
    return k < GetCount() ? Word32(20 + 12 * uint64_t{k}) : 0;
}

std::u16string QanZcmsProfile::QanZcmsElementMultiUnicode::GetString(uint32_t k) const
{
    std::u16string text;
    const uint32_t length = GetLength(k);
    if (k >= GetCount() || length == 0)
        return text;
    const uint64_t offset = Word32(24 + 12 * uint64_t{k});
    const uint64_t chars = (uint64_t{length} + 1) / 2;
    // The length is bounded by the tag once IsValid passed; a direct caller still
    // gets nothing beyond the held bytes.
    if (offset >= m_Bytes.size())
        return text;
    const uint64_t available = (m_Bytes.size() - offset + 1) / 2;
    text.assign(static_cast<size_t>(chars < available ? chars : available), u'\0');
    for (size_t i = 0; i < text.size(); ++i) {
        const uint64_t at = offset + 2 * i;
        text[i] = static_cast<char16_t>((Byte(at) << 8) | Byte(at + 1));
    }
    // A zero inside the record ends the text.
    const size_t zero = text.find(u'\0');
    if (zero != std::u16string::npos)
        text.resize(zero);
    return text;
}

std::u16string QanZcmsProfile::QanZcmsElementMultiUnicode::FindRecord(uint64_t field, uint16_t code, uint32_t* length) const
{
    for (uint32_t k = 0; k < GetCount() && Has(16 + 12 * uint64_t{k}, 12); ++k)
        if (Word16(field + 12 * uint64_t{k}) == code) {
            if (length)
                *length = GetLength(k);
            return GetString(k);
        }
    return {};
}

std::u16string QanZcmsProfile::QanZcmsElementMultiUnicode::FindLanguage(uint16_t language, uint32_t* length) const
{
    return FindRecord(16, language, length);
}

std::u16string QanZcmsProfile::QanZcmsElementMultiUnicode::FindCountry(uint16_t country, uint32_t* length) const
{
    return FindRecord(18, country, length);
}

bool QanZcmsProfile::QanZcmsElementMultiUnicode::IsValid() const
{
    const uint64_t size = m_Bytes.size();
    const uint64_t count = GetCount();
    const uint64_t head = 16 + 12 * count;
    if (size < head)
        return false;
    for (uint64_t k = 0; k < count; ++k) {
        const uint64_t length = Word32(20 + 12 * k);
        const uint64_t offset = Word32(24 + 12 * k);
        if (offset < head || offset >= size || offset + length < head || offset + length > size)
            return false;
    }
    return true;
}

bool QanZcmsProfile::QanZcmsElementMultiUnicode::Dump(QanZString& text)
{
    const uint32_t count = GetCount();
    text.Format("total %d Language\r\n", static_cast<int>(count));
    for (uint32_t k = 0; k < count && Has(16 + 12 * uint64_t{k}, 12); ++k) {
        const uint16_t lang = GetLanguage(k);
        const uint16_t country = GetCountry(k);
        QanZString line;
        line.Format("%d: %c%c / %c%c (%d bytes)\r\n", static_cast<int>(k + 1), static_cast<char>(lang >> 8),
                    static_cast<char>(lang & 0xFF), static_cast<char>(country >> 8), static_cast<char>(country & 0xFF),
                    static_cast<int>(GetLength(k)));
        text += line;
        const std::u16string s = GetString(k);
        if (!s.empty()) {
            QanZString converted;
            const int32_t cp = converted.GetCodePage() < QanZString::kCodePageAnsi ? QanZString::kCodePageUtf8
                                                                                   : converted.GetCodePage();
            converted.SetUnicode(s.c_str(), false, cp);
            text += converted;
            text += "\r\n";
        }
    }
    Element::Dump(text);
    return true;
}
