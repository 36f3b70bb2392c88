#include "qanbasiclibs/qanz/drawing/QanZDrawPixels.h"

#include <gtest/gtest.h>

#include <vector>

#include "qanbasiclibs/qanz/tccb/QanZTccbSection.h"
#include "tests/qanbasiclibs/qanz/tccb/TccbModel.h"
#include "tests/qanbasiclibs/qanz/tccb/TccbTestSupport.h"

namespace {

uint32_t Bgra(uint32_t b, uint32_t g, uint32_t r, uint32_t a)
{
    return b | (g << 8) | (r << 16) | (a << 24);
}

TEST(QanZDrawPixels, Compose)
{
    struct Case {
        const char* name;
        uint32_t pixel, colour, expected;
    };
    const Case cases[] = {
        {"opaque colour", Bgra(1, 2, 3, 200), Bgra(9, 8, 7, 255), Bgra(9, 8, 7, 255)},
        {"empty pixel", Bgra(1, 2, 3, 0), Bgra(9, 8, 7, 40), Bgra(9, 8, 7, 40)},
        {"clear colour", Bgra(1, 2, 3, 200), Bgra(9, 8, 7, 0), Bgra(1, 2, 3, 200)},
        {"opaque pixel", Bgra(0, 100, 255, 255), Bgra(255, 0, 0, 51),
         Bgra(255 * 51 / 255, 100 * 204 / 255, 255 * 204 / 255, 255)},
        {"both translucent", Bgra(0, 0, 0, 100), Bgra(255, 255, 255, 100),
         Bgra(255 * 25500 / (25500 + 155 * 100), 255 * 25500 / (25500 + 155 * 100), 255 * 25500 / (25500 + 155 * 100),
              (25500 + 155 * 100) / 255)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QanZComposePixel32(c.pixel, c.colour), c.expected) << c.name;
    const uint64_t opaque = 0xFFFF000000000000ull | 1000;
    EXPECT_EQ(QanZComposePixel64(opaque, 0x8000000000000000ull | 3000), 0xFFFF000000000000ull | ((3000ull * 32768 + 1000ull * 32767) / 65535));
}

TEST(QanZDrawPixels, BoundsAndLayout)
{
    const _QANZVECTOR2 points[3] = {{1, 5}, {-2, 7}, {4, 6}};
    QanZRectW r;
    ASSERT_EQ(QanZGetPolygonBoundRect(&r, points, 3), 0);
    EXPECT_TRUE(r.left == -2 && r.top == 5 && r.right == 4 && r.bottom == 7);
    const _QANZVECTOR2 flat[2] = {{1, 5}, {3, 5}};
    EXPECT_EQ(QanZGetPolygonBoundRect(&r, flat, 2), -1);
    EXPECT_EQ(QanZGetPolygonBoundRect(&r, points, 1), -1);

    tccbtest::Store store;
    std::vector<QanZTccb*> images;
    const QanZRect sizes[] = {QanZRect(0, 0, 30, 10), QanZRect(5, 5, 25, 25), QanZRect(0, 0, 10, 10),
                              QanZRect(0, 0, 45, 8)};
    const uint8_t one = 1;
    for (const QanZRect& s : sizes) {
        QanZTccb* t = store.m_pSection->CreateTccb(1, nullptr, 0);
        t->FillRect(s, &one);
        images.push_back(t);
    }
    QanZPoint at[4];
    ASSERT_EQ(QanZLayoutImages(at, images.data(), 4, 16), 0);
    // Rows 48 wide (45 rounded up to 16): the tallest first, a later image that
    // fits filling the row.
    EXPECT_TRUE(at[1].x == 0 && at[1].y == 0);
    EXPECT_TRUE(at[2].x == 20 && at[2].y == 0) << at[2].x << "," << at[2].y;
    EXPECT_TRUE(at[0].x == 0 && at[0].y == 20);
    EXPECT_TRUE(at[3].x == 0 && at[3].y == 30);
    // Placed rectangles never overlap.
    for (int32_t i = 0; i < 4; ++i)
        for (int32_t j = i + 1; j < 4; ++j) {
            const QanZRect a(at[i].x, at[i].y, at[i].x + sizes[i].right - sizes[i].left,
                             at[i].y + sizes[i].bottom - sizes[i].top);
            const QanZRect b(at[j].x, at[j].y, at[j].x + sizes[j].right - sizes[j].left,
                             at[j].y + sizes[j].bottom - sizes[j].top);
            EXPECT_FALSE(a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom) << i << "," << j;
        }

    // A rectangle copy shares the source's blocks and is named after it.
    images[1]->SetName("plane");
    QanZTccb* part = images[1]->DupRct(QanZRect(10, 10, 20, 20));
    ASSERT_NE(part, nullptr);
    EXPECT_STREQ(part->GetName(), "plane-DupRct");
    EXPECT_EQ(tccbtest::Read(part, 12, 12)[0], 1);
}

TEST(QanZDrawPixels, Spans)
{
    tccbtest::Store store(4096, 64, 256);
    QanZTccb* t = store.m_pSection->CreateTccb(4, nullptr, 0);
    const uint8_t colour[4] = {1, 2, 3, 4};
    ASSERT_EQ(QanZFillSpan32(t, QanZPoint(-40, 7), 100, colour), 0);
    EXPECT_TRUE(tccbtest::SameRect(tccbtest::ImageRect(t), QanZRect(-40, 7, 60, 8)));
    EXPECT_EQ(tccbtest::Read(t, 59, 7), std::vector<uint8_t>(colour, colour + 4));
    EXPECT_EQ(tccbtest::Read(t, 60, 7), std::vector<uint8_t>(4, 0));
    EXPECT_EQ(QanZFillSpan32(store.m_pSection->CreateTccb(3, nullptr, 0), QanZPoint(0, 0), 5, colour), -1);
}

} // namespace
