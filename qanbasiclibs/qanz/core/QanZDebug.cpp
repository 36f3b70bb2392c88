#include "qanbasiclibs/qanz/core/QanZDebug.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include "platform/Clock.h"
#include "platform/DebugFolder.h"
#include "platform/Debugger.h"
#include "platform/Fatal.h"
#include "platform/Thread.h"
#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZDebugAssertLogElem.h"
#include "qanbasiclibs/qanz/core/QanZListSorted.h"
#include "qanbasiclibs/qanz/core/QanZRectList.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qanz/core/QanZStDeleter.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/core/QanZStringEx2.h"

namespace {

// printf-style formatting sized to the text. False when the format fails or no
// memory is left; out is then empty.
bool FormatV(std::string& out, const char* format, va_list args)
{
    out.clear();
    if (!format)
        return false;
    char small[512];
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0)
        return false;
    try {
        if (static_cast<size_t>(n) < sizeof small) {
            out.assign(small, static_cast<size_t>(n));
        } else {
            out.resize(static_cast<size_t>(n));
            std::vsnprintf(out.data(), static_cast<size_t>(n) + 1, format, args);
        }
    } catch (const std::bad_alloc&) {
        out.clear();
        return false;
    }
    return true;
}

// Switches: plain values meant to be set once at start-up, atomic so that readers
// on other threads see a whole value.
std::atomic<QanZDebug::TraceCallback> g_TraceCallback{nullptr};
std::atomic<QanZDebug::BreakPointCallback> g_BreakPointCallback{nullptr};
std::atomic<void*> g_AssertNotify{nullptr};
std::atomic<bool> g_ShowFunctionName{false};
std::atomic<bool> g_RepeatFold{true};

// Assert log: entries in ascending key order.

using AssertLogList = QanZListSorted<QanZList, QanZDebugAssertLogElem, uint64_t>;

struct AssertLog {
    QanZSemaphoreX lock;
    AssertLogList entries;
    int32_t serial = 0;
};

AssertLog& TheAssertLog()
{
    static AssertLog* log = new AssertLog;
    return *log;
}

// Under the assert-log lock: the entry with this key, or null.
QanZDebugAssertLogElem* FindEntry(AssertLog& log, uint64_t key)
{
    const int32_t pos = log.entries.FindInsertPos(log.entries.m_Count, key);
    auto* entry = static_cast<QanZDebugAssertLogElem*>(log.entries.GetAt(pos));
    return entry && entry->m_Key == key ? entry : nullptr;
}

uint32_t HashText(const char* text, bool foldCase)
{
    uint32_t h = 0;
    int s = 0;
    if (!text)
        return 0;
    for (const char* p = text; *p; ++p) {
        signed char c = static_cast<signed char>(*p);
        if (foldCase && c >= 'a' && c <= 'z')
            c = static_cast<signed char>(c - 32);
        h ^= static_cast<uint32_t>(static_cast<int32_t>(c)) << s;
        if (++s > 24)
            s = 0;
    }
    return h;
}

// Trace ring of the last kTraceRingSlots texts.

struct TraceRing {
    QanZSemaphoreX lock;
    QanZBuffer<QanZStringEx2> slots;
    int32_t writeIndex = 0;  // next slot; the oldest once the ring has wrapped
};

TraceRing& TheTraceRing()
{
    static TraceRing* ring = new TraceRing;
    return *ring;
}

// Growth step of the text GetTraceLog gathers.
constexpr size_t kTraceGatherStep = 262144;

// Debug file. Every field but the file number is guarded by the lock.

struct DebugFile {
    QanZSemaphoreX lock;
    std::FILE* stream = nullptr;
    char path[QanZDebug::kDebugFilePathSize] = {};
    std::atomic<int32_t> number{0};
    bool written = false;
    int64_t lastFlush = 0;
    std::string lastLine;
    int32_t repeat = 0;
};

DebugFile& TheDebugFile()
{
    static DebugFile* file = new DebugFile;
    return *file;
}

// Seconds between flushes of a file that is being written.
constexpr int64_t kFlushInterval = 10;

void WriteStamp(std::FILE* stream, const char* what)
{
    const time_t now = std::time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    std::fprintf(stream, "--- %s Debug File %04d/%02d/%02d %02d:%02d:%02d ---\n", what, local.tm_year + 1900,
                 local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

// Under the debug-file lock.
void OpenDebugFile(DebugFile& f)
{
    const std::string folder = platform::ensureDebugFolder();
    if (!folder.empty()) {
        char name[64];
        std::snprintf(name, sizeof name, "%s%d.txt", "QanZDebugLog", f.number.load(std::memory_order_relaxed));
        const std::string full = folder + "/" + name;
        // A path that does not fit keeps the previous one, as when none can be had.
        if (full.size() < sizeof f.path)
            std::memcpy(f.path, full.c_str(), full.size() + 1);
    }
    if (!f.path[0])
        return;
    f.stream = std::fopen(f.path, "a");
    if (!f.stream)
        return;
    WriteStamp(f.stream, "Open");
    f.written = true;
    f.lastFlush = platform::calendarTime();
}

// Under the debug-file lock: close and reopen, so that what was written reaches the file.
void FlushDebugFileLocked(DebugFile& f)
{
    if (!f.stream || !f.written)
        return;
    std::fclose(f.stream);
    f.stream = std::fopen(f.path, "a");
    f.written = false;
    f.lastFlush = platform::calendarTime();
}

void FlushDebugFile()
{
    DebugFile& f = TheDebugFile();
    QanZSemaphoreX::ScopedLock guard(&f.lock, QANZ_HERE);
    FlushDebugFileLocked(f);
}

// Under the debug-file lock: the repeat marker of the last line, when it repeated.
void WritePendingRepeat(DebugFile& f)
{
    if (f.repeat > 0) {
        std::fprintf(f.stream, "(x%d)\n", f.repeat + 1);
        f.repeat = 0;
    }
}

void WriteDebugFile(const char* text)
{
    DebugFile& f = TheDebugFile();
    QanZSemaphoreX::ScopedLock guard(&f.lock, QANZ_HERE);
    if (!f.stream)
        OpenDebugFile(f);
    if (!f.stream || !text || !text[0])
        return;
    if (g_RepeatFold.load(std::memory_order_relaxed)) {
        if (f.lastLine == text) {
            std::fputc('.', f.stream);
            ++f.repeat;
        } else {
            WritePendingRepeat(f);
            std::fputs(text, f.stream);
            f.lastLine.assign(text, strnlen(text, QanZDebug::kLastLineSize - 1));
        }
    } else {
        // A marker still owed belongs to the line before this one.
        WritePendingRepeat(f);
        std::fputs(text, f.stream);
        f.lastLine.clear();
    }
    const int64_t now = platform::calendarTime();
    f.written = true;
    if (now - f.lastFlush > kFlushInterval)
        FlushDebugFileLocked(f);
}

// Hook owner and halt lock.

QanZStDeleter<QanZDebug>& TheHookOwner()
{
    static QanZStDeleter<QanZDebug> owner;
    return owner;
}

QanZSemaphoreX& TheHaltLock()
{
    static QanZSemaphoreX* lock = new QanZSemaphoreX;
    return *lock;
}

} // namespace

// Hook object.

QanZDebug::~QanZDebug() = default;

int64_t QanZDebug::OnDebugCall(void*)
{
    return 0;
}

QanZDebugTimeRecord* QanZDebug::CreateTimeRecord(const char*, uint8_t, int32_t)
{
    return nullptr;
}

// Reporting.

uint64_t QanZDebug::MakeAssertKey(const char* file, int line, const char* message)
{
    const uint32_t h = HashText(file, true);
    const uint32_t m = HashText(message, false);
    return static_cast<uint64_t>(h ^ static_cast<uint32_t>(line)) | (static_cast<uint64_t>(m) << 32);
}

void QanZDebug::Assert(int conditionHolds, const char* file, int line, const char* message, bool quiet, uint64_t key,
                       const char* extraText, const char* functionName)
{
    if (conditionHolds)
        return;
    AssertLog& log = TheAssertLog();
    QanZSemaphoreX::ScopedExLock guard(&log.lock, QANZ_HERE);
    if (key == 0)
        key = MakeAssertKey(file, line, message);
    QanZDebugAssertLogElem* entry = FindEntry(log, key);
    if (entry) {
        ++entry->m_Count;
    } else {
        entry = new (std::nothrow) QanZDebugAssertLogElem(file, line, key, message, log.serial);
        if (entry) {
            log.entries.m_AutoDelete = true;
            if (log.entries.Insert(entry) != 0) {
                delete entry;
                entry = nullptr;
            }
        }
    }
    ++log.serial;
    if (quiet)
        return;
    if (g_ShowFunctionName.load(std::memory_order_relaxed))
        TracePrintf("%s(%d) : %s() : Assert Failed.\n", file ? file : "", line, functionName ? functionName : "");
    else
        TracePrintf("%s(%d) : Assert Failed.\n", file ? file : "", line);
    if (message)
        TracePrintf("%s\n", message);
    if (extraText)
        TracePrintf("%s\n", extraText);
    if (g_AssertNotify.load(std::memory_order_relaxed) && entry && entry->m_FirstReport) {
        Flush();
        entry->m_FirstReport = false;
    }
}

void QanZDebug::Verify(int result, const char* file, int line, bool quiet)
{
    if (result >= 0)
        return;
    char text[64];
    std::snprintf(text, sizeof text, "Verify Error Failed.(ret=%d)", result);
    AssertLog& log = TheAssertLog();
    QanZSemaphoreX::ScopedExLock guard(&log.lock, QANZ_HERE);
    Assert(0, file, line, text, quiet, 0, nullptr, nullptr);
}

int QanZDebug::TracePrintf(const char* format, ...)
{
    std::string text;
    va_list args;
    va_start(args, format);
    const bool ok = FormatV(text, format, args);
    va_end(args);
    if (!ok)
        return 0;
    if (TraceCallback cb = g_TraceCallback.load(std::memory_order_relaxed))
        cb(text.c_str());
    else
        WriteDebugFile(text.c_str());
    return 0;
}

void QanZDebug::TraceLog(const char* format, ...)
{
    TraceRing& ring = TheTraceRing();
    QanZSemaphoreX::ScopedExLock guard(&ring.lock, QANZ_HERE);
    std::string text;
    va_list args;
    va_start(args, format);
    const bool ok = FormatV(text, format, args);
    va_end(args);
    if (!ok)
        return;
    if (!ring.slots.GetData() && !ring.slots.Alloc(kTraceRingSlots, true))
        return;
    const int32_t n = ring.slots.GetCount();
    if (ring.writeIndex >= n)
        ring.writeIndex = 0;
    ring.slots.GetData()[ring.writeIndex] = text.c_str();
    ++ring.writeIndex;
}

// Reading back.

int32_t QanZDebug::GetAssertLog(QanZStringEx2& out, const char* lineEnd)
{
    AssertLog& log = TheAssertLog();
    QanZSemaphoreX::ScopedExLock guard(&log.lock, QANZ_HERE);
    const char* end = lineEnd ? lineEnd : "";
    if (log.entries.m_Count == 0) {
        out = "";
        return 0;
    }
    out.Format("Source Pathname(LineNo) : [AssertCount] Assert Message%s", end);
    int32_t written = 0;
    for (QanZListElement* e = log.entries.m_Top.m_Next; e != &log.entries.m_Top; e = e->m_Next) {
        const auto* entry = static_cast<const QanZDebugAssertLogElem*>(e);
        out.AppendFormat("%s(%d) : Cnt=%d No=%d %s%s", static_cast<const char*>(entry->m_SourcePath), entry->m_Line,
                         entry->m_Count, entry->m_Number, static_cast<const char*>(entry->m_Message), end);
        ++written;
    }
    return written;
}

int32_t QanZDebug::GetTraceLog(QanZStringEx2& out)
{
    TraceRing& ring = TheTraceRing();
    QanZSemaphoreX::ScopedExLock guard(&ring.lock, QANZ_HERE);
    out = "";
    const QanZStringEx2* slots = ring.slots.GetData();
    if (!slots)
        return 0;
    const int32_t n = ring.slots.GetCount();
    std::string gathered;
    int32_t used = 0;
    const int32_t start = ring.writeIndex < n ? ring.writeIndex : 0;
    for (int32_t k = 0; k < n; ++k) {
        const int32_t i = (start + k) % n;
        // Slots change only under the trace-log lock, which is held.
        const int32_t length = slots[i].GetLength();
        if (length <= 0)
            continue;
        if (gathered.capacity() < gathered.size() + static_cast<size_t>(length))
            gathered.reserve(gathered.capacity() + kTraceGatherStep + static_cast<size_t>(length));
        gathered.append(static_cast<const char*>(slots[i]), static_cast<size_t>(length));
        ++used;
    }

    size_t newlines = 0;
    for (char c : gathered)
        newlines += c == '\n';
    const size_t wanted = gathered.size() + newlines;
    char* buffer = wanted < static_cast<size_t>(INT32_MAX) ? out.GetBuffer(static_cast<int32_t>(wanted)) : nullptr;
    if (!buffer) {
        out = gathered.c_str();
        out += "QanZDebug::GetTraceLog() 内部で GetBuffer() が失敗しています。\r\n";
        return used;
    }
    char* p = buffer;
    for (char c : gathered) {
        if (c == '\n')
            *p++ = '\r';
        *p++ = c;
    }
    *p = '\0';
    out.ReleaseBuffer(-1);
    if (static_cast<size_t>(out.GetLength()) != wanted)
        out += "QanZDebug::GetTraceLog() 内部で矛盾が発生しています。\r\n";
    return used;
}

int32_t QanZDebug::GetAssertCount(int* totalReports)
{
    AssertLog& log = TheAssertLog();
    QanZSemaphoreX::ScopedExLock guard(&log.lock, QANZ_HERE);
    if (totalReports) {
        int total = 0;
        for (QanZListElement* e = log.entries.m_Top.m_Next; e != &log.entries.m_Top; e = e->m_Next)
            total += static_cast<const QanZDebugAssertLogElem*>(e)->m_Count;
        *totalReports = total;
    }
    return log.entries.m_Count;
}

int32_t QanZDebug::GetAssertCountOf(uint64_t key)
{
    AssertLog& log = TheAssertLog();
    QanZSemaphoreX::ScopedExLock guard(&log.lock, QANZ_HERE);
    const QanZDebugAssertLogElem* entry = FindEntry(log, key);
    return entry ? entry->m_Count : 0;
}

const char* QanZDebug::GetDebugFilePath(int* size)
{
    if (size)
        *size = kDebugFilePathSize;
    return TheDebugFile().path;
}

// Switches and debug-file control.

void QanZDebug::SetTraceCallback(TraceCallback fn)
{
    g_TraceCallback.store(fn);
}

void QanZDebug::SetBreakPointCallback(BreakPointCallback fn)
{
    g_BreakPointCallback.store(fn);
}

void QanZDebug::SetAssertNotify(void* target)
{
    g_AssertNotify.store(target);
}

void QanZDebug::SetShowFunctionName(bool on)
{
    g_ShowFunctionName.store(on);
}

void QanZDebug::SetDebugFileNumber(const int* number)
{
    if (number)
        TheDebugFile().number.store(*number);
}

void QanZDebug::Flush()
{
    if (TraceCallback cb = g_TraceCallback.load(std::memory_order_relaxed))
        cb(nullptr);
    else
        FlushDebugFile();
}

void QanZDebug::SetRepeatFold(bool on)
{
    Flush();
    g_RepeatFold.store(on);
}

void QanZDebug::CloseDebugFile()
{
    DebugFile& f = TheDebugFile();
    QanZSemaphoreX::ScopedLock guard(&f.lock, QANZ_HERE);
    if (!f.stream)
        return;
    // The next open starts with its own header, so folding starts afresh.
    WritePendingRepeat(f);
    f.lastLine.clear();
    WriteStamp(f.stream, "Close");
    std::fclose(f.stream);
    f.stream = nullptr;
    f.written = false;
}

void QanZDebug::DeleteDebugFile()
{
    DebugFile& f = TheDebugFile();
    QanZSemaphoreX::ScopedLock guard(&f.lock, QANZ_HERE);
    if (f.stream) {
        std::fclose(f.stream);
        f.stream = nullptr;
    }
    f.written = false;
    f.repeat = 0;
    f.lastLine.clear();
    if (f.path[0])
        std::remove(f.path);
}

void QanZDebug::DumpRectList(QanZString& out, const QanZRectList& list)
{
    std::string text;
    {
        QanZSemaphoreX::ScopedLock guard(&list.m_MTLock, QANZ_HERE);
        int index = 0;
        for (const QanZListElement* e = list.m_Top.m_Next; e != &list.m_Top; e = e->m_Next) {
            const QanZRect& r = static_cast<const QanZRectListElement*>(e)->m_Rect;
            char item[96];
            std::snprintf(item, sizeof item, "%s%d: (%d,%d)-(%d,%d)", index > 0 ? ", " : "", index + 1,
                          static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right),
                          static_cast<int>(r.bottom));
            text += item;
            ++index;
        }
    }
    out = text.c_str();
}

// Break points and faults.

int QanZDebug::BreakPoint(const char* where, int offset, ...)
{
    va_list args;
    va_start(args, offset);
    int result = 0;
    if (BreakPointCallback cb = g_BreakPointCallback.load(std::memory_order_relaxed)) {
        result = cb(where, offset, args);
    } else {
        std::printf("QanZDebug::BreakPoint() : break at %s+%d\n", where ? where : "", offset);
        std::fflush(stdout);
        platform::breakIntoDebugger();
    }
    va_end(args);
    return result;
}

void QanZDebug::Break()
{
    platform::breakIntoDebugger();
}

void QanZDebug::RaiseAccessViolation()
{
    platform::terminateWithFault(platform::FaultKind::InvalidAccess);
}

void QanZDebug::RaiseDivideByZero()
{
    platform::terminateWithFault(platform::FaultKind::DivideByZero);
}

void QanZDebug::Notice(const void*, int, const char*) {}

void QanZDebug::ReportMemoryDestroyed(const int* marker, const void* object, const char* file, int line)
{
    const bool destructed = marker && static_cast<uint32_t>(*marker) == 0xABCDEF01u;
    const char* message = destructed ? "メモリ破壊を検出しました(デストラクト後に参照された可能性が大きいと思われます)"
                                     : "メモリ破壊を検出しました(デストラクト後の参照かもしれません)";
    Assert(0, file, line, message, true, 0, nullptr, nullptr);
    Halt(object, file, line);
}

void QanZDebug::ReportMemoryDestroyed(const int* object)
{
    ReportMemoryDestroyed(object, object, nullptr, 0);
}

void QanZDebug::Halt(const void* object, const char* file, int line)
{
    QanZSemaphoreX& lock = TheHaltLock();
    if (lock.TryExLock(QANZ_HERE)) {
        char text[256];
        std::snprintf(text, sizeof text, "QanZDebug::Halt() : object=%p at %s(%d)", object, file ? file : "", line);
        platform::fatalError(text);
    }
    // Another thread is already ending the process.
    for (;;)
        platform::sleepMs(100);
}

// Debug hook object.

void QanZDebug::SetDebugHook(QanZDebug* hook)
{
    TheHookOwner().Reset(hook);
}

QanZDebug* QanZDebug::GetDebugHook()
{
    return TheHookOwner().Get();
}

int64_t QanZDebug::CallDebugHook(void* argument)
{
    QanZDebug* hook = GetDebugHook();
    return hook ? hook->OnDebugCall(argument) : 0;
}

QanZDebugTimeRecord* QanZDebug::CreateTimeRecord(const char* label, int flag, int value)
{
    QanZDebug* hook = GetDebugHook();
    return hook ? hook->CreateTimeRecord(label, static_cast<uint8_t>(flag), static_cast<int32_t>(value)) : nullptr;
}

QanZDebugTimeRecoder::QanZDebugTimeRecoder(const char* label, int flag, int value)
    : m_Record(QanZDebug::CreateTimeRecord(label, flag, value))
{
}

QanZDebugTimeRecoder::~QanZDebugTimeRecoder()
{
    delete m_Record;
    m_Record = nullptr;
}

void QanZDebugTimeRecoder::Mark(int64_t a, int64_t b, int64_t c)
{
    if (m_Record)
        m_Record->Mark(a, b, c);
}
