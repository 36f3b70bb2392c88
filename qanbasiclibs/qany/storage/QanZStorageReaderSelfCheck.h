#pragma once
// Self-check of storage reading: byte reads through the buffered reader against
// direct reads, the three line readers against one another, and their timings,
// reported through the debug trace. Sizes are parameters so that tests run it
// small; the defaults are the full check.
#include <cstdint>

struct QanZStorageReaderSelfCheckSizes {
    int32_t m_BufferBytes = 1024000;
    int32_t m_BytePasses = 10240000;
    int32_t m_StringPasses = 1000;
};

// 0 when everything agreed, -1 on a mismatch or a buffer that cannot be had,
// else the first failing storage code.
int16_t QanZStorageReaderSelfCheck(const QanZStorageReaderSelfCheckSizes& sizes = {});

// Microsecond stopwatch over the performance counter (one process-wide start).
void QanZStopwatchStart();
int64_t QanZStopwatchMicroseconds();
