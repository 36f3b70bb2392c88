#include "qane/output/QanEImageOutputX.h"

#include <gtest/gtest.h>

#include "qanbasiclibs/qanz/tccb/QanZTccbSection.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbTools.h"
#include "qanx/tccb/QanXTccbHost.h"
#include "tests/qane/output/OutputTestSupport.h"

namespace {

using outputtest::MakeSource;

TEST(QanEImageOutputX, OpenNeedsASourceAndANameWhichIsCopied)
{
    QanEImageOutputX out;
    EXPECT_EQ(out.Open("x.rgb"), -1);
    EXPECT_FALSE(out.IsOpen());
    EXPECT_EQ(out.DoOutput(nullptr, nullptr), -1);
    auto source = MakeSource(32, 5, 4);
    out.SetSource(source.get());
    EXPECT_EQ(out.Open(static_cast<const char*>(nullptr)), -1);
    EXPECT_FALSE(out.IsOpen());
    testsupport::TempFolder dir;
    std::string name = (dir / "a.rgb").string();
    ASSERT_EQ(out.Open(name.c_str()), 0);
    name = (dir / "elsewhere.rgb").string(); // the caller's text changes
    ASSERT_EQ(out.DoOutput(nullptr, nullptr), 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "a.rgb"));
    EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere.rgb"));
    out.Close();
    EXPECT_EQ(out.DoOutput(nullptr, nullptr), -1);
}

TEST(QanEImageOutputX, RawRowsAndImageFilesHoldThePixels)
{
    testsupport::TempFolder dir;
    auto source = MakeSource(32, 7, 3);
    QanEImageOutputX out;
    out.SetSource(source.get());
    out.SetThumbnail(2, 160, 120);
    out.SetProfile(2, reinterpret_cast<const uint8_t*>("abcd"), 4);
    ASSERT_EQ(out.Open((dir / "p.RGB").c_str()), 0);
    ASSERT_EQ(out.DoOutput(nullptr, nullptr), 0);
    std::vector<uint8_t> expected;
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 7; ++x)
            for (int32_t c = 0; c < 4; ++c)
                expected.push_back(static_cast<uint8_t>(outputtest::Pattern(x, y, c)));
    EXPECT_EQ(testsupport::ReadWholeFile(dir / "p.RGB"), expected);

    ASSERT_EQ(out.Open((dir / "p.iif").c_str()), 0);
    ASSERT_EQ(out.DoOutput(nullptr, nullptr), 0);
    QanZTccb* original = source->GetTccbReadBitmap();
    QanZTccb* back = original->GetSection()->ReadTccbFile((dir / "p.iif").c_str(), 0, -1, 0, nullptr, nullptr);
    ASSERT_NE(back, nullptr);
    int32_t compared = 0, equal = 0;
    double rms = 0;
    int32_t maxDiff[4];
    QanZRect diff;
    ASSERT_EQ(QanZTccbTools::CompareTccb(original, back, &compared, &equal, &rms, maxDiff, &diff, nullptr, nullptr), 0);
    EXPECT_EQ(compared, 21);
    EXPECT_EQ(equal, 21);
    back->DeleteSelf();

    ASSERT_EQ(out.Open((dir / "noext").c_str()), 0);
    EXPECT_EQ(out.DoOutput(nullptr, nullptr), QanXTccbHost::kErrNoImageWriter);
    std::filesystem::create_directory(dir / "folder.rgb");
    ASSERT_EQ(out.Open((dir / "folder.rgb").c_str()), 0);
    EXPECT_EQ(out.DoOutput(nullptr, nullptr), QanXTccbHost::kErrTargetAttributes);
}

} // namespace
