// One ICC profile in memory: opening checks the tag table against the held
// bytes, lookups answer from the directory, tags become elements on request.
#include "qanbasiclibs/qanz/icc/QanZcmsProfile.h"

#include <new>

#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/icc/QanZcmsElement.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"

QanZcmsProfile::QanZcmsProfile() = default;

QanZcmsProfile::QanZcmsProfile(const QanZcmsProfileData& data) { SetData(&data); }

QanZcmsProfile::QanZcmsProfile(const QanZcmsProfile& other) : QanZObjContents(other)
{
    if (other.m_Data.Get())
        SetData(other.m_Data.Get());
}

QanZcmsProfile& QanZcmsProfile::operator=(const QanZcmsProfile& other)
{
    if (this == &other || m_Open)
        return *this;
    m_TagCount = 0;
    m_Raw = nullptr;
    m_Open = false;
    m_OpenMode = 0;
    if (other.m_Data.Get())
        SetData(other.m_Data.Get());
    return *this;
}

QanZcmsProfile::~QanZcmsProfile() = default;

QanZcmsProfile* QanZcmsProfile::Clone() const { return new (std::nothrow) QanZcmsProfile(*this); }

int16_t QanZcmsProfile::Open(uint8_t mode)
{
    if (m_Open)
        return -1;
    const int16_t result = Parse(mode);
    if (result == 0) {
        m_Open = true;
        m_OpenMode = mode;
    }
    return result;
}

int16_t QanZcmsProfile::Close()
{
    if (!m_Open)
        return -1;
    const int16_t result = Clear();
    m_Open = false;
    return result;
}

int16_t QanZcmsProfile::SetData(const QanZcmsProfileData* data)
{
    if (m_Open || !data)
        return -1;
    QanZcmsProfileData* clone = data->Clone();
    if (!clone)
        return -1;
    m_Data.Reset(clone);
    return 0;
}

int16_t QanZcmsProfile::Parse(uint8_t mode)
{
    if (m_Open || mode != 0 || !m_Data.Get())
        return -1;
    uint32_t size = 0;
    const uint8_t* raw = m_Data->GetBytes(&size);
    if (!raw || size < kMinProfileSize)
        return -1;
    const uint32_t count = QanZEndianBig::GetBE32(raw + kTagCountOffset);
    if (count == 0)
        return -1;
    // In 64 bits: 132 + 12 × count wraps in 32 bits for a hostile count.
    const uint64_t tableEnd = kTagTableOffset + uint64_t{QanZcmsValueTagShare::kEntrySize} * count;
    if (tableEnd >= size)
        return -1;
    std::vector<QanZcmsValueTagShare> directory;
    try {
        directory.resize(count);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    for (uint32_t k = 0; k < count; ++k) {
        directory[k].SetEntry(raw + kTagTableOffset + uint64_t{QanZcmsValueTagShare::kEntrySize} * k);
        if (!directory[k].IsValid(size, tableEnd))
            return -1;
    }
    m_Directory.swap(directory);
    m_Raw = raw;
    m_TagCount = count;
    return 0;
}

int16_t QanZcmsProfile::Clear()
{
    if (!m_Open)
        return -1;
    m_Raw = nullptr;
    m_TagCount = 0;
    m_Directory.clear();
    m_Directory.shrink_to_fit();
    m_HeaderCopy.Reset(nullptr);
    return 0;
}

const QanZcmsProfileHead* QanZcmsProfile::GetHeader()
{
    if (!m_Open)
        return nullptr;
    if (!m_HeaderCopy.Get())
        m_HeaderCopy.Reset(m_Raw ? new (std::nothrow) QanZcmsProfileHead(m_Raw) : new (std::nothrow) QanZcmsProfileHead());
    return m_HeaderCopy.Get();
}

bool QanZcmsProfile::HasTag(uint32_t signature) { return m_Open && FindTag(signature) >= 0; }

uint32_t QanZcmsProfile::GetTagCount() const { return m_TagCount; }

uint32_t QanZcmsProfile::GetTagSignature(uint32_t index) const
{
    if (!m_Open || index >= m_TagCount || index >= m_Directory.size())
        return 0;
    return m_Directory[index].GetSignature();
}

int32_t QanZcmsProfile::FindTag(uint32_t signature) const
{
    if (!m_Open)
        return -1;
    const uint32_t count = GetTagCount();
    for (uint32_t k = 0; k < count; ++k)
        if (GetTagSignature(k) == signature)
            return static_cast<int32_t>(k);
    return -1;
}

int16_t QanZcmsProfile::MakeElement(const std::vector<uint8_t>& bytes, ElementHolder& element)
{
    if (bytes.empty())
        return -1;
    QanZcmsElement* e = QanZcmsElement::Create(bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (!e)
        return -1;
    element.Set(e, static_cast<unsigned>(sizeof(QanZcmsElement) + e->GetSize()));
    return 0;
}

int16_t QanZcmsProfile::GetElement(uint32_t signature, ElementHolder& element)
{
    if (!m_Open)
        return -1;
    uint32_t size = 0;
    return MakeElement(CopyTagData(signature, &size), element);
}

int16_t QanZcmsProfile::GetElementAt(int32_t index, ElementHolder& element)
{
    if (!m_Open)
        return -1;
    uint32_t size = 0;
    return MakeElement(CopyTagDataAt(index, &size), element);
}

bool QanZcmsProfile::GetTagText(uint32_t signature, QanZString& text)
{
    if (!m_Open || FindTag(signature) < 0)
        return false;
    ElementHolder holder;
    if (GetElement(signature, holder) != 0)
        return false;
    QanZcmsElement* e = holder.Get();
    if (e->GetType() == QanZcmsSig("desc")) {
        const char* ascii = static_cast<QanZcmsElementTxtDesc*>(e)->GetAscii();
        text = ascii ? ascii : "";
        return true;
    }
    if (e->GetType() == QanZcmsSig("text")) {
        const char* t = static_cast<QanZcmsElementText*>(e)->GetText();
        text = t ? t : "";
        return true;
    }
    return false;
}

std::vector<uint8_t> QanZcmsProfile::CopyTagData(uint32_t signature, uint32_t* size)
{
    if (!m_Open)
        return {};
    const int32_t index = FindTag(signature);
    if (index < 0)
        return {};
    return CopyTagDataAt(index, size);
}

std::vector<uint8_t> QanZcmsProfile::CopyTagDataAt(int32_t index, uint32_t* size)
{
    if (!m_Open || index < 0 || static_cast<uint32_t>(index) >= GetTagCount())
        return {};
    const uint32_t n = GetTagSize(static_cast<uint32_t>(index));
    if (size)
        *size = n;
    const uint8_t* data = GetTagData(static_cast<uint32_t>(index));
    if (n == 0 || !data)
        return {};
    return std::vector<uint8_t>(data, data + n);
}

const uint8_t* QanZcmsProfile::GetTagData(uint32_t index) const
{
    if (!m_Open || !m_Raw || index >= m_TagCount || index >= m_Directory.size())
        return nullptr;
    return m_Raw + m_Directory[index].GetOffset();
}

uint32_t QanZcmsProfile::GetTagSize(uint32_t index) const
{
    if (!m_Open || index >= m_TagCount || index >= m_Directory.size())
        return 0;
    return m_Directory[index].GetSize();
}

const QanZcmsValueTagShare* QanZcmsProfile::GetTagEntryConst(uint32_t index) const
{
    if (!m_Open || index >= m_TagCount || index >= m_Directory.size())
        return nullptr;
    return &m_Directory[index];
}

QanZcmsValueTagShare* QanZcmsProfile::GetTagEntry(uint32_t index)
{
    return const_cast<QanZcmsValueTagShare*>(GetTagEntryConst(index));
}

const QanZcmsValueTagShare* QanZcmsProfile::GetTagEntryChecked(uint32_t index) const
{
    return m_Directory.empty() ? nullptr : GetTagEntryConst(index);
}

QanZString QanZcmsProfile::GetDescription()
{
    QanZString text(nullptr, 0, QanZString::kCodePageDefault);
    if (!m_Open)
        return text;
    ElementHolder holder;
    if (GetElement(QanZcmsSig("desc"), holder) != 0)
        return text;
    QanZcmsElement* e = holder.Get();
    if (e->GetType() == QanZcmsSig("desc")) {
        const char* ascii = static_cast<QanZcmsElementTxtDesc*>(e)->GetAscii();
        text = ascii ? ascii : "";
        text.SetCodePage(QanZString::kCodePageAnsi);
    } else if (e->GetType() == QanZcmsSig("mluc")) {
        auto* m = static_cast<QanZcmsElementMultiUnicode*>(e);
        std::u16string s = m->FindLanguage(static_cast<uint16_t>(('e' << 8) | 'n'));
        if (s.empty())
            s = m->GetString(0);
        // Before the engine sets a default code page, strings take UTF-8.
        const int32_t cp = text.GetCodePage() < QanZString::kCodePageAnsi ? QanZString::kCodePageUtf8 : text.GetCodePage();
        if (!s.empty())
            text.SetUnicode(s.c_str(), false, cp);
    }
    return text;
}

bool QanZcmsProfile::HasSameSpaces(QanZcmsProfile& other)
{
    if (!m_Open || !other.m_Open)
        return false;
    const QanZcmsProfileHead* a = GetHeader();
    const QanZcmsProfileHead* b = other.GetHeader();
    return a && b && a->GetColorSpace() == b->GetColorSpace() && a->GetPcs() == b->GetPcs();
}

int32_t QanZcmsProfile::GetExpectedTagType(uint32_t signature)
{
    switch (signature) {
    case QanZcmsSig("wtpt"):
    case QanZcmsSig("bkpt"):
    case QanZcmsSig("rXYZ"):
    case QanZcmsSig("gXYZ"):
    case QanZcmsSig("bXYZ"):
    case QanZcmsSig("lumi"): return static_cast<int32_t>(QanZcmsSig("XYZ "));
    case QanZcmsSig("rTRC"):
    case QanZcmsSig("gTRC"):
    case QanZcmsSig("bTRC"): return static_cast<int32_t>(QanZcmsSig("curv"));
    case QanZcmsSig("desc"):
    case QanZcmsSig("dmnd"):
    case QanZcmsSig("dmdd"):
    case QanZcmsSig("vued"): return static_cast<int32_t>(QanZcmsSig("desc"));
    case QanZcmsSig("pseq"): return static_cast<int32_t>(QanZcmsSig("pseq"));
    case QanZcmsSig("cprt"): return static_cast<int32_t>(QanZcmsSig("text"));
    case QanZcmsSig("tech"): return static_cast<int32_t>(QanZcmsSig("sig "));
    case QanZcmsSig("meas"): return static_cast<int32_t>(QanZcmsSig("meas"));
    case QanZcmsSig("view"): return static_cast<int32_t>(QanZcmsSig("view"));
    default: return -1;
    }
}
