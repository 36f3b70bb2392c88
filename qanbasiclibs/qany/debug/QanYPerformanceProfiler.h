#pragma once
// Named accumulator of timing samples in performance-counter ticks. Engine
// functions keep one as a function-local static and, while the process-wide
// profiling switch is on, record a lap at entry (the interval since the previous
// entry) and add the elapsed ticks at exit. A profiler joins the process-wide
// profiler list with its first sample; WriteReport walks that list.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZList.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"

class QanYPathSpecA;
class QanZBufferChar;
class QanZString;

class QanYPerformanceProfiler : public QanZListElement {
public:
    explicit QanYPerformanceProfiler(const char* name);
    // Leaves the profiler list when it joined it.
    ~QanYPerformanceProfiler() override;
    QanYPerformanceProfiler(const QanYPerformanceProfiler&) = delete;
    QanYPerformanceProfiler& operator=(const QanYPerformanceProfiler&) = delete;

    // Records the interval since the previous lap; the first lap only stores the stamp.
    void Lap(const int64_t* now);
    void AddSample(int64_t value);
    // A sample with the loop count it covered.
    void AddSample(int64_t value, int32_t loops);

    // The process-wide switch (off at start) that timed functions test first.
    static void SetEnabled(int on);
    static bool IsProfiling();
    // The profiler's report line (ending in CR LF) into out: total in
    // milliseconds, average, minimum, maximum and call interval in microseconds.
    static void FormatReportLine(QanYPerformanceProfiler* profiler, QanZString& out);
    // One line per profiler with samples into buffer (emptied first); the number
    // of lines, -1 without a buffer.
    static int32_t BuildReport(QanZBufferChar* buffer);
    // The report as a file, after a title line; the number of profilers written
    // (0, and no file, when none had samples), -1 on failure.
    static int32_t WriteReport(const QanYPathSpecA& path);

    const char* m_Name;  // not owned; null prints as "(NULL)"
    QanZSemaphoreX m_SampleLock;
    int64_t m_Total = 0;  // ticks
    int64_t m_Maximum = INT64_MIN;
    int64_t m_Minimum = INT64_MAX;
    int32_t m_Count = 0;
    int64_t m_LoopTotal = 0;
    int32_t m_LoopsAtMaximum = 0;
    int32_t m_LoopsAtMinimum = 0;
    int64_t m_TickFrequency = 0;  // ticks per second; 0: the performance counter's
    QanZSemaphoreX m_LapLock;
    int64_t m_LastStamp = 0;
    int64_t m_LapTotal = 0;  // ticks
    int32_t m_LapCount = 0;
};

// Scoped timer: at construction reads the counter and records a lap; at
// destruction adds the elapsed ticks to the profiler and, with a label, traces
// the elapsed microseconds. Either may be null.
class QanYPerformanceProfilerScope {
public:
    explicit QanYPerformanceProfilerScope(QanYPerformanceProfiler* profiler, const char* label = nullptr);
    ~QanYPerformanceProfilerScope();
    QanYPerformanceProfilerScope(const QanYPerformanceProfilerScope&) = delete;
    QanYPerformanceProfilerScope& operator=(const QanYPerformanceProfilerScope&) = delete;

    QanYPerformanceProfiler* m_Profiler;
    const char* m_Label;
    int64_t m_Start = 0;  // counter value at construction
    int32_t m_Loops = 0;  // above 0: the sample is added with this loop count
};
