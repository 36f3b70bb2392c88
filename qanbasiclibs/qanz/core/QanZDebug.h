#pragma once
// The one channel through which the engine reports broken expectations.
#include <cstdint>

class QanZDebug {
public:
    // Records a failed check (conditionHolds == 0) in the assert log, one entry per
    // source position and message, counting repeats. quiet: count only.
    static void Assert(int conditionHolds, const char* file, int line, const char* message, bool quiet, uint64_t key,
                       const char* extraText, const char* functionName);
    // Reports a negative result code through Assert.
    static void Verify(int result, const char* file, int line, bool quiet);
    // Number of assert-log entries; totalReports receives the sum of their counts.
    static int32_t GetAssertCount(int* totalReports);
    // Count of the entry with this key, 0 when there is none.
    static int32_t GetAssertCountOf(uint64_t key);
    // Key of (file, line, message) as computed when a report passes key 0.
    static uint64_t MakeAssertKey(const char* file, int line, const char* message);
};
