#pragma once
// The system layer's flight recorder. Threads append short call-log records
// (message, source position, nesting kind, counter stamp, thread id) to a ring in
// memory; when the program has to die, FatalExit writes the ring as the error log
// together with the foundation's assert and trace logs. In file mode every record
// is written at once as a tab-separated line instead.
//
// One debug log per process (GetInstance), made at program start-up; it starts
// disabled until Setup gives it a ring. Callers place its files in the debug
// folder (platform/DebugFolder.h).
#include <atomic>
#include <cstdint>

#include "platform/Fault.h"
#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZObjContainer.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/core/QanZStringEx2.h"
#include "qanbasiclibs/qany/path/QanYPathSpecA.h"
#include "qanbasiclibs/qany/storage/QanZStorageFile.h"

// One call-log record. The scalars are atomics because the error-log dump reads
// the ring without the state lock; the stamp is 0 while the record is being
// filled, so the dump skips a half-written slot.
class QanYDebugLogElement {
public:
    // Nesting kinds; any other value is a plain record.
    static constexpr int32_t kEnter = 1;
    static constexpr int32_t kLeave = -1;
    static constexpr int32_t kEnterTop = 2;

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

    // The process's debug log, made during start-up and never destroyed (threads
    // may still record while the process exits). Making it installs FatalExit as
    // the platform's fatal handler, so a corrupt lock word ends through it.
    static QanYDebugLog& GetInstance();

    // A ring of count records and the error-log path (null or unset: none); count
    // <= 0 or a failed allocation disables the log and clears the path. The title
    // is the error log's first line and the fatal text (null: empty, which selects
    // the built-in text).
    void Setup(int32_t count, const QanYPathSpecA* path, const char* title);

    void SetFatalCallback(FatalCallback callback, void* data);
    void SetExceptionCapture(bool on);
    // 0 (the default) switches the critical stop of the watchdog off.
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
    // Texts longer than 102,399 bytes are cut.
    void CallLogF(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Fault filter: keeps the first fault's code and registers and freezes the
    // ring. 1 when this fault was recorded, 0 otherwise. Async-signal-safe: the text
    // goes to a static record (not the ring, whose strings allocate), which the
    // error log lists as the newest record.
    int32_t RecordException(const platform::FaultInfo* info);
    // Installs RecordException of the process's debug log as the fault filter: a
    // signal handler on a static alternate stack. False when that fails.
    static bool InstallFaultHandler();

    // Self-test: ends the process through ForceAccessViolation without a text.
    [[noreturn]] static void TestCrash();
    // The file the self-tests write the foundation logs to: "QanYLog.txt" in the
    // debug folder (unset when the folder cannot be made).
    static QanYPathSpecA GetSelfTestLogPath();

    // Keep the text for a crash dump, then end the process through the fault.
    [[noreturn]] static void ForceAccessViolation(const char* text);
    [[noreturn]] static void ForceDivideByZero(const char* text);

    // Writes the foundation's assert and trace logs: 1 when both are empty (no
    // file touched), -1 on failure, 0 when written.
    static int16_t WriteZDebugLog(const QanYPathSpecA& path);
    // The same on an open storage, which stays open.
    static int16_t WriteZDebugLog(QanZStorage& storage);

    // Replaces the file's contents with the bytes: written to a temporary file in
    // the same folder and renamed into place, so that a failure never leaves a
    // mixed file. False on any failure; the old file is then untouched.
    static bool SaveToFile(const QanYPathSpecA& path, const void* data, int32_t size);

    // The debug thread of the watchdog timers (QanYWatchDogTimer.h).
    static int16_t StartDebugThread();
    static int16_t StopDebugThread();
    static int32_t GetMeanSleepTime();
    static int16_t ResetSleepStatistics();

    // One error-log line of the record; updates the depth counter, and the line
    // depth when asked.
    static QanZStringEx2& FormatRecord(const QanYDebugLogElement& record, QanZStringEx2& out,
                                       const int64_t* startStamp, int32_t* depth, int32_t* lineDepth);
    // Writes the error log, the first step of FatalExit: 0, or -1 without a ring
    // or a path, or when the file cannot be created.
    int16_t WriteErrorLog();
    // Writes the error log, notifies, ends the process with exit code 255.
    [[noreturn]] void FatalExit();

    // Built-in fatal texts: one line for the error log, two for the notification.
    static const char* const kFatalTitle;
    static const char* const kFatalMessage;

    // Post-mortem texts of the forced stops, for a crash dump; nothing reads them.
    static char s_AccessViolationText[512];
    static char s_DivideByZeroText[512];

    std::atomic<bool> m_Enabled{false};
    std::atomic<bool> m_ExceptionCapture{true};
    int64_t m_StartStamp = 0;
    uint32_t m_CreatorThreadId = 0; // the only thread that may show the fatal box
    QanZSemaphoreX m_ExceptionLock; // taken once by the first fault, never released
    std::atomic<bool> m_ExceptionRecorded{false};
    // Guards the next index, the ring's allocation, the path, the title and the
    // call-log file.
    QanZSemaphoreX m_StateLock;
    // Changed under the state lock; atomic because the dump reads it without.
    std::atomic<int32_t> m_NextIndex{0};
    QanZBuffer<QanYDebugLogElement> m_Ring;
    QanYPathSpecA m_ErrorLogPath;
    QanZString m_Title;
    std::atomic<bool> m_Quiet{true};
    std::atomic<int32_t> m_CriticalTimeOut{0}; // milliseconds; 0 = off
    std::atomic<FatalCallback> m_FatalCallback{nullptr};
    std::atomic<void*> m_FatalCallbackData{nullptr};
    QanZObjContainer<QanZStorageFile> m_CallLogFile; // open while the file mode writes
    std::atomic<bool> m_FileMode{false};
    std::atomic<bool> m_UserBreakChord{false};

    // The recorded fault.
    struct FaultRecord {
        std::atomic<int64_t> stamp{0}; // 0: none
        std::atomic<uint32_t> threadId{0};
        int32_t line = 0;
        char text[512] = {};
    };
    FaultRecord m_Fault;

private:
    // The ring's effective length.
    int32_t RingCapacity() const;
};
