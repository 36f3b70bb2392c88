// The small ICC records: fixed-point words, XYZ and date numbers, the header,
// tag-table records, the textDescriptionType value and profile-sequence records.
#include "qanbasiclibs/qanz/icc/QanZcmsValue.h"

#include <cmath>
#include <cstring>

#include "qanbasiclibs/qanz/core/QanZByteOrder.h"

uint16_t QanZEndianBig::GetBE16(const void* p) { return QanZGetBE16(p); }
uint32_t QanZEndianBig::GetBE32(const void* p) { return QanZGetBE32(p); }
void QanZEndianBig::SetBE16(void* p, uint16_t v) { QanZSetBE16(p, v); }
void QanZEndianBig::SetBE32(void* p, uint32_t v) { QanZSetBE32(p, v); }

int32_t QanZcmsValueS15Fixed16::FromDouble(double x)
{
    const double r = std::floor(x * 65536.0 + 0.5);
    if (std::isnan(r))
        return 0;
    if (r < -2147483648.0)
        return INT32_MIN;
    if (r > 2147483647.0)
        return INT32_MAX;
    return static_cast<int32_t>(r);
}

double QanZcmsValueS15Fixed16::Quantise(double x, int32_t* raw)
{
    const int32_t v = FromDouble(x);
    if (raw)
        *raw = v;
    return ToDouble(v);
}

// --- XYZNumber ---------------------------------------------------------------

void QanZcmsXYZNumber::Clear() { std::memset(m_Bytes, 0, kSize); }

void QanZcmsXYZNumber::SetRaw(int32_t x, int32_t y, int32_t z)
{
    SetRaw(0, x);
    SetRaw(1, y);
    SetRaw(2, z);
}

void QanZcmsXYZNumber::Read(const uint8_t* bytes) { std::memcpy(m_Bytes, bytes, kSize); }
void QanZcmsXYZNumber::Write(uint8_t* bytes) const { std::memcpy(bytes, m_Bytes, kSize); }

void QanZcmsXYZNumber::SetValue(const QanZcmsXYZValue& v)
{
    SetX(v.X);
    SetY(v.Y);
    SetZ(v.Z);
}

int32_t QanZcmsXYZNumber::GetRaw(int k) const
{
    return static_cast<int32_t>(QanZGetBE32(m_Bytes + 4 * k));
}

void QanZcmsXYZNumber::SetRaw(int k, int32_t v)
{
    QanZSetBE32(m_Bytes + 4 * k, static_cast<uint32_t>(v));
}

// --- dateTimeNumber ------------------------------------------------------------

QanZcmsDateTimeNumber::Clock QanZcmsDateTimeNumber::s_Clock = nullptr;

void QanZcmsDateTimeNumber::Clear() { std::memset(m_Bytes, 0, kSize); }
void QanZcmsDateTimeNumber::Read(const uint8_t* bytes) { std::memcpy(m_Bytes, bytes, kSize); }
void QanZcmsDateTimeNumber::Write(uint8_t* bytes) const { std::memcpy(bytes, m_Bytes, kSize); }
uint16_t QanZcmsDateTimeNumber::Get(int k) const { return QanZGetBE16(m_Bytes + 2 * k); }
void QanZcmsDateTimeNumber::Set(int k, uint16_t v) { QanZSetBE16(m_Bytes + 2 * k, v); }

void QanZcmsDateTimeNumber::SetNow()
{
    const std::time_t now = s_Clock ? s_Clock() : std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local)) {
        Clear();
        return;
    }
    SetYear(static_cast<uint16_t>(local.tm_year + 1900));
    SetMonth(static_cast<uint16_t>(local.tm_mon + 1));
    SetDay(static_cast<uint16_t>(local.tm_mday));
    SetHours(static_cast<uint16_t>(local.tm_hour));
    SetMinutes(static_cast<uint16_t>(local.tm_min));
    SetSeconds(static_cast<uint16_t>(local.tm_sec));
}

// --- Header ----------------------------------------------------------------------

QanZcmsProfileHead::QanZcmsProfileHead()
{
    std::memset(m_Bytes, 0, kSize);
    SetProfileSize(kSize);
    SetFileSignature(QanZcmsSig("acsp"));
}

QanZcmsProfileHead::QanZcmsProfileHead(const uint8_t* bytes) { std::memcpy(m_Bytes, bytes, kSize); }

void QanZcmsProfileHead::SetDateTimeNow()
{
    QanZcmsDateTimeNumber now;
    now.SetNow();
    SetDateTime(now);
}

void QanZcmsProfileHead::GetAttributes(uint32_t* high, uint32_t* low) const
{
    if (high)
        *high = Word(56);
    if (low)
        *low = Word(60);
}

void QanZcmsProfileHead::SetAttributes(uint32_t high, uint32_t low)
{
    SetWord(56, high);
    SetWord(60, low);
}

// --- Tag-table record ----------------------------------------------------------------

void QanZcmsValueTagShare::Init(uint32_t signature)
{
    std::memset(m_Entry, 0, kEntrySize);
    SetSignature(signature);
    m_ShareSignature = 0;
}

void QanZcmsValueTagShare::SetEntry(const uint8_t* entry) { std::memcpy(m_Entry, entry, kEntrySize); }

bool QanZcmsValueTagShare::IsValid(uint64_t profileSize, uint64_t tableEnd) const
{
    const uint64_t offset = GetOffset();
    const uint64_t end = offset + GetSize();
    return offset >= tableEnd && offset < profileSize && end >= tableEnd && end <= profileSize;
}

// --- textDescriptionType -------------------------------------------------------------

void QanZcmsValueTextDescription::Attach(const uint8_t* block, uint32_t length)
{
    Release();
    m_Block = block;
    m_Length = block ? length : 0;
}

void QanZcmsValueTextDescription::Release()
{
    m_Own.clear();
    m_Own.shrink_to_fit();
    m_Block = nullptr;
    m_Length = 0;
    m_Owned = false;
}

uint64_t QanZcmsValueTextDescription::GetDescriptionSize() const
{
    if (!m_Block)
        return 0;
    const uint64_t n = Word(0);
    const uint64_t m = Word(8 + n);
    return n + 2 * m + 82;
}

bool QanZcmsValueTextDescription::IsComplete() const
{
    if (!m_Block || !Has(0, 4))
        return false;
    const uint64_t n = Word(0);
    if (!Has(4, n + 8))
        return false;
    return GetDescriptionSize() <= m_Length;
}

const char* QanZcmsValueTextDescription::GetAscii() const
{
    if (!m_Block)
        return nullptr;
    const uint64_t n = Word(0);
    // The text must end inside its count, so a reader never runs past it.
    if (n == 0 || !Has(4, n) || m_Block[4 + n - 1] != 0)
        return nullptr;
    return reinterpret_cast<const char*>(m_Block + 4);
}

uint32_t QanZcmsValueTextDescription::GetUnicodeLanguage() const { return m_Block ? Word(4 + uint64_t{Word(0)}) : 0; }
uint32_t QanZcmsValueTextDescription::GetUnicodeCount() const { return m_Block ? Word(8 + uint64_t{Word(0)}) : 0; }

std::u16string QanZcmsValueTextDescription::GetUnicode() const
{
    std::u16string text;
    const uint64_t at = 12 + uint64_t{Word(0)};
    const uint64_t m = GetUnicodeCount();
    if (!Has(at, 2 * m))
        return text;
    for (uint64_t i = 0; i < m; ++i) {
        const char16_t c = static_cast<char16_t>(QanZGetBE16(m_Block + at + 2 * i));
        if (c == 0)
            break;
        text.push_back(c);
    }
    return text;
}

uint16_t QanZcmsValueTextDescription::GetScriptCodeCode() const
{
    const uint64_t at = 12 + uint64_t{Word(0)} + 2 * uint64_t{GetUnicodeCount()};
    return Has(at, 2) ? QanZGetBE16(m_Block + at) : 0;
}

uint8_t QanZcmsValueTextDescription::GetScriptCodeCount() const
{
    const uint64_t at = 14 + uint64_t{Word(0)} + 2 * uint64_t{GetUnicodeCount()};
    return Has(at, 1) ? m_Block[at] : 0;
}

std::string QanZcmsValueTextDescription::GetScriptCode() const
{
    const uint64_t at = 15 + uint64_t{Word(0)} + 2 * uint64_t{GetUnicodeCount()};
    if (!Has(at, kScriptCodeArea))
        return {};
    const char* p = reinterpret_cast<const char*>(m_Block + at);
    return std::string(p, strnlen(p, kScriptCodeArea));
}

QanZcmsValueTextDescription::Fields QanZcmsValueTextDescription::Unpack() const
{
    Fields f;
    if (!m_Block)
        return f;
    if (const char* a = GetAscii()) {
        f.ascii = a;
        f.asciiPresent = !f.ascii.empty();
    }
    f.language = GetUnicodeLanguage();
    f.unicode = GetUnicode();
    f.scriptCode = GetScriptCodeCode();
    f.scriptCount = GetScriptCodeCount();
    const uint64_t at = 15 + uint64_t{Word(0)} + 2 * uint64_t{GetUnicodeCount()};
    if (Has(at, kScriptCodeArea))
        std::memcpy(f.scriptArea, m_Block + at, kScriptCodeArea);
    return f;
}

void QanZcmsValueTextDescription::Pack(const Fields& f)
{
    const uint32_t n = f.asciiPresent ? static_cast<uint32_t>(f.ascii.size() + 1) : 0;
    const uint32_t m = static_cast<uint32_t>(f.unicode.size());
    std::vector<uint8_t> block(static_cast<size_t>(n) + 2 * size_t{m} + 82, 0);
    uint8_t* p = block.data();
    QanZSetBE32(p, n);
    if (n)
        std::memcpy(p + 4, f.ascii.c_str(), n);
    p += 4 + n;
    QanZSetBE32(p, f.language);
    QanZSetBE32(p + 4, m);
    p += 8;
    for (uint32_t i = 0; i < m; ++i)
        QanZSetBE16(p + 2 * i, static_cast<uint16_t>(f.unicode[i]));
    p += 2 * size_t{m};
    QanZSetBE16(p, f.scriptCode);
    p[2] = f.scriptCount;
    std::memcpy(p + 3, f.scriptArea, kScriptCodeArea);
    m_Own = std::move(block);
    m_Block = m_Own.data();
    m_Length = m_Own.size();
    m_Owned = true;
}

void QanZcmsValueTextDescription::SetAscii(const char* text)
{
    Fields f = Unpack();
    f.ascii = text ? text : "";
    f.asciiPresent = !f.ascii.empty();
    Pack(f);
}

void QanZcmsValueTextDescription::SetUnicode(uint32_t language, const std::u16string& text)
{
    Fields f = Unpack();
    f.language = language;
    f.unicode = text;
    // The stored count includes the terminating zero character.
    if (!f.unicode.empty())
        f.unicode.push_back(u'\0');
    Pack(f);
}

void QanZcmsValueTextDescription::SetScriptCode(const char* text, uint16_t code)
{
    Fields f = Unpack();
    std::memset(f.scriptArea, 0, kScriptCodeArea);
    const size_t len = text ? strnlen(text, kScriptCodeArea - 1) : 0;
    if (len)
        std::memcpy(f.scriptArea, text, len);
    f.scriptCount = static_cast<uint8_t>(len ? len + 1 : 0);
    f.scriptCode = code;
    Pack(f);
}

// --- profileSequenceDescType -----------------------------------------------------------

bool QanZcmsValueProfileDescription::Attach(const uint8_t* record, uint64_t length)
{
    m_Record = nullptr;
    m_Size = 0;
    if (!record || length < 28)
        return false;
    const uint64_t rest1 = length - 28;
    m_Manufacturer.Attach(record + 28, static_cast<uint32_t>(rest1 > UINT32_MAX ? UINT32_MAX : rest1));
    if (!m_Manufacturer.IsComplete())
        return false;
    const uint64_t second = 28 + m_Manufacturer.GetDescriptionSize() + 8;
    if (second > length)
        return false;
    const uint64_t rest2 = length - second;
    m_Model.Attach(record + second, static_cast<uint32_t>(rest2 > UINT32_MAX ? UINT32_MAX : rest2));
    if (!m_Model.IsComplete())
        return false;
    m_Record = record;
    m_Size = 20 + (8 + m_Manufacturer.GetDescriptionSize()) + (8 + m_Model.GetDescriptionSize());
    return true;
}

uint32_t QanZcmsValueProfileDescription::GetManufacturer() const { return m_Record ? QanZGetBE32(m_Record) : 0; }
uint32_t QanZcmsValueProfileDescription::GetModel() const { return m_Record ? QanZGetBE32(m_Record + 4) : 0; }

void QanZcmsValueProfileDescription::GetAttributes(uint32_t* high, uint32_t* low) const
{
    if (high)
        *high = m_Record ? QanZGetBE32(m_Record + 8) : 0;
    if (low)
        *low = m_Record ? QanZGetBE32(m_Record + 12) : 0;
}

uint32_t QanZcmsValueProfileDescription::GetTechnology() const
{
    return m_Record ? QanZGetBE32(m_Record + 16) : 0xFFFFFFFFu;
}

void QanZcmsValueProfileSequenceDesc::ParseSequence(const uint8_t* body, uint64_t length)
{
    m_Records.clear();
    if (!body || length < 4)
        return;
    const uint32_t count = QanZGetBE32(body);
    uint64_t at = 4;
    for (uint32_t k = 0; k < count && at < length; ++k) {
        auto record = std::make_unique<QanZcmsValueProfileDescription>();
        if (!record->Attach(body + at, length - at))
            break;
        at += record->GetSize();
        m_Records.push_back(std::move(record));
    }
}

const QanZcmsValueProfileDescription* QanZcmsValueProfileSequenceDesc::GetDescription(uint32_t k) const
{
    return k < m_Records.size() ? m_Records[k].get() : nullptr;
}
