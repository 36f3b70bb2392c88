// JPEG-compression preview: MCU alignment through the grid origin, parameter
// checks, the key, refusals and cancel, and real rows against libjpeg's own
// round trip (cjpeg | djpeg) at the same quality and sub-sampling.
#include "qane/filter/QanEISFilterJPEG.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "cam3/qanbh/jpeg/QanBHJCoefReader.h"
#include "tests/qane/QaneTestSupport.h"
#include "tests/qane/filter/FilterTestSupport.h"
#include "tests/support/ToolOracle.h"

namespace {

using develtest::MosaicSource;
using PF = QanEImageTypeDefine;

bool Same(const QanZRect& a, const QanZRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A PF_BGR32 source of an 8-bit photograph part (fourth byte 255).
std::unique_ptr<MosaicSource> Source32(const filtertest::Image48& image)
{
    std::vector<uint16_t> words;
    for (size_t p = 0; p < image.bgr.size() / 3; ++p) {
        const int b = image.bgr[3 * p] >> 8, g = image.bgr[3 * p + 1] >> 8, r = image.bgr[3 * p + 2] >> 8;
        words.push_back(static_cast<uint16_t>(b | g << 8));
        words.push_back(static_cast<uint16_t>(r | 0xFF00));
    }
    auto src = std::make_unique<MosaicSource>(image.width, image.height, words, PF::PF_BGR32, 2);
    src->m_Max = {255, 255, 255, 255};
    return src;
}

TEST(QanEISFilterJPEG, AlignmentThroughTheGridOrigin)
{
    struct Case {
        int32_t ox, oy;
        QanZRect in, out;
    } cases[] = {
        {0, 0, {5, 5, 20, 20}, {0, 0, 32, 32}},
        {3, 0, {5, 5, 20, 20}, {3, 0, 35, 32}},
        {0, 0, {-3, 0, 16, 16}, {-16, 0, 16, 16}},
        {-5, 7, {0, 0, 16, 16}, {-5, -9, 27, 23}},
    };
    for (const Case& c : cases) {
        QanEISFilterJPEG stage;  // no source: no image to stop at
        ASSERT_EQ(stage.SetGridOrigin(_QANZPOINT{c.ox, c.oy}), 0);
        QanZRect r = c.in;
        ASSERT_EQ(stage.AdjustCacheArea(&r), 0);
        EXPECT_TRUE(Same(r, c.out)) << r.left << ',' << r.top << ',' << r.right << ',' << r.bottom;
    }
    // Over a 40 × 30 image the widening stops at the image, never inside the ask.
    MosaicSource src(40, 30, std::vector<uint16_t>(40 * 30 * 2), PF::PF_BGR32, 2);
    QanEISFilterJPEG stage;
    ASSERT_EQ(stage.SetSrc(&src), 0);
    QanZRect r(20, 20, 40, 30);
    ASSERT_EQ(stage.AdjustCacheArea(&r), 0);
    EXPECT_TRUE(Same(r, QanZRect(16, 16, 40, 30)));
    r = QanZRect(-3, 0, 8, 8);
    ASSERT_EQ(stage.AdjustCacheArea(&r), 0);
    EXPECT_TRUE(Same(r, QanZRect(-3, 0, 16, 16)));
}

// A source whose key leaves the area key and area as they come.
class AreaKeyedSource : public MosaicSource {
public:
    using MosaicSource::MosaicSource;
    int16_t GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey*, QanZRect*) override
    {
        if (key)
            key->AddInt(9);
        return 0;
    }
};

TEST(QanEISFilterJPEG, ParametersKeysRefusalsAndCancel)
{
    AreaKeyedSource src(32, 16, develtest::RandomSamples(32 * 16 * 2, 5, 0, 65535), PF::PF_BGR32, 2);
    QanEISFilterJPEG stage;
    ASSERT_EQ(stage.SetSrc(&src), 0);
    const QanZRect all(0, 0, 32, 16);

    // A fresh stage has no sub-sampling: the read is refused, nothing served.
    int16_t result = 0;
    EXPECT_TRUE(qanetest::ReadAll(stage, all, &result).empty());
    EXPECT_NE(result, 0);

    for (const auto& bad : {std::array<int32_t, 2>{0, 75}, {31, 75}, {28, 0}, {28, 101}})
        EXPECT_EQ(stage.SetJpegParam(bad[0], bad[1], 2), -1);
    EXPECT_EQ(stage.m_nSubSampling, 0);
    ASSERT_EQ(stage.SetJpegParam(28, 80, 2), 0);

    auto keyOf = [&](QanEISFilterJPEG& s, QanZRect* rect) {
        QanZCacheManKey key, area;
        area.AddInt(1);
        EXPECT_EQ(s.GetCacheManKey(&key, &area, rect), 0);
        return key.GetValue();
    };
    QanEISFilterJPEG moved;
    ASSERT_EQ(moved.SetSrc(&src), 0);
    ASSERT_EQ(moved.SetJpegParam(28, 80, 2), 0);
    QanZRect r1(4, 4, 8, 8), r2 = r1;
    const uint64_t k1 = keyOf(stage, &r1);
    EXPECT_EQ(keyOf(moved, &r2), k1);
    ASSERT_EQ(moved.SetGridOrigin(_QANZPOINT{1, 0}), 0);
    QanZRect r3(4, 4, 8, 8);
    EXPECT_NE(keyOf(moved, &r3), k1);
    // The area key's area covers the MCUs the pixels depend on.
    EXPECT_TRUE(Same(r1, QanZRect(0, 0, 16, 16)));

    // Rows of other pixels are refused; a cancel stops with 1.
    MosaicSource wide(16, 16, std::vector<uint16_t>(16 * 16 * 3), PF::PF_BGR48, 3);
    QanEISFilterJPEG refused;
    ASSERT_EQ(refused.SetSrc(&wide), 0);
    ASSERT_EQ(refused.SetJpegParam(30, 50, 2), 0);
    EXPECT_TRUE(qanetest::ReadAll(refused, QanZRect(0, 0, 16, 16), &result).empty());
    EXPECT_NE(result, 0);
    {
        qanetest::CancelAfter cancel(0);
        QanZRect area(0, 0, 32, 16);
        QanEISFilterJPEG fresh;
        ASSERT_EQ(fresh.SetSrc(&src), 0);
        ASSERT_EQ(fresh.SetJpegParam(30, 50, 2), 0);
        ASSERT_EQ(fresh.OpenTccbRead(&area, &cancel, nullptr), 1);
        fresh.CloseTccbRead();
    }
}

// Real rows through the stage and through libjpeg's compress-decompress at the
// same quality and sub-sampling agree closely (the DCTs and colour conversions
// differ in their last bits only).
TEST(QanEISFilterJPEG, RowsMatchLibjpegRoundTrip)
{
    if (!testsupport::ToolAvailable("cjpeg") || !testsupport::ToolAvailable("djpeg")) {
        if (testsupport::UnderCi())
            FAIL() << "cjpeg/djpeg missing (libjpeg-turbo-progs)";
        GTEST_SKIP() << "cjpeg/djpeg missing";
    }
    QAN_REQUIRE_JPEG48(image, "jpeg/orientation/exif-samples/landscape_1.jpg", 32, 48, 96, 64);
    auto src = Source32(image);
    // The engine's quantiser rounds to nearest, as libjpeg does.
    const int32_t method = QanBHJFDCT::GetMethod();
    QanBHJFDCT::SetMethod(QanBHJFDCT::kMethodFloat);
    testsupport::TempFolder folder;
    std::string ppm = "P6\n96 64\n255\n";
    for (size_t p = 0; p < image.bgr.size() / 3; ++p)
        for (int c = 2; c >= 0; --c)
            ppm.push_back(static_cast<char>(image.bgr[3 * p + c] >> 8));
    ASSERT_TRUE(testsupport::WriteWholeFile(folder / "in.ppm", std::vector<uint8_t>(ppm.begin(), ppm.end())));

    struct Case {
        int32_t code, quality;
        const char* sample;
    } cases[] = {{30, 90, "1x1"}, {28, 60, "2x2"}, {29, 75, "2x1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const std::string command = "cjpeg -quality " + std::to_string(c.quality) + " -sample " + c.sample +
                                    " -dct int " + testsupport::ShellQuote((folder / "in.ppm").string()) +
                                    " | djpeg -nosmooth -dct int -pnm > " +
                                    testsupport::ShellQuote((folder / "out.ppm").string());
        const auto run = testsupport::RunTool(command);
        ASSERT_EQ(run.exitCode, 0);
        const std::vector<uint8_t> want = testsupport::ReadWholeFile(folder / "out.ppm");
        ASSERT_GE(want.size(), 96u * 64 * 3);
        const uint8_t* wantPixels = want.data() + want.size() - 96 * 64 * 3;

        QanEISFilterJPEG stage;
        ASSERT_EQ(stage.SetSrc(src.get()), 0);
        ASSERT_EQ(stage.SetJpegParam(c.code, c.quality, 1), 0);
        const std::vector<uint8_t> got = qanetest::ReadAll(stage, QanZRect(0, 0, 96, 64));
        ASSERT_EQ(got.size(), 96u * 64 * 4);
        double sum = 0, sumOriginal = 0, sumTheirs = 0;
        int worst = 0;
        for (size_t p = 0; p < 96u * 64; ++p) {
            for (int k = 0; k < 3; ++k) {
                const int ours = got[4 * p + k];
                const int theirs = wantPixels[3 * p + 2 - k];
                const int original = image.bgr[3 * p + k] >> 8;
                sum += std::abs(ours - theirs);
                sumOriginal += std::abs(ours - original);
                sumTheirs += std::abs(theirs - original);
                worst = std::max(worst, std::abs(ours - theirs));
            }
        }
        const double n = 96.0 * 64 * 3;
        // Quantiser decisions flip near their boundaries, and libjpeg's chroma
        // down-sampling rounds differently: close on average, the same error.
        EXPECT_LT(sum / n, c.code == 30 ? 1.0 : 1.5);
        EXPECT_LE(worst, c.code == 30 ? 8 : 24);
        EXPECT_NEAR(sumOriginal / n, sumTheirs / n, 0.1);
        // And the preview really shows compression.
        EXPECT_GT(sumOriginal / n, 0.5);
    }
    QanBHJFDCT::SetMethod(method);
}

} // namespace
