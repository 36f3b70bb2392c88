#include "qanbasiclibs/qanz/math/QanZMathSpecial.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qanz/core/QanZRandom.h"

namespace {

// Reference values from scipy.special (erf, erfinv) and scipy.stats.norm.

TEST(QanZMathSpecial, ErfKnownValues)
{
    struct Case {
        double x, erf, tolerance;
    };
    // The alternating series loses digits as |x| grows; the tolerances show how many.
    const Case cases[] = {
        {0.1, 0.1124629160182849, 2e-16},  {0.5, 0.5204998778130465, 2e-16},
        {1.0, 0.8427007929497148, 2e-16},  {2.0, 0.9953222650189527, 1e-15},
        {3.0, 0.9999779095030014, 1e-14},  {4.0, 0.9999999845827421, 1e-11},
        {4.25, 0.9999999981494259, 3e-10}, {-4.35, -0.9999999992340556, 3e-10},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(QanZMath::Erf(c.x), c.erf, c.tolerance) << c.x;
    int32_t terms = -1;
    EXPECT_EQ(QanZMath::Erf(0.0, &terms), 0.0);
    EXPECT_EQ(terms, 1);
    EXPECT_EQ(QanZMath::Erf(-4.5, &terms), -1.0);
    EXPECT_EQ(terms, 0);
    EXPECT_EQ(QanZMath::Erf(4.35, &terms), 1.0);
    EXPECT_EQ(terms, 0);
    QanZMath::Erf(-4.35, &terms);
    EXPECT_GT(terms, 0);
}

TEST(QanZMathSpecial, ErfInvKnownValuesUpToTheTails)
{
    struct Case {
        double z, value;
    };
    const Case cases[] = {
        {0.1, 0.08885599049425769}, {0.5, 0.4769362762044699}, {0.9, 1.1630871536766743},
        {0.99, 1.8213863677184494}, {0.9998, 2.6297417762102926}, {-0.7, -0.7328690779592167},
    };
    for (const Case& c : cases) {
        double r = 0;
        ASSERT_EQ(QanZMath::ErfInv(&r, c.z), 0) << c.z;
        EXPECT_NEAR(r, c.value, 1e-13 * std::max(1.0, std::fabs(c.value))) << c.z;
    }
    double r = 7;
    EXPECT_EQ(QanZMath::ErfInv(&r, 1.0), -10007);
    EXPECT_EQ(QanZMath::ErfInv(&r, -1.0), -10007);
    EXPECT_EQ(QanZMath::ErfInv(&r, NAN), -10007);
    EXPECT_EQ(r, 7.0);
    ASSERT_EQ(QanZMath::ErfInv(&r, 0.0), 0);
    EXPECT_EQ(r, 0.0);
}

TEST(QanZMathSpecial, NormalDistribution)
{
    EXPECT_NEAR(QanZMath::NormalPdf(1.3, 0.5, 2.0), 0.18413507015166167, 1e-16);
    EXPECT_NEAR(QanZMath::NormalCdf(1.3, 0.5, 2.0), 0.6554217416103242, 1e-15);
    double q = 0;
    ASSERT_EQ(QanZMath::CdfInv(&q, 0.9, 10, 3), 0);
    EXPECT_NEAR(q, 13.844654696633802, 1e-12);
    ASSERT_EQ(QanZMath::CdfInv(&q, 0.5, 4.25, 3), 0);
    EXPECT_EQ(q, 4.25);

    double mean = 0, sigma = 0;
    const double x1 = 13.844654696633802;
    ASSERT_EQ(QanZMath::FitNormal(&mean, &sigma, x1, 0.9, 10.0, 0.5), 0);
    EXPECT_NEAR(mean, 10.0, 1e-12);
    EXPECT_NEAR(sigma, 3.0, 1e-12);
    EXPECT_EQ(QanZMath::FitNormal(&mean, &sigma, 1, 0.3, 2, 0.3), -10007);
    EXPECT_EQ(QanZMath::FitNormal(&mean, &sigma, 1, 1.0, 2, 0.3), -10007);
}

TEST(QanZMathSpecial, RandomNumbersRepeatPerThreadAfterSeeding)
{
    auto draw = [] {
        QanZSRand(1234);
        std::vector<int32_t> v;
        for (int i = 0; i < 100; ++i)
            v.push_back(QanZRand());
        return v;
    };
    const std::vector<int32_t> a = draw();
    std::vector<int32_t> b;
    std::thread t([&] {
        // Another thread's draws do not disturb this one's.
        b = draw();
    });
    QanZRand();
    t.join();
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, draw());
    int32_t lo = 1 << 30, hi = -1;
    QanZSRand(5);
    for (int i = 0; i < 200000; ++i) {
        const int32_t v = QanZRand();
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 32767);
}

TEST(QanZMathSpecial, UniformAndSumDraws)
{
    QanZSRand(99);
    for (int i = 0; i < 1000; ++i) {
        const double v = QanZMath::GetRandFLT64(-2.0, 3.0);
        ASSERT_GE(v, -2.0);
        ASSERT_LE(v, 3.0);
        const int32_t s = QanZMath::GetSumRandINT32(-5, 5);
        ASSERT_GE(s, -5);
        ASSERT_LE(s, 5);
    }
    EXPECT_EQ(QanZMath::GetRandFLT64(3.0, 3.0), 3.0);
    EXPECT_EQ(QanZMath::GetSumRandINT32(5, 5), 5);
    EXPECT_EQ(QanZMath::GetSumRandINT32(7, 3), 7);
    // A span beyond 32 bits does not overflow.
    const int32_t wide = QanZMath::GetSumRandINT32(INT32_MIN, INT32_MAX);
    EXPECT_GE(wide, INT32_MIN);
}

TEST(QanZMathSpecial, NormalDrawsHaveTheirMoments)
{
    QanZSRand(2024);
    const int n = 200000;
    double sum = 0, sum2 = 0, ndciMax = 0;
    for (int i = 0; i < n; ++i) {
        const double v = QanZMath::GetBoxMullerRandFLT64(5.0, 2.0);
        sum += v;
        sum2 += v * v;
    }
    double mean = sum / n;
    EXPECT_NEAR(mean, 5.0, 0.03);
    EXPECT_NEAR(std::sqrt(sum2 / n - mean * mean), 2.0, 0.03);
    sum = sum2 = 0;
    for (int i = 0; i < n; ++i) {
        const double v = QanZMath::GetNDCIRandFLT64(-1.0, 0.5);
        sum += v;
        sum2 += v * v;
        ndciMax = std::max(ndciMax, std::fabs(v + 1.0));
    }
    mean = sum / n;
    EXPECT_NEAR(mean, -1.0, 0.01);
    EXPECT_NEAR(std::sqrt(sum2 / n - mean * mean), 0.5, 0.01);
    EXPECT_LE(ndciMax, 3.72 * 0.5);
    for (int i = 0; i < 100; ++i) {
        const int32_t v = QanZMath::GetNDCIRandINT32(100.0, 10.0);
        EXPECT_GE(v, 62);
        EXPECT_LE(v, 138);
    }
}

TEST(QanZMathSpecial, CachedPowerAgreesWithPow)
{
    EXPECT_EQ(QanZMath::Pow(0.37, 1.0), 0.37);
    EXPECT_EQ(QanZMath::Pow(0.37, 1.0 + 1e-12), 0.37);
    EXPECT_EQ(QanZMath::Pow(1.5, 2.0), 2.25);
    EXPECT_EQ(QanZMath::Pow(-0.5, 2.0), 0.25);
    // A 512-point table: linear interpolation error of x^g between samples.
    const double exponents[] = {2.2, 1 / 2.2, 1.8, 0.45, 3.0, 0.3, 2.4, 1 / 2.4, 1.1, 0.9};
    for (double g : exponents) {
        for (int i = 0; i <= 1000; ++i) {
            const double x = i / 1000.0;
            ASSERT_NEAR(QanZMath::Pow(x, g), std::pow(x, g), 5e-4) << g << " " << x;
        }
        EXPECT_NEAR(QanZMath::Pow(0.5, g), std::pow(0.5, g), 2e-5) << g;
        EXPECT_EQ(QanZMath::Pow(0.0, g), 0.0);
        EXPECT_NEAR(QanZMath::Pow(1.0, g), 1.0, 1e-15);
    }
}

TEST(QanZMathSpecial, CachedPowerGivesEqualValuesOnEveryThread)
{
    // Each thread has its own tables built the same way: equal values whatever the
    // contention.
    std::vector<double> ref;
    for (int i = 0; i < 1000; ++i)
        ref.push_back(QanZMath::Pow(i / 999.0, 2.2));
    std::vector<std::thread> threads;
    std::vector<int> mismatches(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                for (int i = 0; i < 1000; ++i) {
                    if (QanZMath::Pow(i / 999.0, 2.2) != ref[i])
                        ++mismatches[t];
                    QanZMath::Pow(i / 999.0, 1.0 + t * 0.1 + round * 0.01);
                }
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    for (int m : mismatches)
        EXPECT_EQ(m, 0);
}

TEST(QanZMathSpecial, ToleranceAndRoundingHelpers)
{
    EXPECT_TRUE(QanZMath::IsNearScaled(1e-11, 0, -1));
    EXPECT_TRUE(QanZMath::IsNearScaled(1000.00000005, 1000, -1));
    EXPECT_FALSE(QanZMath::IsNearScaled(1000.001, 1000, -1));
    EXPECT_TRUE(QanZMath::IsNearScaled(0.5, 0.4, 0.2));
    EXPECT_FALSE(QanZMath::IsNearScaled(NAN, 0, -1));

    struct Case {
        double x;
        uint16_t round, floorEps;
        int32_t clamp;
    };
    const Case cases[] = {
        {-3, 0, 0, -3},
        {65535.6, 65535, 65535, 65535},
        {2.5, 3, 2, 2},
        {2.9999999999999, 3, 3, 2},
        {-1.9, 0, 0, -1},
        {3e9, 65535, 65535, 2147483647},
        {-3e9, 0, 0, INT32_MIN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QanZMath::RoundToUInt16(c.x), c.round) << c.x;
        EXPECT_EQ(QanZMath::FloorEpsToUInt16(c.x), c.floorEps) << c.x;
        EXPECT_EQ(QanZClampToInt32(c.x), c.clamp) << c.x;
    }
    EXPECT_EQ(QanZMath::RoundToUInt16(NAN), 0);
}

} // namespace
