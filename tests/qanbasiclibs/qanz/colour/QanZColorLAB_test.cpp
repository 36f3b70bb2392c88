// L*a*b* converter: both directions against the CIE formulas on a table of
// colours within the tables' quantisation, the tables themselves, matrices
// without a fixed-point form, adjustment parameters, copies and the cache.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "qanbasiclibs/qanz/colour/QanZColorCIE.h"
#include "qanbasiclibs/qanz/colour/QanZColorLAB.h"
#include "qanbasiclibs/qanz/core/QanZCacheManKey.h"

namespace {

const double kIdentity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

QanZObjContainer<QanZColorLAB> Cached(int32_t level, const double gains[3][3] = kIdentity, int32_t a = -1)
{
    QanZObjContainer<QanZColorLAB> c;
    EXPECT_EQ(QanZColorLAB::GetCached(c, gains, level, a, a, 256, 256), 0);
    return c;
}

// A table of colours: the corners and edges of the cube, greys, and random
// colours over the whole range and in the dark.
std::vector<_QANZPIXEL48> ColourTable(int32_t level)
{
    std::vector<_QANZPIXEL48> px;
    const int32_t steps[] = {0, 1, 2, 5, level / 64, level / 8, level / 2, level - 1, level};
    for (int32_t r : steps)
        for (int32_t g : steps)
            for (int32_t b : steps)
                px.push_back({static_cast<uint16_t>(b), static_cast<uint16_t>(g), static_cast<uint16_t>(r)});
    std::mt19937 gen(7);
    for (int i = 0; i < 1500; ++i) {
        const int32_t max = i % 3 == 0 ? level / 32 : level;
        px.push_back({static_cast<uint16_t>(gen() % (max + 1)), static_cast<uint16_t>(gen() % (max + 1)),
                      static_cast<uint16_t>(gen() % (max + 1))});
    }
    return px;
}

_QANZVECTOR3 LabCodes(const QanZColorLAB& c, double x, double y, double z)
{
    _QANZVECTOR3 lab{};
    QanZColorCIE::XYZ2Lab(&lab, _QANZVECTOR3{x, y, z}, _QANZVECTOR3{c.m_WhiteXYZ[0], c.m_WhiteXYZ[1], c.m_WhiteXYZ[2]});
    return {lab.x * 256, lab.y * 128, lab.z * 128};
}

struct LevelCase {
    const char* name;
    int32_t level;
    double gains[3][3];
};

void PrintTo(const LevelCase& c, std::ostream* os)
{
    *os << c.name;
}

class QanZColorLABLevels : public testing::TestWithParam<LevelCase> {};

} // namespace

TEST_P(QanZColorLABLevels, ToLABAgreesWithTheFormulas)
{
    const LevelCase& lc = GetParam();
    auto holder = Cached(lc.level, lc.gains);
    const QanZColorLAB& c = *holder.Get();
    ASSERT_EQ(c.m_ForwardLast, 8 * lc.level - 1);
    const auto px = ColourTable(lc.level);
    std::vector<_QANZPIXEL48LAB> lab(px.size());
    ASSERT_EQ(c.ToLAB(px.data(), lab.data(), static_cast<int32_t>(px.size())), 0);
    for (size_t i = 0; i < px.size(); ++i) {
        const double rgb[3] = {double(px[i].R), double(px[i].G), double(px[i].B)};
        double xyz[3] = {0, 0, 0};
        for (int k = 0; k < 3; ++k)
            for (int j = 0; j < 3; ++j)
                xyz[k] += rgb[j] * c.m_Matrix.m[j][k];
        const _QANZVECTOR3 want = LabCodes(c, std::max(xyz[0], 0.0), std::max(xyz[1], 0.0), std::max(xyz[2], 0.0));
        // The tables step in quarter pixel units: allow what half a step moves
        // each code, plus the rounding of the table entries.
        double tol[3] = {1.5, 1.5, 1.5};
        for (int axis = 0; axis < 3; ++axis)
            for (double d : {-0.125, 0.125}) {
                double s[3] = {std::max(xyz[0], 0.0), std::max(xyz[1], 0.0), std::max(xyz[2], 0.0)};
                s[axis] = std::max(s[axis] + d, 0.0);
                const _QANZVECTOR3 moved = LabCodes(c, s[0], s[1], s[2]);
                tol[0] += std::fabs(moved.x - want.x);
                tol[1] += std::fabs(moved.y - want.y);
                tol[2] += std::fabs(moved.z - want.z);
            }
        EXPECT_NEAR(lab[i].L, std::min(want.x, 65535.0), tol[0]) << i;
        EXPECT_NEAR(lab[i].a, std::clamp(want.y, -32768.0, 32767.0), tol[1]) << i;
        EXPECT_NEAR(lab[i].b, std::clamp(want.z, -32768.0, 32767.0), tol[2]) << i;
    }
}

TEST_P(QanZColorLABLevels, FromLABAgreesWithTheFormulas)
{
    const LevelCase& lc = GetParam();
    auto holder = Cached(lc.level, lc.gains);
    const QanZColorLAB& c = *holder.Get();
    // The converter's own output for the colour table, and a grid over L*a*b*.
    const auto px = ColourTable(lc.level);
    std::vector<_QANZPIXEL48LAB> lab(px.size());
    c.ToLAB(px.data(), lab.data(), static_cast<int32_t>(px.size()));
    for (int32_t l = 0; l <= 25600; l += 1600)
        for (int32_t a = -9600; a <= 9600; a += 2400)
            for (int32_t b = -9600; b <= 9600; b += 2400)
                lab.push_back({static_cast<uint16_t>(l), static_cast<int16_t>(a), static_cast<int16_t>(b)});
    std::vector<_QANZPIXEL48> rgb(lab.size());
    ASSERT_EQ(c.FromLAB(lab.data(), rgb.data(), static_cast<int32_t>(lab.size())), 0);
    const _QANZVECTOR3 white{c.m_WhiteXYZ[0], c.m_WhiteXYZ[1], c.m_WhiteXYZ[2]};
    for (size_t i = 0; i < lab.size(); ++i) {
        // The inverse tables cover fx in 0..1.2 and fz in 0..3 (index 0..76799).
        const double l = lab[i].L / 256.0;
        const double fy = l > 7.9995919930638095 ? (l + 16) / 116 : l / 116 + 16.0 / 116;
        const double fx = std::clamp(fy + lab[i].a / 64000.0, 0.0, 1.2);
        const double fz = std::clamp(fy - lab[i].b / 25600.0, 0.0, 3.0);
        _QANZVECTOR3 xyz{};
        QanZColorCIE::Lab2XYZ(&xyz, _QANZVECTOR3{l, (fx - fy) * 500, (fy - fz) * 200}, white);
        const double want[3] = {std::clamp(xyz.x, 0.0, 65535.0), std::clamp(xyz.y, 0.0, 65535.0),
                                std::clamp(xyz.z, 0.0, 65535.0)};
        // Quantisation: fy is held to 1/64000 and, for Z, truncated to 1/25600;
        // each table entry is rounded; the matrix carries the errors over.
        const double ex = 0.5 + 3 * fx * fx * white.x * (0.5 / 64000);
        const double ez = 0.5 + 3 * fz * fz * white.z * (1.5 / 25600);
        const double got[3] = {double(rgb[i].R), double(rgb[i].G), double(rgb[i].B)};
        for (int ch = 0; ch < 3; ++ch) {
            double v = 0, tol = 1.5;
            for (int k = 0; k < 3; ++k)
                v += want[k] * c.m_InvMatrix.m[k][ch];
            tol += std::fabs(c.m_InvMatrix.m[0][ch]) * ex + std::fabs(c.m_InvMatrix.m[1][ch]) * 0.5 +
                   std::fabs(c.m_InvMatrix.m[2][ch]) * ez;
            EXPECT_NEAR(got[ch], std::clamp(v, 0.0, 65535.0), tol) << i << " channel " << ch;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Levels, QanZColorLABLevels,
    testing::Values(LevelCase{"sRGB12bit", 4095, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
                    LevelCase{"sRGB16bit", 65535, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
                    LevelCase{"wideGamut14bit", 16383, {{1.2, -0.1, -0.1}, {-0.15, 1.25, -0.1}, {-0.05, -0.1, 1.15}}}),
    [](const testing::TestParamInfo<LevelCase>& info) { return std::string(info.param.name); });

TEST(QanZColorLAB, TablesBlackAndWhite)
{
    auto holder = Cached(4095);
    const QanZColorLAB& c = *holder.Get();
    EXPECT_DOUBLE_EQ(c.m_WhiteXYZ[1], 4095);
    EXPECT_EQ(c.m_LTable.GetData()[4 * 4095], 25600);
    EXPECT_EQ(c.m_FyTable.GetData()[4 * 4095], 64000);
    EXPECT_EQ(c.m_InverseLast, QanZColorLAB::kInverseEntries - 1);
    EXPECT_EQ(c.m_YTable.GetData()[25600], 4095);
    EXPECT_EQ(c.m_FyFromLTable.GetData()[25600], 64000u);
    // The white of the working space (Y = 3 yw of the level) and black.
    _QANZPIXEL48 in[2] = {{0, 0, 0}, {4095, 4095, 4095}};
    _QANZPIXEL48LAB lab[2];
    ASSERT_EQ(c.ToLAB(in, lab, 2), 0);
    EXPECT_TRUE(lab[0].L == 0 && lab[0].a == 0 && lab[0].b == 0);
    const _QANZVECTOR3 want = LabCodes(c, 3 * 0.3127 * 4095, 3 * 0.3290 * 4095, 3 * (1 - 0.3127 - 0.3290) * 4095);
    EXPECT_NEAR(lab[1].L, want.x, 2);
    EXPECT_NEAR(lab[1].a, 0, 2);
    EXPECT_NEAR(lab[1].b, 0, 2);
    _QANZPIXEL48 back[2];
    ASSERT_EQ(c.FromLAB(lab, back, 2), 0);
    EXPECT_TRUE(back[0].R == 0 && back[0].G == 0 && back[0].B == 0);
    for (uint16_t v : {back[1].R, back[1].G, back[1].B})
        EXPECT_NEAR(v, 4095, 3);
}

TEST(QanZColorLAB, PrimariesTablesAndFixedMatrices)
{
    QanZColorLAB c;
    EXPECT_EQ(c.m_WhiteX, 0.3127);
    EXPECT_EQ(c.m_WhiteY, 0.3290);
    _QANZPIXEL48 px{100, 100, 100};
    _QANZPIXEL48LAB lab{};
    EXPECT_EQ(c.ToLAB(&px, &lab, 1), -1);
    EXPECT_EQ(c.FromLAB(&lab, &px, 1), -1);
    const _QANZVECTOR2 srgb[3] = {{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}};
    EXPECT_EQ(c.SetPrimaries(srgb, 0), -1);
    ASSERT_EQ(c.SetPrimaries(srgb, 1023), 0);
    const uint16_t* lTable = c.m_LTable.GetData();
    const int32_t coef = c.m_FixRGB2XYZ.m_Coef[4];
    ASSERT_EQ(c.SetPrimaries(srgb, 1023), 0);
    EXPECT_EQ(c.m_LTable.GetData(), lTable);
    EXPECT_EQ(c.m_FixRGB2XYZ.m_Coef[4], coef);
    // Singular primaries: nothing of the matrices changes.
    const _QANZVECTOR2 line[3] = {{0.2, 0.2}, {0.3, 0.3}, {0.4, 0.4}};
    const QanZMatrix3 before = c.m_Matrix;
    EXPECT_NE(c.SetPrimaries(line, 1023), 0);
    EXPECT_EQ(std::memcmp(&before, &c.m_Matrix, sizeof before), 0);
    // A matrix without a 16.16 form fails instead of keeping stale coefficients.
    QanZColorLAB big(c);
    big.m_InvMatrix.m[1][2] = 40000.0;
    EXPECT_EQ(big.MakeFixedMatrices(), QanZColorLAB::kErrFixedRange);
    EXPECT_EQ(std::memcmp(big.m_FixXYZ2RGB.m_Coef, c.m_FixXYZ2RGB.m_Coef, sizeof c.m_FixXYZ2RGB.m_Coef), 0);
    // Nearly equal primaries give an inverse far outside 16.16.
    const _QANZVECTOR2 close[3] = {{0.64, 0.33}, {0.64, 0.33 + 1e-7}, {0.15, 0.06}};
    const int16_t code = big.SetPrimaries(close, 1023);
    EXPECT_TRUE(code == QanZColorLAB::kErrFixedRange || code == -10101) << code;
    EXPECT_EQ(std::memcmp(&big.m_Matrix, &c.m_Matrix, sizeof c.m_Matrix), 0);
}

TEST(QanZColorLAB, ColourAdjustment)
{
    QanZColorLAB c;
    EXPECT_EQ(c.SetColorAdjust(-1, 5, 0, 0), 0);
    EXPECT_FALSE(c.m_AdjustOn);
    EXPECT_EQ(c.SetColorAdjust(300, 5, 0, 0), -1);
    EXPECT_FALSE(c.m_AdjustOn);
    EXPECT_EQ(c.SetColorAdjust(256, 128, 64, 32), 0);
    EXPECT_TRUE(c.m_AdjustOn);
    EXPECT_EQ(c.m_AdjustB, 128);
    // Out of gamut: a bright, strongly red L*a*b* colour. Off clamps the
    // channels; on spreads the excess and keeps them in range.
    auto off = Cached(65535);
    auto on = Cached(65535, kIdentity, 256);
    const _QANZPIXEL48LAB lab{25000, 12000, 9000};
    _QANZPIXEL48 a{}, b{};
    off.Get()->FromLAB(&lab, &a, 1);
    on.Get()->FromLAB(&lab, &b, 1);
    EXPECT_EQ(a.R, 65535);
    EXPECT_FALSE(a.R == b.R && a.G == b.G && a.B == b.B);
    EXPECT_LE(b.R, 65535);
}

TEST(QanZColorLAB, CopyIsIndependent)
{
    QanZColorLAB a;
    const _QANZVECTOR2 srgb[3] = {{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}};
    ASSERT_EQ(a.SetPrimaries(srgb, 255), 0);
    QanZColorLAB b(a);
    const QanZMatrix3 matrix = a.m_Matrix;
    EXPECT_NE(b.m_XTable.GetData(), a.m_XTable.GetData());
    EXPECT_EQ(b.m_FxTable.GetCount(), a.m_FxTable.GetCount());
    EXPECT_EQ(b.m_ZTable.GetData()[30000], a.m_ZTable.GetData()[30000]);
    EXPECT_EQ(b.m_FixRGB2XYZ.m_Limit[0], a.m_FixRGB2XYZ.m_Limit[0]);
    const _QANZVECTOR2 wide[3] = {{0.7347, 0.2653}, {0.1152, 0.8264}, {0.1566, 0.0177}};
    ASSERT_EQ(b.SetPrimaries(wide, 511), 0);
    EXPECT_EQ(a.m_ForwardLast, 8 * 255 - 1);
    EXPECT_EQ(a.m_YTable.GetData()[25600], 255);
    EXPECT_EQ(std::memcmp(&a.m_Matrix, &matrix, sizeof matrix), 0);
    EXPECT_NE(b.m_Matrix.m[0][0], a.m_Matrix.m[0][0]);
}

TEST(QanZColorLAB, SharedCache)
{
    const double gainsA[3][3] = {{1, 0.01, 0}, {0, 1, 0}, {0, 0, 1}};
    const double gainsB[3][3] = {{1, 0.02, 0}, {0, 1, 0}, {0, 0, 1}};
    auto a1 = Cached(2047, gainsA);
    auto a2 = Cached(2047, gainsA);
    EXPECT_EQ(a1.Get(), a2.Get());
    auto b = Cached(2047, gainsB);
    ASSERT_NE(b.Get(), a1.Get());
    // Same level: the tables were copied, the matrices are new.
    EXPECT_EQ(std::memcmp(b.Get()->m_LTable.GetData(), a1.Get()->m_LTable.GetData(), 2 * 8 * 2047), 0);
    EXPECT_NE(b.Get()->m_Matrix.m[0][0], a1.Get()->m_Matrix.m[0][0]);
    QanZCacheMan<QanZColorLAB>& cache = QanZColorLAB::GetCache();
    EXPECT_EQ(cache.GetCount() <= QanZColorLAB::kMaxCached, true);
    // A failed request leaves the cache and the holder alone.
    const int32_t count = cache.GetCount();
    QanZObjContainer<QanZColorLAB> kept = a1;
    EXPECT_EQ(QanZColorLAB::GetCached(kept, gainsB, 2047, 300, 0, 256, 256), -1);
    EXPECT_EQ(QanZColorLAB::GetCached(kept, gainsB, 0, -1, -1, 256, 256), -1);
    EXPECT_EQ(kept.Get(), a1.Get());
    EXPECT_EQ(cache.GetCount(), count);
    // Touch A, then add eight more keys: A leaves first only once it is the
    // least recently used; a holder keeps converting with it.
    auto again = Cached(2047, gainsA);
    EXPECT_EQ(again.Get(), a1.Get());
    for (int i = 0; i < 8; ++i) {
        const double g[3][3] = {{1, 0, 0.001 * (i + 1)}, {0, 1, 0}, {0, 0, 1}};
        Cached(2047, g);
    }
    EXPECT_EQ(cache.GetCount(), QanZColorLAB::kMaxCached);
    QanZCacheManKey key;
    for (const auto& row : gainsA)
        for (double v : row)
            key.AddDouble(v);
    for (int32_t v : {2047, -1, -1, 256, 256})
        key.AddInt(v);
    EXPECT_EQ(cache.Find(key, nullptr, false, nullptr), -1);
    _QANZPIXEL48 px{500, 600, 700};
    _QANZPIXEL48LAB lab{};
    EXPECT_EQ(a1.Get()->ToLAB(&px, &lab, 1), 0);
    EXPECT_GT(lab.L, 0);
}
