// Conversion of a develop-parameter set into the raw-read parameter record and
// the develop cache key.
#include <utility>

#include "qang/engine/QanG.h"
#include "qang/param/QanGDevelopParam.h"
#include "qang/param/QanGDevelopParamCacheKey.h"
#include "qanbasiclibs/qany/debug/QanYPerformanceProfiler.h"

namespace {

using Key = QanGDevelopParamCacheKey;

// A group's share of the record, for the groups that have a conversion; the
// extra argument is the other group the conversion reads.
template <class G, class... Extra>
void Convert(const G& group, QanBRawReadParam* record, const QanGShotInfo* shot, QanZCacheManKey* key,
             const Extra&... extra)
{
    if constexpr (requires { group.MakeUpRawReadParam(record, &extra..., shot, key); })
        group.MakeUpRawReadParam(record, &extra..., shot, key);
}

void AddRect(QanZCacheManKey& key, const QanZRect& r)
{
    key.AddInt(r.left);
    key.AddInt(r.top);
    key.AddInt(r.right);
    key.AddInt(r.bottom);
}

void AddPCParam(QanZCacheManKey& key, const QanZPCParam& p)
{
    key.AddInt(p.m_ShapeKind);
    key.AddInt(p.m_Number);
    key.AddInt(p.m_Value1);
    key.AddInt(p.m_bEnabled);
    for (int32_t v : p.m_Rect)
        key.AddInt(v);
    key.AddDouble(p.m_Angle);
    key.AddDouble(p.m_AdjustA);
    key.AddDouble(p.m_AdjustB);
    key.AddDouble(p.m_AdjustD);
    key.AddInt(p.m_ColorShiftAngle);
    key.AddDouble(p.m_HueAngle);
    key.AddDouble(p.m_FactorE);
    key.AddDouble(p.m_FactorF);
    key.AddDouble(p.m_ColorShiftStrength);
    key.AddInt(p.m_Width);
    key.AddDouble(p.m_WBFineR);
    key.AddDouble(p.m_WBFineB);
    for (int32_t v : p.m_Values2)
        key.AddInt(v);
    key.AddInt(p.m_bFlagA);
    key.AddInt(p.m_bFlagB);
    key.AddDouble(p.m_ValueG);
    key.AddDouble(p.m_ValueH);
    if (p.m_ShapeKind == 4 || p.m_ShapeKind == 5) {
        for (const QanZListElement* e = p.m_Outline.m_Top.m_Next; e != &p.m_Outline.m_Top; e = e->m_Next) {
            const QanZPoint& point = static_cast<const QanZListTemplate<QanZPoint>::Element*>(e)->m_Data;
            key.AddInt(point.x);
            key.AddInt(point.y);
        }
    }
    if (p.m_ShapeKind == 3) {
        using Stroke = QanZPCParam::QanZPCParam4BrushStroke;
        for (const QanZListElement* e = p.m_BrushStrokes.m_Top.m_Next; e != &p.m_BrushStrokes.m_Top; e = e->m_Next) {
            const Stroke& stroke = static_cast<const QanZListTemplate<Stroke>::Element*>(e)->m_Data;
            key.AddInt(stroke.m_Kind);
            key.AddInt(stroke.m_Size);
            key.AddInt(stroke.m_Softness);
            key.AddInt(stroke.m_Mode);
            const int32_t n = stroke.m_Points.GetValidCount();
            for (int32_t i = 0; i < n; ++i) {
                key.AddInt(stroke.m_Points.GetData()[i].x);
                key.AddInt(stroke.m_Points.GetData()[i].y);
            }
        }
    }
}

bool IsToneOSVersion()
{
    const int32_t version = QanG::GetVersionLevel();
    return version == 15 || QanG::GetDevelopParamVersionMajor() >= 3;
}

} // namespace

int16_t QanGDevelopParam::MakeUpSensorRangeData(QanZBuffer<QanBRawReadParamTypes::_SensorRangeData>* out) const
{
    const int32_t n = m_SensorRangeData.GetValidCount();
    if (!out || n <= 0)
        return -1;
    QanZBuffer<QanBRawReadParamTypes::_SensorRangeData> work;
    if (!work.Alloc(n, true))
        return -1;
    for (int32_t i = 0; i < n; ++i) {
        const GSensorRangeData& from = m_SensorRangeData.GetData()[i];
        QanBRawReadParamTypes::_SensorRangeData& to = work.m_Data[i];
        to.m_Range[0] = from.m_Range[0];
        to.m_Range[1] = from.m_Range[1];
        const int32_t points = std::min(from.m_PointNum, from.m_Points.GetValidCount());
        if (points < 1)
            return -1;
        to.m_PointNum = points;
        if (!to.m_Sizes.Alloc(points, true))
            return -1;
        for (int32_t k = 0; k < points; ++k)
            to.m_Sizes.m_Data[k] = from.m_Points.GetData()[k];
    }
    *out = work;
    return 0;
}

int16_t QanGDevelopParam::MakeUpRawReadParam(QanBRawReadParam* record, const QanGShotInfo* shot,
                                             QanGDevelopParamCacheKey* key) const
{
    if ((!record && !key) || !m_bRaw)
        return -1;
    static QanYPerformanceProfiler profiler("QanGDevelopParam::MakeUpRawReadParam() 時間");
    QanYPerformanceProfilerScope timing(QanYPerformanceProfiler::IsProfiling() ? &profiler : nullptr);
    QanBRawReadParam scratch;
    QanBRawReadParam* r = record ? record : &scratch;
    if (key)
        key->Clear();
    auto slot = [key](Key::Stage stage) { return key ? &key->m_Keys[stage] : nullptr; };

    Convert(m_Tmc, r, shot, slot(Key::kTmc));
    Convert(m_DA, r, shot, slot(Key::kDA));
    Convert(m_DC, r, shot, slot(Key::kDC));
    Convert(m_NonLinear, r, shot, slot(Key::kNonLinear));
    Convert(m_Brightness, r, shot, slot(Key::kBrightness));
    Convert(m_WB, r, shot, slot(Key::kWB), m_CM);
    Convert(m_Sharp, r, shot, slot(Key::kSharp));
    Convert(m_Tone, r, shot, slot(Key::kTone));
    static_assert(requires { m_CM.MakeUpRawReadParam(r, &m_Marine, shot, slot(Key::kCM)); });
    Convert(m_CM, r, shot, slot(Key::kCM), m_Marine);
    Convert(m_Sat, r, shot, slot(Key::kSat));
    Convert(m_Shad, r, shot, slot(Key::kShad));
    Convert(m_Dist, r, shot, slot(Key::kDist));
    Convert(m_UserTone, r, shot, slot(Key::kUserTone), m_Marine);
    Convert(m_CL, r, shot, slot(Key::kCL));
    Convert(m_RB, r, shot, slot(Key::kRB));
    Convert(m_CShad, r, shot, slot(Key::kCShad));
    Convert(m_HotPixel, r, shot, slot(Key::kHotPixel));
    Convert(m_RotAffine, r, shot, slot(Key::kRotAffine));
    Convert(m_FineColorControl, r, shot, slot(Key::kFineColorControl));
    Convert(m_ColorConversionTool, r, shot, slot(Key::kColorConversionTool));
    Convert(m_LuminanceEqualizer, r, shot, slot(Key::kLuminanceEqualizer));
    Convert(m_USM, r, shot, slot(Key::kUSM));
    Convert(m_OF, r, shot, slot(Key::kOF));
    Convert(m_LensInfo, r, shot, slot(Key::kLensInfo));
    // The effect before the lens profile: the profile's conversion reads what
    // the effect wrote.
    Convert(m_Effect, r, shot, slot(Key::kEffect));
    Convert(m_LensProfile, r, shot, slot(Key::kLensProfile));

    r->SetHalfResolutionFact(m_HalfResolutionFact);
    r->SetRedEyeRects(m_RectList);
    r->m_spPixelCopyParam = m_PixelCopyParam;
    r->SetAfterVer5(m_bAfterVer5);
    r->SetPCParamList(m_PCParamList);
    r->m_RVDLocalVersion = m_RVDLocalVersion;
    r->SetReduceMethod(m_ReduceMethod);
    r->SetSensorSize(m_SensorSize);
    r->SetSensorPixelSize(m_SensorPixelSize);
    r->SetSensorRangeType(m_SensorRangeType >= 1 && m_SensorRangeType <= 3 ? m_SensorRangeType : 0);
    QanZBuffer<QanBRawReadParamTypes::_SensorRangeData> ranges;
    if (MakeUpSensorRangeData(&ranges) == 0)
        r->SetSensorRangeData(&ranges);

    const bool toneOS = IsToneOSVersion();
    if (toneOS)
        r->SetToneOSMethod(1);
    if (!key)
        return 0;
    if (toneOS)
        key->m_Keys[Key::kToneOS].AddInt(1);
    QanZCacheManKey& outputRect = key->m_Keys[Key::kOutputRect];
    AddRect(outputRect, m_OutputRect);
    outputRect.AddBool(m_bFullSizeMode);
    key->m_Keys[Key::kOutputSize].AddInt(m_OutputSize[0]);
    key->m_Keys[Key::kOutputSize].AddInt(m_OutputSize[1]);
    AddRect(key->m_Keys[Key::kImageRect], m_ImageRect);
    key->m_Keys[Key::kReduceMethod].AddInt(m_ReduceMethod);
    const QanZPixelCopyParam* pixelCopy = m_PixelCopyParam.Get();
    key->m_Keys[Key::kPixelCopy] = pixelCopy ? pixelCopy->m_key : QanZCacheManKey();
    QanZCacheManKey& rects = key->m_Keys[Key::kRectList] = QanZCacheManKey();
    for (const QanZListElement* e = m_RectList.m_Top.m_Next; e != &m_RectList.m_Top; e = e->m_Next)
        AddRect(rects, static_cast<const QanZListTemplate<QanZRect>::Element*>(e)->m_Data);
    QanZCacheManKey& pcKey = key->m_Keys[Key::kPCParamList];
    for (const QanZListElement* e = m_PCParamList.m_Top.m_Next; e != &m_PCParamList.m_Top; e = e->m_Next)
        AddPCParam(pcKey, static_cast<const QanZListTemplate<QanZPCParam>::Element*>(e)->m_Data);
    key->m_UserOrientation = m_UserOrientation;
    key->m_UserMark = m_UserMark;
    key->m_HalfResolutionFact = m_HalfResolutionFact;
    key->m_bValid = true;
    return 0;
}
