// Dynamic defaults: a camera's default set fitted to one shot (ISO, pixel
// pitch, dynamic-range factor, camera model), and the fit of a set to a shot.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qang/engine/QanG.h"
#include "qang/param/QanGDevelopParam.h"
#include "qang/param/QanGDynamicDefaultTable.h"

namespace {

using TD = QanGDPTypeDefine;
namespace DT = QanGDynamicDefaultTable;

constexpr const char* kPitchMessage =
    "QanGDevelopParam::Modify4DynamicDefault() : 画素ピッチが計算できません。ダイナミックデフォルトは採用されません。"
    "センサーサイズがデフォルト rvd に記録されているか確認してください。カメラ名=%s";

// floor(x + 0.5) saturated to 32 bits; 0 for a NaN.
int32_t Nearest(double x)
{
    if (std::isnan(x))
        return 0;
    const double r = std::floor(x + 0.5);
    return r <= -2147483648.0 ? INT32_MIN : r >= 2147483647.0 ? INT32_MAX : static_cast<int32_t>(r);
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi)
{
    return std::min(std::max(v, lo), hi);
}

double ClampReal(double v, double lo, double hi)
{
    return std::isnan(v) ? lo : std::min(std::max(v, lo), hi);
}

// The table's values at key k: linear in log2 of the ISO between the
// neighbouring rows, the first or last row outside them.
void Lookup(const DT::Table& table, double k, double out[7])
{
    int32_t i = 0;
    while (i < table.count && !(table.rows[i].key >= k))
        ++i;
    if (i == table.count || i == 0) {
        const DT::Row& row = table.rows[i == 0 ? 0 : table.count - 1];
        std::copy(row.values, row.values + 7, out);
        return;
    }
    const DT::Row& a = table.rows[i - 1];
    const DT::Row& b = table.rows[i];
    const double t = (std::log2(k) - std::log2(a.key)) / (std::log2(b.key) - std::log2(a.key));
    for (int32_t c = 0; c < 7; ++c)
        out[c] = (1.0 - t) * a.values[c] + t * b.values[c];
}

int32_t SharpFactorLimit()
{
    return QanG::IsVersion30OrLater() ? 4096 : 1024;
}

// The five table values (three for a three-column table) into the copies.
void Store(const DT::Table& table, const double v[7], QanGDPDA& da, QanGDPSharp& sharp)
{
    da.RawNRLevel = Clamp(Nearest(v[0]), 0, 200);
    da.LPFLevel = Clamp(Nearest(v[1]), 0, 256);
    sharp.SetSharpFactor(Clamp(Nearest(v[2]), 0, SharpFactorLimit()));
    if (table.columns < 5)
        return;
    da.BandNRLevel = Clamp(Nearest(v[3]), 0, 100);
    da.DemosaicPrecision = Clamp(Nearest(v[4]), 0, 999);
}

void LookupAndStore(const DT::Table& table, double key, QanGDPDA& da, QanGDPSharp& sharp)
{
    double v[7];
    Lookup(table, key, v);
    Store(table, v, da, sharp);
}

// ISO scaled by the area of a pixel and the dynamic-range factor.
double EffectiveISO(double iso, double u, double pitchX, double pitchY)
{
    const double factor = ClampReal(u * 2.25148e-5 / (pitchY * pitchX * 1.39), 0.8, 8.0);
    return factor * iso;
}

// The expansion in per cent of a factor u: 0 below 2^0.1 (about 7 %).
double CommonExpansion(double u, double factor)
{
    double x = (u - 1.0) * factor;
    if (std::log2((x + 100.0) * 0.01) < 0.1 || x < 0.0)
        x = 0.0;
    return std::min(x, 6300.0);
}

void ReportNoPitch(const char* method, const QanZString& camera)
{
    char message[512];
    std::snprintf(message, sizeof message, kPitchMessage, camera.GetText());
    QanZDebug::Assert(0, "QanGDevelopParam", __LINE__, message, true, 0, nullptr, method);
}

struct Shot {
    double iso = 0.0;
    double u = 1.0;
    double pitchX = -1.0;
    double pitchY = -1.0;
    QanZString camera;
    bool HasPitch() const { return pitchX > 0.0 && pitchY > 0.0; }
};

// The pixel pitch in millimetres from the set's sensor size and the shot's
// valid rectangle, or the set's PixelPitch (micrometres).
void PixelPitch(const QanGDevelopParam& set, const QanGShotInfo* info, double* x, double* y)
{
    *x = *y = -1.0;
    if (info) {
        const double w = info->ValidRect.right - static_cast<double>(info->ValidRect.left);
        const double h = info->ValidRect.bottom - static_cast<double>(info->ValidRect.top);
        if (set.m_SensorSize[0] > 0.0 && set.m_SensorSize[1] > 0.0 && w >= 1.0 && h >= 1.0) {
            *x = set.m_SensorSize[0] / w;
            *y = set.m_SensorSize[1] / h;
        }
    }
    if (set.m_PixelPitch > 1e-10 && std::isfinite(set.m_PixelPitch))
        *x = *y = set.m_PixelPitch / 1000.0;
}

// ISO, camera name, dynamic-range factor and pixel pitch of a variant; false
// without an ISO.
bool ReadShot(const QanGDevelopParam& set, const QanGDevelopParamAppendix* appendix, const QanGShotInfo* info,
              Shot* shot)
{
    if (!appendix || !(appendix->m_ISO > 0.0) || !std::isfinite(appendix->m_ISO))
        return false;
    shot->iso = appendix->m_ISO;
    shot->u = info ? info->GetDRFactor() : 1.0;
    appendix->GetCameraName(&shot->camera);
    PixelPitch(set, info, &shot->pitchX, &shot->pitchY);
    return true;
}

void HotPixelThresholds(DT::HotPixelRule rule, double iso, QanGDPHotPixel& hot, int32_t* method)
{
    struct Step {
        double white;
        double black;
        double allowance;
        int32_t method;
    };
    Step s{1.0, 0.0, 0.0, TD::HOTPIXEL_NONE};
    switch (rule) {
    case DT::HotPixelRule::kA:
    case DT::HotPixelRule::kPanasonicA:
        s = iso <= 3200 ? Step{1, 0, 0, TD::HOTPIXEL_NONE}
            : iso <= 6400 ? Step{0.4, 0.6, 0, TD::HOTPIXEL_L11}
                          : Step{0.4, 0.6, 0.1, TD::HOTPIXEL_L22};
        break;
    case DT::HotPixelRule::kB:
        s = iso < 400     ? Step{1, 0, 0, TD::HOTPIXEL_NONE}
            : iso < 1600  ? Step{1, 0, 0, TD::HOTPIXEL_L11}
            : iso < 6400  ? Step{0.4, 0.6, 0.1, TD::HOTPIXEL_L22}
            : iso < 12800 ? Step{0.4, 0.4, 0, TD::HOTPIXEL_L22}
                          : Step{0.4, 0.4, 0, TD::HOTPIXEL_L23};
        break;
    case DT::HotPixelRule::kC:
        s = iso < 1600   ? Step{1, 0, 0, TD::HOTPIXEL_NONE}
            : iso < 6400 ? Step{0.4, 0.6, 0.1, TD::HOTPIXEL_L11}
                         : Step{0.4, 0.6, 0.1, TD::HOTPIXEL_L22};
        break;
    case DT::HotPixelRule::kD:
        s = Step{1, 0, hot.AllowanceFact, TD::HOTPIXEL_NONE};
        break;
    case DT::HotPixelRule::kPanasonicB:
        s = iso < 1600   ? Step{1, 0, 0, -1}
            : iso < 6400 ? Step{0.4, 0.6, 0.1, -1}
                         : Step{0.4, 0.4, 0, -1};
        break;
    case DT::HotPixelRule::kNone:
        return;
    }
    hot.SetValue(s.white, s.black, s.allowance);
    // The Panasonic variant leaves the method to the caller.
    if (method && rule != DT::HotPixelRule::kPanasonicA && rule != DT::HotPixelRule::kPanasonicB)
        *method = s.method;
}

// The newer generation's rules for noise-reduction modes other than 2 and 3.
void ApplyRule(const Shot& shot, double z, double startNoise, double startEDR, const QanGShotInfo& info,
               QanGDPDA& da, QanGDPSharp& sharp, QanGDPCL& cl, QanGDPHotPixel& hot, int32_t* hotMethod)
{
    const char* camera = shot.camera.GetText();
    if (info.bThreeLayerSensor) {
        sharp.SetNoiseLevel(ClampReal(startNoise * z, 0.0, 50.0));
        LookupAndStore(DT::kThreeLayer, shot.iso, da, sharp);
        cl.SetExpandDynamicRange(ClampReal(((startEDR / 100.0 + 1.0) * shot.u - 1.0) * 100.0, 0.0, 6300.0));
        return;
    }
    if (DT::Contains(DT::kFinePixEXR, camera)) {
        da.RawNRLevel = z >= 8 ? 80 : 24;
        sharp.SetNoiseLevel(10.0);
        sharp.SetSharpFactor(std::min(info.bHalfResolution ? 2457 : 1638, SharpFactorLimit()));
        cl.HighestFact = 23;
        return;
    }
    if (DT::Contains(DT::kFinePixX100, camera)) {
        da.RawNRLevel = z >= 16 ? 80 : 0;
        sharp.SetSharpFactor(819);
        cl.HighestFact = 23;
        return;
    }
    int32_t count = 0;
    const DT::Rule* rules = DT::GetRules(&count);
    const DT::Rule* rule = &rules[count - 1];
    for (int32_t i = 0; i < count; ++i) {
        if (!rules[i].names || DT::Contains(rules[i].names, rules[i].nameCount, camera)) {
            rule = &rules[i];
            break;
        }
    }
    if (rule->key == DT::KeyRule::kISOWithPitch) {
        if (shot.HasPitch())
            LookupAndStore(*rule->table, shot.iso, da, sharp);
    } else if (rule->key == DT::KeyRule::kISO) {
        LookupAndStore(*rule->table, shot.iso, da, sharp);
    } else if (shot.HasPitch()) {
        LookupAndStore(*rule->table, EffectiveISO(shot.iso, shot.u, shot.pitchX, shot.pitchY), da, sharp);
    } else {
        ReportNoPitch("QanGDevelopParam::Modify4DynamicDefault", shot.camera);
    }
    const double factor =
        DT::Contains(rule->factor5Names, rule->factor5Count, camera) ? 5.0 : rule->expansionFactor;
    switch (rule->expansion) {
    case DT::ExpansionRule::kNone:
        break;
    case DT::ExpansionRule::kStandard:
        if (rule->factor5Count > 0 && factor == 5.0)
            cl.SetExpandDynamicRange(shot.iso >= 16000 ? 0.0 : ClampReal((shot.u - 1.0) * 5.0, 0.0, 6300.0));
        else
            cl.SetExpandDynamicRange(CommonExpansion(shot.u, factor));
        break;
    case DT::ExpansionRule::kStandardCut16000:
        cl.SetExpandDynamicRange(shot.iso >= 16000 ? 0.0 : CommonExpansion(shot.u, factor));
        break;
    case DT::ExpansionRule::kPlainCut16000:
        cl.SetExpandDynamicRange(shot.iso >= 16000 ? 0.0 : ClampReal((shot.u - 1.0) * factor, 0.0, 6300.0));
        break;
    case DT::ExpansionRule::kDefault: {
        const double x = (std::log2(shot.u) < 0.1 || info.bNoDRExpansion)
                             ? 0.0
                             : ClampReal((shot.u - 1.0) * 100.0, 0.0, 6300.0);
        cl.SetExpandDynamicRange(x);
        break;
    }
    }
    HotPixelThresholds(rule->hotPixel, shot.iso, hot, hotMethod);
}

void ApplyLegacyRule(const QanZString& camera, double z, bool halfResolution, QanGDPDA& da, QanGDPSharp& sharp,
                     QanGDPCL& cl)
{
    for (const DT::LegacyRule& rule : DT::kLegacyRules) {
        if (!DT::Contains(rule.names, camera.GetText()))
            continue;
        da.RawNRLevel = z >= rule.highFrom ? rule.high
                        : (rule.middleFrom > 0 && z >= rule.middleFrom) ? rule.middle
                                                                        : rule.low;
        if (rule.sharpFactor >= 0)
            sharp.SetSharpFactor(halfResolution && rule.sharpFactorHalf >= 0 ? rule.sharpFactorHalf : rule.sharpFactor);
        if (rule.noiseLevel >= 0.0)
            sharp.SetNoiseLevel(rule.noiseLevel);
        if (rule.highestFact >= 0)
            cl.HighestFact = rule.highestFact;
        return;
    }
}

void ApplyOverrides(const QanGShotInfo& info, QanGDPDA& da, QanGDPUserTone& userTone)
{
    if (info.bDemosaicPrecision && static_cast<uint32_t>(info.DemosaicPrecision) <= 999u)
        da.DemosaicPrecision = info.DemosaicPrecision;
    if (info.bBlackLevel && info.BlackLevel >= 0 && info.BlackLevel <= 100)
        userTone.SetBkLevel(static_cast<uint16_t>(info.BlackLevel));
}

template <class G>
const typename G::Value* Current(const G& group, int32_t maxMethod)
{
    const int32_t m = group.m_Method;
    return m >= 0 && m <= maxMethod ? group.GetParam(m) : nullptr;
}

} // namespace

// --- Variants ------------------------------------------------------------------------

int16_t QanGDevelopParam::Modify4DynamicDefaultOthers(const QanGDevelopParamAppendix* appendix, QanGDPDA* da,
                                                      QanGDPSharp* sharp, QanGDPCL* cl, const QanGShotInfo* info) const
{
    Shot shot;
    if (!da || !sharp || !cl || !ReadShot(*this, appendix, info, &shot) || !Current(m_CL, 4))
        return -1;
    return ApplyPitchTable(shot.iso, shot.u, shot.pitchX, shot.pitchY, shot.camera.GetText(), DT::kOthers, da, sharp,
                           cl, info, "QanGDevelopParam::Modify4DynamicDefaultOthers");
}

int16_t QanGDevelopParam::Modify4DynamicDefaultOlympus(const QanGDevelopParamAppendix* appendix, QanGDPDA* da,
                                                       QanGDPSharp* sharp, QanGDPCL* cl,
                                                       const QanGShotInfo* info) const
{
    Shot shot;
    if (!da || !sharp || !cl || !ReadShot(*this, appendix, info, &shot) || !Current(m_CL, 4))
        return -1;
    if (info) {
        const int32_t w = info->ValidRect.right - info->ValidRect.left;
        const int32_t h = info->ValidRect.bottom - info->ValidRect.top;
        for (const DT::HighResolution& model : DT::kOlympusHighResolution) {
            if (DT::Contains(&model.name, 1, shot.camera.GetText()) && w >= model.minWidth && h >= model.minHeight) {
                shot.pitchX = m_SensorSize[0] / model.pixelsX;
                shot.pitchY = m_SensorSize[1] / model.pixelsY;
                break;
            }
        }
    }
    return ApplyPitchTable(shot.iso, shot.u, shot.pitchX, shot.pitchY, shot.camera.GetText(), DT::kOthers, da, sharp,
                           cl, info, "QanGDevelopParam::Modify4DynamicDefaultOlympus");
}

int16_t QanGDevelopParam::ApplyPitchTable(double iso, double u, double pitchX, double pitchY, const char* camera,
                                          const QanGDynamicDefaultTable::Table& table, QanGDPDA* da,
                                          QanGDPSharp* sharp, QanGDPCL* cl, const QanGShotInfo* info,
                                          const char* method) const
{
    if (pitchX > 0.0 && pitchY > 0.0)
        LookupAndStore(table, EffectiveISO(iso, u, pitchX, pitchY), *da, *sharp);
    else
        ReportNoPitch(method, QanZString(camera));
    const double x = (info && info->bNoDRExpansion) ? 0.0 : CommonExpansion(u, 100.0);
    cl->SetExpandDynamicRange(x);
    return 0;
}

int16_t QanGDevelopParam::Modify4DynamicDefaultFujifilm(const QanGDevelopParamAppendix* appendix, QanGDPDA* da,
                                                        QanGDPSharp* sharp, QanGDPCL* cl,
                                                        const QanGShotInfo* info) const
{
    Shot shot;
    if (!da || !sharp || !cl || !ReadShot(*this, appendix, info, &shot) || !Current(m_CL, 4))
        return -1;
    const QanGDPSharp* current = m_Sharp.GetCurrentParam();
    const double currentNoise = current ? current->NoiseLevel : sharp->NoiseLevel;
    const char* camera = shot.camera.GetText();
    const char* method = "QanGDevelopParam::Modify4DynamicDefaultFujifilm";
    if (DT::Contains(DT::kFujifilmGroupA, camera)) {
        if (shot.HasPitch())
            LookupAndStore(DT::kFujifilmA, shot.iso, *da, *sharp);
        else
            ReportNoPitch(method, shot.camera);
    } else if (DT::Contains(DT::kFujifilmGroupB, camera)) {
        if (shot.HasPitch())
            LookupAndStore(DT::kFujifilmB, EffectiveISO(shot.iso, shot.u, shot.pitchX, shot.pitchY), *da, *sharp);
        else
            ReportNoPitch(method, shot.camera);
    } else if (DT::Contains(DT::kFujifilmGroupC, camera)) {
        double v[7];
        Lookup(DT::kFujifilmC, shot.iso, v);
        Store(DT::kFujifilmC, v, *da, *sharp);
        sharp->SharpDetail = Clamp(Nearest(v[5]), 0, 1024);
        sharp->SetNoiseLevel(ClampReal(v[6], 0.0, 50.0));
    } else if (DT::Contains(DT::kFujifilmGroupX70, camera)) {
        double v[7];
        Lookup(DT::kFujifilmX70, shot.iso, v);
        Store(DT::kFujifilmX70, v, *da, *sharp);
        sharp->SharpDetail = Clamp(Nearest(v[5]), 0, 1024);
        sharp->SetNoiseLevel(shot.iso < 800 ? 2.0 : ClampReal(currentNoise, 0.0, 50.0));
    } else {
        return -1;
    }
    cl->SetExpandDynamicRange(CommonExpansion(shot.u, 100.0));
    return 0;
}

int16_t QanGDevelopParam::Modify4DynamicDefaultPanasonic(const QanGDevelopParamAppendix* appendix, QanGDPDA* da,
                                                         QanGDPSharp* sharp, QanGDPCL* cl, QanGDPHotPixel* hot,
                                                         const QanGShotInfo* info) const
{
    Shot shot;
    if (!da || !sharp || !cl || !hot || !ReadShot(*this, appendix, info, &shot) || !Current(m_CL, 4) ||
        !Current(m_DA, 10) || !Current(m_Sharp, 20) || !m_HotPixel.GetCurrentParam())
        return -1;
    const char* camera = shot.camera.GetText();
    const char* method = "QanGDevelopParam::Modify4DynamicDefaultPanasonic";
    const bool s = DT::Contains(DT::kPanasonicGroupS, camera);
    const bool fz = DT::Contains(DT::kPanasonicGroupFZ, camera);
    const bool g = DT::Contains(DT::kPanasonicGroupG, camera);
    const bool tz = DT::Contains(DT::kPanasonicGroupTZ, camera);
    if (!s && !fz && !g && !tz)
        return -1;
    if (tz) {
        LookupAndStore(DT::kPanasonicTZ, shot.iso, *da, *sharp);
    } else if (!shot.HasPitch()) {
        ReportNoPitch(method, shot.camera);
    } else if (s) {
        LookupAndStore(DT::kPanasonicS, shot.iso, *da, *sharp);
    } else {
        LookupAndStore(DT::kPanasonicM, EffectiveISO(shot.iso, shot.u, shot.pitchX, shot.pitchY), *da, *sharp);
    }
    const double common = CommonExpansion(shot.u, 100.0);
    cl->SetExpandDynamicRange(fz ? std::min(common * 0.4, 6300.0) : tz ? common : 0.0);
    HotPixelThresholds(tz ? DT::HotPixelRule::kPanasonicB : DT::HotPixelRule::kPanasonicA, shot.iso, *hot, nullptr);
    return 0;
}

int16_t QanGDevelopParam::Modify4DynamicDefaultTable(const QanGDevelopParamAppendix* appendix, QanGDPDA* da,
                                                     QanGDPSharp* sharp, QanGDPCL* cl, const QanGShotInfo* info,
                                                     bool lumia) const
{
    Shot shot;
    if (!da || !sharp || !cl || !ReadShot(*this, appendix, info, &shot) || !Current(m_CL, 4))
        return -1;
    const char* camera = shot.camera.GetText();
    if (!DT::Contains(lumia ? DT::kLumiaModels : DT::kTorvexModels, camera))
        return -1;
    LookupAndStore(lumia ? DT::kLumia : DT::kTorvex, shot.iso, *da, *sharp);
    if (lumia)
        cl->HighestFact = DT::Contains(&DT::kLumiaModels.names[0], 1, camera) ? 26 : 52;
    cl->SetExpandDynamicRange(CommonExpansion(shot.u, 100.0));
    return 0;
}

int16_t QanGDevelopParam::Modify4DynamicDefaultLumia(const QanGDevelopParamAppendix* appendix, QanGDPDA* da,
                                                     QanGDPSharp* sharp, QanGDPCL* cl, const QanGShotInfo* info) const
{
    return Modify4DynamicDefaultTable(appendix, da, sharp, cl, info, true);
}

int16_t QanGDevelopParam::Modify4DynamicDefaultTorvex(const QanGDevelopParamAppendix* appendix, QanGDPDA* da,
                                                      QanGDPSharp* sharp, QanGDPCL* cl, const QanGShotInfo* info) const
{
    return Modify4DynamicDefaultTable(appendix, da, sharp, cl, info, false);
}

void QanGDevelopParam::Modify4DynamicDefaultISOOnly(const QanGDevelopParamAppendix* appendix, QanGDPDA* da,
                                                    QanGDPSharp* sharp, QanGDPCL* cl, const QanGShotInfo* shot) const
{
    if (!appendix || !da || !sharp || !cl || !(appendix->m_ISO > 0.0) || !std::isfinite(appendix->m_ISO))
        return;
    const double s = appendix->m_ISO;
    const double b = m_Appendix.m_ISO > 0.0 ? m_Appendix.m_ISO : 100.0;
    const double e = shot ? shot->GetDRFactor() : 1.0;
    const QanGDPSharp* currentSharp = Current(m_Sharp, 20);
    const QanGDPCL* currentCL = m_CL.GetCurrentParam();
    if (!currentSharp || !currentCL)
        return;
    sharp->SetNoiseLevel(ClampReal(currentSharp->NoiseLevel * s / b, 0.0, 50.0));
    const double start = currentCL->ExpandDynamicRange;
    cl->SetExpandDynamicRange(ClampReal(((start / 100.0 + 1.0) * e - 1.0) * 100.0, 0.0, 6300.0));
    LookupAndStore(DT::kThreeLayer, s, *da, *sharp);
}

// --- The entry ---------------------------------------------------------------------------

int16_t QanGDevelopParam::Modify4DynamicDefault(const QanGDevelopParamAppendix* appendix, const QanGShotInfo* info)
{
    if (!appendix)
        return 1;
    const double subjectDistance = appendix->m_SubjectDistance > 0.0 ? appendix->m_SubjectDistance : 0.0;
    const bool tiffJpeg = m_Appendix.IsTiffJpegDevelop();
    QanGDPLensInfo* lensInfo = m_LensInfo.GetWritableParam(TD::LENSINFO_MANUAL);
    if (!lensInfo || !m_LensProfile.GetWritableParam(TD::LENSPROFILE_MANUAL))
        return -1;
    QanGDPLensInfo li(*lensInfo);
    bool lensInfoChanged = false;

    // The lens name the user gave the file's lens identifier.
    QanZString lensID;
    const int16_t lensRead = appendix->GetLensID(&lensID);
    const QanGEnvironment* environment = QanG::GetEnvironment();
    if (lensRead == 0 && environment) {
        QanZListTemplate<QanGEnvironment::QanGEnvLensInfo> lenses;
        environment->GetLensInfoList(&lenses);
        for (const QanZListElement* e = lenses.m_Top.m_Next; e != &lenses.m_Top; e = e->m_Next) {
            using Lens = QanGEnvironment::QanGEnvLensInfo;
            const Lens& entry = static_cast<const QanZListTemplate<Lens>::Element*>(e)->m_Data;
            if (!entry.m_bAuto || !(entry.m_LensID == lensID))
                continue;
            li.SetLens(&entry.m_LensName);
            if (subjectDistance > 0.0) {
                li.ObjectDistance = CalcObjectDistancePosition(entry.m_LensName.GetText(), subjectDistance);
            }
            lensInfoChanged = true;
            break;
        }
    }
    // The lens information is stored on every path that changed it.
    auto storeLensInfo = [&]() {
        if (!lensInfoChanged)
            return;
        if (m_LensInfo.SetParam(TD::LENSINFO_MANUAL, &li, true) == 0)
            m_LensInfo.m_Method = TD::LENSINFO_MANUAL;
    };
    if (tiffJpeg) {
        storeLensInfo();
        return lensRead == 0 ? 0 : -1;
    }
    storeLensInfo();
    if (!(appendix->m_ISO > 0.0) || !std::isfinite(appendix->m_ISO))
        return -1;

    const double reference = m_Appendix.m_ISO > 0.0 ? m_Appendix.m_ISO : 100.0;
    const double z = appendix->m_ISO / reference;
    const double exposure = appendix->m_ExposureTime > 0.0 ? appendix->m_ExposureTime : 0.0;
    QanZString camera;
    const int16_t nameRead = appendix->GetCameraName(&camera);

    const QanGDPDA* daValue = Current(m_DA, 10);
    const QanGDPSharp* sharpValue = m_Sharp.GetCurrentParam();
    const QanGDPCL* clValue = m_CL.GetCurrentParam();
    const QanGDPUserTone* toneValue = m_UserTone.GetCurrentParam();
    const QanGDPHotPixel* hotValue = m_HotPixel.GetCurrentParam();
    if (!daValue || !sharpValue || !clValue || !toneValue || !hotValue)
        return -1;
    QanGDPDA da(*daValue);
    QanGDPSharp sharp(*sharpValue);
    QanGDPCL cl(*clValue);
    QanGDPUserTone userTone(*toneValue);
    QanGDPHotPixel hot(*hotValue);
    const int32_t startLPF = da.LPFLevel;
    const double startNoise = sharp.NoiseLevel;
    const double startEDR = cl.ExpandDynamicRange;
    int32_t hotMethod = m_HotPixel.m_Method;
    if (!info)
        return 1;

    Shot shot;
    shot.iso = appendix->m_ISO;
    shot.u = info->GetDRFactor();
    shot.camera = camera;
    PixelPitch(*this, info, &shot.pitchX, &shot.pitchY);

    if (!da.CromaNRVer5Mode) {
        if (info->bThreeLayerSensor) {
            const double f = exposure > 0.5 ? std::cbrt(exposure + 1.0) : 1.0;
            da.LPFLevel = Clamp(Nearest(std::sqrt(z) * startLPF * f), 0, 256);
            sharp.SetNoiseLevel(ClampReal(startNoise * z, 0.0, 50.0));
            cl.SetExpandDynamicRange(info->bNoDRExpansion
                                         ? 0.0
                                         : ClampReal(((startEDR / 100.0 + 1.0) * shot.u - 1.0) * 100.0, 0.0, 6300.0));
        }
        ApplyOverrides(*info, da, userTone);
        ApplyLegacyRule(camera, z, info->bHalfResolution, da, sharp, cl);
    } else if (da.NRMode == 2 || da.NRMode == 3) {
        const char* name = camera.GetText();
        if (info->bThreeLayerSensor)
            Modify4DynamicDefaultISOOnly(appendix, &da, &sharp, &cl, info);
        else if (DT::Contains(DT::kFujifilmModels, name))
            Modify4DynamicDefaultFujifilm(appendix, &da, &sharp, &cl, info);
        else if (DT::Contains(DT::kTorvexModels, name))
            Modify4DynamicDefaultTorvex(appendix, &da, &sharp, &cl, info);
        else if (DT::Contains(DT::kLumiaModels, name))
            Modify4DynamicDefaultLumia(appendix, &da, &sharp, &cl, info);
        else if (DT::Contains(DT::kOlympusModels, name))
            Modify4DynamicDefaultOlympus(appendix, &da, &sharp, &cl, info);
        else if (DT::Contains(DT::kPanasonicModels, name))
            Modify4DynamicDefaultPanasonic(appendix, &da, &sharp, &cl, &hot, info);
        else
            Modify4DynamicDefaultOthers(appendix, &da, &sharp, &cl, info);
        if (info->bBlackLevel && info->BlackLevel >= 0 && info->BlackLevel <= 100)
            userTone.SetBkLevel(static_cast<uint16_t>(info->BlackLevel));
    } else {
        ApplyRule(shot, z, startNoise, startEDR, *info, da, sharp, cl, hot, &hotMethod);
        ApplyOverrides(*info, da, userTone);
    }

    if (da.RawNRLevel >= 0 && da.RawNRLevel <= 200)
        da.AuxLevel1 = da.RawNRLevel;
    if (da.LPFLevel >= 0 && da.LPFLevel <= 256)
        da.AuxLevel2 = da.LPFLevel;
    if (da.BandNRLevel >= 0 && da.BandNRLevel <= 100)
        da.AuxLevel3 = da.BandNRLevel;
    da.AuxLevel4 = da.RPFLevel;
    m_UserTone.SetParam(m_UserTone.m_Method, &userTone, false);
    m_DA.SetParam(m_DA.m_Method, &da, false);
    m_Sharp.SetParam(m_Sharp.m_Method, &sharp, false);
    m_CL.SetParam(m_CL.m_Method, &cl, false);
    if (m_HotPixel.SetParam(hotMethod, &hot, false) == 0 && hotMethod >= 0 && hotMethod <= 6)
        m_HotPixel.m_Method = static_cast<_HOTPIXEL_METHOD>(hotMethod);
    return nameRead;
}

double QanGDevelopParam::CalcObjectDistancePosition(const char* lensName, double distance)
{
    const QanGEnvironment* environment = QanG::GetEnvironment();
    const QanGEnvironment::LensObjectDistance* lens =
        environment ? environment->FindLensObjectDistance(lensName) : nullptr;
    if (!lens || lens->m_DistancesMM.empty() || !std::isfinite(distance))
        return 100.0;
    const std::vector<double>& v = lens->m_DistancesMM;
    const int32_t n = static_cast<int32_t>(v.size());
    const double y = distance * 1000.0;
    if (y <= v[0])
        return 0.0;
    if (y > v[n - 1] || n == 1)
        return 100.0;
    for (int32_t i = 0; i + 1 < n; ++i) {
        if (v[i] < y && y <= v[i + 1])
            return 100.0 * (i + (y - v[i]) / (v[i + 1] - v[i])) / (n - 1);
    }
    return 100.0;
}

// --- Fit to a shot ---------------------------------------------------------------------

int16_t QanGDevelopParam::ApplyRawInfo(const QanGShotInfo* shot, bool fromDefault,
                                         const QanGDevelopParamAppendix* appendix)
{
    const bool version3 = QanG::GetDevelopParamVersionMajor() >= 3;
    if (!fromDefault) {
        if (shot && version3 && shot->CommentStatus == 1 && m_UserCommentMode == 1)
            SetUserComment(1, shot->Comment.GetText());
        return 0;
    }
    if (shot) {
        if (shot->bSensorSize && shot->SensorSize[0] > 0.0 && shot->SensorSize[1] > 0.0) {
            m_SensorSize[0] = shot->SensorSize[0];
            m_SensorSize[1] = shot->SensorSize[1];
        }
        if (m_PixelPitch > 1e-10 && (m_SensorSize[0] == -1.0 || m_SensorSize[1] == -1.0)) {
            const QanZRect& r = shot->ValidRect;
            m_SensorSize[0] = (r.right - static_cast<double>(r.left)) * m_PixelPitch / 1000.0;
            m_SensorSize[1] = (r.bottom - static_cast<double>(r.top)) * m_PixelPitch / 1000.0;
        }
    }
    if (appendix && m_SensorSize[0] > 0.0 && m_SensorSize[1] > 0.0 && appendix->m_FocalLength > 0.0) {
        const double w = m_SensorSize[0];
        const double h = m_SensorSize[1];
        const double angle = 2.0 * std::atan2(0.5 * std::sqrt(w * w + h * h), appendix->m_FocalLength);
        QanGDPShad shading(m_Shad.At(TD::SHAD_COS4ANG));
        shading.SetShadAng(angle);
        shading.SetShadAngDef(angle);
        m_Shad.SetParam(TD::SHAD_COS4ANG, &shading, true);
        QanGDPRotAffine rotation(m_RotAffine.At(TD::ROTAFFINE_MANUAL));
        rotation.SetShiftAng(angle);
        rotation.SetShiftAngDef(angle);
        m_RotAffine.SetParam(TD::ROTAFFINE_MANUAL, &rotation, true);
    }
    if (!shot || !version3)
        return 0;
    if (shot->bColorSpace && (shot->ColorSpace == 0 || shot->ColorSpace == 1))
        m_CM.SetColorSpace(shot->ColorSpace);
    if (shot->bDRFactor && std::isfinite(shot->DRFactor)) {
        const double expansion = Nearest((shot->DRFactor - 1.0) * 100.0);
        QanGDPSetCL work(m_CL);
        for (int32_t m = 1; m <= 4; ++m) {
            QanGDPCL value(work.At(m));
            if (value.SetExpandDynamicRange(expansion) == 0)
                work.SetParam(m, &value, true);
        }
        m_CL = work;
    }
    if (shot->bLPFLevel && shot->LPFLevel >= 0 && shot->LPFLevel <= 256) {
        QanGDPSetDA work(m_DA);
        for (int32_t m = 0; m < QanGDPSetDA::kMethodCount; ++m) {
            QanGDPDA value(work.At(m));
            value.LPFLevel = shot->LPFLevel;
            work.SetParam(m, &value, true);
        }
        m_DA = work;
    }
    SetUserComment(1, shot->CommentStatus == 1 ? shot->Comment.GetText() : "");
    double kelvin = 5000.0;
    double delta = 0.0;
    if (shot->bCameraWB && m_CM.Gain2Kelvin(&kelvin, shot->CameraWB[0], shot->CameraWB[1], &delta) == 0) {
        QanGDPCShad value(m_CShad.At(TD::CSHAD_MANUAL));
        const int32_t k = Nearest(kelvin);
        const int32_t d = Nearest(delta);
        if (k >= 2000 && k <= 90000) {
            value.CShadKelvin = k;
            value.bValid = true;
        }
        if (d >= -50 && d <= 50)
            value.CShadDelta = d;
        m_CShad.SetParam(TD::CSHAD_MANUAL, &value, true);
    }
    return 0;
}
