#pragma once
// The one channel through which the engine reports broken expectations and writes
// trace text: the assert log (one entry per source position and message, counting
// repeats), the trace output (a callback or the debug file), the trace ring of the
// last 65,536 texts, and the smaller debugging aids around them. All functions are
// static; an object of the class serves as the installable debug hook.
#include <cstdarg>
#include <cstdint>

class QanZRectList;
class QanZString;
class QanZStringEx2;

// Timing record handed out by a debug hook object.
class QanZDebugTimeRecord {
public:
    virtual ~QanZDebugTimeRecord() = default;
    virtual void Mark(int64_t a, int64_t b, int64_t c) = 0;
};

class QanZDebug {
public:
    // Receives all TracePrintf output when installed; a null text asks for a flush.
    // Called without a lock, so it must be safe from several threads at once.
    using TraceCallback = void (*)(const char* text);
    // Receives BreakPoint's arguments unchanged.
    using BreakPointCallback = int (*)(const char* where, int offset, va_list args);

    static constexpr int kDebugFilePathSize = 512;
    static constexpr int kLastLineSize = 1024;
    static constexpr int32_t kTraceRingSlots = 65536;

    // As a hook object.
    QanZDebug() = default;
    virtual ~QanZDebug();
    virtual int64_t OnDebugCall(void* argument);
    virtual QanZDebugTimeRecord* CreateTimeRecord(const char* label, uint8_t flag, int32_t value);

    // Reporting.
    // Records a failed check (conditionHolds == 0) in the assert log. quiet: count
    // only; otherwise also print a report through TracePrintf. key 0: computed from
    // (file, line, message).
    static void Assert(int conditionHolds, const char* file, int line, const char* message, bool quiet, uint64_t key,
                       const char* extraText, const char* functionName);
    // Reports a negative result code through Assert.
    static void Verify(int result, const char* file, int line, bool quiet);
    // printf-style text to the trace callback or the debug file; always 0.
    static int TracePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // printf-style text into the trace ring.
    static void TraceLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

    // Reading back.
    // out = a title line and one line per entry in key order, each ended by
    // lineEnd; the number of entries (0 and an empty out when there are none).
    static int32_t GetAssertLog(QanZStringEx2& out, const char* lineEnd);
    // out = the ring's texts, oldest first, with every "\n" written as "\r\n"; the
    // number of non-empty slots.
    static int32_t GetTraceLog(QanZStringEx2& out);
    // Number of assert-log entries; totalReports receives the sum of their counts.
    static int32_t GetAssertCount(int* totalReports);
    // The debug file's full path (empty before the first open); size receives 512.
    static const char* GetDebugFilePath(int* size);

    // Switches and debug-file control; meant to be set at start-up.
    static void SetTraceCallback(TraceCallback fn);
    static void SetBreakPointCallback(BreakPointCallback fn);
    // While a target is set, the first report of each position flushes the trace output.
    static void SetAssertNotify(void* target);
    static void SetShowFunctionName(bool on);
    static void SetDebugFileNumber(const int* number);
    static void Flush();
    // Folding writes a repeated line as "." and then "(xN)".
    static void SetRepeatFold(bool on);
    static void CloseDebugFile();
    static void DeleteDebugFile();

    // out = "1: (l,t)-(r,b), 2: ..." over the list's rectangles in order.
    static void DumpRectList(QanZString& out, const QanZRectList& list);

    // Break points and faults.
    static int BreakPoint(const char* where, int offset, ...);
    static void Break();
    [[noreturn]] static void RaiseAccessViolation();
    [[noreturn]] static void RaiseDivideByZero();
    static void Notice(const void* object, int code, const char* text);

    // Memory-destruction report: a quiet assertion, then the thread is stopped.
    [[noreturn]] static void ReportMemoryDestroyed(const int* marker, const void* object, const char* file, int line);
    [[noreturn]] static void ReportMemoryDestroyed(const int* object);
    // Ends the process through the fatal handler: continuing after a memory
    // destruction would only spread the damage.
    [[noreturn]] static void Halt(const void* object, const char* file, int line);

    // Debug hook object.
    static void SetDebugHook(QanZDebug* hook);
    static QanZDebug* GetDebugHook();
    static int64_t CallDebugHook(void* argument);
    static QanZDebugTimeRecord* CreateTimeRecord(const char* label, int flag, int value);

    // Key of (file, line, message) as computed when a report passes key 0: file
    // hash (ASCII letters folded to upper case) ^ line in the low word, message
    // hash in the high word.
    static uint64_t MakeAssertKey(const char* file, int line, const char* message);
    // Count of the entry with this key, 0 when there is none.
    static int32_t GetAssertCountOf(uint64_t key);
};

// Scoped timer that asks the debug hook object for a time record; without a hook
// object it holds nothing and costs one test.
class QanZDebugTimeRecoder {
public:
    QanZDebugTimeRecoder() = default;
    QanZDebugTimeRecoder(const char* label, int flag, int value);
    virtual ~QanZDebugTimeRecoder();
    QanZDebugTimeRecoder(const QanZDebugTimeRecoder&) = delete;
    QanZDebugTimeRecoder& operator=(const QanZDebugTimeRecoder&) = delete;
    virtual void Mark(int64_t a, int64_t b, int64_t c);

    QanZDebugTimeRecord* m_Record = nullptr;
};
