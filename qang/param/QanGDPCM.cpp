#include "qang/param/QanGDPCM.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "qanbasiclibs/qanz/colour/QanZColorCIE.h"
#include "qanbasiclibs/qanz/core/QanZMath.h"
#include "qang/param/QanGDPSat.h"
#include "qang/param/QanGDPWB.h"

using QanGDPCompare::Near;

namespace {

constexpr double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

const char* Key(char* buffer, size_t size, const char* stem, int32_t i)
{
    std::snprintf(buffer, size, "%s%02d", stem, static_cast<int>(i));
    return buffer;
}

const char* Key2(char* buffer, size_t size, const char* stem, int32_t i, int32_t j)
{
    std::snprintf(buffer, size, "%s%02d%02d", stem, static_cast<int>(i), static_cast<int>(j));
    return buffer;
}

bool Invertible(const double m[9])
{
    const double rows[3][3] = {{m[0], m[1], m[2]}, {m[3], m[4], m[5]}, {m[6], m[7], m[8]}};
    return QanGDPIsInvertible(rows);
}

bool Vec3Near(const double* a, const double* b)
{
    const _QANZVECTOR3 va{a[0], a[1], a[2]};
    const _QANZVECTOR3 vb{b[0], b[1], b[2]};
    return QanZVector3::IsNear(va, vb);
}

// Sum of squared differences within 1e-20 of a's squared length.
bool PairNear(const _QANZVECTOR2& a, const _QANZVECTOR2& b)
{
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    return dx * dx + dy * dy <= 1e-20 * (a.x * a.x + a.y * a.y);
}

bool MatrixNear(const double a[9], const double b[9])
{
    return Vec3Near(a, b) && Vec3Near(a + 3, b + 3) && Vec3Near(a + 6, b + 6);
}

template <class C>
auto Element(const C& container, int32_t i) -> decltype(container.GetAt(i))
{
    return container.GetAt(i);
}

double ReadOne(QanZIniFileIOSection* section, const char* key, double fallback, bool* found = nullptr)
{
    double v = 0.0;
    const bool ok = section->GetDoubleArray(key, &v, 1) == 1 && std::isfinite(v);
    if (found)
        *found = ok;
    return ok ? v : fallback;
}

bool ReadMatrix(QanZIniFileIOSection* section, const char* r, const char* g, const char* b, double stored[9])
{
    double rows[3][3];
    if (section->GetDoubleArray(r, rows[0], 3) != 3 || section->GetDoubleArray(g, rows[1], 3) != 3 ||
        section->GetDoubleArray(b, rows[2], 3) != 3)
        return false;
    for (const auto& row : rows)
        for (double v : row)
            if (!std::isfinite(v))
                return false;
    QanGDPCM::FileToStored(stored, rows[0], rows[1], rows[2]);
    return true;
}

int16_t WriteMatrix(QanZIniFileIOSection* section, const char* r, const char* g, const char* b,
                    const double stored[9])
{
    double rows[3][3];
    QanGDPCM::StoredToFile(stored, rows[0], rows[1], rows[2]);
    int16_t result = section->SetDoubleArray(r, rows[0], 3);
    if (result == 0)
        result = section->SetDoubleArray(g, rows[1], 3);
    if (result == 0)
        result = section->SetDoubleArray(b, rows[2], 3);
    return result;
}

int16_t WriteKeyword(QanZIniFileIOSection* section, const char* key, int32_t value, const QanZKeyword* table)
{
    return QanGDPWriteKeywordList(section, key, &value, 1, table);
}

} // namespace

QanGDPCM::QanGDPCM()
{
    std::copy(kIdentity, kIdentity + 9, m_Matrix);
}

int16_t QanGDPCM::operator=(const QanGDPCM& o)
{
    if (this == &o)
        return 0;
    QanGDPBase::operator=(o);
    m_ParentMethod = o.m_ParentMethod;
    std::copy(o.m_Matrix, o.m_Matrix + 9, m_Matrix);
    m_MatrixEstimateVal = o.m_MatrixEstimateVal;
    m_bUseCameraMatrix = o.m_bUseCameraMatrix;
    m_Gamma = o.m_Gamma;
    m_CS = o.m_CS;
    m_ID3D = o.m_ID3D;
    m_ToneSpace = o.m_ToneSpace;
    m_BaseWBR = o.m_BaseWBR;
    m_BaseWBB = o.m_BaseWBB;
    m_BaseKelvin = o.m_BaseKelvin;
    m_DeltaBlackBody = o.m_DeltaBlackBody;
    m_ReferenceCount = o.m_ReferenceCount;
    m_RefMatrices = o.m_RefMatrices;
    m_RefWB = o.m_RefWB;
    m_RefEstimates = o.m_RefEstimates;
    m_SampleCount = o.m_SampleCount;
    m_SampleWB = o.m_SampleWB;
    m_SampleKelvin = o.m_SampleKelvin;
    m_SampleDelta = o.m_SampleDelta;
    m_MapCount = o.m_MapCount;
    m_MapWB = o.m_MapWB;
    m_MapSrc = o.m_MapSrc;
    m_MapDst = o.m_MapDst;
    m_WBCalc = o.m_WBCalc;
    return 0;
}

void QanGDPCM::FileToStored(double stored[9], const double r[3], const double g[3], const double b[3])
{
    const double* file[3] = {r, g, b};
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 3; ++j)
            stored[3 * i + j] = file[2 - j][2 - i];
}

void QanGDPCM::StoredToFile(const double stored[9], double r[3], double g[3], double b[3])
{
    double* file[3] = {r, g, b};
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 3; ++j)
            file[2 - j][2 - i] = stored[3 * i + j];
}

void QanGDPCM::Multiply(double out[9], const double a[9], const double b[9])
{
    double t[9];
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 3; ++c)
            t[3 * r + c] = a[3 * r] * b[c] + a[3 * r + 1] * b[3 + c] + a[3 * r + 2] * b[6 + c];
    std::copy(t, t + 9, out);
}

bool QanGDPCM::IsValidID3D(int32_t id)
{
    // The mapping also knows 10, 20, 21, 30..34, 110, 120, 121 and 130..134, but
    // files cannot name them: a value holding one could not be written back.
    return QanGDPFindKeywordName(kID3D, id) != nullptr;
}

bool QanGDPCM::IsValidDelta(double delta)
{
    return delta != kNoDelta && delta * delta <= 2.0;
}

int16_t QanGDPCM::SetMatrixReferences(int32_t count, const QanZMatrix3* matrices, const _QANZVECTOR2* wb,
                                      const double* estimates)
{
    if (count <= 0) {
        m_ReferenceCount = 0;
        return 0;
    }
    if (!matrices || !wb || count > kMaxReferences)
        return -1;
    const double limit = QanGDPWB::GetGainMax();
    for (int32_t i = 0; i < count; ++i) {
        double m[9];
        for (int32_t k = 0; k < 9; ++k)
            m[k] = matrices[i].E(k);
        if (!Invertible(m) || !QanGDPCompare::InRange(wb[i].x, 0.0, limit) ||
            !QanGDPCompare::InRange(wb[i].y, 0.0, limit))
            return -1;
    }
    if (m_RefMatrices.Detach() != 0 || m_RefWB.Detach() != 0 || m_RefEstimates.Detach() != 0)
        return -1;
    for (int32_t i = 0; i < count; ++i) {
        m_RefMatrices.Get()->m_Values[i] = matrices[i];
        m_RefWB.Get()->m_Values[i].x = wb[i].x;
        m_RefWB.Get()->m_Values[i].y = wb[i].y;
        m_RefEstimates.Get()->m_Values[i] = estimates ? estimates[i] : -1.0;
    }
    m_ReferenceCount = count;
    return 0;
}

int16_t QanGDPCM::SetValue(const double* matrix, double gamma, int32_t cs, int32_t id3d, double estimate,
                           int32_t refCount, const QanZMatrix3* refMatrices, const _QANZVECTOR2* refWB,
                           const double* refEstimates, int32_t parentMethod, bool useCameraMatrix, int32_t toneSpace)
{
    const double* m = matrix ? matrix : kIdentity;
    if (!Invertible(m) || !QanGDPCompare::InRange(gamma, 0.2, 5.0) || cs < -1 || cs > 2 || !IsValidID3D(id3d))
        return -1;
    // The references are checked first by a trial copy, so that a refusal leaves
    // the whole value as it was.
    QanGDPCM trial(*this);
    if (trial.SetMatrixReferences(refCount, refMatrices, refWB, refEstimates) != 0)
        return -1;
    m_ReferenceCount = trial.m_ReferenceCount;
    m_RefMatrices = trial.m_RefMatrices;
    m_RefWB = trial.m_RefWB;
    m_RefEstimates = trial.m_RefEstimates;
    m_ParentMethod = parentMethod;
    m_Gamma = gamma;
    m_MatrixEstimateVal = estimate;
    std::copy(m, m + 9, m_Matrix);
    m_CS = cs;
    m_ID3D = id3d;
    m_bUseCameraMatrix = useCameraMatrix;
    m_ToneSpace = toneSpace;
    return 0;
}

int16_t QanGDPCM::SetMatrix(const double* matrix, int32_t parentMethod)
{
    const double* m = matrix ? matrix : kIdentity;
    if (!Invertible(m))
        return -1;
    std::copy(m, m + 9, m_Matrix);
    m_ParentMethod = parentMethod;
    return 0;
}

int16_t QanGDPCM::SetID3D(int32_t id)
{
    if (!IsValidID3D(id))
        return -1;
    m_ID3D = id;
    return 0;
}

void QanGDPCM::Reset()
{
    SetValue(nullptr, 2.2, -1, 0, -1.0, 0, nullptr, nullptr, nullptr, 0, false, 0);
    SetBaseWB(nullptr, 0.0, 0.0, 0, nullptr, nullptr, nullptr);
}

int16_t QanGDPCM::SetBaseWB(const _QANZVECTOR2* base, double kelvin, double delta, int32_t count,
                            const _QANZVECTOR2* wb, const double* kelvins, const double* deltas)
{
    const _QANZVECTOR2 gains = base ? *base : _QANZVECTOR2{0.0, 0.0};
    if (!(gains.x >= 0.0) || !(gains.y >= 0.0) || !(kelvin >= 0.0) || !IsValidDelta(delta) ||
        !std::isfinite(gains.x + gains.y + kelvin)) {
        DropWBCalc();
        return -1;
    }
    const int32_t n = wb && kelvins && count > 0 ? std::min(count, kMaxSamples) : 0;
    for (int32_t k = 0; k < n; ++k) {
        if (!(wb[k].x >= 0.0) || !(wb[k].y >= 0.0) || !(kelvins[k] >= 0.0)) {
            DropWBCalc();
            return -1;
        }
    }
    if (n > 0 && (m_SampleWB.Detach() != 0 || m_SampleKelvin.Detach() != 0 || m_SampleDelta.Detach() != 0))
        return -1;
    m_BaseWBR = gains.x;
    m_BaseWBB = gains.y;
    m_BaseKelvin = kelvin;
    m_DeltaBlackBody = delta;
    for (int32_t k = 0; k < n; ++k) {
        m_SampleWB.Get()->m_Values[k].x = wb[k].x;
        m_SampleWB.Get()->m_Values[k].y = wb[k].y;
        m_SampleKelvin.Get()->m_Values[k] = kelvins[k];
        m_SampleDelta.Get()->m_Values[k] = deltas && IsValidDelta(deltas[k]) ? deltas[k] : kNoDelta;
    }
    m_SampleCount = n;
    DropWBCalc();
    return 0;
}

int16_t QanGDPCM::GetBaseWB(_QANZVECTOR2* out) const
{
    if (m_BaseWBR == 0.0 && m_BaseWBB == 0.0)
        return -1;
    if (out)
        *out = {m_BaseWBR, m_BaseWBB};
    return 0;
}

int16_t QanGDPCM::CopyFixedValues(const QanGDPCM* source)
{
    if (!source)
        return -1;
    int16_t r = SetTitle(source->GetTitle());
    if (r != 0)
        return r;
    if (GetBaseWB(nullptr) != 0 || source->GetBaseWB(nullptr) != 0) {
        const _QANZVECTOR2 base{source->m_BaseWBR, source->m_BaseWBB};
        _QANZVECTOR2 wb[kMaxSamples];
        double kelvins[kMaxSamples];
        double deltas[kMaxSamples];
        const int32_t n = std::clamp(source->m_SampleCount, 0, kMaxSamples);
        for (int32_t k = 0; k < n; ++k) {
            wb[k] = source->m_SampleWB.GetAt(k) ? *source->m_SampleWB.GetAt(k) : QanZVector2();
            kelvins[k] = source->m_SampleKelvin.GetAt(k) ? *source->m_SampleKelvin.GetAt(k) : 0.0;
            deltas[k] = source->m_SampleDelta.GetAt(k) ? *source->m_SampleDelta.GetAt(k) : kNoDelta;
        }
        r = SetBaseWB(&base, source->m_BaseKelvin, source->m_DeltaBlackBody, n, wb, kelvins,
                      deltas);
    }
    if (IsValidID3D(source->m_ID3D))
        m_ID3D = source->m_ID3D;
    if (source->m_ToneSpace == 0 || source->m_ToneSpace == 1 || source->m_ToneSpace == 10)
        m_ToneSpace = source->m_ToneSpace;
    return r;
}

int16_t QanGDPCM::CopyTitle(const QanGDPBase* other)
{
    return CopyFixedValues(dynamic_cast<const QanGDPCM*>(other));
}

void QanGDPCM::GetMatrixForWB(double out[9], const _QANZVECTOR2* wb) const
{
    std::copy(m_Matrix, m_Matrix + 9, out);
    if (m_ReferenceCount <= 0 || !wb || !m_RefMatrices.Get() || !m_RefWB.Get())
        return;
    const auto& matrices = m_RefMatrices.Get()->m_Values;
    const auto& points = m_RefWB.Get()->m_Values;
    if (m_ReferenceCount == 1) {
        for (int32_t k = 0; k < 9; ++k)
            out[k] = matrices[0].E(k);
        return;
    }
    double sum[9] = {};
    double weights = 0.0;
    for (int32_t i = 0; i < m_ReferenceCount; ++i) {
        const double dx = wb->x - points[i].x;
        const double dy = wb->y - points[i].y;
        const double d2 = dx * dx + dy * dy;
        if (d2 <= 1e-10) {
            for (int32_t k = 0; k < 9; ++k)
                out[k] = matrices[i].E(k);
            return;
        }
        for (int32_t k = 0; k < 9; ++k)
            sum[k] += matrices[i].E(k) / d2;
        weights += 1.0 / d2;
    }
    for (int32_t k = 0; k < 9; ++k)
        out[k] = sum[k] / weights;
}

const _QANZVECTOR2* QanGDPCM::GetMapWB(int32_t k) const
{
    if (k < 0 || k >= m_MapCount)
        return nullptr;
    return m_MapWB.GetAt(k);
}

int16_t QanGDPCM::PrepareWBCalc() const
{
    QanZObjContainerLock handle(&m_WBCalc, false);
    if (handle.GetObj())
        return 0;
    // Column j of the file layout is the output colour of camera primary j.
    _QANZVECTOR3 columns[3];
    for (int32_t j = 0; j < 3; ++j) {
        const int32_t row = 3 * (2 - j);
        columns[j] = {m_Matrix[row + 2], m_Matrix[row + 1], m_Matrix[row]};
    }
    _QANZVECTOR2 xy[3];
    int16_t r = QanZColorCIE::Gain2xy3(xy, columns);
    if (r != 0)
        return r;
    const double primaries[3][2] = {{xy[0].x, xy[0].y}, {xy[1].x, xy[1].y}, {xy[2].x, xy[2].y}};
    const double base[2] = {m_BaseWBR, m_BaseWBB};
    const double gainMin[2] = {0.0, 0.0};
    const double gainMax[2] = {QanGDPWB::GetGainMax(), QanGDPWB::GetGainMax()};
    double tableGain[kMaxSamples][2];
    double tableKelvin[kMaxSamples];
    double tableDelta[kMaxSamples];
    const int32_t samples = std::clamp(m_SampleCount, 0, kMaxSamples);
    for (int32_t k = 0; k < samples; ++k) {
        const QanZVector2* g = m_SampleWB.GetAt(k);
        tableGain[k][0] = g ? g->x : 0.0;
        tableGain[k][1] = g ? g->y : 0.0;
        tableKelvin[k] = m_SampleKelvin.GetAt(k) ? *m_SampleKelvin.GetAt(k) : 0.0;
        tableDelta[k] = m_SampleDelta.GetAt(k) ? *m_SampleDelta.GetAt(k) : kNoDelta;
    }
    auto* calc = new (std::nothrow) QanZWBCalc;
    if (!calc)
        return -1;
    r = calc->Init(base, m_BaseKelvin, m_DeltaBlackBody, primaries, gainMin, gainMax, nullptr, nullptr, nullptr,
                   nullptr, samples, tableGain, tableKelvin, tableDelta);
    if (r != 0) {
        delete calc;
        return r;
    }
    if (QanZObjContainer<QanZWBCalc>::Attach(handle, calc, sizeof(QanZWBCalc)) != 0) {
        delete calc;
        return -1;
    }
    return 0;
}

int16_t QanGDPCM::CopyWBCalc(QanZObjContainer<QanZWBCalc>* holder) const
{
    const int16_t r = PrepareWBCalc();
    if (r == 0 && holder)
        *holder = m_WBCalc;
    return r;
}

int16_t QanGDPCM::Kelvin2Gain(double* gainR, double* gainB, double kelvin, double delta) const
{
    const int16_t r = PrepareWBCalc();
    return r != 0 ? r : m_WBCalc.Get()->Kelvin2Gain(kelvin, delta, gainR, gainB);
}

int16_t QanGDPCM::Gain2Kelvin(double* kelvin, double gainR, double gainB, double* delta) const
{
    const int16_t r = PrepareWBCalc();
    return r != 0 ? r : m_WBCalc.Get()->Gain2Kelvin(gainR, gainB, kelvin, delta);
}

int16_t QanGDPCM::Gain2xy(_QANZVECTOR2* xy, double gainR, double gainB) const
{
    const int16_t r = PrepareWBCalc();
    return r != 0 ? r : m_WBCalc.Get()->Gain2xy(gainR, gainB, xy);
}

int16_t QanGDPCM::Gain2uv(_QANZVECTOR2* uv, double gainR, double gainB) const
{
    const int16_t r = PrepareWBCalc();
    return r != 0 ? r : m_WBCalc.Get()->Gain2uv(gainR, gainB, uv);
}

int16_t QanGDPCM::uv2Gain(double* gainR, double* gainB, const _QANZVECTOR2& uv) const
{
    const int16_t r = PrepareWBCalc();
    return r != 0 ? r : m_WBCalc.Get()->uv2Gain(uv, false, gainR, gainB);
}

int16_t QanGDPCM::GetDeltaRange(double* low, double* high, double kelvin, double tolerance) const
{
    if (!(tolerance > 0.0) || !std::isfinite(kelvin))
        return -1;
    if (PrepareWBCalc() != 0)
        return -1;
    QanZWBCalc* calc = m_WBCalc.Get();
    auto usable = [calc, kelvin](double d) { return calc->Kelvin2Gain(kelvin, d, nullptr, nullptr) == 0; };
    const double steps[5] = {-0.1, -0.05, 0.0, 0.05, 0.1};
    double lo = 1.0;
    double hi = -1.0;
    for (double d : steps)
        if (usable(d)) {
            lo = d;
            break;
        }
    for (int32_t i = 4; i >= 0; --i)
        if (usable(steps[i])) {
            hi = steps[i];
            break;
        }
    if (hi < lo)
        return -1;
    // Bisection halves a 0.05 gap; 64 halvings reach any positive tolerance.
    if (!Near(lo, -0.1)) {
        double bad = lo - 0.05;
        for (int32_t n = 0; n < 64 && lo - bad > tolerance; ++n) {
            const double mid = (lo + bad) / 2.0;
            (usable(mid) ? lo : bad) = mid;
        }
    }
    if (!Near(hi, 0.1)) {
        double bad = hi + 0.05;
        for (int32_t n = 0; n < 64 && bad - hi > tolerance; ++n) {
            const double mid = (hi + bad) / 2.0;
            (usable(mid) ? hi : bad) = mid;
        }
    }
    if (low)
        *low = std::clamp(lo, -0.1, 0.1);
    if (high)
        *high = std::clamp(hi, -0.1, 0.1);
    return 0;
}

int16_t QanGDPCM::Read(QanZIniFileIO* file, const char* sectionName)
{
    m_bFixed = false;
    QanGDPReadTitle(file, sectionName, &m_Title);
    QanZIniFileIOSection* section = file ? file->GetSection(sectionName, nullptr, false, true) : nullptr;
    if (!section)
        return kQanGDPNotInFile;
    char key[64];

    int32_t parent = 0;
    if (QanGDPReadValueList(section, "ParentMethod", &parent, kCMMethod, 1) != 1)
        parent = 0;
    double stored[9];
    if (!ReadMatrix(section, "MatrixR", "MatrixG", "MatrixB", stored) || SetMatrix(stored, parent) != 0)
        SetMatrix(nullptr, 0);
    m_MatrixEstimateVal = ReadOne(section, "MatrixEstimateVal", -1.0);
    uint8_t flag = 0;
    m_bUseCameraMatrix = section->GetBool("bUseCameraMatrix", &flag, 1) == 1 && flag != 0;
    const double gamma = ReadOne(section, "Gamma", 2.2);
    m_Gamma = QanGDPCompare::InRange(gamma, 0.2, 5.0) ? gamma : 2.2;
    int32_t v = 0;
    m_CS = QanGDPReadValueList(section, "CS", &v, kColorSpace, 1) == 1 && v >= -1 && v <= 2 ? v : -1;
    m_ID3D = QanGDPReadValueList(section, "ID3D", &v, kID3D, 1) == 1 && IsValidID3D(v) ? v : 0;
    m_ToneSpace = QanGDPReadValueList(section, "TONESPACE", &v, kToneSpace, 1) == 1 ? v : 0;

    QanZMatrix3 refMatrices[kMaxReferences];
    _QANZVECTOR2 refWB[kMaxReferences];
    double refEstimates[kMaxReferences];
    int32_t refs = 0;
    for (; refs < kMaxReferences; ++refs) {
        bool hasR = false;
        bool hasB = false;
        refWB[refs].x = ReadOne(section, Key(key, sizeof key, "WBRReference", refs), 0.0, &hasR);
        refWB[refs].y = ReadOne(section, Key(key, sizeof key, "WBBReference", refs), 0.0, &hasB);
        char r[64];
        char g[64];
        char b[64];
        double m[9];
        if (!hasR || !hasB ||
            !ReadMatrix(section, Key(r, sizeof r, "MatrixRReference", refs), Key(g, sizeof g, "MatrixGReference", refs),
                        Key(b, sizeof b, "MatrixBReference", refs), m))
            break;
        for (int32_t k = 0; k < 9; ++k)
            refMatrices[refs].E(k) = m[k];
        refEstimates[refs] = ReadOne(section, Key(key, sizeof key, "MatrixEstimateValReference", refs), -1.0);
    }
    if (SetMatrixReferences(refs, refMatrices, refWB, refEstimates) != 0)
        m_ReferenceCount = 0;

    _QANZVECTOR2 sampleWB[kMaxSamples];
    double sampleKelvin[kMaxSamples];
    double sampleDelta[kMaxSamples];
    int32_t samples = 0;
    for (; samples < kMaxSamples; ++samples) {
        double n[4] = {0, 0, 0, kNoDelta};
        const int32_t got = section->GetDoubleArray(Key(key, sizeof key, "BaseWBReference", samples), n, 4);
        if (got < 3)
            break;
        sampleWB[samples] = {n[0], n[1]};
        sampleKelvin[samples] = n[2];
        sampleDelta[samples] = got >= 4 ? n[3] : kNoDelta;
    }
    bool b1 = false;
    bool b2 = false;
    bool b3 = false;
    bool b4 = false;
    const _QANZVECTOR2 base{ReadOne(section, "BaseWBR", 0.0, &b1), ReadOne(section, "BaseWBB", 0.0, &b2)};
    const double kelvin = ReadOne(section, "BaseKelvin", 0.0, &b3);
    const double delta = ReadOne(section, "DeltaBlackBody", 0.0, &b4);
    if (!(b1 && b2 && b3 && b4) ||
        SetBaseWB(&base, kelvin, delta, samples, sampleWB, sampleKelvin, sampleDelta) != 0) {
        m_BaseWBR = m_BaseWBB = m_BaseKelvin = m_DeltaBlackBody = 0.0;
        m_SampleCount = 0;
        DropWBCalc();
    }

    for (int32_t k = 0; k < kMaxMaps; ++k) {
        _QANZVECTOR2 mapWB{1.0, 1.0};
        double pair[2];
        if (section->GetDoubleArray(Key(key, sizeof key, "MapWB", k), pair, 2) == 2)
            mapWB = {pair[0], pair[1]};
        _QANZVECTOR3 src[kMaxMapRows];
        _QANZVECTOR3 dst[kMaxMapRows];
        int32_t rows = 0;
        for (const char* stem : {"MapxyY", "MapxyYM"}) {
            for (int32_t r = 0; r < 100 && rows < kMaxMapRows; ++r) {
                double n[6];
                if (section->GetDoubleArray(Key2(key, sizeof key, stem, k, r), n, 6) != 6)
                    break;
                src[rows] = {n[0], n[1], n[2]};
                dst[rows] = {n[3], n[4], n[5]};
                ++rows;
            }
        }
        if (m_MapSrc.Detach() != 0 || m_MapDst.Detach() != 0 || m_MapWB.Detach() != 0)
            return -1;
        QanZBufferQANZVECTOR3& s = m_MapSrc.Get()->m_Values[k];
        QanZBufferQANZVECTOR3& d = m_MapDst.Get()->m_Values[k];
        s.SetValidCount(-1);
        d.SetValidCount(-1);
        if (rows == 0) {
            s.DeleteFunc();
            d.DeleteFunc();
            continue;
        }
        _QANZVECTOR3* sd = s.Alloc(rows, true);
        _QANZVECTOR3* dd = d.Alloc(rows, true);
        if (!sd || !dd)
            return -1;
        std::copy(src, src + rows, sd);
        std::copy(dst, dst + rows, dd);
        m_MapWB.Get()->m_Values[k] = mapWB;
        m_MapCount = k + 1;
    }
    m_bFixed = true;
    return 0;
}

int16_t QanGDPCM::Write(QanZIniFileIO* file, const char* sectionName) const
{
    if (!m_bFixed)
        return 0;
    if (!file || !sectionName)
        return -1;
    QanZIniFileIOSection section;
    char key[64];
    int16_t r = section.SetName(sectionName);
    if (r == 0 && m_ParentMethod != 0)
        r = WriteKeyword(&section, "ParentMethod", m_ParentMethod, kCMMethod);
    if (r == 0)
        r = WriteMatrix(&section, "MatrixR", "MatrixG", "MatrixB", m_Matrix);
    if (r == 0)
        r = section.SetDouble("MatrixEstimateVal", m_MatrixEstimateVal);
    if (r == 0 && m_bUseCameraMatrix)
        r = section.SetBool("bUseCameraMatrix", true);
    if (r == 0)
        r = section.SetDouble("Gamma", m_Gamma);
    if (r == 0)
        r = WriteKeyword(&section, "CS", m_CS, kColorSpace);
    if (r == 0 && m_ID3D != 0)
        r = WriteKeyword(&section, "ID3D", m_ID3D, kID3D);
    if (r == 0 && m_ToneSpace != 0)
        r = WriteKeyword(&section, "TONESPACE", m_ToneSpace, kToneSpace);
    for (int32_t i = 0; r == 0 && i < m_ReferenceCount; ++i) {
        const QanZMatrix3* m = m_RefMatrices.GetAt(i);
        const QanZVector2* wb = m_RefWB.GetAt(i);
        const double* estimate = m_RefEstimates.GetAt(i);
        if (!m || !wb || !estimate)
            return -1;
        double stored[9];
        for (int32_t k = 0; k < 9; ++k)
            stored[k] = m->E(k);
        char g[64];
        char b[64];
        r = section.SetDouble(Key(key, sizeof key, "WBRReference", i), wb->x);
        if (r == 0)
            r = section.SetDouble(Key(key, sizeof key, "WBBReference", i), wb->y);
        if (r == 0)
            r = WriteMatrix(&section, Key(key, sizeof key, "MatrixRReference", i),
                            Key(g, sizeof g, "MatrixGReference", i), Key(b, sizeof b, "MatrixBReference", i), stored);
        if (r == 0)
            r = section.SetDouble(Key(key, sizeof key, "MatrixEstimateValReference", i), *estimate);
    }
    if (r == 0 && GetBaseWB(nullptr) == 0 && !QanZMath::IsNearZero(m_BaseKelvin)) {
        r = section.SetDouble("BaseWBR", m_BaseWBR);
        if (r == 0)
            r = section.SetDouble("BaseWBB", m_BaseWBB);
        if (r == 0)
            r = section.SetDouble("BaseKelvin", m_BaseKelvin);
        if (r == 0)
            r = section.SetDouble("DeltaBlackBody", m_DeltaBlackBody);
    }
    for (int32_t j = 0; r == 0 && j < m_SampleCount; ++j) {
        const QanZVector2* wb = m_SampleWB.GetAt(j);
        const double* kelvin = m_SampleKelvin.GetAt(j);
        const double* delta = m_SampleDelta.GetAt(j);
        if (!wb || !kelvin || !delta)
            return -1;
        const double n[4] = {wb->x, wb->y, *kelvin, *delta};
        r = section.SetDoubleArray(Key(key, sizeof key, "BaseWBReference", j), n, *delta == kNoDelta ? 3 : 4);
    }
    for (int32_t k = 0; r == 0 && k < m_MapCount; ++k) {
        const QanZBufferQANZVECTOR3* s = m_MapSrc.GetAt(k);
        const QanZBufferQANZVECTOR3* d = m_MapDst.GetAt(k);
        if (!s || !d)
            return -1;
        const int32_t n = std::min(s->GetValidCount(), d->GetValidCount());
        if (n <= 0)
            continue;
        // Written for every map with rows: a missing key would read back as (1, 1).
        const _QANZVECTOR2* wb = m_MapWB.GetAt(k);
        const double pair[2] = {wb ? wb->x : 1.0, wb ? wb->y : 1.0};
        r = section.SetDoubleArray(Key(key, sizeof key, "MapWB", k), pair, 2);
        for (int32_t row = 0; r == 0 && row < n; ++row) {
            const _QANZVECTOR3& a = s->GetData()[row];
            const _QANZVECTOR3& b = d->GetData()[row];
            const double six[6] = {a.x, a.y, a.z, b.x, b.y, b.z};
            r = section.SetDoubleArray(Key2(key, sizeof key, "MapxyY", k, row), six, 6);
        }
    }
    if (r == 0)
        r = file->SetSection(section, -1, true);
    return r;
}

bool QanGDPCM::IsEqual(const QanGDPCM& o) const
{
    if (m_bFixed != o.m_bFixed || m_ParentMethod != o.m_ParentMethod || !MatrixNear(m_Matrix, o.m_Matrix) ||
        !Near(m_MatrixEstimateVal, o.m_MatrixEstimateVal) || m_bUseCameraMatrix != o.m_bUseCameraMatrix ||
        !Near(m_Gamma, o.m_Gamma) || m_CS != o.m_CS || m_ID3D != o.m_ID3D || m_ToneSpace != o.m_ToneSpace ||
        !PairNear({m_BaseWBR, m_BaseWBB}, {o.m_BaseWBR, o.m_BaseWBB}) || !Near(m_BaseKelvin, o.m_BaseKelvin) ||
        !Near(m_DeltaBlackBody, o.m_DeltaBlackBody) || m_ReferenceCount != o.m_ReferenceCount ||
        m_SampleCount != o.m_SampleCount || m_MapCount != o.m_MapCount)
        return false;
    for (int32_t i = 0; i < m_ReferenceCount; ++i) {
        double a[9];
        double b[9];
        for (int32_t k = 0; k < 9; ++k) {
            a[k] = m_RefMatrices.GetAt(i)->E(k);
            b[k] = o.m_RefMatrices.GetAt(i)->E(k);
        }
        if (!MatrixNear(a, b) || !PairNear(*m_RefWB.GetAt(i), *o.m_RefWB.GetAt(i)) ||
            !Near(*m_RefEstimates.GetAt(i), *o.m_RefEstimates.GetAt(i)))
            return false;
    }
    for (int32_t j = 0; j < m_SampleCount; ++j) {
        if (!PairNear(*m_SampleWB.GetAt(j), *o.m_SampleWB.GetAt(j)) ||
            !Near(*m_SampleKelvin.GetAt(j), *o.m_SampleKelvin.GetAt(j)) ||
            !Near(*m_SampleDelta.GetAt(j), *o.m_SampleDelta.GetAt(j)))
            return false;
    }
    for (int32_t k = 0; k < m_MapCount; ++k) {
        if (!PairNear(*m_MapWB.GetAt(k), *o.m_MapWB.GetAt(k)))
            return false;
        const QanZBufferQANZVECTOR3& s1 = *m_MapSrc.GetAt(k);
        const QanZBufferQANZVECTOR3& s2 = *o.m_MapSrc.GetAt(k);
        const QanZBufferQANZVECTOR3& d1 = *m_MapDst.GetAt(k);
        const QanZBufferQANZVECTOR3& d2 = *o.m_MapDst.GetAt(k);
        if (!QanGDPPoints::IsEqual(s1, s2) || !QanGDPPoints::IsEqual(d1, d2))
            return false;
    }
    return true;
}
