#include "qang/param/QanGDevelopParam.h"

#include <cmath>
#include <new>

#include "qanbasiclibs/qanz/core/QanZMath.h"
#include "qanbasiclibs/qany/debug/QanYPerformanceProfiler.h"
#include "qang/param/QanGDPShad.h"

namespace {

bool SameRect(const QanZRect& a, const QanZRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool SamePCParam(const QanZPCParam& a, const QanZPCParam& b)
{
    return a == b;
}

// Stores value as method of group (keeping the method's title) and, when that
// succeeds, makes the method current.
template <class G>
int16_t StoreCurrent(G& group, int32_t method, const typename G::Value& value)
{
    const int16_t r = group.SetParam(method, &value, true);
    if (r == 0)
        group.m_Method = static_cast<decltype(group.m_Method)>(method);
    return r;
}

// A fresh value filled by fill (its setter's code), fixed, stored as method
// and made current; the setter's refusal as -1 with nothing stored.
template <class G, class Fill>
int16_t StoreFresh(G& group, int32_t method, Fill fill)
{
    typename G::Value value;
    if (fill(value) != 0)
        return -1;
    value.m_bFixed = true;
    return StoreCurrent(group, method, value);
}

// A group differs: the group's bit, or the automatic-only bit when the
// difference lies only in automatic methods.
template <class G>
void CompareGroup(const G& a, const G& b, uint32_t bit, uint32_t* mask)
{
    bool differs;
    if constexpr (requires { a.IsNotEqualForDevelop(b); })
        differs = a.IsNotEqualForDevelop(b);
    else
        differs = a.IsNotEqual(b);
    if (!differs)
        return;
    *mask |= a.IsEqualIgnoringAuto(b) ? QanGDevelopParam::kCompareAutoOnly : bit;
}

constexpr uint32_t Bit(int32_t n)
{
    return 1u << n;
}

QanYPerformanceProfiler& Profiler(int32_t which)
{
    static QanYPerformanceProfiler assign("QanGDevelopParam::operator = : 時間");
    static QanYPerformanceProfiler dup("QanGDevelopParam::Dup() : 時間");
    static QanYPerformanceProfiler compare("QanGDevelopParam::Compare() : 時間");
    return which == 0 ? assign : which == 1 ? dup : compare;
}

QanYPerformanceProfiler* Timed(int32_t which)
{
    return QanYPerformanceProfiler::IsProfiling() ? &Profiler(which) : nullptr;
}

} // namespace

// --- Import selection ----------------------------------------------------------------

QanGDPImportSelection& QanGDPImportSelection::SetAll(bool outputGeometry)
{
    for (bool& flag : m_Flags)
        flag = true;
    m_Flags[kOutputGeometry] = outputGeometry;
    return *this;
}

QanGDPImportSelection& QanGDPImportSelection::Clear()
{
    for (bool& flag : m_Flags)
        flag = false;
    return *this;
}

// --- Exif edit section ---------------------------------------------------------------

bool QanGDevelopParam::QanGTiffExifEditInfo::IsEqual(const QanGTiffExifEditInfo& other) const
{
    QanZString a;
    QanZString b;
    GetName(&a);
    other.GetName(&b);
    if (!(a == b) || GetCount() != other.GetCount())
        return false;
    auto* self = const_cast<QanGTiffExifEditInfo*>(this);
    auto* that = const_cast<QanGTiffExifEditInfo*>(&other);
    for (int32_t i = 0; i < GetCount(); ++i) {
        QanZString ka;
        QanZString va;
        QanZString kb;
        QanZString vb;
        self->GetItemAt(i, &ka, &va);
        that->GetItemAt(i, &kb, &vb);
        if (!(ka == kb) || !(va == vb))
            return false;
    }
    return true;
}

// --- Construction, copy --------------------------------------------------------------

QanGDevelopParam::QanGDevelopParam() = default;

QanGDevelopParam::QanGDevelopParam(const QanGDevelopParam& other)
    : QanZObjContents(other), QanGDPBasicFunctions(other), QanZStorageTools(other), m_bRaw(other.m_bRaw),
      m_bReplaceDefault(other.m_bReplaceDefault), m_bLock(other.m_bLock), m_bAfterVer5(other.m_bAfterVer5),
      m_FromImage(other.m_FromImage), m_UpdateTime(other.m_UpdateTime), m_RVDLocalVersion(other.m_RVDLocalVersion),
      m_UserOrientation(other.m_UserOrientation), m_UserMark(other.m_UserMark), m_Title(other.m_Title),
      m_UserCommentMode(other.m_UserCommentMode), m_UserComment(other.m_UserComment),
      m_PresetCategory(other.m_PresetCategory), m_PresetCategoryMask(other.m_PresetCategoryMask),
      m_Appendix(other.m_Appendix), m_Tmc(other.m_Tmc), m_DA(other.m_DA), m_DC(other.m_DC),
      m_NonLinear(other.m_NonLinear), m_Brightness(other.m_Brightness), m_WB(other.m_WB), m_Sharp(other.m_Sharp),
      m_Tone(other.m_Tone), m_CM(other.m_CM), m_Sat(other.m_Sat), m_Shad(other.m_Shad), m_Dist(other.m_Dist),
      m_UserTone(other.m_UserTone), m_CL(other.m_CL), m_RB(other.m_RB), m_CShad(other.m_CShad),
      m_HotPixel(other.m_HotPixel), m_RotAffine(other.m_RotAffine), m_FineColorControl(other.m_FineColorControl),
      m_ColorConversionTool(other.m_ColorConversionTool), m_LuminanceEqualizer(other.m_LuminanceEqualizer),
      m_USM(other.m_USM), m_Marine(other.m_Marine), m_OF(other.m_OF), m_LensInfo(other.m_LensInfo),
      m_LensProfile(other.m_LensProfile), m_Effect(other.m_Effect), m_SrcPathSpecA(other.m_SrcPathSpecA),
      m_DstPathSpecA(other.m_DstPathSpecA), m_OutputRect(other.m_OutputRect), m_bFullSizeMode(other.m_bFullSizeMode),
      m_ReduceMethod(other.m_ReduceMethod), m_HalfResolutionFact(other.m_HalfResolutionFact),
      m_ParamID(other.m_ParamID), m_SensorRangeType(other.m_SensorRangeType),
      m_SensorRangeData(other.m_SensorRangeData), m_PixelPitch(other.m_PixelPitch), m_ImageRect(other.m_ImageRect),
      m_CopySerial(other.m_CopySerial), m_bMarineTaste(other.m_bMarineTaste), m_bDefaultTaste(other.m_bDefaultTaste),
      m_RectList(other.m_RectList), m_PixelCopyParam(other.m_PixelCopyParam), m_PCParamList(other.m_PCParamList),
      m_RawReadOption(other.m_RawReadOption), m_bRawReadOption(other.m_bRawReadOption),
      m_ExifEditInfo(other.m_ExifEditInfo), m_FileDataState(other.m_FileDataState),
      m_bDifference(other.m_bDifference)
{
    for (int32_t i = 0; i < 2; ++i) {
        m_IncidentalOutputSize[i] = other.m_IncidentalOutputSize[i];
        m_OutputSize[i] = other.m_OutputSize[i];
        m_SensorSize[i] = other.m_SensorSize[i];
        m_SensorPixelSize[i] = other.m_SensorPixelSize[i];
        m_JPEGSensorSize[i] = other.m_JPEGSensorSize[i];
    }
    for (int32_t i = 0; i < 3; ++i)
        m_AnalogGain[i] = other.m_AnalogGain[i];
    for (int32_t i = 0; i < kAWBEstimateCount; ++i)
        m_AWBEstimate[i] = other.m_AWBEstimate[i];
}

QanGDevelopParam::~QanGDevelopParam() = default;

QanGDevelopParam& QanGDevelopParam::operator=(const QanGDevelopParam& other)
{
    Assign(other, false);
    return *this;
}

void QanGDevelopParam::Assign(const QanGDevelopParam& other, bool keepRetouch)
{
    if (this == &other)
        return;
    QanYPerformanceProfilerScope timing(Timed(0));
    m_bRaw = other.m_bRaw;
    m_bReplaceDefault = other.m_bReplaceDefault;
    m_bLock = other.m_bLock;
    m_bAfterVer5 = other.m_bAfterVer5;
    m_FromImage = other.m_FromImage;
    m_RVDLocalVersion = other.m_RVDLocalVersion;
    m_UserOrientation = other.m_UserOrientation;
    m_UpdateTime = other.m_UpdateTime;
    m_UserMark = other.m_UserMark;
    m_Title = other.m_Title;
    m_UserCommentMode = other.m_UserCommentMode;
    m_UserComment = other.m_UserComment;
    m_PresetCategory = other.m_PresetCategory;
    m_PresetCategoryMask = other.m_PresetCategoryMask;
    m_Appendix = other.m_Appendix;

    m_Tmc = other.m_Tmc;
    m_DA = other.m_DA;
    m_DC = other.m_DC;
    m_NonLinear = other.m_NonLinear;
    m_Brightness = other.m_Brightness;
    m_WB = other.m_WB;
    m_Sharp = other.m_Sharp;
    m_Tone = other.m_Tone;
    m_CM.Assign(other.m_CM);
    m_Sat = other.m_Sat;
    m_Shad.Assign(other.m_Shad);
    m_Dist.Assign(other.m_Dist);
    m_UserTone = other.m_UserTone;
    m_CL = other.m_CL;
    m_RB = other.m_RB;
    m_CShad = other.m_CShad;
    m_HotPixel = other.m_HotPixel;
    m_RotAffine = other.m_RotAffine;
    m_FineColorControl = other.m_FineColorControl;
    m_ColorConversionTool = other.m_ColorConversionTool;
    m_LuminanceEqualizer = other.m_LuminanceEqualizer;
    m_USM = other.m_USM;
    m_Marine = other.m_Marine;
    m_OF = other.m_OF;
    m_LensInfo = other.m_LensInfo;
    m_LensProfile = other.m_LensProfile;

    for (int32_t i = 0; i < 2; ++i) {
        m_IncidentalOutputSize[i] = other.m_IncidentalOutputSize[i];
        m_OutputSize[i] = other.m_OutputSize[i];
        m_SensorSize[i] = other.m_SensorSize[i];
        m_SensorPixelSize[i] = other.m_SensorPixelSize[i];
        m_JPEGSensorSize[i] = other.m_JPEGSensorSize[i];
    }
    m_SrcPathSpecA = other.m_SrcPathSpecA;
    m_DstPathSpecA = other.m_DstPathSpecA;
    m_OutputRect = other.m_OutputRect;
    m_bFullSizeMode = other.m_bFullSizeMode;
    m_ReduceMethod = other.m_ReduceMethod;
    m_ImageRect = other.m_ImageRect;
    m_HalfResolutionFact = other.m_HalfResolutionFact;
    m_ParamID = other.m_ParamID;
    m_SensorRangeType = other.m_SensorRangeType;
    m_SensorRangeData = other.m_SensorRangeData;
    for (int32_t i = 0; i < 3; ++i)
        m_AnalogGain[i] = other.m_AnalogGain[i];
    m_PixelPitch = other.m_PixelPitch;
    m_CopySerial = other.m_CopySerial;
    m_FileDataState = other.m_FileDataState;
    m_bMarineTaste = other.m_bMarineTaste;
    m_bDefaultTaste = other.m_bDefaultTaste;
    m_ExifEditInfo = other.m_ExifEditInfo;
    m_bDifference = other.m_bDifference;
    for (int32_t i = 0; i < kAWBEstimateCount; ++i)
        m_AWBEstimate[i] = other.m_AWBEstimate[i];

    if (!keepRetouch) {
        m_PixelCopyParam = other.m_PixelCopyParam;
        m_RectList = other.m_RectList;
    }
    m_PCParamList = other.m_PCParamList;
    m_RawReadOption = other.m_RawReadOption;
    m_bRawReadOption = other.m_bRawReadOption;
    m_Effect.Assign(other.m_Effect);
}

QanGDevelopParam* QanGDevelopParam::Dup() const
{
    QanYPerformanceProfilerScope timing(Timed(1));
    return new (std::nothrow) QanGDevelopParam(*this);
}

void QanGDevelopParam::Reset()
{
    const QanGDevelopParam defaults;
    Assign(defaults, false);
}

// --- Comparison ------------------------------------------------------------------------

uint32_t QanGDevelopParam::Compare(const QanGDevelopParam& o) const
{
    QanYPerformanceProfilerScope timing(Timed(2));
    uint32_t mask = 0;
    if (m_bRaw != o.m_bRaw || m_bReplaceDefault != o.m_bReplaceDefault || m_bLock != o.m_bLock ||
        m_bAfterVer5 != o.m_bAfterVer5 || m_RVDLocalVersion != o.m_RVDLocalVersion)
        mask |= kCompareBookkeeping;
    if (m_UserOrientation != o.m_UserOrientation)
        mask |= kCompareOrientation;
    if (m_UserMark != o.m_UserMark)
        mask |= kCompareMark;
    if (!(m_Title == o.m_Title) || m_UserCommentMode != o.m_UserCommentMode || !(m_UserComment == o.m_UserComment))
        mask |= kCompareBookkeeping;
    if (!m_ExifEditInfo.IsEqual(o.m_ExifEditInfo))
        mask |= kCompareBookkeeping;
    if (!m_bRaw || !o.m_bRaw)
        return mask;

    if (m_Appendix.IsNotEqual(o.m_Appendix))
        mask |= kCompareAppendix;
    CompareGroup(m_Tmc, o.m_Tmc, Bit(3), &mask);
    CompareGroup(m_DA, o.m_DA, Bit(4), &mask);
    CompareGroup(m_DC, o.m_DC, Bit(5), &mask);
    CompareGroup(m_NonLinear, o.m_NonLinear, Bit(19), &mask);
    CompareGroup(m_Brightness, o.m_Brightness, Bit(6), &mask);
    CompareGroup(m_WB, o.m_WB, Bit(7), &mask);
    CompareGroup(m_Sharp, o.m_Sharp, Bit(8), &mask);
    CompareGroup(m_Tone, o.m_Tone, Bit(9), &mask);
    if (m_CM.IsNotEqualWithSettings(o.m_CM))
        mask |= m_CM.IsEqualIgnoringAuto(o.m_CM) ? kCompareAutoOnly : Bit(10);
    CompareGroup(m_Sat, o.m_Sat, Bit(11), &mask);
    CompareGroup(m_Shad, o.m_Shad, Bit(12), &mask);
    CompareGroup(m_Dist, o.m_Dist, Bit(13), &mask);
    CompareGroup(m_UserTone, o.m_UserTone, Bit(14), &mask);
    CompareGroup(m_CL, o.m_CL, Bit(15), &mask);
    CompareGroup(m_RB, o.m_RB, Bit(16), &mask);
    CompareGroup(m_CShad, o.m_CShad, Bit(12), &mask);
    CompareGroup(m_HotPixel, o.m_HotPixel, Bit(17), &mask);
    CompareGroup(m_RotAffine, o.m_RotAffine, Bit(18), &mask);
    CompareGroup(m_FineColorControl, o.m_FineColorControl, Bit(20), &mask);
    CompareGroup(m_ColorConversionTool, o.m_ColorConversionTool, Bit(20), &mask);
    CompareGroup(m_LuminanceEqualizer, o.m_LuminanceEqualizer, Bit(20), &mask);
    CompareGroup(m_USM, o.m_USM, Bit(21), &mask);
    CompareGroup(m_Marine, o.m_Marine, Bit(22), &mask);
    CompareGroup(m_OF, o.m_OF, Bit(23), &mask);
    CompareGroup(m_LensInfo, o.m_LensInfo, Bit(26), &mask);
    CompareGroup(m_LensProfile, o.m_LensProfile, Bit(26), &mask);

    if (!m_SrcPathSpecA.IsEqual(o.m_SrcPathSpecA) || !m_DstPathSpecA.IsEqual(o.m_DstPathSpecA))
        mask |= kCompareBookkeeping;
    if (!SameRect(m_OutputRect, o.m_OutputRect) || !SameRect(m_ImageRect, o.m_ImageRect))
        mask |= kCompareRects;
    if (m_OutputSize[0] != o.m_OutputSize[0] || m_OutputSize[1] != o.m_OutputSize[1])
        mask |= kCompareSize;
    if (m_bFullSizeMode != o.m_bFullSizeMode)
        mask |= kCompareFullSize;
    if (m_ReduceMethod != o.m_ReduceMethod || m_CopySerial != o.m_CopySerial)
        mask |= kCompareBookkeeping;
    if (m_HalfResolutionFact != o.m_HalfResolutionFact)
        mask |= kCompareHalfResolution;
    if (m_bMarineTaste != o.m_bMarineTaste || m_bDefaultTaste != o.m_bDefaultTaste)
        mask |= kCompareSize;
    if (QanZPixelCopyParam::IsDifferent(m_PixelCopyParam, o.m_PixelCopyParam) ||
        !QanZListTemplateEqual(m_RectList, o.m_RectList, SameRect) ||
        !QanZListTemplateEqual(m_PCParamList, o.m_PCParamList, SamePCParam) || m_bRawReadOption != o.m_bRawReadOption)
        mask |= kCompareRetouch;
    CompareGroup(m_Effect, o.m_Effect, Bit(12), &mask);
    return mask;
}

bool QanGDevelopParam::IsIdentical(const QanGDevelopParam& o) const
{
    return Compare(o) == 0 && m_Shad.IsEqualAll(o.m_Shad) && m_Dist.IsEqualAll(o.m_Dist) && m_RB.IsEqualAll(o.m_RB) &&
           m_RotAffine.IsEqualAll(o.m_RotAffine) && m_CShad.IsEqualAll(o.m_CShad) &&
           m_FineColorControl.IsEqualAll(o.m_FineColorControl) &&
           m_ColorConversionTool.IsEqualAll(o.m_ColorConversionTool) &&
           m_LuminanceEqualizer.IsEqualAll(o.m_LuminanceEqualizer) && m_USM == o.m_USM && m_Marine == o.m_Marine &&
           m_IncidentalOutputSize[0] == o.m_IncidentalOutputSize[0] &&
           m_IncidentalOutputSize[1] == o.m_IncidentalOutputSize[1];
}

QanGDevelopParamDefference* QanGDevelopParam::CreateDifference(const QanGDevelopParam& a, const QanGDevelopParam& b)
{
    if (a.m_bDifference != b.m_bDifference)
        return nullptr;
    auto* result = new (std::nothrow) QanGDevelopParamDefference(a);
    if (!result)
        return nullptr;
    // The difference is made in a container of its own, so that a's shared
    // parameter is never changed.
    QanZObjContainer<QanZPixelCopyParam> base(b.m_PixelCopyParam);
    QanZObjContainer<QanZPixelCopyParam> self;
    if (const QanZPixelCopyParam* mine = a.m_PixelCopyParam.Get()) {
        QanZPixelCopyParam* copy = mine->Clone();
        if (!copy) {
            delete result;
            return nullptr;
        }
        self.Set(copy, sizeof(QanZPixelCopyParam));
        if (QanZPixelCopyParam::MakeDifference(&self, &base) != 0) {
            delete result;
            return nullptr;
        }
    }
    result->m_PixelCopyParam = self;
    return result;
}

int16_t QanGDevelopParam::AssignKeepDifference(const QanGDevelopParam& other)
{
    const int32_t difference = m_bDifference;
    Assign(other, true);
    m_bDifference = difference;
    // The merge works on a container of its own: the shared parameter object
    // is replaced, never changed.
    QanZObjContainer<QanZPixelCopyParam> merged(m_PixelCopyParam);
    QanZObjContainer<QanZPixelCopyParam> incoming(other.m_PixelCopyParam);
    const int16_t r = QanZPixelCopyParam::Add(&merged, &incoming);
    if (r == 0)
        m_PixelCopyParam = merged;
    return r;
}

// --- Records -------------------------------------------------------------------------

int16_t QanGDevelopParam::SetTitle(const char* text)
{
    if (text)
        m_Title = text;
    else
        m_Title.Empty();
    return 0;
}

int16_t QanGDevelopParam::SetUserComment(int32_t mode, const char* text)
{
    m_UserCommentMode = mode;
    if (text)
        m_UserComment = text;
    else
        m_UserComment.Empty();
    return 0;
}

int16_t QanGDevelopParam::SetUserOrientation(int32_t orientation)
{
    if (orientation < 1 || orientation > 8)
        return kQanGDPMethodOutOfRange;
    m_UserOrientation = orientation;
    return 0;
}

int16_t QanGDevelopParam::GetPCParamList(QanZListTemplate<QanZPCParam>* out) const
{
    if (!out)
        return -1;
    *out = m_PCParamList;
    return 0;
}

int16_t QanGDevelopParam::SetTiffExifEditInfo(const QanZIniFileIOSection* section,
                                              const QanZListTemplate<QanZString>* keys)
{
    if (!section)
        return -1;
    auto* source = const_cast<QanZIniFileIOSection*>(section);
    QanGTiffExifEditInfo work;
    if (keys)
        work = m_ExifEditInfo;
    for (int32_t i = 0; i < source->GetCount(); ++i) {
        QanZString key;
        QanZString value;
        if (source->GetItemAt(i, &key, &value) != 0)
            continue;
        if (keys) {
            bool listed = false;
            for (const QanZListElement* e = keys->m_Top.m_Next; e != &keys->m_Top; e = e->m_Next) {
                if (static_cast<const QanZListTemplate<QanZString>::Element*>(e)->m_Data == key) {
                    listed = true;
                    break;
                }
            }
            if (!listed)
                continue;
        }
        const int16_t r = work.SetValue(key.GetText(), value.GetText(), -1, true, QanZIniFileIOSection::kCodePageNone);
        if (r != 0)
            return r;
    }
    m_ExifEditInfo = work;
    return 0;
}

// --- Group accessors -----------------------------------------------------------------

int16_t QanGDevelopParam::ResetNonLinear()
{
    QanGDPNonLinear value;
    value.Reset();
    value.m_bFixed = false;
    return StoreCurrent(m_NonLinear, NL_SET, value);
}

int16_t QanGDevelopParam::SetWBGain(double r, double b)
{
    QanGDPWB value;
    if (value.SetValue(r, b, 1.0, 1.0, 0.0, 0.0, 0) != 0)
        return -1;
    value.Kelvin = -1.0;
    value.DeltaBlackBody = 0.0;
    value.m_bFixed = true;
    return StoreCurrent(m_WB, m_Appendix.IsTiffJpegDevelop() ? WB_JPEG_SET : WB_SET, value);
}

int16_t QanGDevelopParam::SetBiasEV(double ev)
{
    QanGDPBrightness value;
    if (value.SetValue(ev, 0.0, 0.0, 0, 0.0, 0, 0.0, 0.0, nullptr) != 0)
        return -1;
    value.m_bFixed = true;
    return StoreCurrent(m_Brightness, DG_RELATIVE_CAMERA, value);
}

int16_t QanGDevelopParam::ResetTone(bool useCurve)
{
    QanGDPTone value;
    if (value.SetValue(1.0, 0.461, 1.0, useCurve ? 3 : 0, false, false, 0, 0, 0) != 0)
        return -1;
    value.m_bFixed = true;
    return StoreCurrent(m_Tone, useCurve ? TONE_SET : TONE_NONE, value);
}

int16_t QanGDevelopParam::ResetUserTone()
{
    QanGDPUserTone value;
    value.Reset();
    value.m_bFixed = true;
    return StoreCurrent(m_UserTone, UTONE_NONE, value);
}

int16_t QanGDevelopParam::ResetSharp()
{
    QanGDPSharp value;
    value.SetNeutral();
    value.m_bFixed = true;
    return StoreCurrent(m_Sharp, SHARP_NONE, value);
}

int16_t QanGDevelopParam::ResetSat()
{
    QanGDPSat value;
    value.Reset();
    value.m_bFixed = true;
    return StoreCurrent(m_Sat, SAT_NONE, value);
}

int16_t QanGDevelopParam::ResetShad()
{
    return StoreFresh(m_Shad, SHAD_NONE, [](auto& value) {
        return value.SetValue(0.0, 1.0, nullptr, nullptr, nullptr, QanGDPAngle::kDeg47, 0.0, QanGDPAngle::kDeg47, 0.5,
                              0.5, 0);
    });
}

int16_t QanGDevelopParam::ResetDist()
{
    return StoreFresh(m_Dist, DIST_NONE, [](auto& value) { return value.SetValue(0.0, 1.0, nullptr, 0.0); });
}

int16_t QanGDevelopParam::ResetCL()
{
    return StoreFresh(m_CL, CL_NONE, [](auto& value) { return value.SetValue(64, 128, 0, 0.0, false); });
}

int16_t QanGDevelopParam::ResetRB()
{
    return StoreFresh(m_RB, RB_NONE, [](auto& value) { return value.SetValue(1.0, 1.0, nullptr, nullptr, 0.0, 0.0); });
}

int16_t QanGDevelopParam::ResetCShad()
{
    QanGDPCShad value;
    if (value.SetValue(5000, 0) != 0)
        return -1;
    value.bValid = true;
    value.m_bFixed = true;
    return StoreCurrent(m_CShad, CSHAD_NONE, value);
}

int16_t QanGDevelopParam::SetCShad(const int32_t* kelvin, const int32_t* delta, int32_t method)
{
    const QanGDPCShad* current = m_CShad.GetParam(method);
    if (!current)
        return -1;
    QanGDPCShad value(*current);
    if (kelvin) {
        if (*kelvin < 2000 || *kelvin > 90000)
            return -1;
        value.CShadKelvin = *kelvin;
        value.bValid = true;
    }
    if (delta) {
        if (*delta < -50 || *delta > 50)
            return -1;
        value.CShadDelta = *delta;
    }
    value.m_bFixed = true;
    return StoreCurrent(m_CShad, method, value);
}

int16_t QanGDevelopParam::ResetHotPixel()
{
    return StoreFresh(m_HotPixel, HOTPIXEL_NONE, [](auto& value) { return value.SetValue(1.0, 0.0, 0.0); });
}

int16_t QanGDevelopParam::ResetRotAffine()
{
    return StoreFresh(m_RotAffine, ROTAFFINE_NONE, [](auto& value) {
        return value.SetValue(false, 0.0, false, 0.0, 0.0, QanGDPAngle::kDeg47, QanGDPAngle::kDeg47);
    });
}

int16_t QanGDevelopParam::ResetUSM()
{
    return StoreFresh(m_USM, USM_NONE, [](auto& value) { return value.SetValue(0, 0.6, 1.0 / 255.0); });
}

int16_t QanGDevelopParam::NeutraliseMarine(bool toNone)
{
    if (toNone) {
        QanGDPMarine value;
        if (value.SetValue(0.0, 0.0, 0.0, 0.0) != 0)
            return -1;
        value.m_bFixed = true;
        return StoreCurrent(m_Marine, MARINE_NONE, value);
    }
    const int32_t method = m_Marine.m_Method;
    if (method != MARINE_SET && method != MARINE_WB_AUTO)
        return 0;
    const QanGDPMarine* current = m_Marine.GetCurrentParam();
    QanGDPMarine value(*current);
    if (value.SetValue(current->WD, current->GF, 0.0, 0.0) != 0)
        return -1;
    value.m_bFixed = true;
    return StoreCurrent(m_Marine, method, value);
}

int16_t QanGDevelopParam::ResetOF()
{
    QanGDPOF value;
    value.Reset();
    value.m_bFixed = true;
    return StoreCurrent(m_OF, OF_NONE, value);
}

int16_t QanGDevelopParam::SetMarine(const double* wd, const double* gf, const double* factUWCorrect,
                                    const double* factPureCorrect, int32_t method)
{
    const QanGDPMarine* current = m_Marine.GetCurrentParam();
    if (!current)
        return -1;
    QanGDPMarine value(*current);
    if (value.SetValue(wd ? *wd : current->WD, gf ? *gf : current->GF,
                       factUWCorrect ? *factUWCorrect : current->FactUWCorrect,
                       factPureCorrect ? *factPureCorrect : current->FactPureCorrect) != 0)
        return -1;
    value.m_bFixed = true;
    return StoreCurrent(m_Marine, method, value);
}

int16_t QanGDevelopParam::ResetFineColorControl()
{
    QanGDPFineColorControl value;
    QanZBufferQANZVECTOR3 empty;
    const bool off = false;
    if (value.SetValue(&empty, &empty, &off) != 0)
        return -1;
    value.m_bFixed = true;
    return StoreCurrent(m_FineColorControl, FCC_NONE, value);
}

int16_t QanGDevelopParam::ResetLuminanceEqualizer()
{
    QanGDPLuminanceEqualizer value;
    QanZBufferQANZVECTOR3 empty;
    if (value.SetValue(&empty, &empty) != 0)
        return -1;
    value.m_bFixed = true;
    return StoreCurrent(m_LuminanceEqualizer, LE_NONE, value);
}

int16_t QanGDevelopParam::ResetColorConversionTool()
{
    QanGDPColorConversionTool value;
    value.Reset();
    value.m_bFixed = true;
    return StoreCurrent(m_ColorConversionTool, CCT_NONE, value);
}

int16_t QanGDevelopParam::ResetColorMatrix(bool keep)
{
    if (keep) {
        const int32_t method = m_CM.m_Method;
        const QanGDPCM* current = m_CM.GetParam(method);
        if (!current)
            return -1;
        QanGDPCM value(*current);
        value.m_Gamma = 1.0;
        value.m_CS = -1;
        return m_CM.SetParam(method, &value, true);
    }
    QanGDPCM value;
    int16_t r = value.SetValue(nullptr, 1.0, -1, 0, -1.0, 0, nullptr, nullptr, nullptr, 0, false, 0);
    if (r != 0)
        return r;
    value.m_bFixed = true;
    return StoreCurrent(m_CM, 0, value);
}

bool QanGDevelopParam::HasUnresolvedAutoValues() const
{
    return !m_Brightness.At(DG_RELATIVE_CAMERA_AUTO).m_bFixed || !m_WB.At(WB_AUTO).m_bFixed ||
           !m_CShad.At(CSHAD_AUTO).m_bFixed;
}

bool QanGDevelopParam::IsCurrentAutoUnresolved() const
{
    if (m_Brightness.IsAutoMethod(m_Brightness.m_Method)) {
        const QanGDPBrightness* value = m_Brightness.GetCurrentParam();
        if (value && !value->m_bFixed)
            return true;
    }
    if (m_WB.IsAutoMethod(m_WB.m_Method) && !m_WB.At(WB_AUTO).m_bFixed)
        return true;
    if (m_CShad.IsAutoMethod(m_CShad.m_Method)) {
        const QanGDPCShad* value = m_CShad.GetCurrentParam();
        if (value && !value->m_bFixed)
            return true;
    }
    return false;
}

int16_t QanGDevelopParam::ImportWB(const QanGDPSetWB& sourceWB, const QanGDPSetCM& sourceCM)
{
    QanGDPSetWB work(m_WB);
    if (work.Import(sourceWB, &m_CM, &sourceCM, false, true, true, false) != 0)
        return -1;
    m_WB = work;
    return 0;
}
