#include "qang/param/QanGDPSetCM.h"

#include <algorithm>

#include <cstring>
#include <string>

#include "qanbasiclibs/qanz/core/QanZMath.h"
#include "qang/engine/QanG.h"
#include "qang/param/QanGDPWB.h"

namespace {

constexpr int32_t kPresetSRGB = 3;
constexpr int32_t kPresetSRGBT = 26;
constexpr int32_t kDngSRGB = 105;
// Deepest parent chain followed; the 3-D list holds 15 tables and its end.
constexpr int32_t kMaxChain = 15;

bool NearSettings(double a, double b)
{
    return QanZMath::IsNear(a, b);
}

} // namespace

bool QanGDPSetCM::IsEqualWithSettings(const QanGDPSetCM& o) const
{
    return IsEqual(o) && m_InputCS == o.m_InputCS && NearSettings(m_CMapSatLimit, o.m_CMapSatLimit) &&
           NearSettings(m_CMapFixuvLen, o.m_CMapFixuvLen);
}

int16_t QanGDPSetCM::Assign(const QanGDPSetCM& other)
{
    *this = other;
    return 0;
}

bool QanGDPSetCM::IsEqualIgnoringAuto(const QanGDPSetCM& other) const
{
    return QanGDPSetCMBase::IsEqualIgnoringAuto(other) && m_InputCS == other.m_InputCS;
}

QanZString QanGDPSetCM::GetSectionName(int32_t method)
{
    const char* word = QanGDPFindKeywordName(kCMMethod, method);
    if (!word)
        return QanZString();
    if (method == 0)
        return QanZString("CM_NOTHING");
    if (std::strncmp(word, "PANA_", 5) == 0) {
        // PANA_<style>_<space> is stored as CM_PANA_<space>_<style>.
        const std::string rest(word + 5);
        const size_t cut = rest.rfind('_');
        const std::string name = "CM_PANA_" + rest.substr(cut + 1) + "_" + rest.substr(0, cut);
        return QanZString(name.c_str());
    }
    return QanZString("CM_") + word;
}

int32_t QanGDPSetCM::GetSectionOrder(int32_t i)
{
    return i >= 0 && i < kMethodCount ? kCMMethod[i].m_Value : -1;
}

int32_t QanGDPSetCM::GetTwinMethod(int32_t m, int32_t c)
{
    if (c != 0 && c != 1)
        return kPresetSRGB;
    struct Pair {
        int32_t first, last, offset;
    };
    static const Pair kPairs[] = {{4, 8, 6},     {16, 20, 5},  {26, 36, 11},   {48, 58, 11},
                                  {70, 70, 1},   {73, 88, 16}, {105, 110, 6},  {117, 121, 5}};
    for (const Pair& p : kPairs) {
        if (m >= p.first && m <= p.last)
            return c == 0 ? m : m + p.offset;
        if (m >= p.first + p.offset && m <= p.last + p.offset)
            return c == 0 ? m - p.offset : m;
    }
    return c == 0 ? kPresetSRGB : 9;
}

int32_t QanGDPSetCM::GetVariantID3D(int32_t method)
{
    const char* word = QanGDPFindKeywordName(kCMMethod, method);
    if (!word || (std::strncmp(word, "PRESET_", 7) != 0 && std::strncmp(word, "DNG_", 4) != 0))
        return 0;
    const char* look = std::strstr(word, "_3D_");
    if (!look)
        return 0;
    static const struct {
        const char* name;
        int32_t id;
    } kLooks[] = {{"FC2", 210}, {"SK2", 220}, {"SK3", 221}, {"FMV2", 234},
                  {"FMV", 230}, {"FMP", 231}, {"FMA", 232}, {"FMK", 233}};
    for (const auto& l : kLooks) {
        if (std::strcmp(look + 4, l.name) == 0)
            return l.id;
    }
    return 0; // the _T and _T2 variants keep what their sections say
}

int16_t QanGDPSetCM::SetColorSpace(int32_t c)
{
    const int32_t twin = GetTwinMethod(static_cast<int32_t>(m_Method), c);
    if (twin == static_cast<int32_t>(m_Method))
        return 0;
    if (static_cast<uint32_t>(twin) > static_cast<uint32_t>(kMethodCount - 1))
        return kQanGDPMethodOutOfRange;
    m_Method = static_cast<_CM_METHOD>(twin);
    return 0;
}

int32_t QanGDPSetCM::GetColorSpace() const
{
    const QanGDPCM* value = GetCurrentParam();
    return value && value->m_bFixed ? value->m_CS : -1;
}

void QanGDPSetCM::GetRawTitle(QanZString* out) const
{
    if (out)
        *out = "RAW";
}

void QanGDPSetCM::GetRecognisedCSTitle(QanZString* out) const
{
    if (!out)
        return;
    out->Empty();
    if (m_RecognisedInputCS == 100) {
        *out = m_EmbeddedProfileName;
        return;
    }
    for (int32_t i = 0; i < m_TitleCount && i < 3; ++i) {
        if (m_Titles[i].ColorSpace == m_RecognisedInputCS) {
            *out = m_Titles[i].Title;
            return;
        }
    }
}

void QanGDPSetCM::GetEmbeddedProfileTitle(QanZString* out) const
{
    if (!out)
        return;
    out->Empty();
    if (m_TitleCount != 3)
        return;
    *out = m_Titles[2].Title;
    if (!m_EmbeddedProfileName.IsEmpty())
        *out += QanZString(" (") + m_EmbeddedProfileName + ")";
}

void QanGDPSetCM::GetAutoTitle(QanZString* out) const
{
    if (!out)
        return;
    *out = m_AutoTitle.IsEmpty() ? QanZString("Auto") : m_AutoTitle;
    QanZString recognised;
    GetRecognisedCSTitle(&recognised);
    if (!recognised.IsEmpty())
        *out += QanZString(" (") + recognised + ")";
}

int16_t QanGDPSetCM::Read(QanZIniFileIO* file)
{
    int16_t status = kQanGDPNotInFile;
    QanZIniFileIOSection* section = file ? file->GetSection("CM_METHOD", nullptr, false, true) : nullptr;
    m_Method = CM_NONE;
    if (section) {
        int32_t method = 0;
        if (QanGDPReadValueList(section, "METHOD", &method, kCMMethod, 1) == 1) {
            status = kQanGDPMethodOutOfRange;
            if (static_cast<uint32_t>(method) < static_cast<uint32_t>(kMethodCount)) {
                m_Method = static_cast<_CM_METHOD>(method);
                status = 0;
            }
        }
        int32_t cs = -1;
        m_InputCS = QanGDPReadValueList(section, "InputCS", &cs, kColorSpace, 1) == 1 ? cs : -1;
        double sat = 0.0;
        double uv = 0.0;
        if (section->GetDoubleArray("CMapSatLimit", &sat, 1) == 1 && section->GetDoubleArray("CMapFixuvLen", &uv, 1) == 1) {
            m_CMapSatLimit = sat;
            m_CMapFixuvLen = uv;
        } else {
            m_CMapSatLimit = m_CMapFixuvLen = -1.0;
        }
    }
    // Titles that are string-table keys would be translated here once a string
    // table can be registered; until then they are kept as read.
    if (QanZIniFileIOSection* titles = file ? file->GetSection("CM_CSTITLE", nullptr, false, true) : nullptr) {
        static const char* const kKeys[3] = {"sRGBTitle", "adobeRGBTitle", "EmbededICCProfileTitle"};
        static const int32_t kSpaces[3] = {0, 1, 100};
        for (int32_t i = 0; i < 3; ++i) {
            QanZString text;
            int32_t index = -1;
            if (titles->FindKey(kKeys[i], &text, &index) != 0)
                break;
            m_Titles[i].Title = text;
            m_Titles[i].ColorSpace = kSpaces[i];
            m_TitleCount = i + 1;
        }
        QanZString text;
        int32_t index = -1;
        if (titles->FindKey("InputCSAutoTitle", &text, &index) == 0)
            m_AutoTitle = text;
    }
    for (int32_t k = 0; k < kMethodCount; ++k) {
        const int32_t i = GetSectionOrder(k);
        // A method without a section keeps its values, unfixed.
        if (QanGDPCM* target = GetWritableParam(i))
            target->Read(file, GetSectionName(i).GetText());
    }
    if (QanGDPCM* none = GetWritableParam(0); none && !none->m_bFixed) {
        none->Reset();
        none->m_bFixed = true;
    }
    for (int32_t i = 0; i < kMethodCount; ++i) {
        const int32_t id = GetVariantID3D(i);
        if (id != 0 && At(i).m_bFixed && At(i).m_ID3D != id)
            GetWritableParam(i)->m_ID3D = id;
    }
    m_WBCalcValue.Read(file, "WBCALC");
    return status;
}

int16_t QanGDPSetCM::Write(QanZIniFileIO* file) const
{
    if (!file)
        return -1;
    QanZIniFileIOSection section;
    int16_t r = section.SetName("CM_METHOD");
    const int32_t method = static_cast<int32_t>(m_Method);
    if (r == 0)
        r = QanGDPWriteKeywordList(&section, "METHOD", &method, 1, kCMMethod);
    if (r == 0 && m_CMapSatLimit > 0.0)
        r = section.SetDouble("CMapSatLimit", m_CMapSatLimit);
    if (r == 0 && m_CMapFixuvLen > 0.0)
        r = section.SetDouble("CMapFixuvLen", m_CMapFixuvLen);
    if (r == 0 && m_InputCS != -1)
        r = QanGDPWriteKeywordList(&section, "InputCS", &m_InputCS, 1, kColorSpace);
    if (r == 0)
        r = file->SetSection(section, -1, true);
    if (r == 0 && m_TitleCount > 0) {
        QanZIniFileIOSection titles;
        static const char* const kKeys[3] = {"sRGBTitle", "adobeRGBTitle", "EmbededICCProfileTitle"};
        r = titles.SetName("CM_CSTITLE");
        for (int32_t i = 0; r == 0 && i < m_TitleCount && i < 3; ++i)
            r = titles.SetValue(kKeys[i], m_Titles[i].Title.GetText(), -1, true, QanZString::kCodePageDefault);
        if (r == 0 && !m_AutoTitle.IsEmpty())
            r = titles.SetValue("InputCSAutoTitle", m_AutoTitle.GetText(), -1, true, QanZString::kCodePageDefault);
        if (r == 0)
            r = file->SetSection(titles, -1, true);
    }
    for (int32_t k = 0; r == 0 && k < kMethodCount; ++k) {
        const int32_t i = GetSectionOrder(k);
        r = At(i).Write(file, GetSectionName(i).GetText());
    }
    return r;
}

int16_t QanGDPSetCM::ImportMethod(const QanGDPSetCM& other, bool takeColorSpace, bool takeLook)
{
    if (!takeColorSpace && !takeLook)
        return 0;
    const int32_t o = static_cast<int32_t>(other.m_Method);
    if (static_cast<uint32_t>(o) > static_cast<uint32_t>(kMethodCount - 1) || !At(o).m_bFixed)
        return -1;
    int32_t method = o;
    if (takeColorSpace && !takeLook)
        method = GetTwinMethod(static_cast<int32_t>(m_Method), At(o).m_CS);
    else if (takeLook && !takeColorSpace)
        method = GetTwinMethod(o, At(static_cast<int32_t>(m_Method)).m_CS);
    if (static_cast<uint32_t>(method) > static_cast<uint32_t>(kMethodCount - 1))
        return -1;
    m_Method = static_cast<_CM_METHOD>(method);
    if (takeColorSpace && !(other.m_InputCS == 100 && m_TitleCount < other.m_TitleCount))
        m_InputCS = other.m_InputCS;
    return 0;
}

int16_t QanGDPSetCM::Import(const QanGDPSetCM& other, bool takeColorSpace, bool takeLook)
{
    QanGDPSetCM work(*this);
    const int16_t r = work.ImportMethod(other, takeColorSpace, takeLook);
    if (r != 0 || (!takeColorSpace && !takeLook))
        return r;
    for (int32_t i = 0; i < kMethodCount; ++i) {
        if (!work.At(i).m_bFixed || !other.At(i).m_bFixed)
            continue;
        QanGDPCM* target = work.GetWritableParam(i);
        if (!target)
            return -1;
        *target = other.At(i);
    }
    *this = work;
    return 0;
}

int16_t QanGDPSetCM::CopyWithTitles(const QanGDPSetCM* other)
{
    const int16_t r = Copy(other);
    if (r != 0 || !other)
        return r;
    m_AutoTitle = other->m_AutoTitle;
    m_TitleCount = other->m_TitleCount;
    for (int32_t i = 0; i < m_TitleCount && i < 3; ++i) {
        m_Titles[i].Title = other->m_Titles[i].Title;
        m_Titles[i].ColorSpace = other->m_Titles[i].ColorSpace;
    }
    m_CMapSatLimit = other->m_CMapSatLimit;
    m_CMapFixuvLen = other->m_CMapFixuvLen;
    return 0;
}

int16_t QanGDPSetCM::GetEffectiveMatrix(double* out, const QanGDPCM& value, const _QANZVECTOR2* wb, int32_t* id3ds,
                                        int32_t id3dCapacity, int32_t* toneSpace,
                                        QanBRawReadParamTypes::MapDataList* maps) const
{
    if (toneSpace)
        *toneSpace = value.m_ToneSpace;
    int32_t listed = 0;
    auto addTable = [&](int32_t id) {
        if (id3ds && id != 0 && listed + 1 < id3dCapacity)
            id3ds[listed++] = id;
        if (id3ds && id3dCapacity > 0)
            id3ds[listed] = 0;
    };
    addTable(value.m_ID3D);
    if (AppendMapData(value, maps) != 0)
        return -1;
    double product[9];
    value.GetMatrixForWB(product, wb);
    const QanGDPCM* current = &value;
    bool seen[kMethodCount] = {};
    for (int32_t depth = 0; current->m_ParentMethod != 0; ++depth) {
        const int32_t p = current->m_ParentMethod;
        if (depth >= kMaxChain || static_cast<uint32_t>(p) > static_cast<uint32_t>(kMethodCount - 1) || seen[p] ||
            !At(p).m_bFixed)
            return -1;
        seen[p] = true;
        current = &At(p);
        addTable(current->m_ID3D);
        if (AppendMapData(*current, maps) != 0)
            return -1;
        double parent[9];
        current->GetMatrixForWB(parent, wb);
        // The parent's effective matrix is applied first.
        QanGDPCM::Multiply(product, parent, product);
    }
    if (out)
        std::memcpy(out, product, sizeof product);
    return 0;
}

int16_t QanGDPSetCM::AppendMapData(const QanGDPCM& value, QanBRawReadParamTypes::MapDataList* maps)
{
    const int32_t n = value.m_MapCount;
    if (!maps || n <= 0)
        return 0;
    QanBRawReadParamTypes::MapData data;
    if (!data.Alloc(n, true))
        return -1;
    for (int32_t k = 0; k < n; ++k) {
        const QanZBufferQANZVECTOR3* src = value.m_MapSrc.GetAt(k);
        const QanZBufferQANZVECTOR3* dst = value.m_MapDst.GetAt(k);
        if (!src || !dst)
            return -1;
        const int32_t rows = std::min(src->GetValidCount(), dst->GetValidCount());
        const int16_t r = rows == 0 ? data.m_Data[k].Set(nullptr, nullptr, nullptr, 0)
                                    : data.m_Data[k].Set(value.GetMapWB(k), src->GetData(), dst->GetData(), rows);
        if (r != 0)
            return r;
    }
    return maps->AddTail(data) ? 0 : -1;
}

int16_t QanGDPSetCM::GetMethodMatrix(double out[9], int32_t method, const _QANZVECTOR2* wb) const
{
    if (static_cast<uint32_t>(method) > static_cast<uint32_t>(kMethodCount - 1))
        return -1;
    return GetEffectiveMatrix(out, At(method), wb, nullptr, 0, nullptr);
}

const QanGDPCM* QanGDPSetCM::GetWBBase() const
{
    if (At(kPresetSRGB).m_bFixed)
        return &At(kPresetSRGB);
    if (At(kDngSRGB).m_bFixed)
        return &At(kDngSRGB);
    return nullptr;
}

int16_t QanGDPSetCM::GetWBCalc(QanZObjContainer<QanZWBCalc>* holder, double sensor2sRGB[9]) const
{
    const QanGDPCM* base = GetWBBase();
    if (!base)
        return -1;
    if (holder) {
        const int16_t r = base->CopyWBCalc(holder);
        if (r != 0)
            return r;
    }
    return GetEffectiveMatrix(sensor2sRGB, *base, nullptr, nullptr, 0, nullptr);
}

int16_t QanGDPSetCM::Kelvin2Gain(double* gainR, double* gainB, double kelvin, double delta) const
{
    const QanGDPCM* base = GetWBBase();
    return base ? base->Kelvin2Gain(gainR, gainB, kelvin, delta) : -1;
}

int16_t QanGDPSetCM::Gain2Kelvin(double* kelvin, double gainR, double gainB, double* delta) const
{
    const QanGDPCM* base = GetWBBase();
    return base ? base->Gain2Kelvin(kelvin, gainR, gainB, delta) : -1;
}

int16_t QanGDPSetCM::Gain2xy(_QANZVECTOR2* xy, double gainR, double gainB) const
{
    const QanGDPCM* base = GetWBBase();
    return base ? base->Gain2xy(xy, gainR, gainB) : -1;
}

int16_t QanGDPSetCM::Gain2uv(_QANZVECTOR2* uv, double gainR, double gainB) const
{
    const QanGDPCM* base = GetWBBase();
    return base ? base->Gain2uv(uv, gainR, gainB) : -1;
}

int16_t QanGDPSetCM::uv2Gain(double* gainR, double* gainB, const _QANZVECTOR2& uv) const
{
    const QanGDPCM* base = GetWBBase();
    return base ? base->uv2Gain(gainR, gainB, uv) : -1;
}

int16_t QanGDPSetCM::GetDeltaRange(double* low, double* high, double kelvin, double tolerance) const
{
    const QanGDPCM* base = GetWBBase();
    return base ? base->GetDeltaRange(low, high, kelvin, tolerance) : -1;
}
