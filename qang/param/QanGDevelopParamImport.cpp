// Import of settings between develop-parameter sets, group by group, and the
// take-over of resolved automatic results.
#include <cmath>
#include <strings.h>

#include "qang/engine/QanG.h"
#include "qang/param/QanGDevelopParam.h"

namespace {

using TD = QanGDPTypeDefine;

// Result of the sharpness import when this group has no fixed value for the
// source's method.
constexpr int16_t kSharpNotFixed = 1234;

// Import of one group: the source's current method must be fixed here (or,
// with allowUnfixedAuto, an automatic method); every method fixed in both takes
// the source's values through take (keeping its title); the current method
// follows when takeMethod. skipAuto leaves the automatic methods' values.
struct GroupImport {
    bool takeMethod = true;
    bool allowUnfixedAuto = false;
    bool skipAuto = false;
    int16_t notFixedCode = -1;
};

template <class G, class Take>
int16_t ImportGroup(G& group, const G& source, Take take, const GroupImport& how)
{
    using T = typename G::Value;
    const int32_t method = source.m_Method;
    if (static_cast<uint32_t>(method) >= static_cast<uint32_t>(G::kMethodCount))
        return -1;
    if (!group.At(method).m_bFixed && !(how.allowUnfixedAuto && group.IsAutoMethod(method)))
        return how.notFixedCode;
    G work(group);
    for (int32_t i = 0; i < G::kMethodCount; ++i) {
        if (how.skipAuto && group.IsAutoMethod(i))
            continue;
        const T& from = source.At(i);
        if (!from.m_bFixed || !work.At(i).m_bFixed)
            continue;
        T value(work.At(i));
        const QanZString title(value.m_Title);
        if (take(value, from) != 0)
            return -1;
        value.m_bFixed = true;
        value.m_Title = title;
        T* target = work.GetWritableParam(i);
        if (!target)
            return -1;
        *target = value;
    }
    if (how.takeMethod)
        work.m_Method = source.m_Method;
    group = work;
    return 0;
}

template <class T>
int16_t TakeWhole(T& value, const T& from)
{
    return value = from;
}

template <class G>
int16_t ImportWhole(G& group, const G& source)
{
    return ImportGroup(group, source, TakeWhole<typename G::Value>, GroupImport{});
}

bool AnyOf(const bool* flags, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        if (flags[i])
            return true;
    }
    return false;
}

int16_t ImportDA(QanGDPSetDA& group, const QanGDPSetDA& source, bool takeMethod, const bool* f)
{
    // DemosaicPrecision, RawNR, LowpassLevel, LPF, BandNR, RapplicateRate, then
    // the seven values that always come along.
    const bool flags[13] = {f[1], f[2], f[3], f[4], f[5], f[48], true, true, true, true, true, true, true};
    if (!AnyOf(flags, 6))
        return 0;
    GroupImport how;
    how.takeMethod = takeMethod;
    return ImportGroup(
        group, source, [&](QanGDPDA& v, const QanGDPDA& s) { return v.AssignSelected(s, flags); }, how);
}

int16_t ImportBrightness(QanGDPSetBrightness& group, const QanGDPSetBrightness& source, const bool* f)
{
    if (!f[7] && !f[8])
        return 0;
    const bool flags[9] = {f[7], f[8], true, true, true, true, true, true, true};
    GroupImport how;
    how.allowUnfixedAuto = true;
    how.skipAuto = true;
    return ImportGroup(
        group, source, [&](QanGDPBrightness& v, const QanGDPBrightness& s) { return v.AssignSelected(s, flags); },
        how);
}

int16_t ImportSharp(QanGDPSetSharp& group, const QanGDPSetSharp& source, const bool* f)
{
    const bool* s = f + 12;
    if (!AnyOf(s, 11))
        return 0;
    GroupImport how;
    how.notFixedCode = kSharpNotFixed;
    return ImportGroup(
        group, source,
        [&](QanGDPSharp& v, const QanGDPSharp& o) {
            return v.SetValue(s[0] ? o.SharpFactor : v.SharpFactor, s[1] ? o.SharpDetail : v.SharpDetail,
                              s[2] ? o.NoiseLevel : v.NoiseLevel, s[3] ? o.NRFactor : v.NRFactor,
                              s[4] ? o.AntiCromaFactor : v.AntiCromaFactor, o.DotRemove,
                              s[5] ? o.SharpUSMFactor : v.SharpUSMFactor, s[6] ? o.SharpUSMRadius : v.SharpUSMRadius,
                              s[7] ? o.SharpUSMThreshold : v.SharpUSMThreshold,
                              s[8] ? o.SharpMacroFactor : v.SharpMacroFactor,
                              s[9] ? o.SharpMacroRingingCtrlValue : v.SharpMacroRingingCtrlValue,
                              s[10] ? o.SharpMacroMacroPerUSM : v.SharpMacroMacroPerUSM, o.AvgSharpMode, o.NRFromUI);
        },
        how);
}

int16_t ImportTone(QanGDPSetTone& group, const QanGDPSetTone& source, const bool* f)
{
    const bool* t = f + 23;
    if (!AnyOf(t, 6))
        return 0;
    return ImportGroup(
        group, source,
        [&](QanGDPTone& v, const QanGDPTone& o) {
            return v.SetValue(t[0] ? o.Contrast : v.Contrast, t[1] ? o.ContrastCenter : v.ContrastCenter,
                              t[2] ? o.ContrastGamma : v.ContrastGamma, t[3] ? o.BaseCurve : v.BaseCurve,
                              v.bNewToneMode, o.bUseCameraTone, o.AvgToneMode,
                              t[4] ? o.LocalContrast : v.LocalContrast, t[5] ? o.Dehaze : v.Dehaze);
        },
        GroupImport{});
}

int16_t ImportUserTone(QanGDPSetUserTone& group, const QanGDPSetUserTone& source, bool curves, bool bkLevel)
{
    if (!curves && !bkLevel)
        return 0;
    return ImportGroup(
        group, source,
        [&](QanGDPUserTone& v, const QanGDPUserTone& o) {
            const QanZCnvPolyLine* list[QanGDPUserTone::kCurveCount];
            for (int32_t i = 0; i < QanGDPUserTone::kCurveCount; ++i)
                list[i] = curves ? &o.Curves[i] : nullptr;
            const int16_t r =
                v.SetValue(bkLevel ? o.BkLevel : v.BkLevel, list, curves ? o.CurveTypes : v.CurveTypes);
            if (r == 0 && bkLevel)
                v.BkMode = o.BkMode;
            return r;
        },
        GroupImport{});
}

int16_t ImportCL(QanGDPSetCL& group, const QanGDPSetCL& source)
{
    return ImportGroup(
        group, source,
        [](QanGDPCL& v, const QanGDPCL& o) {
            return v.SetValue(o.LuminanceFact, o.HueFact, o.HighestFact, o.ExpandDynamicRange, v.bHilightColorRecover);
        },
        GroupImport{});
}

int16_t ImportMarine(QanGDPSetMarine& group, const QanGDPSetMarine& source, bool depth, bool correction)
{
    if (!depth && !correction)
        return 0;
    return ImportGroup(
        group, source,
        [&](QanGDPMarine& v, const QanGDPMarine& o) {
            return v.SetValue(depth ? o.WD : v.WD, depth ? o.GF : v.GF, correction ? o.FactUWCorrect : v.FactUWCorrect,
                              correction ? o.FactPureCorrect : v.FactPureCorrect);
        },
        GroupImport{});
}

// Colour shading: the group, then the source's Kelvin and delta at method.
int16_t ImportCShadStep(QanGDevelopParam& self, const QanGDevelopParam& source, bool strict)
{
    const int32_t receiverMethod = self.m_CShad.m_Method;
    const int32_t sourceMethod = source.m_CShad.m_Method;
    int16_t r = ImportWhole(self.m_CShad, source.m_CShad);
    if (r != 0)
        return r;
    const int32_t method = strict ? sourceMethod : receiverMethod;
    if (sourceMethod != 0) {
        const int32_t kelvin = source.m_CShad.GetCShadKelvin();
        const int32_t delta = source.m_CShad.GetCShadDelta();
        r = self.SetCShad(&kelvin, &delta, method);
        if (r != 0)
            return r;
    }
    if (self.m_CShad.m_Method == TD::CSHAD_AUTO && self.m_CShad.At(TD::CSHAD_AUTO).m_bFixed) {
        const int32_t kelvin = self.m_CShad.At(TD::CSHAD_AUTO).CShadKelvin;
        const int32_t delta = self.m_CShad.At(TD::CSHAD_AUTO).CShadDelta;
        r = self.SetCShad(&kelvin, &delta, method);
    }
    return r;
}

// Underwater: the group, then the depth and correction values as MARINE_SET.
int16_t ImportMarineStep(QanGDevelopParam& self, const QanGDevelopParam& source, const bool* f, bool strict)
{
    const int32_t r0 = self.m_Marine.m_Method;
    const int32_t s0 = source.m_Marine.m_Method;
    double wd = self.m_Marine.GetWD();
    double gf = self.m_Marine.GetGF();
    double uw = self.m_Marine.GetFactUWCorrect();
    double pure = self.m_Marine.GetFactPureCorrect();
    int16_t r = ImportMarine(self.m_Marine, source.m_Marine, f[9], f[45]);
    if (r != 0)
        return r;
    if (s0 != 0 || r0 != 0) {
        if (f[9]) {
            wd = source.m_Marine.GetWD();
            gf = source.m_Marine.GetGF();
        }
        if (f[45]) {
            uw = source.m_Marine.GetFactUWCorrect();
            pure = source.m_Marine.GetFactPureCorrect();
        }
        r = self.SetMarine(&wd, &gf, &uw, &pure, TD::MARINE_SET);
        if (r != 0)
            return r;
    }
    if (f[9] && self.m_WB.m_Method == TD::WB_MARINE_AUTO) {
        const QanGDPMarine& autoValue = self.m_Marine.At(TD::MARINE_WB_AUTO);
        if (!strict || autoValue.m_bFixed) {
            const double autoWD = autoValue.WD;
            const double autoGF = autoValue.GF;
            r = self.SetMarine(&autoWD, &autoGF, nullptr, nullptr, TD::MARINE_SET);
        }
    }
    return r;
}

void CopyOutputGeometry(QanGDevelopParam& self, const QanGDevelopParam& source)
{
    self.m_OutputRect = source.m_OutputRect;
    self.m_bFullSizeMode = source.m_bFullSizeMode;
    self.m_ReduceMethod = source.m_ReduceMethod;
    self.m_ImageRect = source.m_ImageRect;
    self.m_IncidentalOutputSize[0] = source.m_IncidentalOutputSize[0];
    self.m_IncidentalOutputSize[1] = source.m_IncidentalOutputSize[1];
}

int32_t LocalVersion(int32_t v)
{
    return v == -1 ? 1 : v;
}

// Every bit a strict import reports.
constexpr int32_t kStrictMask = 0x3FFFFF;

int16_t ImportStrict(QanGDevelopParam& w, const QanGDevelopParam& s, const bool* f)
{
    int16_t r = 0;
    auto step = [&r](int16_t code) {
        if (r == 0)
            r = code;
        return r == 0;
    };
    if (f[0] && !step(ImportWhole(w.m_Tmc, s.m_Tmc)))
        return r;
    if (!step(ImportDA(w.m_DA, s.m_DA, true, f)))
        return r;
    if (f[6] && !step(ImportWhole(w.m_DC, s.m_DC)))
        return r;
    if (!step(ImportWhole(w.m_NonLinear, s.m_NonLinear)))
        return r;
    if (!step(ImportBrightness(w.m_Brightness, s.m_Brightness, f)))
        return r;
    if (!step(w.m_WB.Import(s.m_WB, &w.m_CM, &s.m_CM, f[9], f[10], true, f[11])))
        return r;
    if (!step(ImportSharp(w.m_Sharp, s.m_Sharp, f)))
        return r;
    if (!step(ImportTone(w.m_Tone, s.m_Tone, f)))
        return r;
    if ((f[29] || f[30]) && !step(w.m_CM.Import(s.m_CM, f[29], f[30])))
        return r;
    if (f[31] && !step(ImportWhole(w.m_Sat, s.m_Sat)))
        return r;
    if (f[32] && !step(ImportWhole(w.m_Shad, s.m_Shad)))
        return r;
    if (f[33] && !step(ImportWhole(w.m_Dist, s.m_Dist)))
        return r;
    if (!step(ImportUserTone(w.m_UserTone, s.m_UserTone, f[34], f[35])))
        return r;
    if (f[36] && !step(ImportCL(w.m_CL, s.m_CL)))
        return r;
    if (f[37] && !step(ImportWhole(w.m_RB, s.m_RB)))
        return r;
    if (f[38] && !step(ImportCShadStep(w, s, true)))
        return r;
    if (f[39] && !step(ImportWhole(w.m_HotPixel, s.m_HotPixel)))
        return r;
    if (f[40] && !step(ImportWhole(w.m_RotAffine, s.m_RotAffine)))
        return r;
    if (f[41] && !step(ImportWhole(w.m_FineColorControl, s.m_FineColorControl)))
        return r;
    if (f[42] && !step(ImportWhole(w.m_ColorConversionTool, s.m_ColorConversionTool)))
        return r;
    if (f[43] && !step(ImportWhole(w.m_LuminanceEqualizer, s.m_LuminanceEqualizer)))
        return r;
    if (f[44] && !step(ImportWhole(w.m_USM, s.m_USM)))
        return r;
    if ((f[45] || f[9]) && !step(ImportMarineStep(w, s, f, true)))
        return r;
    if (f[46] && !step(ImportWhole(w.m_OF, s.m_OF)))
        return r;
    if (f[47])
        CopyOutputGeometry(w, s);
    w.m_HalfResolutionFact = s.m_HalfResolutionFact;
    if (f[49] && !step(ImportWhole(w.m_LensInfo, s.m_LensInfo)))
        return r;
    if (f[50] && !step(ImportWhole(w.m_LensProfile, s.m_LensProfile)))
        return r;
    return 0;
}

int16_t ImportLenient(QanGDevelopParam& w, const QanGDevelopParam& s, const bool* f, int32_t* mask)
{
    int32_t bits = 0;
    // A step sets its bit on success, or when its switch is off.
    auto step = [&bits](bool selected, int32_t bit, auto&& run) {
        if (!selected || run() == 0)
            bits |= bit;
    };
    auto ok = [&bits](int16_t code, int32_t bit) {
        if (code == 0)
            bits |= bit;
    };
    ok(ImportDA(w.m_DA, s.m_DA, false, f), 0x2);
    step(f[6], 0x4, [&] { return ImportWhole(w.m_DC, s.m_DC); });
    ok(ImportBrightness(w.m_Brightness, s.m_Brightness, f), 0x8);
    ok(w.m_WB.Import(s.m_WB, &w.m_CM, &s.m_CM, f[9], f[10], false, true), 0x10);
    ok(ImportSharp(w.m_Sharp, s.m_Sharp, f), 0x20);
    ok(ImportTone(w.m_Tone, s.m_Tone, f), 0x40);
    ok((f[29] || f[30]) ? w.m_CM.Import(s.m_CM, f[29], f[30]) : 0, 0x80);
    step(f[31], 0x100, [&] { return ImportWhole(w.m_Sat, s.m_Sat); });
    step(f[32], 0x200, [&] { return ImportWhole(w.m_Shad, s.m_Shad); });
    step(f[33], 0x400, [&] { return ImportWhole(w.m_Dist, s.m_Dist); });
    ok(ImportUserTone(w.m_UserTone, s.m_UserTone, f[34], f[35]), 0x800);
    step(f[36], 0x1000, [&] { return ImportCL(w.m_CL, s.m_CL); });
    step(f[37], 0x2000, [&] { return ImportWhole(w.m_RB, s.m_RB); });
    step(f[38], 0x200, [&] { return ImportCShadStep(w, s, false); });
    step(f[39], 0x4000, [&] { return ImportWhole(w.m_HotPixel, s.m_HotPixel); });
    step(f[40], 0x8000, [&] { return ImportWhole(w.m_RotAffine, s.m_RotAffine); });
    step(f[41], 0x10000, [&] { return ImportWhole(w.m_FineColorControl, s.m_FineColorControl); });
    step(f[42], 0x10000, [&] { return ImportWhole(w.m_ColorConversionTool, s.m_ColorConversionTool); });
    step(f[43], 0x10000, [&] { return ImportWhole(w.m_LuminanceEqualizer, s.m_LuminanceEqualizer); });
    step(f[44], 0x20000, [&] { return ImportWhole(w.m_USM, s.m_USM); });
    step(f[45] || f[9], 0x40000, [&] { return ImportMarineStep(w, s, f, false); });
    step(f[46], 0x80000, [&] { return ImportWhole(w.m_OF, s.m_OF); });
    int16_t result = bits == 0 ? -1 : 0;
    if (f[47])
        CopyOutputGeometry(w, s);
    w.m_HalfResolutionFact = s.m_HalfResolutionFact;
    if (f[49]) {
        result = ImportWhole(w.m_LensInfo, s.m_LensInfo);
        if (result == 0)
            bits |= 0x100000;
    } else {
        bits |= 0x100000;
    }
    if (f[50]) {
        result = ImportWhole(w.m_LensProfile, s.m_LensProfile);
        if (result == 0)
            bits |= 0x200000;
    } else {
        bits |= 0x200000;
    }
    *mask = bits;
    return result;
}

} // namespace

bool QanGDevelopParam::IsSameCamera(const QanGDevelopParam& other) const
{
    QanZString a;
    QanZString b;
    const bool hasA = m_Appendix.GetCameraName(&a) == 0;
    const bool hasB = other.m_Appendix.GetCameraName(&b) == 0;
    if (!hasA && !hasB)
        return true;
    if (hasA != hasB)
        return false;
    a.Trim();
    b.Trim();
    return strcasecmp(a.GetText(), b.GetText()) == 0 &&
           m_Appendix.IsTiffJpegDevelop() == other.m_Appendix.IsTiffJpegDevelop();
}

int16_t QanGDevelopParam::ImportParam(const QanGDevelopParam* source, const QanGShotInfo* shot,
                                      const QanGDPImportSelection* selection, int32_t* resultMask)
{
    (void)shot;
    if (resultMask)
        *resultMask = 0;
    if (!m_bRaw || !source || !source->m_bRaw)
        return -1;
    QanGDPImportSelection all;
    const bool* f = selection ? selection->m_Flags : all.SetAll(false).m_Flags;
    const bool strict =
        IsSameCamera(*source) && LocalVersion(m_RVDLocalVersion) == LocalVersion(source->m_RVDLocalVersion);
    // The groups change on a copy, which replaces this set only on success.
    QanGDevelopParam work(*this);
    int32_t mask = 0;
    int16_t r;
    if (strict) {
        r = ImportStrict(work, *source, f);
        mask = kStrictMask;
    } else {
        r = ImportLenient(work, *source, f, &mask);
    }
    if (r != 0)
        return r;
    Assign(work, false);
    if (resultMask)
        *resultMask = mask;
    return 0;
}

int16_t QanGDevelopParam::ImportParamKeepingOwnValues(const QanGDevelopParam* source, const QanGShotInfo* shot,
                                                      const QanGDPImportSelection* selection)
{
    if (!source)
        return -1;
    const QanGDPSetShad shad(m_Shad);
    const QanGDPSetDist dist(m_Dist);
    const QanGDPSetRB rb(m_RB);
    const QanGDPSetCShad cshad(m_CShad);
    const QanGDPSetRotAffine rot(m_RotAffine);
    const QanGDPSetFineColorControl fcc(m_FineColorControl);
    const QanGDPSetColorConversionTool cct(m_ColorConversionTool);
    const QanGDPSetLuminanceEqualizer le(m_LuminanceEqualizer);
    const int16_t r = ImportParam(source, shot, selection, nullptr);
    if (r != 0)
        return r;
    if (m_Shad.m_Method == 0) {
        m_Shad.Assign(shad);
        m_Shad.m_Method = SHAD_NONE;
    }
    if (m_Dist.m_Method == 0) {
        m_Dist.Assign(dist);
        m_Dist.m_Method = DIST_NONE;
    }
    auto restoreValues = [](auto& group, const auto& kept) {
        if (group.m_Method == 0)
            group.m_Params = kept.m_Params;
    };
    restoreValues(m_RB, rb);
    restoreValues(m_CShad, cshad);
    restoreValues(m_FineColorControl, fcc);
    restoreValues(m_ColorConversionTool, cct);
    restoreValues(m_LuminanceEqualizer, le);
    if (m_RotAffine.m_Method == 0) {
        m_RotAffine.m_Params = rot.m_Params;
        return 0;
    }
    // A rotation-only or keystone-only source keeps this set's other values.
    const int32_t method = m_RotAffine.m_Method;
    QanGDPRotAffine merged(m_RotAffine.At(method));
    const QanGDPRotAffine& kept = rot.At(method);
    const double quarter = 0.7853981633974483;
    if (!merged.bRotateAng && kept.RotateAng >= -quarter && kept.RotateAng <= quarter)
        merged.RotateAng = kept.RotateAng;
    if (!merged.bAffine) {
        if (kept.VirticalAffineFactor >= -1.0 && kept.VirticalAffineFactor <= 1.0)
            merged.VirticalAffineFactor = kept.VirticalAffineFactor;
        if (kept.HorizontalAffineFactor >= -1.0 && kept.HorizontalAffineFactor <= 1.0)
            merged.HorizontalAffineFactor = kept.HorizontalAffineFactor;
        merged.SetShiftAng(kept.ShiftAng);
        merged.SetShiftAngDef(kept.ShiftAngDef);
    }
    m_RotAffine.SetParam(method, &merged, true);
    return 0;
}

int16_t QanGDevelopParam::TakeOverAutoValues(const QanGDevelopParam& other)
{
    if (m_RVDLocalVersion != other.m_RVDLocalVersion)
        return -2;
    const QanGDPBrightness& otherAuto = other.m_Brightness.At(DG_RELATIVE_CAMERA_AUTO);
    if (otherAuto.m_bFixed) {
        QanGDPBrightness value(otherAuto);
        value.BiasEVAdjust = m_Brightness.At(DG_RELATIVE_CAMERA_AUTO).BiasEVAdjust;
        value.m_bFixed = true;
        m_Brightness.SetParam(DG_RELATIVE_CAMERA_AUTO, &value, true);
    }
    const QanGDPBrightness& mine = m_Brightness.At(DG_RELATIVE_CAMERA_AUTO);
    if (QanG::GetDevelopParamVersionMajor() >= 4 && mine.m_bFixed) {
        QanGDPBrightness copy(mine);
        const QanGDPBrightness& manual = m_Brightness.At(DG_RELATIVE_CAMERA);
        if (copy.BiasEV >= -10.0 && copy.BiasEV <= 10.0 && copy.BiasEVAdjust >= -1.0 && copy.BiasEVAdjust <= 1.0 &&
            manual.FactDOVAN >= 0.0 && manual.FactDOVAN <= 1.0 &&
            (manual.MethodDOVAN == 0 || manual.MethodDOVAN == 1) && manual.FactQANDOVAN >= 0.0 &&
            manual.FactQANDOVAN <= 1.0) {
            copy.FactDOVAN = manual.FactDOVAN;
            copy.MethodDOVAN = manual.MethodDOVAN;
            copy.FactQANDOVAN = manual.FactQANDOVAN;
            copy.ModeDOVAN = 0;
            copy.FactHilight = 0.0;
            copy.FactShadow = 0.0;
        }
        m_Brightness.SetParam(DG_RELATIVE_CAMERA_AUTO, &copy, true);
    }
    m_WB.TakeOverAuto(other.m_WB, &other.m_CM);
    // Underwater: the automatic depth and filter, with this set's correction.
    const QanGDPMarine& otherMarine = other.m_Marine.At(MARINE_WB_AUTO);
    if (otherMarine.m_bFixed) {
        QanGDPMarine value(m_Marine.At(MARINE_WB_AUTO));
        if (value.SetValue(otherMarine.WD, otherMarine.GF, m_Marine.GetFactUWCorrect(),
                           m_Marine.GetFactPureCorrect()) == 0) {
            value.m_bFixed = true;
            m_Marine.SetParam(MARINE_WB_AUTO, &value, true);
        }
    }
    if (m_WB.m_Method == WB_MARINE_AUTO) {
        const double wd = m_Marine.At(MARINE_WB_AUTO).WD;
        const double gf = m_Marine.At(MARINE_WB_AUTO).GF;
        const int16_t r = SetMarine(&wd, &gf, nullptr, nullptr, MARINE_SET);
        if (r < 0)
            return r;
    }
    const QanGDPCShad& otherShading = other.m_CShad.At(CSHAD_AUTO);
    if (!otherShading.m_bFixed)
        return 1;
    QanGDPCShad value(m_CShad.At(CSHAD_AUTO));
    if (otherShading.CShadKelvin >= 2000 && otherShading.CShadKelvin <= 90000) {
        value.CShadKelvin = otherShading.CShadKelvin;
        value.bValid = true;
    }
    if (otherShading.CShadDelta >= -50 && otherShading.CShadDelta <= 50)
        value.CShadDelta = otherShading.CShadDelta;
    value.m_bFixed = true;
    return m_CShad.SetParam(CSHAD_AUTO, &value, true) == 0 ? 0 : 1;
}
