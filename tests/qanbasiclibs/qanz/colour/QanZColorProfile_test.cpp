#include "qanbasiclibs/qanz/colour/QanZColorProfile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

QanZCnvPolyLine Curve(const std::vector<_QANZVECTOR2>& points)
{
    QanZCnvPolyLine c;
    EXPECT_EQ(c.SetPoints(points.data(), static_cast<int32_t>(points.size()), true), 0);
    return c;
}

QanZColorNonlinear SetWithGreenCurve()
{
    QanZColorNonlinear set;
    set.CnvG = Curve({{0, 0}, {0.5, 0.7}, {1, 1}});
    return set;
}

QanZMatrix3 Matrix(std::initializer_list<double> e)
{
    QanZMatrix3 m;
    int32_t k = 0;
    for (double v : e)
        m.E(k++) = v;
    return m;
}

bool IsUnit(const QanZMatrix3& m)
{
    for (int32_t k = 0; k < 9; ++k)
        if (m.E(k) != (k % 4 == 0 ? 1.0 : 0.0))
            return false;
    return true;
}

uint64_t KeyOf(QanZColorProfile& profile, bool withMode = false)
{
    QanZCacheManKey key;
    profile.GetCacheManKey(&key, withMode);
    return key.GetValue();
}

// output c = Σ_i in_i · m[3i + c].
void Apply(const QanZMatrix3& m, const double in[3], double out[3])
{
    for (int c = 0; c < 3; ++c)
        out[c] = in[0] * m.E(c) + in[1] * m.E(3 + c) + in[2] * m.E(6 + c);
}

} // namespace

TEST(QanZColorProfile, NewProfile)
{
    QanZColorProfile p;
    EXPECT_TRUE(IsUnit(p.m_Matrix));
    EXPECT_TRUE(IsUnit(p.m_BalanceMatrix));
    EXPECT_FALSE(p.m_bBalanceMatrix);
    EXPECT_TRUE(IsUnit(p.m_InMatrix) && IsUnit(p.m_OutMatrix) && IsUnit(p.m_PreMatrix) && IsUnit(p.m_ExtraMatrix));
    EXPECT_FALSE(p.m_bInMatrix || p.m_bOutMatrix || p.m_bPreMatrix || p.m_bPreOffset || p.m_bExtraMatrix);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(p.m_Balance[c], 1.0);
        EXPECT_EQ(p.m_PreOffset[c], 0.0);
    }
    EXPECT_EQ(p.m_Gamma, 1.0);
    EXPECT_EQ(p.m_GammaExponent, 1.0);
    EXPECT_EQ(p.m_MaxValue, 255.0);
    EXPECT_EQ(p.m_InvMaxValue, 1.0 / 255.0);
    EXPECT_FALSE(p.m_bNonlinearPre || p.m_bNonlinearPost || p.m_bNonlinearTone || p.m_bNonlinearOut);
    EXPECT_FALSE(p.m_bGammaFactor || p.m_bAvgToneMode || p.m_bClipExtended || p.m_bLevelByTable);
    EXPECT_EQ(p.m_ClipFactor1, -1);
    EXPECT_EQ(p.m_ClipFactor2, -1);
    EXPECT_EQ(p.m_ClipLevel, 2147483647);
    EXPECT_EQ(p.m_ClipFactor3, 256);
    EXPECT_EQ(p.m_ClipFactor4, 256);
    EXPECT_EQ(p.m_NonlinearISOASA, 100.0);
    EXPECT_EQ(p.m_NonlinearBrightness, 1.0);
    EXPECT_TRUE(p.m_bGammaSlopeLimit);
    EXPECT_EQ(p.m_Oversampling, 1);
    EXPECT_EQ(p.m_OutputLevel, -1);
    EXPECT_FALSE(p.m_bCacheValid);
}

// Every setting changed through its setter (or field, as the chain's front and
// back ends write the clip fields) empties a built cache and gives another key;
// equal settings give equal keys.
TEST(QanZColorProfile, EveryChangeEmptiesTheCacheAndChangesTheKey)
{
    const QanZMatrix3 tilt = Matrix({1.1, 0.0, -0.1, 0.05, 0.9, 0.05, -0.1, 0.0, 1.1});
    const QanZCnvPolyLine tone = Curve({{0, 0}, {0.5, 0.6}, {1, 1}});
    const QanZColorNonlinear set = SetWithGreenCurve();
    const double half = 0.5, two = 2.0, one = 1.0, ev = 1.0, deg = 30.0;
    const double offset[3] = {0.01, 0, 0};
    struct Case {
        const char* name;
        std::function<void(QanZColorProfile&)> change;
    };
    const Case cases[] = {
        {"SetGamma", [&](QanZColorProfile& p) { p.SetGamma(2.2, 255, nullptr, 100, 1, 1, 1); }},
        {"SetGamma with curve", [&](QanZColorProfile& p) { p.SetGamma(1, 255, &tone, 100, 1, 1, 1); }},
        {"SetMaxValue", [&](QanZColorProfile& p) { p.SetMaxValue(4095); }},
        {"SetToneCurve", [&](QanZColorProfile& p) { p.SetToneCurve(&tone); }},
        {"SetGammaValue", [&](QanZColorProfile& p) { p.SetGammaValue(&two); }},
        {"SetGammaFactor", [&](QanZColorProfile& p) { p.SetGammaFactor(&half); }},
        {"SetMatrixAndBalance", [&](QanZColorProfile& p) { p.SetMatrixAndBalance(&tilt, nullptr, nullptr, nullptr); }},
        {"balance ratio", [&](QanZColorProfile& p) { p.SetBalanceRatio(&two, &half); }},
        {"SetNonlinearPre", [&](QanZColorProfile& p) { p.SetNonlinearPre(&set); }},
        {"SetNonlinearPost", [&](QanZColorProfile& p) { p.SetNonlinearPost(&set); }},
        {"SetNonlinearTone", [&](QanZColorProfile& p) { p.SetNonlinearTone(&set); }},
        {"SetNonlinearOut", [&](QanZColorProfile& p) { p.SetNonlinearOut(&set); }},
        {"SetCurveAvgTone", [&](QanZColorProfile& p) { p.SetCurveAvgTone(&tone); }},
        {"SetInMatrix", [&](QanZColorProfile& p) { p.SetInMatrix(&tilt); }},
        {"SetOutMatrix", [&](QanZColorProfile& p) { p.SetOutMatrix(&tilt); }},
        {"SetMatrix", [&](QanZColorProfile& p) { p.SetMatrix(&tilt, nullptr); }},
        {"SetPreMatrix", [&](QanZColorProfile& p) { p.SetPreMatrix(tilt, offset); }},
        {"SetPreMatrix offset only", [&](QanZColorProfile& p) { p.SetPreMatrix(QanZMatrix3::Unit(), offset); }},
        {"SetExtraMatrix", [&](QanZColorProfile& p) { p.SetExtraMatrix(tilt); }},
        {"SetExposure", [&](QanZColorProfile& p) { p.SetExposure(&ev); }},
        {"SetBalance", [&](QanZColorProfile& p) { p.SetBalance(&two, &one, &half, 1.0, true); }},
        {"SetMonochrome", [&](QanZColorProfile& p) { p.SetMonochrome(nullptr); }},
        {"SetSepia", [&](QanZColorProfile& p) { p.SetSepia(nullptr, nullptr); }},
        {"SetSaturation", [&](QanZColorProfile& p) { p.SetSaturation(0.5); }},
        {"SetHueRotation", [&](QanZColorProfile& p) { p.SetHueRotation(&deg); }},
        {"clip factors", [&](QanZColorProfile& p) {
             p.m_ClipFactor1 = 200;
             p.ClearConvertCache();
         }},
        {"extended clip", [&](QanZColorProfile& p) {
             p.m_bClipExtended = true;
             p.ClearConvertCache();
         }},
    };
    QanZColorProfile fresh;
    const uint64_t freshKey = KeyOf(fresh);
    for (const Case& k : cases) {
        QanZColorProfile p;
        EXPECT_EQ(KeyOf(p), freshKey) << k.name;
        p.m_bCacheValid = true; // as after a build
        k.change(p);
        EXPECT_FALSE(p.m_bCacheValid) << k.name;
        const uint64_t changed = KeyOf(p);
        EXPECT_NE(changed, freshKey) << k.name;
        // A copy keys the same; a reset returns to the new profile's key.
        QanZColorProfile copy(p);
        EXPECT_EQ(KeyOf(copy), changed) << k.name;
        p.m_bCacheValid = true;
        p.Reset();
        EXPECT_FALSE(p.m_bCacheValid) << k.name;
        EXPECT_EQ(KeyOf(p), freshKey) << k.name;
    }
}

TEST(QanZColorProfile, ModeValuesEnterOnlyTheKeyWithMode)
{
    QanZColorProfile a;
    QanZColorProfile b;
    b.m_bGammaSlopeLimit = false;
    EXPECT_EQ(KeyOf(a), KeyOf(b));
    EXPECT_NE(KeyOf(a, true), KeyOf(b, true));
    QanZColorProfile c;
    ASSERT_EQ(c.SetOversampling(16, 128), 0);
    EXPECT_EQ(KeyOf(a), KeyOf(c));
    EXPECT_NE(KeyOf(a, true), KeyOf(c, true));
    // The set values do not enter the key while no set uses them.
    QanZColorProfile d;
    d.SetGamma(1, 255, nullptr, 400, 2, 3, 0.5);
    EXPECT_EQ(KeyOf(a), KeyOf(d));
}

TEST(QanZColorProfile, SetsInUseKeyTheExposureTheyConvertAt)
{
    const QanZColorNonlinear set = SetWithGreenCurve();
    QanZColorProfile a;
    a.SetNonlinearPre(&set);
    QanZColorProfile b(a);
    b.SetGamma(1, 255, nullptr, 400, 1, 1, 1);
    // b's first set now converts at ISO 400: another conversion (200 falls on
    // the curve's second piece at ISO 100, on its first at ISO 400), another key.
    double in[3] = {0, 200, 0}, outA[3], outB[3];
    a.m_NonlinearPre.Convert(in, outA);
    b.m_NonlinearPre.Convert(in, outB);
    EXPECT_NE(outA[1], outB[1]);
    EXPECT_NE(KeyOf(a), KeyOf(b));
}

TEST(QanZColorProfile, CopyAndAssignmentKeepSettingsAndStartWithAnEmptyCache)
{
    QanZColorProfile p;
    const QanZCnvPolyLine tone = Curve({{0, 0}, {0.25, 0.5}, {1, 1}});
    const QanZColorNonlinear set = SetWithGreenCurve();
    const double rg = 1.8, bg = 1.3;
    p.SetGamma(2.2, 4095, &tone, 200, 1.5, 1.25, 2);
    p.SetNonlinearOut(&set);
    p.SetBalanceRatio(&rg, &bg);
    p.SetOversampling(16, 1000);
    p.m_bLevelByTable = true;
    p.m_ClipFactor1 = 300;
    p.m_bCacheValid = true;

    const QanZColorProfile copy(p);
    EXPECT_FALSE(copy.m_bCacheValid);
    QanZColorProfile assigned;
    assigned.m_bCacheValid = true;
    assigned = p;
    EXPECT_FALSE(assigned.m_bCacheValid);
    for (const QanZColorProfile* q : {&copy, static_cast<const QanZColorProfile*>(&assigned)}) {
        EXPECT_EQ(q->m_Gamma, 2.2);
        EXPECT_EQ(q->m_MaxValue, 4095);
        EXPECT_EQ(q->m_GammaExponent, 1.0 / 2.2);
        EXPECT_TRUE(QanZCnvPolyLine::IsEqual(q->m_ToneCurve, tone));
        EXPECT_EQ(q->m_ToneCurve.GetCacheManKey(), tone.GetCacheManKey());
        EXPECT_EQ(q->m_InvToneCurve.GetCount(), 3);
        EXPECT_TRUE(q->m_bNonlinearOut);
        EXPECT_EQ(q->m_NonlinearOut.ISOASA, 200);
        EXPECT_EQ(q->m_NonlinearOut.PointxMax, 4095);
        EXPECT_EQ(q->m_NonlinearWBR, 1.5);
        EXPECT_EQ(q->m_Balance[2], 1.8);
        EXPECT_TRUE(q->m_bBalanceMatrix);
        EXPECT_EQ(q->m_Oversampling, 16);
        EXPECT_EQ(q->m_OutputLevel, 1000);
        EXPECT_TRUE(q->m_bLevelByTable);
        EXPECT_EQ(q->m_ClipFactor1, 300);
    }
    EXPECT_EQ(KeyOf(assigned, true), KeyOf(p, true));
}

TEST(QanZColorProfile, SetMaxValue)
{
    QanZColorProfile p;
    const QanZColorNonlinear set = SetWithGreenCurve();
    p.SetNonlinearPre(&set);
    p.SetNonlinearTone(&set);
    p.m_bCacheValid = true;
    ASSERT_EQ(p.SetMaxValue(255.0 * (1 + 1e-12)), 0);
    EXPECT_TRUE(p.m_bCacheValid);
    EXPECT_EQ(p.m_MaxValue, 255);
    ASSERT_EQ(p.SetMaxValue(4095), 0);
    EXPECT_FALSE(p.m_bCacheValid);
    EXPECT_EQ(p.m_InvMaxValue, 1.0 / 4095);
    EXPECT_EQ(p.m_NonlinearPre.PointxMax, 4095);
    EXPECT_EQ(p.m_NonlinearPost.PointxMax, 4095);
    EXPECT_EQ(p.m_NonlinearOut.PointxMax, 4095);
    EXPECT_EQ(p.m_NonlinearTone.PointxMax, 1);
}

TEST(QanZColorProfile, GammaFactor)
{
    QanZColorProfile p;
    const double gamma = 2.2;
    p.SetGammaValue(&gamma);
    const struct {
        double factor;
        int16_t status;
        bool flag;
        double stored;
    } cases[] = {{1.00000000001, 0, false, 1.0}, {0.5, 0, true, 0.5}, {-0.1, -1, true, 0.5}, {NAN, -1, true, 0.5}};
    for (const auto& k : cases) {
        EXPECT_EQ(p.SetGammaFactor(&k.factor), k.status) << k.factor;
        EXPECT_EQ(p.m_bGammaFactor, k.flag) << k.factor;
        EXPECT_EQ(p.GetGammaFactor(), k.stored) << k.factor;
        EXPECT_DOUBLE_EQ(p.m_GammaExponent, k.stored / 2.2) << k.factor;
    }
}

TEST(QanZColorProfile, MatrixAndBalance)
{
    QanZColorProfile p;
    const double g = 2, rg = 1.5, bg = 0.5;
    const QanZMatrix3 m = Matrix({0.8, 0.1, 0.1, 0.2, 0.7, 0.1, 0.0, 0.3, 0.7});
    ASSERT_EQ(p.SetMatrixAndBalance(&m, &rg, &bg, &g), 0);
    EXPECT_EQ(p.m_Balance[1], 2);
    EXPECT_EQ(p.m_Balance[2], 3);
    EXPECT_EQ(p.m_Balance[0], 1);
    // Gains act on the input: input i's group times gain i.
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_DOUBLE_EQ(p.m_BalanceMatrix.E(3 * i + c), p.m_Balance[i] * m.E(3 * i + c));
    // A new G gain rescales R and B with it.
    const double g4 = 4;
    p.SetMatrixAndBalance(nullptr, nullptr, nullptr, &g4);
    EXPECT_EQ(p.m_Balance[2], 6);
    EXPECT_EQ(p.m_Balance[0], 2);
    QanZMatrix3 out;
    double outRg = 0, outBg = 0, outG = 0;
    EXPECT_EQ(p.GetMatrixAndBalance(&out, &outRg, &outBg, &outG), 0);
    EXPECT_EQ(outRg, 1.5);
    EXPECT_EQ(outBg, 0.5);
    EXPECT_EQ(outG, 4);
    EXPECT_EQ(out.E(1), 0.1);

    // Exposure: identity matrix, gains 2^ev.
    const double ev = -1;
    p.SetExposure(&ev);
    EXPECT_TRUE(IsUnit(p.m_Matrix));
    EXPECT_EQ(p.m_Balance[0], 0.5);
    EXPECT_TRUE(p.m_bBalanceMatrix);
}

TEST(QanZColorProfile, BalanceNormalisedToUnitLuminance)
{
    QanZColorProfile p;
    const double r = 2, g = 1, b = 1.5;
    ASSERT_EQ(p.SetBalance(&r, &g, &b, 1.0, true), 0);
    const double k = 10.0 / (6 + 6 + 1.5);
    EXPECT_DOUBLE_EQ(p.m_Balance[2], 2 * k);
    EXPECT_DOUBLE_EQ(p.m_Balance[1], k);
    EXPECT_DOUBLE_EQ(p.m_Balance[0], 1.5 * k);
    EXPECT_NEAR(0.3 * p.m_Balance[2] + 0.6 * p.m_Balance[1] + 0.1 * p.m_Balance[0], 1.0, 1e-15);
    p.SetBalance(&r, &g, &b, 3.0, false);
    EXPECT_EQ(p.m_Balance[2], 6);
}

TEST(QanZColorProfile, MonochromeAndSepia)
{
    const double in[3] = {10, 50, 200}; // B, G, R
    const double grey = 0.1 * 10 + 0.6 * 50 + 0.3 * 200;
    double out[3];
    QanZColorProfile p;
    ASSERT_EQ(p.SetMonochrome(nullptr), 0);
    Apply(p.m_BalanceMatrix, in, out);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(out[c], grey, 1e-12);

    ASSERT_EQ(p.SetSepia(nullptr, nullptr), 0);
    Apply(p.m_BalanceMatrix, in, out);
    EXPECT_NEAR(out[0], grey * 168 / 432, 1e-12);
    EXPECT_NEAR(out[1], grey * 438 / 432, 1e-12);
    EXPECT_NEAR(out[2], grey * 690 / 432, 1e-12);

    const double zeroSum[3] = {1, -1, 0};
    QanZColorProfile q;
    const QanZMatrix3 before = q.m_Matrix;
    EXPECT_EQ(q.SetMonochrome(zeroSum), -1);
    EXPECT_TRUE(IsUnit(before) && IsUnit(q.m_Matrix));
    // A zero tint keeps the monochrome matrix set before it.
    EXPECT_EQ(q.SetSepia(nullptr, zeroSum), -1);
    Apply(q.m_Matrix, in, out);
    EXPECT_NEAR(out[2], grey, 1e-12);
}

TEST(QanZColorProfile, SaturationAndHueRotation)
{
    QanZColorProfile p;
    p.SetSaturation(0);
    for (int k = 0; k < 9; ++k)
        EXPECT_NEAR(p.m_Matrix.E(k), 1.0 / 3, 1e-15);
    p.SetSaturation(1);
    EXPECT_TRUE(IsUnit(p.m_Matrix));
    EXPECT_FALSE(p.m_bBalanceMatrix);

    // Rotation about the grey axis keeps greys and, by 120°, moves each primary
    // onto the next.
    const double deg = 120;
    p.SetHueRotation(&deg);
    const double grey[3] = {7, 7, 7};
    double out[3];
    Apply(p.m_Matrix, grey, out);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(out[c], 7, 1e-12);
    const double blue[3] = {1, 0, 0};
    Apply(p.m_Matrix, blue, out);
    EXPECT_NEAR(out[0], 0, 1e-12);
    EXPECT_NEAR(out[1] + out[2], 1, 1e-12);
    EXPECT_NEAR(std::fmax(out[1], out[2]), 1, 1e-12);
}

TEST(QanZColorProfile, SetMatrixDerivesTheMissingInverse)
{
    const QanZMatrix3 m = Matrix({2, 0, 0, 0, 4, 0, 1, 0, 8});
    QanZColorProfile p;
    ASSERT_EQ(p.SetMatrix(&m, nullptr), 0);
    QanZMatrix3 in, out;
    p.GetInMatrix(&in);
    p.GetOutMatrix(&out);
    const QanZMatrix3 product = out * in;
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(in.E(k), m.E(k));
        EXPECT_NEAR(product.E(k), k % 4 == 0 ? 1.0 : 0.0, 1e-15);
    }
    EXPECT_TRUE(p.m_bInMatrix && p.m_bOutMatrix);
    // The maker-note form: only the out-matrix given.
    QanZColorProfile q;
    ASSERT_EQ(q.SetMatrix(nullptr, &m), 0);
    EXPECT_EQ(q.m_OutMatrix.E(6), 1);
    EXPECT_NEAR(q.m_InMatrix.E(0), 0.5, 1e-15);

    const QanZMatrix3 singular = Matrix({1, 1, 4, 2, 2, 5, 3, 3, 6});
    p.m_bCacheValid = true;
    EXPECT_EQ(p.SetMatrix(&singular, nullptr), -10101);
    EXPECT_TRUE(p.m_bCacheValid);
    EXPECT_EQ(p.m_InMatrix.E(0), 2);
    EXPECT_NEAR(p.m_OutMatrix.E(0), 0.5, 1e-15);
    // Neither: both identity.
    ASSERT_EQ(p.SetMatrix(nullptr, nullptr), 0);
    EXPECT_FALSE(p.m_bInMatrix || p.m_bOutMatrix);
}

TEST(QanZColorProfile, NonlinearSetsTakeTheProfilesExposure)
{
    QanZColorProfile p;
    p.SetGamma(1, 1023, nullptr, 800, 2, 3, 0.5);
    QanZColorNonlinear set = SetWithGreenCurve();
    set.ISOASA = 50;
    p.SetNonlinearPost(&set);
    p.SetNonlinearTone(&set);
    QanZColorNonlinear got;
    EXPECT_EQ(p.GetNonlinearPost(&got), 0);
    EXPECT_EQ(got.ISOASA, 800);
    EXPECT_EQ(got.PointxMax, 1023);
    EXPECT_EQ(got.WBR, 2);
    EXPECT_EQ(got.WBB, 3);
    EXPECT_EQ(got.Brightness, 0.5);
    EXPECT_TRUE(p.m_bNonlinearPost);
    p.GetNonlinearTone(&got);
    EXPECT_EQ(got.ISOASA, 100);
    EXPECT_EQ(got.PointxMax, 1);
    EXPECT_EQ(got.WBB, 1);

    // Curves of at most one point: stored, not in use, not keyed.
    QanZColorNonlinear flat;
    flat.ISOASA = 3;
    QanZColorProfile q;
    const uint64_t freshKey = KeyOf(q);
    q.SetNonlinearPre(&flat);
    EXPECT_FALSE(q.m_bNonlinearPre);
    EXPECT_EQ(KeyOf(q), freshKey);
    q.SetNonlinearPre(&set);
    ASSERT_TRUE(q.m_bNonlinearPre);
    q.SetNonlinearPre(nullptr);
    EXPECT_FALSE(q.m_bNonlinearPre);
    EXPECT_EQ(q.m_NonlinearPre.CnvG.GetCount(), 0);
}

TEST(QanZColorProfile, Oversampling)
{
    QanZColorProfile p;
    p.m_bCacheValid = true;
    EXPECT_EQ(p.SetOversampling(1, 500), 0);
    EXPECT_TRUE(p.m_bCacheValid);
    EXPECT_EQ(p.m_OutputLevel, -1);
    EXPECT_EQ(p.SetOversampling(16, 500), 0);
    EXPECT_FALSE(p.m_bCacheValid);
    EXPECT_EQ(p.m_OutputLevel, 500);
    EXPECT_EQ(p.SetOversampling(4, 7), -1);
    EXPECT_EQ(p.m_Oversampling, 16);
    EXPECT_EQ(p.m_OutputLevel, 500);
}

TEST(QanZColorProfile, OutputStageAndItsInverse)
{
    // Gamma 2.2 encoding with the slope limit, no curves.
    QanZColorProfile p;
    p.SetGamma(2.2, 255, nullptr, 100, 1, 1, 1);
    const double in[3] = {0, 0.5, 127.5};
    double out[3];
    p.ConvertColor(in, out);
    EXPECT_EQ(out[0], 0);
    // u = 0.5/255: below the knee the slope limit 16 wins over u^(1/2.2).
    EXPECT_NEAR(out[1], std::fmin(std::pow(0.5 / 255, 1 / 2.2), 16 * 0.5 / 255) * 255, 1e-12);
    EXPECT_NEAR(out[2], std::pow(0.5, 1 / 2.2) * 255, 1e-12);

    double target[3] = {10, 100, 250};
    double found[3];
    p.FindOutputInput(target, found, -1);
    p.ConvertColor(found, out);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(out[c], target[c], 1e-6) << c;

    // Outside the reachable range: 0 and the maximum.
    const QanZCnvPolyLine lifted = Curve({{0, 0.1}, {1, 0.9}});
    QanZColorProfile q;
    q.SetToneCurve(&lifted);
    const double outside[3] = {1, 254, 128};
    q.FindOutputInput(outside, found, -1);
    EXPECT_EQ(found[0], 0);
    EXPECT_EQ(found[1], 255);
    EXPECT_NEAR(found[2], (128.0 / 255 - 0.1) / 0.8 * 255, 1e-6);

    // InvertAfter undoes the out-matrix too.
    const QanZMatrix3 m = Matrix({0.9, 0.1, 0, 0, 1, 0, 0.1, 0, 0.9});
    p.SetOutMatrix(&m);
    double working[3];
    ASSERT_EQ(p.InvertAfter(target, working), 0);
    double mixed[3];
    Apply(m, working, mixed);
    p.ConvertColor(mixed, out);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(out[c], target[c], 1e-6) << c;
    const QanZMatrix3 singular = Matrix({1, 1, 1, 1, 1, 1, 1, 1, 1});
    p.m_OutMatrix = singular;
    working[0] = -7;
    EXPECT_EQ(p.InvertAfter(target, working), -10101);
    EXPECT_EQ(working[0], -7);
}

TEST(QanZColorProfile, ComposeAppliesTheOtherBalancedMatrixFirst)
{
    QanZColorProfile a;
    const double r = 2, g = 1, b = 0.5;
    a.SetBalance(&r, &g, &b, 1.0, false);
    QanZColorProfile other;
    other.SetMonochrome(nullptr);
    a.m_bCacheValid = true;
    const QanZColorProfile c = a.Compose(other);
    EXPECT_FALSE(c.m_bCacheValid);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(c.m_Balance[i], 1);
    // Grey first, then a's gains.
    const double in[3] = {10, 50, 200};
    const double grey = 0.1 * 10 + 0.6 * 50 + 0.3 * 200;
    double out[3];
    Apply(c.m_BalanceMatrix, in, out);
    EXPECT_NEAR(out[0], 0.5 * grey, 1e-12);
    EXPECT_NEAR(out[1], grey, 1e-12);
    EXPECT_NEAR(out[2], 2 * grey, 1e-12);
}
