// Rectangle fills, frames, copies, lines and pen dabs.
#include "qanbasiclibs/qanz/tccb/QanZTccbTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "qanbasiclibs/qanz/drawing/QanZDrawPixels.h"
#include "qanbasiclibs/qanz/tccb/QanZSegmentDistance.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbSection.h"
#include "tests/qanbasiclibs/qanz/tccb/TccbModel.h"
#include "tests/qanbasiclibs/qanz/tccb/TccbTestSupport.h"

namespace {

using tccbtest::Image;

class TccbFill : public ::testing::Test {
protected:
    tccbtest::Store m_Store{4096, 256, 4096};

    QanZTccb* New(int32_t pixelSize) { return m_Store.m_pSection->CreateTccb(pixelSize, nullptr, 0); }

    // The set of pixels of a 1-byte TCCB that hold value, inside area.
    static std::set<std::pair<int32_t, int32_t>> Marked(QanZTccb* t, const QanZRect& area, uint8_t value)
    {
        std::set<std::pair<int32_t, int32_t>> out;
        for (int32_t y = area.top; y < area.bottom; ++y)
            for (int32_t x = area.left; x < area.right; ++x)
                if (tccbtest::Read(t, x, y)[0] == value)
                    out.insert({x, y});
        return out;
    }
};

TEST_F(TccbFill, FillRectAndLines)
{
    QanZTccb* t = New(3);
    const uint8_t v[3] = {1, 2, 3};
    EXPECT_EQ(t->FillRect(QanZRect(5, 5, 5, 9), v), 0);
    EXPECT_EQ(t->FillRect(QanZRect(5, 9, 8, 5), v), 0);
    EXPECT_TRUE(tccbtest::SameRect(tccbtest::ImageRect(t), QanZRect())) << "empty fills write nothing";
    ASSERT_EQ(t->FillRect(QanZRect(-70, 3, 90, 7), v), 0);
    EXPECT_TRUE(tccbtest::SameRect(tccbtest::ImageRect(t), QanZRect(-70, 3, 90, 7)));
    EXPECT_EQ(tccbtest::Read(t, -70, 3), std::vector<uint8_t>(v, v + 3));
    EXPECT_EQ(tccbtest::Read(t, 89, 6), std::vector<uint8_t>(v, v + 3));
    EXPECT_EQ(tccbtest::Read(t, 0, 7), std::vector<uint8_t>(3, 0));

    QanZTccb* lines = New(1);
    const uint8_t one = 1;
    QanZTccbTools::DrawLineH(lines, QanZPoint(2, 3), 4, &one, 2);
    QanZTccbTools::DrawLineV(lines, QanZPoint(10, 1), 3, &one, 1);
    QanZTccbTools::DrawLineH(nullptr, QanZPoint(0, 0), 4, &one, 2);
    EXPECT_EQ(Marked(lines, QanZRect(0, 0, 12, 6), 1).size(), 8u + 3u);
    EXPECT_TRUE(tccbtest::SameRect(tccbtest::ImageRect(lines), QanZRect(2, 1, 11, 5)));
}

TEST_F(TccbFill, Frames)
{
    const QanZRect r(10, 10, 20, 16);
    const uint8_t one = 1, two = 2;
    QanZTccb* thin = New(1);
    QanZTccbTools::DrawFrame(thin, r, &one);
    QanZTccb* wide1 = New(1);
    QanZTccbTools::DrawWideFrame(wide1, r, &one, 1);
    const QanZRect area(0, 0, 30, 30);
    const auto frame = Marked(thin, area, 1);
    EXPECT_EQ(frame.size(), 2u * 10 + 2u * 4);
    EXPECT_EQ(Marked(wide1, area, 1), frame);

    struct Case {
        int32_t width;
        int32_t outside; // band pixels outside the rectangle
    };
    const QanZRect big(10, 10, 30, 26);
    for (const Case c : {Case{2, 0}, Case{3, 1}, Case{4, 1}, Case{5, 2}}) {
        QanZTccb* t = New(1);
        QanZTccbTools::DrawWideFrame(t, big, &one, c.width);
        // Along the middle row the band covers c.width pixels on each side.
        std::set<int32_t> xs;
        for (auto [x, y] : Marked(t, QanZRect(0, 0, 40, 40), 1))
            if (y == 18)
                xs.insert(x);
        std::set<int32_t> expected;
        for (int32_t i = 0; i < c.width; ++i) {
            expected.insert(big.left - c.outside + i);
            expected.insert(big.right - 1 + c.outside - i);
        }
        EXPECT_EQ(xs, expected) << "width " << c.width;
    }

    QanZTccb* bevel = New(1);
    QanZTccbTools::DrawBevelFrame(bevel, r, &one, &two, 2);
    EXPECT_EQ(tccbtest::Read(bevel, 19, 10)[0], 1) << "top-right corner";
    EXPECT_EQ(tccbtest::Read(bevel, 10, 15)[0], 1) << "bottom-left corner";
    EXPECT_EQ(tccbtest::Read(bevel, 19, 15)[0], 2) << "bottom-right corner";
    EXPECT_EQ(tccbtest::Read(bevel, 15, 14)[0], 2);
    EXPECT_EQ(tccbtest::Read(bevel, 12, 13)[0], 0);
}

TEST_F(TccbFill, FrameOfARealRectangle)
{
    QanZTccb* t = New(4);
    const uint8_t edge[4] = {0, 0, 255, 255}, fill[4] = {0, 255, 0, 255};
    QanZRectW r;
    r.left = 4.2;
    r.top = 5.0;
    r.right = 20.0;
    r.bottom = 14.7;
    QanZTccbTools::DrawFrameRectW(t, r, edge, 1.0, true, fill, nullptr);
    // Inner pixels 5..20 x 5..14 are filled; the edges cover the border.
    EXPECT_EQ(tccbtest::Read(t, 12, 10), std::vector<uint8_t>(fill, fill + 4));
    EXPECT_EQ(tccbtest::Read(t, 12, 5)[2], 255) << "top edge";
    EXPECT_EQ(tccbtest::Read(t, 20, 10)[2], 255) << "right edge";
    EXPECT_EQ(tccbtest::Read(t, 12, 20)[3], 0) << "outside";
}

TEST_F(TccbFill, CopyRect)
{
    Image image(QanZRect(0, 0, 70, 50), 4);
    image.Randomize(3);
    QanZTccb* t = New(4);
    image.PutInto(t);
    // Onto itself, moved by one pixel: as a copy from an untouched duplicate.
    const QanZRect rect(5, 5, 60, 40);
    ASSERT_EQ(QanZTccbTools::CopyTccbRect(t, rect, QanZPoint(6, 6), nullptr), 0);
    for (int32_t y = rect.top; y < rect.bottom; ++y)
        for (int32_t x = rect.left; x < rect.right; ++x)
            ASSERT_EQ(tccbtest::Read(t, x + 1, y + 1), std::vector<uint8_t>(image.At(x, y), image.At(x, y) + 4));
    EXPECT_EQ(m_Store.m_pSection->GetTccbCount(), 1) << "the duplicate is gone";

    QanZTccb* other = New(4);
    ASSERT_EQ(QanZTccbTools::CopyTccbRect(t, QanZRect(0, 0, 10, 10), QanZPoint(-3, -3), other), 0);
    EXPECT_TRUE(tccbtest::SameRect(tccbtest::ImageRect(other), QanZRect(-3, -3, 7, 7)));
    QanZTccb* small = New(3);
    EXPECT_EQ(QanZTccbTools::CopyTccbRect(t, QanZRect(0, 0, 10, 10), QanZPoint(0, 0), small), -1);
    EXPECT_TRUE(tccbtest::SameRect(tccbtest::ImageRect(small), QanZRect())) << "nothing written";
    EXPECT_EQ(QanZTccbTools::CopyTccbRect(nullptr, rect, QanZPoint(0, 0), t), -1);
}

TEST_F(TccbFill, PenDabs)
{
    const uint8_t colour[4] = {10, 20, 30, 255};
    QanZPenSegment point(QanZPointD{10, 10}, QanZPointD{10, 10});
    QanZTccb* none = New(4);
    EXPECT_EQ(none->PaintPenDab(10, 10, point, colour, 0.8, nullptr), 0);
    EXPECT_TRUE(tccbtest::SameRect(tccbtest::ImageRect(none), QanZRect())) << "a pen below 1 paints nothing";

    QanZTccb* one = New(4);
    ASSERT_EQ(one->PaintPenDab(10, 10, point, colour, 1.0, nullptr), 0);
    QanZRect painted = tccbtest::ImageRect(one);
    EXPECT_LE(painted.right - painted.left, 3);
    EXPECT_LE(painted.bottom - painted.top, 3);
    EXPECT_EQ(tccbtest::Read(one, 10, 10)[3], 255);

    // A pixel on the pen's edge (distance = radius) is half covered.
    QanZTccb* edge = New(4);
    ASSERT_EQ(edge->PaintPenDab(10, 10, point, colour, 4.0, nullptr), 0);
    const std::vector<uint8_t> p = tccbtest::Read(edge, 12, 10);
    EXPECT_EQ(p[3], 127);
    EXPECT_EQ(p[0], 10) << "into an empty pixel the colour goes unmixed";
    EXPECT_EQ(tccbtest::Read(edge, 11, 10)[3], 255);

    // Blending into an opaque pixel, 16-bit channels.
    QanZTccb* deep = New(8);
    const uint16_t white[4] = {60000, 60000, 60000, 65535}, pen[4] = {0, 0, 0, 65535};
    deep->FillRect(QanZRect(0, 0, 30, 30), white);
    ASSERT_EQ(deep->PaintPenDab(10, 10, point, pen, 4.0, nullptr), 0);
    uint16_t got[4];
    ASSERT_EQ(deep->GetPixel(12, 10, got), 0);
    const uint32_t g = static_cast<uint32_t>(65535 * 0.5);
    EXPECT_EQ(got[0], (65535u - g) * 60000 / 65535);
    EXPECT_EQ(got[3], 65535);

    // The previous dab's square is left alone.
    QanZTccb* skip = New(4);
    const QanZPoint previous(11, 10);
    ASSERT_EQ(skip->PaintPenDab(10, 10, point, colour, 4.0, &previous), 0);
    EXPECT_EQ(tccbtest::Read(skip, 10, 10)[3], 0);
    EXPECT_GT(tccbtest::Read(skip, 8, 10)[3], 0);
}

TEST_F(TccbFill, ThickLines)
{
    QanZTccb* t = New(4);
    const uint8_t colour[4] = {0, 0, 200, 255};
    ASSERT_EQ(QanZDrawThickLine(t, {5, 20}, {45, 20}, colour, 5.0), 0);
    // A band five pixels thick, solid along its middle, symmetric about it.
    for (int32_t x = 8; x < 42; ++x) {
        EXPECT_EQ(tccbtest::Read(t, x, 20)[3], 255) << x;
        EXPECT_EQ(tccbtest::Read(t, x, 18)[3], 255) << x;
        EXPECT_EQ(tccbtest::Read(t, x, 17)[3], tccbtest::Read(t, x, 23)[3]) << x;
        EXPECT_EQ(tccbtest::Read(t, x, 16)[3], 0) << x;
    }
}

} // namespace
