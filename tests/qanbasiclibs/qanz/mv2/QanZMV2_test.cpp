// MV2 develop model: judge patterns and formulas (grouped line forms against
// single sites), score weights, pattern statistics and their stream, the develop
// table with its decisions, confidence and table stream, and the learning and
// trial-development workflow with its reports and files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "qanbasiclibs/qanz/mv2/QanZMV2.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbPixelsIO.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbSection.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"
#include "tests/qanbasiclibs/qanz/tccb/TccbTestSupport.h"

namespace {

using Pair = QanZMV2TypeDefine::_TWIN_INT16U;

// A window of rows with random 12-bit samples (3 columns of margin each side).
struct Rows {
    Rows(int32_t width, uint32_t seed, int32_t spread = 4096)
    {
        std::mt19937 gen(seed);
        for (auto& r : data) {
            r.resize(static_cast<size_t>(width + 6));
            for (auto& v : r)
                v = static_cast<uint16_t>(2000 + gen() % spread - spread / 2 + (spread >= 4096 ? 0 : 0));
        }
        for (int i = 0; i < 7; ++i)
            rows[i] = data[i].data();
    }
    std::vector<uint16_t> data[7];
    const uint16_t* rows[7];
};

std::vector<uint8_t> Bytes(QanZStorageMemoryWrite& w)
{
    return std::vector<uint8_t>(w.GetBuffer(), w.GetBuffer() + w.GetSize());
}

std::string TempPath(const char* name)
{
    return (std::filesystem::temp_directory_path() / (std::string(name) + std::to_string(getpid()))).string();
}

// Full-colour rows (B, G, R, A) for the statistics.
struct ColourRows {
    ColourRows(int32_t width, uint32_t seed)
    {
        std::mt19937 gen(seed);
        for (auto& r : data) {
            r.resize(static_cast<size_t>(width + 6));
            for (auto& p : r)
                p = {static_cast<uint16_t>(gen() % 4096), static_cast<uint16_t>(gen() % 4096),
                     static_cast<uint16_t>(gen() % 4096), 0};
        }
        for (int i = 0; i < 7; ++i)
            lines[i] = data[i].data();
    }
    std::vector<_QANZPIXEL64> data[7];
    const _QANZPIXEL64* lines[7];
};

} // namespace

TEST(QanZMV2Raw, JudgePatterns)
{
    QanZMV2RawJudge judge;
    EXPECT_EQ(judge.GetThreshold(), 81);
    EXPECT_EQ(judge.SetThreshold(-1), -1);
    EXPECT_EQ(judge.GetThreshold(), 81);
    EXPECT_EQ(judge.GetJudgePatternNum(0), 256);
    EXPECT_EQ(judge.GetJudgePatternNum(1), 1024);
    EXPECT_EQ(judge.GetSubstituteJudgePattern(5, 0), -1);
    ASSERT_EQ(judge.SetThreshold(0), 0);
    Rows flat(4, 1, 1);
    uint32_t p = 0;
    judge.JudgePixel(&p, flat.rows, 0, 0);
    EXPECT_EQ(p, 255u);
    judge.JudgePixel(&p, flat.rows, 2, 1);
    EXPECT_EQ(p, 1023u);
    // At a G site bit 7 repeats bit 5 (D2 - c); U2 is never tested against c.
    Rows g(1, 2, 1);
    g.data[1][3] = 4000;
    judge.JudgePixel(&p, g.rows, 1, 0);
    EXPECT_EQ(p & 0xA0u, 0xA0u);
    g.data[5][3] = 4000;
    judge.JudgePixel(&p, g.rows, 1, 0);
    EXPECT_EQ(p & 0xA0u, 0u);

    // Lines: pairs (G, R/B) for a first G site, the odd last site by phase; any
    // other step site by site.
    ASSERT_EQ(judge.SetThreshold(81), 0);
    Rows r(9, 3, 300);
    for (int32_t first : {0, 1, 2, 3})
        for (int32_t step : {1, 2}) {
            uint32_t line[9];
            judge.JudgeLine(line, r.rows, first, 9, step);
            for (int32_t i = 0; i < 9; ++i) {
                uint32_t single = 0;
                judge.JudgePixel(&single, r.rows, QanZMV2BasicFunctions::PhaseAt(first, int64_t{i} * step), i);
                ASSERT_EQ(line[i], single) << first << " " << step << " " << i;
            }
        }
}

TEST(QanZMV2Raw, FormulasAndGroupedLines)
{
    QanZMV2RawDevelop develop;
    Pair n{};
    EXPECT_EQ(develop.GetDevelopPatternNum(&n, 0)->v[0], 15);
    EXPECT_EQ(develop.GetDevelopPatternNum(&n, 1)->v[1], 3);
    EXPECT_EQ(develop.GetDefaultDevelopPattern(&n, 0)->v[0], 0);
    EXPECT_STREQ(develop.GetDevelopPatternName(0, 0, 3), "UNKNOWN");
    EXPECT_EQ(develop.GetDevelopPatternWeight(0, 1, 2), 0);
    EXPECT_EQ(develop.GetDevelopColor(0, 0), 1);
    EXPECT_EQ(develop.GetDevelopColor(2, 0), 3);
    EXPECT_EQ(develop.GetDevelopColor(3, 1), 0);

    Rows r(8, 4);
    const auto at = [&](int dy, int dx) { return static_cast<int32_t>(r.data[3 + dy][static_cast<size_t>(3 + dx)]); };
    _QANZPIXEL64 px{0, 0, 0, 77};
    develop.DevelopPixel(&px, r.rows, 0, 0, 0);
    EXPECT_EQ(px.R, at(0, 0));
    EXPECT_EQ(px.G, (at(0, -1) + at(0, 1) + at(-1, 0) + at(1, 0)) >> 2);
    EXPECT_EQ(px.B, (at(-1, -1) + at(-1, 1) + at(1, -1) + at(1, 1)) >> 2);
    EXPECT_EQ(px.A, 77);
    // B site, G from (U + L + R) / 3, R from UR.
    develop.DevelopPixel(&px, r.rows, 3, QanZMV2TypeDefine::ToCode({{11, 2}}), 0);
    EXPECT_EQ(px.B, at(0, 0));
    EXPECT_EQ(px.G, (at(-1, 0) + at(0, -1) + at(0, 1)) / 3);
    EXPECT_EQ(px.R, at(-1, 1));
    // G in a B row: B from L, R from D.
    develop.DevelopPixel(&px, r.rows, 2, QanZMV2TypeDefine::ToCode({{1, 2}}), 0);
    EXPECT_EQ(px.G, at(0, 0));
    EXPECT_EQ(px.B, at(0, -1));
    EXPECT_EQ(px.R, at(1, 0));

    // Grouped line forms give the single-site results for colour addresses 0-3.
    std::mt19937 gen(5);
    std::vector<Pair> codes(8);
    for (auto& c : codes)
        c = {{static_cast<uint16_t>(gen() % 3), static_cast<uint16_t>(gen() % 3)}};
    for (int32_t first : {0, 1, 2, 3})
        for (int32_t count : {8, 7, 1}) {
            std::vector<_QANZPIXEL64> line(8), single(8);
            develop.DevelopLine(line.data(), r.rows, first, codes.data(), count, 1);
            for (int32_t i = 0; i < count; ++i)
                develop.DevelopPixel(&single[i], r.rows, QanZMV2BasicFunctions::PhaseAt(first, i),
                                     QanZMV2TypeDefine::ToCode(codes[i]), i);
            ASSERT_EQ(std::memcmp(line.data(), single.data(), sizeof(_QANZPIXEL64) * count), 0) << first << count;
        }
    EXPECT_EQ(QanZMV2BasicFunctions::PhaseAt(257, 3), 260);
    EXPECT_EQ(QanZMV2BasicFunctions::SiteAt(256, 0, 3), 259);
    EXPECT_EQ(QanZMV2BasicFunctions::SiteAt(1, -1, -1), 2);
    EXPECT_STREQ(QanZMV2BasicFunctions::GetColorAddressName(263), "G11");
    EXPECT_STREQ(QanZMV2BasicFunctions::GetColorAddressName(-1), "UNKNOWN");
}

TEST(QanZMV2Statistics, WeightsStoresAndBest)
{
    QanZMV2DevelopStatistics stats;
    struct Case {
        int32_t d, w;
    } cases[] = {{0, 256}, {34, 256}, {35, 255}, {426, 128}, {818, 0}, {819, 0}, {4000, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(stats.Weight(1000 + c.d, 1000), c.w) << c.d;

    QanZMV2StoreDevelopPattern store;
    ASSERT_EQ(store.Prepare(3), 0);
    EXPECT_EQ(store.FindBest(nullptr, nullptr, nullptr, 512, 25), -1);
    for (int j = 0; j < 3; ++j)
        store.AddScore(j, 0);
    store.EndSample();
    EXPECT_EQ(store.m_Samples, 1);
    EXPECT_EQ(store.m_ZeroSamples, 1);
    EXPECT_EQ(store.m_Sum[2].m_Count, 1);
    store.Prepare(3);
    store.AddScore(0, 100);
    store.AddScore(1, 200);
    store.AddScore(2, 200);
    store.EndSample();
    int32_t best = -1;
    double point = 0;
    ASSERT_EQ(store.FindBest(&best, nullptr, &point, 512, 25), 0);
    EXPECT_EQ(best, 1);
    // Pattern 1 failed once (the first sample): (200 - 512) / 2, less the
    // zero-sample share.
    EXPECT_DOUBLE_EQ(point, (200 - 512.0) / 2 - 1 * 25 * 100.0 / 2);
    const int32_t prior[3] = {0, 0, 10000};
    store.FindBest(&best, prior, nullptr, 512, 25);
    EXPECT_EQ(best, 2);
    EXPECT_EQ(store.Prepare(15), -1);
    EXPECT_EQ(store.m_Sum.size(), 3u);
    EXPECT_EQ(store.m_Samples, 2);
    double total = 0, failures = 0;
    ASSERT_EQ(store.GetMean(0, &total, &failures), 0);
    EXPECT_DOUBLE_EQ(total, 50);
    EXPECT_DOUBLE_EQ(failures, 0.5);
    EXPECT_EQ(store.GetMean(3, &total, &failures), -1);
    // Large learning runs keep adding past 2^24.
    QanZMV2StoreDevelopPattern big;
    big.Prepare(1);
    for (int i = 0; i < 70000; ++i)
        big.AddScore(0, 256);
    EXPECT_DOUBLE_EQ(big.m_Sum[0].m_Total, 70000.0 * 256);
}

TEST(QanZMV2Statistics, LearningAndItsStream)
{
    QanZMV2DevelopStatistics stats;
    ColourRows rows(12, 9);
    EXPECT_EQ(stats.LearnLine(rows.lines, 0, 12, nullptr), -1); // not allocated
    ASSERT_EQ(stats.Alloc(), 0);
    std::vector<_QANZPIXEL64> debug(12, _QANZPIXEL64{0, 0, 0, 0});
    for (int32_t code : {0, 1, 2, 3})
        ASSERT_EQ(stats.LearnLine(rows.lines, code, 12, code == 1 ? debug.data() : nullptr), 0);
    EXPECT_EQ(stats.LearnLine(rows.lines, 0, 0, nullptr), -1);
    int64_t samples = 0;
    for (const auto& s : stats.m_Store[0][0])
        samples += s.m_Samples;
    EXPECT_EQ(samples, 4 * 6); // half the sites of each line are R or B
    // Debug pixel: the best formula's values and the lower best score in A.
    for (const _QANZPIXEL64& p : debug)
        EXPECT_LE(p.A, 4095);

    // Dump of one pixel: text, no store change.
    QanZStorageMemoryWrite text;
    const auto before = stats.m_Store[0][0];
    ASSERT_EQ(stats.DumpPixel(&text, rows.lines, 0, 2, nullptr), 0);
    const std::vector<uint8_t> dump = Bytes(text);
    const std::string s(dump.begin(), dump.end());
    EXPECT_EQ(s.rfind("COLORADDRESS = R\r\nJudgePatternNo = ", 0), 0u) << s;
    EXPECT_NE(s.find("DevelopPatternNum = 15, 15\r\n"), std::string::npos);
    EXPECT_NE(s.find("Develop = R -> GinR\r\n"), std::string::npos);
    EXPECT_NE(s.find("REAL Pixel Value (R,G,B) = ("), std::string::npos);
    EXPECT_EQ(stats.m_Store[0][0][stats.m_Store[0][0].size() - 1].m_Samples, before.back().m_Samples);

    // Round trip, then every damaged form refused with the collector unchanged.
    QanZStorageMemoryWrite out;
    ASSERT_EQ(stats.Write(&out), 0);
    const std::vector<uint8_t> stream = Bytes(out);
    QanZMV2DevelopStatistics back;
    QanZStorageMemory in(const_cast<uint8_t*>(stream.data()), static_cast<int32_t>(stream.size()));
    ASSERT_EQ(back.Read(&in), 0);
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 2; ++k) {
            ASSERT_EQ(back.m_Store[c][k].size(), stats.m_Store[c][k].size());
            for (size_t i = 0; i < back.m_Store[c][k].size(); ++i) {
                ASSERT_EQ(back.m_Store[c][k][i].m_Samples, stats.m_Store[c][k][i].m_Samples);
                ASSERT_EQ(back.m_Store[c][k][i].m_Sum.size(), stats.m_Store[c][k][i].m_Sum.size());
            }
        }
    for (size_t cut : {size_t{0}, size_t{3}, size_t{4}, stream.size() / 2, stream.size() - 1}) {
        QanZMV2DevelopStatistics fresh;
        QanZStorageMemory part(const_cast<uint8_t*>(stream.data()), static_cast<int32_t>(cut));
        EXPECT_EQ(fresh.Read(&part), -1) << cut;
        EXPECT_TRUE(fresh.m_Store[0][0].empty());
    }
    std::vector<uint8_t> wrong = stream;
    wrong[0] = 255; // class 0 store count
    QanZStorageMemory bad(wrong.data(), static_cast<int32_t>(wrong.size()));
    EXPECT_EQ(back.Read(&bad), -1);
    EXPECT_EQ(back.m_Store[0][0].size(), 256u);
    QanZMV2DevelopStatistics empty;
    QanZStorageMemoryWrite none;
    EXPECT_EQ(empty.Write(&none), -1);
}

TEST(QanZMV2Develop, BuildDecisionsConfidenceAndStream)
{
    QanZMV2DevelopStatistics stats;
    ASSERT_EQ(stats.Alloc(), 0);
    // Judge pattern 5 of class 0 learned: pattern 7 wins DC_H, 2 wins DC_V.
    QanZMV2StoreDevelopPattern& h = stats.m_Store[0][0][5];
    h.Prepare(15);
    h.AddScore(7, 256);
    h.EndSample();
    QanZMV2StoreDevelopPattern& v = stats.m_Store[0][1][5];
    v.Prepare(15);
    v.AddScore(2, 256);
    v.EndSample();
    QanZMV2Develop develop;
    EXPECT_EQ(develop.CheckTable(), -1);
    EXPECT_EQ(develop.BuildFromStatistics(nullptr), -1);
    develop.SetFlags(QanZMV2Develop::kFlagKeepRecords);
    ASSERT_EQ(develop.BuildFromStatistics(&stats), 0);
    EXPECT_EQ(develop.CheckTable(), 0);
    EXPECT_EQ(develop.m_Table[0][5].v[0], 7);
    EXPECT_EQ(develop.m_Table[0][5].v[1], 2);
    EXPECT_EQ(develop.m_Table[0][6].v[0], 0);
    EXPECT_TRUE(develop.m_DebugInfo[0][0][6].m_NoData);
    EXPECT_FALSE(develop.m_DebugInfo[0][0][5].m_NoData);
    EXPECT_EQ(develop.m_DebugInfo[0][0][5].m_Samples, 1);

    // Histogram from the records: only judge pattern 5 counts.
    std::vector<QanZMV2Develop::_HIST_DEVELOP_PATTERN> hist;
    ASSERT_EQ(develop.MakeHistogram(hist, 0, 0), 0);
    ASSERT_EQ(hist.size(), 15u);
    EXPECT_DOUBLE_EQ(hist[7].m_Frequency, 1.0);
    EXPECT_EQ(hist[7].m_Samples, 1);
    EXPECT_DOUBLE_EQ(hist[0].m_Frequency, 0.0);

    // Confidence: records of point 256 direct, -256 and 256 substituted.
    Rows r(4, 6, 64);
    std::vector<_QANZPIXEL64> out(4);
    ASSERT_EQ(develop.DevelopLine(out.data(), r.rows, 0, 4, 1), 0);
    for (const auto& p : out)
        EXPECT_EQ(p.A, 4095);
    develop.SetFlags(QanZMV2Develop::kFlagsConfidence);
    struct Case {
        float point;
        bool substituted;
        int32_t want;
    } cases[] = {{256, false, 4094}, {-256, false, 0}, {256, true, 2047}};
    for (const Case& c : cases) {
        for (int cl = 0; cl < 2; ++cl)
            for (int k = 0; k < 2; ++k)
                for (auto& info : develop.m_DebugInfo[cl][k]) {
                    info = QanZMV2DevelopDebugInfo{};
                    info.m_Point = c.point;
                    info.m_Samples = 3;
                    info.m_Substituted = c.substituted;
                }
        ASSERT_EQ(develop.DevelopLine(out.data(), r.rows, 0, 4, 1), 0);
        for (const auto& p : out)
            EXPECT_EQ(p.A, c.want) << c.point;
    }

    // Table stream: round trip; damaged streams refused.
    QanZStorageMemoryWrite w;
    ASSERT_EQ(develop.Write(&w), 0);
    const std::vector<uint8_t> stream = Bytes(w);
    ASSERT_EQ(stream.size(), 8u + 4 * (256 + 1024));
    QanZMV2Develop back;
    QanZStorageMemory in(const_cast<uint8_t*>(stream.data()), static_cast<int32_t>(stream.size()));
    ASSERT_EQ(back.Read(&in), 0);
    EXPECT_EQ(back.m_Table[0][5].v[0], 7);
    EXPECT_EQ(back.CheckTable(), 0);
    for (size_t cut : {size_t{2}, size_t{100}, stream.size() - 1}) {
        QanZMV2Develop fresh;
        QanZStorageMemory part(const_cast<uint8_t*>(stream.data()), static_cast<int32_t>(cut));
        EXPECT_EQ(fresh.Read(&part), -1) << cut;
    }
    std::vector<uint8_t> wrong = stream;
    wrong[1] = 0; // class 0 count 0 instead of 256
    QanZMV2Develop rejected;
    QanZStorageMemory bad(wrong.data(), static_cast<int32_t>(wrong.size()));
    EXPECT_EQ(rejected.Read(&bad), -1);
    EXPECT_TRUE(rejected.m_Table[0].empty());
    wrong = stream;
    wrong[4 + 4 * 5] = 15; // DC_H of judge pattern 5: no formula 15
    QanZStorageMemory beyond(wrong.data(), static_cast<int32_t>(wrong.size()));
    EXPECT_EQ(rejected.Read(&beyond), -1);
    EXPECT_EQ(rejected.CheckTable(), -1);

    QanZStorageMemoryWrite text;
    _QANZPIXEL64 px{};
    ASSERT_EQ(back.DumpPixel(&text, &px, r.rows, 3), 0);
    const std::vector<uint8_t> dump = Bytes(text);
    const std::string s(dump.begin(), dump.end());
    EXPECT_EQ(s.rfind("COLORADDRESS = B\r\nJudgePatternNo = ", 0), 0u) << s;
    EXPECT_NE(s.find("\tDevelopPattern[DC_V] : UNKNOWN\r\n"), std::string::npos);
    EXPECT_EQ(px.A, 4095);
}

TEST(QanZMV2, LearningAndTrialDevelopment)
{
    tccbtest::Store store(16384);
    QanZTccb* image = store.m_pSection->CreateTccb(8, nullptr, 0);
    ASSERT_NE(image, nullptr);
    const int32_t w = 26, h = 18;
    std::vector<uint16_t> px(static_cast<size_t>(w * h * 4));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint16_t* p = &px[static_cast<size_t>((y * w + x) * 4)];
            p[0] = static_cast<uint16_t>(1000 * x + 300 * y);
            p[1] = static_cast<uint16_t>(20000 + 500 * y);
            p[2] = static_cast<uint16_t>(60000 - 2000 * x);
            p[3] = 65535;
        }
    QanZTccbPixelsIO writer;
    const QanZRect all(0, 0, w, h);
    ASSERT_EQ(writer.Open(image, 1, true, &all), 0);
    for (int32_t y = 0; y < h; ++y)
        ASSERT_EQ(writer.WriteRun(&px[static_cast<size_t>(y * w * 4)]), 0);
    writer.Close();

    QanZMV2 model;
    EXPECT_EQ(model.ScanTccb(image, nullptr, nullptr, 0), -1); // no scan open
    ASSERT_EQ(model.BeginScan(), 0);
    EXPECT_EQ(model.BeginScan(), -1);
    EXPECT_EQ(model.EndScan(), -1);
    EXPECT_FALSE(model.m_TableReady);
    const std::string tablePath = TempPath("qanz_mv2_table_");
    EXPECT_EQ(model.SaveDevelopTable(tablePath.c_str()), -1);
    EXPECT_FALSE(std::filesystem::exists(tablePath));

    ASSERT_EQ(model.BeginScan(), 0);
    QanZTccb* rgb24 = store.m_pSection->CreateTccb(3, nullptr, 0);
    EXPECT_EQ(model.ScanTccb(rgb24, nullptr, nullptr, 0), -1);
    QanZTccb* narrow = store.m_pSection->CreateTccb(8, nullptr, 0);
    uint16_t one[4] = {1, 2, 3, 4};
    narrow->PutPixel(5, 5, one);
    narrow->PutPixel(0, 0, one);
    EXPECT_EQ(model.ScanTccb(narrow, nullptr, nullptr, 0), -1);
    QanZTccb* best = store.m_pSection->CreateTccb(4, nullptr, 0);
    ASSERT_EQ(model.ScanTccb(image, nullptr, best, 1), 0);
    QanZRect written;
    best->GetImageRect(&written);
    EXPECT_TRUE(written.left == 3 && written.top == 3 && written.right == w - 3 && written.bottom == h - 3);
    ASSERT_EQ(model.EndScan(), 0);
    ASSERT_TRUE(model.m_TableReady);

    // Trial development of the learned image: close to the truth.
    QanZTccb* developed = store.m_pSection->CreateTccb(8, nullptr, 0);
    double error = -1;
    ASSERT_EQ(model.DevelopTccb(developed, image, 1, nullptr, &error), 0);
    EXPECT_GE(error, 0);
    EXPECT_LT(error, 200);

    // Files: table and statistics round trip through their files.
    const std::string scanPath = TempPath("qanz_mv2_scan_");
    ASSERT_EQ(model.SaveDevelopTable(tablePath.c_str()), 0);
    ASSERT_EQ(model.SaveScanResult(scanPath.c_str()), 0);
    QanZMV2 loaded;
    ASSERT_EQ(loaded.LoadDevelopTable(tablePath.c_str()), 0);
    EXPECT_TRUE(loaded.m_TableReady);
    EXPECT_EQ(std::memcmp(loaded.m_Develop.m_Table[1].data(), model.m_Develop.m_Table[1].data(), 4 * 1024), 0);
    QanZMV2 fromScan;
    ASSERT_EQ(fromScan.LoadScanResult(scanPath.c_str()), 0);
    EXPECT_EQ(std::memcmp(fromScan.m_Develop.m_Table[0].data(), model.m_Develop.m_Table[0].data(), 4 * 256), 0);
    std::filesystem::resize_file(tablePath, 1000);
    QanZMV2 damaged;
    EXPECT_EQ(damaged.LoadDevelopTable(tablePath.c_str()), -1);
    EXPECT_FALSE(damaged.m_TableReady);
    EXPECT_EQ(damaged.LoadDevelopTable("/nonexistent/mv2.tbl"), -1);

    // Reports and point dumps.
    QanZStorageMemoryWrite report;
    ASSERT_EQ(model.WriteJudgeReport(&report), 0);
    std::vector<uint8_t> bytes = Bytes(report);
    std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("\tJudgePatternNum = 256\r\n"), std::string::npos);
    EXPECT_NE(text.find("\tJudgePatternNum = 1024\r\n"), std::string::npos);
    EXPECT_NE(text.find("\t\tCOVER = "), std::string::npos);
    QanZStorageMemoryWrite histogram;
    ASSERT_EQ(model.WriteDevelopPatternHistogram(&histogram), 0);
    bytes = Bytes(histogram);
    text.assign(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("RB から GinR を現像するパターン\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("%\t"), std::string::npos);
    const std::string dumpPath = TempPath("qanz_mv2_dump_");
    std::filesystem::remove(dumpPath);
    ASSERT_EQ(model.ScanTccbPointForDebug(image, 0, QanZPoint(10, 9), dumpPath.c_str()), 0);
    ASSERT_EQ(model.DevelopTccbPointForDebug(image, QanZPoint(10, 9), dumpPath.c_str()), 0);
    std::FILE* f = std::fopen(dumpPath.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::string dump(20000, '\0');
    dump.resize(std::fread(dump.data(), 1, dump.size(), f));
    std::fclose(f);
    EXPECT_EQ(dump.rfind("COLORADDRESS = R\r\n", 0), 0u);
    EXPECT_NE(dump.find("QanZMV2::ScanTccbPointForDebug() Results\r\n\tLOCATION=(X=10,Y=9)\r\n"), std::string::npos);
    size_t phases = 0;
    for (size_t at = 0; (at = dump.find("QanZMV2::DevelopTccbPointForDebug() Results", at)) != std::string::npos; ++at)
        ++phases;
    EXPECT_EQ(phases, 4u);
    for (const std::string& p : {tablePath, scanPath, dumpPath})
        std::filesystem::remove(p);
}

TEST(QanZMV2, FlatGreyDevelopsUnchanged)
{
    tccbtest::Store store(16384);
    QanZTccb* grey = store.m_pSection->CreateTccb(4, nullptr, 0);
    std::vector<uint32_t> plane(20 * 16, 0xFF808080u);
    ASSERT_EQ(grey->WriteRect(QanZRect(0, 0, 20, 16), QanZRect(0, 0, 20, 16), plane.data(), 20, 16), 0);
    QanZMV2 model;
    // A table whose every code is {0, 0}.
    for (int c = 0; c < 2; ++c)
        model.m_Develop.m_Table[c].assign(static_cast<size_t>(c == 0 ? 256 : 1024), Pair{{0, 0}});
    model.m_TableReady = true;
    QanZTccb* out = store.m_pSection->CreateTccb(4, nullptr, 0);
    double error = -1;
    for (int32_t code : {0, 1, 2, 3}) {
        ASSERT_EQ(model.DevelopTccb(out, grey, code, nullptr, &error), 0);
        EXPECT_EQ(error, 0.0);
        std::vector<uint32_t> back(14 * 10);
        ASSERT_EQ(out->ReadRect(QanZRect(3, 3, 17, 13), QanZRect(0, 0, 14, 10), back.data(), 14, 10), 0);
        for (uint32_t v : back)
            ASSERT_EQ(v, 0xFF808080u) << code;
    }
    model.m_TableReady = false;
    EXPECT_EQ(model.DevelopTccb(out, grey, 0, nullptr, nullptr), -1);
}
