#include "qanbasiclibs/qany/tccb/QanYRotateBounds.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/support/ToolOracle.h"

TEST(QanYRotatePoint, TurnsAboutTheCentreAndLandsOnWholePixels)
{
    struct Case {
        const char* name;
        int32_t x, y;
        double angle;
        int32_t cx, cy;
        int32_t wantX, wantY;
    } cases[] = {
        {"quarter turn is clockwise with y down", 10, 0, 90, 0, 0, 0, 10},
        {"half turn backwards keeps the row", 15, 7, -180, 5, 7, -5, 7},
        {"half turn about an off-origin centre", 8, 3, 180, 5, 7, 2, 11},
        {"no turn", 123, -45, 0, 7, 9, 123, -45},
        {"full turn", -20, 30, 360, 1, 1, -20, 30},
        {"three quarters", 10, 0, 270, 0, 0, 0, -10},
        {"truncates towards zero", 10, 0, 45, 0, 0, 7, 7},
        {"truncates negative values towards zero", -10, 0, 45, 0, 0, -7, -7},
        {"far points keep whole rows", 2000000000, 0, 180, 0, 0, -2000000000, 0},
    };
    for (const Case& c : cases) {
        int32_t x = c.x;
        int32_t y = c.y;
        QanYRotatePoint(&x, &y, c.angle, c.cx, c.cy);
        EXPECT_EQ(x, c.wantX) << c.name;
        EXPECT_EQ(y, c.wantY) << c.name;
    }
}

TEST(QanYRotatePoint, ResultsOutsideTheIntRangeAreHeldToIt)
{
    int32_t x = INT32_MAX;
    int32_t y = INT32_MIN;
    QanYRotatePoint(&x, &y, 180, INT32_MIN, INT32_MAX);
    EXPECT_EQ(x, INT32_MIN);
    EXPECT_EQ(y, INT32_MAX);
}

TEST(QanYGetRotatedRectBound, BoundsTheTurnedCorners)
{
    struct Case {
        const char* name;
        QanZRect in;
        double angle;
        QanZRect want;
    } cases[] = {
        {"no turn keeps the corners", {0, 0, 100, 50}, 0, {0, 0, 100, 50}},
        {"quarter turn swaps the extents about the centre", {0, 0, 100, 50}, 90, {25, -25, 75, 75}},
        {"half turn", {0, 0, 100, 50}, 180, {0, 0, 100, 50}},
        {"odd width turns about the integer centre", {0, 0, 5, 5}, 90, {-1, 0, 4, 5}},
        {"eighth turn", {0, 0, 10, 10}, 45, {-2, -2, 12, 12}},
        {"whole int range does not overflow the centre", {INT32_MIN, 0, INT32_MAX, 0}, 0, {INT32_MIN, 0, INT32_MAX, 0}},
    };
    for (const Case& c : cases) {
        QanZRect out(1, 2, 3, 4);
        EXPECT_EQ(QanYGetRotatedRectBound(&out, &c.in, c.angle), &out) << c.name;
        EXPECT_EQ(out.left, c.want.left) << c.name;
        EXPECT_EQ(out.top, c.want.top) << c.name;
        EXPECT_EQ(out.right, c.want.right) << c.name;
        EXPECT_EQ(out.bottom, c.want.bottom) << c.name;
    }
}

TEST(QanYGetPointsBoundRect, EmptySingleAndManyPoints)
{
    QanZRect out(9, 9, 9, 9);
    EXPECT_EQ(QanYGetPointsBoundRect(&out, 0, nullptr), &out);
    EXPECT_EQ(out.left | out.top | out.right | out.bottom, 0);

    const QanZPoint one[] = {{5, 7}};
    out = QanZRect(9, 9, 9, 9);
    QanYGetPointsBoundRect(&out, 0, one);
    EXPECT_EQ(out.left | out.top | out.right | out.bottom, 0) << "count 0 with a list";
    QanYGetPointsBoundRect(&out, 1, one);
    EXPECT_EQ(out.left, 5);
    EXPECT_EQ(out.top, 7);
    EXPECT_EQ(out.right, 5);
    EXPECT_EQ(out.bottom, 7);

    const QanZPoint many[] = {{3, -1}, {-4, 8}, {10, 2}, {0, -6}};
    QanYGetPointsBoundRect(&out, 4, many);
    EXPECT_EQ(out.left, -4);
    EXPECT_EQ(out.top, -6);
    EXPECT_EQ(out.right, 10);
    EXPECT_EQ(out.bottom, 8);
}

TEST(QanYGetDaysInMonth, MatchesTheGregorianCalendar)
{
    struct Case {
        int32_t year, month, days;
    } cases[] = {{2000, 2, 29}, {2400, 2, 29}, {1900, 2, 28}, {2100, 2, 28}, {2024, 2, 29}, {2023, 2, 28},
                 {2023, 4, 30}, {2023, 6, 30}, {2023, 9, 30}, {2023, 11, 30}, {2023, 1, 31}, {2023, 12, 31},
                 {2023, 13, 31}, {2023, 0, 31}, {2023, -2, 31}};
    for (const Case& c : cases)
        EXPECT_EQ(QanYGetDaysInMonth(c.year, c.month), c.days) << c.year << "-" << c.month;
}

TEST(QanYGetDaysInMonth, AgreesWithPythonsCalendarOverFourCenturies)
{
    QAN_REQUIRE_TOOL("python3");
    const testsupport::ToolResult r = testsupport::RunTool(
        "python3 -c 'import calendar\nfor y in range(1600, 2401):\n print(\" \".join(str(calendar.monthrange(y, m)[1]) "
        "for m in range(1, 13)))'");
    ASSERT_TRUE(r.ran);
    ASSERT_EQ(r.exitCode, 0);
    std::istringstream lines(r.output);
    for (int32_t year = 1600; year <= 2400; ++year) {
        for (int32_t month = 1; month <= 12; ++month) {
            int32_t days = 0;
            ASSERT_TRUE(lines >> days);
            ASSERT_EQ(QanYGetDaysInMonth(year, month), days) << year << "-" << month;
        }
    }
}
