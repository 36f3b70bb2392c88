#include "qanbasiclibs/qanz/colour/QanZColorProfile.h"

#include <cmath>

#include "qanbasiclibs/qanz/core/QanZMath.h"
#include "qanbasiclibs/qanz/math/QanZVector.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// Steepest and flattest slope of a limited gamma curve near black.
constexpr double kSlopeLimit = 16.0;
constexpr int32_t kBisectionSteps = 32;

// Each group of three within a relative 1e-10 of the identity's matching row.
bool IsIdentity(const QanZMatrix3& m)
{
    for (int32_t i = 0; i < 3; ++i) {
        const _QANZVECTOR3 group{m.E(3 * i), m.E(3 * i + 1), m.E(3 * i + 2)};
        const _QANZVECTOR3 row{i == 0 ? 1.0 : 0.0, i == 1 ? 1.0 : 0.0, i == 2 ? 1.0 : 0.0};
        if (!QanZVector3::IsNear(group, row))
            return false;
    }
    return true;
}

bool IsZeroVector(const double v[3])
{
    return QanZVector3::IsNear(_QANZVECTOR3{v[0], v[1], v[2]}, _QANZVECTOR3{0.0, 0.0, 0.0});
}

void AddMatrix(QanZCacheManKey* key, const QanZMatrix3& m)
{
    for (int32_t k = 0; k < 9; ++k)
        key->AddDouble(m.E(k));
}

bool InUse(const QanZColorNonlinear& set)
{
    return set.CnvB.GetCount() > 1 || set.CnvG.GetCount() > 1 || set.CnvR.GetCount() > 1;
}

} // namespace

// --- Construction, copy, reset ---------------------------------------------------------

QanZColorProfile::QanZColorProfile()
{
    Reset();
}

QanZColorProfile::QanZColorProfile(const QanZColorProfile& other)
{
    CopySettings(other);
    m_bCacheValid = false;
}

QanZColorProfile& QanZColorProfile::operator=(const QanZColorProfile& other)
{
    if (this != &other) {
        CopySettings(other);
        ClearConvertCache();
    }
    return *this;
}

void QanZColorProfile::CopySettings(const QanZColorProfile& other)
{
    m_Matrix = other.m_Matrix;
    for (int32_t c = 0; c < 3; ++c)
        m_Balance[c] = other.m_Balance[c];
    m_bBalanceMatrix = other.m_bBalanceMatrix;
    m_BalanceMatrix = other.m_BalanceMatrix;
    m_bNonlinearPre = other.m_bNonlinearPre;
    m_NonlinearPre = other.m_NonlinearPre;
    m_bNonlinearPost = other.m_bNonlinearPost;
    m_NonlinearPost = other.m_NonlinearPost;
    m_bNonlinearTone = other.m_bNonlinearTone;
    m_NonlinearTone = other.m_NonlinearTone;
    m_bGammaFactor = other.m_bGammaFactor;
    m_GammaFactor = other.m_GammaFactor;
    m_bNonlinearOut = other.m_bNonlinearOut;
    m_NonlinearOut = other.m_NonlinearOut;
    m_bAvgToneMode = other.m_bAvgToneMode;
    m_AvgToneCurve = other.m_AvgToneCurve;
    m_MaxValue = other.m_MaxValue;
    m_InvMaxValue = other.m_InvMaxValue;
    m_Gamma = other.m_Gamma;
    m_ClipFactor1 = other.m_ClipFactor1;
    m_ClipFactor2 = other.m_ClipFactor2;
    m_ClipLevel = other.m_ClipLevel;
    m_bClipExtended = other.m_bClipExtended;
    m_ClipFactor3 = other.m_ClipFactor3;
    m_ClipFactor4 = other.m_ClipFactor4;
    m_ToneCurve = other.m_ToneCurve;
    m_InvToneCurve = other.m_InvToneCurve;
    m_bInMatrix = other.m_bInMatrix;
    m_InMatrix = other.m_InMatrix;
    m_bOutMatrix = other.m_bOutMatrix;
    m_OutMatrix = other.m_OutMatrix;
    m_bPreMatrix = other.m_bPreMatrix;
    m_PreMatrix = other.m_PreMatrix;
    m_bPreOffset = other.m_bPreOffset;
    for (int32_t c = 0; c < 3; ++c)
        m_PreOffset[c] = other.m_PreOffset[c];
    m_bExtraMatrix = other.m_bExtraMatrix;
    m_ExtraMatrix = other.m_ExtraMatrix;
    m_NonlinearISOASA = other.m_NonlinearISOASA;
    m_NonlinearWBR = other.m_NonlinearWBR;
    m_NonlinearWBB = other.m_NonlinearWBB;
    m_NonlinearBrightness = other.m_NonlinearBrightness;
    m_bGammaSlopeLimit = other.m_bGammaSlopeLimit;
    m_Oversampling = other.m_Oversampling;
    m_OutputLevel = other.m_OutputLevel;
    m_GammaExponent = other.m_GammaExponent;
    m_bLevelByTable = other.m_bLevelByTable;
}

void QanZColorProfile::Reset()
{
    m_Gamma = 1.0;
    ResetMatrixAndBalance();
    ResetNonlinearPre();
    ResetNonlinearPost();
    ResetNonlinearTone();
    ResetGammaFactor();
    ResetNonlinearOut();
    ResetCurveAvgTone();
    m_ClipFactor1 = -1;
    m_ClipFactor2 = -1;
    m_ClipLevel = 2147483647;
    m_bClipExtended = false;
    m_ClipFactor3 = 256;
    m_ClipFactor4 = 256;
    m_MaxValue = 255.0;
    m_InvMaxValue = 1.0 / 255.0;
    ResetToneCurve();
    ResetInMatrix();
    ResetOutMatrix();
    ResetPreMatrix();
    SetExtraMatrix(QanZMatrix3::Unit());
    ClearConvertCache();
    m_NonlinearISOASA = 100.0;
    m_NonlinearWBR = 1.0;
    m_NonlinearWBB = 1.0;
    m_NonlinearBrightness = 1.0;
    m_bGammaSlopeLimit = true;
    m_Oversampling = 1;
    m_OutputLevel = -1;
    m_bLevelByTable = false;
    m_bCacheValid = false;
    m_bInMatrix = false;
    m_bOutMatrix = false;
    m_bPreMatrix = false;
    m_bPreOffset = false;
    m_bExtraMatrix = false;
}

void QanZColorProfile::ClearConvertCache()
{
    QanZSemaphoreX::ScopedExLock lock(&m_Lock, QANZ_HERE);
    m_bCacheValid = false;
    m_Cache.reset();
}

// --- Helpers ---------------------------------------------------------------------------

void QanZColorProfile::UpdateBalanceMatrix()
{
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t c = 0; c < 3; ++c)
            m_BalanceMatrix.E(3 * i + c) = m_Balance[i] * m_Matrix.E(3 * i + c);
    m_bBalanceMatrix = !IsIdentity(m_BalanceMatrix);
}

void QanZColorProfile::GiveExposure(QanZColorNonlinear* set) const
{
    set->ISOASA = m_NonlinearISOASA;
    set->PointxMax = m_MaxValue;
    set->WBR = m_NonlinearWBR;
    set->WBB = m_NonlinearWBB;
    set->Brightness = m_NonlinearBrightness;
}

int16_t QanZColorProfile::AssignSet(QanZColorNonlinear* set, bool* inUse, const QanZColorNonlinear* source,
                                    bool toneDomain)
{
    if (source) {
        *set = *source;
        if (toneDomain) {
            set->ISOASA = 100.0;
            set->PointxMax = 1.0;
            set->WBR = 1.0;
            set->WBB = 1.0;
            set->Brightness = 1.0;
        } else {
            GiveExposure(set);
        }
        *inUse = InUse(*set);
    } else {
        set->ResetCurves();
        *inUse = false;
    }
    ClearConvertCache();
    return 0;
}

void QanZColorProfile::SetMatrixFlagged(QanZMatrix3* matrix, bool* flag, const QanZMatrix3* source)
{
    *matrix = source ? *source : QanZMatrix3::Unit();
    *flag = !IsIdentity(*matrix);
}

void QanZColorProfile::RebuildInverseToneCurve()
{
    m_InvToneCurve.MakeInverse(m_ToneCurve);
}

double QanZColorProfile::GammaOf(double u, double e) const
{
    if (QanZMath::IsNear(e, 1.0))
        return u;
    const double p = std::pow(u, e);
    if (!m_bGammaSlopeLimit)
        return p;
    return e > 1.0 ? std::fmax(p, u / kSlopeLimit) : std::fmin(p, kSlopeLimit * u);
}

// --- Setters ---------------------------------------------------------------------------

int16_t QanZColorProfile::SetGamma(double gamma, double maxValue, const QanZCnvPolyLine* curve, double iso,
                                   double wbr, double wbb, double brightness)
{
    m_Gamma = gamma;
    m_MaxValue = maxValue;
    m_InvMaxValue = 1.0 / maxValue;
    if (curve)
        m_ToneCurve = *curve;
    else
        m_ToneCurve.Reset();
    RebuildInverseToneCurve();
    ClearConvertCache();
    m_NonlinearISOASA = iso;
    m_NonlinearWBR = wbr;
    m_NonlinearWBB = wbb;
    m_NonlinearBrightness = brightness;
    GiveExposure(&m_NonlinearPre);
    GiveExposure(&m_NonlinearPost);
    GiveExposure(&m_NonlinearOut);
    m_GammaExponent = m_GammaFactor / gamma;
    return 0;
}

int16_t QanZColorProfile::SetMaxValue(double maxValue)
{
    if (!QanZMath::IsNear(m_MaxValue, maxValue)) {
        m_MaxValue = maxValue;
        m_InvMaxValue = 1.0 / maxValue;
        ClearConvertCache();
    }
    m_NonlinearPre.PointxMax = m_MaxValue;
    m_NonlinearPost.PointxMax = m_MaxValue;
    m_NonlinearOut.PointxMax = m_MaxValue;
    return 0;
}

int16_t QanZColorProfile::SetToneCurve(const QanZCnvPolyLine* curve)
{
    if (curve)
        m_ToneCurve = *curve;
    else
        m_ToneCurve.Reset();
    RebuildInverseToneCurve();
    ClearConvertCache();
    return 0;
}

void QanZColorProfile::ResetToneCurve()
{
    SetToneCurve(nullptr);
}

int16_t QanZColorProfile::SetGammaValue(const double* gamma)
{
    if (!gamma)
        return -1;
    m_Gamma = *gamma;
    ClearConvertCache();
    m_GammaExponent = m_GammaFactor / m_Gamma;
    return 0;
}

int16_t QanZColorProfile::SetGammaFactor(const double* factor)
{
    if (!factor || !(*factor >= 0.0))
        return -1;
    if (QanZMath::IsNear(*factor, 1.0)) {
        m_bGammaFactor = false;
        m_GammaFactor = 1.0;
    } else {
        m_bGammaFactor = true;
        m_GammaFactor = *factor;
    }
    m_GammaExponent = m_GammaFactor / m_Gamma;
    ClearConvertCache();
    return 0;
}

void QanZColorProfile::ResetGammaFactor()
{
    m_bGammaFactor = false;
    m_GammaFactor = 1.0;
    m_GammaExponent = 1.0 / m_Gamma;
}

int16_t QanZColorProfile::SetMatrixAndBalance(const QanZMatrix3* matrix, const double* rg, const double* bg,
                                              const double* g)
{
    if (matrix)
        m_Matrix = *matrix;
    if (g) {
        const double scale = *g / m_Balance[1];
        m_Balance[2] *= scale;
        m_Balance[0] *= scale;
        m_Balance[1] = *g;
    }
    if (rg)
        m_Balance[2] = m_Balance[1] * *rg;
    if (bg)
        m_Balance[0] = m_Balance[1] * *bg;
    UpdateBalanceMatrix();
    ClearConvertCache();
    return 0;
}

void QanZColorProfile::ResetMatrixAndBalance()
{
    m_Matrix = QanZMatrix3::Unit();
    m_Balance[0] = m_Balance[1] = m_Balance[2] = 1.0;
    UpdateBalanceMatrix();
    ClearConvertCache();
}

int16_t QanZColorProfile::SetNonlinearPre(const QanZColorNonlinear* set)
{
    return AssignSet(&m_NonlinearPre, &m_bNonlinearPre, set, false);
}

int16_t QanZColorProfile::SetNonlinearPost(const QanZColorNonlinear* set)
{
    return AssignSet(&m_NonlinearPost, &m_bNonlinearPost, set, false);
}

int16_t QanZColorProfile::SetNonlinearTone(const QanZColorNonlinear* set)
{
    return AssignSet(&m_NonlinearTone, &m_bNonlinearTone, set, true);
}

int16_t QanZColorProfile::SetNonlinearOut(const QanZColorNonlinear* set)
{
    return AssignSet(&m_NonlinearOut, &m_bNonlinearOut, set, false);
}

void QanZColorProfile::ResetNonlinearPre()
{
    AssignSet(&m_NonlinearPre, &m_bNonlinearPre, nullptr, false);
}

void QanZColorProfile::ResetNonlinearPost()
{
    AssignSet(&m_NonlinearPost, &m_bNonlinearPost, nullptr, false);
}

void QanZColorProfile::ResetNonlinearTone()
{
    AssignSet(&m_NonlinearTone, &m_bNonlinearTone, nullptr, true);
}

void QanZColorProfile::ResetNonlinearOut()
{
    AssignSet(&m_NonlinearOut, &m_bNonlinearOut, nullptr, false);
}

int16_t QanZColorProfile::SetCurveAvgTone(const QanZCnvPolyLine* curve)
{
    if (curve) {
        m_AvgToneCurve = *curve;
        m_bAvgToneMode = true;
    } else {
        m_AvgToneCurve.Reset();
        m_bAvgToneMode = false;
    }
    ClearConvertCache();
    return 0;
}

void QanZColorProfile::ResetCurveAvgTone()
{
    SetCurveAvgTone(nullptr);
}

int16_t QanZColorProfile::SetInMatrix(const QanZMatrix3* matrix)
{
    SetMatrixFlagged(&m_InMatrix, &m_bInMatrix, matrix);
    ClearConvertCache();
    return 0;
}

int16_t QanZColorProfile::SetOutMatrix(const QanZMatrix3* matrix)
{
    SetMatrixFlagged(&m_OutMatrix, &m_bOutMatrix, matrix);
    ClearConvertCache();
    return 0;
}

int16_t QanZColorProfile::ResetInMatrix()
{
    return SetInMatrix(nullptr);
}

int16_t QanZColorProfile::ResetOutMatrix()
{
    return SetOutMatrix(nullptr);
}

int16_t QanZColorProfile::SetMatrix(const QanZMatrix3* in, const QanZMatrix3* out)
{
    if ((in != nullptr) != (out != nullptr)) {
        QanZMatrix3 inverse;
        const int16_t result = in ? in->Inverse(&inverse) : out->Inverse(&inverse);
        if (result != 0)
            return result;
        const QanZMatrix3 given = in ? *in : *out;
        SetInMatrix(in ? &given : &inverse);
        return SetOutMatrix(in ? &inverse : &given);
    }
    SetInMatrix(in);
    return SetOutMatrix(out);
}

void QanZColorProfile::SetPreMatrix(const QanZMatrix3& matrix, const double offset[3])
{
    m_PreMatrix = matrix;
    for (int32_t c = 0; c < 3; ++c)
        m_PreOffset[c] = offset ? offset[c] : 0.0;
    m_bPreMatrix = !IsIdentity(m_PreMatrix);
    m_bPreOffset = !IsZeroVector(m_PreOffset);
    ClearConvertCache();
}

void QanZColorProfile::ResetPreMatrix()
{
    const double zero[3] = {0.0, 0.0, 0.0};
    SetPreMatrix(QanZMatrix3::Unit(), zero);
}

void QanZColorProfile::SetExtraMatrix(const QanZMatrix3& matrix)
{
    SetMatrixFlagged(&m_ExtraMatrix, &m_bExtraMatrix, &matrix);
    ClearConvertCache();
}

int16_t QanZColorProfile::SetExposure(const double* ev)
{
    if (!ev)
        return -1;
    m_Matrix = QanZMatrix3::Unit();
    m_Balance[0] = m_Balance[1] = m_Balance[2] = std::pow(2.0, *ev);
    UpdateBalanceMatrix();
    ClearConvertCache();
    return 0;
}

int16_t QanZColorProfile::SetBalanceRatio(const double* rg, const double* bg)
{
    const double one = 1.0;
    return SetMatrixAndBalance(&QanZMatrix3::Unit(), rg, bg, &one);
}

int16_t QanZColorProfile::SetBalance(const double* r, const double* g, const double* b, double factor,
                                     bool normalise)
{
    if (!r || !g || !b)
        return -1;
    const double k = normalise ? 10.0 / (3.0 * *r + 6.0 * *g + *b) : 1.0;
    m_Matrix = QanZMatrix3::Unit();
    m_Balance[2] = k * *r * factor;
    m_Balance[1] = k * *g * factor;
    m_Balance[0] = k * *b * factor;
    UpdateBalanceMatrix();
    ClearConvertCache();
    return 0;
}

int16_t QanZColorProfile::SetMonochrome(const double* weights)
{
    static const double kDefaultWeights[3] = {1.0, 6.0, 3.0};
    const double* w = weights ? weights : kDefaultWeights;
    const double s = w[0] + w[1] + w[2];
    if (QanZMath::IsNearZero(s))
        return -1;
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t c = 0; c < 3; ++c)
            m_Matrix.E(3 * i + c) = w[i] / s;
    m_Balance[0] = m_Balance[1] = m_Balance[2] = 1.0;
    UpdateBalanceMatrix();
    ClearConvertCache();
    return 0;
}

int16_t QanZColorProfile::SetSepia(const double* weights, const double* tint)
{
    static const double kDefaultTint[3] = {56.0, 146.0, 230.0};
    const int16_t result = SetMonochrome(weights);
    if (result != 0)
        return result;
    const double* t = tint ? tint : kDefaultTint;
    const double sum = t[0] + t[1] + t[2];
    if (QanZMath::IsNearZero(sum))
        return -1;
    QanZMatrix3 diagonal;
    for (int32_t c = 0; c < 3; ++c)
        diagonal.E(4 * c) = 3.0 * t[c] / sum;
    m_Matrix = diagonal * m_Matrix;
    m_Balance[0] = m_Balance[1] = m_Balance[2] = 1.0;
    UpdateBalanceMatrix();
    ClearConvertCache();
    return 0;
}

int16_t QanZColorProfile::SetSaturation(double strength)
{
    QanZSetSmooth3Weights(&m_Matrix, strength);
    m_Balance[0] = m_Balance[1] = m_Balance[2] = 1.0;
    UpdateBalanceMatrix();
    ClearConvertCache();
    return 0;
}

int16_t QanZColorProfile::SetHueRotation(const double* degrees)
{
    if (!degrees)
        return -1;
    const double theta = *degrees * kPi / 180.0;
    // The grey axis (1, 1, 1) at unit length.
    const double n = 1.0 / std::sqrt(3.0);
    const double u0 = n, u1 = n, u2 = n;
    const double c = std::cos(theta), s = std::sin(theta), h = 1.0 - c;
    const double e[9] = {u0 * u0 * h + c,      u1 * u0 * h - u2 * s, u1 * s + u2 * u0 * h,
                         u2 * s + u1 * u0 * h, u1 * u1 * h + c,      u2 * u1 * h - u0 * s,
                         u2 * u0 * h - u1 * s, u0 * s + u2 * u1 * h, u2 * u2 * h + c};
    for (int32_t k = 0; k < 9; ++k)
        m_Matrix.E(k) = e[k];
    m_Balance[0] = m_Balance[1] = m_Balance[2] = 1.0;
    UpdateBalanceMatrix();
    ClearConvertCache();
    return 0;
}

int16_t QanZColorProfile::SetOversampling(int32_t mode, int32_t level)
{
    if (mode != 1 && mode != 16)
        return -1;
    const bool changed = mode != m_Oversampling;
    m_Oversampling = mode;
    m_OutputLevel = mode == 16 ? level : -1;
    if (changed)
        ClearConvertCache();
    return 0;
}

// --- Getters ---------------------------------------------------------------------------

int16_t QanZColorProfile::GetNonlinearPre(QanZColorNonlinear* out) const
{
    if (!out)
        return -1;
    *out = m_NonlinearPre;
    return 0;
}

int16_t QanZColorProfile::GetNonlinearPost(QanZColorNonlinear* out) const
{
    if (!out)
        return -1;
    *out = m_NonlinearPost;
    return 0;
}

int16_t QanZColorProfile::GetNonlinearTone(QanZColorNonlinear* out) const
{
    if (!out)
        return -1;
    *out = m_NonlinearTone;
    return 0;
}

int16_t QanZColorProfile::GetNonlinearOut(QanZColorNonlinear* out) const
{
    if (!out)
        return -1;
    *out = m_NonlinearOut;
    return 0;
}

QanZMatrix3* QanZColorProfile::GetInMatrix(QanZMatrix3* out) const
{
    if (out)
        *out = m_InMatrix;
    return out;
}

QanZMatrix3* QanZColorProfile::GetOutMatrix(QanZMatrix3* out) const
{
    if (out)
        *out = m_OutMatrix;
    return out;
}

int16_t QanZColorProfile::GetMatrixAndBalance(QanZMatrix3* matrix, double* rg, double* bg, double* g) const
{
    if (matrix)
        *matrix = m_Matrix;
    if (rg)
        *rg = m_Balance[2] / m_Balance[1];
    if (bg)
        *bg = m_Balance[0] / m_Balance[1];
    if (g)
        *g = m_Balance[1];
    return 0;
}

// --- Cache key -------------------------------------------------------------------------

void QanZColorProfile::MakeUpCacheKey()
{
    QanZCacheManKey key;
    AddMatrix(&key, m_Matrix);
    for (int32_t c = 0; c < 3; ++c)
        key.AddDouble(m_Balance[c]);
    if (m_bNonlinearPre)
        key.AddNonlinear(m_NonlinearPre);
    if (m_bNonlinearPost)
        key.AddNonlinear(m_NonlinearPost);
    if (m_bNonlinearTone)
        key.AddNonlinear(m_NonlinearTone);
    if (m_bGammaFactor)
        key.AddDouble(m_GammaFactor);
    if (m_bNonlinearOut)
        key.AddNonlinear(m_NonlinearOut);
    if (m_bAvgToneMode)
        key.AddKeyOf(m_AvgToneCurve);
    key.AddDouble(m_MaxValue);
    key.AddDouble(m_Gamma);
    key.AddInt(m_ClipFactor1);
    key.AddInt(m_ClipFactor2);
    key.AddInt(m_ClipLevel);
    key.AddBool(m_bClipExtended);
    if (m_bClipExtended) {
        key.AddInt(m_ClipFactor3);
        key.AddInt(m_ClipFactor4);
    }
    key.AddKeyOf(m_ToneCurve);
    if (m_bInMatrix)
        AddMatrix(&key, m_InMatrix);
    if (m_bOutMatrix)
        AddMatrix(&key, m_OutMatrix);
    if (m_bPreMatrix)
        AddMatrix(&key, m_PreMatrix);
    if (m_bPreOffset)
        for (int32_t c = 0; c < 3; ++c)
            key.AddDouble(m_PreOffset[c]);
    if (m_bExtraMatrix)
        AddMatrix(&key, m_ExtraMatrix);
    // The first, second and output sets convert at the profile's exposure, so a
    // set in use makes the converted values depend on it.
    if (m_bNonlinearPre || m_bNonlinearPost || m_bNonlinearOut) {
        key.AddDouble(m_NonlinearISOASA);
        key.AddDouble(m_NonlinearWBR);
        key.AddDouble(m_NonlinearWBB);
        key.AddDouble(m_NonlinearBrightness);
    }
    m_CacheKey = key;
}

QanZCacheManKey* QanZColorProfile::GetCacheManKey(QanZCacheManKey* key, bool withMode)
{
    if (!key)
        return key;
    if (MakeUpConvertCacheInternal(nullptr, true) == 0) {
        QanZSemaphoreX::ScopedExLock lock(&m_Lock, QANZ_HERE);
        *key = m_CacheKey;
    } else {
        // Without tables the key still names the settings.
        QanZSemaphoreX::ScopedExLock lock(&m_Lock, QANZ_HERE);
        MakeUpCacheKey();
        *key = m_CacheKey;
    }
    if (withMode) {
        key->AddBool(m_bGammaSlopeLimit);
        key->AddInt(m_Oversampling);
        key->AddInt(m_OutputLevel);
        key->AddBool(m_bLevelByTable);
    }
    return key;
}

// --- Output stage ----------------------------------------------------------------------

void QanZColorProfile::ConvertColor(const double in[3], double out[3]) const
{
    double v[3];
    for (int32_t c = 0; c < 3; ++c) {
        const double u = m_ToneCurve.Calc(in[c] * m_InvMaxValue, false);
        v[c] = std::fmin(std::fmax(u, 0.0), 1.0);
    }
    if (m_bNonlinearTone)
        m_NonlinearTone.Convert(v, v);
    for (int32_t c = 0; c < 3; ++c)
        v[c] = GammaOf(v[c], m_GammaExponent) * m_MaxValue;
    if (m_bNonlinearOut)
        m_NonlinearOut.Convert(v, v);
    for (int32_t c = 0; c < 3; ++c)
        out[c] = v[c];
}

void QanZColorProfile::FindOutputInput(const double target[3], double input[3], double tolerance) const
{
    if (tolerance < 0.0)
        tolerance = 1e-10;
    double colour[3] = {0.0, 0.0, 0.0};
    double result[3];
    for (int32_t c = 0; c < 3; ++c) {
        const double goal = target[c];
        const double near = std::fabs(goal) * 1e-10;
        colour[c] = 0.0;
        ConvertColor(colour, result);
        if (std::fabs(result[c] - goal) <= near || result[c] > goal)
            continue;
        colour[c] = m_MaxValue;
        ConvertColor(colour, result);
        if (std::fabs(result[c] - goal) <= near || result[c] < goal)
            continue;
        double low = 0.0, high = m_MaxValue;
        for (int32_t step = 0; step < kBisectionSteps; ++step) {
            colour[c] = (low + high) * 0.5;
            ConvertColor(colour, result);
            if (result[c] == goal || std::fabs(result[c] - goal) <= std::fabs(goal) * tolerance)
                break;
            if (goal > result[c])
                low = colour[c];
            else
                high = colour[c];
        }
    }
    for (int32_t c = 0; c < 3; ++c)
        input[c] = colour[c];
}

int16_t QanZColorProfile::InvertAfter(const double output[3], double working[3]) const
{
    double found[3];
    FindOutputInput(output, found, 1e-10);
    if (!m_bOutMatrix) {
        for (int32_t c = 0; c < 3; ++c)
            working[c] = found[c];
        return 0;
    }
    QanZMatrix3 inverse;
    const int16_t result = m_OutMatrix.Inverse(&inverse);
    if (result != 0)
        return result;
    for (int32_t c = 0; c < 3; ++c)
        working[c] = inverse.E(c) * found[0] + inverse.E(3 + c) * found[1] + inverse.E(6 + c) * found[2];
    return 0;
}

QanZColorProfile QanZColorProfile::Compose(const QanZColorProfile& other) const
{
    QanZColorProfile composed(*this);
    composed.m_Matrix = m_BalanceMatrix * other.m_BalanceMatrix;
    composed.m_Balance[0] = composed.m_Balance[1] = composed.m_Balance[2] = 1.0;
    composed.UpdateBalanceMatrix();
    composed.ClearConvertCache();
    return composed;
}
