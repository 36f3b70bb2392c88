// Blending pixel access: the four table styles and source-over compositing
// against direct formulas, channel masks, run and pattern forms, rectangle
// blends into a TCCB across block edges, the settings stream and the weighted
// helpers.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "qanbasiclibs/qanz/formats/QanZFileFormat.h"
#include "qanbasiclibs/qanz/math/QanZTccbAccess.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbSection.h"
#include "tests/qanbasiclibs/qanz/tccb/TccbTestSupport.h"

namespace {

constexpr uint64_t kF = 8388735;

uint32_t B(uint32_t p, int k)
{
    return (p >> (8 * k)) & 0xFF;
}

uint32_t Pack(uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3)
{
    return c0 | (c1 << 8) | (c2 << 16) | (c3 << 24);
}

std::vector<uint32_t> Random(size_t n, uint32_t seed)
{
    std::mt19937 gen(seed);
    std::vector<uint32_t> v(n);
    for (auto& x : v)
        x = gen();
    return v;
}

// The table style of one channel from its definition: T[d][s] the blend
// function at full row opacity, a the 23-bit weight of the level table.
uint32_t StyleReference(int32_t mode, uint32_t s, uint32_t d, uint32_t w, uint32_t level)
{
    const uint64_t a = static_cast<uint64_t>(w * level / 255) * 32897;
    const auto t = [mode, d](uint64_t x) {
        return static_cast<uint32_t>(QanZLookUpTableSet::BlendFunction(mode & 0xFF, static_cast<int32_t>(d),
                                                                       static_cast<int32_t>(x)));
    };
    switch (mode & 0xF000) {
    case 0x1000:
        return static_cast<uint32_t>((a * t(s) + (kF - a) * d) >> 23);
    case 0x2000:
        return t((a * s) >> 23);
    case 0x3000:
        return t((a * (255 - s)) >> 23);
    default:
        return t(s + (((kF - a) * (255 - s)) >> 23));
    }
}

std::string TempPath(const char* name)
{
    return (std::filesystem::temp_directory_path() / (std::string(name) + std::to_string(getpid()))).string();
}

} // namespace

TEST(QanZTccbAccess, TableStylesMatchTheirFormulas)
{
    const auto px = Random(3 * 400, 11);
    for (int32_t mode : {0x1001, 0x1003, 0x1004, 0x200C, 0x3003, 0x4004, 0x400B})
        for (uint32_t level : {255u, 100u}) {
            QanZTccbAccess access;
            access.SetMode(mode);
            access.SetLevel(static_cast<uint8_t>(level));
            for (size_t i = 0; i < 400; ++i) {
                const uint32_t s = px[3 * i], d = px[3 * i + 1], w = px[3 * i + 2];
                const uint32_t out = access.BlendPixelTable(s, d, w);
                for (int k = 0; k < 4; ++k)
                    ASSERT_EQ(B(out, k), StyleReference(mode, B(s, k), B(d, k), B(w, k), level))
                        << std::hex << mode << " level " << std::dec << level << " channel " << k;
            }
        }
}

TEST(QanZTccbAccess, ChannelMaskAndOffBit)
{
    QanZTccbAccess access;
    const uint32_t s = Pack(200, 150, 100, 250), d = Pack(10, 20, 30, 40);
    EXPECT_EQ(access.BlendPixelTable(s, d, 0xFFFFFFFFu), s);
    access.SetChannelMask(0x00FF00FF);
    EXPECT_FALSE(access.IsAllChannels());
    // Masked channels get weight 0: style 0x1000 keeps the destination.
    EXPECT_EQ(access.BlendPixelTable(s, d, 0xFFFFFFFFu), Pack(200, 20, 100, 40));
    // Style 0x2000 reads the table at source 0: normal blending gives 0.
    access.SetMode(0x2001);
    EXPECT_EQ(access.BlendPixelTable(s, d, 0xFFFFFFFFu), Pack(200, 0, 100, 0));
    access.SetChannelMask(0);
    EXPECT_TRUE(access.IsNoChannel());
    access.SetChannelMask(-1);
    access.SetMode(0x2001 | QanZTccbAccess::kModeOff);
    EXPECT_EQ(access.BlendPixelTable(s, d, 0xFFFFFFFFu), d);
    EXPECT_EQ(access.BlendPixelOver(s, d, 0xFFFFFFFFu), d);
    // Switched on again, the tables of the mode are there.
    access.SetModeValue(0x2001);
    EXPECT_EQ(access.BlendPixelTable(s, d, 0xFFFFFFFFu), s);
}

TEST(QanZTccbAccess, SourceOverAgreesWithPorterDuff)
{
    QanZTccbAccess access;
    const auto px = Random(3 * 2000, 5);
    for (size_t i = 0; i < 2000; ++i) {
        const uint32_t s = px[3 * i], d = px[3 * i + 1];
        const uint32_t w = i % 2 ? 0xFFFFFFFFu : px[3 * i + 2];
        const uint32_t out = access.BlendPixelOver(s, d, w);
        const double g = std::min(255.0, std::floor(B(w, 3) * B(s, 3) / 255.0)) / 255.0;
        const double da = B(d, 3) / 255.0;
        const double alpha = g + da * (1 - g);
        if (g == 0 || alpha == 0) {
            EXPECT_EQ(out, d);
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            const double sw = B(w, k) / 255.0 * g;
            const double want = (sw * B(s, k) + (1 - sw) * da * B(d, k)) / alpha;
            const double err = B(out, k) - std::min(want, 255.0);
            ASSERT_LE(std::fabs(err), 1.0) << i << " channel " << k;
        }
        ASSERT_NEAR(B(out, 3), B(d, 3) + (double(B(s, 3)) - B(d, 3)) * g, 1.0) << i;
    }
    // A colour over itself stays, whatever the two alphas.
    for (uint32_t sa = 1; sa < 256; sa += 17)
        for (uint32_t da = 0; da < 256; da += 15)
            for (uint32_t wa : {255u, 77u, 3u}) {
                const uint32_t out = access.BlendPixelOver(Pack(90, 160, 250, sa), Pack(90, 160, 250, da),
                                                           Pack(255, 255, 255, wa));
                ASSERT_EQ(out & 0xFFFFFFu, Pack(90, 160, 250, 0)) << sa << " " << da << " " << wa;
            }
    // Opaque source at full weight replaces the destination.
    EXPECT_EQ(access.BlendPixelOver(Pack(1, 2, 3, 255), Pack(90, 90, 90, 255), 0xFFFFFFFFu), Pack(1, 2, 3, 255));
}

TEST(QanZTccbAccess, RunsColoursAndPatterns)
{
    QanZTccbAccess access;
    access.SetMode(0x1003); // multiply
    const std::vector<uint32_t> pattern = {Pack(255, 0, 0, 255), Pack(0, 255, 0, 255), Pack(0, 0, 255, 255),
                                           Pack(128, 128, 128, 255)};
    const std::vector<uint32_t> dest0(7, Pack(200, 200, 200, 255));
    struct Case {
        int32_t start;
        int32_t first;
    } cases[] = {{0, 0}, {-1, 3}, {2, 2}, {9, 1}, {-6, 2}};
    for (const Case& c : cases) {
        std::vector<uint32_t> d = dest0;
        const int64_t packed = (int64_t{4} << 32) | static_cast<uint32_t>(c.start);
        ASSERT_TRUE(access.BlendPatternTable(pattern.data(), packed, d.data(), nullptr, 7));
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(d[i], access.BlendPixelTable(pattern[(c.first + i) % 4], dest0[i], 0xFFFFFFFFu))
                << c.start << " " << i;
    }
    std::vector<uint32_t> d = dest0;
    EXPECT_FALSE(access.BlendPatternTable(pattern.data(), int64_t{0}, d.data(), nullptr, 7));
    EXPECT_FALSE(access.BlendPatternOver(pattern.data(), int64_t{4} << 32, d.data(), nullptr, 0));
    EXPECT_FALSE(access.BlendColorTable(0, d.data(), nullptr, 0));
    EXPECT_FALSE(access.BlendColorOver(0, nullptr, dest0.data(), 3));
    ASSERT_TRUE(access.BlendColorTable(Pack(0, 128, 255, 255), d.data(), nullptr, 7));
    EXPECT_EQ(d[6], Pack(0, 100, 200, 255));

    // Runs: the table family reports false even when it blended; the over
    // family true after a weighted run. Without weights all channels copy.
    const auto src = Random(7, 3), w = Random(7, 4);
    d = dest0;
    EXPECT_FALSE(access.BlendRunTable(src.data(), d.data(), w.data(), 7));
    EXPECT_EQ(d[3], access.BlendPixelTable(src[3], dest0[3], w[3]));
    d = dest0;
    EXPECT_TRUE(access.BlendRunOver(src.data(), d.data(), w.data(), 7));
    EXPECT_EQ(d[5], access.BlendPixelOver(src[5], dest0[5], w[5]));
    d = dest0;
    EXPECT_FALSE(access.BlendRunOver(src.data(), d.data(), nullptr, 7));
    EXPECT_EQ(d, src);
    access.SetChannelMask(0xFF);
    d = dest0;
    access.BlendRunTable(src.data(), d.data(), nullptr, 7);
    EXPECT_EQ(d[2], access.BlendPixelTable(src[2], dest0[2], 0xFFFFFFFFu));
}

TEST(QanZTccbAccess, RectanglesIntoATccb)
{
    tccbtest::Store store(4096);
    QanZTccb* t = store.m_pSection->CreateTccb(4, nullptr, 0);
    ASSERT_NE(t, nullptr);
    const int32_t bw = t->GetBlockWidth(), bh = t->GetBlockHeight();
    // A 40 x 30 area straddling four blocks, from a 50-wide source and weights.
    const QanZRect area(bw - 17, bh - 11, bw + 23, bh + 19);
    const QanZRect srcRect(5, 3, 45, 33), wRect(2, 1, 42, 31);
    const auto src = Random(50 * 40, 21), weights = Random(44 * 35, 22), base = Random(80 * 80, 23);
    std::vector<uint32_t> plane(static_cast<size_t>(4 * bw * bh));
    for (int32_t y = 0; y < 2 * bh; ++y)
        for (int32_t x = 0; x < 2 * bw; ++x)
            plane[y * 2 * bw + x] = base[(y % 80) * 80 + x % 80];
    ASSERT_EQ(t->WriteRect(QanZRect(0, 0, 2 * bw, 2 * bh), QanZRect(0, 0, 2 * bw, 2 * bh), plane.data(), 2 * bw, 2 * bh),
              0);
    QanZTccbAccess access;
    access.SetMode(0x1004);
    access.SetLevel(200);
    ASSERT_EQ(access.BlendRect(t, area, srcRect, src.data(), 50, wRect, weights.data(), 44), 0);
    access.SetChannelMask(0x00FFFF00);
    const QanZRect second(bw - 3, 2, bw + 5, 6);
    ASSERT_EQ(access.BlendRect(t, second, QanZRect(0, 0, 8, 4), src.data(), 50, QanZRect(), nullptr, 0), 0);
    for (int32_t y = 0; y < 2 * bh; ++y)
        for (int32_t x = 0; x < 2 * bw; ++x) {
            uint32_t want = base[(y % 80) * 80 + x % 80];
            if (x >= area.left && x < area.right && y >= area.top && y < area.bottom) {
                const int32_t sx = srcRect.left + x - area.left, sy = srcRect.top + y - area.top;
                const int32_t wx = wRect.left + x - area.left, wy = wRect.top + y - area.top;
                uint32_t out = 0;
                for (int k = 0; k < 4; ++k)
                    out |= StyleReference(0x1004, B(src[sy * 50 + sx], k), B(want, k), B(weights[wy * 44 + wx], k),
                                          200)
                           << (8 * k);
                want = out;
            }
            if (x >= second.left && x < second.right && y >= second.top && y < second.bottom)
                want = (want & 0xFF0000FFu) | (src[(y - second.top) * 50 + x - second.left] & 0x00FFFF00u);
            plane[y * 2 * bw + x] = want;
        }
    std::vector<uint32_t> got(plane.size());
    ASSERT_EQ(t->ReadRect(QanZRect(0, 0, 2 * bw, 2 * bh), QanZRect(0, 0, 2 * bw, 2 * bh), got.data(), 2 * bw, 2 * bh),
              0);
    EXPECT_EQ(got, plane);
    QanZRect image;
    t->GetImageRect(&image);
    EXPECT_LE(image.left, area.left);
    EXPECT_GE(image.bottom, area.bottom);
    // Sizes that differ, rectangles outside their buffers.
    EXPECT_EQ(access.BlendRect(t, QanZRect(0, 0, 10, 11), QanZRect(0, 0, 10, 10), src.data(), 50, QanZRect(),
                               nullptr, 0),
              kErrTccbRectSize);
    EXPECT_EQ(access.BlendRect(t, QanZRect(0, 0, 10, 10), QanZRect(45, 0, 55, 10), src.data(), 50, QanZRect(),
                               nullptr, 0),
              -10007);

    // The buffer form walks the same rows.
    std::vector<uint32_t> dst(base.begin(), base.begin() + 80 * 20);
    std::vector<uint32_t> want = dst;
    access.SetChannelMask(-1);
    ASSERT_EQ(access.BlendRectBuffer(src.data(), 50, QanZRect(1, 1, 11, 6), weights.data(), 44, 3, 2, dst.data(), 80,
                                     60, 10),
              0);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 10; ++x)
            want[(10 + y) * 80 + 60 + x] = access.BlendPixelTable(src[(1 + y) * 50 + 1 + x],
                                                                  want[(10 + y) * 80 + 60 + x],
                                                                  weights[(2 + y) * 44 + 3 + x]);
    EXPECT_EQ(dst, want);
    EXPECT_EQ(access.BlendRectBuffer(src.data(), 50, QanZRect(1, 1, 11, 6), nullptr, 0, 0, 0, dst.data(), 80, 75, 0),
              -10007);
}

TEST(QanZTccbAccess, SettingsStreamAndClone)
{
    const std::string path = TempPath("qanz_tccbaccess_");
    uint8_t tables[6][256], a[256], b[256];
    for (int i = 0; i < 256; ++i) {
        for (int t = 0; t < 6; ++t)
            tables[t][i] = static_cast<uint8_t>(255 - (i * (t + 1)) % 97);
        a[i] = static_cast<uint8_t>(i);
        b[i] = static_cast<uint8_t>(255 - i / 2);
    }
    const uint8_t* six[6] = {tables[0], tables[1], tables[2], tables[3], tables[4], tables[5]};
    QanZTccbAccess written;
    ASSERT_TRUE(written.SetTables(0x1005, six, a, b));
    written.SetChannelMask(0x00FFFFFF);
    {
        QanZFileFormat file;
        ASSERT_EQ(file.Create(path.c_str()), 0);
        ASSERT_EQ(file.BeginChunk(7, 1), 0);
        ASSERT_EQ(written.Write(&file), 0);
        ASSERT_EQ(file.EndChunk(), 0);
        std::vector<uint8_t> shortStream(QanZTccbAccess::kSettingsBytes - 1, 0);
        ASSERT_EQ(file.BeginChunk(7, 2), 0);
        ASSERT_EQ(file.WriteChunkData(shortStream.data(), shortStream.size()), 0);
        ASSERT_EQ(file.EndChunk(), 0);
        ASSERT_EQ(file.BeginChunk(7, 3), 0);
        ASSERT_EQ(written.Write(&file), 0);
        ASSERT_EQ(file.EndChunk(), 0);
        ASSERT_EQ(file.Close(), 0);
    }
    QanZFileFormat file;
    ASSERT_EQ(file.Open(path.c_str()), 0);
    QanZTccbAccess read;
    ASSERT_EQ(file.NextChunk(nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(read.Read(&file), 0);
    EXPECT_EQ(read.GetMode(), 0x1005);
    EXPECT_EQ(read.GetChannelMask(), 0x00FFFFFF);
    for (int c = 0; c < 3; ++c) {
        EXPECT_TRUE(read.GetTable(c)->IsEqual(*written.GetTable(c))) << c;
        EXPECT_EQ(read.GetRowOpacityTable(c)->GetData()[40], tables[3 + c][40]);
    }
    EXPECT_TRUE(read.GetAlphaTable()->IsEqual(*written.GetAlphaTable()));
    EXPECT_EQ(read.GetExtraTable(1)->GetData()[100], b[100]);
    // The alpha table follows table B as row opacity.
    std::vector<uint8_t> alpha(65536);
    QanZLookUpTableSet::BuildBlendTable(alpha.data(), 0x1005, b);
    EXPECT_EQ(std::memcmp(alpha.data(), read.GetAlphaTable()->GetData(), alpha.size()), 0);
    // A short chunk is refused before it reads into the next one.
    ASSERT_EQ(file.NextChunk(nullptr, nullptr, nullptr), 0);
    read.SetChannelMask(5);
    EXPECT_EQ(read.Read(&file), -1);
    EXPECT_EQ(read.GetChannelMask(), 5);
    EXPECT_EQ(read.GetMode(), 0x1005);
    file.Close();
    std::filesystem::remove(path);

    QanZTccbAccess* clone = written.Clone();
    ASSERT_NE(clone, nullptr);
    const auto px = Random(300, 9);
    for (size_t i = 0; i + 2 < px.size(); i += 3)
        ASSERT_EQ(clone->BlendPixelTable(px[i], px[i + 1], px[i + 2]),
                  written.BlendPixelTable(px[i], px[i + 1], px[i + 2]));
    EXPECT_EQ(clone->GetChannelMask(), 0x00FFFFFF);
    EXPECT_EQ(clone->GetRowOpacityTable(2)->GetData()[9], tables[5][9]);
    delete clone;
    EXPECT_TRUE(written.Reset());
    EXPECT_EQ(written.GetMode(), 0x1000);
    EXPECT_EQ(written.BlendPixelTable(px[0], px[1], 0xFFFFFFFFu), px[1]);
}

TEST(QanZTccbAccess, WeightedHelpers)
{
    const uint32_t s = Pack(200, 100, 50, 10), d = Pack(20, 40, 60, 80);
    EXPECT_EQ(QanZTccbAccess::BlendWeighted(s, d, Pack(0, 0, 0, 255), 0xFFFFFFFFu) & 0xFFFFFFu, d & 0xFFFFFFu);
    EXPECT_EQ(QanZTccbAccess::BlendWeighted(s, d, 0xFFFFFFFFu, 0x00FFFFFFu), Pack(200, 100, 50, 80));
    // Half weight on channel 1, alpha blended when the mask reaches byte 3.
    const uint32_t half = QanZTccbAccess::BlendWeighted(s, d, Pack(0, 255, 0, 128), 0xFF00FF00u);
    EXPECT_EQ(B(half, 1), ((255 - 128) * 40 + 128 * 100) / 255);
    EXPECT_EQ(B(half, 3), (80 * (255 - 128) + 10 * 128) / 255);
    EXPECT_EQ(B(half, 0), 20u);

    EXPECT_FALSE(QanZTccbAccess::HasEffect(Pack(255, 255, 255, 0), 0xFFFFFFFFu));
    EXPECT_TRUE(QanZTccbAccess::HasEffect(Pack(255, 0, 0, 1), 0xFFu));
    EXPECT_FALSE(QanZTccbAccess::HasEffect(Pack(1, 1, 1, 1), 0xFFFFFFu));
    EXPECT_TRUE(QanZTccbAccess::HasEffect(Pack(0, 0, 0, 1), 0xFF000000u));
    const uint32_t cs[2] = {Pack(255, 0, 0, 1), Pack(1, 1, 1, 1)};
    EXPECT_TRUE(QanZTccbAccess::AllHaveEffect(cs, 0, 0xFFu));
    EXPECT_TRUE(QanZTccbAccess::AllHaveEffect(cs, 1, 0xFFu));
    EXPECT_FALSE(QanZTccbAccess::AllHaveEffect(cs, 2, 0xFFu));

    uint32_t run[2] = {d, d};
    const uint32_t src[2] = {s, s}, weights[2] = {0xFFFFFFFFu, 0};
    EXPECT_FALSE(QanZTccbAccess::BlendWeightedRun(src, run, weights, 0, 0xFFFFFFFFu));
    ASSERT_TRUE(QanZTccbAccess::BlendWeightedRun(src, run, weights, 2, 0xFFFFFFFFu));
    EXPECT_EQ(run[0], s);
    EXPECT_EQ(run[1], d);
}
