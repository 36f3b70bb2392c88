#include "qane/server/QanEImageServerTccb.h"

#include <gtest/gtest.h>

#include "qane/engine/QanE.h"
#include "qane/server/QanEImageInfo.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbPixelsIO.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbSequential.h"
#include "tests/qane/QaneTestSupport.h"

namespace {

using qanetest::Expected;
using qanetest::PixelByte;
using qanetest::ReadAll;
using qanetest::TestSource;

// A TCCB of the given cell size holding PixelByte values over rect.
QanZTccb* MakeTccb(int32_t cell, const QanZRect& rect)
{
    QanZTccb* t = QanE::CreateTccb(cell, nullptr, 0);
    QanZTccbPixelsIO writer;
    EXPECT_EQ(writer.Open(t, 1, true, &rect), 0);
    std::vector<uint8_t> row(static_cast<size_t>(rect.right - rect.left) * cell);
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        for (int32_t x = rect.left; x < rect.right; ++x)
            for (int32_t b = 0; b < cell; ++b)
                row[static_cast<size_t>(x - rect.left) * cell + b] = PixelByte(x, y, b);
        EXPECT_EQ(writer.WriteRun(row.data()), 0);
    }
    writer.Close(nullptr);
    return t;
}

TEST(QanEImageServerTccb, AttachDerivesFormatAndMaximumFromTheCells)
{
    struct Case {
        int32_t cell, format;
        uint16_t max;
    } cases[] = {{1, 8, 255}, {2, 16, 65535}, {3, 0, 0}, {4, 32, 255}, {6, 48, 65535}, {8, 64, 65535}};
    for (const Case& c : cases) {
        QanZTccb* t = MakeTccb(c.cell, QanZRect(0, 0, 3, 2));
        QanEImageServerTccb s;
        EXPECT_EQ(s.AttachTccb(t, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(s.GetPixelFormat(), c.format) << c.cell;
        EXPECT_EQ(s.GetPixelMaxValue().G, c.max) << c.cell;
        EXPECT_EQ(s.GetImageRect().right, 3);
        EXPECT_NE(s.m_pTccb, t) << "a copy is served";
        t->DeleteSelf();
    }
    QanEImageServerTccb none;
    const QanZRect rect(0, 0, 9, 9);
    none.AttachTccb(nullptr, &rect, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(none.GetImageRect().right, 9);
    EXPECT_EQ(none.GetPixelFormat(), -1);
    EXPECT_EQ(none.OpenSequentialRead(nullptr, nullptr), -1);
}

TEST(QanEImageServerTccb, EightByteCellsServedAs48BitAreNarrowed)
{
    const QanZRect rect(0, 0, 4, 3);
    QanZTccb* t = MakeTccb(8, rect);
    const int32_t pf48 = 48, pf64 = 64;
    QanEImageServerTccb s48, s64;
    s48.AttachTccb(t, nullptr, nullptr, nullptr, &pf48, nullptr);
    s64.AttachTccb(t, nullptr, nullptr, nullptr, &pf64, nullptr);
    QanZTccbSequential* rows = t->OpenSequential(rect, false, 0, false, QanZTccbSequential::kOpCopy, nullptr, nullptr);
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->GetLineBytes(), 4 * 8);
    t->CloseSequential(rows);
    t->DeleteSelf();
    int16_t r = -9;
    const std::vector<uint8_t> wide = ReadAll(s64, rect, &r);
    ASSERT_EQ(r, 0);
    EXPECT_EQ(wide, Expected(rect, 8));
    const std::vector<uint8_t> narrow = ReadAll(s48, rect, &r);
    ASSERT_EQ(r, 0);
    ASSERT_EQ(narrow.size(), 4u * 3u * 6u);
    for (size_t p = 0; p < 12; ++p)
        for (size_t b = 0; b < 6; ++b)
            ASSERT_EQ(narrow[p * 6 + b], wide[p * 8 + b]);
}

TEST(QanEImageServerTccb, ANullRowConsumesARowAndClonesAreIndependent)
{
    const QanZRect rect(0, 0, 5, 4);
    QanZTccb* t = MakeTccb(6, rect);
    QanEImageServerTccb s;
    s.AttachTccb(t, nullptr, nullptr, nullptr, nullptr, nullptr);
    t->DeleteSelf();
    ASSERT_EQ(s.OpenSequentialRead(&rect, nullptr), 0);
    EXPECT_EQ(s.GetLine(nullptr), 0);
    std::vector<uint8_t> row(30);
    EXPECT_EQ(s.GetLine(row.data()), 0);
    EXPECT_EQ(row, Expected(QanZRect(0, 1, 5, 2), 6));
    EXPECT_EQ(s.CloseSequentialRead(), 0);

    QanEImageServer* clone = s.Clone();
    ASSERT_NE(clone, nullptr);
    const _QANZPIXEL48 white{1, 2, 3};
    s.m_pTccb->PutPixel(0, 0, &white);
    int16_t r = -9;
    EXPECT_EQ(ReadAll(*clone, rect, &r), Expected(rect, 6));
    EXPECT_EQ(r, 0);
    delete clone;
}

// Where pixel (x, y) of a w × h area lands when its rows are stored in scan order o.
QanZPoint Turn(int32_t o, int32_t x, int32_t y, int32_t w, int32_t h)
{
    switch (o) {
    case 2: return {w - 1 - x, y};
    case 3: return {w - 1 - x, h - 1 - y};
    case 4: return {x, h - 1 - y};
    case 5: return {y, x};
    case 6: return {h - 1 - y, x};
    case 7: return {h - 1 - y, w - 1 - x};
    case 8: return {y, w - 1 - x};
    default: return {x, y};
    }
}

TEST(QanEImageServerTccb, CopyFromAServerStoresEveryOrientation)
{
    TestSource src(QanZRect(0, 0, 9, 6));
    const QanZRect area(2, 1, 7, 5);
    const int32_t w = 5, h = 4;
    QanZCacheManKey key;
    key.AddInt(77);
    src.SetCacheManKey(&key);
    for (int32_t o = 1; o <= 8; ++o) {
        src.GetImageInfo()->SetOrientation(3);
        QanEImageServerTccb copy;
        ASSERT_EQ(copy.CopyFromImageServer(&src, &area, true, nullptr, false, o, o != 1, nullptr), 0) << o;
        const QanZRect served = copy.GetImageRect();
        const bool swap = o >= 5;
        ASSERT_EQ(served.right - served.left, swap ? h : w) << o;
        ASSERT_EQ(served.left, o == 1 ? 2 : 0) << "to origin unless the whole-area path ran";
        EXPECT_EQ(copy.GetImageInfo()->GetOrientation(), o == 1 ? 3 : 1) << o;
        QanZCacheManKey got;
        EXPECT_EQ(copy.GetCacheManKey(&got, nullptr, nullptr), 0);
        EXPECT_TRUE(got == key);
        int16_t r = -9;
        const std::vector<uint8_t> rows = ReadAll(copy, served, &r);
        ASSERT_EQ(r, 0);
        const int32_t outW = served.right - served.left;
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                const QanZPoint d = Turn(o, x, y, w, h);
                for (int32_t b = 0; b < 6; ++b)
                    ASSERT_EQ(rows[(static_cast<size_t>(d.y) * outW + d.x) * 6 + b],
                              PixelByte(area.left + x, area.top + y, b))
                        << "orientation " << o << " at " << x << "," << y;
            }
        }
    }
}

TEST(QanEImageServerTccb, OrientationComposesWithTheImageInformation)
{
    TestSource src(QanZRect(0, 0, 6, 2));
    src.GetImageInfo()->SetOrientation(6);
    QanEImageServerTccb copy;
    ASSERT_EQ(copy.CopyFromImageServer(&src, nullptr, true, nullptr, true, 1, false, nullptr), 0);
    EXPECT_EQ(copy.GetImageRect().right, 2);
    EXPECT_EQ(copy.GetImageRect().bottom, 6);
}

TEST(QanEImageServerTccb, EmptyAreasAndFailuresKeepWhatWasServed)
{
    TestSource src(QanZRect(0, 0, 4, 4));
    src.m_Max = {4095, 4095, 4095, 0};
    src.m_Pattern = 2;
    QanEImageServerTccb copy;
    const QanZRect empty(3, 3, 3, 8);
    ASSERT_EQ(copy.CopyFromImageServer(&src, &empty, true, nullptr, false, 1, false, nullptr), 0);
    EXPECT_EQ(copy.GetPixelMaxValue().G, 4095);
    EXPECT_EQ(copy.GetBayerPattern(), 2);
    EXPECT_EQ(copy.GetPixelFormat(), 48);

    ASSERT_EQ(copy.CopyFromImageServer(&src, nullptr, true, nullptr, false, 1, false, nullptr), 0);
    copy.GetImageInfo()->SetOrientation(2);
    src.m_FailRow = 2;
    EXPECT_EQ(copy.CopyFromImageServer(&src, nullptr, true, nullptr, false, 6, false, nullptr), -5);
    EXPECT_EQ(copy.GetImageInfo()->GetOrientation(), 2) << "the information stays on failure";
    EXPECT_EQ(copy.GetImageRect().right, 4);
    src.m_FailRow = INT32_MIN;
    EXPECT_EQ(copy.CopyFromImageServer(nullptr, nullptr, true, nullptr, false, 1, false, nullptr), -1);

    qanetest::CancelNow cancel;
    EXPECT_EQ(copy.CopyFromImageServer(&src, nullptr, true, &cancel, false, 8, false, nullptr), 1);
    EXPECT_EQ(src.m_Opens, src.m_Closes);
}

TEST(QanEImageServerTccb, ARectangleOnlyCopyServesTheGivenContainer)
{
    TestSource src(QanZRect(0, 0, 4, 4));
    QanZTccb* t = MakeTccb(6, QanZRect(0, 0, 4, 3));
    QanEImageServerTccb copy;
    ASSERT_EQ(copy.CopyFromImageServer(&src, nullptr, false, nullptr, false, 6, false, t), 0);
    EXPECT_EQ(copy.GetImageRect().right, 3);
    EXPECT_EQ(copy.GetImageRect().bottom, 4);
    t->DeleteSelf();
}

} // namespace
