#include "qanbasiclibs/qany/debug/QanYDebugLog.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/Clock.h"
#include "platform/Fatal.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "platform/Thread.h"
#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qany/storage/QanYStorageFile.h"
#include "qanbasiclibs/qany/system/QanYDateTime.h"

const char* const QanYDebugLog::kFatalTitle =
    "回復不可能なエラーが発生しました。プログラムを終了します。ご迷惑をおかけして申し訳ありません。";
const char* const QanYDebugLog::kFatalMessage =
    "回復不可能なエラーが発生しました。プログラムを終了します。\nご迷惑をおかけして申し訳ありません。";

char QanYDebugLog::s_AccessViolationText[512];
char QanYDebugLog::s_DivideByZeroText[512];

namespace {

// Largest text CallLogF records, terminator included.
constexpr int32_t kCallLogFormatLimit = 102400;
// Threads the error log keeps apart.
constexpr size_t kMaxThreads = 128;
// Line end of the assert log inside the error log.
constexpr const char* kAssertLineEnd = "\r\n";

// A storage for the file of path, opened for writing (created or truncated);
// empty when the path is unset or either step fails.
// inPlace: the call-log file, whose lines must be on disk if the process dies;
// every other file is replaced whole at Close.
QanZObjContainer<QanZStorageFile> CreateForWriting(const QanYPathSpecA& path, bool inPlace = false)
{
    QanZObjContainer<QanZStorageFile> holder;
    if (!path.IsSet())
        return holder;
    // The copy makes the storage: it keeps the path it was made for.
    QanYPathSpecA target(path);
    QanZStorage* storage = target.NewStorage();
    auto* file = dynamic_cast<QanZStorageFile*>(storage);
    if (!file) {
        delete storage;
        return holder;
    }
    holder.Set(file, sizeof(QanYStorageFile));
    file->SetWriteInPlace(inPlace);
    if (file->CreateOpen(QanZFile4html::kModeWrite) != 0)
        holder.Set(nullptr, 0);
    return holder;
}

// "yyyy/mm/dd hh:mm:ss" of now, local time.
std::string DateTimeLine()
{
    const QanYDateTime t = QanYDateTime::GetCurrentLocal();
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", t.GetYear(), t.GetMonth(), t.GetDay(),
                  t.GetHour(), t.GetMinute(), t.GetSecond());
    return buf;
}

// A private copy of the text: the pointer a shared string hands out may go when
// another thread changes it.
std::string Text(const QanZStringEx2& s)
{
    const QanZStringEx2 copy(s);
    return static_cast<const char*>(copy);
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

// Text and hexadecimal numbers for the fault path: no allocation, no stdio.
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

std::atomic<bool> g_InFatalHandler{false};

// The platform's last stop (a lock word overwritten in memory and the like).
void FatalHandler(const char* message)
{
    // A second fatal error inside the exit itself (the debug log's own memory
    // broken) returns, and the platform's default stop takes over.
    if (g_InFatalHandler.exchange(true))
        return;
    const char* m = message ? message : "fatal error";
    // write(2): stdio may be what is broken.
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

// The debug log exists from start-up on in every program that links it, so the
// fatal handler is in place before the first lock can be found broken.
[[maybe_unused]] QanYDebugLog& g_StartUpLog = QanYDebugLog::GetInstance();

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
    // A counter value of 0 would read as "never filled".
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
    // Closes the call-log file.
    m_CallLogFile.Set(nullptr, 0);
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
    return m_Ring.GetValidCount();
}

void QanYDebugLog::Setup(int32_t count, const QanYPathSpecA* path, const char* title)
{
    QanZSemaphoreX::ScopedExLock guard(&m_StateLock, QANZ_HERE);
    bool ok = false;
    if (count > 0) {
        m_Ring.m_RetryCount = QanZBuffer<QanYDebugLogElement>::DefaultRetryCount();
        ok = m_Ring.Alloc(count, true) != nullptr;
    }
    if (ok) {
        m_Enabled = true;
        if (path && path->IsSet())
            m_ErrorLogPath = *path;
        else
            m_ErrorLogPath.Clear();
    } else {
        m_Enabled = false;
        m_Ring.DeleteFunc();
        m_ErrorLogPath.Clear();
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
        if (!m_CallLogFile.Get()) {
            m_CallLogFile = CreateForWriting(m_ErrorLogPath, true);
            QanZStorageFile* f = m_CallLogFile.Get();
            if (!f || f->WriteLine(DateTimeLine().c_str()) != 0 || f->WriteLine("Call log...") != 0) {
                // For good: later records go to the ring.
                m_CallLogFile.Set(nullptr, 0);
                m_FileMode = false;
            }
        }
        if (QanZStorageFile* f = m_CallLogFile.Get()) {
            const void* tid = reinterpret_cast<const void*>(static_cast<uintptr_t>(threadId));
            const char* m = message ? message : "";
            const char* m2 = message2 ? message2 : "";
            const char* fileText = file ? file : "*";
            const int n = std::snprintf(nullptr, 0, "%8p\t%s\t%s\t%s\t%d\t%d", tid, m, m2, fileText, line, kind);
            if (n >= 0) {
                std::vector<char> buf(static_cast<size_t>(n) + 1);
                std::snprintf(buf.data(), buf.size(), "%8p\t%s\t%s\t%s\t%d\t%d", tid, m, m2, fileText, line, kind);
                // A failed line write only loses this record.
                f->WriteLine(buf.data());
                f->Flush();
            }
            return;
        }
    }

    QanYDebugLogElement* slot = nullptr;
    {
        QanZSemaphoreX::ScopedExLock guard(&m_StateLock, QANZ_HERE);
        const int32_t n = RingCapacity();
        if (n >= 1) {
            int32_t next = m_NextIndex.load(std::memory_order_relaxed);
            if (next >= n)
                next = 0;
            slot = &m_Ring.m_Data[next];
            m_NextIndex.store(next + 1, std::memory_order_relaxed);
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
    QanZStringEx2 text;
    if (n > 0) {
        const int32_t size = std::min(n, kCallLogFormatLimit - 1);
        if (char* buf = text.GetBuffer(size)) {
            std::vsnprintf(buf, static_cast<size_t>(size) + 1, format, ap2);
            text.ReleaseBuffer(-1);
        }
    }
    va_end(ap2);
    AddRecord(platform::currentThreadId(), Text(text).c_str(), nullptr, nullptr, 0, 0);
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
    // The address and the registers show their low 32 bits.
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
    m_Fault.line = __LINE__;
    m_Fault.threadId.store(platform::currentThreadId(), std::memory_order_relaxed);
    m_Fault.stamp.store(platform::performanceCounter(), std::memory_order_release);

    // Freeze the ring so that it keeps the moments before the fault.
    m_Enabled = false;
    m_ExceptionRecorded = true;
    return 1;
}

bool QanYDebugLog::InstallFaultHandler()
{
    GetInstance();
    return platform::installFaultHandler(FaultFilter);
}

namespace {

// Keeps the text in the post-mortem buffer (a bounded copy: a text of 512 bytes
// or more leaves no terminator) and shows it on stderr, the crash report that a
// system without core dumps still has.
void KeepPostMortemText(char (&buffer)[512], const char* text)
{
    if (!text)
        return;
    std::strncpy(buffer, text, sizeof buffer);
    ssize_t r = ::write(2, buffer, strnlen(buffer, sizeof buffer));
    r = ::write(2, "\n", 1);
    (void)r;
}

} // namespace

void QanYDebugLog::ForceAccessViolation(const char* text)
{
    KeepPostMortemText(s_AccessViolationText, text);
    QanZDebug::RaiseAccessViolation();
}

void QanYDebugLog::ForceDivideByZero(const char* text)
{
    KeepPostMortemText(s_DivideByZeroText, text);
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

    ZLogs()
    {
        assertCount = QanZDebug::GetAssertLog(assertText, kAssertLineEnd);
        traceCount = QanZDebug::GetTraceLog(traceText);
    }
    bool Empty() const { return assertCount == 0 && traceCount == 0; }
};

int16_t WriteZLogs(QanZStorage& storage, const ZLogs& logs)
{
    int16_t result = 1;
    const std::string assertText = Text(logs.assertText);
    const std::string traceText = Text(logs.traceText);
    if (!assertText.empty()) {
        const bool ok = storage.WriteLine("QanYDebugLog::WriteZDebugLog() : QanZ Level Assert Log ...") == 0 &&
                        storage.WriteString(assertText.c_str()) == 0;
        result = ok ? 0 : -1;
    }
    if (!traceText.empty()) {
        const bool ok = storage.WriteLine("QanYDebugLog::WriteZDebugLog() : QanZ Level Trace Log ...") == 0 &&
                        storage.WriteString(traceText.c_str()) == 0;
        if (!ok)
            result = -1;
        else if (result != -1)
            result = 0;
    }
    return result;
}

} // namespace

int16_t QanYDebugLog::WriteZDebugLog(const QanYPathSpecA& path)
{
    const ZLogs logs;
    if (logs.Empty())
        return 1;
    QanZObjContainer<QanZStorageFile> file = CreateForWriting(path);
    if (!file.Get())
        return -1;
    int16_t result = WriteZLogs(*file.Get(), logs);
    // Bytes that cannot be written at the close are a failed write too.
    if (file->Close() != 0)
        result = -1;
    return result;
}

int16_t QanYDebugLog::WriteZDebugLog(QanZStorage& storage)
{
    const ZLogs logs;
    if (logs.Empty())
        return 1;
    return WriteZLogs(storage, logs);
}

bool QanYDebugLog::SaveToFile(const QanYPathSpecA& path, const void* data, int32_t size)
{
    if (!data || size <= 0 || !path.IsSet())
        return false;
    return platform::replaceFileContents(path.GetSystemPath().c_str(), data, static_cast<size_t>(size));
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
        line.append(static_cast<size_t>(d), ' ');
        line += "{ ";
        d += 2;
        break;
    default:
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
    if (record.GetLine() > 0) {
        char number[16];
        std::snprintf(number, sizeof number, "+%d", record.GetLine());
        line += number;
    }
    out = line.c_str();
    return out;
}

int16_t QanYDebugLog::WriteErrorLog()
{
    const int32_t n = RingCapacity();
    const QanYPathSpecA path(m_ErrorLogPath);
    if (n < 1 || !path.IsSet())
        return -1;
    QanZObjContainer<QanZStorageFile> holder = CreateForWriting(path);
    QanZStorageFile* file = holder.Get();
    if (!file)
        return -1;

    // The ring from the oldest record to the newest; the recorded fault, kept
    // outside the ring, is the newest of all.
    std::vector<const QanYDebugLogElement*> walk;
    walk.reserve(static_cast<size_t>(n) + 1);
    const int32_t next = m_NextIndex.load(std::memory_order_relaxed);
    const int32_t start = next >= n ? 0 : next;
    for (int32_t k = 0; k < n; ++k) {
        const QanYDebugLogElement& e = m_Ring.m_Data[(start + k) % n];
        if (e.GetStamp() != 0)
            walk.push_back(&e);
    }
    QanYDebugLogElement fault;
    if (const int64_t stamp = m_Fault.stamp.load(std::memory_order_acquire)) {
        fault.Set(stamp, m_Fault.threadId.load(std::memory_order_relaxed), m_Fault.text, nullptr, __FILE__,
                  m_Fault.line, 0);
        walk.push_back(&fault);
    }

    // Write failures are ignored: the process is about to end anyway.
    static const char* const kHeader = "TIME          TID     Message \"FileName\"+LineNo";
    const QanZString title(m_Title);
    file->WriteLine(title.IsEmpty() ? kFatalTitle : title.GetText());
    file->WriteLine(DateTimeLine().c_str());
    file->WriteLine("Error Log (All Threads) ...");
    file->WriteLine(kHeader);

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
                // A full table gives its last entry to the newcomer.
                t = kMaxThreads - 1;
                threads[t] = {id, 0};
            }
        }
        FormatRecord(*e, text, &m_StartStamp, &threads[t].depth, nullptr);
        file->WriteLine(Text(text).c_str());
    }

    const uint32_t mainThread = QanZSemaphoreX::GetMainThreadIdOfSystem();
    auto threadTitle = [&](const char* format, uint32_t id) {
        char buf[96];
        std::snprintf(buf, sizeof buf, format, id, id == mainThread ? "MainThread" : "SubThread");
        return std::string(buf);
    };
    for (const ThreadEntry& th : threads) {
        file->WriteLine(threadTitle("Error Log (ThreadID=%08x[%s]) ...", th.id).c_str());
        file->WriteLine(kHeader);
        int32_t depth = 0;
        for (const QanYDebugLogElement* e : walk) {
            if (e->GetThreadId() != th.id)
                continue;
            FormatRecord(*e, text, &m_StartStamp, &depth, nullptr);
            file->WriteLine(Text(text).c_str());
        }
    }
    // The lines that lead to where each thread stood at the end.
    for (const ThreadEntry& th : threads) {
        file->WriteLine(threadTitle("Shrink Error Log (ThreadID=%08x[%s]) ...", th.id).c_str());
        file->WriteLine(kHeader);
        int32_t depth = 0;
        for (const QanYDebugLogElement* e : walk) {
            if (e->GetThreadId() != th.id)
                continue;
            int32_t lineDepth = 0;
            FormatRecord(*e, text, &m_StartStamp, &depth, &lineDepth);
            if (lineDepth <= th.depth)
                file->WriteLine(Text(text).c_str());
        }
    }
    WriteZDebugLog(*file);
    file->Close();
    return 0;
}

void QanYDebugLog::FatalExit()
{
    // Threads still writing records get a moment to finish.
    platform::sleepMs(1000);
    const bool quiet = m_Quiet;
    bool viewerStarted = false;
    if (WriteErrorLog() == 0 && !quiet) {
        const QanYPathSpecA path(m_ErrorLogPath);
        viewerStarted = platform::openFileForUser(path.GetSystemPath().c_str());
    }
    const QanZString title(m_Title);
    const char* text = title.IsEmpty() ? kFatalMessage : title.GetText();
    if (!quiet && !viewerStarted && platform::currentThreadId() == m_CreatorThreadId)
        platform::showMessageBox(text, platform::kMessageBoxIconError);
    if (quiet) {
        if (FatalCallback callback = m_FatalCallback.load())
            callback(text, m_FatalCallbackData.load());
    }
    platform::exitNow(255);
}
