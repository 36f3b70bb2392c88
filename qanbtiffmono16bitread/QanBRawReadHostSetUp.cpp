// The per-maker set-ups of the line developer's block: each turns a few
// calibration constants of its camera family (a grey reference, grey steps,
// pairs of colour patches) into gains, knee points and colour matrices. The
// constants are data, one table per family below. A family whose table lacks
// data the set-up needs (grey steps, patches, maker matrices, shading pairs)
// fills what it can and answers -1, so that no develop runs on invented values.
#include <algorithm>
#include <cmath>

#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qanz/math/QanZSpline.h"
#include "qanbtiffmono16bitread/QanBRawReadHost.h"

namespace {

constexpr int32_t kFull = 4087;

// A grey step: camera value and target value of channels 0, 1, 2 (8-bit scale).
struct ToneRecord {
    uint8_t camera[3];
    uint8_t target[3];
};

// An RGB patch on the 8-bit scale.
struct Patch {
    double v[3];
};

// Calibration constants of one camera family. Counts give the size the set-up's
// structure asks for; a null table means that data is not available.
struct CameraFamily {
    const char* name;
    double gamma;
    // Full scale, camera grey and reference white (8-bit values); fixed: gains
    // from the full scale alone.
    double fullScale;
    bool fixedGains;
    double grey[3];
    double white[3];
    int32_t toneCount;
    const ToneRecord* tone;
    int32_t sectorCount;
    const Patch* targetPatches;
    const Patch* sourcePatches;
    // A single matrix in memory order (nine values); null when none or missing.
    bool hasMatrix;
    const double* matrix;
};

constexpr Patch kWhitePatch{{236, 236, 236}};

constexpr ToneRecord kOlympusTone[] = {
    {{52, 51, 52}, {27, 27, 29}},       {{85, 85, 85}, {73, 75, 75}},       {{121, 121, 121}, {128, 128, 128}},
    {{159, 159, 159}, {175, 175, 176}}, {{200, 200, 200}, {212, 212, 213}}, {{235, 235, 237}, {235, 235, 237}},
    {{250, 250, 252}, {240, 242, 242}},
};
constexpr Patch kOlympusTarget[] = {{{147, 33, 50}},   {{190, 188, 111}}, {{97, 157, 64}},  {{80, 213, 221}},
                                    {{152, 171, 206}}, {{45, 43, 194}},   {{144, 83, 201}}};
constexpr Patch kOlympusSource[] = {{{135, 63, 49}},   {{188, 184, 135}}, {{111, 146, 96}}, {{114, 205, 222}},
                                    {{152, 171, 200}}, {{46, 64, 178}},   {{136, 108, 189}}};

constexpr double kNikonD1Matrix[9] = {1.441, -0.271, 0.029, -0.456, 1.343, -0.57, 0.015, -0.072, 1.541};
constexpr double kTorvexMatrix[9] = {1.92, -0.55, -0.16, -0.88, 1.71, -0.29, -0.04, -0.16, 1.45};
constexpr double kTorvex1Matrix[9] = {1.2976, -0.1125, -0.0202, -0.1976, 1.2135, -0.7581, -0.0999, -0.101, 1.7783};
constexpr double kMamiyaMatrix[9] = {1.4, -0.2, -0.2, -0.2, 1.4, -0.2, -0.2, -0.2, 1.4};
constexpr double kKyoceraMatrix[9] = {391 / 255.0,  -78 / 255.0, 27 / 255.0,  -110 / 255.0, 368 / 255.0,
                                      -178 / 255.0, -25 / 255.0, -34 / 255.0, 407 / 255.0};

// The families of the dispatcher. Grey steps, patches and maker matrices that
// the table leaves null are still to be supplied for those cameras.
const CameraFamily kOlympus{"Olympus", 2.2, 16383, false, {142, 220, 223}, {235, 235, 237}, 7, kOlympusTone, 7,
                            kOlympusTarget, kOlympusSource, false, nullptr};
const CameraFamily kSanyo{"Sanyo", 2.2, 3967, false, {227, 243, 162}, {237, 237, 237}, 6, nullptr, 6, nullptr,
                          nullptr, false, nullptr};
const CameraFamily kFuji{"Fuji", 1.8, 65535, false, {185, 214, 166}, {243, 244, 244}, 4, nullptr, 0, nullptr,
                         nullptr, true, nullptr};
const CameraFamily kCheez{"Cheez", 2.2, 32767, false, {234, 243, 223}, {249, 238, 237}, 2, nullptr, 7, nullptr,
                          nullptr, false, nullptr};
const CameraFamily kChinon{"Chinon", 2.2, 32767, false, {162, 185, 142}, {222, 222, 222}, 10, nullptr, 0, nullptr,
                           nullptr, false, nullptr};
const CameraFamily kChinon1{"Chinon1", 2.2, 32767, false, {146, 190, 155}, {222, 222, 222}, 10, nullptr, 0, nullptr,
                            nullptr, false, nullptr};
const CameraFamily kNikonD1{"NikonD1", 2.2, 32767, true, {}, {}, 0, nullptr, 0, nullptr, nullptr, true,
                            kNikonD1Matrix};
const CameraFamily kTorvex{"Torvex", 2.2, 65535, true, {}, {}, 0, nullptr, 0, nullptr, nullptr, true, kTorvexMatrix};
const CameraFamily kTorvex1{"Torvex1", 2.2, 4095, true, {}, {}, 0, nullptr, 0, nullptr, nullptr, true,
                            kTorvex1Matrix};
const CameraFamily kMamiya{"Mamiya", 2.1, 65535, false, {135, 150, 179}, {225, 246, 265}, 0, nullptr, 0, nullptr,
                           nullptr, true, kMamiyaMatrix};
const CameraFamily kMamiya1{"Mamiya1", 2.2, 4095, true, {}, {}, 0, nullptr, 0, nullptr, nullptr, true, nullptr};
const CameraFamily kMamiya23{"Mamiya23", 2.2, 4095, true, {}, {}, 0, nullptr, 0, nullptr, nullptr, true, nullptr};
const CameraFamily kKyocera{"Kyocera", 2.2, 4095, true, {}, {}, 0, nullptr, 0, nullptr, nullptr, true,
                            kKyoceraMatrix};
const CameraFamily kKyocera16{"Kyocera16", 2.2, 4096, true, {}, {}, 0, nullptr, 0, nullptr, nullptr, false, nullptr};

// The shading pairs of the Chinon families (32 per channel) and the Fuji inline
// tables are not available either.
constexpr int32_t kChinonShadingPairs = 32;

// A divisor that is not above 0 counts as 1.
double Divisor(double v)
{
    return v > 0.0 ? v : 1.0;
}

double Linear(double v, double gamma)
{
    return std::pow(v / 255.0, gamma);
}

int32_t Truncate(double v)
{
    if (!(v > -2147483648.0))
        return INT32_MIN;
    if (!(v < 2147483647.0))
        return INT32_MAX;
    return static_cast<int32_t>(v);
}

void MissingData(const CameraFamily& family, const char* what)
{
    QanZDebug::TracePrintf("QanBRawReadHost set-up %s: no %s for this camera family\n", family.name, what);
}

// Steps 1 to 4 of the scheme; false when the family lacks data it needs.
bool ApplyScheme(const CameraFamily& family, _QanFDevelopParam* r, double a, double b, double c)
{
    a = Divisor(a);
    b = Divisor(b);
    c = Divisor(c);
    const double g = family.gamma;
    for (int ch = 0; ch < 3; ++ch) {
        r->BlackLevel[ch] = 0;
        double gain = family.fixedGains ? family.fullScale
                                        : Linear(family.grey[ch], g) * family.fullScale / Linear(family.white[ch], g);
        gain /= a;
        if (ch == 0)
            gain /= c;
        if (ch == 2)
            gain /= b;
        r->WhiteLevel[ch] = Truncate(gain);
        r->OutputGamma[ch] = g;
    }
    bool complete = true;
    r->KneeCount = 0;
    if (family.toneCount > 0) {
        if (!family.tone) {
            MissingData(family, "grey steps");
            complete = false;
        } else {
            for (int32_t i = 0; i < family.toneCount; ++i) {
                for (int ch = 0; ch < 3; ++ch) {
                    r->Knee[ch][i][0] = Truncate(Linear(family.tone[i].camera[ch], g) * kFull);
                    r->Knee[ch][i][1] = Truncate(Linear(family.tone[i].target[ch], g) * kFull);
                }
            }
            r->KneeCount = family.toneCount;
        }
    }
    if (family.sectorCount > 0) {
        if (!family.targetPatches || !family.sourcePatches) {
            MissingData(family, "colour patches");
            complete = false;
        } else {
            const int32_t m = family.sectorCount;
            for (int32_t j = 0; j < m; ++j) {
                QanZMatrix3 p;
                QanZMatrix3 q;
                const Patch* columnsP[3] = {&kWhitePatch, &family.targetPatches[j], &family.targetPatches[(j + 1) % m]};
                const Patch* columnsQ[3] = {&kWhitePatch, &family.sourcePatches[j], &family.sourcePatches[(j + 1) % m]};
                for (int col = 0; col < 3; ++col) {
                    for (int row = 0; row < 3; ++row) {
                        p.E(3 * col + row) = Linear(columnsP[col]->v[row], g);
                        q.E(3 * col + row) = Linear(columnsQ[col]->v[row], g);
                    }
                }
                QanZMatrix3 inverse;
                if (q.Inverse(&inverse) != 0) {
                    complete = false;
                    continue;
                }
                r->RegionMatrix[j] = inverse;
                r->Matrix[j] = p * inverse;
            }
            r->MatrixCount = m;
        }
    } else if (family.hasMatrix) {
        if (!family.matrix) {
            MissingData(family, "colour matrix");
            complete = false;
        } else {
            for (int k = 0; k < 9; ++k)
                r->Matrix[0].E(k) = family.matrix[k];
            r->MatrixCount = 1;
        }
    }
    return complete;
}

// The develop choices every set-up writes unless it says otherwise.
void CommonChoices(_QanFDevelopParam* r)
{
    r->SharpLevel1 = 0;
    r->DevelopMethod = 0;
    r->RefineCount = 0;
    r->NRLevel = 3;
}

void SetWhiteLevel(_QanFDevelopParam* r, int32_t level)
{
    r->Saturation[0] = r->Saturation[1] = r->Saturation[2] = level;
}

// Sharpen amount and filter, then the noise cut (NR factor / level) and its ICR
// values.
void Detail(_QanFDevelopParam* r, int32_t sharp, int32_t filter, int32_t nrFactor, int32_t nrLevel,
            int32_t icrFactor, int32_t icrLevel)
{
    r->SharpLevel2 = sharp;
    r->SharpSize2 = filter;
    r->NoiseCutLevel = nrFactor;
    r->NoiseCutValues[0] = nrLevel;
    r->NoiseCutValues[2] = icrFactor;
    r->NoiseCutValues[3] = icrLevel;
}

// Tails A, B and C of the set-ups.
void TailA(_QanFDevelopParam* r)
{
    Detail(r, 128, 3, 100, 30, 128, 40);
    r->ClipRecover = 0;
    r->GammaBeforeDemosaic = 1.0;
    r->GammaBeforeMatrix = 1.0;
}

void TailB(_QanFDevelopParam* r)
{
    Detail(r, 128, 5, 100, 30, 128, 40);
    r->ClipRecover = 0;
}

void TailC(_QanFDevelopParam* r, int32_t sharp, int32_t icr)
{
    Detail(r, sharp, 3, 0, 30, icr, 40);
    r->ClipRecover = 0;
}

// The smart sharpening of the maker's formats: minimum 32, maximum 112, the first
// three further values given, plain sharpening in RGB, no noise cut.
void SmartDetail(_QanFDevelopParam* r, int32_t amount, int32_t e0, int32_t e1, int32_t e2, int32_t minimum,
                 int32_t maximum)
{
    r->SharpLevel2 = amount;
    r->SharpSize2 = 3;
    r->SmartSharp = minimum;
    r->SmartSharpValues[0] = maximum;
    r->SmartSharpValues[1] = e0;
    r->SmartSharpValues[2] = e1;
    r->SmartSharpValues[3] = e2;
    r->SharpInYCC = 0;
    r->NoiseCutLevel = 0;
    r->NoiseCutValues[0] = 0;
    r->NoiseCutValues[2] = 0;
    r->NoiseCutValues[3] = 0;
}

// The host's black levels, cleared first when they are not valid.
void HostBlacks(QanBRawReadHost* host, int32_t black[3])
{
    if (host && !host->m_bBlackLevelsValid) {
        for (uint16_t& level : host->m_BlackLevels)
            level = 0;
    }
    black[0] = host ? host->m_BlackLevels[3] : 0;
    black[1] = host ? host->m_BlackLevels[1] : 0;
    black[2] = host ? host->m_BlackLevels[0] : 0;
}

// Input curves (0, 0), (black, 0), (white, white) with the sample-0 curve on
// black[0] and so on; the set's exposure is the white level's.
void BlackClipCurves(_QanFDevelopParam* r, const int32_t black[3], double white)
{
    r->Nonlinear.ISOASA = 100.0;
    r->Nonlinear.PointxMax = white;
    r->Nonlinear.WBR = 1.0;
    r->Nonlinear.WBB = 1.0;
    r->Nonlinear.Brightness = 1.0;
    _QANZVECTOR2 points[3][3];
    for (int c = 0; c < 3; ++c) {
        points[c][0] = {0.0, 0.0};
        points[c][1] = {static_cast<double>(black[c]), 0.0};
        points[c][2] = {white, white};
    }
    r->Nonlinear.SetCurves(points[0], 3, points[1], 3, points[2], 3);
}

void HostToneTable(QanBRawReadHost* host, _QanFDevelopParam* r, int32_t index)
{
    if (!host || !host->m_bToneTablesLoaded || index < 0 || index > 3)
        return;
    for (int k = 0; k < 3; ++k) {
        for (int32_t i = 0; i <= kFull; ++i)
            r->ToneTable[k][i] = host->m_ToneTables[index][i];
    }
    r->UseToneTable = 1;
}

} // namespace

int16_t QanBRawReadHost::SetUpDevelopParam(QanBRawReadHost* host, _QanFDevelopParam* record, double a, double b,
                                           double c, int32_t colourFlag, int32_t toneIndex, int32_t makerCode)
{
    if (!record)
        return -1;
    record->GainSample2 = b;
    record->GainSample0 = c;
    record->Gain = a;
    switch (makerCode) {
    case kMakerNikonD1:
        return SetUpNikonD1(host, record, a, b, c);
    case kMakerFuji:
        return SetUpFuji(host, record, a, b, c);
    case kMakerTorvex:
        return SetUpTorvex(host, record, a, b, c);
    case kMakerTorvex1:
        return SetUpTorvex1(host, record, a, b, c);
    case kMakerTorvexVXR:
        return SetUpTorvexVXR(host, record, a, b, c);
    case kMakerMamiya:
        return SetUpMamiya(host, record, a, b, c);
    case kMakerMamiya1:
        return SetUpMamiya1(host, record, a, b, c);
    case kMakerMamiya2:
    case kMakerMamiya3:
        return SetUpMamiya23(host, record, a, b, c);
    case kMakerOlympus:
        return SetUpOlympus(host, record, a, b * 1.588, c * 0.646);
    case kMakerOlympusORF:
        return SetUpOlympusORF(host, record, a, b, c, toneIndex);
    case kMakerKyocera:
    case kMakerKyoceraCalibration:
        return SetUpKyocera(host, record, a, b, c, colourFlag, toneIndex);
    case kMakerKyocera16:
    case kMakerKyocera16Def:
        return SetUpKyocera16(host, record, a, b, c);
    case kMakerSanyo:
        return SetUpSanyo(host, record, a, b, c);
    case kMakerCheez:
        return SetUpCheez(host, record, a, b, c);
    case kMakerChinon:
        return SetUpChinon(host, record, a, b, c);
    case kMakerChinon1:
        return SetUpChinon1(host, record, a, b, c);
    case kMakerPanasonic0:
        return SetUpPanasonic0(host, record, a, b, c);
    case kMakerRGB:
        for (int ch = 0; ch < 3; ++ch) {
            record->BlackLevel[ch] = 0;
            record->WhiteLevel[ch] = kFull;
            record->OutputGamma[ch] = 2.2;
        }
        CommonChoices(record);
        return 0;
    default:
        return -1;
    }
}

int16_t QanBRawReadHost::SetUpOlympus(QanBRawReadHost*, _QanFDevelopParam* r, double a, double b, double c)
{
    const bool complete = ApplyScheme(kOlympus, r, a, b, c);
    CommonChoices(r);
    TailA(r);
    return complete ? 0 : -1;
}

int16_t QanBRawReadHost::SetUpSanyo(QanBRawReadHost*, _QanFDevelopParam* r, double a, double b, double c)
{
    const bool complete = ApplyScheme(kSanyo, r, a, b, c);
    CommonChoices(r);
    SetWhiteLevel(r, 3711);
    r->TMC.TMCDir = 1;
    r->TMC.TMCFact = 25;
    TailB(r);
    return complete ? 0 : -1;
}

int16_t QanBRawReadHost::SetUpFuji(QanBRawReadHost*, _QanFDevelopParam* r, double a, double b, double c)
{
    const bool complete = ApplyScheme(kFuji, r, a, b, c);
    CommonChoices(r);
    Detail(r, 128, 7, 150, 20, 128, 40);
    return complete ? 0 : -1;
}

int16_t QanBRawReadHost::SetUpCheez(QanBRawReadHost*, _QanFDevelopParam* r, double a, double b, double c)
{
    const bool complete = ApplyScheme(kCheez, r, a, b, c);
    CommonChoices(r);
    SetWhiteLevel(r, 32384);
    Detail(r, 140, 5, 100, 64, 144, 50);
    // Tone tables from a spline through five points, then taken through gamma 2.2.
    const double xs[5] = {0, 32 * 4087.0 / 255, 128 * 4087.0 / 255, 240 * 4087.0 / 255, 4087};
    const double ys[5] = {0, 20, 128, 240, 255};
    QanZSpline2 spline;
    if (spline.SetCurve(5, xs, ys, 1.0, 0) > 0) {
        double x = 0.0;
        double y = 0.0;
        for (bool more = spline.GetFirst(&x, &y); more; more = spline.GetNext(&x, &y)) {
            if (x < 0.0 || x > kFull)
                continue;
            const double v = std::clamp(y / 255.0, 0.0, 1.0);
            for (int k = 0; k < 3; ++k)
                r->ToneTable[k][static_cast<int32_t>(x)] = static_cast<uint16_t>(v * kFull);
        }
        for (int k = 0; k < 3; ++k) {
            for (int32_t i = 0; i <= kFull; ++i) {
                const int32_t j = static_cast<int32_t>(std::pow(i / 4087.0, 1 / 2.2) * kFull);
                r->ToneTable[k][i] = static_cast<uint16_t>(std::pow(r->ToneTable[k][j] / 4087.0, 2.2) * kFull);
            }
        }
    }
    r->UseToneTable = 0;
    return complete ? 0 : -1;
}

namespace {

int16_t ChinonSetUp(const CameraFamily& family, _QanFDevelopParam* r, double a, double b, double c)
{
    bool complete = ApplyScheme(family, r, a, b, c);
    CommonChoices(r);
    r->MatrixCount = 0;
    r->RowFactorA = 0.997;
    r->RowFactorB = 1.004;
    Detail(r, 0, 5, 144, 30, 128, 50);
    // The 32 shading pairs per channel belong with the grey steps.
    MissingData(family, "shading pairs");
    for (int k = 0; k < 3; ++k)
        r->ST.Count[k] = 0;
    static_assert(kChinonShadingPairs <= _QanFDevelopSTParam::kMaxPairs, "the shading table holds the pairs");
    complete = false;
    return complete ? 0 : -1;
}

} // namespace

int16_t QanBRawReadHost::SetUpChinon(QanBRawReadHost*, _QanFDevelopParam* r, double a, double b, double c)
{
    return ChinonSetUp(kChinon, r, a, b, c);
}

int16_t QanBRawReadHost::SetUpChinon1(QanBRawReadHost*, _QanFDevelopParam* r, double a, double b, double c)
{
    return ChinonSetUp(kChinon1, r, a, b, c);
}

int16_t QanBRawReadHost::SetUpNikonD1(QanBRawReadHost* host, _QanFDevelopParam* r, double a, double b, double c)
{
    ApplyScheme(kNikonD1, r, a, b, c);
    if (host && host->m_bMatricesLoaded)
        r->Matrix[0] = host->m_Matrices[0];
    CommonChoices(r);
    SetWhiteLevel(r, 32767);
    r->DevelopFactor = 50;
    SmartDetail(r, 768, 0, 64, 200, 2, 4);
    r->ClipRecover = 0;
    return 0;
}

int16_t QanBRawReadHost::SetUpTorvex(QanBRawReadHost*, _QanFDevelopParam* r, double a, double b, double c)
{
    ApplyScheme(kTorvex, r, a, b, c);
    CommonChoices(r);
    SetWhiteLevel(r, 65535);
    TailC(r, 0, 128);
    return 0;
}

int16_t QanBRawReadHost::SetUpTorvex1(QanBRawReadHost*, _QanFDevelopParam* r, double a, double b, double c)
{
    ApplyScheme(kTorvex1, r, a, b, c);
    CommonChoices(r);
    SetWhiteLevel(r, 3965);
    TailC(r, 128, 128);
    return 0;
}

int16_t QanBRawReadHost::SetUpMamiya(QanBRawReadHost*, _QanFDevelopParam* r, double a, double b, double c)
{
    ApplyScheme(kMamiya, r, a, b, c);
    CommonChoices(r);
    r->NRLevel = 2;
    return 0;
}

int16_t QanBRawReadHost::SetUpMamiya1(QanBRawReadHost*, _QanFDevelopParam* r, double a, double b, double c)
{
    const bool complete = ApplyScheme(kMamiya1, r, a, b, c);
    CommonChoices(r);
    SetWhiteLevel(r, 4095);
    r->DevelopFactor = 300;
    r->DevelopOption = 1;
    TailC(r, 0, 0);
    return complete ? 0 : -1;
}

int16_t QanBRawReadHost::SetUpMamiya23(QanBRawReadHost*, _QanFDevelopParam* r, double a, double b, double c)
{
    const bool complete = ApplyScheme(kMamiya23, r, a, b, c);
    CommonChoices(r);
    SetWhiteLevel(r, 4095);
    r->DevelopMethod = 4;
    r->DevelopFactor = 200;
    r->DirectionFactor = 150;
    r->DevelopOption = 1;
    TailC(r, 0, 0);
    return complete ? 0 : -1;
}

int16_t QanBRawReadHost::SetUpKyocera(QanBRawReadHost* host, _QanFDevelopParam* r, double a, double b, double c,
                                      int32_t colourFlag, int32_t toneIndex)
{
    ApplyScheme(kKyocera, r, a, b, c);
    if (host && host->m_bMatricesLoaded)
        r->Matrix[0] = host->m_Matrices[colourFlag == 1 ? 1 : 0];
    CommonChoices(r);
    SetWhiteLevel(r, 4095);
    HostToneTable(host, r, toneIndex);
    Detail(r, 64, 3, 100, 30, 128, 40);
    return 0;
}

int16_t QanBRawReadHost::SetUpKyocera16(QanBRawReadHost*, _QanFDevelopParam* r, double a, double b, double c)
{
    ApplyScheme(kKyocera16, r, a, b, c);
    CommonChoices(r);
    Detail(r, 75, 5, 100, 30, 128, 40);
    return 0;
}

int16_t QanBRawReadHost::SetUpOlympusORF(QanBRawReadHost* host, _QanFDevelopParam* r, double a, double b, double c,
                                         int32_t)
{
    a = Divisor(a);
    b = Divisor(b);
    c = Divisor(c);
    int32_t black[3];
    HostBlacks(host, black);
    const int32_t white = host ? host->m_WhiteLevel : 4095;
    for (int ch = 0; ch < 3; ++ch) {
        r->BlackLevel[ch] = black[ch];
        double gain = (white - black[ch]) / a;
        if (ch == 0)
            gain /= c;
        if (ch == 2)
            gain /= b;
        r->WhiteLevel[ch] = Truncate(gain + black[ch]);
        r->OutputGamma[ch] = 2.2;
    }
    SetWhiteLevel(r, white);
    r->MatrixCount = 1;
    if (host && host->m_bMatricesLoaded) {
        r->Matrix[0] = host->m_Matrices[0];
    } else {
        for (int k = 0; k < 9; ++k)
            r->Matrix[0].E(k) = kKyoceraMatrix[k];
    }
    CommonChoices(r);
    r->DevelopFactor = 300;
    r->DevelopOption = 1;
    SmartDetail(r, 346, 0, 64, 200, 32, 112);
    r->ClipRecover = 0;
    // The four 1024-entry maker tone curves of this family are not available.
    MissingData(kOlympus, "ORF tone curves");
    return -1;
}

int16_t QanBRawReadHost::SetUpTorvexVXR(QanBRawReadHost* host, _QanFDevelopParam* r, double a, double b, double c)
{
    for (int ch = 0; ch < 3; ++ch)
        r->OutputGamma[ch] = 1.0;
    r->MatrixCount = 1;
    for (int k = 0; k < 9; ++k)
        r->Matrix[0].E(k) = kTorvex1Matrix[k];
    int32_t black[3];
    HostBlacks(host, black);
    BlackClipCurves(r, black, 4095.0);
    r->GainSample2 = b;
    r->GainSample0 = c;
    r->Gain = a;
    CommonChoices(r);
    SetWhiteLevel(r, 4095);
    HostToneTable(host, r, 0);
    SmartDetail(r, 346, 128, 64, 200, 32, 112);
    r->ClipRecover = 1;
    return 0;
}

int16_t QanBRawReadHost::SetUpPanasonic0(QanBRawReadHost* host, _QanFDevelopParam* r, double a, double b, double c)
{
    for (int ch = 0; ch < 3; ++ch)
        r->OutputGamma[ch] = 2.2;
    r->MatrixCount = 1;
    for (int k = 0; k < 9; ++k)
        r->Matrix[0].E(k) = kTorvex1Matrix[k];
    int32_t black[3];
    HostBlacks(host, black);
    BlackClipCurves(r, black, 1023.0);
    r->GainSample2 = b;
    r->GainSample0 = c;
    r->Gain = a;
    CommonChoices(r);
    SetWhiteLevel(r, 1023);
    r->DevelopOption = 1;
    SmartDetail(r, 346, 0, 64, 200, 32, 112);
    r->ClipRecover = 1;
    return 0;
}
