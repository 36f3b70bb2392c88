#include "qanbasiclibs/qany/system/QanYScreen.h"

#include <gtest/gtest.h>

#include <climits>

#include "platform/Monitors.h"

namespace {

std::vector<platform::MonitorInfo> g_Monitors;

bool FakeMonitors(std::vector<platform::MonitorInfo>* out)
{
    *out = g_Monitors;
    return true;
}

bool SameRect(const QanZRect& a, const QanZRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class QanYScreenFake : public testing::Test {
protected:
    void SetUp() override { m_Previous = platform::setMonitorQuery(FakeMonitors); }
    void TearDown() override { platform::setMonitorQuery(m_Previous); }
    platform::MonitorQuery m_Previous = nullptr;
};

TEST_F(QanYScreenFake, PrimaryMonitorFirstThenTheOthersInOrder)
{
    g_Monitors = {
        {{-1280, 0, 0, 1024}, {-1280, 0, 0, 984}, false},
        {{0, 0, 1920, 1080}, {0, 30, 1920, 1080}, true},
        {{1920, 0, 3840, 1080}, {1920, 0, 3840, 1040}, false},
    };
    QanZListTemplate<QanZRect> full = QanYGetMonitorRects(0);
    ASSERT_EQ(full.GetCount(), 3);
    EXPECT_TRUE(SameRect(*full.GetAt(0), QanZRect(0, 0, 1920, 1080)));
    EXPECT_TRUE(SameRect(*full.GetAt(1), QanZRect(-1280, 0, 0, 1024)));
    EXPECT_TRUE(SameRect(*full.GetAt(2), QanZRect(1920, 0, 3840, 1080)));
    QanZListTemplate<QanZRect> work = QanYGetMonitorRects(1);
    ASSERT_EQ(work.GetCount(), 3);
    EXPECT_TRUE(SameRect(*work.GetAt(0), QanZRect(0, 30, 1920, 1080)));
    EXPECT_TRUE(SameRect(*work.GetAt(2), QanZRect(1920, 0, 3840, 1040)));
}

TEST_F(QanYScreenFake, RectangleOnTheMonitors)
{
    // Two side by side, a third lower right leaving a gap under the second.
    g_Monitors = {
        {{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, true},
        {{1920, 0, 3840, 1080}, {1920, 0, 3840, 1080}, false},
        {{3840, 500, 5000, 1500}, {3840, 500, 5000, 1500}, false},
    };
    struct Case {
        const char* name;
        QanZRect rect;
        bool on;
    };
    const Case cases[] = {
        {"inside one monitor", {10, 10, 100, 100}, true},
        {"the whole first monitor", {0, 0, 1920, 1080}, true},
        {"straddling two adjacent monitors", {1900, 100, 1950, 200}, true},
        {"across all three where they meet", {3800, 600, 3900, 1000}, true},
        {"one pixel beyond the outer edge", {3700, 100, 3841, 200}, false},
        {"one pixel above the top", {10, -1, 100, 100}, false},
        {"reaching into the gap below the second monitor", {3000, 1000, 3900, 1100}, false},
        {"wholly off every monitor", {-500, -500, -100, -100}, false},
        {"empty rectangle", {50, 50, 50, 60}, true},
        {"extreme coordinates", {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QanYIsRectOnMonitors(c.rect), c.on) << c.name;

    g_Monitors.clear();
    EXPECT_FALSE(QanYIsRectOnMonitors(QanZRect(10, 10, 20, 20)));
}

TEST(QanYScreen, HeadlessDefaultIsOneScreenAtTheOrigin)
{
    QanZListTemplate<QanZRect> monitors = QanYGetMonitorRects(0);
    ASSERT_EQ(monitors.GetCount(), 1);
    EXPECT_TRUE(SameRect(*monitors.GetAt(0), QanZRect(0, 0, platform::kDefaultScreenWidth, platform::kDefaultScreenHeight)));
    EXPECT_TRUE(QanYIsRectOnMonitors(QanZRect(0, 0, 1920, 1080)));
    EXPECT_FALSE(QanYIsRectOnMonitors(QanZRect(0, 0, 1921, 1080)));
}

TEST(QanYScreen, RectForOrientation)
{
    struct Case {
        QanZRect in;
        int32_t orientation, toOrigin;
        QanZRect out;
    };
    const Case cases[] = {
        {{10, 20, 110, 70}, 6, 0, {10, 20, 60, 120}},
        {{10, 20, 110, 70}, 6, 1, {0, 0, 50, 100}},
        {{10, 20, 110, 70}, 1, 1, {0, 0, 100, 50}},
        {{10, 20, 110, 70}, 1, 0, {10, 20, 110, 70}},
        {{10, 20, 110, 70}, 3, 0, {10, 20, 110, 70}},
        {{10, 20, 110, 70}, 5, 0, {10, 20, 60, 120}},
        {{10, 20, 110, 70}, 8, 1, {0, 0, 50, 100}},
        {{10, 20, 110, 70}, 9, 0, {10, 20, 110, 70}},
        {{10, 20, 110, 70}, 0, 2, {10, 20, 110, 70}}, // only 1 means to the origin
        // Sizes that need 33 bits saturate instead of wrapping.
        {{INT32_MIN, 0, INT32_MAX, 10}, 6, 1, {0, 0, 10, INT32_MAX}},
    };
    for (const Case& c : cases) {
        QanZRect out(-1, -1, -1, -1);
        EXPECT_EQ(QanYRectForOrientation(&out, c.in, c.orientation, c.toOrigin), &out);
        EXPECT_TRUE(SameRect(out, c.out)) << c.orientation << "/" << c.toOrigin << ": " << out.left << "," << out.top
                                          << "," << out.right << "," << out.bottom;
    }
}

} // namespace
