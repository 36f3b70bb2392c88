#include "qang/param/QanGDPSet.h"

#include <cmath>

#include "qanbasiclibs/qany/debug/QanYPerformanceProfiler.h"
#include "qang/param/QanGDPSetCM.h"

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

bool QanGDPSetWB::IsCameraOrAutoMethod(int32_t method)
{
    return method == WB_NONE || method == WB_CAMERA || method == WB_AUTO || method == WB_AUTO_CAA1 ||
           method == WB_MARINE_AUTO || (method >= WB_C_FINE && method <= WB_C_ABSOLUTE);
}

namespace {

QanYPerformanceProfiler* WBTimer(bool adjust)
{
    if (!QanYPerformanceProfiler::IsProfiling())
        return nullptr;
    static QanYPerformanceProfiler setting("QanGDPSetWB::Import() : WB Import にかかる時間");
    static QanYPerformanceProfiler adjustment("QanGDPSetWB::Import() : WB Adjust Import にかかる時間");
    return adjust ? &adjustment : &setting;
}

bool AdjustInRange(double r, double b)
{
    return r >= 0.25 && r <= 4.0 && b >= 0.25 && b <= 4.0;
}

} // namespace

int16_t QanGDPSetWB::Import(const QanGDPSetWB& other, const QanGDPSetCM* cm, const QanGDPSetCM* otherCM,
                            bool takeSetting, bool takeAdjust, bool sameCamera, bool takeOBShift)
{
    QanGDPSetWB work(*this);
    if (takeSetting) {
        QanYPerformanceProfilerScope timing(WBTimer(false));
        const int32_t method = other.m_Method;
        if (static_cast<uint32_t>(method) >= static_cast<uint32_t>(kMethodCount))
            return kQanGDPMethodOutOfRange;
        if (!At(method).m_bFixed && !IsAutoMethod(method))
            return -1;
        for (int32_t i = 0; i < kMethodCount; ++i) {
            const QanGDPWB& source = other.At(i);
            if (IsCameraOrAutoMethod(i) || !source.m_bFixed || !work.At(i).m_bFixed || !source.bGainsValid)
                continue;
            double r = source.WBR;
            double b = source.WBB;
            double kelvin = source.Kelvin;
            double delta = source.DeltaBlackBody;
            if (!sameCamera) {
                // The same light on the other camera: through its colour
                // temperature; a method that cannot be converted keeps its gains.
                if (!cm || !otherCM || otherCM->Gain2Kelvin(&kelvin, r, b, &delta) != 0 ||
                    cm->Kelvin2Gain(&r, &b, kelvin, delta) != 0)
                    continue;
            }
            QanGDPWB value(work.At(i));
            if (value.SetGain(r, b) != 0)
                continue;
            value.Kelvin = kelvin;
            value.DeltaBlackBody = delta;
            value.MAWB = source.MAWB;
            QanGDPWB* target = work.GetWritableParam(i);
            if (!target)
                return -1;
            *target = value;
        }
        work.m_Method = other.m_Method;
    }
    if (takeAdjust) {
        QanYPerformanceProfilerScope timing(WBTimer(true));
        for (int32_t i = 0; i < kMethodCount; ++i) {
            const QanGDPWB& source = other.At(i);
            if (!source.m_bFixed || !work.At(i).m_bFixed || !AdjustInRange(source.WBRAdjust, source.WBBAdjust))
                continue;
            QanGDPWB* target = work.GetWritableParam(i);
            if (!target)
                return -1;
            target->WBRAdjust = source.WBRAdjust;
            target->WBBAdjust = source.WBBAdjust;
        }
    }
    if (takeOBShift) {
        for (int32_t i = 0; i < kMethodCount; ++i) {
            const QanGDPWB& source = other.At(i);
            if (!source.m_bFixed || !work.At(i).m_bFixed || !(source.OBShift >= -0.1 && source.OBShift <= 0.1))
                continue;
            QanGDPWB* target = work.GetWritableParam(i);
            if (!target)
                return -1;
            target->OBShift = source.OBShift;
        }
    }
    *this = work;
    return 0;
}

int16_t QanGDPSetWB::CarryAdjustToAuto(int32_t a, int32_t b, const QanGDPSetCM* cm)
{
    if (static_cast<uint32_t>(a) >= static_cast<uint32_t>(kMethodCount) ||
        static_cast<uint32_t>(b) >= static_cast<uint32_t>(kMethodCount))
        return kQanGDPMethodOutOfRange;
    const QanGDPWB& target = At(a);
    const QanGDPWB& reference = At(b);
    if (!target.m_bFixed || !reference.m_bFixed)
        return 0;
    double r = reference.WBRAdjust;
    double bb = reference.WBBAdjust;
    if (!(std::fabs(r - 1.0) <= 1e-10 && std::fabs(bb - 1.0) <= 1e-10) && cm) {
        // The shift that the adjustment makes at b's gains, applied at a's.
        _QANZVECTOR2 plain;
        _QANZVECTOR2 adjusted;
        _QANZVECTOR2 base;
        double gr = 0.0;
        double gb = 0.0;
        if (cm->Gain2uv(&plain, reference.WBR, reference.WBB) == 0 &&
            cm->Gain2uv(&adjusted, reference.WBR * r, reference.WBB * bb) == 0 &&
            cm->Gain2uv(&base, target.WBR, target.WBB) == 0) {
            const _QANZVECTOR2 moved{base.x + adjusted.x - plain.x, base.y + adjusted.y - plain.y};
            if (cm->uv2Gain(&gr, &gb, moved) == 0 && target.WBR > 0.0 && target.WBB > 0.0) {
                r = gr / target.WBR;
                bb = gb / target.WBB;
            }
        }
    }
    if (!AdjustInRange(r, bb))
        return 0;
    QanGDPWB* value = GetWritableParam(a);
    if (!value)
        return -1;
    value->WBRAdjust = r;
    value->WBBAdjust = bb;
    return 0;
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
