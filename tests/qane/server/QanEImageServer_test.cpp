#include "qane/server/QanEImageServer.h"

#include <gtest/gtest.h>

#include <string>

#include "qane/engine/QanE.h"
#include "qane/filter/QanERegion.h"
#include "qane/server/QanEImageInfo.h"
#include "qane/server/QanEImageServerTccb.h"
#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/core/QanZStringEx2.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbPixelsIO.h"
#include "tests/qane/QaneTestSupport.h"

namespace {

using qanetest::TestSource;

std::string TraceText()
{
    QanZStringEx2 out;
    QanZDebug::GetTraceLog(out);
    const char* text = out;
    return text ? text : "";
}

TEST(QanEImageServer, ReductionListDecidesFactors)
{
    TestSource plain(QanZRect(0, 0, 4000, 3000));
    EXPECT_EQ(plain.SetReduction(2), -1);
    EXPECT_EQ(plain.GetReduction(), 1);
    plain.SetMinReducedSize(300);
    EXPECT_EQ(plain.CalcReduction(4000), 1);

    static constexpr int32_t kList[] = {1, 2, 4, 8, 0};
    TestSource reducing(QanZRect(0, 0, 4000, 3000));
    reducing.m_Reductions = kList;
    EXPECT_EQ(reducing.CalcReductionForSize(1000, 300, nullptr), 2);
    EXPECT_EQ(reducing.CalcReductionForSize(4000, 300, nullptr), 8);
    const int32_t three = 3;
    EXPECT_EQ(reducing.CalcReductionForSize(4000, 300, &three), 2);
    EXPECT_EQ(reducing.CalcReduction(4000), 1) << "no minimum reduced size";
    reducing.SetMinReducedSize(300);
    EXPECT_EQ(reducing.CalcReduction(4000), 8);
    EXPECT_EQ(reducing.CalcReductionForArea(1000, nullptr), 4);
    EXPECT_EQ(reducing.SetReduction(4), 0);
    const QanZZoomParam t = reducing.GetCoordTransform();
    EXPECT_EQ(t.m_ScaleX, 4.0);
    EXPECT_EQ(t.m_OffsetX, 0.0);
}

TEST(QanEImageServer, WhiteValuesFollowTheMaximumUntilSet)
{
    TestSource s(QanZRect(0, 0, 2, 2));
    s.m_Max = {100, 200, 300, 400};
    const QanEPixelWhite half{0.0, 5.0, 5.0};
    s.SetPixelWhiteValue(&half);
    EXPECT_EQ(s.GetPixelWhiteValue().R, 300.0) << "a first element of 0 means not set";
    const QanEPixelWhite set{1.0, 2.0, 3.0};
    s.SetPixelDefWValue(&set);
    EXPECT_EQ(s.GetPixelDefWValue().G, 2.0);
    s.SetPixelDefWValue(nullptr);
    EXPECT_EQ(s.GetPixelDefWValue().G, 200.0);
}

TEST(QanEImageServer, ClearPixelsKnowsItsFormats)
{
    TestSource s(QanZRect(0, 0, 1, 1));
    uint8_t bytes[16];
    std::memset(bytes, 0xAA, sizeof bytes);
    EXPECT_EQ(s.ClearPixels(bytes, 8, 4), 0);
    EXPECT_EQ(bytes[0], 0xAA) << "format 8 has a size but no clearing";
    EXPECT_EQ(s.ClearPixels(bytes, 12345, 1), -1);
    EXPECT_EQ(s.ClearPixels(bytes, 48, 2), 0);
    EXPECT_EQ(bytes[11], 0);
    EXPECT_EQ(bytes[12], 0xAA);
}

TEST(QanEImageServer, RegionSpansClipToTheAreaAndReportOverflow)
{
    TestSource s(QanZRect(0, 0, 100, 50));
    int32_t spans[8];
    EXPECT_EQ(s.GetRegionSpans(5, spans, 8, nullptr), 2);
    EXPECT_EQ(spans[0], 0);
    EXPECT_EQ(spans[1], 99);
    EXPECT_EQ(s.GetRegionSpans(50, spans, 8, nullptr), 0);
    EXPECT_EQ(s.GetRegionSpans(5, spans, 1, nullptr), -1);

    QanZPolygon2 two;
    two.AddTail({1, 1});
    two.AddTail({5, 5});
    QanERegion line(&two);
    EXPECT_EQ(s.SetRegion(&line), 0);
    EXPECT_EQ(s.m_spRegion.Get(), nullptr);

    // Two squares joined by a thin bridge: one row meets both.
    QanZPolygon2 shape;
    for (auto p : {_QANZVECTOR2{-10, 0}, {20.5, 0}, {20.5, 10}, {40.2, 10}, {40.2, 0}, {200, 0}, {200, 20}, {-10, 20}})
        shape.AddTail(p);
    QanERegion region(&shape);
    ASSERT_EQ(s.SetRegion(&region), 0);
    EXPECT_FALSE(s.HasRegion()) << "region processing is off by default";
    qanetest::RegionsOn regions;
    EXPECT_TRUE(s.HasRegion());
    const QanZRect area(0, 0, 100, 50);
    const int32_t n = s.GetRegionSpans(5, spans, 8, &area);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(spans[0], 0);
    EXPECT_EQ(spans[1], 21);
    EXPECT_EQ(spans[2], 40);
    EXPECT_EQ(spans[3], 99);
    EXPECT_EQ(s.GetRegionSpans(5, spans, 3, &area), -1);
}

TEST(QanEImageServer, CacheKeyAndDumpName)
{
    TestSource s(QanZRect(0, 0, 4, 4));
    QanZCacheManKey key;
    EXPECT_EQ(s.GetCacheManKey(&key, nullptr, nullptr), -1);
    EXPECT_NE(TraceText().find("を派生してコーディングしてください"), std::string::npos);

    QanZString dump;
    s.DumpInfo(&dump, false);
    EXPECT_NE(std::string(dump.GetText()).find("ClassName:QanEImageServerInputStorage pf=PF_BGR48 ClassID:1010 "
                                               "KeyNoStr:-------------"),
              std::string::npos);
    QanZCacheManKey mine;
    mine.AddInt(7);
    s.SetCacheManKey(&mine);
    QanZCacheManKey second;
    second.AddInt(1);
    QanZRect rect(1, 2, 3, 4);
    EXPECT_EQ(s.GetCacheManKey(&key, &second, &rect), 0);
    EXPECT_TRUE(key == mine);
    EXPECT_EQ(second.GetValue(), 0u);
    EXPECT_TRUE(rect.IsEmpty());
    EXPECT_EQ(s.GetCacheManKey(nullptr, nullptr, nullptr), -1);
    dump.Empty();
    s.DumpInfo(&dump, true);
    EXPECT_NE(std::string(dump.GetText()).find(std::string("KeyNoStr:") + mine.ToString().GetText()),
              std::string::npos);
    EXPECT_NE(std::string(dump.GetText()).find("PixelMaxValue(BGR)=65535,65535,65535"), std::string::npos);

    s.m_ClassId = 3254;
    dump.Empty();
    s.DumpInfo(&dump, false);
    EXPECT_NE(std::string(dump.GetText()).find("ClassName:Unknown"), std::string::npos);
}

TEST(QanEImageServer, ImageInformationIsACloneOfThePrototype)
{
    TestSource a(QanZRect(0, 0, 1, 1));
    TestSource b(QanZRect(0, 0, 1, 1));
    ASSERT_NE(a.GetImageInfo(), nullptr);
    EXPECT_NE(a.GetImageInfo(), b.GetImageInfo());
    a.GetImageInfo()->SetOrientation(6);
    EXPECT_EQ(b.GetImageInfo()->GetOrientation(), 1);
    EXPECT_EQ(b.SetImageInfo(a.GetImageInfo()), 0);
    EXPECT_EQ(b.GetImageInfo()->GetOrientation(), 6);
    b.GetImageInfo()->SetSrcPixelFormat(17);
    EXPECT_EQ(b.SetImageInfo(nullptr), 0);
    EXPECT_EQ(b.GetImageInfo()->GetSrcPixelFormat(), -2) << "null resets";
    EXPECT_EQ(b.GetImageInfo()->GetOrientation(), 6) << "Reset keeps the orientation";
    ASSERT_NE(a.GetAttachment(), nullptr);
    EXPECT_EQ(a.SetAttachment(nullptr), 0);
    EXPECT_NE(a.GetAttachment(), nullptr);
}

TEST(QanEImageServer, WholeAreaReadStores48BitPixelsInEightByteCells)
{
    TestSource s(QanZRect(0, 0, 7, 5));
    s.m_Max = {4095, 4095, 4095, 1234};
    const QanZRect area(1, 1, 6, 4);
    ASSERT_EQ(s.OpenTccbRead(&area, nullptr, nullptr), 0);
    QanZTccb* t = s.GetTccbReadBitmap();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetPixelSize(), 8);
    _QANZPIXEL64 p;
    ASSERT_EQ(t->GetPixel(2, 3, &p), 0);
    uint16_t expect[3];
    std::memcpy(expect, qanetest::Expected(QanZRect(2, 3, 3, 4), 6).data(), 6);
    EXPECT_EQ(p.B, expect[0]);
    EXPECT_EQ(p.R, expect[2]);
    EXPECT_EQ(p.A, 1234);
    EXPECT_EQ(s.m_Opens, 1);
    EXPECT_EQ(s.m_Closes, 1);
    s.CloseTccbRead();
    EXPECT_EQ(s.GetTccbReadBitmap(), nullptr);

    s.m_bStore48As64 = false;
    ASSERT_EQ(s.OpenTccbRead(&area, nullptr, nullptr), 0);
    EXPECT_EQ(s.GetTccbReadBitmap()->GetPixelSize(), 6);
    s.CloseTccbRead();
}

TEST(QanEImageServer, CancelledWholeAreaReadKeepsItsRowsWhenAskedForThem)
{
    TestSource s(QanZRect(0, 0, 4, 10));
    qanetest::CancelAfter cancel(3);
    QanZRect rows;
    EXPECT_EQ(s.OpenTccbRead(nullptr, &cancel, &rows), 1);
    ASSERT_NE(s.GetTccbReadBitmap(), nullptr) << "the rows read stay";
    EXPECT_EQ(rows.top, 0);
    EXPECT_GT(rows.bottom, 0);
    EXPECT_LT(rows.bottom, 10);
    s.CloseTccbRead();

    qanetest::CancelAfter again(3);
    EXPECT_EQ(s.OpenTccbRead(nullptr, &again, nullptr), 1);
    EXPECT_EQ(s.GetTccbReadBitmap(), nullptr);
    EXPECT_EQ(s.m_Opens, s.m_Closes);

    s.m_OpenResult = -3;
    EXPECT_EQ(s.OpenTccbRead(nullptr, nullptr, nullptr), -3);
}

TEST(QanEImageServer, WorkContainersOfFourBytesReadAsTheFillPixel)
{
    TestSource s(QanZRect(0, 0, 1, 1));
    QanZTccb* four = s.CreateWorkTccb(4);
    ASSERT_NE(four, nullptr);
    _QANZPIXEL32 p{};
    ASSERT_EQ(four->GetPixel(5, 7, &p), 0);
    EXPECT_EQ(p.B, 255);
    EXPECT_EQ(p.R, 255);
    EXPECT_EQ(p.A, 0);
    four->DeleteSelf();
    s.m_FillPixel32.Reset(new _QANZPIXEL32{1, 2, 3, 4});
    four = s.CreateWorkTccb(4);
    ASSERT_EQ(four->GetPixel(0, 0, &p), 0);
    EXPECT_EQ(p.G, 2);
    four->DeleteSelf();
    QanZTccb* six = QanE::CreateWorkTccb(6);
    ASSERT_NE(six, nullptr);
    uint8_t px[6] = {9, 9, 9, 9, 9, 9};
    ASSERT_EQ(six->GetPixel(0, 0, px), 0);
    EXPECT_EQ(px[0], 0);
    six->DeleteSelf();
}

TEST(QanEImageServer, ProgressStepsAndCancelThroughTheRows)
{
    TestSource s(QanZRect(0, 0, 3, 10));
    qanetest::CancelAfter cancel(4);
    const QanZRect area(0, 0, 3, 10);
    ASSERT_EQ(s.OpenSequentialRead(&area, &cancel), 0);
    int16_t r = 0;
    int32_t rows = 0;
    while ((r = s.GetLine(nullptr)) == 0)
        ++rows;
    EXPECT_EQ(r, 1);
    EXPECT_EQ(rows, 4);
    s.CloseSequentialRead();
}

} // namespace
