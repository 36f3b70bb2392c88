#include "qanbasiclibs/qanz/colour/QanZColorChart.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "qanbasiclibs/qanz/colour/QanZColorMatch.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbSection.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"
#include "tests/qanbasiclibs/qanz/tccb/TccbTestSupport.h"

namespace {

const char* const kHeader = "ChartName=Test chart\r\n"
                            "ChartRect=0,0,700,500\n"
                            "PatchCount=6 4\n"
                            "PatchCenterTopLeft=100,100\n"
                            "PatchCenterBottomRight=600,400\n"
                            "PatchWidthHeight=41,41\n";

// Every patch of the 6 x 4 grid as a colour line, except those in skip.
std::string AllTargets(int skip = -1)
{
    std::string text;
    for (int i = 0; i < 24; ++i) {
        if (i == skip)
            continue;
        text += "TargetColor=2.5," + std::to_string(i % 6) + "," + std::to_string(i / 6) + ",10,20," +
                std::to_string(30 + i) + "\n";
    }
    return text;
}

int16_t Read(QanZColorChart& chart, const std::string& text)
{
    QanZStorageMemBrowse storage(text.data(), static_cast<uint32_t>(text.size()));
    return chart.ReadDefinition(&storage);
}

QanZColorPatch PatchOf(const QanZColorChart& chart, int i)
{
    QanZColorPatch p;
    EXPECT_EQ(chart.GetPatch(&p, i), 0);
    return p;
}

} // namespace

TEST(QanZColorChart, ReadsADefinition)
{
    QanZColorChart chart;
    std::string ordered = std::string(kHeader);
    for (int i = 0; i < 24; ++i) {
        if (i == 0)
            ordered += "TargetColor=1.0,0,0,115,82,68\n";
        else if (i == 21)
            ordered += "targetcolor=GRAY 3 3 243\n";
        else if (i == 7)
            ordered += "TargetColor=GRAY,1,1,7,8,9\n";
        else
            ordered += "TargetColor=2.5 " + std::to_string(i % 6) + " " + std::to_string(i / 6) + " 10 20 30\n";
    }
    ASSERT_EQ(Read(chart, ordered), 0);
    EXPECT_STREQ(chart.ChartName.GetText(), "Test chart");
    EXPECT_EQ(chart.ChartRect.right, 700);
    ASSERT_EQ(chart.GetPatchCount(), 24);
    const QanZColorPatch p0 = PatchOf(chart, 0);
    EXPECT_EQ(p0.Fact, 1.0);
    EXPECT_FALSE(p0.Gray);
    EXPECT_EQ(p0.TargetColor[0], 68);
    EXPECT_EQ(p0.TargetColor[2], 115);
    const QanZColorPatch p1 = PatchOf(chart, 1);
    EXPECT_EQ(p1.Rect.left, 180);
    EXPECT_EQ(p1.Rect.top, 80);
    EXPECT_EQ(p1.Rect.right, 221);
    EXPECT_EQ(p1.Rect.bottom, 121);
    const QanZColorPatch p21 = PatchOf(chart, 21);
    EXPECT_TRUE(p21.Gray);
    EXPECT_EQ(p21.Fact, 1.0);
    EXPECT_EQ(p21.TargetColor[0], 243);
    EXPECT_EQ(p21.TargetColor[1], 243);
    const QanZColorPatch p7 = PatchOf(chart, 7);
    EXPECT_EQ(p7.TargetColor[0], 9);
    EXPECT_EQ(p7.TargetColor[2], 7);
    EXPECT_EQ(chart.GetWhite(), nullptr);
    QanZColorPatch out;
    EXPECT_EQ(chart.GetPatch(&out, 24), -1);
    EXPECT_EQ(chart.GetPatch(&out, -1), -1);
}

TEST(QanZColorChart, RefusesIncompleteDefinitions)
{
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"no target line", kHeader},
        {"a patch missing", std::string(kHeader) + AllTargets(5)},
        {"an empty text", ""},
        {"a header number missing", "ChartRect=0,0,700\n" + AllTargets()},
        {"a grid of one column", std::string("ChartRect=0,0,9,9\nPatchCount=1,4\nPatchCenterTopLeft=1,1\n"
                                             "PatchCenterBottomRight=5,5\nPatchWidthHeight=1,1\n") +
                                     "TargetColor=1,0,0,1,1,1\n"},
        {"a grid too large", std::string("ChartRect=0,0,9,9\nPatchCount=20000,20000\nPatchCenterTopLeft=1,1\n"
                                         "PatchCenterBottomRight=5,5\nPatchWidthHeight=1,1\n") +
                                 "TargetColor=1,0,0,1,1,1\n"},
        // Reading stops at a cell outside the grid: the patches after it are missing.
        {"a column outside the grid", std::string(kHeader) + "TargetColor=1,6,0,1,1,1\n" + AllTargets()},
    };
    for (const Case& c : cases) {
        QanZColorChart chart;
        EXPECT_EQ(Read(chart, c.text), -1) << c.what;
    }
    // Lines before the bad one count.
    QanZColorChart chart;
    ASSERT_EQ(Read(chart, std::string(kHeader) + AllTargets() + "TargetColor=1,6,0,1,1,1\n"), 0);
}

TEST(QanZColorChart, NormalisesXyYTargets)
{
    // One grey of Y = 90 is the white; a second grey makes the brighter one
    // the clipped candidate and the other the white.
    std::string text = std::string(kHeader) + "ColorSpace=CIExyY\n";
    for (int i = 0; i < 24; ++i) {
        const std::string cell = std::to_string(i % 6) + "," + std::to_string(i / 6);
        if (i == 18)
            text += "TargetColor=GRAY," + cell + ",0.3127,0.3290,90\n";
        else
            text += "TargetColor=1," + cell + ",0.4,0.35," + std::to_string(5 + i) + "\n";
    }
    QanZColorChart chart;
    ASSERT_EQ(Read(chart, text), 0);
    ASSERT_NE(chart.GetWhite(), nullptr);
    ASSERT_NE(chart.GetToXYZ(), nullptr);
    EXPECT_NEAR(chart.GetWhite()->y, 100.0, 1e-12);
    const QanZColorPatch white = PatchOf(chart, 18);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(white.TargetColor[c], 2.55 * 90, 1e-9);
    // ToXYZ takes a normalised target back to its XYZ.
    const QanZColorPatch p = PatchOf(chart, 3);
    const QanZMatrix3& m = *chart.GetToXYZ();
    const double y = m.E(1) * p.TargetColor[0] + m.E(4) * p.TargetColor[1] + m.E(7) * p.TargetColor[2];
    EXPECT_NEAR(y, 8.0, 1e-12);
    const double x = m.E(0) * p.TargetColor[0] + m.E(3) * p.TargetColor[1] + m.E(6) * p.TargetColor[2];
    EXPECT_NEAR(x, 0.4 / 0.35 * 8.0, 1e-12);

    std::string noGrey = text;
    noGrey.replace(noGrey.find("GRAY,"), 5, "1,");
    QanZColorChart bad;
    EXPECT_EQ(Read(bad, noGrey), -1);
}

TEST(QanZColorChart, ScanResultsRoundTrip)
{
    QanZColorChart chart;
    ASSERT_EQ(Read(chart, std::string(kHeader) + AllTargets()), 0);
    std::vector<QanZColorPatchScan> scans(24);
    for (int i = 0; i < 24; ++i) {
        scans[i].Count = 100 + i;
        scans[i].OverCount = i;
        scans[i].Sum[0] = 1000.5 * (i + 1);
        scans[i].Sum[1] = 2000.25;
        scans[i].Sum[2] = 1.0 / 3.0;
    }
    ASSERT_EQ(chart.SetScans(scans.data(), 24), 0);
    chart.ScanArea[2] = _QANZVECTOR2{12.5, -3.25};
    QanZStorageMemoryWrite out;
    ASSERT_EQ(chart.WriteScanResult(&out), 0);
    const std::string written(reinterpret_cast<const char*>(out.GetBuffer()), static_cast<size_t>(out.GetSize()));
    EXPECT_NE(written.find("[SCANRESULT]"), std::string::npos);
    EXPECT_NE(written.find("SCANCNT=24"), std::string::npos);
    EXPECT_NE(written.find("PATCHSSCAN023=123,23,"), std::string::npos);

    QanZColorChart read;
    ASSERT_EQ(Read(read, std::string(kHeader) + AllTargets()), 0);
    QanZStorageMemBrowse in(written.data(), static_cast<uint32_t>(written.size()));
    ASSERT_EQ(read.ReadScanResult(&in, false), 0);
    ASSERT_EQ(read.GetScanCount(), 24);
    QanZColorPatchScan s;
    ASSERT_EQ(read.GetScan(&s, 5), 0);
    EXPECT_EQ(s.Count, 105);
    EXPECT_EQ(s.Sum[0], 1000.5 * 6);
    EXPECT_NEAR(s.Sum[2], 1.0 / 3.0, 1e-15); // written with 15 digits
    EXPECT_EQ(read.ScanArea[2].y, -3.25);

    // As targets: Sum / Count becomes patch 5's target.
    QanZStorageMemBrowse again(written.data(), static_cast<uint32_t>(written.size()));
    ASSERT_EQ(read.ReadScanResult(&again, true), 0);
    EXPECT_DOUBLE_EQ(PatchOf(read, 5).TargetColor[1], 2000.25 / 105);

    // No section: nothing changes.
    const std::string other = "[OTHER]\nA=1\n";
    QanZStorageMemBrowse none(other.data(), static_cast<uint32_t>(other.size()));
    EXPECT_EQ(read.ReadScanResult(&none, false), 0);
    EXPECT_EQ(read.GetScanCount(), 24);

    // A zero count cannot be a target; the chart keeps its records.
    const std::string zero = "[SCANRESULT]\nSCANCNT=6\nPATCHSSCAN000=1,0,1,1,1\nPATCHSSCAN001=1,0,1,1,1\n"
                             "PATCHSSCAN002=1,0,1,1,1\nPATCHSSCAN003=1,0,1,1,1\nPATCHSSCAN004=1,0,1,1,1\n"
                             "PATCHSSCAN005=0,0,0,0,0\n";
    QanZStorageMemBrowse bad(zero.data(), static_cast<uint32_t>(zero.size()));
    EXPECT_EQ(read.ReadScanResult(&bad, true), -1);
    EXPECT_EQ(read.GetScanCount(), 24);
    const std::string huge = "[SCANRESULT]\nSCANCNT=2000000000\n";
    QanZStorageMemBrowse big(huge.data(), static_cast<uint32_t>(huge.size()));
    EXPECT_EQ(read.ReadScanResult(&big, false), -1);
}

TEST(QanZColorPatchScan, FiveBrightnessClusters)
{
    QanZColorPatchScan scan;
    auto add = [&](double e) {
        scan.AddToBins(e, 0, 0);
        ++scan.Count;
        scan.Sum[0] += e;
    };
    for (double e : {10, 50, 30, 20, 40})
        add(e);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(scan.BinSum[k][0], 10 * (k + 1));
    QanZColorPatchScan joined = scan;
    joined.AddToBins(31, 0, 0);
    EXPECT_EQ(joined.BinCount[2], 2);
    EXPECT_EQ(joined.BinSum[2][0], 61);
    add(100);
    const double means[5] = {15, 30, 40, 50, 100};
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(scan.BinSum[k][0] / scan.BinCount[k], means[k]) << k;
    double out[3];
    ASSERT_EQ(scan.GetModeColor(out), 0);
    EXPECT_EQ(out[0], 15); // two pixels, the first of the largest
    // Counts 2, 1, 1, 1, 1: the running count passes 6 / 2 at the third cluster.
    ASSERT_EQ(scan.GetMedianColor(out), 0);
    EXPECT_EQ(out[0], 40);
    ASSERT_EQ(scan.GetMeanColor(out), 0);
    EXPECT_EQ(out[0], 250.0 / 6);
    QanZColorPatchScan empty;
    EXPECT_EQ(empty.GetModeColor(out), -1);
    EXPECT_EQ(empty.EstimateColor(0, out), -1);
}

TEST(QanZColorChart, ScansADrawnChart)
{
    QanZColorChart chart;
    ASSERT_EQ(Read(chart, std::string(kHeader) + AllTargets()), 0);
    // The image holds the chart shifted by (10, 20).
    tccbtest::Store store(16384);
    QanZTccb* image = store.m_pSection->CreateTccb(4, nullptr, 0);
    ASSERT_NE(image, nullptr);
    const int width = 720, height = 530;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int cx = x - 10, cy = y - 20;
            const int column = (cx - 50) / 100, row = (cy - 50) / 100;
            uint8_t px[4] = {0, 0, 0, 255};
            if (cx >= 50 && cy >= 50 && column < 6 && row < 4) {
                px[0] = static_cast<uint8_t>(10 + column * 20);
                px[1] = static_cast<uint8_t>(5 + row * 50);
                px[2] = static_cast<uint8_t>(column == 5 && row == 3 ? 255 : 100);
            }
            ASSERT_EQ(image->PutPixel(x, y, px), 0);
        }
    }
    const _QANZVECTOR2 corners[4] = {{10, 20}, {710, 20}, {710, 520}, {10, 520}};
    ASSERT_EQ(chart.ScanBitmap(image, corners, nullptr), 0);
    ASSERT_EQ(chart.GetScanCount(), 24);
    for (int i = 0; i < 23; ++i) {
        QanZColorPatchScan s;
        ASSERT_EQ(chart.GetScan(&s, i), 0);
        EXPECT_EQ(s.Patch.Rect.left, 100 * (i % 6) + 80 + 10);
        EXPECT_EQ(s.Patch.Rect.right - s.Patch.Rect.left, 41);
        ASSERT_EQ(s.Count, 41 * 41) << i;
        double mean[3];
        ASSERT_EQ(s.GetMeanColor(mean), 0);
        EXPECT_EQ(mean[0], 10 + (i % 6) * 20);
        EXPECT_EQ(mean[1], 5 + (i / 6) * 50);
        ASSERT_EQ(s.GetModeColor(mean), 0);
        EXPECT_EQ(mean[2], 100);
    }
    // A channel at the clip level counts as clipped, and the patch is dropped.
    QanZColorPatchScan clipped;
    ASSERT_EQ(chart.GetScan(&clipped, 23), 0);
    EXPECT_EQ(clipped.OverCount, 41 * 41);
    EXPECT_EQ(clipped.Count, 0);
    store.m_pSection->DeleteTccb(image);
}

TEST(QanZColorChart, ScanAreasAndTheValidShare)
{
    QanZColorChart chart;
    ASSERT_EQ(Read(chart, std::string(kHeader) + AllTargets()), 0);
    const _QANZVECTOR2 own[4] = {{0, 0}, {700, 0}, {700, 500}, {0, 500}};
    const QanZColorRect image{0, 0, 700, 500};
    ASSERT_EQ(chart.PrepareScan(image, own, 32, nullptr), 0);
    for (int i = 0; i < 24; ++i) {
        QanZColorPatchScan s;
        chart.GetScan(&s, i);
        const QanZColorPatch p = PatchOf(chart, i);
        EXPECT_EQ(s.Patch.Rect.left, p.Rect.left);
        EXPECT_EQ(s.Patch.Rect.bottom, p.Rect.bottom);
    }
    // 20 x 20 areas: 359 valid pixels are too few, 360 enough.
    QanZColorPatchScan a, b;
    a.Patch.Rect = b.Patch.Rect = QanZColorRect{0, 0, 20, 20};
    a.Count = 359;
    b.Count = 360;
    QanZColorPatchScan two[2] = {a, b};
    ASSERT_EQ(chart.SetScans(two, 2), 0);
    ASSERT_EQ(chart.FinishScan(), 0);
    chart.GetScan(&a, 0);
    chart.GetScan(&b, 1);
    EXPECT_EQ(a.Count, 0);
    EXPECT_EQ(b.Count, 360);

    const _QANZVECTOR2 collinear[4] = {{0, 0}, {100, 100}, {200, 200}, {0, 500}};
    EXPECT_EQ(chart.PrepareScan(image, collinear, 32, nullptr), -10101);
    EXPECT_EQ(chart.PrepareScan(image, own, 24, nullptr), -1);
}

// --- Chart-to-profile matching --------------------------------------------------------------

namespace {

// Records with a given mean colour (Count 100) and patch.
QanZColorPatchScan Record(const double scan[3], const double target[3], bool grey, double fact = 1.0)
{
    QanZColorPatchScan s;
    s.Count = 100;
    for (int c = 0; c < 3; ++c) {
        s.Sum[c] = scan[c] * 100;
        s.Patch.TargetColor[c] = target[c];
    }
    s.Patch.Gray = grey;
    s.Patch.Fact = fact;
    return s;
}

QanZMatrix3 CameraMatrix()
{
    const double rows[3][3] = {{1.30, -0.20, -0.10}, {-0.15, 1.25, -0.10}, {0.05, -0.35, 1.30}};
    QanZMatrix3 m;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m.E(3 * c + r) = rows[r][c];
    return m;
}

} // namespace

TEST(QanZColorMatch, RecoversASyntheticCamera)
{
    // The camera sees K^-1 T divided by its gains; the matching must give back
    // the gains and K.
    const QanZMatrix3 k = CameraMatrix();
    QanZMatrix3 inverse;
    ASSERT_EQ(k.Inverse(&inverse), 0);
    const double gains[3] = {1.8, 1.1, 1.5};
    std::vector<QanZColorPatchScan> records;
    auto camera = [&](const double t[3], double s[3]) {
        for (int r = 0; r < 3; ++r)
            s[r] = (inverse.E(r) * t[0] + inverse.E(3 + r) * t[1] + inverse.E(6 + r) * t[2]) / gains[r];
    };
    for (double v : {230.0, 180.0, 90.0, 40.0}) {
        const double t[3] = {v, v, v};
        double s[3];
        camera(t, s);
        records.push_back(Record(s, t, true));
    }
    const double colours[6][3] = {{60, 120, 180}, {150, 90, 70}, {100, 160, 110},
                                  {170, 130, 140}, {80, 70, 150}, {130, 170, 90}};
    for (const auto& t : colours) {
        double s[3];
        camera(t, s);
        records.push_back(Record(s, t, false));
    }
    QanZColorChart chart;
    ASSERT_EQ(chart.SetScans(records.data(), static_cast<int32_t>(records.size())), 0);
    QanZColorMatchContext context;
    context.ColorMatrix->SetMaxGeneration(20);
    QanZColorProfile profile;
    ASSERT_EQ(QanZColorMatch::CalcProfileFromChart(&context, &profile, &chart, false, 255, -1, false, 0), 0);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(profile.m_Balance[c], gains[c], 1e-12);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(profile.m_Matrix.E(i), k.E(i), 1e-9) << i;
    EXPECT_LT(context.EstimateVal, 1e-9);
    QanZColorPatchScan first;
    chart.GetScan(&first, 4);
    EXPECT_NEAR(first.CorrectColor[0], first.Sum[0] / 100, 1e-12); // no curves: unchanged
    EXPECT_FALSE(profile.m_bNonlinearPost);

    // With tone curves every grey lands on its target through the first set.
    QanZColorProfile curved;
    ASSERT_EQ(QanZColorMatch::CalcProfileFromChart(&context, &curved, &chart, true, 255, 100, true, 0), 0);
    EXPECT_TRUE(curved.m_bNonlinearPre);
    EXPECT_FALSE(curved.m_bNonlinearPost); // no black level with curves
}

TEST(QanZColorMatch, GreyGainsAndTheEdgeCases)
{
    // The brightest grey but one, measured (200, 100, 150), targeted (180, 120, 180).
    const double brightS[3] = {250, 250, 250}, brightT[3] = {250, 250, 250};
    const double refS[3] = {200, 100, 150}, refT[3] = {180, 120, 180};
    std::vector<QanZColorPatchScan> greys = {Record(brightS, brightT, true), Record(refS, refT, true)};
    QanZColorChart chart;
    ASSERT_EQ(chart.SetScans(greys.data(), 2), 0);
    QanZColorMatchContext context;
    QanZColorProfile profile;
    ASSERT_EQ(QanZColorMatch::CalcProfileFromChart(&context, &profile, &chart, false, 255, 0, false, 0), 0);
    EXPECT_NEAR(profile.m_Balance[0], 0.9, 1e-12);
    EXPECT_NEAR(profile.m_Balance[1], 1.2, 1e-12);
    EXPECT_NEAR(profile.m_Balance[2], 1.2, 1e-12);
    // Greys only: the matrix stays the identity.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(profile.m_Matrix.E(i), QanZMatrix3::Unit().E(i));

    // A black level from the darkest grey and the reference grey.
    const double darkS[3] = {20, 20, 20}, darkT[3] = {0, 0, 0};
    const double midS[3] = {110, 110, 110}, midT[3] = {100, 100, 100};
    std::vector<QanZColorPatchScan> ramp = {Record(brightS, brightT, true), Record(midS, midT, true),
                                            Record(darkS, darkT, true)};
    ASSERT_EQ(chart.SetScans(ramp.data(), 3), 0);
    QanZColorProfile black;
    ASSERT_EQ(QanZColorMatch::CalcProfileFromChart(&context, &black, &chart, false, 255, 0, true, 0), 0);
    // Gain (0 - 100) / (20 - 110) and offset 20 x gain.
    EXPECT_NEAR(black.m_Balance[1], 100.0 / 90.0, 1e-12);
    EXPECT_TRUE(black.m_bNonlinearPost);
    // A single grey has no black level.
    ASSERT_EQ(chart.SetScans(ramp.data(), 1), 0);
    QanZColorProfile single;
    ASSERT_EQ(QanZColorMatch::CalcProfileFromChart(&context, &single, &chart, false, 255, 0, true, 0), 0);
    EXPECT_FALSE(single.m_bNonlinearPost);

    // Two usable colour patches are too few; a third of weight 0 does not count.
    const double c1[3] = {10, 20, 30}, c2[3] = {40, 20, 10}, c3[3] = {5, 50, 5};
    std::vector<QanZColorPatchScan> few = {Record(c1, c1, false), Record(c2, c2, false), Record(c3, c3, false, 0)};
    ASSERT_EQ(chart.SetScans(few.data(), 3), 0);
    EXPECT_EQ(QanZColorMatch::CalcProfileFromChart(&context, &profile, &chart, false, 255, 0, false, 0), -1);

    QanZColorChart empty;
    EXPECT_EQ(QanZColorMatch::CalcProfileFromChart(&context, &profile, &empty, false, 255, 0, false, 0), -1);
}

TEST(QanZColorMatch, PairTakesTheReferenceMeansAsTargets)
{
    const QanZMatrix3 k = CameraMatrix();
    std::vector<QanZColorPatchScan> mine, theirs;
    const double colours[7][3] = {{200, 200, 200}, {120, 120, 120}, {60, 120, 180}, {150, 90, 70},
                                  {100, 160, 110}, {170, 130, 140}, {80, 70, 150}};
    for (int i = 0; i < 7; ++i) {
        const double* s = colours[i];
        double t[3];
        for (int r = 0; r < 3; ++r)
            t[r] = k.E(r) * s[0] + k.E(3 + r) * s[1] + k.E(6 + r) * s[2];
        const double zero[3] = {0, 0, 0};
        mine.push_back(Record(s, zero, i < 2));
        theirs.push_back(Record(t, zero, i < 2));
    }
    QanZColorChart chart, reference;
    ASSERT_EQ(chart.SetScans(mine.data(), 7), 0);
    ASSERT_EQ(reference.SetScans(theirs.data(), 7), 0);
    QanZColorMatchContext context;
    context.ColorMatrix->SetMaxGeneration(10);
    QanZColorProfile profile;
    ASSERT_EQ(QanZColorMatch::CalcProfileFromChartPair(&context, &profile, &chart, &reference, false, 255, 0, false,
                                                       0),
              0);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(profile.m_Matrix.E(i), k.E(i), 1e-9) << i;
    ASSERT_EQ(reference.SetScans(theirs.data(), 6), 0);
    EXPECT_EQ(QanZColorMatch::CalcProfileFromChartPair(&context, &profile, &chart, &reference, false, 255, 0, false,
                                                       0),
              -1);
}
