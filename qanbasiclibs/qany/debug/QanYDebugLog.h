#pragma once
// The system layer's flight recorder. Threads append short call-log records
// (message, source position, nesting kind, counter stamp, thread id) to a ring in
// memory; when the program has to die, FatalExit writes the ring as the error log
// together with the foundation's assert and trace logs. In file mode every record
// is written at once as a tab-separated line instead.
//
// One debug log per process (GetInstance); it starts disabled until Setup gives it
// a ring. Paths are UTF-8 file paths; callers place them in the debug folder.
#include <atomic>
#include <cstdint>
#include <string>

#include "platform/Fault.h"
#include "platform/Files.h"
#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qanz/core/QanZStringEx2.h"

// One call-log record. Scalars are atomics because the error-log dump reads the
// ring without the state lock; the stamp is 0 while a record is being filled, so
// the dump skips a half-written slot.
class QanYDebugLogElement {
public:
    QanYDebugLogElement() = default;
    QanYDebugLogElement(const QanYDebugLogElement&) = delete;
    QanYDebugLogElement& operator=(const QanYDebugLogElement&) = delete;

    // Fills the record: message with message2 appended (no separator), file text
    // (empty when null), line and kind.
    void Set(int64_t stamp, uint32_t threadId, const char* message, const char* message2, const char* file,
             int32_t line, int32_t kind);

    int64_t GetStamp() const { return m_Stamp.load(std::memory_order_acquire); }
    uint32_t GetThreadId() const { return m_ThreadId.load(std::memory_order_relaxed); }
    int32_t GetLine() const { return m_Line.load(std::memory_order_relaxed); }
    int32_t GetKind() const { return m_Kind.load(std::memory_order_relaxed); }

    // Nesting kinds.
    static constexpr int32_t kEnter = 1;
    static constexpr int32_t kLeave = -1;
    static constexpr int32_t kEnterTop = 2;

    std::atomic<int64_t> m_Stamp{0}; // 0: never filled, or being filled
    std::atomic<uint32_t> m_ThreadId{0};
    QanZStringEx2 m_Message;
    QanZStringEx2 m_File;
    std::atomic<int32_t> m_Line{0};
    std::atomic<int32_t> m_Kind{0};
};

class QanYDebugLog {
public:
    using FatalCallback = void (*)(const char* text, void* data);

    QanYDebugLog();
    ~QanYDebugLog();
    QanYDebugLog(const QanYDebugLog&) = delete;
    QanYDebugLog& operator=(const QanYDebugLog&) = delete;

    // The process's debug log, made at program start-up by the first call and
    // never destroyed (threads may still record while the process exits). Its
    // construction installs FatalExit as the platform's fatal handler.
    static QanYDebugLog& GetInstance();

    // A ring of count records and the error-log path (null or empty: none); count
    // <= 0 or a failed allocation disables the log. The title is the error log's
    // first line and the fatal message (null: empty, the built-in text).
    void Setup(int32_t count, const char* path, const char* title);

    void SetFatalCallback(FatalCallback callback, void* data);
    void SetExceptionCapture(bool on);
    int32_t SetCriticalTimeOut(int32_t milliseconds);
    int32_t GetCriticalTimeOut() const;
    // On at start: a fatal exit shows nothing and calls the fatal callback. Off:
    // the error log is opened for the user, else an error box is shown.
    void SetQuiet(bool quiet);
    // Records go to a file at the error-log path, one line each, instead of the ring.
    void SetFileMode(bool on);
    // Debug switch, off by default: the debug thread ends the process on the user
    // break chord (Ctrl+Shift+Alt with both mouse buttons, then the left let go).
    void SetUserBreakChord(bool on);
    bool GetUserBreakChord() const;

    void AddRecord(uint32_t threadId, const char* message, const char* message2, const char* file, int32_t line,
                   int32_t kind);
    void CallLog(const char* message, const char* message2, const char* file, int32_t line, int32_t kind);
    void CallLogAt(const char* message, const char* file, int32_t line);
    void CallLogF(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Fault filter: puts the first fault's code and registers into the ring and
    // freezes the ring. 1 when this fault was recorded, 0 otherwise. Allocates
    // nothing: the text goes to a static record that the error log lists last.
    int32_t RecordException(const platform::FaultInfo* info);
    // Installs RecordException of the process's debug log as the fault filter
    // (signal handler on an alternate stack). False when that fails.
    static bool InstallFaultHandler();

    // Keep the text for a crash dump, then end the process through the fault.
    [[noreturn]] static void ForceAccessViolation(const char* text);
    [[noreturn]] static void ForceDivideByZero(const char* text);

    // Writes the foundation's assert and trace logs: 1 when both are empty (no
    // file touched), -1 on failure, 0 when written.
    static int16_t WriteZDebugLog(const char* path);
    static int16_t WriteZDebugLog(platform::OutputFile& file);

    // Replaces the file's contents with the bytes (written to a temporary file and
    // renamed into place). False on any failure; the old file is then untouched.
    static bool SaveToFile(const char* path, const void* data, int32_t size);

    // Watchdog support (QanYWatchDogTimer.h).
    static int16_t StartDebugThread();
    static int16_t StopDebugThread();
    static int32_t GetMeanSleepTime();
    static int16_t ResetSleepStatistics();

    // Error log and fatal exit.
    static QanZStringEx2& FormatRecord(const QanYDebugLogElement& record, QanZStringEx2& out,
                                       const int64_t* startStamp, int32_t* depth, int32_t* lineDepth);
    // Writes the error log (sections 1 to 8) to the file; the first step of
    // FatalExit. -1 without a ring or path, or when the file cannot be created.
    int16_t WriteErrorLog();
    // Writes the error log, notifies, ends the process with exit code 255.
    [[noreturn]] void FatalExit();

    // Built-in fatal texts.
    static const char* const kFatalTitle;
    static const char* const kFatalMessage;

    // Post-mortem texts of the forced stops, for a crash dump.
    static char s_AccessViolationText[512];
    static char s_DivideByZeroText[512];

    // Fields.
    std::atomic<bool> m_Enabled{false};
    std::atomic<bool> m_ExceptionCapture{true};
    int64_t m_StartStamp = 0;
    uint32_t m_CreatorThreadId = 0;
    QanZSemaphoreX m_ExceptionLock;
    std::atomic<bool> m_ExceptionRecorded{false};
    QanZSemaphoreX m_StateLock;
    int32_t m_NextIndex = 0;
    QanZBuffer<QanYDebugLogElement> m_Ring;
    std::string m_ErrorLogPath;
    std::string m_Title;
    std::atomic<bool> m_Quiet{true};
    std::atomic<int32_t> m_CriticalTimeOut{0};
    std::atomic<FatalCallback> m_FatalCallback{nullptr};
    std::atomic<void*> m_FatalCallbackData{nullptr};
    platform::OutputFile m_CallLogFile;
    std::atomic<bool> m_FileMode{false};
    std::atomic<bool> m_UserBreakChord{false};

    // The recorded fault, kept outside the ring so that recording allocates nothing.
    struct FaultRecord {
        std::atomic<int64_t> stamp{0};
        std::atomic<uint32_t> threadId{0};
        char text[512] = {};
    };
    FaultRecord m_Fault;

private:
    int32_t RingCapacity() const;
};
