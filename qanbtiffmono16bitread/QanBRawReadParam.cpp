// The raw-read parameter record: construction, copy, comparison, the tone-table
// operation and the accessors of the shared and listed members.
#include "qanbtiffmono16bitread/QanBRawReadParam.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZMath.h"
#include "qanbasiclibs/qanz/makernote/QanZLensProfile.h"
#include "qanbasiclibs/qanz/math/QanZMathSpecial.h"
#include "qanbtiffmono16bitread/QanBRawReadParamTable.h"

namespace {

using QanBRawReadParamTable::Compare;
using QanBRawReadParamTable::FieldPtr;

// Bit-identical reals are equal whatever they hold, so a NaN never makes a record
// unequal to its own copy.
bool SameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool EqualReal(double a, double b, Compare compare)
{
    if (SameBits(a, b))
        return true;
    switch (compare) {
    case Compare::Near:
        return QanZMath::IsNear(a, b);
    case Compare::Scaled:
        return QanZMath::IsNearScaled(a, b, -1.0);
    case Compare::Exact:
        break;
    }
    return a == b;
}

bool EqualField(const FieldPtr& a, const FieldPtr& b, Compare compare)
{
    if (const auto* pa = std::get_if<double*>(&a))
        return EqualReal(**pa, *std::get<double*>(b), compare);
    return std::visit(
        [&b](auto* pa) {
            using T = std::remove_pointer_t<decltype(pa)>;
            return *pa == *std::get<T*>(b);
        },
        a);
}

bool EqualVector3(const _QANZVECTOR3& a, const _QANZVECTOR3& b)
{
    return (SameBits(a.x, b.x) && SameBits(a.y, b.y) && SameBits(a.z, b.z)) || QanZVector3::IsNear(a, b);
}

bool EqualVector2(const double* a, const double* b)
{
    return (SameBits(a[0], b[0]) && SameBits(a[1], b[1])) || QanZVector2::IsNear({a[0], a[1]}, {b[0], b[1]});
}

// Each column (elements 0-2, 3-5, 6-8) within 1e-10 of its length.
bool EqualMatrix(const QanZMatrix3& a, const QanZMatrix3& b)
{
    for (int c = 0; c < 3; ++c) {
        const _QANZVECTOR3 va{a.E(3 * c), a.E(3 * c + 1), a.E(3 * c + 2)};
        const _QANZVECTOR3 vb{b.E(3 * c), b.E(3 * c + 1), b.E(3 * c + 2)};
        if (!EqualVector3(va, vb))
            return false;
    }
    return true;
}

bool EqualVectors(const QanZBuffer<QanZVector3>& a, const QanZBuffer<QanZVector3>& b)
{
    const int32_t n = a.GetValidCount();
    if (n != b.GetValidCount())
        return false;
    for (int32_t i = 0; i < n; ++i) {
        if (!EqualVector3(a.m_Data[i], b.m_Data[i]))
            return false;
    }
    return true;
}

bool EqualCurve(const QanZCnvPolyLine& a, const QanZCnvPolyLine& b)
{
    return QanZCnvPolyLine::IsEqual(a, b);
}

bool EqualNonlinear(const QanZColorNonlinear& a, const QanZColorNonlinear& b)
{
    if (!EqualCurve(a.CnvB, b.CnvB) || !EqualCurve(a.CnvG, b.CnvG) || !EqualCurve(a.CnvR, b.CnvR))
        return false;
    const double va[5] = {a.ISOASA, a.PointxMax, a.WBR, a.WBB, a.Brightness};
    const double vb[5] = {b.ISOASA, b.PointxMax, b.WBR, b.WBB, b.Brightness};
    for (int i = 0; i < 5; ++i) {
        if (!SameBits(va[i], vb[i]) && !(va[i] == vb[i]))
            return false;
    }
    return true;
}

// Same shape (row count and every row's length) and every row bit-identical or
// within 1e-10 of its length.
bool EqualTable(const QanBRawReadTable2D& a, const QanBRawReadTable2D& b)
{
    if (a.GetCount() != b.GetCount())
        return false;
    for (int32_t r = 0; r < a.GetCount(); ++r) {
        const QanZVectorNRow& ra = a.m_Data[r];
        const QanZVectorNRow& rb = b.m_Data[r];
        if (ra.GetCount() != rb.GetCount())
            return false;
        bool same = true;
        double difference = 0.0;
        double length = 0.0;
        for (int32_t i = 0; i < ra.GetCount(); ++i) {
            const double x = ra.m_Data[i];
            const double y = rb.m_Data[i];
            same = same && SameBits(x, y);
            difference += (x - y) * (x - y);
            length += x * x;
        }
        if (!same && !(std::sqrt(difference) < 1e-10 * std::sqrt(length)))
            return false;
    }
    return true;
}

bool EqualSensorRange(const QanZBuffer<QanBRawReadParam::_SensorRangeData>& a,
                      const QanZBuffer<QanBRawReadParam::_SensorRangeData>& b)
{
    const int32_t n = a.GetValidCount();
    if (n != b.GetValidCount())
        return false;
    for (int32_t i = 0; i < n; ++i) {
        const auto& x = a.m_Data[i];
        const auto& y = b.m_Data[i];
        if (!EqualReal(x.m_Range[0], y.m_Range[0], Compare::Near) ||
            !EqualReal(x.m_Range[1], y.m_Range[1], Compare::Near) || x.m_PointNum != y.m_PointNum)
            return false;
        const int32_t points = x.m_Sizes.GetValidCount();
        if (points != y.m_Sizes.GetValidCount())
            return false;
        for (int32_t k = 0; k < points; ++k) {
            if (x.m_Sizes.m_Data[k].cx != y.m_Sizes.m_Data[k].cx || x.m_Sizes.m_Data[k].cy != y.m_Sizes.m_Data[k].cy)
                return false;
        }
    }
    return true;
}

bool EqualPixelCopy(const QanZPixelCopyParam* a, const QanZPixelCopyParam* b)
{
    if (!a || !b)
        return a == b;
    return a == b || a->Compare(*b) == 0;
}

} // namespace

// --- Colour-map data -------------------------------------------------------------

const QanZCacheManKey& QanBRawReadParamTypes::MapDataElement::GetCacheManKey() const
{
    if (!m_Key.IsEmpty())
        return m_Key;
    QanZCacheManKey key;
    if (!m_Src.GetData()) {
        key.AddByte(0);
    } else {
        key.AddDouble(MapWB[0]);
        key.AddDouble(MapWB[1]);
        const int32_t n = std::min(m_Src.GetValidCount(), m_Dst.GetValidCount());
        for (int32_t i = 0; i < n; ++i) {
            key.AddVector3(m_Src.m_Data[i].x, m_Src.m_Data[i].y, m_Src.m_Data[i].z);
            key.AddVector3(m_Dst.m_Data[i].x, m_Dst.m_Data[i].y, m_Dst.m_Data[i].z);
        }
    }
    m_Key = key;
    return m_Key;
}

bool QanBRawReadParamTypes::MapDataElement::operator==(const MapDataElement& other) const
{
    return EqualVector2(MapWB, other.MapWB) && EqualVectors(m_Src, other.m_Src) && EqualVectors(m_Dst, other.m_Dst);
}

const QanZCacheManKey& QanBRawReadParamTypes::MapData::GetCacheManKey() const
{
    if (!m_CacheKey.IsEmpty())
        return m_CacheKey;
    QanZCacheManKey key;
    for (int32_t i = 0; i < GetValidCount(); ++i) {
        const QanZCacheManKey& element = m_Data[i].GetCacheManKey();
        key.AddInt(static_cast<int32_t>(element.m_Low.m_State));
        key.AddInt(static_cast<int32_t>(element.m_High.m_State));
    }
    const_cast<QanZCacheManKey&>(m_CacheKey) = key;
    return m_CacheKey;
}

bool QanBRawReadParamTypes::MapData::operator==(const MapData& other) const
{
    const int32_t n = GetValidCount();
    if (n != other.GetValidCount())
        return false;
    for (int32_t i = 0; i < n; ++i) {
        if (m_Data[i] != other.m_Data[i])
            return false;
    }
    return true;
}

const QanBRawReadParamTypes::MapData* QanBRawReadParamTypes::MapDataList::GetMap(int32_t index) const
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    const QanZListElement* e = m_Top.m_Next;
    for (int32_t i = 0; i < index && e != &m_Top; ++i)
        e = e->m_Next;
    return e == &m_Top ? nullptr : &static_cast<const Element*>(e)->m_Data;
}

const QanZCacheManKey& QanBRawReadParamTypes::MapDataList::GetCacheManKey() const
{
    if (!m_Key.IsEmpty())
        return m_Key;
    QanZCacheManKey key;
    for (const QanZListElement* e = m_Top.m_Next; e != &m_Top; e = e->m_Next) {
        const QanZCacheManKey& map = static_cast<const Element*>(e)->m_Data.GetCacheManKey();
        key.AddInt(static_cast<int32_t>(map.m_Low.m_State));
        key.AddInt(static_cast<int32_t>(map.m_High.m_State));
    }
    m_Key = key;
    return m_Key;
}

bool QanBRawReadParamTypes::MapDataList::operator==(const MapDataList& other) const
{
    // A map that cannot be reached on either side makes the lists unequal.
    return QanZListTemplateEqual(*this, other, [](const MapData& a, const MapData& b) { return a == b; });
}

// --- Life cycle -----------------------------------------------------------------------

QanBRawReadParamFields::QanBRawReadParamFields()
{
    for (QanZBuffer<uint16_t>* table : {&m_ToneTableR, &m_ToneTableG, &m_ToneTableB}) {
        if (uint16_t* data = table->Alloc(QanBRawReadParam::kToneEntries, true))
            std::fill(data, data + QanBRawReadParam::kToneEntries, 0);
    }
}

QanBRawReadParam::QanBRawReadParam() = default;

QanBRawReadParam::QanBRawReadParam(const QanBRawReadParam& other) : QanZObjContents(), QanBRawReadParamFields(other) {}

QanBRawReadParam& QanBRawReadParam::operator=(const QanBRawReadParam& other)
{
    if (this != &other)
        QanBRawReadParamFields::operator=(other);
    return *this;
}

bool QanBRawReadParam::operator==(const QanBRawReadParam& other) const
{
    if (this == &other)
        return true;
    auto& a = const_cast<QanBRawReadParamFields&>(static_cast<const QanBRawReadParamFields&>(*this));
    auto& b = const_cast<QanBRawReadParamFields&>(static_cast<const QanBRawReadParamFields&>(other));
    for (size_t i = 0; i < QanBRawReadParamTable::kComparedCount; ++i) {
        const auto& field = QanBRawReadParamTable::kCompared[i];
        if (!EqualField(field.ref(a), field.ref(b), field.compare))
            return false;
    }
    for (int i = 0; i < 16; ++i) {
        if (m_ID3Ds[i] != other.m_ID3Ds[i])
            return false;
        if (m_ID3Ds[i] == 0)
            break;
    }
    if (!EqualVector2(m_DistCenterFactor, other.m_DistCenterFactor) ||
        !EqualVector2(m_SensorSize, other.m_SensorSize) ||
        !EqualVector2(m_SensorPixelSize, other.m_SensorPixelSize))
        return false;
    if (!EqualMatrix(m_Matrix, other.m_Matrix) || !EqualMatrix(m_SatMatrix, other.m_SatMatrix) ||
        !EqualMatrix(m_MixerMatrix, other.m_MixerMatrix) || !EqualMatrix(m_Sensor2sRGB, other.m_Sensor2sRGB) ||
        !EqualMatrix(m_OFMatrix, other.m_OFMatrix))
        return false;
    const QanZCnvPolyLine* curves[] = {&m_ShadingCnvR, &m_ShadingCnvG, &m_ShadingCnvB, &m_Tone2Curve,
                                       &m_DistortionCurve, &m_RBCurveR, &m_RBCurveB, &m_UToneRGB,
                                       &m_UToneR, &m_UToneG, &m_UToneB, &m_UToneL, &m_SDCCurve};
    const QanZCnvPolyLine* otherCurves[] = {
        &other.m_ShadingCnvR, &other.m_ShadingCnvG, &other.m_ShadingCnvB, &other.m_Tone2Curve,
        &other.m_DistortionCurve, &other.m_RBCurveR, &other.m_RBCurveB, &other.m_UToneRGB,
        &other.m_UToneR, &other.m_UToneG, &other.m_UToneB, &other.m_UToneL, &other.m_SDCCurve};
    for (size_t i = 0; i < sizeof curves / sizeof curves[0]; ++i) {
        if (!EqualCurve(*curves[i], *otherCurves[i]))
            return false;
    }
    if (!EqualNonlinear(m_BrightnessNonlinear, other.m_BrightnessNonlinear) ||
        !EqualNonlinear(m_NonLinear, other.m_NonLinear) ||
        !EqualNonlinear(m_Tone2Nonlinear, other.m_Tone2Nonlinear))
        return false;
    if (m_MapData != other.m_MapData)
        return false;
    if (!QanZListTemplateEqual(m_RedEyeRects, other.m_RedEyeRects, [](const QanZRect& x, const QanZRect& y) {
            return x.left == y.left && x.top == y.top && x.right == y.right && x.bottom == y.bottom;
        }))
        return false;
    if (!QanZListTemplateEqual(m_PCParamList, other.m_PCParamList,
                               [](const QanZPCParam& x, const QanZPCParam& y) { return x == y; }))
        return false;
    if (!EqualTable(m_MultiAreaWBR, other.m_MultiAreaWBR) || !EqualTable(m_MultiAreaWBB, other.m_MultiAreaWBB))
        return false;
    if (m_FringeArea1 != other.m_FringeArea1 || m_FringeArea2 != other.m_FringeArea2)
        return false;
    if (!(m_LensName == other.m_LensName))
        return false;
    const QanZLensProfile* lensA = m_spLensProfile.Get();
    const QanZLensProfile* lensB = other.m_spLensProfile.Get();
    if ((lensA == nullptr) != (lensB == nullptr) || (lensA && lensA != lensB && !(*lensA == *lensB)))
        return false;
    if (!EqualPixelCopy(m_spPixelCopyParam.Get(), other.m_spPixelCopyParam.Get()))
        return false;
    const auto* sourceA = m_PixelCopyParamSource.Get();
    const auto* sourceB = other.m_PixelCopyParamSource.Get();
    if ((sourceA == nullptr) != (sourceB == nullptr))
        return false;
    if (sourceA && !EqualPixelCopy(sourceA->Get(), sourceB->Get()))
        return false;
    for (int32_t i = 0; i < kToneEntries; ++i) {
        if (m_ToneTableR.m_Data[i] != other.m_ToneTableR.m_Data[i] ||
            m_ToneTableG.m_Data[i] != other.m_ToneTableG.m_Data[i] ||
            m_ToneTableB.m_Data[i] != other.m_ToneTableB.m_Data[i])
            return false;
    }
    if (!EqualVectors(m_FCCSrc, other.m_FCCSrc) || !EqualVectors(m_FCCDst, other.m_FCCDst) ||
        !EqualVectors(m_CCTSrc, other.m_CCTSrc) || !EqualVectors(m_CCTDst, other.m_CCTDst) ||
        !EqualVectors(m_LESrc, other.m_LESrc) || !EqualVectors(m_LEDst, other.m_LEDst))
        return false;
    return EqualSensorRange(m_SensorRangeData, other.m_SensorRangeData);
}

// --- Tone tables -------------------------------------------------------------------------

int16_t QanBRawReadParam::SetTone(int32_t method, const uint16_t* tableR, const uint16_t* tableG,
                                  const uint16_t* tableB, uint16_t maxValue, int32_t count)
{
    m_ToneMethod = method;
    const bool tableMethod = (method >= 10000 && method <= 11999) || method == 20001 || method == 20002;
    if (!tableMethod)
        return 0;
    if (count < 2) {
        m_ToneMethod = 20000;
        return 0;
    }
    if (!tableR || !tableG || !tableB || maxValue == 0)
        return -1;
    const uint16_t* in[3] = {tableR, tableG, tableB};
    uint16_t* out[3] = {m_ToneTableR.m_Data, m_ToneTableG.m_Data, m_ToneTableB.m_Data};
    if (!out[0] || !out[1] || !out[2])
        return -1;
    constexpr int32_t kFull = kToneEntries - 1;
    if (count == kFull) {
        // The caller's tables hold kFull entries; the last entry stands for the top.
        for (int c = 0; c < 3; ++c) {
            for (int32_t i = 0; i < kToneEntries; ++i) {
                const uint32_t v = in[c][std::min(i, kFull - 1)];
                out[c][i] = static_cast<uint16_t>(v * 4087u / maxValue);
            }
        }
        return 0;
    }
    std::vector<_QANZVECTOR2> points[3];
    QanZCnvPolyLine curves[3];
    try {
        for (int c = 0; c < 3; ++c) {
            points[c].resize(static_cast<size_t>(count));
            for (int32_t i = 0; i < count; ++i)
                points[c][static_cast<size_t>(i)] = {static_cast<double>(i) / (count - 1),
                                                     static_cast<double>(in[c][i]) / maxValue};
        }
    } catch (const std::bad_alloc&) {
        return -1;
    }
    for (int c = 0; c < 3; ++c) {
        if (curves[c].SetPoints(points[c].data(), count, false) != 0)
            return -1;
    }
    for (int32_t j = 0; j < kToneEntries; ++j) {
        const double x = static_cast<double>(j) / 4087.0;
        for (int c = 0; c < 3; ++c) {
            const double y = curves[c].Evaluate(x, false);
            out[c][j] = static_cast<uint16_t>(static_cast<int64_t>(std::floor(y * 4087.0 + 0.5)));
        }
    }
    return 0;
}

// --- Shared, listed and nested members -------------------------------------------------

int16_t QanBRawReadParam::SetMapData(const MapDataList* list)
{
    if (!list) {
        m_MapData.DelAll();
        m_MapData.m_Key = QanZCacheManKey();
        return 0;
    }
    m_MapData = *list;
    return 0;
}

int16_t QanBRawReadParam::GetMapData(MapDataList* list) const
{
    if (!list)
        return -1;
    *list = m_MapData;
    return 0;
}

int16_t QanBRawReadParam::SetPCParamList(const QanZListTemplate<QanZPCParam>& list)
{
    m_PCParamList = list;
    return 0;
}

int16_t QanBRawReadParam::GetPCParamList(QanZListTemplate<QanZPCParam>& list) const
{
    list = m_PCParamList;
    return 0;
}

int16_t QanBRawReadParam::GetRedEyeRects(QanZListTemplate<QanZRect>& list) const
{
    list = m_RedEyeRects;
    return 0;
}

int16_t QanBRawReadParam::SetRedEyeRects(const QanZListTemplate<QanZRect>& list)
{
    m_RedEyeRects = list;
    return 0;
}

int16_t QanBRawReadParam::SetLensProfile(const QanZObjContainer<QanZLensProfile>& container)
{
    m_spLensProfile = container;
    return 0;
}

int16_t QanBRawReadParam::GetLensProfile(QanZObjContainer<QanZLensProfile>& container) const
{
    container = m_spLensProfile;
    return 0;
}

int16_t QanBRawReadParam::SetCameraOptionData(const QanZObjContainer<QanZObjContents>& container)
{
    m_spCameraOptionData = container;
    return 0;
}

QanZObjContainer<QanZObjContents> QanBRawReadParam::GetCameraOptionData() const
{
    return m_spCameraOptionData;
}

int16_t QanBRawReadParam::SetFringeScanParam(const QanBRawReadParam& other)
{
    auto* copy = new (std::nothrow) QanBRawReadParam(other);
    if (!copy) {
        m_spFringeScanParam.Set(nullptr, 0);
        return -1;
    }
    m_spFringeScanParam.Set(copy, sizeof(QanBRawReadParam));
    return 0;
}

QanBRawReadParam* QanBRawReadParam::GetFringeScanParam() const
{
    return m_spFringeScanParam.Get();
}
