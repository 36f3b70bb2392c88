// The scan base protocol and the histogram scan: bin rule, modes, Bayer phases,
// value sets, equality with a direct count on a developed photograph.
#include "qane/scan/QanEISScanHist.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "qanf/develop/QanFBase.h"
#include "tests/qane/QaneTestSupport.h"
#include "tests/qane/scan/ScanTestSupport.h"

namespace {

using develtest::MosaicSource;

// A 48-bit source (pixels of three 16-bit samples).
std::unique_ptr<MosaicSource> Bgr48(int32_t w, int32_t h, std::vector<uint16_t> samples)
{
    auto s = std::make_unique<MosaicSource>(w, h, std::move(samples), QanEImageTypeDefine::PF_BGR48, 3);
    s->m_Max = {255, 255, 255, 255};
    return s;
}

// An 8-bit BGR source of given pixels.
class Source24 : public qanetest::TestSource {
public:
    Source24(int32_t w, int32_t h, std::vector<uint8_t> bgr)
        : TestSource(QanZRect(0, 0, w, h), QanEImageTypeDefine::PF_BGR24, 3), m_Pixels(std::move(bgr))
    {
        m_Max = {255, 255, 255, 255};
    }
    int16_t GetLine(void* row) override
    {
        if (row) {
            uint8_t* p = static_cast<uint8_t*>(row);
            const int32_t w = m_Rect.right - m_Rect.left;
            for (int32_t x = m_Area.left; x < m_Area.right; ++x)
                for (int c = 0; c < 3; ++c)
                    *p++ = m_Pixels[(static_cast<size_t>(m_Row) * w + x) * 3 + c];
        }
        ++m_Row;
        return 0;
    }
    std::vector<uint8_t> m_Pixels;
};

class CancelAt : public QanZProgress {
public:
    bool IsCancelled() override { return true; }
};

TEST(QanEISScan, EmptyAreaReadsNothingAndCancelStopsBeforeTheFirstLine)
{
    Source24 src(4, 4, std::vector<uint8_t>(48, 7));
    QanEISScanHist scan;
    ASSERT_EQ(scan.SetSrc(&src), 0);
    const QanZRect empty(0, 2, 4, 2);
    EXPECT_EQ(scan.DoScan(&empty, nullptr), 0);
    CancelAt cancel;
    EXPECT_EQ(scan.DoScan(nullptr, &cancel), 1);
    // The stage is closed after both: a further scan opens normally.
    EXPECT_EQ(scan.DoScan(nullptr, nullptr), 0);
    EXPECT_EQ(src.m_Closes, src.m_Opens);
}

TEST(QanEISScan, ASecondThreadOpensOnlyAfterTheRunningScanClosed)
{
    Source24 src(2, 2, std::vector<uint8_t>(12, 1));
    QanEISScanHist scan;
    scan.SetSrc(&src);
    ASSERT_EQ(scan.OpenSequentialRead(nullptr, nullptr), 0);
    std::atomic<bool> opened{false};
    std::thread other([&] {
        EXPECT_EQ(scan.DoScan(nullptr, nullptr), 0);
        opened = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(opened.load());
    uint8_t row[6];
    scan.GetLine(row);
    scan.GetLine(row);
    scan.CloseSequentialRead();
    other.join();
    EXPECT_TRUE(opened.load());
}

// A function that refuses every pixel size but 24 bits and records the lines.
class Recorder : public QanFBase {
public:
    int16_t Initialize(int32_t*) override { return 0; }
    int16_t Scan(const _QanFImageInfo* source, QanFLineSource input, void* user, void*, int32_t) override
    {
        m_Info = *source;
        std::vector<uint8_t> line(static_cast<size_t>(source->width) * 3);
        for (int32_t y = 0; y < source->height; ++y) {
            const int16_t r = input(user, line.data());
            if (r != 0)
                return r;
            m_Sum += line[0];
        }
        return 0;
    }
    int16_t GetDefaultParam(void*) override { return 0; }
    int16_t Open(const _QanFImageInfo*, _QanFImageInfo*, QanFLineSource, const void*) override { return 0; }
    int16_t GetLine(void*, void*) override { return 0; }
    int16_t Close() override { return 0; }
    int16_t End() override
    {
        ++m_Ends;
        return 0;
    }
    int16_t CheckBitsPerPixel(int32_t bits) override { return bits == 24 ? 0 : kQanFErrBitsPerPixel; }
    _QanFImageInfo m_Info;
    int32_t m_Sum = 0;
    int32_t m_Ends = 0;
};

TEST(QanEISScanF, TheFunctionPullsTheAreaAndRefusalsAreReported)
{
    std::vector<uint8_t> px(5 * 3 * 3);
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = static_cast<uint8_t>(i);
    Source24 src(5, 3, px);
    QanEISScanF scan;
    Recorder f;
    EXPECT_EQ(scan.DoScan(nullptr, nullptr), -1) << "no function";
    ASSERT_EQ(scan.SetSrc(&src), 0);
    ASSERT_EQ(scan.SetFunction(&f, nullptr), 0);
    EXPECT_EQ(scan.DoScan(nullptr, nullptr), 0);
    EXPECT_EQ(f.m_Info.width, 5);
    EXPECT_EQ(f.m_Info.height, 3);
    EXPECT_EQ(f.m_Info.bitsPerPixel, 24);
    EXPECT_EQ(f.m_Sum, 0 + 15 + 30);
    EXPECT_EQ(f.m_Ends, 1);

    auto wide = Bgr48(2, 2, std::vector<uint16_t>(12, 0));
    EXPECT_EQ(scan.SetSrc(wide.get()), kQanFErrBitsPerPixel) << "the old source stays";
    EXPECT_EQ(scan.GetSrc(), &src);
    QanEISScanF other;
    other.SetSrc(wide.get());
    EXPECT_EQ(other.SetFunction(&f, nullptr), kQanFErrBitsPerPixel);
    EXPECT_EQ(other.DoScan(nullptr, nullptr), -1);
}

TEST(QanEISScanHist, RgbBinsRangesLuminanceAndValues)
{
    Source24 src(2, 1, {10, 20, 30, 255, 0, 0});
    QanEISScanHist scan;
    scan.SetSrc(&src);
    scan.m_nMode = QanEISScanHist::kModeChannelsLuminance;
    ASSERT_EQ(scan.DoScan(nullptr, nullptr), 0);
    QanZObjContainer<QanEISScanHistResult> r;
    ASSERT_EQ(scan.GetResult(r), 0);
    EXPECT_EQ(r->m_Hist[0].GetData()[10], 1u);
    EXPECT_EQ(r->m_Hist[1].GetData()[20], 1u);
    EXPECT_EQ(r->m_Hist[2].GetData()[30], 1u);
    EXPECT_EQ(r->m_Hist[0].GetData()[255], 1u);
    EXPECT_EQ(r->m_nCount[0], 2);
    EXPECT_EQ(r->m_Min[0], 10);
    EXPECT_EQ(r->m_Max[0], 255);
    EXPECT_EQ(r->m_nLumCount, 2);
    EXPECT_TRUE(r->m_Values[0].Get(10));
    EXPECT_TRUE(r->m_Values[0].Get(255));
    EXPECT_FALSE(r->m_Values[0].Get(11));
    EXPECT_EQ(r->m_Values[2].CountSet(), 2);

    Source24 green(1, 1, {0, 255, 0});
    QanEISScanHist lum;
    lum.SetSrc(&green);
    lum.m_nMode = QanEISScanHist::kModeChannelsLuminance;
    ASSERT_EQ(lum.DoScan(nullptr, nullptr), 0);
    lum.GetResult(r);
    EXPECT_EQ(r->m_nLumMin, 149);
    EXPECT_EQ(r->m_LumHist.GetData()[149], 1u);
}

TEST(QanEISScanHist, LightnessCurveIndexAndDefaults)
{
    Source24 src(1, 1, {128, 128, 128});
    QanEISScanHist scan;
    scan.SetSrc(&src);
    scan.m_nMode = QanEISScanHist::kModeLightness;
    ASSERT_EQ(scan.DoScan(nullptr, nullptr), 0);
    QanZObjContainer<QanEISScanHistResult> r;
    scan.GetResult(r);
    EXPECT_EQ(r->m_LightHist.GetData()[0], 1u) << "no curves and weights 0: lightness 0";

    scan.m_nCurveIndex = 5;
    ASSERT_EQ(scan.DoScan(nullptr, nullptr), 0);
    EXPECT_EQ(scan.m_nCurveIndex, 1);
    scan.GetResult(r);
    // 128/255 decoded with gamma 2.2 is luminance 0.2195 (weights sum to 1): L* 54.
    EXPECT_NEAR(r->m_nLightMin, 54, 1);

    scan.m_nCurveIndex = 0;
    Source24 white(1, 1, {255, 255, 255});
    scan.SetSrc(&white);
    ASSERT_EQ(scan.DoScan(nullptr, nullptr), 0);
    scan.GetResult(r);
    EXPECT_EQ(r->m_LightHist.GetData()[255], 1u);
}

TEST(QanEISScanHist, BayerPhasesCountSitesIntoTheirColours)
{
    // Width 5 in phase 0 (R G R G R): 3 red and 2 green sites; the second row is
    // phase 2 (G B G B G).
    std::vector<uint16_t> d = {100, 200, 300, 400, 500, 1, 2, 3, 4, 5};
    MosaicSource src(5, 2, d, QanEImageTypeDefine::PF_BAYER, 1, 0);
    src.m_Max = {1000, 1000, 1000, 1000};
    QanEISScanHist scan;
    scan.SetSrc(&src);
    scan.SetBinCount(1001);
    ASSERT_EQ(scan.DoScan(nullptr, nullptr), 0);
    QanZObjContainer<QanEISScanHistResult> r;
    scan.GetResult(r);
    EXPECT_EQ(r->m_nCount[2], 3);
    EXPECT_EQ(r->m_nCount[1], 2 + 3);
    EXPECT_EQ(r->m_nCount[0], 2);
    EXPECT_EQ(r->m_Hist[2].GetData()[300], 1u);
    EXPECT_EQ(r->m_Min[2], 100);
    EXPECT_EQ(r->m_Max[2], 500);
    EXPECT_EQ(r->m_Min[3], 200) << "green on red rows";
    EXPECT_EQ(r->m_Max[3], 400);
    EXPECT_EQ(r->m_Min[1], 1) << "green on blue rows";
    EXPECT_EQ(r->m_Max[0], 4);

    src.m_Pattern = 5;
    EXPECT_EQ(scan.DoScan(nullptr, nullptr), -1) << "four-colour codes are refused";
    src.m_Pattern = -1;
    EXPECT_EQ(scan.DoScan(nullptr, nullptr), -1);
}

TEST(QanEISScanHist, BinRuleIsExactForLargeBinCounts)
{
    EXPECT_EQ(QanEISScanHist::BinOf(65534, 65536, 65535), 65534);
    EXPECT_EQ(QanEISScanHist::BinOf(65535, 65536, 65535), 65535);
    EXPECT_EQ(QanEISScanHist::BinOf(40000, 100000, 65535), static_cast<int32_t>(99999LL * 40000 / 65535));
    EXPECT_EQ(QanEISScanHist::BinOf(5, 256, 0), 255);
}

TEST(QanEISScanHist, SettingsResultsAndRemap)
{
    QanEISScanHist scan;
    EXPECT_EQ(scan.SetBinCount(1), -1);
    EXPECT_EQ(scan.m_nBinCount, 256);
    QanZObjContainer<QanEISScanHistResult> r;
    EXPECT_EQ(scan.GetResult(r), -1);
    QanZBuffer<uint32_t> h;
    h.Alloc(3, true);
    h.GetData()[0] = 5;
    h.GetData()[1] = 0;
    h.GetData()[2] = 7;
    ASSERT_EQ(scan.SetHistograms(h, h, h, nullptr), 0);
    ASSERT_EQ(scan.GetResult(r), 0);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(r->m_nCount[c], 12);
        EXPECT_EQ(r->m_Min[c], 0);
        EXPECT_EQ(r->m_Max[c], 7);
    }
    CancelAt cancel;
    EXPECT_EQ(scan.SetHistograms(h, h, h, &cancel), 1);
    QanZObjContainer<QanEISScanHistResult> same;
    scan.GetResult(same);
    EXPECT_EQ(same.Get(), r.Get()) << "a cancelled replacement keeps the old result";

    QanZObjContainer<QanEISScanHistResult> remapped;
    ASSERT_EQ(QanEISScanHist::RemapResult(r.Get(), remapped, nullptr, nullptr, nullptr), 0);
    // Bins 0, 1, 2 of 3 move to 0, 85 (85.8), 171 (171.2).
    EXPECT_EQ(remapped->m_Hist[0].GetCount(), 256);
    EXPECT_EQ(remapped->m_Hist[0].GetData()[0], 5u);
    EXPECT_EQ(remapped->m_Hist[0].GetData()[171], 7u);
    EXPECT_EQ(remapped->m_nCount[0], 12);
}

TEST(QanEISScanHist, UnsupportedFormatKeepsThePreviousResult)
{
    Source24 src(1, 1, {1, 2, 3});
    QanEISScanHist scan;
    scan.SetSrc(&src);
    ASSERT_EQ(scan.DoScan(nullptr, nullptr), 0);
    QanZObjContainer<QanEISScanHistResult> first;
    scan.GetResult(first);
    src.m_Format = 8;
    EXPECT_EQ(scan.DoScan(nullptr, nullptr), -1);
    QanZObjContainer<QanEISScanHistResult> now;
    scan.GetResult(now);
    EXPECT_EQ(now.Get(), first.Get());
}

TEST(QanEISScanHist, EqualsADirectCountOnADevelopedPhotograph)
{
    QAN_REQUIRE_DEVELOPED(image, "jpeg/camera/exif-samples/DSCN0010.jpg");
    QanEISScanHist scan;
    ASSERT_EQ(scan.SetSrc(image.server.get()), 0);
    scan.m_nMode = QanEISScanHist::kModeChannelsLuminance;
    ASSERT_EQ(scan.DoScan(nullptr, nullptr), 0);
    QanZObjContainer<QanEISScanHistResult> r;
    ASSERT_EQ(scan.GetResult(r), 0);
    std::vector<uint32_t> direct[3], lum(256, 0);
    for (auto& d : direct)
        d.assign(256, 0);
    int32_t lo = 255, hi = 0;
    for (size_t p = 0; p < image.bgr.size(); p += 3) {
        for (int c = 0; c < 3; ++c)
            ++direct[c][image.bgr[p + c]];
        const int32_t y = (7471 * image.bgr[p] + 38469 * image.bgr[p + 1] + 19595 * image.bgr[p + 2]) / 65536;
        ++lum[y];
        lo = std::min(lo, static_cast<int32_t>(image.bgr[p]));
        hi = std::max(hi, static_cast<int32_t>(image.bgr[p]));
    }
    for (int c = 0; c < 3; ++c) {
        ASSERT_EQ(r->m_Hist[c].GetCount(), 256);
        EXPECT_TRUE(std::equal(direct[c].begin(), direct[c].end(), r->m_Hist[c].GetData())) << c;
        EXPECT_EQ(r->m_nCount[c], image.width * image.height);
    }
    EXPECT_TRUE(std::equal(lum.begin(), lum.end(), r->m_LumHist.GetData()));
    EXPECT_EQ(r->m_Min[0], lo);
    EXPECT_EQ(r->m_Max[0], hi);

    // Mode 1 gives the same luminance histogram.
    QanEISScanHist lumOnly;
    lumOnly.SetSrc(image.server.get());
    lumOnly.m_nMode = QanEISScanHist::kModeLuminance;
    ASSERT_EQ(lumOnly.DoScan(nullptr, nullptr), 0);
    QanZObjContainer<QanEISScanHistResult> l;
    lumOnly.GetResult(l);
    EXPECT_TRUE(std::equal(lum.begin(), lum.end(), l->m_LumHist.GetData()));
    EXPECT_EQ(l->m_nLumCount, image.width * image.height);
}

} // namespace
