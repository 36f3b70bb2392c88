#include "qanbasiclibs/qanz/math/QanZFilterObject.h"

#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qanbasiclibs/qanz/core/QanZStringEx2.h"
#include "tests/qanbasiclibs/qanz/core/AllocSeams.h"

namespace {

constexpr double kE = 2.718281828459045;

std::vector<int32_t> Taps(const QanZFilterObject1D& k)
{
    return std::vector<int32_t>(k.GetTaps(), k.GetTaps() + k.GetLength());
}

std::vector<int32_t> Taps(const QanZFilterObject2D& k)
{
    return std::vector<int32_t>(k.GetTaps(), k.GetTaps() + k.m_nWidth * k.m_nHeight);
}

int64_t Sum(const std::vector<int32_t>& v)
{
    return std::accumulate(v.begin(), v.end(), int64_t{0});
}

// Least-squares solution of A x = b through the normal equations, solved by
// Gaussian elimination with partial pivoting: an independent reference for the
// inverse kernels.
std::vector<double> LeastSquares(const std::vector<std::vector<double>>& a, const std::vector<double>& b)
{
    const size_t rows = a.size();
    const size_t n = a[0].size();
    std::vector<std::vector<double>> m(n, std::vector<double>(n + 1, 0.0));
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < n; ++j) {
            for (size_t r = 0; r < rows; ++r)
                m[i][j] += a[r][i] * a[r][j];
        }
        for (size_t r = 0; r < rows; ++r)
            m[i][n] += a[r][i] * b[r];
    }
    for (size_t c = 0; c < n; ++c) {
        size_t pivot = c;
        for (size_t r = c + 1; r < n; ++r) {
            if (std::fabs(m[r][c]) > std::fabs(m[pivot][c]))
                pivot = r;
        }
        std::swap(m[c], m[pivot]);
        for (size_t r = 0; r < n; ++r) {
            if (r == c)
                continue;
            const double f = m[r][c] / m[c][c];
            for (size_t k = c; k <= n; ++k)
                m[r][k] -= f * m[c][k];
        }
    }
    std::vector<double> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = m[i][n] / m[i][i];
    return x;
}

// The taps normalised to a sum of 1, as the least-squares solution is scaled.
std::vector<double> Normalised(const std::vector<double>& x)
{
    const double s = std::accumulate(x.begin(), x.end(), 0.0);
    std::vector<double> out;
    for (double v : x)
        out.push_back(v / s);
    return out;
}

} // namespace

TEST(QanZFilterObject1D, SetKernelFromIntegerTaps)
{
    QanZFilterObject1D k;
    const int32_t binomial[3] = {1, 2, 1};
    ASSERT_EQ(k.SetKernel(binomial, 3, -1), 0);
    EXPECT_EQ(k.GetLength(), 3);
    EXPECT_EQ(k.m_nCenter, 1);
    EXPECT_EQ(k.m_nDiv, 4);

    const int32_t four[4] = {1, 1, 1, 1};
    ASSERT_EQ(k.SetKernel(four, 4, -1), 0);
    EXPECT_EQ(k.m_nCenter, 2); // right of the middle for even counts

    // The centre test comes before the release.
    EXPECT_EQ(k.SetKernel(nullptr, 0, 0), -1);
    EXPECT_EQ(k.GetLength(), 4);
    // A centre equal to the count keeps the previous kernel.
    EXPECT_EQ(k.SetKernel(binomial, 3, 3), -1);
    EXPECT_EQ(Taps(k), (std::vector<int32_t>{1, 1, 1, 1}));
    EXPECT_EQ(k.m_nDiv, 4);

    ASSERT_EQ(k.SetKernel(nullptr, 0, -1), 0);
    EXPECT_EQ(k.GetLength(), 0);
    EXPECT_EQ(k.m_nDiv, 0);
    EXPECT_EQ(k.m_nCenter, 0);
}

TEST(QanZFilterObject1D, KernelsWithoutPositiveDivisorAreRefusedAndLeftEmpty)
{
    struct Case {
        const char* name;
        std::vector<int32_t> taps; // empty: a null array of 5
    };
    const Case cases[] = {
        {"null taps (all zero)", {}},
        {"zero sum", {-1, 2, -1}},
        {"negative sum", {1, -3, 1}},
        {"sum beyond int32", {INT32_MAX, 1}},
    };
    for (const Case& c : cases) {
        QanZFilterObject1D k;
        const int32_t binomial[3] = {1, 2, 1};
        ASSERT_EQ(k.SetKernel(binomial, 3, -1), 0);
        const int32_t n = c.taps.empty() ? 5 : static_cast<int32_t>(c.taps.size());
        EXPECT_EQ(k.SetKernel(c.taps.empty() ? nullptr : c.taps.data(), n, -1), -1) << c.name;
        EXPECT_EQ(k.GetLength(), 0) << c.name;
        EXPECT_EQ(k.m_nDiv, 0) << c.name;
        EXPECT_EQ(k.m_nCenter, 0) << c.name;
    }
}

TEST(QanZFilterObject1D, FailedAllocationLeavesKernelEmpty)
{
    AllocSeams seams;
    QanZMemSetRetryCount(0);
    QanZFilterObject1D k;
    const int32_t binomial[3] = {1, 2, 1};
    ASSERT_EQ(k.SetKernel(binomial, 3, -1), 0);
    std::vector<int32_t> taps(100, 1); // beyond the inline block
    seams.FailNext(-1);
    EXPECT_EQ(k.SetKernel(taps.data(), 100, -1), -1);
    EXPECT_EQ(k.GetLength(), 0);
    EXPECT_EQ(k.m_nDiv, 0);
    EXPECT_EQ(k.m_nCenter, 0);
    seams.FailNext(0);
    EXPECT_EQ(k.SetKernel(taps.data(), 100, -1), 0);
    EXPECT_EQ(k.m_nDiv, 100);
}

TEST(QanZFilterObject1D, Dumps)
{
    QanZFilterObject1D k;
    const int32_t binomial[3] = {1, 2, 1};
    ASSERT_EQ(k.SetKernel(binomial, 3, -1), 0);
    QanZStringEx2 text;
    const std::string plain = static_cast<const char*>(k.ToString(text, false, false));
    EXPECT_EQ(plain, "nDiv=4\nCenter=1\n   0 |   1 |   2 |\n    1|    2|    1|");
    EXPECT_EQ(plain.size(), 53u);
    const std::string real = static_cast<const char*>(k.ToString(text, true, true));
    EXPECT_EQ(real, "nDiv=4\nCenter=1\n   0 \t   1 \t   2 \t\n0.250000\t0.500000\t0.250000\t");
    QanZFilterObject1D empty;
    EXPECT_STREQ(static_cast<const char*>(empty.ToString(text, false, false)), "");
}

TEST(QanZFilterObject1D, RealWeightsQuantiseToTheNormalisedDivisor)
{
    struct Case {
        const char* name;
        std::vector<double> weights;
        int32_t centre;
        std::vector<int32_t> taps; // empty: only the divisor is checked
        int32_t div;
    };
    const Case cases[] = {
        {"residual on the centre", {1, 1, 1}, -1, {10923, 10922, 10923}, 32768},
        {"binomial is exact", {1, 2, 1}, -1, {8192, 16384, 8192}, 32768},
        {"residual on a given centre", {1, 1, 1}, 0, {10922, 10923, 10923}, 32768},
        // Absolute taps of 5 × 32768 need the divisor 4096 to stay under the limit.
        {"smaller divisor for large negative lobes", {-1, 3, -1}, -1, {-4096, 12288, -4096}, 4096},
    };
    for (const Case& c : cases) {
        QanZFilterObject1D k;
        ASSERT_EQ(k.SetKernel(c.weights.data(), static_cast<int32_t>(c.weights.size()), c.centre), 0) << c.name;
        if (!c.taps.empty()) {
            EXPECT_EQ(Taps(k), c.taps) << c.name;
        }
        EXPECT_EQ(k.m_nDiv, c.div) << c.name;
        EXPECT_EQ(Sum(Taps(k)), c.div) << c.name;
    }
}

TEST(QanZFilterObject1D, RealWeightsThatCannotBeQuantisedAreRefused)
{
    const std::vector<std::vector<double>> refused = {
        {1000, 1, -1000}, // would need a divisor of 16
        {1, -2, 1},       // sums to 0
        {1, NAN, 1},
    };
    for (const auto& w : refused) {
        QanZFilterObject1D k;
        const int32_t binomial[3] = {1, 2, 1};
        ASSERT_EQ(k.SetKernel(binomial, 3, -1), 0);
        EXPECT_EQ(k.SetKernel(w.data(), 3, -1), -1);
        EXPECT_EQ(k.m_nDiv, 4); // quantisation failures keep the previous kernel
    }
}

TEST(QanZFilterObject2D, SetKernelAndDump)
{
    QanZFilterObject2D k;
    const int32_t taps[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
    ASSERT_EQ(k.SetKernel(taps, 3, 3, -1, -1), 0);
    EXPECT_EQ(k.m_nCenterX, 1);
    EXPECT_EQ(k.m_nCenterY, 1);
    EXPECT_EQ(k.m_nDiv, 16);
    QanZStringEx2 text;
    EXPECT_STREQ(static_cast<const char*>(k.ToString(text, false, false)),
                 "Size\t3\t3\nnDiv\t16\nCenter\t1\t1\n"
                 "   |   0 |   1 |   2 |\n"
                 " 0 |    1|    2|    1|\n"
                 " 1 |    2|    4|    2|\n"
                 " 2 |    1|    2|    1|\n");

    EXPECT_EQ(k.SetKernel(taps, 3, 3, 3, 0), -1);
    EXPECT_EQ(k.m_nDiv, 16);
    ASSERT_EQ(k.SetKernel(nullptr, 0, 3, -1, -1), 0);
    EXPECT_TRUE(k.IsEmpty());
    EXPECT_EQ(k.m_nWidth, 0);
    EXPECT_EQ(k.m_nHeight, 0);
    // Null real weights with a positive size give an all-zero kernel, which is refused.
    EXPECT_EQ(k.SetKernel(static_cast<const double*>(nullptr), 3, 3, -1, -1), -1);
    EXPECT_TRUE(k.IsEmpty());
}

TEST(QanZFilterObject2D, RealWeights)
{
    QanZFilterObject2D k;
    const double w[6] = {1, 1, 1, 1, 1, 1};
    ASSERT_EQ(k.SetKernel(w, 3, 2, -1, -1), 0);
    EXPECT_EQ(k.m_nCenterX, 1);
    EXPECT_EQ(k.m_nCenterY, 1);
    EXPECT_EQ(Sum(Taps(k)), 32768);
    // 32768 / 6 = 5461.33: five taps of 5461 and the residual 5463 on the centre (1, 1).
    EXPECT_EQ(Taps(k), (std::vector<int32_t>{5461, 5461, 5461, 5461, 5463, 5461}));
    EXPECT_EQ(k.SetKernel(w, 3, 2, 0, 2), -1);
}

TEST(QanZFilterObjectBasicFunctions, GaussianCount)
{
    struct Case {
        double sigma, cutoff, base;
        bool halfOffset;
        int32_t count;
    };
    const Case cases[] = {
        {1.0, 0.005, kE, false, 5},  // e^-4.5 falls under 0.005 × the running total 2.48
        {1.0, 0.005, kE, true, 7},   // offsets 0.5, 1.5, 2.5 kept; 3.5 dropped
        {1.0, -0.05, kE, false, 5},  // absolute: e^-4.5 < 0.05 <= e^-2
        {1.0, -0.2, kE, false, 3},
        {0.1, 0.005, kE, false, 1},
        {1.0, 0.0, kE, false, -1},   // a relative cutoff of 0 never ends
        {1.0, 0.005, 1.0, false, -1}, // neither does a base of 1 or less
        {1.0, 0.005, 0.5, false, -1},
        {0.0, 0.005, kE, false, -1},
        {NAN, 0.005, kE, false, -1},
        {1.0, NAN, kE, false, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QanZFilterObjectBasicFunctions::CalcGaussianCount(c.sigma, c.cutoff, c.base, c.halfOffset), c.count)
            << c.sigma << " " << c.cutoff << " " << c.base << " " << c.halfOffset;
    }
}

TEST(QanZFilterObjectBasicFunctions, SigmaSearchRoundTrips)
{
    for (bool half : {false, true}) {
        for (double cutoff : {0.005, -0.01}) {
            for (double sigma : {0.3, 0.5, 1.0, 2.5, 7.0, 30.0}) {
                const int32_t count = QanZFilterObjectBasicFunctions::CalcGaussianCount(sigma, cutoff, kE, half);
                ASSERT_GT(count, 0);
                EXPECT_EQ(count % 2, 1);
                if (count < 3)
                    continue;
                const double found = QanZFilterObjectBasicFunctions::CalcGaussianSigma(count, cutoff, kE, half);
                ASSERT_GT(found, 0.0) << sigma;
                EXPECT_EQ(QanZFilterObjectBasicFunctions::CalcGaussianCount(found, cutoff, kE, half), count) << sigma;
                EXPECT_GE(found, sigma * 0.999); // the largest sigma with that count
            }
        }
    }
    EXPECT_EQ(QanZFilterObjectBasicFunctions::CalcGaussianSigma(4, 0.005, kE, false), -1.0);
    EXPECT_EQ(QanZFilterObjectBasicFunctions::CalcGaussianSigma(1, 0.005, kE, false), -1.0);
    EXPECT_EQ(QanZFilterObjectBasicFunctions::CalcGaussianSigma(100001, 0.005, kE, false), -1.0);
}

TEST(QanZFilterObject1D, Gaussian)
{
    QanZFilterObject1D k;
    EXPECT_EQ(QanZFilterObject1D::SetGaussian(&k, 0.0, 4, 0.005, kE, false), -1);
    EXPECT_EQ(QanZFilterObject1D::SetGaussian(nullptr, 1.0, 5, 0.005, kE, false), -1);
    EXPECT_EQ(QanZFilterObject1D::SetGaussian(&k, 1.0, -1, 0.0, kE, false), -1);

    for (double sigma : {0.5, 1.0, 2.0, 4.5}) {
        ASSERT_EQ(QanZFilterObject1D::SetGaussian(&k, sigma, -1, 0.005, kE, false), 0);
        const std::vector<int32_t> t = Taps(k);
        const int32_t n = static_cast<int32_t>(t.size());
        ASSERT_EQ(n % 2, 1);
        EXPECT_EQ(k.m_nCenter, n / 2);
        EXPECT_EQ(k.m_nDiv, 32768);
        EXPECT_EQ(Sum(t), 32768);
        for (int32_t i = 0; i < n / 2; ++i) {
            EXPECT_EQ(t[i], t[n - 1 - i]);
            EXPECT_LT(t[i], t[n / 2]);
            // Each tap within one unit of the scaled Gaussian weight.
            const double p = i - n / 2;
            double total = 0.0;
            for (int32_t j = 0; j < n; ++j)
                total += std::exp(-(j - n / 2) * (j - n / 2) / (2 * sigma * sigma));
            EXPECT_NEAR(t[i], 32768 * std::exp(-p * p / (2 * sigma * sigma)) / total, 1.0);
        }
    }
    // Sigma from the count.
    ASSERT_EQ(QanZFilterObject1D::SetGaussian(&k, 0.0, 9, 0.005, kE, false), 0);
    EXPECT_EQ(k.GetLength(), 9);
    // An even explicit count with a sigma: positions -2 .. 1, centre 2.
    ASSERT_EQ(QanZFilterObject1D::SetGaussian(&k, 1.0, 4, 0.005, kE, false), 0);
    EXPECT_EQ(k.m_nCenter, 2);
    EXPECT_EQ(k.GetTaps()[1], k.GetTaps()[3]);
}

TEST(QanZFilterObject1D, DistanceAlignsCentres)
{
    QanZFilterObject1D a;
    QanZFilterObject1D b;
    const int32_t binomial[3] = {1, 2, 1};
    const int32_t impulse[1] = {7};
    ASSERT_EQ(a.SetKernel(binomial, 3, -1), 0);
    ASSERT_EQ(b.SetKernel(impulse, 1, 0), 0);
    EXPECT_DOUBLE_EQ(QanZFilterObject1D::CalcDistance(a, a), 0.0);
    EXPECT_DOUBLE_EQ(QanZFilterObject1D::CalcDistance(a, b), 0.0625 + 0.25 + 0.0625);
    EXPECT_DOUBLE_EQ(QanZFilterObject1D::CalcDistance(b, a), 0.0625 + 0.25 + 0.0625);
    const int32_t shifted[3] = {0, 0, 4};
    ASSERT_EQ(b.SetKernel(shifted, 3, 2), 0); // the impulse again, centred on its last tap
    EXPECT_DOUBLE_EQ(QanZFilterObject1D::CalcDistance(a, b), 0.0625 + 0.25 + 0.0625);
}

TEST(QanZFilterObject1D, InverseMatchesLeastSquares)
{
    QanZFilterObject1D source;
    const int32_t binomial[3] = {1, 2, 1};
    ASSERT_EQ(source.SetKernel(binomial, 3, -1), 0);
    for (int32_t margin : {0, 2}) {
        QanZFilterObject1D inverse;
        ASSERT_EQ(QanZFilterObject1D::SetInverse(&inverse, source, margin, 0.0), 0);
        const int32_t n = 3 + 2 * margin;
        ASSERT_EQ(inverse.GetLength(), n);
        EXPECT_EQ(inverse.m_nCenter, n / 2);
        // The convolution of the inverse with the source nearest to a unit impulse.
        std::vector<std::vector<double>> a(2 * n - 1, std::vector<double>(n, 0.0));
        for (int32_t i = 0; i < n; ++i) {
            for (int32_t j = 0; j < 3; ++j)
                a[margin + i + j][i] = binomial[j];
        }
        std::vector<double> e(2 * n - 1, 0.0);
        e[n - 1] = 1.0;
        const std::vector<double> expected = Normalised(LeastSquares(a, e));
        for (int32_t i = 0; i < n; ++i)
            EXPECT_NEAR(static_cast<double>(inverse.GetTaps()[i]) / inverse.m_nDiv, expected[i], 2.0 / inverse.m_nDiv);
    }
}

TEST(QanZFilterObject1D, AutomaticInverse)
{
    QanZFilterObject1D source;
    QanZFilterObject1D target;
    const int32_t binomial[3] = {1, 2, 1};
    ASSERT_EQ(source.SetKernel(binomial, 3, -1), 0);
    ASSERT_EQ(QanZFilterObject1D::SetInverse(&target, source, -1, 0.01), 0);
    EXPECT_EQ(target.GetLength() % 2, 1);
    // The inverse sharpens: a positive centre and negative neighbours.
    EXPECT_GT(target.GetTaps()[target.m_nCenter], target.m_nDiv);
    EXPECT_LT(target.GetTaps()[target.m_nCenter - 1], 0);

    const int32_t even[4] = {1, 3, 3, 1};
    ASSERT_EQ(source.SetKernel(even, 4, -1), 0);
    const std::vector<int32_t> before = Taps(target);
    EXPECT_EQ(QanZFilterObject1D::SetInverse(&target, source, -1, 0.01), -1);
    EXPECT_EQ(Taps(target), before);
    EXPECT_EQ(QanZFilterObject1D::SetInverse(&target, source, 0, 0.01), -1);
}

TEST(QanZFilterObject2D, SeparableConvolutionAndMix)
{
    QanZFilterObject1D h;
    const int32_t binomial[3] = {1, 2, 1};
    ASSERT_EQ(h.SetKernel(binomial, 3, -1), 0);
    QanZFilterObject2D product;
    ASSERT_EQ(QanZFilterObject2D::SetSeparable(&product, h, h), 0);
    EXPECT_EQ(Taps(product), (std::vector<int32_t>{2048, 4096, 2048, 4096, 8192, 4096, 2048, 4096, 2048}));
    EXPECT_EQ(product.m_nCenterX, 1);

    QanZFilterObject2D box;
    const std::vector<int32_t> ones(25, 1);
    ASSERT_EQ(box.SetKernel(ones.data(), 5, 5, -1, -1), 0);
    QanZFilterObject2D conv;
    ASSERT_EQ(QanZFilterObject2D::SetConvolution(&conv, product, box), 0);
    EXPECT_EQ(conv.m_nWidth, 7);
    EXPECT_EQ(conv.m_nHeight, 7);
    EXPECT_EQ(conv.m_nCenterX, 3);
    EXPECT_EQ(conv.m_nCenterY, 3);
    EXPECT_EQ(conv.m_nDiv, 32768);
    // Brute reference: the binomial spread over the box, normalised.
    for (int32_t y = 0; y < 7; ++y) {
        for (int32_t x = 0; x < 7; ++x) {
            double s = 0.0;
            for (int32_t j = 0; j < 3; ++j) {
                for (int32_t i = 0; i < 3; ++i) {
                    if (x - i >= 0 && x - i < 5 && y - j >= 0 && y - j < 5)
                        s += binomial[i] * binomial[j];
                }
            }
            // The rounding residual of all 49 taps sits on the centre.
            const double tolerance = x == 3 && y == 3 ? 25.0 : 1.0;
            EXPECT_NEAR(conv.GetTaps()[x + y * 7], s / (16.0 * 25.0) * 32768, tolerance) << x << "," << y;
        }
    }

    QanZFilterObject2D mix;
    ASSERT_EQ(QanZFilterObject2D::SetMix(&mix, product, box, 0.5, 0.5), 0);
    EXPECT_EQ(mix.m_nWidth, 5);
    EXPECT_EQ(mix.m_nCenterX, 2);
    EXPECT_EQ(mix.m_nCenterY, 2);
    EXPECT_NEAR(mix.GetTaps()[0], 32768 * 0.5 / 25, 1.0);
    EXPECT_NEAR(mix.GetTaps()[12], 32768 * (0.5 * 4 / 16 + 0.5 / 25), 1.0);
    // Off-centre kernels: a's centre (0, 0), b centred: the result grows to the left.
    QanZFilterObject2D corner;
    const int32_t one[1] = {1};
    ASSERT_EQ(corner.SetKernel(one, 1, 1, 0, 0), 0);
    ASSERT_EQ(QanZFilterObject2D::SetMix(&mix, corner, box, 1.0, 1.0), 0);
    EXPECT_EQ(mix.m_nWidth, 5);
    EXPECT_EQ(mix.m_nCenterX, 2);

    QanZFilterObject2D impulse;
    ASSERT_EQ(QanZFilterObject2D::SetImpulseMix(&impulse, 2.0, product, -1.0), 0);
    // Weights 1.75 at the centre and -1/16, -1/8 around it: absolute taps of 2.5 ×
    // 32768 take the divisor 8192.
    EXPECT_EQ(impulse.m_nDiv, 8192);
    EXPECT_EQ(impulse.GetTaps()[4], 2 * 8192 - 2048);
    EXPECT_EQ(impulse.GetTaps()[0], -512);

    QanZFilterObject2D empty;
    EXPECT_EQ(QanZFilterObject2D::SetImpulseMix(&impulse, 2.0, empty, -1.0), -1);
    EXPECT_EQ(QanZFilterObject2D::SetMix(&impulse, empty, box, 1.0, 1.0), -1);
    EXPECT_EQ(QanZFilterObject2D::SetConvolution(&impulse, box, empty), -1);
    QanZFilterObject1D emptyH;
    EXPECT_EQ(QanZFilterObject2D::SetSeparable(&impulse, emptyH, h), -1);
}

TEST(QanZFilterObject2D, GaussianAndInverse)
{
    QanZFilterObject2D g;
    ASSERT_EQ(QanZFilterObject2D::SetGaussian(&g, 0.8, -1, 0.005, kE, false), 0);
    ASSERT_EQ(g.m_nWidth, g.m_nHeight);
    const int32_t n = g.m_nWidth;
    EXPECT_EQ(g.m_nDiv, 32768);
    for (int32_t y = 0; y < n; ++y) {
        for (int32_t x = 0; x < n; ++x) {
            EXPECT_EQ(g.GetTaps()[x + y * n], g.GetTaps()[y + x * n]); // symmetric apart from the centre
            EXPECT_EQ(g.GetTaps()[x + y * n], g.GetTaps()[(n - 1 - x) + y * n]);
        }
    }

    QanZFilterObject2D source;
    const int32_t taps[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
    ASSERT_EQ(source.SetKernel(taps, 3, 3, -1, -1), 0);
    QanZFilterObject2D inverse;
    ASSERT_EQ(QanZFilterObject2D::SetInverse(&inverse, source, 0.0), 0);
    EXPECT_EQ(inverse.m_nWidth, 3);
    EXPECT_EQ(inverse.m_nCenterX, 1);
    std::vector<std::vector<double>> a(25, std::vector<double>(9, 0.0));
    for (int32_t r = 0; r < 25; ++r) {
        for (int32_t g2 = 0; g2 < 9; ++g2) {
            const int32_t sx = r % 5 - g2 % 3;
            const int32_t sy = r / 5 - g2 / 3;
            a[r][g2] = sx >= 0 && sx < 3 && sy >= 0 && sy < 3 ? taps[sx + sy * 3] : 0.0;
        }
    }
    std::vector<double> e(25, 0.0);
    e[12] = 1.0;
    const std::vector<double> expected = Normalised(LeastSquares(a, e));
    for (int32_t i = 0; i < 9; ++i)
        EXPECT_NEAR(static_cast<double>(inverse.GetTaps()[i]) / inverse.m_nDiv, expected[i], 2.0 / inverse.m_nDiv);

    // Even sides or an off-centre source are refused.
    QanZFilterObject2D offCentre;
    ASSERT_EQ(offCentre.SetKernel(taps, 3, 3, 0, 0), 0);
    EXPECT_EQ(QanZFilterObject2D::SetInverse(&inverse, offCentre, 0.0), -1);
    EXPECT_EQ(inverse.m_nWidth, 3);
}

TEST(QanZFilterObjectBasicFunctions, SelfTestsRun)
{
    testing::internal::CaptureStdout();
    QanZFilterObjectBasicFunctions::TestCodeSankaku();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("Sankaku\nnDiv=32768\nCenter=3\n", 0), 0u) << out;
    EXPECT_NE(out.find("SankakuInv\nnDiv="), std::string::npos);
    EXPECT_NE(out.find("SankakuInvInv\nnDiv="), std::string::npos);
    // The silent ones answer whether each inverse undoes its kernel.
    EXPECT_EQ(QanZFilterObjectBasicFunctions::TestCodeInverse2D(), 0);
    EXPECT_EQ(QanZFilterObjectBasicFunctions::TestCodeSharpen2D(), 0);
}
