// 'curv' tag elements and the 16-bit gamma tables made from them.
#include <algorithm>
#include <cmath>
#include <new>

#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/icc/QanZcmsElement.h"
#include "qanbasiclibs/qanz/math/QanZcmsNumber.h"

using Curve = QanZcmsProfile::QanZcmsElementCurve;

Curve::QanZcmsElementCurve() { HoldFresh(12, QanZcmsSig("curv")); }

Curve::QanZcmsElementCurve(const uint8_t* bytes, uint32_t size)
{
    // The block must be exactly 12 + 2n bytes; counted in 64 bits so that a huge
    // count cannot wrap round to match a small tag.
    if (size > 11 && bytes && uint64_t{size} == 12 + 2 * uint64_t{QanZEndianBig::GetBE32(bytes + 8)}) {
        Hold(bytes, size);
        m_Count = Word32(8);
    }
}

uint16_t Curve::GetEntry(uint32_t index) const
{
    return index < m_Count ? Word16(12 + 2 * uint64_t{index}) : 0;
}

double Curve::GetGamma() const
{
    if (m_Count == 0)
        return 0.0;
    const uint8_t* p = At(12, 2);
    return p ? QanZcmsNumber::ReadU8Fixed8(p) : 0.0;
}

bool Curve::SetCount(uint32_t n)
{
    const uint64_t size = 12 + 2 * uint64_t{n};
    if (size > UINT32_MAX)
        return false;
    try {
        HoldFresh(static_cast<uint32_t>(size), QanZcmsSig("curv"));
    } catch (const std::bad_alloc&) {
        return false;
    }
    SetWord32(8, n);
    m_Count = n;
    return true;
}

void Curve::SetEntry(uint32_t index, uint16_t value)
{
    if (index < m_Count)
        SetWord16(12 + 2 * uint64_t{index}, value);
}

void Curve::SetGamma(double gamma)
{
    if (m_Count != 1 && !SetCount(1))
        return;
    QanZcmsNumber::SetU8Fixed8(&m_Bytes[12], gamma);
}

bool Curve::IsEqual(const QanZcmsElementCurve& other) const
{
    if (m_Count != other.m_Count)
        return false;
    for (uint32_t i = 0; i < m_Count; ++i)
        if (GetEntry(i) != other.GetEntry(i))
            return false;
    return true;
}

QanZcmsValueGamma* Curve::CreateValueGamma(uint32_t samples) const
{
    auto* gamma = new (std::nothrow) QanZcmsValueGamma;
    if (!gamma)
        return nullptr;
    bool ok = true;
    if (m_Count == 0) {
        gamma->SetIdentity();
        ok = gamma->GetCount() == 2;
    } else if (m_Count == 1) {
        ok = gamma->SetPower(samples, GetGamma());
    } else {
        ok = gamma->Allocate(m_Count);
        for (uint32_t i = 0; ok && i < m_Count; ++i)
            gamma->SetAt(i, GetEntry(i));
    }
    if (!ok) {
        delete gamma;
        return nullptr;
    }
    return gamma;
}

bool Curve::Dump(QanZString& text)
{
    text.Format("total:%d", static_cast<int>(m_Count));
    if (m_Count == 1) {
        QanZString line;
        line.Format("\r\nGamma=%1.5f\r\n", GetGamma());
        text += line;
    } else {
        QanZString item;
        for (uint32_t i = 0; i < m_Count; ++i) {
            if (i % 5 == 0) {
                item.Format("\r\n[%5d]:", static_cast<int>(i));
                text += item;
            }
            item.Format(" %5d", static_cast<int>(GetEntry(i)));
            text += item;
        }
    }
    QanZcmsElement::Dump(text);
    return true;
}

// --- Gamma table ----------------------------------------------------------------------------

bool QanZcmsValueGamma::Allocate(uint32_t n)
{
    Free();
    if (n == 0)
        return false;
    try {
        m_Entries.assign(n, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool QanZcmsValueGamma::SetAt(uint32_t index, uint16_t value)
{
    if (index >= m_Entries.size())
        return false;
    m_Entries[index] = value;
    return true;
}

void QanZcmsValueGamma::Clear() { std::fill(m_Entries.begin(), m_Entries.end(), uint16_t{0}); }

void QanZcmsValueGamma::Free()
{
    m_Entries.clear();
    m_Entries.shrink_to_fit();
}

void QanZcmsValueGamma::Assign(const QanZcmsValueGamma& other)
{
    if (&other != this)
        m_Entries = other.m_Entries;
}

void QanZcmsValueGamma::SetIdentity() { m_Entries = {0, 65535}; }

bool QanZcmsValueGamma::SetPower(uint32_t n, double gamma)
{
    if (!Allocate(n))
        return false;
    // One entry has no spread of inputs: it is the curve at 0.
    if (gamma == 0.0 || n == 1)
        return true;
    for (uint32_t j = 0; j < n; ++j)
        m_Entries[j] = static_cast<uint16_t>(std::floor(std::pow(static_cast<double>(j) / (n - 1), gamma) * 65535.0));
    return true;
}

uint16_t QanZcmsValueGamma::Evaluate(uint16_t x) const
{
    const size_t c = m_Entries.size();
    if (c == 0)
        return 0;
    if (x == 65535 || c == 1)
        return m_Entries[c - 1];
    const double t = static_cast<double>(x) / 65535.0 * static_cast<double>(c - 1);
    const size_t i = static_cast<size_t>(std::floor(t));
    const double a = m_Entries[i];
    const double b = m_Entries[i + 1];
    return static_cast<uint16_t>(std::floor((b - a) * (t - static_cast<double>(i)) + a + 0.5));
}

uint16_t QanZcmsValueGamma::Inverse(uint16_t value) const
{
    // Bisection over the inputs 0..65535 of a rising curve; answers the probed
    // input itself (not one past it).
    int32_t lo = 0;
    int32_t hi = 65535;
    int32_t mid = 0;
    while (lo <= hi) {
        mid = (lo + hi) / 2;
        const uint16_t y = Evaluate(static_cast<uint16_t>(mid));
        if (y == value)
            return static_cast<uint16_t>(mid);
        if (value < y)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return static_cast<uint16_t>(mid);
}

bool QanZcmsValueGamma::MakeInverseTable(const QanZcmsValueGamma& first, const QanZcmsValueGamma& second)
{
    std::vector<uint16_t> table;
    try {
        table.resize(256);
    } catch (const std::bad_alloc&) {
        Free();
        return false;
    }
    for (uint32_t j = 0; j < 256; ++j)
        table[j] = second.Inverse(first.Evaluate(static_cast<uint16_t>(j * 257)));
    m_Entries.swap(table);
    return true;
}
