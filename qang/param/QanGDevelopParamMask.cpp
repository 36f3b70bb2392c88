// Copy and comparison of develop-parameter sets restricted to preset categories.
#include <cmath>

#include "qanbasiclibs/qanz/core/QanZMath.h"
#include "qanbasiclibs/qany/debug/QanYPerformanceProfiler.h"
#include "qang/param/QanGDevelopParam.h"

namespace {

using TD = QanGDPTypeDefine;

bool Has(int32_t mask, int32_t bit)
{
    return (mask & (1 << bit)) != 0;
}

// Equal, or within 1e-10 scaled by the reference's magnitude when that is at
// least 1.
bool NearlyEqual(double a, double reference)
{
    return !QanZMath::IsNotNear2(a, reference);
}

bool InRange(double v, double lo, double hi)
{
    return v >= lo && v <= hi;
}

QanGDPImportSelection Switches(std::initializer_list<int32_t> on)
{
    QanGDPImportSelection s;
    s.Clear();
    for (int32_t i : on)
        s.m_Flags[i] = true;
    return s;
}

// An import with the given switches; only negative codes stop the copy.
int16_t Import(QanGDevelopParam& self, const QanGDevelopParam& source, std::initializer_list<int32_t> on)
{
    const QanGDPImportSelection s = Switches(on);
    return self.ImportParam(&source, nullptr, &s, nullptr);
}

bool SameRect(const QanZRect& a, const QanZRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Brightness (bit 24).
void CopyBrightness(QanGDevelopParam& d, const QanGDevelopParam& s)
{
    const int32_t m = s.m_Brightness.m_Method;
    QanGDPSetBrightness work(d.m_Brightness);
    if (m == TD::DG_RELATIVE_CAMERA || m == TD::DG_RELATIVE_CAMERA_AUTO)
        work.m_Method = static_cast<TD::_BRIGHTNESS_METHOD>(m);
    QanGDPBrightness value(work.At(work.m_Method));
    const QanGDPBrightness* current = d.m_Brightness.GetCurrentParam();
    if (current && InRange(current->BiasEVAdjust, -1.0, 1.0))
        value.BiasEVAdjust = current->BiasEVAdjust;
    const QanGDPBrightness* from = s.m_Brightness.GetCurrentParam();
    if (m == TD::DG_RELATIVE_CAMERA && from) {
        QanGDPBrightness staged(value);
        staged.QanGDPBase::operator=(*from);
        if (staged.SetValue(from->BiasEV, value.BiasEVAdjust, value.FactDOVAN, value.MethodDOVAN, value.FactQANDOVAN,
                            from->ModeDOVAN, from->FactHilight, from->FactShadow, &from->BeforeNonLinear) == 0)
            value = staged;
    } else if (m == TD::DG_RELATIVE_CAMERA_AUTO && from && !value.m_bFixed && InRange(value.BiasEV, -10.0, 10.0) &&
               InRange(value.BiasEVAdjust, -1.0, 1.0) && InRange(from->FactDOVAN, 0.0, 1.0) &&
               (from->MethodDOVAN == 0 || from->MethodDOVAN == 1) && InRange(from->FactQANDOVAN, 0.0, 1.0)) {
        value.FactDOVAN = from->FactDOVAN;
        value.MethodDOVAN = from->MethodDOVAN;
        value.FactQANDOVAN = from->FactQANDOVAN;
        value.ModeDOVAN = 0;
        value.FactHilight = 0.0;
        value.FactShadow = 0.0;
    }
    work.SetParam(m, &value, true);
    d.m_Brightness = work;
}

// Dodging (bit 23): every fixed method takes the source's method-0 factors.
void CopyDodging(QanGDevelopParam& d, const QanGDevelopParam& s)
{
    QanGDPSetBrightness work(d.m_Brightness);
    const QanGDPBrightness& from = s.m_Brightness.At(0);
    for (int32_t i = 0; i < 2; ++i) {
        QanGDPBrightness value(work.At(i));
        if (!value.m_bFixed || !InRange(value.BiasEV, -10.0, 10.0) || !InRange(value.BiasEVAdjust, -1.0, 1.0) ||
            !InRange(from.FactDOVAN, 0.0, 1.0) || !(from.MethodDOVAN == 0 || from.MethodDOVAN == 1) ||
            !InRange(from.FactQANDOVAN, 0.0, 1.0))
            continue;
        value.FactDOVAN = from.FactDOVAN;
        value.MethodDOVAN = from.MethodDOVAN;
        value.FactQANDOVAN = from.FactQANDOVAN;
        value.ModeDOVAN = 0;
        value.FactHilight = 0.0;
        value.FactShadow = 0.0;
        work.SetParam(i, &value, true);
    }
    d.m_Brightness = work;
}

// White balance (bit 1), keeping the destination's fine adjustment.
int16_t CopyWB(QanGDevelopParam& d, const QanGDevelopParam& s)
{
    const QanGDevelopParam kept(d);
    int16_t r = Import(d, s, {9, 11});
    if (r < 0)
        return r;
    QanGDPSetWB work(d.m_WB);
    r = work.Import(kept.m_WB, &d.m_CM, &kept.m_CM, false, true, false, false);
    if (r < 0)
        return r;
    if (r == 0)
        d.m_WB = work;
    const QanGDPWB* from = s.m_WB.GetCurrentParam();
    if (from && from->m_bFixed && from->bGainsValid && from->DeltaBlackBody != 0.0) {
        if (QanGDPWB* target = d.m_WB.GetWritableParam(d.m_WB.m_Method))
            target->DeltaBlackBody = from->DeltaBlackBody;
    }
    return 0;
}

// The destination's user-tone black level and mode from the source.
void CopyBkLevel(QanGDevelopParam& d, const QanGDevelopParam& s)
{
    const QanGDPUserTone* from = s.m_UserTone.GetCurrentParam();
    const QanGDPUserTone* mine = d.m_UserTone.GetCurrentParam();
    if (!from || !mine || (from->BkLevel == mine->BkLevel && from->BkMode == mine->BkMode))
        return;
    QanGDPUserTone value(*mine);
    if (from->BkLevel <= QanGDPUserTone::kBkLevelMax)
        value.BkLevel = from->BkLevel;
    value.BkMode = from->BkMode;
    if (d.m_UserTone.SetParam(TD::UTONE_MANUAL, &value, true) == 0)
        d.m_UserTone.m_Method = TD::UTONE_MANUAL;
}

int16_t CopyTone(QanGDevelopParam& d, const QanGDevelopParam& s)
{
    const int16_t r = Import(d, s, {23, 24, 25, 26, 27, 28});
    if (r < 0)
        return r;
    const QanGDPTone* from = s.m_Tone.GetCurrentParam();
    const QanGDPTone* mine = d.m_Tone.GetCurrentParam();
    if (from && mine && from->bNewToneMode != mine->bNewToneMode) {
        QanGDPTone value(*mine);
        value.bNewToneMode = from->bNewToneMode;
        if (d.m_Tone.SetParam(TD::TONE_SET, &value, true) == 0)
            d.m_Tone.m_Method = TD::TONE_SET;
    }
    CopyBkLevel(d, s);
    return 0;
}

void CopyUserTone(QanGDevelopParam& d, const QanGDevelopParam& s)
{
    const QanGDPUserTone* from = s.m_UserTone.GetCurrentParam();
    const QanGDPUserTone* mine = d.m_UserTone.GetCurrentParam();
    if (!from || !mine)
        return;
    QanGDPUserTone value(*from);
    if (mine->BkLevel <= QanGDPUserTone::kBkLevelMax)
        value.BkLevel = mine->BkLevel;
    value.BkMode = mine->BkMode;
    if (value.IsEqual(*mine))
        return;
    if (d.m_UserTone.SetParam(TD::UTONE_MANUAL, &value, true) == 0)
        d.m_UserTone.m_Method = TD::UTONE_MANUAL;
}

// The demosaic noise levels (bit 4) into the destination's current DA value.
void CopyNoiseLevels(QanGDevelopParam& d, const QanGDevelopParam& s)
{
    const QanGDPDA* from = s.m_DA.GetCurrentParam();
    const QanGDPDA* mine = d.m_DA.GetCurrentParam();
    if (!from || !mine)
        return;
    QanGDPDA value(*mine);
    if (from->LPFLevel <= 256)
        value.LPFLevel = from->LPFLevel;
    value.RPFLevel = from->RPFLevel;
    if (from->RawNRLevel <= 200)
        value.RawNRLevel = from->RawNRLevel;
    if (from->BandNRLevel <= 100)
        value.BandNRLevel = from->BandNRLevel;
    value.CromaNRVTMode = from->CromaNRVTMode;
    value.CromaNRVer5Mode = from->CromaNRVer5Mode;
    if (from->NRMode <= 4)
        value.NRMode = from->NRMode;
    d.m_DA.SetParam(d.m_DA.m_Method, &value, true);
}

// Brightness adjustments (bit 11): every field of the source but BiasEV.
void CopyBrightnessAdjust(QanGDevelopParam& d, const QanGDevelopParam& s)
{
    const QanGDPBrightness* from = s.m_Brightness.GetCurrentParam();
    const QanGDPBrightness* mine = d.m_Brightness.GetCurrentParam();
    if (!from || !mine)
        return;
    QanGDPBrightness value(*mine);
    value.QanGDPBase::operator=(*from);
    QanGDPBrightness staged(value);
    if (staged.SetValue(mine->BiasEV, from->BiasEVAdjust, from->FactDOVAN, from->MethodDOVAN, from->FactQANDOVAN,
                        from->ModeDOVAN, from->FactHilight, from->FactShadow, &from->BeforeNonLinear) == 0)
        value = staged;
    value.m_bFixed = mine->m_bFixed;
    d.m_Brightness.SetParam(d.m_Brightness.m_Method, &value, false);
}

int16_t CopyWBAdjust(QanGDevelopParam& d, const QanGDevelopParam& s)
{
    const int16_t r = Import(d, s, {10});
    if (r < 0)
        return r;
    const int32_t method = d.m_WB.m_Method;
    if (!d.m_WB.IsAutoMethod(method))
        return 0;
    const int32_t reference = d.m_Appendix.IsTiffJpegDevelop() ? TD::WB_JPEG_SET : TD::WB_K_FINE;
    return d.m_WB.CarryAdjustToAuto(method, reference, &d.m_CM);
}

int16_t CopyFCC(QanGDevelopParam& d, const QanGDevelopParam& s)
{
    const QanGDPSetFineColorControl kept(d.m_FineColorControl);
    const int16_t r = Import(d, s, {41});
    if (r < 0)
        return r;
    const QanGDPFineColorControl* from = s.m_FineColorControl.GetCurrentParam();
    const QanGDPFineColorControl* old = kept.GetCurrentParam();
    if (d.m_FineColorControl.m_Method == TD::FCC_NONE && from && old && from->FCC_Ver5Mode == old->FCC_Ver5Mode) {
        d.m_FineColorControl.m_Params = kept.m_Params;
        d.m_FineColorControl.m_Method = TD::FCC_NONE;
    }
    return 0;
}

int16_t CopyLens(QanGDevelopParam& d, const QanGDevelopParam& s)
{
    const QanGDPSetShad shad(d.m_Shad);
    const QanGDPSetDist dist(d.m_Dist);
    const QanGDPSetRB rb(d.m_RB);
    const QanGDPSetLensInfo info(d.m_LensInfo);
    const QanGDPSetLensProfile profile(d.m_LensProfile);
    const QanGDPSetCShad cshad(d.m_CShad);
    const int16_t r = Import(d, s, {32, 33, 37, 38, 49});
    if (r < 0)
        return r;
    if (d.m_Shad.m_Method == 0) {
        d.m_Shad.Assign(shad);
        d.m_Shad.m_Method = TD::SHAD_NONE;
    }
    if (d.m_Dist.m_Method == 0) {
        const int32_t mustBe = d.m_Dist.DistMustBeMode;
        const int32_t zoom = d.m_Dist.DistAutoZoomDetail;
        d.m_Dist.Assign(dist);
        d.m_Dist.m_Method = TD::DIST_NONE;
        if (mustBe >= 0 && mustBe <= 2)
            d.m_Dist.DistMustBeMode = mustBe;
        d.m_Dist.DistAutoZoomDetail = zoom;
    }
    auto restore = [](auto& group, const auto& keptGroup) {
        if (group.m_Method == 0)
            group.m_Params = keptGroup.m_Params;
    };
    restore(d.m_RB, rb);
    restore(d.m_LensInfo, info);
    restore(d.m_LensProfile, profile);
    restore(d.m_CShad, cshad);
    return 0;
}

void CopyRotation(QanGDevelopParam& d, const QanGDevelopParam& s)
{
    const int32_t ms = s.m_RotAffine.m_Method;
    const int32_t md = d.m_RotAffine.m_Method;
    const QanGDPRotAffine* from = s.m_RotAffine.GetCurrentParam();
    const QanGDPRotAffine* mine = d.m_RotAffine.GetCurrentParam();
    if (!from || !mine || (ms == TD::ROTAFFINE_NONE && md == TD::ROTAFFINE_NONE))
        return;
    if (ms == TD::ROTAFFINE_MANUAL && md == TD::ROTAFFINE_MANUAL) {
        QanGDPSetRotAffine work(s.m_RotAffine);
        QanGDPRotAffine value(*mine);
        value.bRotateAng = from->bRotateAng;
        if (from->bRotateAng && InRange(from->RotateAng, -QanGDPAngle::kDeg45, QanGDPAngle::kDeg45))
            value.RotateAng = from->RotateAng;
        value.bAffine = from->bAffine;
        if (from->bAffine) {
            if (InRange(from->VirticalAffineFactor, -1.0, 1.0))
                value.VirticalAffineFactor = from->VirticalAffineFactor;
            if (InRange(from->HorizontalAffineFactor, -1.0, 1.0))
                value.HorizontalAffineFactor = from->HorizontalAffineFactor;
            value.SetShiftAng(from->ShiftAng);
        }
        value.SetShiftAngDef(mine->ShiftAngDef);
        if (work.SetParam(work.m_Method, &value, true) == 0)
            d.m_RotAffine = work;
        return;
    }
    if (ms == TD::ROTAFFINE_MANUAL) {
        QanGDPSetRotAffine work(s.m_RotAffine);
        QanGDPRotAffine value(*from);
        value.SetShiftAngDef(d.m_RotAffine.At(TD::ROTAFFINE_MANUAL).ShiftAngDef);
        if (work.SetParam(TD::ROTAFFINE_MANUAL, &value, true) == 0) {
            work.m_Method = TD::ROTAFFINE_MANUAL;
            d.m_RotAffine = work;
        }
        return;
    }
    QanGDPRotAffine value(*from);
    value.bRotateAng = false;
    value.bAffine = false;
    value.SetShiftAngDef(mine->ShiftAngDef);
    d.m_RotAffine.SetParam(md, &value, true);
}

int16_t CopyDevelop(QanGDevelopParam& d, const QanGDevelopParam& s)
{
    const int16_t r = Import(d, s, {29});
    if (r < 0)
        return r;
    const QanGDPDA* from = s.m_DA.GetCurrentParam();
    const QanGDPDA* mine = d.m_DA.GetCurrentParam();
    if (!from || !mine)
        return 0;
    QanGDPDA value(*mine);
    if (from->DemosaicPrecision >= 0 && from->DemosaicPrecision <= 999)
        value.DemosaicPrecision = from->DemosaicPrecision;
    if (from->RapplicateRate >= 0 && from->RapplicateRate <= 256)
        value.RapplicateRate = from->RapplicateRate;
    d.m_DA.SetParam(d.m_DA.m_Method, &value, false);
    return 0;
}

int16_t CopyExif(QanGDevelopParam& d, const QanGDevelopParam& s, const QanZListTemplate<QanZString>* keys)
{
    if (keys)
        return d.SetTiffExifEditInfo(&s.m_ExifEditInfo, keys);
    d.m_ExifEditInfo = s.m_ExifEditInfo;
    return 0;
}

// The blocks of the copy in their order; the first negative code ends it.
int16_t CopyBlocks(QanGDevelopParam& d, const QanGDevelopParam& s, int32_t mask,
                   const QanZListTemplate<QanZString>* exifKeys)
{
    int16_t r = 0;
    if (Has(mask, 24))
        CopyBrightness(d, s);
    if (Has(mask, 23))
        CopyDodging(d, s);
    if (Has(mask, 1) && (r = CopyWB(d, s)) < 0)
        return r;
    if (Has(mask, 2) && (r = CopyTone(d, s)) < 0)
        return r;
    if (Has(mask, 10))
        CopyUserTone(d, s);
    if (Has(mask, 4)) {
        if ((r = Import(d, s, {12, 13, 14, 15, 16})) < 0)
            return r;
        CopyNoiseLevels(d, s);
    }
    if (Has(mask, 11))
        CopyBrightnessAdjust(d, s);
    if (Has(mask, 12) && (r = CopyWBAdjust(d, s)) < 0)
        return r;
    if (Has(mask, 3) && (r = Import(d, s, {30, 31})) < 0)
        return r;
    if (Has(mask, 8) && (r = Import(d, s, {36})) < 0)
        return r;
    if (Has(mask, 9) && (r = CopyFCC(d, s)) < 0)
        return r;
    if (Has(mask, 6) && (r = CopyLens(d, s)) < 0)
        return r;
    if (Has(mask, 7))
        CopyRotation(d, s);
    if (Has(mask, 13) && (r = Import(d, s, {47})) < 0)
        return r;
    if (Has(mask, 5) && (r = CopyDevelop(d, s)) < 0)
        return r;
    if (Has(mask, 19) && (r = Import(d, s, {45})) < 0)
        return r;
    // The colour conversion tool and the luminance equalizer, which the
    // comparison tests under the same bits.
    if (Has(mask, 26) && (r = Import(d, s, {42})) < 0)
        return r;
    if (Has(mask, 27) && (r = Import(d, s, {43})) < 0)
        return r;
    if (Has(mask, 14))
        d.SetTitle(s.m_Title.GetText());
    if (Has(mask, 15))
        d.m_PresetCategory = s.m_PresetCategory;
    if (Has(mask, 16))
        d.m_PresetCategoryMask = s.m_PresetCategoryMask;
    if (Has(mask, 18))
        d.SetUserComment(s.m_UserCommentMode, s.m_UserComment.GetText());
    if (Has(mask, 20) && QanZPixelCopyParam::IsDifferent(s.m_PixelCopyParam, d.m_PixelCopyParam))
        d.m_PixelCopyParam = s.m_PixelCopyParam;
    if (Has(mask, 21) && (r = CopyExif(d, s, exifKeys)) < 0)
        return r;
    return 0;
}

QanYPerformanceProfiler* Timer(bool compare)
{
    if (!QanYPerformanceProfiler::IsProfiling())
        return nullptr;
    static QanYPerformanceProfiler copy("QanGDevelopParam::CopyParamWithMask() : 総時間");
    static QanYPerformanceProfiler comparison("QanGDevelopParam::CompareParamWithMask() : 総時間");
    return compare ? &comparison : &copy;
}

// --- Comparison helpers ------------------------------------------------------------

bool IsCameraOrAutoWB(int32_t m)
{
    return m == TD::WB_CAMERA || m == TD::WB_AUTO || m == TD::WB_AUTO_CAA1 || m == TD::WB_MARINE_AUTO;
}

bool IsSetWB(int32_t m)
{
    return m == TD::WB_SET || m == TD::WB_JPEG_SET;
}

bool SameOBShiftAndMAWB(const QanGDPWB& a, const QanGDPWB& b)
{
    return a.OBShift == b.OBShift && a.MAWB == b.MAWB;
}

// Whether the white balances are compared through their values (and the
// underwater depth with them).
bool WBComparedByValue(int32_t a, int32_t b)
{
    return (a == b && IsSetWB(a)) || (a != b && !IsCameraOrAutoWB(a) && !IsCameraOrAutoWB(b));
}

bool WBEqual(const QanGDevelopParam& t, const QanGDevelopParam& o, bool checkFixed)
{
    const int32_t a = t.m_WB.m_Method;
    const int32_t b = o.m_WB.m_Method;
    const QanGDPWB* mine = t.m_WB.GetCurrentParam();
    const QanGDPWB* other = o.m_WB.GetCurrentParam();
    if (!mine || !other)
        return false;
    if (a == b && !IsSetWB(a)) {
        if (checkFixed && a == TD::WB_AUTO && mine->m_bFixed != other->m_bFixed)
            return false;
        return SameOBShiftAndMAWB(*mine, *other);
    }
    if (!WBComparedByValue(a, b))
        return false;
    QanGDPSetWB work(t.m_WB);
    if (work.Import(o.m_WB, &t.m_CM, &o.m_CM, true, false, t.IsSameCamera(o), true) != 0)
        return false;
    const QanGDPWB* imported = work.GetCurrentParam();
    return imported && imported->IsEqual(*mine) && SameOBShiftAndMAWB(*mine, *other);
}

bool ToneEqual(const QanGDevelopParam& t, const QanGDevelopParam& o)
{
    const int32_t a = t.m_Tone.m_Method;
    const int32_t b = o.m_Tone.m_Method;
    bool equal;
    if (a == b && a != TD::TONE_SET)
        equal = true;
    else if ((a == b) || b != TD::TONE_CAMERA)
        equal = t.m_Tone.GetCurrentParam() && o.m_Tone.GetCurrentParam() &&
                t.m_Tone.GetCurrentParam()->IsEqual(*o.m_Tone.GetCurrentParam());
    else
        equal = false;
    const QanGDPUserTone* x = t.m_UserTone.GetCurrentParam();
    const QanGDPUserTone* y = o.m_UserTone.GetCurrentParam();
    return equal && x && y && x->BkLevel == y->BkLevel && x->BkMode == y->BkMode;
}

bool UserToneEqual(const QanGDevelopParam& t, const QanGDevelopParam& o)
{
    const QanGDPUserTone* mine = t.m_UserTone.GetCurrentParam();
    const QanGDPUserTone* other = o.m_UserTone.GetCurrentParam();
    if (!mine || !other)
        return false;
    QanGDPUserTone value(*mine);
    if (other->BkLevel <= QanGDPUserTone::kBkLevelMax)
        value.BkLevel = other->BkLevel;
    value.BkMode = other->BkMode;
    return value.IsEqual(*other);
}

bool IsManualSharp(int32_t m)
{
    return m == TD::SHARP_MANUAL || m == TD::SHARP_GI_MANUAL || m == TD::SHARP_S_USM_MANUAL ||
           m == TD::SHARP_S_MACRODETAIL_MANUAL || m == TD::SHARP_JPEG_MANUAL || m == TD::SHARP_JPEG_GI_MANUAL ||
           m == TD::SHARP_JPEG_S_USM_MANUAL || m == TD::SHARP_JPEG_S_MACRODETAIL_MANUAL;
}

bool IsManualOrPresetSharp(int32_t m)
{
    return m == TD::SHARP_MANUAL || (m >= TD::SHARP_PNONE && m <= TD::SHARP_HIGHHIGH);
}

template <class G>
bool CurrentEqual(const G& a, const G& b)
{
    const auto* x = a.GetCurrentParam();
    const auto* y = b.GetCurrentParam();
    return x && y && x->IsEqual(*y);
}

bool SharpEqual(const QanGDevelopParam& t, const QanGDevelopParam& o)
{
    const int32_t a = t.m_Sharp.m_Method;
    const int32_t b = o.m_Sharp.m_Method;
    bool equal;
    if (a == b)
        equal = !IsManualSharp(a) || CurrentEqual(t.m_Sharp, o.m_Sharp);
    else
        equal = IsManualOrPresetSharp(a) && IsManualOrPresetSharp(b) && CurrentEqual(t.m_Sharp, o.m_Sharp);
    const QanGDPDA* x = t.m_DA.GetCurrentParam();
    const QanGDPDA* y = o.m_DA.GetCurrentParam();
    return equal && x && y && x->LPFLevel == y->LPFLevel && x->RawNRLevel == y->RawNRLevel &&
           x->BandNRLevel == y->BandNRLevel && x->CromaNRVTMode == y->CromaNRVTMode && x->RPFLevel == y->RPFLevel &&
           x->CromaNRVer5Mode == y->CromaNRVer5Mode;
}

bool IsFixedLookSat(int32_t m)
{
    return m == TD::SAT_CAMERA || m == TD::SAT_SET_MATRIX || m == TD::SAT_MONO || m == TD::SAT_MONO2;
}

bool SatEqual(const QanGDevelopParam& t, const QanGDevelopParam& o, const QanBRawReadParam* rawParam)
{
    const int32_t a = t.m_Sat.m_Method;
    const int32_t b = o.m_Sat.m_Method;
    bool equal;
    if (a == b && a != TD::SAT_MANUAL)
        equal = true;
    else if (a == b || (!IsFixedLookSat(a) && !IsFixedLookSat(b)))
        equal = CurrentEqual(t.m_Sat, o.m_Sat);
    else
        equal = false;
    if (!equal)
        return false;
    // The colour matrix: the set method (0) compares its values.
    const int32_t ca = t.m_CM.m_Method;
    const int32_t cb = o.m_CM.m_Method;
    constexpr int32_t kCMSet = 2;
    if (!rawParam)
        return ca == cb && (ca != kCMSet || CurrentEqual(t.m_CM, o.m_CM));
    if (ca != kCMSet && cb != kCMSet)
        return ca == cb;
    QanGDPSetCM work(t.m_CM);
    if (work.Import(o.m_CM, false, true) != 0 || work.m_Method != ca)
        return false;
    return ca != kCMSet || CurrentEqual(work, t.m_CM);
}

template <class G>
bool ManualToolEqual(const G& a, const G& b)
{
    return a.m_Method == b.m_Method && (a.m_Method != 1 || CurrentEqual(a, b));
}

bool LensEqual(const QanGDevelopParam& t, const QanGDevelopParam& o)
{
    QanGDPSetShad shad(t.m_Shad);
    if (shad.Import(o.m_Shad) != 0 || !CurrentEqual(shad, t.m_Shad))
        return false;
    if (!CurrentEqual(t.m_Dist, o.m_Dist) || t.m_Dist.DistMustBeMode != o.m_Dist.DistMustBeMode ||
        t.m_Dist.DistAutoZoomDetail != o.m_Dist.DistAutoZoomDetail)
        return false;
    if (!CurrentEqual(t.m_RB, o.m_RB))
        return false;
    if (t.m_CShad.m_Method == TD::CSHAD_MANUAL || o.m_CShad.m_Method == TD::CSHAD_MANUAL) {
        if (!NearlyEqual(t.m_CShad.GetCShadKelvin(), o.m_CShad.GetCShadKelvin()) ||
            !NearlyEqual(t.m_CShad.GetCShadDelta(), o.m_CShad.GetCShadDelta()))
            return false;
    }
    return CurrentEqual(t.m_LensInfo, o.m_LensInfo) && CurrentEqual(t.m_LensProfile, o.m_LensProfile);
}

bool RotationEqual(const QanGDevelopParam& t, const QanGDevelopParam& o)
{
    const QanGDPRotAffine* x = t.m_RotAffine.GetCurrentParam();
    const QanGDPRotAffine* y = o.m_RotAffine.GetCurrentParam();
    if (!x || !y)
        return false;
    const double ax = x->bRotateAng ? x->RotateAng : 0.0;
    const double ay = y->bRotateAng ? y->RotateAng : 0.0;
    if (std::fabs(ax - ay) > std::fabs(ax * 1e-10))
        return false;
    auto affine = [](const QanGDPRotAffine& v, double QanGDPRotAffine::*field) {
        return v.bAffine ? v.*field : 0.0;
    };
    const double shiftX = x->bAffine ? x->ShiftAng : QanGDPAngle::kDeg47;
    const double shiftY = y->bAffine ? y->ShiftAng : QanGDPAngle::kDeg47;
    return affine(*x, &QanGDPRotAffine::VirticalAffineFactor) == affine(*y, &QanGDPRotAffine::VirticalAffineFactor) &&
           affine(*x, &QanGDPRotAffine::HorizontalAffineFactor) ==
               affine(*y, &QanGDPRotAffine::HorizontalAffineFactor) &&
           shiftX == shiftY;
}

bool DevelopEqual(const QanGDevelopParam& t, const QanGDevelopParam& o)
{
    const QanGDPDA* x = t.m_DA.GetCurrentParam();
    const QanGDPDA* y = o.m_DA.GetCurrentParam();
    const QanGDPCM* cx = t.m_CM.GetCurrentParam();
    const QanGDPCM* cy = o.m_CM.GetCurrentParam();
    return x && y && cx && cy && x->DemosaicPrecision == y->DemosaicPrecision &&
           x->RapplicateRate == y->RapplicateRate && cx->m_CS == cy->m_CS && t.m_CM.m_InputCS == o.m_CM.m_InputCS;
}

bool BrightnessEqual(const QanGDevelopParam& t, const QanGDevelopParam& o, bool checkFixed)
{
    if (t.m_Brightness.m_Method != o.m_Brightness.m_Method)
        return false;
    const QanGDPBrightness* x = t.m_Brightness.GetCurrentParam();
    const QanGDPBrightness* y = o.m_Brightness.GetCurrentParam();
    if (!x || !y)
        return false;
    if (t.m_Brightness.IsAutoMethod(t.m_Brightness.m_Method))
        return !checkFixed || x->m_bFixed == y->m_bFixed;
    return NearlyEqual(x->BiasEV, y->BiasEV);
}

} // namespace

int16_t QanGDevelopParam::CopyParamWithMask(const QanGDevelopParam* source, QanBRawReadParam* rawParam,
                                            const int32_t* mask, const QanZListTemplate<QanZString>* exifKeys)
{
    (void)rawParam;
    QanYPerformanceProfilerScope timing(Timer(false));
    if (!source || !mask || *mask == kMaskNone)
        return -1;
    if (*mask == kMaskWholeSet) {
        Assign(*source, false);
        return 0;
    }
    // The blocks work on a copy that replaces this set only when all succeed.
    QanGDevelopParam work(*this);
    const int16_t r = CopyBlocks(work, *source, *mask, exifKeys);
    if (r < 0)
        return r;
    work.m_bMarineTaste = source->m_bMarineTaste;
    work.m_bDefaultTaste = source->m_bDefaultTaste;
    Assign(work, false);
    return 0;
}

int16_t QanGDevelopParam::CopyParamWithMaskOwn(const QanGDevelopParam* source, QanBRawReadParam* rawParam,
                                               const QanZListTemplate<QanZString>* exifKeys)
{
    const int32_t mask = m_PresetCategoryMask;
    return CopyParamWithMask(source, rawParam, &mask, exifKeys);
}

int32_t QanGDevelopParam::CompareParamWithMask(const QanGDevelopParam* other, QanBRawReadParam* rawParam,
                                               const int32_t* mask, bool checkFixed) const
{
    QanYPerformanceProfilerScope timing(Timer(true));
    if (!mask || *mask == kMaskNone || !other)
        return -1;
    const int32_t m = *mask;
    const QanGDevelopParam& o = *other;
    int32_t diff = 0;
    auto test = [&](int32_t bit, auto&& equal) {
        if (Has(m, bit) && !equal())
            diff |= 1 << bit;
    };
    test(24, [&] { return BrightnessEqual(*this, o, checkFixed); });
    test(23, [&] {
        const QanGDPBrightness& x = m_Brightness.At(0);
        const QanGDPBrightness& y = o.m_Brightness.At(0);
        return x.FactDOVAN == y.FactDOVAN && x.FactQANDOVAN == y.FactQANDOVAN;
    });
    test(1, [&] { return WBEqual(*this, o, checkFixed); });
    if (Has(m, 1) || Has(m, 19)) {
        const int32_t a = m_Marine.m_Method;
        const int32_t b = o.m_Marine.m_Method;
        if (a >= 0 && a <= 2 && b >= 0 && b <= 2) {
            const QanGDPMarine& x = m_Marine.At(a);
            const QanGDPMarine& y = o.m_Marine.At(b);
            if (WBComparedByValue(m_WB.m_Method, o.m_WB.m_Method) &&
                (!NearlyEqual(x.WD, y.WD) || !NearlyEqual(x.GF, y.GF)))
                diff |= 1 << 1;
            if (Has(m, 19) && (!NearlyEqual(x.FactUWCorrect, y.FactUWCorrect) ||
                               !NearlyEqual(x.FactPureCorrect, y.FactPureCorrect)))
                diff |= 1 << 19;
        }
    }
    test(2, [&] { return ToneEqual(*this, o); });
    test(10, [&] { return UserToneEqual(*this, o); });
    test(4, [&] { return SharpEqual(*this, o); });
    test(11, [&] {
        const QanGDPBrightness* x = m_Brightness.GetCurrentParam();
        const QanGDPBrightness* y = o.m_Brightness.GetCurrentParam();
        return x && y && x->BiasEVAdjust == y->BiasEVAdjust;
    });
    test(12, [&] {
        const bool same = IsSameCamera(o);
        QanGDPSetWB a(m_WB);
        QanGDPSetWB b(m_WB);
        return a.Import(o.m_WB, &m_CM, &o.m_CM, false, true, same, false) == 0 &&
               b.Import(m_WB, &m_CM, &m_CM, false, true, true, false) == 0 && a.IsEqual(b);
    });
    test(3, [&] { return SatEqual(*this, o, rawParam); });
    test(8, [&] { return CurrentEqual(m_CL, o.m_CL); });
    test(9, [&] { return ManualToolEqual(m_FineColorControl, o.m_FineColorControl); });
    test(26, [&] { return ManualToolEqual(m_ColorConversionTool, o.m_ColorConversionTool); });
    test(27, [&] { return ManualToolEqual(m_LuminanceEqualizer, o.m_LuminanceEqualizer); });
    test(6, [&] { return LensEqual(*this, o); });
    test(7, [&] { return RotationEqual(*this, o); });
    test(13, [&] { return SameRect(m_OutputRect, o.m_OutputRect); });
    test(5, [&] { return DevelopEqual(*this, o); });
    test(14, [&] { return m_Title == o.m_Title; });
    test(15, [&] { return m_PresetCategory == o.m_PresetCategory; });
    test(16, [&] { return m_PresetCategoryMask == o.m_PresetCategoryMask; });
    test(18, [&] { return m_UserCommentMode == o.m_UserCommentMode && m_UserComment == o.m_UserComment; });
    test(20, [&] { return !QanZPixelCopyParam::IsDifferent(m_PixelCopyParam, o.m_PixelCopyParam); });
    test(21, [&] { return m_ExifEditInfo.IsEqual(o.m_ExifEditInfo); });
    test(25, [&] { return m_RVDLocalVersion == o.m_RVDLocalVersion; });
    return diff;
}

int16_t QanGDevelopParam::IsSameWithMask(const QanGDevelopParam* other, int32_t mask) const
{
    return CompareParamWithMask(other, nullptr, &mask, false) == 0 ? 0 : -1;
}

int16_t QanGDevelopParam::IsSameWithOwnMask(const QanGDevelopParam* other, QanBRawReadParam* rawParam) const
{
    const int32_t mask = m_PresetCategoryMask;
    return CompareParamWithMask(other, rawParam, &mask, false) == 0 ? 0 : -1;
}
