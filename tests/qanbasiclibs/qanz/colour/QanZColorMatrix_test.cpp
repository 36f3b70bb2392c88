#include "qanbasiclibs/qanz/colour/QanZColorMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "qanbasiclibs/qanz/colour/QanZColorCIE.h"

namespace {

// A camera-like matrix whose rows sum to 1, as normalisation mode 3 leaves them.
QanZMatrix3 KnownMatrix()
{
    const double rows[3][3] = {{1.40, -0.30, -0.10}, {-0.20, 1.35, -0.15}, {0.05, -0.45, 1.40}};
    QanZMatrix3 m;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m.E(3 * c + r) = rows[r][c];
    return m;
}

std::vector<_QANZCOLORMATRIX_COLORS> PairsThrough(const QanZMatrix3& m, int count, double noise)
{
    std::vector<_QANZCOLORMATRIX_COLORS> pairs;
    for (int i = 0; i < count; ++i) {
        _QANZCOLORMATRIX_COLORS p{};
        p.ScanColor[0] = 100 + (i * 37) % 80;
        p.ScanColor[1] = 80 + (i * 53) % 60;
        p.ScanColor[2] = 60 + (i * 71) % 100;
        for (int r = 0; r < 3; ++r) {
            p.TargetColor[r] = m.E(r) * p.ScanColor[0] + m.E(3 + r) * p.ScanColor[1] + m.E(6 + r) * p.ScanColor[2];
            p.TargetColor[r] += noise * (((i * 7 + r * 3) % 5) - 2);
        }
        p.Fact = 1.0 + (i % 3);
        pairs.push_back(p);
    }
    return pairs;
}

void ExpectMatrixNear(const _QANZMATRIX3& a, const _QANZMATRIX3& b, double tolerance)
{
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            EXPECT_NEAR(a.m[c][r], b.m[c][r], tolerance) << "row " << r << " column " << c;
}

} // namespace

TEST(QanZColorMatrix, DefaultsAndKeywords)
{
    QanZColorMatrix fit;
    double w[3];
    EXPECT_EQ(fit.GetEstimateMethod(w), QanZColorMatrix::EM_RGB);
    EXPECT_EQ(w[0] + w[1] + w[2], 1.0);
    EXPECT_EQ(fit.GetNormalizeMode(), 3);
    EXPECT_EQ(fit.GetMaxValue(), 255.0);
    EXPECT_EQ(fit.GetPopulation(), 7);
    EXPECT_EQ(fit.GetMaxGeneration(), 20000);
    EXPECT_EQ(fit.SetMaxValue(0.0), -1);
    EXPECT_STREQ(QanZColorMatrix::GetEstimateMethodName(7), "CIE_LAB_LCH");
    EXPECT_STREQ(QanZColorMatrix::GetEstimateMethodName(8), "Unknown");
}

TEST(QanZColorMatrix, NormalizeModes)
{
    QanZMatrix3 m = KnownMatrix();
    for (int k = 0; k < 9; ++k)
        m.E(k) *= 2.0;
    m.E(0) += 0.3; // row 0 sums to 2.3, the others to 2
    _QANZMATRIX3 out;
    ASSERT_EQ(QanZColorMatrix::Normalize(&out, m, 3), 0);
    for (int r = 0; r < 3; ++r)
        EXPECT_NEAR(out.m[0][r] + out.m[1][r] + out.m[2][r], 1.0, 1e-15);
    ASSERT_EQ(QanZColorMatrix::Normalize(&out, m, 1), 0);
    for (int r = 0; r < 3; ++r)
        EXPECT_NEAR(out.m[0][r] + out.m[1][r] + out.m[2][r], 6.3 / 3, 1e-14);
    ASSERT_EQ(QanZColorMatrix::Normalize(&out, m, 2), 0);
    EXPECT_NEAR(out.m[0][0], m.E(0) / 2.1, 1e-15);
    ASSERT_EQ(QanZColorMatrix::Normalize(&out, QanZMatrix3::Unit(), 3), 0);
    ExpectMatrixNear(out, QanZMatrix3::Unit(), 0);

    QanZMatrix3 zeroRow = QanZMatrix3::Unit();
    zeroRow.E(4) = 0.0; // row 1 sums to 0
    _QANZMATRIX3 untouched = QanZMatrix3::Unit();
    EXPECT_EQ(QanZColorMatrix::Normalize(&untouched, zeroRow, 3), -1);
    ExpectMatrixNear(untouched, QanZMatrix3::Unit(), 0);
    ASSERT_EQ(QanZColorMatrix::Normalize(&out, zeroRow, 0), 0);
    ExpectMatrixNear(out, zeroRow, 0);
}

TEST(QanZColorMatrix, SolveNeedsThreePairs)
{
    QanZColorMatrix fit;
    const auto pairs = PairsThrough(KnownMatrix(), 3, 0.0);
    ASSERT_EQ(fit.SetColors(pairs.data(), 2), 0);
    _QANZMATRIX3 out;
    EXPECT_EQ(fit.GetMatrix(&out, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
    EXPECT_FALSE(fit.IsSolved());

    // Three pairs: one candidate, taken without any generation.
    ASSERT_EQ(fit.SetColors(pairs.data(), 3), 0);
    double rms = -1;
    ASSERT_EQ(fit.GetMatrix(&out, &rms, nullptr, nullptr, nullptr, nullptr), 0);
    ExpectMatrixNear(out, KnownMatrix(), 1e-12);
    EXPECT_NEAR(rms, 0.0, 1e-12);
    EXPECT_EQ(fit.GetLastImprovement(), 0);

    // Linearly dependent scans give no candidate.
    auto dependent = pairs;
    for (int r = 0; r < 3; ++r)
        dependent[2].ScanColor[r] = dependent[0].ScanColor[r] * 2;
    ASSERT_EQ(fit.SetColors(dependent.data(), 3), 0);
    EXPECT_EQ(fit.Solve(nullptr, nullptr), -1);
}

TEST(QanZColorMatrix, RecoversAKnownMatrixUnderEveryRGBMeasure)
{
    for (int method : {QanZColorMatrix::EM_RGB, QanZColorMatrix::EM_HUEDIFF, QanZColorMatrix::EM_EQUAL_ENERGY}) {
        QanZColorMatrix fit;
        fit.SetEstimateMethod(method);
        fit.SetMaxGeneration(30);
        const auto pairs = PairsThrough(KnownMatrix(), 12, 0.0);
        ASSERT_EQ(fit.SetColors(pairs.data(), 12), 0);
        _QANZMATRIX3 out;
        double rms = -1;
        ASSERT_EQ(fit.GetMatrix(&out, &rms, nullptr, nullptr, nullptr, nullptr), 0) << method;
        ExpectMatrixNear(out, KnownMatrix(), 1e-9);
        EXPECT_LT(rms, 1e-9);
    }
}

TEST(QanZColorMatrix, SearchIsDeterministicAndImprovesOnTheSeeds)
{
    const auto pairs = PairsThrough(KnownMatrix(), 10, 3.0);
    QanZColorMatrix a;
    a.SetMaxGeneration(300);
    ASSERT_EQ(a.SetColors(pairs.data(), 10), 0);
    _QANZMATRIX3 first, second;
    double rms1, rms2;
    ASSERT_EQ(a.GetMatrix(&first, &rms1, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_TRUE(a.IsSolved());

    // The best seeded triple alone.
    QanZColorMatrix seedsOnly;
    seedsOnly.SetMaxGeneration(0);
    ASSERT_EQ(seedsOnly.SetColors(pairs.data(), 10), 0);
    _QANZMATRIX3 seeded;
    double rmsSeed;
    ASSERT_EQ(seedsOnly.GetMatrix(&seeded, &rmsSeed, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_LT(rms1, rmsSeed);
    EXPECT_GT(a.GetLastImprovement(), 0);

    // A copy solves to the same bits; a second GetMatrix does not solve again.
    QanZColorMatrix* copy = a.Clone();
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->Solve(nullptr, nullptr), 0);
    EXPECT_EQ(std::memcmp(&copy->GetResult(), &a.GetResult(), sizeof(_QANZCOLORMATRIX_CELL)), 0);
    delete copy;
    ASSERT_EQ(a.GetMatrix(&second, &rms2, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(std::memcmp(&first, &second, sizeof first), 0);

    // Weights within 1e-10 of their length keep the solution; a real change drops it.
    double w[3];
    a.GetEstimateMethod(w);
    const double nearly[3] = {w[0] * (1 + 1e-12), w[1], w[2]};
    a.SetEstimateMethod(QanZColorMatrix::EM_RGB, nearly);
    EXPECT_TRUE(a.IsSolved());
    a.SetPopulation(5);
    EXPECT_FALSE(a.IsSolved());
}

TEST(QanZColorMatrix, UnknownMethodCostsNothingSoTheFirstTripleWins)
{
    const auto pairs = PairsThrough(KnownMatrix(), 6, 4.0);
    QanZColorMatrix fit;
    fit.SetEstimateMethod(12);
    fit.SetMaxGeneration(5);
    ASSERT_EQ(fit.SetColors(pairs.data(), 6), 0);
    ASSERT_EQ(fit.Solve(nullptr, nullptr), 0);
    _QANZCOLORMATRIX_CELL firstTriple;
    ASSERT_EQ(fit.SolveFromTriple(&firstTriple, pairs[0], pairs[1], pairs[2]), 0);
    ExpectMatrixNear(fit.GetResult().Matrix, firstTriple.Matrix, 0);
    EXPECT_EQ(fit.GetResult().Error, 0.0);
}

TEST(QanZColorMatrix, BlackPairsNeverGiveNaN)
{
    QanZColorMatrix fit;
    const double zero[3] = {0, 0, 0};
    const double grey[3] = {3, 3, 3};
    EXPECT_EQ(fit.ColorError(zero, zero, nullptr, nullptr), 0.0);
    EXPECT_FALSE(std::isnan(fit.ColorError(zero, grey, nullptr, nullptr)));
    fit.SetEstimateMethod(QanZColorMatrix::EM_EQUAL_ENERGY);
    EXPECT_EQ(fit.ColorError(zero, zero, nullptr, nullptr), 0.0);
}

TEST(QanZColorMatrix, CIEMeasuresAgainstDirectComputation)
{
    QanZMatrix3 toXYZ;
    QanZColorCIE::GetSRGB2XYZMatrix(&toXYZ, 1);
    // The sRGB matrix takes red, green, blue; reverse it for blue, green, red.
    QanZMatrix3 bgr;
    for (int k = 0; k < 9; ++k)
        bgr.E(k) = toXYZ.E(8 - k);
    const _QANZVECTOR3 white{0.9505, 1.0, 1.089};
    const double s[3] = {0.2, 0.5, 0.7};
    const double t[3] = {0.25, 0.45, 0.6};
    const _QANZVECTOR3 xs{bgr.E(0) * s[0] + bgr.E(3) * s[1] + bgr.E(6) * s[2],
                          bgr.E(1) * s[0] + bgr.E(4) * s[1] + bgr.E(7) * s[2],
                          bgr.E(2) * s[0] + bgr.E(5) * s[1] + bgr.E(8) * s[2]};
    const _QANZVECTOR3 xt{bgr.E(0) * t[0] + bgr.E(3) * t[1] + bgr.E(6) * t[2],
                          bgr.E(1) * t[0] + bgr.E(4) * t[1] + bgr.E(7) * t[2],
                          bgr.E(2) * t[0] + bgr.E(5) * t[1] + bgr.E(8) * t[2]};
    QanZColorMatrix fit;
    const double weights[3] = {1.0, 2.0, 3.0};
    fit.SetEstimateMethod(QanZColorMatrix::EM_CIE_LAB, weights);
    _QANZVECTOR3 ls, lt;
    QanZColorCIE::XYZ2Lab(&ls, xs, white);
    QanZColorCIE::XYZ2Lab(&lt, xt, white);
    const double lab = 2 * std::pow(ls.y - lt.y, 2) + std::pow(ls.x - lt.x, 2) + 3 * std::pow(ls.z - lt.z, 2);
    EXPECT_NEAR(fit.ColorError(s, t, &white, &bgr), lab, 1e-9);

    fit.SetEstimateMethod(QanZColorMatrix::EM_CIE_UV, weights);
    _QANZVECTOR3 us, ut;
    QanZColorCIE::XYZ2uvY(&us, xs);
    QanZColorCIE::XYZ2uvY(&ut, xt);
    EXPECT_NEAR(fit.ColorError(s, t, &white, &bgr), std::pow(2 * (us.y - ut.y), 2) + std::pow(us.x - ut.x, 2),
                1e-15);
    // Without the white and matrix the colorimetric measures cost nothing.
    EXPECT_EQ(fit.ColorError(s, t, nullptr, nullptr), 0.0);
}

TEST(QanZColorMatrix, OutputSpaceFollowsTheFit)
{
    // Targets in a normalised XYZ-like space; the output conversion turns the
    // fitted matrix into one that lands in sRGB.
    const auto pairs = PairsThrough(KnownMatrix(), 3, 0.0);
    QanZColorMatrix fit;
    ASSERT_EQ(fit.SetColors(pairs.data(), 3), 0);
    QanZMatrix3 toXYZ = QanZMatrix3::Unit();
    const _QANZVECTOR3 white{95.047, 100.0, 108.883};
    _QANZMATRIX3 out;
    ASSERT_EQ(fit.GetMatrix(&out, nullptr, &white, &toXYZ, nullptr, nullptr), 0);

    double srgb[6];
    _QANZVECTOR2 d65;
    QanZColorCIE::GetSRGBPrimaries(srgb, &d65);
    _QANZVECTOR2 whiteXY;
    QanZColorCIE::XYZ2xy(&whiteXY, white);
    const double xyz[6] = {1, 0, 0, 1, 0, 0};
    QanZMatrix3 p;
    ASSERT_EQ(QanZColorCIE::Primaries2PrimariesMatrix(&p, xyz, whiteXY, srgb, whiteXY), 0);
    QanZMatrix3 reversed;
    for (int k = 0; k < 9; ++k)
        reversed.E(k) = p.E(8 - k);
    ExpectMatrixNear(out, reversed * KnownMatrix(), 1e-12);
}
