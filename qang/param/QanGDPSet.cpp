#include "qang/param/QanGDPSet.h"

#include <cmath>

// --- DA, Brightness ----------------------------------------------------------

int16_t QanGDPSetDA::CompleteFromDefault(const QanGDPSetDA& other)
{
    QanGDPSetDA work(*this);
    if (work.Copy(&other) != 0)
        return -1;
    // RawNRLevel and CromaNRVer5Mode, LPFLevel with CromaNRVTMode and RPFLevel,
    // BandNRLevel.
    static const bool kNoiseFlags[13] = {false, true, false, true, true, false, false,
                                         false, false, false, false, false, false};
    for (int32_t i = 0; i < kMethodCount; ++i) {
        const QanGDPDA& source = other.At(i);
        if (!work.At(i).m_bFixed || !source.m_bFixed)
            continue;
        QanGDPDA value(work.At(i));
        const QanZString title(value.m_Title);
        if (value.AssignSelected(source, kNoiseFlags) != 0)
            return -1;
        value.m_Title = title;
        QanGDPDA* target = work.GetWritableParam(i);
        if (!target)
            return -1;
        *target = value;
    }
    *this = work;
    return 0;
}

int16_t QanGDPSetBrightness::CompleteFromDefault(const QanGDPSetBrightness& other)
{
    const auto method = m_Method;
    const int16_t r = Copy(&other);
    m_Method = method;
    return r;
}

// --- WB ------------------------------------------------------------------------

int32_t QanGDPSetWB::GetSectionOrder(int32_t index)
{
    switch (index) {
    case 10:
        return 11;
    case 11:
        return 10;
    case 21:
        return 22;
    case 22:
        return 21;
    default:
        return index;
    }
}

QanZString QanGDPSetWB::GetSectionName(int32_t method)
{
    QanZString name("WB_");
    if (const char* word = QanGDPFindKeywordName(kWBMethod, method))
        name += word;
    return name;
}

int16_t QanGDPSetWB::Read(QanZIniFileIO* file)
{
    int16_t status = kQanGDPNotInFile;
    int32_t method = 0;
    QanZIniFileIOSection* section = file ? file->GetSection("WB_METHOD", nullptr, false, true) : nullptr;
    if (section && QanGDPReadKeyword(section, "METHOD", &method, kWBMethod) == 0)
        status = static_cast<uint32_t>(method) < static_cast<uint32_t>(kMethodCount) ? 0 : kQanGDPMethodOutOfRange;
    m_Method = static_cast<_WB_METHOD>(status == 0 ? method : 0);
    if (!file)
        return status;
    for (int32_t k = 0; k < kMethodCount; ++k) {
        const int32_t i = GetSectionOrder(k);
        QanGDPWB* value = GetWritableParam(i);
        if (value)
            value->Read(file, GetSectionName(i).GetText());
    }
    if (QanGDPWB* none = GetWritableParam(0))
        none->SetGain(1.0, 1.0);
    for (int32_t i = 3; i <= 5; ++i) {
        QanGDPWB* value = GetWritableParam(i);
        if (value && !value->bGainsValid)
            value->m_bFixed = false;
    }
    QanGDPWB* none = GetWritableParam(0);
    if (none && !none->m_bFixed) {
        none->SetValue(1.0, 1.0, 1.0, 1.0, 0.0, 0.0, 0);
        none->m_bFixed = true;
    }
    return status;
}

int16_t QanGDPSetWB::Write(QanZIniFileIO* file) const
{
    if (!file)
        return -1;
    QanZIniFileIOSection section;
    int16_t r = section.SetName("WB_METHOD");
    const int32_t method = static_cast<int32_t>(m_Method);
    if (r == 0)
        r = QanGDPWriteKeywordList(&section, "METHOD", &method, 1, kWBMethod);
    if (r == 0)
        r = file->SetSection(section, -1, true);
    for (int32_t k = 0; r == 0 && k < kMethodCount; ++k) {
        const int32_t i = GetSectionOrder(k);
        r = At(i).Write(file, GetSectionName(i).GetText());
    }
    return r;
}

int16_t QanGDPSetWB::TakeOverAuto(const QanGDPSetWB& other, const QanGDPSetCM* cm)
{
    // Recomputing the fine adjustment through the colour matrix needs the
    // image's target-colour computations; without them the adjustment stays,
    // which is the documented outcome of a failed computation.
    (void)cm;
    int16_t result = 1;
    for (int32_t i = 0; i < kMethodCount; ++i) {
        if (!IsAutoMethod(i) || !other.At(i).m_bFixed)
            continue;
        QanGDPWB value(At(i));
        if (value.SetGain(other.At(i).WBR, other.At(i).WBB) != 0)
            continue;
        value.m_bFixed = true;
        QanGDPWB* target = GetWritableParam(i);
        if (!target)
            continue;
        *target = value;
        result = 0;
    }
    return result;
}

// --- Shad, Dist, Effect, RotAffine, CShad, Marine ----------------------------

int16_t QanGDPSetShad::Assign(const QanGDPSetShad& other)
{
    QanGDPSetShadBase::operator=(other);
    ShadMustBeMode = other.ShadMustBeMode;
    return 0;
}

int16_t QanGDPSetDist::Assign(const QanGDPSetDist& other)
{
    QanGDPSetDistBase::operator=(other);
    DistMustBeMode = other.DistMustBeMode;
    DistAutoZoomDetail = other.DistAutoZoomDetail;
    return 0;
}

int16_t QanGDPSetEffect::Assign(const QanGDPSetEffect& other)
{
    QanGDPSetEffectBase::operator=(other);
    return 0;
}

bool QanGDPSetRotAffine::IsEqualAll(const QanGDPSetRotAffine& other) const
{
    if (m_Method != other.m_Method)
        return false;
    for (int32_t i = 0; i < kMethodCount; ++i) {
        if (!At(i).IsEqualStrict(other.At(i)))
            return false;
    }
    return true;
}

int32_t QanGDPSetCShad::GetCShadKelvin() const
{
    const QanGDPCShad* value = GetCurrentParam();
    return value ? value->CShadKelvin : 0;
}

int32_t QanGDPSetCShad::GetCShadDelta() const
{
    const QanGDPCShad* value = GetCurrentParam();
    return value ? value->CShadDelta : 0;
}

double QanGDPSetMarine::GetWD() const
{
    const QanGDPMarine* value = GetCurrentParam();
    return value ? value->WD : 0.0;
}

double QanGDPSetMarine::GetGF() const
{
    const QanGDPMarine* value = GetCurrentParam();
    return value ? value->GF : 0.0;
}

double QanGDPSetMarine::GetFactUWCorrect() const
{
    const QanGDPMarine* value = GetCurrentParam();
    return value ? value->FactUWCorrect : 0.0;
}

double QanGDPSetMarine::GetFactPureCorrect() const
{
    const QanGDPMarine* value = GetCurrentParam();
    return value ? value->FactPureCorrect : 0.0;
}

// --- helpers -------------------------------------------------------------------

void AddToCacheKey(QanZCacheManKey* key, int32_t method, double a, double b)
{
    if (!key)
        return;
    key->AddInt(method);
    key->AddDouble(a);
    key->AddDouble(b);
}

void GetWhitePointUV(double out[2])
{
    const double x = 0.3127;
    const double y = 0.3290;
    const double d = -2.0 * x + 12.0 * y + 3.0;
    out[0] = 4.0 * x / d;
    out[1] = 9.0 * y / d;
}
