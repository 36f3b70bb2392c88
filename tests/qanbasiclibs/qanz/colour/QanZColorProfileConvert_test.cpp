// The conversion cache and the line conversions against the profile's own
// double-precision conversions and the worked cases of the format.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "qanbasiclibs/qanz/colour/QanZColorAdjust.h"
#include "qanbasiclibs/qanz/colour/QanZColorProfile.h"
#include "qanbasiclibs/qanz/colour/QanZColorProfileKernels.h"
#include "qanbasiclibs/qanz/core/QanZProgress.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"

namespace {

QanZMatrix3 Matrix(std::initializer_list<double> e)
{
    QanZMatrix3 m;
    int32_t k = 0;
    for (double v : e)
        m.E(k++) = v;
    return m;
}

QanZCnvPolyLine Curve(const std::vector<_QANZVECTOR2>& points)
{
    QanZCnvPolyLine c;
    EXPECT_EQ(c.SetPoints(points.data(), static_cast<int32_t>(points.size()), true), 0);
    return c;
}

class CancelAtOnce : public QanZProgress {
public:
    bool IsCancelled() override { return true; }
};

// Restores the vector switch when a test ends.
struct ScalarKernels {
    ScalarKernels() { QanZColorProfile::s_bUseVectorKernels = false; }
    ~ScalarKernels() { QanZColorProfile::s_bUseVectorKernels = true; }
};

double Truncated(double v, double top)
{
    return std::clamp(std::trunc(v), 0.0, top);
}

std::vector<uint16_t> RandomLine(int32_t pixels, int32_t stride, uint32_t seed, int32_t max)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int32_t> d(0, max);
    std::vector<uint16_t> line(static_cast<size_t>(pixels) * stride);
    for (auto& v : line)
        v = static_cast<uint16_t>(d(rng));
    return line;
}

} // namespace

TEST(QanZColorProfileCache, SizesStepsAndFixedPoint)
{
    QanZColorProfile p;
    ASSERT_EQ(p.MakeUpConvertCacheInternal(nullptr, false), 0);
    auto cache = p.GetConvertCache(nullptr);
    ASSERT_TRUE(cache);
    ASSERT_EQ(cache->m_LinearTable.size(), 256u);
    for (int32_t i = 0; i < 256; ++i)
        ASSERT_EQ(cache->m_LinearTable[i], i);
    ASSERT_EQ(p.SetOversampling(16, -1), 0);
    cache = p.GetConvertCache(nullptr);
    EXPECT_EQ(cache->m_OverStep, 16);
    EXPECT_EQ(cache->m_OverTables[0].size(), 257u * 16);
    EXPECT_TRUE(cache->m_FinalTable.empty());
    // A second build without a change keeps the same tables.
    EXPECT_EQ(p.MakeUpConvertCacheInternal(nullptr, false), 0);
    EXPECT_EQ(p.GetConvertCache(nullptr).get(), cache.get());

    ASSERT_EQ(p.SetMaxValue(65535), 0);
    cache = p.GetConvertCache(nullptr);
    EXPECT_EQ(cache->m_OverTables[2].size(), 1048592u);
    EXPECT_EQ(cache->m_OverStep, 1);
    EXPECT_EQ(cache->m_OverScale, 16);

    // Rows of fixed-point coefficients sum to 1024 times the rounded sum.
    QanZMatrix3 m = Matrix({0.3333, 0.3333, 0.3333, 0.3333, 0.3333, 0.3333, 0.3334, 0.3334, 0.3334});
    QanZColorProfile q;
    q.SetInMatrix(&m);
    cache = q.GetConvertCache(nullptr);
    EXPECT_EQ(cache->m_InMatrixFixed[0], 341);
    EXPECT_EQ(cache->m_InMatrixFixed[1], 342);
    EXPECT_EQ(cache->m_InMatrixFixed[2], 341);
}

TEST(QanZColorProfileCache, LevelByTableAndCancellation)
{
    QanZColorProfile p;
    ASSERT_EQ(p.SetOversampling(16, 127), 0);
    p.m_bLevelByTable = true;
    auto cache = p.GetConvertCache(nullptr);
    ASSERT_TRUE(cache);
    // The over tables stay at full scale; the final table halves.
    EXPECT_EQ(cache->m_OverTables[1].back(), 255);
    for (int32_t k = 0; k < 16; ++k)
        EXPECT_EQ(cache->m_FinalDither[0][k],
                  static_cast<int32_t>(std::floor(QanZColorProfile::kDither[k / 4][k % 4] * 255.0 / (16 * 127) + 0.5)));
    for (size_t s = 0; s < cache->m_FinalTable.size(); ++s)
        ASSERT_EQ(cache->m_FinalTable[s], std::min<int32_t>(127, static_cast<int32_t>(std::floor(s * 127.0 / 255 + 1e-10))));

    QanZColorProfile q;
    CancelAtOnce cancel;
    EXPECT_EQ(q.MakeUpConvertCacheInternal(&cancel, false), 1);
    EXPECT_FALSE(q.m_bCacheValid);
    EXPECT_EQ(q.MakeUpConvertCacheInternal(nullptr, false), 0);
    EXPECT_TRUE(q.m_bCacheValid);
    q.m_Oversampling = 5;
    q.ClearConvertCache();
    EXPECT_EQ(q.MakeUpConvertCacheInternal(nullptr, false), -1);
    uint8_t px[4] = {1, 2, 3, 4};
    EXPECT_EQ(q.ConvertBefore32(px, 1), -1); // the failed build is reported
}

TEST(QanZColorProfileLine, IdentityProfileLeavesPixelsAlone)
{
    QanZColorProfile p;
    std::vector<uint8_t> line(256 * 4);
    for (int32_t i = 0; i < 256; ++i) {
        line[4 * i] = static_cast<uint8_t>(i);
        line[4 * i + 1] = static_cast<uint8_t>(255 - i);
        line[4 * i + 2] = static_cast<uint8_t>(i * 7);
        line[4 * i + 3] = 0xA5;
    }
    const auto original = line;
    ASSERT_EQ(p.ConvertBefore32(line.data(), 256), 0);
    EXPECT_EQ(line, original);
    std::vector<uint16_t> line48(256 * 3);
    for (size_t k = 0; k < line48.size(); ++k)
        line48[k] = static_cast<uint16_t>(k % 256);
    const auto original48 = line48;
    ASSERT_EQ(p.ConvertAfter(line48.data(), 256, 3, 1), 0);
    EXPECT_EQ(line48, original48);
    std::vector<uint8_t> line24(256 * 3);
    for (size_t k = 0; k < line24.size(); ++k)
        line24[k] = static_cast<uint8_t>(k * 13);
    const auto original24 = line24;
    ASSERT_EQ(p.Convert24(line24.data(), 256), 0);
    EXPECT_EQ(line24, original24);
    // A 12-bit profile: 255 goes to 4095 and comes back as 255.
    p.SetMaxValue(4095);
    ASSERT_EQ(p.Convert24(line24.data(), 256), 0);
    EXPECT_EQ(line24, original24);
    uint8_t px[4] = {1, 2, 3, 4};
    EXPECT_EQ(p.ConvertBefore32(px, 1), -1);
}

TEST(QanZColorProfileLine, MatrixLimitsAndOversampledIndex)
{
    QanZColorProfile p;
    // Output B = input B - input G: negative results become 0, large ones the top.
    QanZMatrix3 m = Matrix({1, 0, 0, -1, 2, 0, 0, 0, 1});
    p.SetOutMatrix(&m);
    uint16_t px[6] = {10, 20, 30, 200, 250, 0};
    ASSERT_EQ(p.ConvertAfter(px, 2, 0, 0), 0);
    EXPECT_EQ(px[0], 0);   // 10 - 20
    EXPECT_EQ(px[1], 40);  // 2 x 20
    EXPECT_EQ(px[4], 255); // 2 x 250 is above the top
    QanZColorProfile q;
    ASSERT_EQ(q.SetOversampling(16, -1), 0);
    auto cache = q.GetConvertCache(nullptr);
    // 255 at dither (row 3, column 0) reads over-table index 255 x 16 + 15.
    uint16_t white[3] = {255, 255, 255};
    ASSERT_EQ(q.ConvertAfter(white, 1, 3, 0), 0);
    EXPECT_EQ(white[0], cache->m_OverTables[0][4095]);
}

// The direct computations below run in doubles and quantise only where the
// integer format defines it: a matrix row is truncated to a whole value (and
// limited to the table), an oversampled index is a whole sixteenth plus the
// dither, and a linearised value is a table entry.
TEST(QanZColorProfileLine, WholeChainOf8BitLinesMatchesDoubles)
{
    QanZColorProfile p;
    QanZMatrix3 m = Matrix({0.9, 0.05, 0.05, 0.1, 0.8, 0.1, 0.0, 0.1, 0.9});
    ASSERT_EQ(p.SetMatrixAndBalance(&m, nullptr, nullptr, nullptr), 0);
    const double gain = 0.8;
    ASSERT_EQ(p.SetBalance(&gain, &gain, &gain, 1.0, false), 0);
    QanZCnvPolyLine tone = Curve({{0, 0}, {0.5, 0.6}, {1, 1}});
    ASSERT_EQ(p.SetToneCurve(&tone), 0);
    ASSERT_EQ(p.SetMatrixAndBalance(&m, nullptr, nullptr, nullptr), 0);
    std::vector<uint8_t> line(64 * 64 * 3);
    for (size_t k = 0; k < line.size(); ++k)
        line[k] = static_cast<uint8_t>((k * 37 + k / 3) % 256);
    const auto input = line;
    ASSERT_EQ(p.Convert24(line.data(), 64 * 64), 0);
    for (int32_t i = 0; i < 64 * 64; ++i) {
        const double in[3] = {double(input[3 * i]), double(input[3 * i + 1]), double(input[3 * i + 2])};
        double lin[3], bal[3], out[3];
        p.LineariseColor(in, lin);
        for (int c = 0; c < 3; ++c)
            lin[c] = std::floor(lin[c] + 0.5); // a table entry
        for (int c = 0; c < 3; ++c)
            bal[c] = Truncated(lin[0] * p.m_BalanceMatrix.E(c) + lin[1] * p.m_BalanceMatrix.E(3 + c) +
                                   lin[2] * p.m_BalanceMatrix.E(6 + c),
                               255.0);
        p.ConvertColor(bal, out);
        for (int c = 0; c < 3; ++c)
            ASSERT_NEAR(line[3 * i + c], out[c], 1.0) << i << " " << c;
    }
}

TEST(QanZColorProfileLine, OutputStageOf16BitLinesMatchesDoubles)
{
    // Coefficients in whole 1/1024 steps and an output curve of slope at most 1.
    QanZMatrix3 m = Matrix({0.875, 0.0625, 0.0625, 0.125, 0.75, 0.125, 0.0, 0.25, 0.75});
    QanZCnvPolyLine tone = Curve({{0, 0}, {0.5, 0.45}, {1, 0.9}});
    for (int32_t oversampling : {1, 16}) {
        QanZColorProfile p;
        p.SetMaxValue(65535);
        p.SetToneCurve(&tone);
        p.SetOutMatrix(&m);
        ASSERT_EQ(p.SetOversampling(oversampling, oversampling == 16 ? 65535 : -1), 0);
        auto line = RandomLine(4096, 3, 7, 65535);
        const auto input = line;
        ASSERT_EQ(p.ConvertAfter(line.data(), 4096, 1, 0), 0);
        const double e = 65536.0 * 16 + 15; // top oversampled index
        for (int32_t i = 0; i < 4096; ++i) {
            const double in[3] = {double(input[3 * i]), double(input[3 * i + 1]), double(input[3 * i + 2])};
            double moved[3], out[3];
            for (int c = 0; c < 3; ++c) {
                const double exact = in[0] * m.E(c) + in[1] * m.E(3 + c) + in[2] * m.E(6 + c);
                if (oversampling == 1) {
                    moved[c] = Truncated(exact, 65535.0);
                } else {
                    const double index =
                        std::min(e, Truncated(exact * 16, e) + QanZColorProfile::kDither[1][i & 3]);
                    moved[c] = index * 65535.0 / e;
                }
            }
            p.ConvertColor(moved, out);
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(line[3 * i + c], out[c], 1.0) << oversampling << " " << i << " " << c;
        }
    }
}

TEST(QanZColorProfileLine, FrontStageOf16BitLinesMatchesDoubles)
{
    QanZColorProfile p;
    p.SetMaxValue(65535);
    QanZMatrix3 in = Matrix({0.75, 0.125, 0.125, 0.125, 0.75, 0.125, 0.0, 0.0, 1.0});
    p.SetInMatrix(&in);
    QanZColorNonlinear set;
    const _QANZVECTOR2 pts[3] = {{0, 0}, {30000, 20000}, {65535, 65535}};
    set.PointxMax = 65535;
    ASSERT_EQ(set.SetCurves(pts, 3, pts, 3, pts, 3), 0);
    ASSERT_EQ(p.SetNonlinearPre(&set), 0);
    auto line = RandomLine(4096, 4, 11, 65535);
    const auto input = line;
    ASSERT_EQ(p.ConvertBefore64(line.data(), 4096), 0);
    for (int32_t i = 0; i < 4096; ++i) {
        const double v[3] = {double(input[4 * i]), double(input[4 * i + 1]), double(input[4 * i + 2])};
        double moved[3], out[3];
        for (int c = 0; c < 3; ++c)
            moved[c] = Truncated(v[0] * in.E(c) + v[1] * in.E(3 + c) + v[2] * in.E(6 + c), 65535.0);
        p.m_NonlinearPre.Convert(moved, out);
        for (int c = 0; c < 3; ++c)
            ASSERT_NEAR(line[4 * i + c], out[c], 1.0) << i << " " << c;
        ASSERT_EQ(line[4 * i + 3], input[4 * i + 3]);
    }
}

TEST(QanZColorProfileLine, ClipKernelVectorAndScalarGiveTheSameBytes)
{
    const int32_t sizes[] = {255, 4095, 65535};
    for (int32_t max : sizes)
        for (bool extended : {false, true})
            for (bool withFinal : {false, true}) {
                QanZColorProfile p;
                p.SetMaxValue(max);
                QanZMatrix3 m = Matrix({1.6, -0.4, -0.2, -0.3, 1.5, -0.3, -0.1, -0.45, 1.55});
                p.SetOutMatrix(&m);
                ASSERT_EQ(p.SetOversampling(16, withFinal ? max / 2 : -1), 0);
                p.m_bLevelByTable = withFinal;
                p.m_ClipFactor1 = 200;
                p.m_ClipFactor2 = 128;
                p.m_bClipExtended = extended;
                auto line = RandomLine(2048, 3, 3 + max, max);
                for (int32_t k = 0; k < 30; ++k) // extremes
                    line[k] = static_cast<uint16_t>(k % 3 == 0 ? max : 0);
                auto scalar = line;
                ASSERT_EQ(p.ConvertAfter(line.data(), 2048, 5, 2), 0);
                {
                    ScalarKernels force;
                    ASSERT_EQ(p.ConvertAfter(scalar.data(), 2048, 5, 2), 0);
                }
                ASSERT_EQ(line, scalar) << max << " " << extended << " " << withFinal;
            }
    // The per-term rule: row B of 100, 200, 300 / 1024 on (1, 1, 1) at step 16.
    const int32_t fixed[9] = {100, 200, 300, 0, 1024, 0, 0, 0, 1024};
    const uint16_t one[3] = {1, 1, 1};
    for (bool vector : {false, true}) {
        int64_t out[3];
        QanZColorProfileKernels::ClipKernelMatrix(fixed, 6, one, out, vector);
        EXPECT_EQ(out[0], 1 + 3 + 4);
        EXPECT_EQ(out[1], 16);
    }
}

TEST(QanZColorProfileLine, SameBytesOnEveryThread)
{
    QanZColorProfile p;
    p.SetMaxValue(65535);
    QanZMatrix3 m = Matrix({1.2, -0.1, -0.1, -0.1, 1.2, -0.1, -0.1, -0.1, 1.2});
    p.SetOutMatrix(&m);
    p.SetOversampling(16, 65535);
    p.m_ClipFactor1 = 256;
    p.m_ClipFactor2 = 256;
    const auto input = RandomLine(1024, 3, 5, 65535);
    auto reference = input;
    ASSERT_EQ(p.ConvertAfter(reference.data(), 1024, 0, 0), 0);
    std::vector<std::vector<uint16_t>> lines(4, input);
    std::vector<std::thread> threads;
    for (auto& l : lines)
        threads.emplace_back([&p, &l] { p.ConvertAfter(l.data(), 1024, 0, 0); });
    for (auto& t : threads)
        t.join();
    for (const auto& l : lines)
        EXPECT_EQ(l, reference);
}

TEST(QanZColorProfileLine, AverageToneKeepsTheAverage)
{
    QanZColorProfile p;
    QanZCnvPolyLine avg = Curve({{0, 0}, {0.5, 0.6}, {1, 1}});
    p.SetCurveAvgTone(&avg);
    p.SetOversampling(16, -1);
    uint16_t px[12] = {100, 100, 100, 100, 100, 100, 30, 40, 50, 60, 70, 80};
    ASSERT_EQ(p.ConvertAfterAvgTone(px, 2, 0, 0), 0);
    EXPECT_EQ(px[9], 60);
    EXPECT_EQ(px[11], 80);
    // The output tables hold the inverse of the curve and the final table the
    // curve: a flat area keeps its tone, a pixel brighter than its average
    // gains with it.
    uint16_t flat[6] = {128, 128, 128, 128, 128, 128};
    ASSERT_EQ(p.ConvertAfterAvgTone(flat, 1, 0, 0), 0);
    EXPECT_NEAR(flat[1], 128, 1);
    uint16_t bright[6] = {160, 160, 160, 128, 128, 128};
    ASSERT_EQ(p.ConvertAfterAvgTone(bright, 1, 0, 0), 0);
    EXPECT_GT(bright[0], 150);
}

TEST(QanZColorAdjust, WorkedCases)
{
    int32_t a = -100, b = 500, c = 500;
    QanZColorAdjustPixel(a, b, c, 65535, 0, 0, 0, 256, 0);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 471);
    EXPECT_EQ(c, 482);
    a = 70000, b = 1000, c = 2000;
    QanZColorAdjustPixel(a, b, c, 65535, 256, 0, 0, 0, 0);
    EXPECT_EQ(a, 65535);
    EXPECT_EQ(b, 3232);
    EXPECT_EQ(c, 4233);
    a = 10, b = 20, c = 30;
    QanZColorAdjustPixel(a, b, c, 65535, 256, 256, 24, 256, 256);
    EXPECT_EQ(a, 10);
    EXPECT_EQ(c, 30);
    a = -5, b = 70000, c = 100;
    QanZColorAdjustPixel(a, b, c, 65535, 0, 0, 0, 0, 0);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 65535);
    // All three above with spread and fade: grey above max, at most 65535.
    a = 70000, b = 80000, c = 90000;
    QanZColorAdjustPixel(a, b, c, 60000, 256, 0, 48, 0, 0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(b, c);
    EXPECT_GT(a, 60000);
    EXPECT_LE(a, 65535);

    struct Case {
        int32_t b, g, r, l, h, eb, eg, er;
    } cases[] = {{1000, 900, 850, 256, 256, 800, 800, 800}, {1000, 500, 200, 256, 256, 800, 530, 369},
                 {1000, 500, 200, 0, 256, 800, 453, 246},   {1000, 500, 200, 256, 128, 800, 545, 354},
                 {200, 500, 1000, 256, 256, 369, 530, 800}, {-5, 300, 700, 256, 256, 0, 300, 700}};
    for (const Case& k : cases) {
        int32_t x = k.b, y = k.g, z = k.r;
        QanZColorLimitPixel(x, y, z, 800, k.l, k.h);
        EXPECT_EQ(x, k.eb) << k.b << " " << k.l << " " << k.h;
        EXPECT_EQ(y, k.eg);
        EXPECT_EQ(z, k.er);
    }
}

namespace {

std::string DumpText(const QanZColorProfile& p)
{
    QanZStorageMemoryWrite out;
    EXPECT_EQ(p.Dump(&out), 0);
    return std::string(reinterpret_cast<const char*>(out.GetBuffer()), static_cast<size_t>(out.GetSize()));
}

int16_t ParseText(QanZColorProfile& p, const std::string& text)
{
    QanZStorageMemBrowse in(text.data(), static_cast<uint32_t>(text.size()));
    return p.Parse(&in);
}

} // namespace

TEST(QanZColorProfileText, DumpOfANewProfile)
{
    QanZColorProfile p;
    EXPECT_EQ(DumpText(p), "Balance R:G:B=    1.000000,     1.000000,     1.000000\r\n"
                           "MatrixR R:G:B=    1.000000,     0.000000,     0.000000\r\n"
                           "MatrixG R:G:B=    0.000000,     1.000000,     0.000000\r\n"
                           "MatrixB R:G:B=    0.000000,     0.000000,     1.000000\r\n"
                           "NonLinearR=\t0\r\nNonLinearG=\t0\r\nNonLinearB=\t0\r\n");
}

TEST(QanZColorProfileText, ParseOfADumpReproducesTheProfile)
{
    QanZColorProfile a;
    QanZMatrix3 m = Matrix({1.25, -0.125, 0.5, -0.25, 1.5, -0.375, 0.0, -0.375, 0.875});
    const double rg = 2.0, bg = 1.5, g = 1.25;
    a.SetMatrixAndBalance(&m, &rg, &bg, &g);
    QanZColorNonlinear set;
    set.CnvR = Curve({{0, 0}, {0.25, 0.5}, {1, 1}});
    set.CnvB = Curve({{0, 0}, {1, 0.75}});
    a.SetNonlinearPre(&set);
    QanZColorProfile b;
    b.m_NonlinearISOASA = 400;
    ASSERT_EQ(ParseText(b, DumpText(a)), 0);
    for (int32_t k = 0; k < 9; ++k)
        EXPECT_NEAR(b.m_Matrix.E(k), m.E(k), 1e-6) << k;
    for (int32_t c = 0; c < 3; ++c)
        EXPECT_NEAR(b.m_Balance[c], a.m_Balance[c], 1e-6);
    EXPECT_TRUE(b.m_bNonlinearPre);
    EXPECT_EQ(b.m_NonlinearPre.CnvR.GetCount(), 3);
    EXPECT_EQ(b.m_NonlinearPre.CnvG.GetCount(), 0);
    EXPECT_EQ(b.m_NonlinearISOASA, 400);

    // Lower-case keys, other separators; three lines only or a bad block fail.
    const std::string loose = "balance r:g:b=1 2\t3\r\nmatrixr r:g:b=1,0,0\r\nmatrixg r:g:b=0 1 0\r\n"
                              "matrixb r:g:b=0\t0\t1\r\nNonLinearR=\t0\r\nNonLinearG=\t0\r\nNonLinearB=\t0\r\n";
    QanZColorProfile c;
    ASSERT_EQ(ParseText(c, loose), 0);
    EXPECT_EQ(c.m_Balance[2], 1.0);
    EXPECT_EQ(c.m_Balance[0], 3.0);
    QanZColorProfile d;
    d.m_Balance[0] = 7;
    EXPECT_EQ(ParseText(d, "Balance R:G:B=1,2,3\r\nMatrixR R:G:B=1,0,0\r\nMatrixG R:G:B=0,1,0\r\n"), -1);
    EXPECT_EQ(d.m_Balance[0], 7);
    EXPECT_NE(ParseText(d, loose.substr(0, loose.find("NonLinearG"))), 0);
    EXPECT_EQ(d.m_Balance[0], 7);
}
