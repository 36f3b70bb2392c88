#include "qanbasiclibs/qanz/tccb/QanZTccbTools.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "qanbasiclibs/qanz/tccb/QanZTccbSection.h"
#include "tests/qanbasiclibs/qanz/tccb/TccbModel.h"
#include "tests/qanbasiclibs/qanz/tccb/TccbTestSupport.h"
#include "tests/support/TestData.h"
#include "tests/support/ToolOracle.h"

namespace {

using tccbtest::Image;
using Holder = QanZTccbTools::TccbHolder;

class TccbMatch : public ::testing::Test {
protected:
    tccbtest::Store m_Store{16384, 512, 4096};

    QanZTccb* Make(Image& image)
    {
        QanZTccb* t = m_Store.m_pSection->CreateTccb(image.p, nullptr, 0);
        EXPECT_NE(t, nullptr);
        image.PutInto(t);
        return t;
    }
};

// Plain SAD of bytes 0-2 between a block and the candidate at a whole position.
int64_t DirectSad(Image& ref, Image& cand, const QanZRect& block, int32_t cx, int32_t cy)
{
    int64_t sum = 0;
    for (int32_t y = block.top; y < block.bottom; ++y)
        for (int32_t x = block.left; x < block.right; ++x)
            for (int32_t k = 0; k < 3; ++k)
                sum += std::abs(ref.At(x, y)[k] - cand.At(cx + x - block.left, cy + y - block.top)[k]);
    return sum;
}

TEST_F(TccbMatch, WholePositionsAndLimits)
{
    Image ref(QanZRect(0, 0, 80, 60), 4), cand(QanZRect(0, 0, 80, 60), 4);
    ref.Randomize(1);
    cand.Randomize(2);
    QanZTccb* r = Make(ref);
    QanZTccb* c = Make(cand);
    const QanZRect block(10, 12, 43, 29);
    for (auto [cx, cy] : {std::pair{10, 12}, {3, 7}, {40, 30}}) {
        const int64_t sad = DirectSad(ref, cand, block, cx, cy);
        EXPECT_EQ(QanZTccbTools::CalcSAD_X4(10, 12, 33, 17, r, 4 * cx, 4 * cy, c, INT32_MAX, nullptr), sad);
        EXPECT_EQ(QanZTccbTools::CalcSAD_X4(10, 12, 33, 17, r, 4 * cx, 4 * cy, c, static_cast<int32_t>(sad), nullptr),
                  sad)
            << "a sum equal to the limit goes on";
        EXPECT_EQ(QanZTccbTools::CalcSAD_X4(10, 12, 33, 17, r, 4 * cx, 4 * cy, c, static_cast<int32_t>(sad) - 1,
                                            nullptr),
                  INT32_MAX);
    }
    // A block against itself: 0, and the output receives the block.
    QanZTccb* out = m_Store.m_pSection->CreateTccb(4, nullptr, 0);
    EXPECT_EQ(QanZTccbTools::CalcSAD_X4(10, 12, 33, 17, r, 40, 48, r, 0, out), 0);
    Image part(block, 4);
    for (int32_t y = block.top; y < block.bottom; ++y)
        std::memcpy(part.Row(y), ref.At(block.left, y), 33 * 4);
    EXPECT_TRUE(part.Matches(out));

    EXPECT_EQ(QanZTccbTools::CalcSAD_X4(10, 12, 33, 0, r, 40, 48, c, INT32_MAX, nullptr), -1) << "height 0";
    EXPECT_EQ(QanZTccbTools::CalcSAD_X4(10, 12, 0, 5, r, 40, 48, c, INT32_MAX, nullptr), -10003) << "width 0";
    Image odd(QanZRect(0, 0, 4, 4), 3);
    QanZTccb* three = Make(odd);
    EXPECT_EQ(QanZTccbTools::CalcSAD_X4(0, 0, 2, 2, r, 0, 0, three, INT32_MAX, nullptr), -1);
    // Width 1 and negative quarter positions (floor division).
    const int32_t one = QanZTccbTools::CalcSAD_X4(5, 5, 1, 3, r, -3, -1, c, INT32_MAX, nullptr);
    EXPECT_GE(one, 0);
}

TEST_F(TccbMatch, QuarterPositionsInterpolate)
{
    // A horizontal ramp: the candidate at a quarter position is the ramp moved
    // by a quarter, so a ramp block one quarter behind matches exactly.
    Image ref(QanZRect(0, 0, 40, 10), 4), cand(QanZRect(0, 0, 40, 10), 4);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 40; ++x)
            for (int32_t k = 0; k < 4; ++k) {
                cand.At(x, y)[k] = static_cast<uint8_t>(x * 4);
                ref.At(x, y)[k] = static_cast<uint8_t>(x * 4 + 2);
            }
    QanZTccb* r = Make(ref);
    QanZTccb* c = Make(cand);
    // ref(x) = 4x + 2 = cand at x + 0.5: (4x + 4(x + 1) + 1) / 2 = 4x + 2.
    EXPECT_EQ(QanZTccbTools::CalcSAD_X4(5, 2, 20, 5, r, 4 * 5 + 2, 4 * 2, c, INT32_MAX, nullptr), 0);
    // A vertical step of three quarters on a vertical ramp.
    Image vref(QanZRect(0, 0, 10, 40), 4), vcand(QanZRect(0, 0, 10, 40), 4);
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 10; ++x)
            for (int32_t k = 0; k < 4; ++k) {
                vcand.At(x, y)[k] = static_cast<uint8_t>(y * 4);
                vref.At(x, y)[k] = static_cast<uint8_t>(y * 4 + 3);
            }
    QanZTccb* vr = Make(vref);
    QanZTccb* vc = Make(vcand);
    EXPECT_EQ(QanZTccbTools::CalcSAD_X4(2, 5, 5, 20, vr, 4 * 2, 4 * 5 + 3, vc, INT32_MAX, nullptr), 0);
}

// A real photo decoded by djpeg into a 4-byte TCCB.
bool LoadPhoto(const std::filesystem::path& path, Image** out)
{
    const auto r = testsupport::RunTool("djpeg -pnm " + testsupport::ShellQuote(path.string()));
    if (!r.ran || r.exitCode != 0 || r.output.size() < 20 || r.output.compare(0, 2, "P6") != 0)
        return false;
    int32_t width = 0, height = 0, maxval = 0, consumed = 0;
    if (std::sscanf(r.output.c_str(), "P6 %d %d %d%n", &width, &height, &maxval, &consumed) != 3 || maxval != 255)
        return false;
    const size_t start = static_cast<size_t>(consumed) + 1;
    if (r.output.size() < start + static_cast<size_t>(width) * height * 3)
        return false;
    *out = new Image(QanZRect(0, 0, width, height), 4);
    const auto* rgb = reinterpret_cast<const uint8_t*>(r.output.data() + start);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x, rgb += 3) {
            uint8_t* p = (*out)->At(x, y);
            p[0] = rgb[2];
            p[1] = rgb[1];
            p[2] = rgb[0];
            p[3] = 255;
        }
    return true;
}

TEST_F(TccbMatch, FindsAKnownShiftInAPhoto)
{
    QAN_REQUIRE_TOOL("djpeg");
    QAN_REQUIRE_SAMPLE(path, "jpeg/camera/exif-samples/DSCN0010.jpg");
    Image* photo = nullptr;
    ASSERT_TRUE(LoadPhoto(path, &photo));
    std::unique_ptr<Image> owner(photo);
    QanZTccb* reference = Make(*photo);
    // The candidate frame: the photo moved by (5.5, -3) pixels.
    Holder candidate;
    ASSERT_EQ(QanZTccbTools::OffsetX2Tccb(&candidate, reference, 11, -6, nullptr), 0);

    // Search every quarter position within two pixels of the whole-pixel guess,
    // always passing the best sum so far as the limit.
    const QanZRect blocks[] = {QanZRect(200, 150, 248, 198), QanZRect(400, 300, 432, 332)};
    for (const QanZRect& b : blocks) {
        const int32_t w = b.right - b.left, h = b.bottom - b.top;
        int32_t best = INT32_MAX, bestX = 0, bestY = 0;
        for (int32_t qy = 4 * (b.top - 3) - 8; qy <= 4 * (b.top - 3) + 8; ++qy) {
            for (int32_t qx = 4 * (b.left + 5) - 8; qx <= 4 * (b.left + 5) + 8; ++qx) {
                const int32_t sad = QanZTccbTools::CalcSAD_X4(b.left, b.top, w, h, reference, qx, qy, candidate.Get(),
                                                              best, nullptr);
                ASSERT_GE(sad, 0);
                if (sad < best) {
                    best = sad;
                    bestX = qx;
                    bestY = qy;
                }
            }
        }
        EXPECT_EQ(bestX, 4 * b.left + 22) << "x at +5.5 pixels";
        EXPECT_EQ(bestY, 4 * b.top - 12) << "y at -3 pixels";
    }
}

TEST_F(TccbMatch, HalfPixelShift)
{
    Image row(QanZRect(0, 0, 4, 1), 1);
    const uint8_t values[4] = {10, 20, 30, 40};
    std::memcpy(row.bytes.data(), values, 4);
    QanZTccb* source = Make(row);
    source->SetName("src");
    Holder shifted;
    ASSERT_EQ(QanZTccbTools::OffsetX2Tccb(&shifted, source, 1, 0, nullptr), 0);
    EXPECT_STREQ(shifted->GetName(), "src-Cct");
    EXPECT_TRUE(tccbtest::SameRect(tccbtest::ImageRect(shifted.Get()), QanZRect(1, 0, 5, 1)));
    const uint8_t expected[4] = {15, 25, 35, 40};
    for (int32_t x = 1; x <= 4; ++x)
        EXPECT_EQ(tccbtest::Read(shifted.Get(), x, 0)[0], expected[x - 1]) << x;

    // dx = -1: no whole move, each pixel averages x and x + 1.
    Holder back;
    ASSERT_EQ(QanZTccbTools::OffsetX2Tccb(&back, source, -1, 0, nullptr), 0);
    EXPECT_TRUE(tccbtest::SameRect(tccbtest::ImageRect(back.Get()), QanZRect(0, 0, 4, 1)));
    EXPECT_EQ(tccbtest::Read(back.Get(), 0, 0)[0], 15);
    EXPECT_EQ(tccbtest::Read(back.Get(), 3, 0)[0], 40);

    // Both directions on 8-byte pixels, against a direct computation; the fourth
    // word keeps the pixel the output starts from.
    Image wide(QanZRect(-3, 2, 20, 15), 8);
    wide.Randomize(5);
    QanZTccb* w = Make(wide);
    Holder both;
    ASSERT_EQ(QanZTccbTools::OffsetX2Tccb(&both, w, 5, -3, nullptr), 0);
    // dx = 5: x - 3 and x - 2; dy = -3: y + 1 and y + 2 (ey = 1, hy = 1).
    auto word = [&](int32_t x, int32_t y, int32_t k) {
        uint16_t v;
        std::memcpy(&v, wide.At(x, y) + 2 * k, 2);
        return static_cast<uint32_t>(v);
    };
    const QanZRect out = tccbtest::ImageRect(both.Get());
    EXPECT_TRUE(tccbtest::SameRect(out, QanZRect(0, 1, 23, 14)));
    for (int32_t y = out.top; y < out.bottom; ++y) {
        for (int32_t x = out.left; x < out.right; ++x) {
            const std::vector<uint8_t> got = tccbtest::Read(both.Get(), x, y);
            for (int32_t k = 0; k < 4; ++k) {
                auto h = [&](int32_t yy) {
                    // Horizontal step, the last pixel of a row unaveraged.
                    return x == out.right - 1 || k == 3 ? word(x - 3, yy, k)
                                                        : (word(x - 3, yy, k) + word(x - 2, yy, k)) / 2;
                };
                const uint32_t v = k == 3 ? h(y + 1) : (h(y + 1) + (y + 2 < 15 ? h(y + 2) : 0)) / 2;
                uint16_t g;
                std::memcpy(&g, got.data() + 2 * k, 2);
                ASSERT_EQ(g, v) << x << "," << y << " word " << k;
            }
        }
    }

    // 6-byte pixels are refused and leave the container as it was.
    Image six(QanZRect(0, 0, 2, 2), 6);
    QanZTccb* s6 = Make(six);
    Holder none;
    EXPECT_EQ(QanZTccbTools::OffsetX2Tccb(&none, s6, 1, 1, nullptr), -1);
    EXPECT_EQ(none.Get(), nullptr);
    // A clip that misses the moved image: the writer cannot open; the empty
    // result stays in the container.
    const QanZRect away(100, 100, 110, 110);
    Holder missed;
    EXPECT_EQ(QanZTccbTools::OffsetX2Tccb(&missed, source, 0, 0, &away), -1);
    EXPECT_NE(missed.Get(), nullptr);
}

} // namespace
