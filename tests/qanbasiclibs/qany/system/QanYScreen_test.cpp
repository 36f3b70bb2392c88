#include "qanbasiclibs/qany/system/QanYScreen.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "platform/Monitors.h"
#include "platform/ShellIcons.h"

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

TEST_F(QanYScreenFake, TaskbarAndTheMonitorOfARectangle)
{
    // A panel along the top of the primary monitor; a second monitor to the right.
    g_Monitors = {
        {{1920, 0, 3840, 1080}, {1920, 0, 3840, 1080}, false},
        {{0, 0, 1920, 1080}, {0, 30, 1920, 1080}, true},
    };
    EXPECT_TRUE(SameRect(QanYGetTaskbarRect(), QanZRect(0, 0, 1920, 30)));
    // Mostly on the second monitor.
    EXPECT_TRUE(SameRect(QanYGetMonitorRect(QanZRect(1800, 100, 2600, 500), false), QanZRect(1920, 0, 3840, 1080)));
    // On the primary: its work area, the panel already outside it.
    EXPECT_TRUE(SameRect(QanYGetMonitorRect(QanZRect(10, 10, 50, 50), true), QanZRect(0, 30, 1920, 1080)));
    // Outside every monitor: the primary.
    EXPECT_TRUE(SameRect(QanYGetMonitorRect(QanZRect(-500, -500, -400, -400), false), QanZRect(0, 0, 1920, 1080)));

    // A panel that hides itself leaves the whole monitor as work area: nothing to
    // subtract; a panel covering two sides is none.
    g_Monitors = {{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, true}};
    EXPECT_TRUE(SameRect(QanYGetTaskbarRect(), QanZRect()));
    g_Monitors = {{{0, 0, 1920, 1080}, {40, 0, 1920, 1040}, true}};
    EXPECT_TRUE(SameRect(QanYGetTaskbarRect(), QanZRect()));
    g_Monitors.clear();
    EXPECT_TRUE(SameRect(QanYGetMonitorRect(QanZRect(0, 0, 10, 10), true), QanZRect()));
}

TEST_F(QanYScreenFake, RectangleOnSomeMonitor)
{
    g_Monitors = {
        {{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, true},
        {{1920, 0, 3840, 1080}, {1920, 0, 3840, 1040}, false},
    };
    QanZRect out(-1, -1, -1, -1);
    EXPECT_TRUE(QanYIsRectOnMonitor(QanZRect(3000, 500, 5000, 600), &out));
    EXPECT_TRUE(SameRect(out, QanZRect(1920, 0, 3840, 1080)));
    // Touching an edge is no overlap.
    out = QanZRect(-1, -1, -1, -1);
    EXPECT_FALSE(QanYIsRectOnMonitor(QanZRect(3840, 0, 4000, 100), &out));
    EXPECT_TRUE(SameRect(out, QanZRect(-1, -1, -1, -1)));
    EXPECT_FALSE(QanYIsRectOnMonitor(QanZRect(10, 10, 10, 500), nullptr)) << "no width";
    EXPECT_TRUE(QanYIsRectOnMonitor(QanZRect(1900, 10, 1950, 20), nullptr));
}

TEST(QanYScreen, RootsOfPaths)
{
    struct Case {
        const char* path;
        const char* root;
        const char* rootWithSeparator;
    } cases[] = {
        {"C:/data/a.jpg", "C:", "C:/"},
        {"//srv/pub/photos", "//srv/pub", "//srv/pub/"},
        {"//srv/pub", "//srv/pub", "//srv/pub/"},
        {"//srv/", "", "/"},
        {"///pub/x", "", "/"},
        {"//srv//x", "", "/"},
        {"/home/user/a.jpg", "", "/"},
        {"a", "", "/"},
        {"", "", "/"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(QanYGetRootPath(QanZString(c.path), false).GetText(), c.root) << c.path;
        EXPECT_STREQ(QanYGetRootPath(QanZString(c.path), true).GetText(), c.rootWithSeparator) << c.path;
    }
}

// Ten pixels a byte.
class FixedWidth : public QanYTextMeasure {
public:
    int32_t MeasureWidth(const char* utf8) override { return 10 * static_cast<int32_t>(std::strlen(utf8)); }
};

TEST(QanYScreen, TextFittedToAWidth)
{
    FixedWidth measure;
    const QanZString suffix("...");
    EXPECT_STREQ(QanYFitTextToWidth(measure, QanZString("Landscape"), 90, suffix).GetText(), "Landscape");
    EXPECT_STREQ(QanYFitTextToWidth(measure, QanZString("Landscape"), 80, suffix).GetText(), "Lands...");
    EXPECT_STREQ(QanYFitTextToWidth(measure, QanZString("Landscape"), 40, suffix).GetText(), "L...");
    EXPECT_STREQ(QanYFitTextToWidth(measure, QanZString("Landscape"), 39, suffix).GetText(), "");
    EXPECT_STREQ(QanYFitTextToWidth(measure, QanZString(""), 0, suffix).GetText(), "");
    // A character of several bytes is kept or dropped whole.
    const char* japanese = "風景写真"; // 12 bytes
    EXPECT_STREQ(QanYFitTextToWidth(measure, QanZString(japanese), 100, suffix).GetText(), "風景...");
}

TEST(QanYScreen, FoldersIconsAndTheSystem)
{
    EXPECT_TRUE(QanYIsDirectory(u"/tmp"));
    EXPECT_FALSE(QanYIsDirectory(u"/proc/self/status"));
    EXPECT_FALSE(QanYIsDirectory(u"/no/such/folder"));
    EXPECT_FALSE(QanYIsDirectory(u""));
    EXPECT_EQ(QanYGetWindowsVersion(), 0x1000);
    EXPECT_EQ(QanYIs64BitWindows(), sizeof(void*) == 8);
    EXPECT_EQ(QanYGetSystemIcon(3, true), nullptr) << "headless";
    static int icon = 0;
    const platform::SystemIconProvider previous = platform::setSystemIconProvider(
        [](int32_t index, bool small) -> void* { return index == 3 && small ? &icon : nullptr; });
    EXPECT_EQ(QanYGetSystemIcon(3, true), &icon);
    EXPECT_EQ(QanYGetSystemIcon(-1, true), nullptr);
    platform::setSystemIconProvider(previous);
}

} // namespace
