// The remaining tag elements: measurement, viewing conditions, date, number
// arrays, screening, named colours, UCR/BG, CRD information, profile sequence.
#include <cstring>
#include <new>

#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/icc/QanZcmsElement.h"
#include "qanbasiclibs/qanz/math/QanZcmsNumber.h"

using P = QanZcmsProfile;

// --- meas, view, dtim: fixed sizes; other sizes give a fresh element ------------------------

P::QanZcmsElementMeasurement::QanZcmsElementMeasurement() { HoldFresh(36, QanZcmsSig("meas")); }

P::QanZcmsElementMeasurement::QanZcmsElementMeasurement(const uint8_t* bytes, uint32_t size)
{
    if (size == 36)
        Hold(bytes, size);
    else
        HoldFresh(36, QanZcmsSig("meas"));
}

bool P::QanZcmsElementMeasurement::Dump(QanZString& text)
{
    const QanZcmsXYZNumber b = GetBacking();
    text.Format("StdObserver=%d\r\nBacking :  X=%f Y=%f Z=%f\r\nGeometry=%d\r\nFlare=%d\r\nIlluminant=%d",
                static_cast<int>(GetObserver()), b.GetX(), b.GetY(), b.GetZ(), static_cast<int>(GetGeometry()),
                static_cast<int>(GetFlare()), static_cast<int>(GetIlluminant()));
    QanZcmsElement::Dump(text);
    return true;
}

P::QanZcmsElementView::QanZcmsElementView() { HoldFresh(36, QanZcmsSig("view")); }

P::QanZcmsElementView::QanZcmsElementView(const uint8_t* bytes, uint32_t size)
{
    if (size == 36)
        Hold(bytes, size);
    else
        HoldFresh(36, QanZcmsSig("view"));
}

bool P::QanZcmsElementView::Dump(QanZString& text)
{
    const QanZcmsXYZNumber i = GetIlluminantXYZ();
    const QanZcmsXYZNumber s = GetSurroundXYZ();
    text.Format("Iluminant : X=%f Y=%f Z=%f\r\nSurround :  X=%f Y=%f Z=%f\r\nStdIluminant =%d", i.GetX(), i.GetY(),
                i.GetZ(), s.GetX(), s.GetY(), s.GetZ(), static_cast<int>(GetIlluminantType()));
    QanZcmsElement::Dump(text);
    return true;
}

P::QanZcmsElementDateTime::QanZcmsElementDateTime() { HoldFresh(20, QanZcmsSig("dtim")); }

P::QanZcmsElementDateTime::QanZcmsElementDateTime(const uint8_t* bytes, uint32_t size)
{
    if (size == 20)
        Hold(bytes, size);
    else
        HoldFresh(20, QanZcmsSig("dtim"));
}

P::QanZcmsElementDateTime::QanZcmsElementDateTime(const QanZcmsElementDateTime& other) : QanZcmsElement()
{
    HoldFresh(20, QanZcmsSig("dtim"));
    CopyFrom(other);
}

QanZcmsDateTimeNumber P::QanZcmsElementDateTime::GetDateTime() const
{
    return Has(8, 12) ? QanZcmsDateTimeNumber(&m_Bytes[8]) : QanZcmsDateTimeNumber();
}

void P::QanZcmsElementDateTime::SetDateTime(const QanZcmsDateTimeNumber& v)
{
    if (Has(8, 12))
        v.Write(&m_Bytes[8]);
}

void P::QanZcmsElementDateTime::CopyFrom(const QanZcmsElementDateTime& other)
{
    if (Held() && other.Held())
        SetDateTime(other.GetDateTime());
}

// --- Number arrays -------------------------------------------------------------------------

P::QanZcmsElementUI8Array::QanZcmsElementUI8Array(const uint8_t* bytes, uint32_t size)
{
    if (size > 7) {
        Hold(bytes, size);
        m_Count = size - 8;
    }
}

bool P::QanZcmsElementUI8Array::Dump(QanZString& text)
{
    text.Format("%d elems", static_cast<int>(m_Count));
    QanZString item;
    for (uint32_t i = 0; i < m_Count; ++i) {
        if (i % 16 == 0) {
            item.Format("\r\n%08lX :", static_cast<unsigned long>(i));
            text += item;
        }
        item.Format(" %02X", GetAt(i));
        text += item;
    }
    QanZcmsElement::Dump(text);
    return true;
}

void P::QanZcmsElementUI16Array::Attach(const uint8_t* bytes, uint32_t size)
{
    if (Held())
        return;
    if (!bytes || size < 8) {
        m_Count = 0;
        return;
    }
    Hold(bytes, size);
    m_Count = (size - 8) / 2;
}

bool P::QanZcmsElementUI16Array::SetAt(uint32_t index, uint16_t value)
{
    if (index >= m_Count)
        return false;
    SetWord16(8 + 2 * uint64_t{index}, value);
    return true;
}

uint32_t P::QanZcmsElementUI16Array::SetCount(uint32_t n)
{
    if (n == m_Count)
        return m_Count;
    const uint64_t size = 8 + 2 * uint64_t{n};
    if (size > UINT32_MAX)
        return m_Count;
    std::vector<uint8_t> block;
    try {
        block.assign(size, 0);
    } catch (const std::bad_alloc&) {
        return m_Count;
    }
    if (Held())
        std::memcpy(block.data(), m_Bytes.data(), m_Bytes.size() < size ? m_Bytes.size() : size);
    else
        QanZEndianBig::SetBE32(block.data(), QanZcmsSig("ui16"));
    m_Bytes.swap(block);
    m_Count = n;
    return n;
}

bool P::QanZcmsElementUI16Array::Dump(QanZString& text)
{
    text.Format("%d elems", static_cast<int>(m_Count));
    QanZString item;
    for (uint32_t i = 0; i < m_Count; ++i) {
        if (i % 4 == 0)
            text += "\r\n";
        item.Format("%3d:%04X ", static_cast<int>(i), GetAt(i));
        text += item;
    }
    QanZcmsElement::Dump(text);
    return true;
}

P::QanZcmsElementUI32Array::QanZcmsElementUI32Array(const uint8_t* bytes, uint32_t size)
{
    if (size > 11) {
        Hold(bytes, size);
        m_Count = (size - 8) / 4;
    }
}

bool P::QanZcmsElementUI32Array::Dump(QanZString& text)
{
    text.Format("%d elems", static_cast<int>(m_Count));
    QanZString item;
    for (uint32_t i = 0; i < m_Count; ++i) {
        if (i % 4 == 0)
            text += "\r\n";
        item.Format("%3d:%08lX ", static_cast<int>(i), static_cast<unsigned long>(GetAt(i)));
        text += item;
    }
    QanZcmsElement::Dump(text);
    return true;
}

P::QanZcmsElementFixed16Array::QanZcmsElementFixed16Array(const uint8_t* bytes, uint32_t size)
{
    if (bytes && size > 7) {
        Hold(bytes, size);
        m_Count = (size - 8) / 4;
    }
}

bool P::QanZcmsElementFixed16Array::Dump(QanZString& text)
{
    text.Format("count:%d", static_cast<int>(GetCount()));
    QanZString item;
    for (uint32_t i = 0; i < GetCount(); ++i) {
        item.Format("\r\n%3d:%f", static_cast<int>(i), GetValue(i));
        text += item;
    }
    QanZcmsElement::Dump(text);
    return true;
}

double P::QanZcmsElementU16Fixed16Array::GetValue(uint32_t index) const
{
    const uint8_t* p = GetRawAt(index);
    return p ? QanZcmsNumber::ReadU16Fixed16(p) : 0.0;
}

double P::QanZcmsElementS15Fixed16Array::GetValue(uint32_t index) const
{
    const uint8_t* p = GetRawAt(index);
    return p ? QanZcmsValueS15Fixed16::ToDouble(static_cast<int32_t>(QanZEndianBig::GetBE32(p))) : 0.0;
}

// --- scrn, ncl2, bfd, crdi, pseq ------------------------------------------------------------

P::QanZcmsElementScreening::QanZcmsElementScreening(const uint8_t* bytes, uint32_t size)
{
    if (size > 28)
        Hold(bytes, size);
}

const uint8_t* P::QanZcmsElementScreening::GetChannel(uint32_t k) const
{
    return k < GetChannelCount() ? At(16 + 12 * uint64_t{k}, 12) : nullptr;
}

P::QanZcmsElementNamedColor2::QanZcmsElementNamedColor2(const uint8_t* bytes, uint32_t size)
{
    if (size > 88)
        Hold(bytes, size);
}

std::string P::QanZcmsElementNamedColor2::TextAt(uint64_t at, uint64_t n) const
{
    const uint8_t* p = At(at, n);
    if (!p)
        return {};
    const char* c = reinterpret_cast<const char*>(p);
    return std::string(c, strnlen(c, n));
}

const uint8_t* P::QanZcmsElementNamedColor2::GetColor(uint32_t k) const
{
    if (k >= GetCount())
        return nullptr;
    return At(RecordAt(k), 38 + 2 * uint64_t{GetDeviceCount()});
}

std::string P::QanZcmsElementNamedColor2::GetName(uint32_t k) const
{
    return GetColor(k) ? TextAt(RecordAt(k), 32) : std::string();
}

uint16_t P::QanZcmsElementNamedColor2::GetPcs(uint32_t k, uint32_t j) const
{
    return GetColor(k) && j < 3 ? Word16(RecordAt(k) + 32 + 2 * uint64_t{j}) : 0;
}

uint16_t P::QanZcmsElementNamedColor2::GetDevice(uint32_t k, uint32_t j) const
{
    return GetColor(k) && j < GetDeviceCount() ? Word16(RecordAt(k) + 38 + 2 * uint64_t{j}) : 0;
}

P::QanZcmsElementUcrBg::QanZcmsElementUcrBg(const uint8_t* bytes, uint32_t size)
{
    if (size > 16)
        Hold(bytes, size);
}

uint16_t P::QanZcmsElementUcrBg::GetBg(uint32_t k) const
{
    return k < GetBgCount() ? Word16(16 + 2 * uint64_t{GetUcrCount()} + 2 * uint64_t{k}) : 0;
}

const char* P::QanZcmsElementUcrBg::GetDescription() const
{
    const uint64_t at = 16 + 2 * uint64_t{GetUcrCount()} + 2 * uint64_t{GetBgCount()};
    if (!Held() || at >= m_Bytes.size())
        return nullptr;
    if (!std::memchr(&m_Bytes[at], 0, m_Bytes.size() - at))
        return nullptr;
    return reinterpret_cast<const char*>(&m_Bytes[at]);
}

P::QanZcmsElementCrdInfo::QanZcmsElementCrdInfo(const uint8_t* bytes, uint32_t size)
{
    if (size < 28)
        return;
    Hold(bytes, size);
    uint64_t at = 8;
    for (int intent = 0; intent < 4; ++intent) {
        if (!Has(at, 4))
            break;
        at += 4 + uint64_t{Word32(at)};
        if (!Has(at, 4))
            break;
        m_Names[intent] = at;
    }
}

const uint8_t* P::QanZcmsElementCrdInfo::GetCrdName(uint32_t intent) const
{
    if (intent >= 4 || m_Names[intent] == 0)
        return nullptr;
    return At(m_Names[intent], 4);
}

P::QanZcmsElementProfileSequenceDesc::QanZcmsElementProfileSequenceDesc(const uint8_t* bytes, uint32_t size)
{
    if (size > 16) {
        Hold(bytes, size);
        ParseSequence(m_Bytes.data() + 8, size - 8);
    }
}
