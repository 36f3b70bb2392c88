#include "qane/output/QanEImageOutputPICT.h"

#include <gtest/gtest.h>

#include "tests/qane/output/OutputTestSupport.h"

namespace {

using outputtest::MakeSource;

uint32_t Be16(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<uint32_t>(b[at] << 8 | b[at + 1]);
}

int16_t Write(QanEImageOutputPICT& out, QanEImageServer* source, const std::filesystem::path& path)
{
    out.SetSource(source);
    out.SetOutputFormat(-2);
    out.SetMetadataMode(0);
    out.SetThumbnail(0, 160, 120);
    int16_t r = out.Open(path.c_str());
    if (r != 0)
        return r;
    r = out.DoOutput(nullptr, nullptr);
    out.Close();
    return r;
}

TEST(QanEImageOutputPICT, LayoutAndPixelsWithoutProfile)
{
    testsupport::TempFolder dir;
    const int32_t w = 250, h = 3;
    auto source = MakeSource(32, w, h);
    QanEImageOutputPICT out;
    out.SetProfile(1, nullptr, 0);
    ASSERT_EQ(Write(out, source.get(), dir / "a.pct"), 0);
    const auto b = testsupport::ReadWholeFile(dir / "a.pct");
    ASSERT_EQ(b.size(), 552u + 12 + 52 + 18 + static_cast<size_t>(w) * h * 4 + 2);
    EXPECT_EQ(Be16(b, 518), static_cast<uint32_t>(h));
    EXPECT_EQ(Be16(b, 520), static_cast<uint32_t>(w));
    EXPECT_EQ(Be16(b, 522), 0x0011u);
    EXPECT_EQ(Be16(b, 552), 0x0001u);
    EXPECT_EQ(Be16(b, 564), 0x009Au);
    EXPECT_EQ(Be16(b, 570), 0x8000u + w * 4);
    const size_t pixels = 552 + 12 + 52 + 18;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const size_t at = pixels + (static_cast<size_t>(y) * w + x) * 4;
            ASSERT_EQ(b[at], 0xFF);
            ASSERT_EQ(b[at + 1], static_cast<uint8_t>(outputtest::Pattern(x, y, 2)));
            ASSERT_EQ(b[at + 3], static_cast<uint8_t>(outputtest::Pattern(x, y, 0)));
        }
    EXPECT_EQ(Be16(b, b.size() - 2), 0x00FFu);
}

TEST(QanEImageOutputPICT, ProfileCommentsAndRefusals)
{
    testsupport::TempFolder dir;
    auto source = MakeSource(32, 4, 2);
    std::vector<uint8_t> profile(70000);
    for (size_t i = 0; i < profile.size(); ++i)
        profile[i] = static_cast<uint8_t>(i * 7);
    QanEImageOutputPICT out;
    out.SetProfile(2, profile.data(), static_cast<int32_t>(profile.size()));
    ASSERT_EQ(Write(out, source.get(), dir / "p.pct"), 0);
    const auto b = testsupport::ReadWholeFile(dir / "p.pct");
    size_t at = 552;
    const uint32_t sizes[] = {32768, 32768, 4464};
    const uint32_t selectors[] = {0, 1, 1};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Be16(b, at), 0x00A1u);
        EXPECT_EQ(Be16(b, at + 2), 224u);
        EXPECT_EQ(Be16(b, at + 4), sizes[i] + 4);
        EXPECT_EQ(Be16(b, at + 6) << 16 | Be16(b, at + 8), selectors[i]);
        at += 10 + sizes[i];
    }
    EXPECT_EQ(Be16(b, at + 4), 4u);
    EXPECT_EQ(Be16(b, at + 8), 2u);
    EXPECT_EQ(Be16(b, at + 10), 0x0001u);

    auto deep = MakeSource(48, 4, 2);
    QanEImageOutputPICT refused;
    EXPECT_EQ(Write(refused, deep.get(), dir / "r.pct"), -1);
    auto wide = MakeSource(32, 8192, 1);
    QanEImageOutputPICT tooWide;
    EXPECT_EQ(Write(tooWide, wide.get(), dir / "r.pct"), -1);
    EXPECT_FALSE(std::filesystem::exists(dir / "r.pct"));
}

} // namespace
