// Storage reader self-check, run small, and its stopwatch.
#include <gtest/gtest.h>

#include <string>

#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qany/storage/QanZStorageReaderSelfCheck.h"

namespace {

std::string g_Trace;

void Collect(const char* text)
{
    if (text)
        g_Trace += text;
}

} // namespace

TEST(QanZStorageReaderSelfCheck, PassesSmallAndReports)
{
    g_Trace.clear();
    QanZDebug::SetTraceCallback(Collect);
    QanZStorageReaderSelfCheckSizes sizes;
    sizes.m_BufferBytes = 20000;
    sizes.m_BytePasses = 30000;
    sizes.m_StringPasses = 3;
    EXPECT_EQ(QanZStorageReaderSelfCheck(sizes), 0);
    QanZDebug::SetTraceCallback(nullptr);
    EXPECT_NE(g_Trace.find("完了\n"), std::string::npos);
    EXPECT_NE(g_Trace.find("QanZStorageReader 経由Stringリード時間 "), std::string::npos);
    EXPECT_EQ(g_Trace.find("一致しません"), std::string::npos);
    sizes.m_BufferBytes = 8;
    EXPECT_EQ(QanZStorageReaderSelfCheck(sizes), -1);

    QanZStopwatchStart();
    const int64_t a = QanZStopwatchMicroseconds();
    const int64_t b = QanZStopwatchMicroseconds();
    EXPECT_GE(a, 0);
    EXPECT_GE(b, a);
}
