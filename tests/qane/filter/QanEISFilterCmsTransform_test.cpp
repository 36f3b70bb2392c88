// Colour-management stage: the row paths per source format with a stand-in
// transform (fourth bytes and samples, failures, skipping), the format rules,
// the cache key's parts, and real rows against transicc on real profiles.
#include "qane/filter/QanEISFilterCmsTransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "qane/engine/QanE.h"
#include "tests/qane/QaneTestSupport.h"
#include "tests/qane/filter/FilterTestSupport.h"
#include "tests/support/IccOracle.h"

namespace {

using develtest::MosaicSource;
using PF = QanEImageTypeDefine;

// Halves 16-bit samples; 8-bit outputs are the high byte minus a shift, so the
// probe tells shifts apart.
class ShiftTransform : public QanZcmsTransform {
public:
    explicit ShiftTransform(int shift = 0) : m_Shift(shift) {}
    int16_t Create(QanZcmsProfile*, QanZcmsProfile*, uint32_t) override { return 0; }
    bool IsCreated() override { return true; }
    void Discard() override {}
    bool TransformColors(void*, const void*, uint32_t) override { return false; }
    bool TransformLine48To48(const uint16_t* s, uint16_t* d, uint32_t n) override
    {
        for (uint32_t i = 0; i < 3 * n; ++i)
            d[i] = static_cast<uint16_t>(s[i] / 2 + m_Shift);
        return !m_Fail;
    }
    bool TransformLine48To32(const uint16_t* s, uint8_t* d, uint32_t n) override
    {
        for (uint32_t i = 0; i < n; ++i) {
            for (int c = 0; c < 3; ++c)
                d[4 * i + c] = static_cast<uint8_t>((s[3 * i + c] >> 8) - m_Shift);
            d[4 * i + 3] = 0x11;
        }
        return !m_Fail;
    }
    bool TransformLine32To32(const uint8_t* s, uint8_t* d, uint32_t n) override
    {
        ++m_Lines32;
        for (uint32_t i = 0; i < n; ++i) {
            for (int c = 0; c < 3; ++c)
                d[4 * i + c] = static_cast<uint8_t>(255 - s[4 * i + c] + (c == 0 && s[4 * i] == 0 ? m_Shift : 0));
            d[4 * i + 3] = s[4 * i + 3];
        }
        return !m_Fail;
    }
    bool TransformLine24To24(const uint8_t*, uint8_t*, uint32_t) override { return false; }

    int m_Shift;
    int m_Lines32 = 0;
    bool m_Fail = false;
};

QanZObjContainer<QanZcmsTransform> Hold(QanZcmsTransform* t)
{
    QanZObjContainer<QanZcmsTransform> holder;
    holder.Set(t, 0);
    return holder;
}

// 16-bit words of w × h pixels of `samples` words: word i of pixel p is 1000 p + 100 i.
std::vector<uint16_t> Words(int32_t w, int32_t h, int32_t samples)
{
    std::vector<uint16_t> v(static_cast<size_t>(w) * h * samples);
    for (size_t p = 0; p < v.size() / samples; ++p)
        for (int32_t i = 0; i < samples; ++i)
            v[p * samples + i] = static_cast<uint16_t>(1000 * p + 100 * i + 256 * i);
    return v;
}

TEST(QanEISFilterCmsTransform, RowPathsPerSourceFormat)
{
    ShiftTransform* t = new ShiftTransform;
    // 48 → 32: transformed samples, fourth byte 0xFF even when the transform fails.
    MosaicSource src48(3, 2, Words(3, 2, 3), PF::PF_BGR48, 3);
    QanEISFilterCmsTransform stage;
    ASSERT_EQ(stage.SetTransform(Hold(t)), 0);
    ASSERT_EQ(stage.SetSrc(&src48), 0);
    EXPECT_EQ(stage.GetPixelFormat(), 32);
    EXPECT_EQ(stage.GetBytesPerPixel(), 4);
    EXPECT_EQ(stage.GetPixelMaxValue().B, 255);
    std::vector<uint8_t> rows = qanetest::ReadAll(stage, QanZRect(0, 0, 3, 2));
    ASSERT_EQ(rows.size(), 24u);
    for (int32_t p = 0; p < 6; ++p) {
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(rows[4 * p + c], src48.m_Data[3 * p + c] >> 8);
        EXPECT_EQ(rows[4 * p + 3], 0xFF);
    }
    t->m_Fail = true;
    QanZRect one(0, 0, 3, 1);
    ASSERT_EQ(stage.OpenSequentialRead(&one, nullptr), 0);
    uint8_t row[12] = {};
    EXPECT_EQ(stage.GetLine(row), -1);
    EXPECT_EQ(row[3], 0xFF);
    EXPECT_EQ(row[11], 0xFF);
    EXPECT_EQ(stage.CloseSequentialRead(), 0);
    t->m_Fail = false;

    // Warning rows: samples from bytes 0-5, the flag byte into the fourth byte.
    std::vector<uint16_t> warn = Words(2, 1, 4);
    warn[3] = 0x0081;  // flag byte 6 = 0x81, byte 7 = 0
    warn[7] = 0x0002;
    MosaicSource srcWarn(2, 1, warn, PF::PF_WARNING48, 4);
    QanEISFilterCmsTransform warning;
    warning.SetTransform(Hold(new ShiftTransform));
    ASSERT_EQ(warning.SetSrc(&srcWarn), 0);
    rows = qanetest::ReadAll(warning, QanZRect(0, 0, 2, 1));
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[3], 0x81);
    EXPECT_EQ(rows[7], 0x02);
    EXPECT_EQ(rows[4 + 2], warn[6] >> 8);

    // 64 → 64 with the output left unset: converted, the fourth sample kept.
    MosaicSource src64(2, 2, Words(2, 2, 4), PF::PF_BGR64, 4);
    QanEISFilterCmsTransform wide;
    wide.SetTransform(Hold(new ShiftTransform));
    ASSERT_EQ(wide.SetSrc(&src64), 0);
    EXPECT_EQ(wide.GetPixelFormat(), 64);
    EXPECT_EQ(wide.GetPixelMaxValue().A, 65535);
    const std::vector<uint16_t> out64 = develtest::Read16(wide);
    ASSERT_EQ(out64.size(), 16u);
    for (size_t p = 0; p < 4; ++p) {
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(out64[4 * p + c], src64.m_Data[4 * p + c] / 2);
        EXPECT_EQ(out64[4 * p + 3], src64.m_Data[4 * p + 3]);
    }

    // 32 → 32 directly, and through 16-bit samples with the via-48 switch.
    std::vector<uint16_t> packed = {0x1020, 0x7730, 0x0000, 0x5500};  // B=0x20 G=0x10 R=0x30 A=0x77; then 0,0,0,0x55
    MosaicSource src32(2, 1, packed, PF::PF_BGR32, 2);
    QanEISFilterCmsTransform narrow;
    ShiftTransform* t32 = new ShiftTransform;
    narrow.SetTransform(Hold(t32));
    ASSERT_EQ(narrow.SetSrc(&src32), 0);
    rows = qanetest::ReadAll(narrow, QanZRect(0, 0, 2, 1));
    EXPECT_EQ(rows, (std::vector<uint8_t>{0xDF, 0xEF, 0xCF, 0x77, 0xFF, 0xFF, 0xFF, 0x55}));
    EXPECT_EQ(t32->m_Lines32, 1);
    narrow.m_bVia48 = true;
    rows = qanetest::ReadAll(narrow, QanZRect(0, 0, 2, 1));
    EXPECT_EQ(rows, (std::vector<uint8_t>{0x20, 0x10, 0x30, 0x77, 0, 0, 0, 0x55}));
    EXPECT_EQ(t32->m_Lines32, 1);
}

TEST(QanEISFilterCmsTransform, PassThroughSkipsFormatsAndFailures)
{
    MosaicSource src(4, 3, Words(4, 3, 3), PF::PF_BGR48, 3);
    QanEISFilterCmsTransform stage;
    ASSERT_EQ(stage.SetSrc(&src), 0);
    // No transform: rows pass unchanged (as 48-bit rows of the source).
    QanZRect area(0, 0, 4, 3);
    ASSERT_EQ(stage.OpenSequentialRead(&area, nullptr), 0);
    std::vector<uint16_t> row(12);
    ASSERT_EQ(stage.GetLine(row.data()), 0);
    EXPECT_EQ(row, std::vector<uint16_t>(src.m_Data.begin(), src.m_Data.begin() + 12));
    // A skipped row consumes the source's row.
    ASSERT_EQ(stage.GetLine(nullptr), 0);
    ASSERT_EQ(stage.GetLine(row.data()), 0);
    EXPECT_EQ(row[0], src.m_Data[24]);
    EXPECT_EQ(stage.CloseSequentialRead(), 0);

    // A width of 0 fails to open; the lock is free again for the next read.
    QanZRect empty(1, 0, 1, 3);
    EXPECT_EQ(stage.OpenSequentialRead(&empty, nullptr), -1);
    EXPECT_EQ(src.m_Opens, 1);
    ASSERT_EQ(stage.OpenSequentialRead(&area, nullptr), 0);
    EXPECT_EQ(stage.CloseSequentialRead(), 0);

    // A source error comes back unchanged.
    src.m_FailRow = 1;
    stage.SetTransform(Hold(new ShiftTransform));
    int16_t result = 0;
    qanetest::ReadAll(stage, area, &result);
    EXPECT_EQ(result, src.m_FailCode);

    // Format rules.
    EXPECT_EQ(stage.SetOutputPixelFormat(48), -1);
    EXPECT_EQ(stage.SetOutputPixelFormat(-2), -1);
    MosaicSource src64(2, 1, Words(2, 1, 4), PF::PF_BGR64, 4);
    MosaicSource bayer(2, 1, Words(2, 1, 1), PF::PF_BAYER, 1);
    ASSERT_EQ(stage.SetOutputPixelFormat(32), 0);
    EXPECT_EQ(stage.SetSrc(&src64), -1);
    EXPECT_EQ(stage.SetSrc(&bayer), -1);
    EXPECT_EQ(stage.SetSrc(nullptr), 0);
    EXPECT_EQ(stage.GetSrc(), &src);
    ASSERT_EQ(stage.SetOutputPixelFormat(64), 0);
    EXPECT_EQ(stage.SetSrc(&src), -1);
    EXPECT_EQ(stage.SetSrc(&src64), 0);
    EXPECT_EQ(stage.GetBytesPerPixel(), 8);
}

TEST(QanEISFilterCmsTransform, KeyCarriesFormatSwitchAndTransformIdentity)
{
    QanZCacheManKey base;
    base.AddInt(3);
    MosaicSource src(2, 2, Words(2, 2, 3), PF::PF_BGR48, 3);
    src.SetCacheManKey(&base);
    auto keyOf = [&](QanEISFilterCmsTransform& s) {
        QanZCacheManKey key;
        QanZCacheManKey area;
        area.AddInt(1);
        QanZRect rect(0, 0, 2, 2);
        EXPECT_EQ(s.GetCacheManKey(&key, &area, &rect), 0);
        return std::make_pair(key.GetValue(), area.GetValue());
    };
    QanEISFilterCmsTransform none;
    QanZCacheManKey k;
    EXPECT_EQ(none.GetCacheManKey(&k, nullptr, nullptr), -1);  // no source
    ASSERT_EQ(none.SetSrc(&src), 0);
    const auto plain = keyOf(none);

    // Different transforms, and equal ones.
    QanEISFilterCmsTransform a, b, a2;
    a.SetTransform(Hold(new ShiftTransform(0)));
    b.SetTransform(Hold(new ShiftTransform(1)));
    a2.SetTransform(Hold(new ShiftTransform(0)));
    for (auto* s : {&a, &b, &a2})
        ASSERT_EQ(s->SetSrc(&src), 0);
    EXPECT_NE(keyOf(a), keyOf(b));
    EXPECT_EQ(keyOf(a), keyOf(a2));
    EXPECT_NE(keyOf(a), plain);
    EXPECT_NE(keyOf(a).second, 1u);

    // The via-48 switch and the output format change what a 32-bit source gives.
    MosaicSource src32(2, 1, {0, 0, 0, 0}, PF::PF_BGR32, 2);
    src32.SetCacheManKey(&base);
    QanEISFilterCmsTransform c, d;
    for (auto* s : {&c, &d}) {
        s->SetTransform(Hold(new ShiftTransform));
        ASSERT_EQ(s->SetSrc(&src32), 0);
    }
    // On 8-bit rows these two agree on the long-standing probe colour (B = 0xC0)
    // and differ where B = 0.
    QanEISFilterCmsTransform shifted;
    shifted.SetTransform(Hold(new ShiftTransform(1)));
    ASSERT_EQ(shifted.SetSrc(&src32), 0);
    EXPECT_NE(keyOf(c), keyOf(shifted));
    d.m_bVia48 = !c.m_bVia48;
    EXPECT_NE(keyOf(c), keyOf(d));
    QanEISFilterCmsTransform e;
    ASSERT_EQ(e.SetSrc(&src32), 0);
    const auto unset = keyOf(e);
    ASSERT_EQ(e.SetOutputPixelFormat(32), 0);
    EXPECT_EQ(keyOf(e), unset);  // unset is 32 over a 32-bit source
    QanE::SetCmsHighPrecision(true);
    QanEISFilterCmsTransform f;
    EXPECT_TRUE(f.m_bVia48);
    QanE::SetCmsHighPrecision(false);
}

// Real rows of a photograph through Adobe RGB → sRGB, each within one 8-bit unit
// of transicc for the same colours.
TEST(QanEISFilterCmsTransform, RowsMatchLittleCms)
{
    QAN_REQUIRE_TRANSICC();
    QAN_REQUIRE_SAMPLE(adobe, "icc/colord-data/AdobeRGB1998.icc");
    QAN_REQUIRE_SAMPLE(srgb, "icc/icc-profiles-free/sRGB.icc");
    QAN_REQUIRE_JPEG48(image, "jpeg/orientation/exif-samples/landscape_1.jpg", 20, 20, 40, 6);
    auto src = filtertest::Source48(image);
    QanEISFilterCmsTransform stage;
    std::unique_ptr<QanXcmsTransform> t = testsupport::TransformBetween(adobe, srgb);
    ASSERT_TRUE(t);
    stage.SetTransform(Hold(t.release()));
    ASSERT_EQ(stage.SetSrc(src.get()), 0);
    const std::vector<uint8_t> rows = qanetest::ReadAll(stage, QanZRect(0, 0, image.width, image.height));
    ASSERT_EQ(rows.size(), static_cast<size_t>(4 * image.width * image.height));
    std::vector<testsupport::Rgb> colours;
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x)
            colours.push_back({image.At(x, y, 2) / 257.0, image.At(x, y, 1) / 257.0, image.At(x, y, 0) / 257.0});
    const auto want = testsupport::TransiccRgb(colours, adobe.string(), srgb.string());
    ASSERT_EQ(want.size(), colours.size());
    for (size_t p = 0; p < colours.size(); ++p) {
        for (int c = 0; c < 3; ++c)
            ASSERT_NEAR(rows[4 * p + c], want[p][2 - c], 1.0) << p << ' ' << c;
        ASSERT_EQ(rows[4 * p + 3], 0xFF);
    }
}

} // namespace
