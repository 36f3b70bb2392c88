#include "qanbasiclibs/qany/debug/QanYPerformanceProfiler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <unistd.h>
#include <string>
#include <thread>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qany/path/QanYPathSpecA.h"

namespace {

std::vector<std::string> g_Traced;

void CaptureTrace(const char* text)
{
    if (text)
        g_Traced.push_back(text);
}

// Report lines of the profiler with this name.
std::vector<std::string> ReportLinesOf(const std::string& name)
{
    QanZBufferChar buffer;
    const int32_t count = QanYPerformanceProfiler::BuildReport(&buffer);
    EXPECT_GE(count, 0);
    const std::string text = buffer.GetData() ? std::string(buffer.GetData()) : std::string();
    std::vector<std::string> lines;
    size_t start = 0;
    int32_t seen = 0;
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end + 2 - start);
        ++seen;
        if (line.rfind(name + "\t", 0) == 0)
            lines.push_back(line);
        if (end == std::string::npos)
            break;
        start = end + 2;
    }
    EXPECT_EQ(seen, count);
    return lines;
}

TEST(QanYPerformanceProfiler, StartsEmptyWithWideBounds)
{
    QanYPerformanceProfiler p("empty");
    EXPECT_EQ(p.m_Count, 0);
    EXPECT_EQ(p.m_Total, 0);
    EXPECT_EQ(p.m_Maximum, INT64_MIN);
    EXPECT_EQ(p.m_Minimum, INT64_MAX);
    EXPECT_EQ(p.m_TickFrequency, 0);
    EXPECT_EQ(p.m_List, nullptr);
    EXPECT_TRUE(ReportLinesOf("empty").empty());
}

TEST(QanYPerformanceProfiler, FirstSampleJoinsTheListOnce)
{
    QanYPerformanceProfiler p("joins once");
    p.AddSample(5);
    EXPECT_EQ(p.m_Count, 1);
    EXPECT_EQ(p.m_Total, 5);
    EXPECT_EQ(p.m_Minimum, 5);
    EXPECT_EQ(p.m_Maximum, 5);
    EXPECT_NE(p.m_List, nullptr);
    p.AddSample(7);
    EXPECT_EQ(ReportLinesOf("joins once").size(), 1u);
}

TEST(QanYPerformanceProfiler, DestructionLeavesTheList)
{
    {
        QanYPerformanceProfiler p("short lived");
        p.AddSample(1);
        EXPECT_EQ(ReportLinesOf("short lived").size(), 1u);
    }
    EXPECT_TRUE(ReportLinesOf("short lived").empty());
}

TEST(QanYPerformanceProfiler, BoundsHoldSamplesBeyond32Bits)
{
    // Nanosecond ticks: every sample here is longer than 2.1 s.
    QanYPerformanceProfiler p("long samples");
    p.AddSample(5000000000LL);
    p.AddSample(3000000000LL);
    p.AddSample(4000000000LL);
    EXPECT_EQ(p.m_Minimum, 3000000000LL);
    EXPECT_EQ(p.m_Maximum, 5000000000LL);
    EXPECT_EQ(p.m_Total, 12000000000LL);
}

TEST(QanYPerformanceProfiler, TaggedSamplesKeepTheLoopsOfEachBound)
{
    struct Step {
        int64_t value;
        int32_t loops;
        int32_t loopsAtMin, loopsAtMax;
        int64_t loopTotal;
    };
    const Step steps[] = {
        {100, 4, 4, 4, 4},    // the first sample sets both bounds
        {300, 6, 4, 6, 10},   // new maximum
        {50, 2, 2, 6, 12},    // new minimum
        {200, 9, 2, 6, 21},   // neither bound: only the loop total
        {-10, -3, -3, 6, 18}, // loops are signed
    };
    QanYPerformanceProfiler p("tagged");
    for (const Step& s : steps) {
        p.AddSample(s.value, s.loops);
        EXPECT_EQ(p.m_LoopsAtMinimum, s.loopsAtMin) << s.value;
        EXPECT_EQ(p.m_LoopsAtMaximum, s.loopsAtMax) << s.value;
        EXPECT_EQ(p.m_LoopTotal, s.loopTotal) << s.value;
    }
    EXPECT_EQ(p.m_Minimum, -10);
    EXPECT_EQ(p.m_Maximum, 300);
    EXPECT_EQ(p.m_Count, 5);
}

TEST(QanYPerformanceProfiler, LapsSumTheIntervals)
{
    QanYPerformanceProfiler p("laps");
    for (int64_t now : {100, 250, 400})
        p.Lap(&now);
    EXPECT_EQ(p.m_LapCount, 2);
    EXPECT_EQ(p.m_LapTotal, 300);
    EXPECT_EQ(p.m_LastStamp, 400);
    EXPECT_EQ(p.m_Count, 0);
    EXPECT_EQ(p.m_List, nullptr);
}

TEST(QanYPerformanceProfiler, ReportLineInMicroseconds)
{
    QanYPerformanceProfiler p("report");
    p.m_TickFrequency = 1000;  // ticks are milliseconds
    p.AddSample(2, 3);
    p.AddSample(4, 5);
    for (int64_t now : {10, 30, 60})
        p.Lap(&now);
    const std::vector<std::string> lines = ReportLinesOf("report");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "report\t合計=6m(Δ+2.00m) 平均=3000.0μ(Δ+1000.00μ) 最小=2000.0μ 最大=4000.0μ (計測回数=2回) "
                        "呼び出し間隔=25000.0μ １ループ平均=750.000000μ (計測ループ回数=0x1024回) "
                        "最小時間のループ回数=3 最大時間のループ回数=5\r\n");

    // Without loop counts or call intervals.
    QanYPerformanceProfiler unnamed(nullptr);
    unnamed.m_TickFrequency = 1000000;
    unnamed.AddSample(1500);
    const std::vector<std::string> plain = ReportLinesOf("(NULL)");
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0], "(NULL)\t合計=2m(Δ+0.00m) 平均=1500.0μ(Δ+1.00μ) 最小=1500.0μ 最大=1500.0μ (計測回数=1回) "
                        "呼び出し間隔=-1.0μ\r\n");
    EXPECT_EQ(QanYPerformanceProfiler::BuildReport(nullptr), -1);
}

TEST(QanYPerformanceProfiler, ReportFile)
{
    char dir[] = "/tmp/qany_profile_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/profile.txt";
    QanYPathSpecA spec;
    ASSERT_EQ(spec.SetPath(path.c_str()), 0);
    EXPECT_EQ(QanYPerformanceProfiler::WriteReport(QanYPathSpecA()), -1);
    // Nothing sampled: no file.
    EXPECT_EQ(QanYPerformanceProfiler::WriteReport(spec), 0);
    EXPECT_NE(access(path.c_str(), F_OK), 0);

    QanYPerformanceProfiler p("written");
    p.m_TickFrequency = 1000;
    p.AddSample(3);
    EXPECT_EQ(QanYPerformanceProfiler::WriteReport(spec), 1);
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "QanYPerformanceProfiler::WriteReport() : パフォーマンスプロファイル結果\r\n"
                    "written\t合計=3m(Δ+1.00m) 平均=3000.0μ(Δ+1000.00μ) 最小=3000.0μ 最大=3000.0μ (計測回数=1回) "
                    "呼び出し間隔=-1.0μ\r\n");

    // A file that cannot be made.
    QanYPathSpecA nowhere;
    ASSERT_EQ(nowhere.SetPath((std::string(dir) + "/missing/folder/profile.txt").c_str()), 0);
    EXPECT_EQ(QanYPerformanceProfiler::WriteReport(nowhere), -1);
    std::remove(path.c_str());
    rmdir(dir);
}

TEST(QanYPerformanceProfiler, SamplesFromSeveralThreadsAreAllCounted)
{
    QanYPerformanceProfiler p("threads");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&p, t] {
            for (int i = 0; i < 1000; ++i) {
                const int64_t now = t * 100000 + i + 1;
                p.Lap(&now);
                p.AddSample(i, 1);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(p.m_Count, 4000);
    EXPECT_EQ(p.m_Total, 4 * 999 * 1000 / 2);
    EXPECT_EQ(p.m_LoopTotal, 4000);
    EXPECT_EQ(p.m_Minimum, 0);
    EXPECT_EQ(p.m_Maximum, 999);
    EXPECT_EQ(p.m_LapCount, 3999);
    EXPECT_EQ(ReportLinesOf("threads").size(), 1u);
}

TEST(QanYPerformanceProfiler, SwitchIsOffAtStart)
{
    EXPECT_FALSE(QanYPerformanceProfiler::IsProfiling());
    QanYPerformanceProfiler::SetEnabled(1);
    EXPECT_TRUE(QanYPerformanceProfiler::IsProfiling());
    QanYPerformanceProfiler::SetEnabled(0);
    EXPECT_FALSE(QanYPerformanceProfiler::IsProfiling());
}

TEST(QanYPerformanceProfilerScope, TimesIntoTheProfilerAndTracesTheLabel)
{
    QanYPerformanceProfiler p("scoped");
    g_Traced.clear();
    QanZDebug::SetTraceCallback(CaptureTrace);
    {
        QanYPerformanceProfilerScope scope(&p, "stage one");
        EXPECT_EQ(p.m_LastStamp, scope.m_Start);
    }
    {
        QanYPerformanceProfilerScope scope(&p);
        scope.m_Loops = 7;
    }
    {
        QanYPerformanceProfilerScope nothing(nullptr);
        EXPECT_EQ(nothing.m_Start, 0);
    }
    QanZDebug::SetTraceCallback(nullptr);
    ASSERT_EQ(g_Traced.size(), 1u);
    EXPECT_TRUE(std::regex_match(g_Traced[0], std::regex("stage one\t[0-9]+ us\n"))) << g_Traced[0];
    EXPECT_EQ(p.m_Count, 2);
    EXPECT_EQ(p.m_LapCount, 1);
    EXPECT_EQ(p.m_LoopTotal, 7);
    EXPECT_GE(p.m_Minimum, 0);
}

} // namespace
