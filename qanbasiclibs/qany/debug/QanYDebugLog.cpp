#include "qanbasiclibs/qany/debug/QanYDebugLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/Clock.h"
#include "platform/Fatal.h"
#include "platform/LocalTime.h"
#include "platform/MessageBox.h"
#include "platform/Thread.h"
#include "qanbasiclibs/qanz/core/QanZDebug.h"

const char* const QanYDebugLog::kFatalTitle =
    "回復不可能なエラーが発生しました。プログラムを終了します。ご迷惑をおかけして申し訳ありません。";
const char* const QanYDebugLog::kFatalMessage =
    "回復不可能なエラーが発生しました。プログラムを終了します。\nご迷惑をおかけして申し訳ありません。";

char QanYDebugLog::s_AccessViolationText[512];
char QanYDebugLog::s_DivideByZeroText[512];

namespace {

// Line end of every text file the debug log writes.
constexpr const char* kLineEnd = "\r\n";
// Largest text CallLogF records; longer output is cut.
constexpr size_t kCallLogFormatLimit = 102400;
// Thread table of the error log.
constexpr int kMaxThreads = 128;

bool WriteLine(platform::OutputFile& file, const char* text)
{
    bool ok = true;
    if (text)
        ok = file.writeText(text);
    return file.writeText(kLineEnd) && ok;
}

std::string DateTimeLine()
{
    const platform::LocalDateTime t = platform::localDateTimeNow();
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return buf;
}

std::string Text(const QanZStringEx2& s)
{
    const char* p = s.GetString();
    return p ? std::string(p) : std::string();
}

// The name part of a source path: the text after its last '\\', '/' or ':'.
const char* NamePart(const char* path)
{
    const char* name = path;
    for (const char* p = path; *p; ++p) {
        if (*p == '\\' || *p == '/' || *p == ':')
            name = p + 1;
    }
    return name;
}

// Fixed-width hex for the fault path: no allocation, no stdio.
char* PutText(char* p, char* end, const char* text)
{
    while (*text && p < end)
        *p++ = *text++;
    return p;
}

char* PutHex(char* p, char* end, uint32_t v, int width, char pad)
{
    char digits[8];
    int n = 0;
    do {
        digits[n++] = "0123456789abcdef"[v & 0xf];
        v >>= 4;
    } while (v && n < 8);
    for (int i = n; i < width && p < end; ++i)
        *p++ = pad;
    while (n > 0 && p < end)
        *p++ = digits[--n];
    return p;
}

std::atomic<bool> g_inFatalHandler{false};

void FatalHandler(const char* message)
{
    // A fault inside the debug log itself (its own lock overwritten) comes back
    // here: the second time the platform's default stop takes over.
    if (g_inFatalHandler.exchange(true))
        return;
    const char* m = message ? message : "fatal error";
    ssize_t r = ::write(2, m, std::strlen(m));
    r = ::write(2, "\n", 1);
    (void)r;
    QanYDebugLog& log = QanYDebugLog::GetInstance();
    log.CallLogAt(m, __FILE__, __LINE__);
    log.FatalExit();
}

void FaultFilter(const platform::FaultInfo* info)
{
    QanYDebugLog::GetInstance().RecordException(info);
}

} // namespace

// ---------------------------------------------------------------------------
// Records

void QanYDebugLogElement::Set(int64_t stamp, uint32_t threadId, const char* message, const char* message2,
                              const char* file, int32_t line, int32_t kind)
{
    // Stamp 0 while the texts change: the dump skips the slot until it is whole.
    m_Stamp.store(0, std::memory_order_relaxed);
    m_ThreadId.store(threadId, std::memory_order_relaxed);
    m_Message = message ? message : "";
    if (message2)
        m_Message += message2;
    m_File = file ? file : "";
    m_Line.store(line, std::memory_order_relaxed);
    m_Kind.store(kind, std::memory_order_relaxed);
    m_Stamp.store(stamp ? stamp : 1, std::memory_order_release);
}

// ---------------------------------------------------------------------------
// The log

QanYDebugLog::QanYDebugLog()
{
    m_StartStamp = platform::performanceCounter();
    m_CreatorThreadId = platform::currentThreadId();
}

QanYDebugLog::~QanYDebugLog()
{
    {
        QanZSemaphoreX::ScopedExLock guard(&m_StateLock, QANZ_HERE);
        m_Ring.DeleteFunc();
    }
    m_CallLogFile.close();
}

QanYDebugLog& QanYDebugLog::GetInstance()
{
    static QanYDebugLog* log = [] {
        auto* l = new QanYDebugLog;
        platform::setFatalHandler(FatalHandler);
        return l;
    }();
    return *log;
}

int32_t QanYDebugLog::RingCapacity() const
{
    const int32_t count = m_Ring.m_Count;
    const int32_t valid = m_Ring.m_ValidCount;
    return (valid >= 0 && valid <= count) ? valid : count;
}

void QanYDebugLog::Setup(int32_t count, const char* path, const char* title)
{
    QanZSemaphoreX::ScopedExLock guard(&m_StateLock, QANZ_HERE);
    bool ok = false;
    if (count > 0) {
        m_Ring.m_RetryCount = QanZBufferDefaultRetryCount();
        ok = m_Ring.Alloc(count, true) != nullptr;
    }
    if (ok) {
        m_Enabled = true;
        m_ErrorLogPath = path ? path : "";
    } else {
        m_Enabled = false;
        m_Ring.DeleteFunc();
        m_ErrorLogPath.clear();
    }
    m_Title = title ? title : "";
}

void QanYDebugLog::SetFatalCallback(FatalCallback callback, void* data)
{
    m_FatalCallback = callback;
    m_FatalCallbackData = data;
}

void QanYDebugLog::SetExceptionCapture(bool on)
{
    m_ExceptionCapture = on;
}

int32_t QanYDebugLog::SetCriticalTimeOut(int32_t milliseconds)
{
    m_CriticalTimeOut = milliseconds;
    return 0;
}

int32_t QanYDebugLog::GetCriticalTimeOut() const
{
    return m_CriticalTimeOut;
}

void QanYDebugLog::SetQuiet(bool quiet)
{
    m_Quiet = quiet;
}

void QanYDebugLog::SetFileMode(bool on)
{
    m_FileMode = on;
}

void QanYDebugLog::SetUserBreakChord(bool on)
{
    m_UserBreakChord = on;
}

bool QanYDebugLog::GetUserBreakChord() const
{
    return m_UserBreakChord;
}

void QanYDebugLog::AddRecord(uint32_t threadId, const char* message, const char* message2, const char* file,
                             int32_t line, int32_t kind)
{
    if (!m_Enabled)
        return;

    if (m_FileMode) {
        QanZSemaphoreX::ScopedExLock guard(&m_StateLock, QANZ_HERE);
        if (!m_CallLogFile.isOpen()) {
            bool ok = m_CallLogFile.create(m_ErrorLogPath.c_str());
            ok = ok && WriteLine(m_CallLogFile, DateTimeLine().c_str());
            ok = ok && WriteLine(m_CallLogFile, "Call log...");
            if (!ok) {
                m_CallLogFile.close();
                m_FileMode = false;
            }
        }
        if (m_FileMode) {
            const int n = std::snprintf(nullptr, 0, "%8p\t%s\t%s\t%s\t%d\t%d",
                                        reinterpret_cast<void*>(static_cast<uintptr_t>(threadId)),
                                        message ? message : "", message2 ? message2 : "", file ? file : "*",
                                        line, kind);
            if (n >= 0) {
                std::vector<char> buf(static_cast<size_t>(n) + 1);
                std::snprintf(buf.data(), buf.size(), "%8p\t%s\t%s\t%s\t%d\t%d",
                              reinterpret_cast<void*>(static_cast<uintptr_t>(threadId)), message ? message : "",
                              message2 ? message2 : "", file ? file : "*", line, kind);
                // A failed line write is not reported: the record is simply lost.
                WriteLine(m_CallLogFile, buf.data());
                m_CallLogFile.flush();
            }
            return;
        }
    }

    QanYDebugLogElement* slot = nullptr;
    {
        QanZSemaphoreX::ScopedExLock guard(&m_StateLock, QANZ_HERE);
        const int32_t n = RingCapacity();
        if (n >= 1) {
            if (m_NextIndex >= n)
                m_NextIndex = 0;
            slot = &m_Ring.m_Data[m_NextIndex];
            ++m_NextIndex;
        }
    }
    // Filled outside the lock: writers contend only for the index.
    if (slot)
        slot->Set(platform::performanceCounter(), threadId, message, message2, file, line, kind);
}

void QanYDebugLog::CallLog(const char* message, const char* message2, const char* file, int32_t line, int32_t kind)
{
    AddRecord(platform::currentThreadId(), message, message2, file, line, kind);
}

void QanYDebugLog::CallLogAt(const char* message, const char* file, int32_t line)
{
    AddRecord(platform::currentThreadId(), message, nullptr, file, line, 0);
}

void QanYDebugLog::CallLogF(const char* format, ...)
{
    if (!m_Enabled)
        return;
    va_list ap;
    va_start(ap, format);
    va_list ap2;
    va_copy(ap2, ap);
    const int n = std::vsnprintf(nullptr, 0, format, ap);
    va_end(ap);
    std::string text;
    if (n > 0) {
        const size_t size = static_cast<size_t>(n) < kCallLogFormatLimit ? static_cast<size_t>(n) : kCallLogFormatLimit - 1;
        text.resize(size + 1);
        std::vsnprintf(text.data(), size + 1, format, ap2);
        text.resize(size);
    }
    va_end(ap2);
    AddRecord(platform::currentThreadId(), text.c_str(), nullptr, nullptr, 0, 0);
}

int32_t QanYDebugLog::RecordException(const platform::FaultInfo* info)
{
    if (!m_ExceptionCapture || !info)
        return 0;
    // One attempt and never released: only the first fault of the process counts,
    // and a second faulting thread does not wait.
    if (!m_ExceptionLock.Attempt())
        return 0;

    char* p = m_Fault.text;
    char* const end = m_Fault.text + sizeof m_Fault.text - 1;
    // 64-bit values show their low 32 bits.
    p = PutText(p, end, "ExceptionCode=");
    p = PutHex(p, end, info->code, 8, '0');
    p = PutText(p, end, " ExceptionFlags=");
    p = PutHex(p, end, info->flags, 8, '0');
    p = PutText(p, end, " ExceptionAddress=");
    p = PutHex(p, end, static_cast<uint32_t>(info->address), 8, '0');
    const struct {
        const char* name;
        uint64_t value;
    } regs[] = {{" RAX=", info->rax}, {" RBX=", info->rbx}, {" RCX=", info->rcx}, {" RDX=", info->rdx},
                {" RSI=", info->rsi}, {" RDI=", info->rdi}, {" RBP=", info->rbp}, {" RSP=", info->rsp},
                {" RIP=", info->rip}};
    for (const auto& r : regs) {
        p = PutText(p, end, r.name);
        p = PutHex(p, end, static_cast<uint32_t>(r.value), 16, ' ');
    }
    p = PutText(p, end, " EFLAGS=");
    p = PutHex(p, end, info->eflags, 8, '0');
    *p = '\0';
    m_Fault.threadId.store(platform::currentThreadId(), std::memory_order_relaxed);
    m_Fault.stamp.store(platform::performanceCounter(), std::memory_order_release);

    // Freeze the ring so that the dump shows the moments before the fault.
    m_Enabled = false;
    m_ExceptionRecorded = true;
    return 1;
}

bool QanYDebugLog::InstallFaultHandler()
{
    GetInstance();
    return platform::installFaultHandler(FaultFilter);
}

void QanYDebugLog::ForceAccessViolation(const char* text)
{
    if (text)
        std::strncpy(s_AccessViolationText, text, sizeof s_AccessViolationText);
    QanZDebug::RaiseAccessViolation();
}

void QanYDebugLog::ForceDivideByZero(const char* text)
{
    if (text)
        std::strncpy(s_DivideByZeroText, text, sizeof s_DivideByZeroText);
    QanZDebug::RaiseDivideByZero();
}

// ---------------------------------------------------------------------------
// Assert and trace logs

namespace {

struct ZLogs {
    QanZStringEx2 assertText;
    QanZStringEx2 traceText;
    int32_t assertCount = 0;
    int32_t traceCount = 0;
};

void RenderZLogs(ZLogs& logs)
{
    logs.assertCount = QanZDebug::GetAssertLog(logs.assertText, kLineEnd);
    logs.traceCount = QanZDebug::GetTraceLog(logs.traceText);
}

int16_t WriteZLogs(platform::OutputFile& file, const ZLogs& logs)
{
    int16_t result = 1;
    const std::string assertText = Text(logs.assertText);
    const std::string traceText = Text(logs.traceText);
    if (!assertText.empty()) {
        bool ok = WriteLine(file, "QanYDebugLog::WriteZDebugLog() : QanZ Level Assert Log ...");
        ok = file.writeText(assertText.c_str()) && ok;
        result = ok ? 0 : -1;
    }
    if (!traceText.empty()) {
        bool ok = WriteLine(file, "QanYDebugLog::WriteZDebugLog() : QanZ Level Trace Log ...");
        ok = file.writeText(traceText.c_str()) && ok;
        if (!ok)
            result = -1;
        else if (result != -1)
            result = 0;
    }
    return result;
}

} // namespace

int16_t QanYDebugLog::WriteZDebugLog(const char* path)
{
    ZLogs logs;
    RenderZLogs(logs);
    if (logs.assertCount == 0 && logs.traceCount == 0)
        return 1;
    platform::OutputFile file;
    if (!path || !*path || !file.create(path))
        return -1;
    int16_t result = WriteZLogs(file, logs);
    if (!file.close())
        result = -1;
    return result;
}

int16_t QanYDebugLog::WriteZDebugLog(platform::OutputFile& file)
{
    ZLogs logs;
    RenderZLogs(logs);
    if (logs.assertCount == 0 && logs.traceCount == 0)
        return 1;
    return WriteZLogs(file, logs);
}

bool QanYDebugLog::SaveToFile(const char* path, const void* data, int32_t size)
{
    if (!data || size <= 0)
        return false;
    return platform::replaceFileContents(path, data, static_cast<size_t>(size));
}

// ---------------------------------------------------------------------------
// Error log

QanZStringEx2& QanYDebugLog::FormatRecord(const QanYDebugLogElement& record, QanZStringEx2& out,
                                          const int64_t* startStamp, int32_t* depth, int32_t* lineDepth)
{
    static const int64_t frequency = platform::performanceFrequency();
    const int64_t us = platform::ticksToMicroseconds(record.GetStamp() - (startStamp ? *startStamp : 0), frequency);
    char head[64];
    std::snprintf(head, sizeof head, "%5d.%06d %08x ", static_cast<int32_t>(us / 1000000),
                  static_cast<int32_t>(us % 1000000), record.GetThreadId());
    std::string line = head;

    int32_t d = depth ? *depth : 0;
    if (d < 0)
        d = 0;
    int32_t ld = d;
    switch (record.GetKind()) {
    case QanYDebugLogElement::kLeave:
        d -= 2;
        ld = d;
        if (d > 0)
            line.append(static_cast<size_t>(d), ' ');
        line += "} ";
        break;
    case QanYDebugLogElement::kEnterTop:
        line += "{ ";
        d = 2;
        ld = 0;
        break;
    case QanYDebugLogElement::kEnter:
        ld = d;
        line.append(static_cast<size_t>(d), ' ');
        line += "{ ";
        d += 2;
        break;
    default:
        ld = d;
        line.append(static_cast<size_t>(d), ' ');
        break;
    }
    if (depth)
        *depth = d;
    if (lineDepth)
        *lineDepth = ld;

    line += Text(record.m_Message);
    const std::string file = Text(record.m_File);
    if (!file.empty()) {
        line += '"';
        line += NamePart(file.c_str());
        line += '"';
    }
    if (record.GetLine() > 0)
        line += "+" + std::to_string(record.GetLine());
    out = line.c_str();
    return out;
}

int16_t QanYDebugLog::WriteErrorLog()
{
    const int32_t n = RingCapacity();
    if (n < 1 || m_ErrorLogPath.empty())
        return -1;
    platform::OutputFile file;
    if (!file.create(m_ErrorLogPath.c_str()))
        return -1;

    // The ring from the oldest record to the newest; the recorded fault, kept
    // outside the ring, is the newest of all.
    std::vector<const QanYDebugLogElement*> walk;
    walk.reserve(static_cast<size_t>(n));
    const int32_t start = m_NextIndex >= n ? 0 : m_NextIndex;
    for (int32_t k = 0; k < n; ++k) {
        const QanYDebugLogElement& e = m_Ring.m_Data[(start + k) % n];
        if (e.GetStamp() != 0)
            walk.push_back(&e);
    }
    QanYDebugLogElement fault;
    if (m_Fault.stamp.load(std::memory_order_acquire) != 0) {
        fault.Set(m_Fault.stamp, m_Fault.threadId, m_Fault.text, nullptr, __FILE__, __LINE__, 0);
        walk.push_back(&fault);
    }

    const char* header = "TIME          TID     Message \"FileName\"+LineNo";
    WriteLine(file, m_Title.empty() ? kFatalTitle : m_Title.c_str());
    WriteLine(file, DateTimeLine().c_str());
    WriteLine(file, "Error Log (All Threads) ...");
    WriteLine(file, header);

    struct ThreadEntry {
        uint32_t id;
        int32_t depth;
    };
    std::vector<ThreadEntry> threads;
    QanZStringEx2 text;
    for (const QanYDebugLogElement* e : walk) {
        const uint32_t id = e->GetThreadId();
        size_t t = 0;
        while (t < threads.size() && threads[t].id != id)
            ++t;
        if (t == threads.size()) {
            if (threads.size() < kMaxThreads) {
                threads.push_back({id, 0});
            } else {
                t = kMaxThreads - 1;
                threads[t] = {id, 0};
            }
        }
        FormatRecord(*e, text, &m_StartStamp, &threads[t].depth, nullptr);
        WriteLine(file, Text(text).c_str());
    }

    const uint32_t mainThread = QanZSemaphoreX::GetMainThreadIdOfSystem();
    auto threadTitle = [&](const char* format, uint32_t id) {
        char buf[96];
        std::snprintf(buf, sizeof buf, format, id, id == mainThread ? "MainThread" : "SubThread");
        return std::string(buf);
    };
    for (const ThreadEntry& th : threads) {
        WriteLine(file, threadTitle("Error Log (ThreadID=%08x[%s]) ...", th.id).c_str());
        WriteLine(file, header);
        int32_t depth = 0;
        for (const QanYDebugLogElement* e : walk) {
            if (e->GetThreadId() != th.id)
                continue;
            FormatRecord(*e, text, &m_StartStamp, &depth, nullptr);
            WriteLine(file, Text(text).c_str());
        }
    }
    for (const ThreadEntry& th : threads) {
        WriteLine(file, threadTitle("Shrink Error Log (ThreadID=%08x[%s]) ...", th.id).c_str());
        WriteLine(file, header);
        int32_t depth = 0;
        for (const QanYDebugLogElement* e : walk) {
            if (e->GetThreadId() != th.id)
                continue;
            int32_t lineDepth = 0;
            FormatRecord(*e, text, &m_StartStamp, &depth, &lineDepth);
            if (lineDepth <= th.depth)
                WriteLine(file, Text(text).c_str());
        }
    }
    WriteZDebugLog(file);
    file.close();
    return 0;
}

void QanYDebugLog::FatalExit()
{
    // Threads still writing records get a moment to finish.
    platform::sleepMs(1000);
    bool viewerStarted = false;
    if (WriteErrorLog() == 0 && !m_Quiet)
        viewerStarted = platform::openFileForUser(m_ErrorLogPath.c_str());
    const char* text = m_Title.empty() ? kFatalMessage : m_Title.c_str();
    if (!m_Quiet && !viewerStarted && platform::currentThreadId() == m_CreatorThreadId)
        platform::showMessageBox(text, platform::kMessageBoxIconError);
    if (m_Quiet) {
        if (FatalCallback cb = m_FatalCallback.load())
            cb(text, m_FatalCallbackData.load());
    }
    platform::exitNow(255);
}
