#include "qanbasiclibs/qany/storage/QanYStorageFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Clock.h"
#include "platform/ReplaceFile.h"
#include "platform/Thread.h"
#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qany/debug/QanYPerformanceProfiler.h"
#include "qanbasiclibs/qany/storage/QanZRangeList.h"

namespace {

// A job the service cannot take is offered again this often, 10 ms apart, before
// the request is dropped: a full queue never hangs the reader.
constexpr int32_t kIssueRetries = 5;
constexpr uint32_t kIssueRetrySleepMs = 10;

// Read-ahead for a file that is not mapped (nothing is): behind, ahead, prefetch
// by hint bit 0 (random access) and hint bit 1 (smaller read-ahead).
struct ReadAheadSizes {
    int32_t behind, ahead, prefetch;
};
constexpr ReadAheadSizes kDefaultReadAhead[2][2] = {
    {{0, 131072, 131072}, {0, 65536, 65536}},       // sequential
    {{32768, 32768, 65536}, {32768, 32768, 32768}}, // random
};

bool OnMainThread()
{
    return QanZSemaphoreX::GetMainThreadIdOfSystem() == platform::currentThreadId();
}

} // namespace

QanZInterlockedCounter& QanYStorageFile::GetOpenFileCounter()
{
    static QanZInterlockedCounter counter;
    return counter;
}

QanYStorageFile::QanYStorageFile(const QanZString* path) : QanZStorageFile(path)
{
    if (path)
        m_pathString = *path;
}

QanYStorageFile::QanYStorageFile(const QanYPathSpecA* path) : QanZStorageFile(nullptr)
{
    if (path)
        m_pathSpec.Assign(*path);
}

QanYPathSpecA* QanYStorageFile::GetPathSpec(QanYPathSpecA* out) const
{
    if (out)
        out->Assign(m_pathSpec);
    return out;
}

std::string QanYStorageFile::GetSystemName() const
{
    if (m_pathSpec.IsSet())
        return m_pathSpec.GetSystemPath();
    return GetOsPath(m_pathString);
}

QanZStorage* QanYPathSpecA::NewStorage()
{
    return new (std::nothrow) QanYStorageFile(this);
}

int16_t QanYPathSpecA::NewStorage(QanZObjContainer<QanZStorage>& holder)
{
    QanZStorage* storage = NewStorage();
    if (!storage)
        return -1;
    holder.Set(storage, sizeof(QanYStorageFile));
    return 0;
}

QanYStorageFile::~QanYStorageFile()
{
    CloseInternal(false);
}

// --- Storage slots ---------------------------------------------------------------------

int32_t QanYStorageFile::GetStorageType()
{
    return kTypeWindowsFile;
}

int16_t QanYStorageFile::SeekImpl(int32_t offset, int32_t origin)
{
    if (!m_isOpen)
        return kErrStorageSeek;
    // The 32-bit form adds the low halves in 32 bits, so it reaches 2 GiB - 1.
    uint32_t base = 0;
    if (origin == kSeekEnd)
        base = static_cast<uint32_t>(m_length);
    else if (origin == kSeekCurrent)
        base = static_cast<uint32_t>(m_position);
    const int64_t target = static_cast<int32_t>(base + static_cast<uint32_t>(offset));
    if (target < 0 || (m_OpenMode == kModeRead && target > m_length))
        return kErrStorageSeek;
    m_position = target;
    return 0;
}

int32_t QanYStorageFile::GetPosImpl()
{
    return m_isOpen ? static_cast<int32_t>(static_cast<uint32_t>(m_position)) : -1;
}

int16_t QanYStorageFile::Seek64Impl(int64_t offset, int32_t origin)
{
    if (!m_isOpen)
        return kErrStorageSeek;
    int64_t base = 0;
    if (origin == kSeekEnd)
        base = m_length;
    else if (origin == kSeekCurrent)
        base = m_position;
    if ((offset > 0 && base > INT64_MAX - offset) || (offset < 0 && base < INT64_MIN - offset))
        return kErrStorageSeek;
    const int64_t target = base + offset;
    if (target < 0 || (m_OpenMode == kModeRead && target > m_length))
        return kErrStorageSeek;
    m_position = target;
    return 0;
}

int64_t QanYStorageFile::GetPos64Impl()
{
    return m_isOpen ? m_position : -1;
}

int16_t QanYStorageFile::SetSize(int32_t)
{
    return kErrStorageSetSize;
}

int32_t QanYStorageFile::GetSize()
{
    if (!m_isOpen)
        return -1;
    if (m_length >= (int64_t{1} << 32))
        return -2;
    return static_cast<int32_t>(static_cast<uint32_t>(m_length));
}

int16_t QanYStorageFile::Write(const void* data, int32_t* count)
{
    QanZSemaphoreX::ScopedExLock lock(&m_lock, QANZ_HERE);
    const int32_t wanted = count ? *count : 0;
    if (count)
        *count = 0;
    if (m_hFile < 0 || m_OpenMode == kModeRead || wanted < 0 || (wanted > 0 && !data))
        return kErrStorageWrite;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    int32_t done = 0;
    while (done < wanted) {
        const ssize_t n = ::pwrite(m_hFile, bytes + done, static_cast<size_t>(wanted - done), m_position + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<int32_t>(n);
    }
    if (done > 0) {
        // Requests that hold bytes of this range would serve the old bytes.
        DropRequestsOver(m_position, done);
        m_position += done;
        m_length = std::max(m_length, m_position);
    }
    if (count)
        *count = done;
    if (done < wanted) {
        m_writeFailed = true;
        return kErrStorageWrite;
    }
    return 0;
}

int16_t QanYStorageFile::Read(void* data, int32_t* count)
{
    QanZSemaphoreX::ScopedExLock lock(&m_lock, QANZ_HERE);
    return ReadInternal(data, count);
}

int16_t QanYStorageFile::GetPathName(QanZString& path)
{
    path = m_pathString;
    return 0;
}

int16_t QanYStorageFile::GetCacheManKey(QanZCacheManKey* key)
{
    if (m_Key.m_Low.m_State != 0 || m_Key.m_High.m_State != 0)
        return QanZStorageFile::GetCacheManKey(key);
    if (!m_pathSpec.IsSet() || !m_isOpen || m_OpenMode != kModeRead || !key)
        return -1;
    // The same key as a storage made from the path text gets, so that either
    // constructor names an unchanged file alike.
    QanZCacheManKey made;
    if (m_pathSpec.GetPath(true, false).MakeFileCacheKey(&made) != 0)
        return -1;
    SetCacheManKey(made);
    return QanZStorageFile::GetCacheManKey(key);
}

int16_t QanYStorageFile::SetReadAhead(int32_t behind, int32_t ahead, int32_t prefetch)
{
    m_readBehind = std::max(behind, 0);
    m_readAhead = std::max(ahead, 0);
    m_prefetch = std::max(prefetch, 0);
    m_readAheadSet = true;
    return 0;
}

int16_t QanYStorageFile::ResetIOStat()
{
    m_readFirst = m_readLast = m_asyncFirst = m_asyncLast = -1;
    return 0;
}

int16_t QanYStorageFile::GetIOStat(int64_t* readFirst, int64_t* readLast, int64_t* asyncFirst, int64_t* asyncLast)
{
    if (readFirst)
        *readFirst = m_readFirst;
    if (readLast)
        *readLast = m_readLast;
    if (asyncFirst)
        *asyncFirst = m_asyncFirst;
    if (asyncLast)
        *asyncLast = m_asyncLast;
    return 0;
}

int16_t QanYStorageFile::SetAnalyzeMode(int32_t on)
{
    m_analyzeMode = on != 0;
    if (!m_isOpen)
        return 0;
    const int16_t result = on ? m_analyzer.BeginAnalyze(m_length) : m_analyzer.EndAnalyze(false);
    return result < 0 ? result : 0;
}

int16_t QanYStorageFile::SetAnalyzer(AnalyzerHolder analyzer)
{
    if (!m_sharedAnalyzer.Get()) {
        m_sharedAnalyzer = analyzer;
        return 0;
    }
    const bool wasOn = m_analyzeMode;
    int16_t result = SetAnalyzeMode(0);
    if (result != 0)
        return result;
    {
        // Several storages may share the analyser: it is changed under its lock.
        QanZObjContainerLock shared = m_sharedAnalyzer.GetLockedObj(false);
        if (QanZFileReadAnalizer* target = shared.Get<QanZFileReadAnalizer>())
            target->Merge(&m_analyzer);
    }
    const QanZFileReadAnalizer* next = analyzer.Get();
    m_analyzer.ResetBlockSize(next ? next->GetBlockSize() : kAnalyzerBlockSize);
    if (wasOn) {
        result = SetAnalyzeMode(1);
        if (result != 0)
            return result;
    }
    m_sharedAnalyzer = analyzer;
    return 0;
}

// --- Stdio-side slots ---------------------------------------------------------------------

QanZString QanYStorageFile::GetFileName()
{
    return m_pathString;
}

int16_t QanYStorageFile::SetAccessHints(int32_t bits)
{
    m_accessHints = bits;
    return 0;
}

int16_t QanYStorageFile::Create(int32_t mode)
{
    return OpenInternal(mode, true);
}

int16_t QanYStorageFile::Delete()
{
    return -1;
}

int16_t QanYStorageFile::Open(int32_t mode)
{
    return OpenInternal(mode, false);
}

int16_t QanYStorageFile::CreateOpen(int32_t mode)
{
    if (Create(mode) == 0)
        return 0;
    return Open(mode);
}

int16_t QanYStorageFile::Close()
{
    return CloseInternal(true);
}

int16_t QanYStorageFile::Seek(int32_t offset, int32_t origin)
{
    if (origin < kFileBegin || origin > kFileCurrent)
        return -1;
    return SeekImpl(offset, origin + 1);
}

int16_t QanYStorageFile::Tell(int32_t* position)
{
    const int32_t at = GetPosImpl();
    if (at < 0)
        return -1;
    if (position)
        *position = at;
    return 0;
}

int16_t QanYStorageFile::Seek64(int64_t offset, int32_t origin, bool backwards)
{
    if (offset < 0 || origin < kFileBegin || origin > kFileCurrent)
        return -1;
    return Seek64Impl(backwards ? -offset : offset, origin + 1);
}

int16_t QanYStorageFile::Tell64(int64_t* position)
{
    const int64_t at = GetPos64Impl();
    if (at < 0)
        return -1;
    if (position)
        *position = at;
    return 0;
}

int16_t QanYStorageFile::GetLength64(int64_t* length)
{
    if (length)
        *length = m_length;
    return 0;
}

bool QanYStorageFile::Exists()
{
    if (m_isOpen)
        return true;
    const std::string path = GetSystemName();
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

int16_t QanYStorageFile::Rename(QanZFile4html&)
{
    return -1;
}

int16_t QanYStorageFile::Reopen()
{
    return -1;
}

bool QanYStorageFile::IsOpen()
{
    return m_isOpen;
}

// --- Open and close --------------------------------------------------------------------------

void QanYStorageFile::SetDefaultReadAhead()
{
    if (m_readAheadSet)
        return;
    const ReadAheadSizes& s = kDefaultReadAhead[(m_accessHints & kHintRandom) ? 1 : 0]
                                               [(m_accessHints & kHintSmallerReadAhead) ? 1 : 0];
    m_readBehind = s.behind;
    m_readAhead = s.ahead;
    m_prefetch = s.prefetch;
}

namespace {

// The file opened with flags and its length; -1 (nothing left open) on failure.
int OpenWithLength(const std::string& path, int flags, int64_t* length)
{
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return -1;
    }
    *length = static_cast<int64_t>(st.st_size);
    return fd;
}

} // namespace

int16_t QanYStorageFile::OpenInternal(int32_t mode, bool create)
{
    QanZSemaphoreX::ScopedExLock lock(&m_lock, QANZ_HERE);
    if (m_isOpen || mode < kModeRead || mode > kModeWrite)
        return -1;
    const std::string path = GetSystemName();
    if (path.empty())
        return -1;
    int fd = -1;
    int64_t length = 0;
    if (mode == kModeRead) {
        if (m_useThreadService) {
            QanZObjContainer<QanZThreadService> service(QanZThreadService::s_spService);
            if (!service.Get())
                m_useThreadService = false;
            else
                service->SetKindLimit(3, 2);
        }
        fd = OpenWithLength(path, O_RDONLY | O_CLOEXEC, &length);
        if (fd < 0)
            return -1;
        const bool queued = m_useAsync && !m_useThreadService;
        if (!queued)
            ::posix_fadvise(fd, 0, 0, (m_accessHints & kHintRandom) ? POSIX_FADV_RANDOM : POSIX_FADV_SEQUENTIAL);
    } else if (m_WriteInPlace) {
        // A log that must survive a crash line by line is written where it lies.
        const int flags = O_RDWR | O_CLOEXEC | (create ? O_CREAT | O_EXCL : 0) | (mode == kModeWrite ? O_TRUNC : 0);
        fd = OpenWithLength(path, flags, &length);
        if (fd < 0)
            return -1;
        m_temporaryPath.clear();
        m_targetPath.clear();
        m_writeFailed = false;
    } else {
        // Mode 3 starts empty (creating or truncating), mode 2 from the file's
        // bytes; both are written beside the file and put in place by Close.
        std::string temporary, target;
        fd = platform::openRewrite(path.c_str(), create, mode == kModeReadWrite, &temporary, &target);
        if (fd < 0)
            return -1;
        if (mode == kModeReadWrite) {
            struct stat st;
            if (::fstat(fd, &st) != 0) {
                platform::abandonRewrite(fd, temporary);
                return -1;
            }
            length = static_cast<int64_t>(st.st_size);
        }
        m_temporaryPath = temporary;
        m_targetPath = target;
        m_commitNoReplace = create;
        m_writeFailed = false;
    }
    m_hFile = fd;
    m_length = length;
    m_OpenMode = mode;
    m_position = 0;
    m_isOpen = true;
    if (mode == kModeRead)
        SetDefaultReadAhead();
    if (m_analyzeMode)
        m_analyzer.BeginAnalyze(m_length);
    GetOpenFileCounter().Add(1);
    return 0;
}

void QanYStorageFile::DropRequests()
{
    for (RequestHolder* slot : {&m_current, &m_next, &m_previous, &m_head}) {
        if (QanYStorageFileAsyncRead* request = slot->Get())
            request->Cancel();
        slot->Set(nullptr, 0);
    }
}

void QanYStorageFile::DropRequestsOver(int64_t offset, int64_t size)
{
    for (RequestHolder* slot : {&m_current, &m_next, &m_previous, &m_head}) {
        QanYStorageFileAsyncRead* request = slot->Get();
        if (request && request->GetOffset() < offset + size && offset < request->GetOffset() + request->GetSize()) {
            request->Cancel();
            slot->Set(nullptr, 0);
        }
    }
}

int16_t QanYStorageFile::CloseInternal(bool commit)
{
    QanZSemaphoreX::ScopedExLock lock(&m_lock, QANZ_HERE);
    if (!m_isOpen)
        return -1;
    DropRequests();
    int16_t result = 0;
    if (m_hFile >= 0) {
        std::string temporary;
        temporary.swap(m_temporaryPath);
        if (temporary.empty()) {
            ::close(m_hFile);
        } else if (commit && !m_writeFailed) {
            if (platform::commitRewrite(m_hFile, temporary, m_targetPath, m_commitNoReplace) != 0)
                result = -1;
        } else {
            platform::abandonRewrite(m_hFile, temporary);
            if (commit)
                result = -1;
        }
        m_targetPath.clear();
        m_hFile = -1;
        GetOpenFileCounter().Sub(1);
    }
    m_isOpen = false;
    m_OpenMode = 0;
    if (m_analyzeMode) {
        m_analyzer.EndAnalyze(false);
        if (m_sharedAnalyzer.Get())
            SetAnalyzer(m_sharedAnalyzer);
    }
    return result;
}

// --- Requests -------------------------------------------------------------------------------------

int16_t QanYStorageFile::StartAsyncRead(RequestHolder* out, int32_t size, int64_t offset, bool forceService)
{
    if (offset < 0)
        offset = m_position;
    if (!out || size <= 0 || offset < 0 || offset > m_length || size > m_length - offset)
        return -1;
    if (m_asyncFirst < 0 || offset < m_asyncFirst)
        m_asyncFirst = offset;
    if (offset + size - 1 > m_asyncLast)
        m_asyncLast = offset + size - 1;

    RequestHolder local;
    const bool useJob = m_useAsync && (!m_useThreadService || !OnMainThread() || forceService) &&
                        QanZThreadService::s_spService.Get() != nullptr;
    if (!useJob) {
        // Read at once; in-place reads of a thread-service storage share the
        // I/O lock with its jobs.
        uint8_t* buffer = nullptr;
        auto* request = new (std::nothrow) QanYStorageFileAsyncRead(offset, size, &buffer);
        if (request) {
            local.Set(request, static_cast<unsigned>(sizeof(*request)) + static_cast<unsigned>(size));
            int32_t got = -1;
            if (buffer) {
                QanZSemaphoreX::ScopedExLock io(&m_ioLock, QANZ_HERE, m_useAsync && m_useThreadService);
                got = QanYStorageFileReadAt(m_hFile, buffer, size, offset);
            }
            // A file cut since the open may give fewer bytes; none is a failure.
            if (got > 0) {
                request->m_filled = got;
                request->m_state = QanYStorageFileAsyncRead::kDone;
                request->m_waited = true;
            } else {
                local.Set(nullptr, 0);
            }
        }
    } else {
        uint8_t* buffer = nullptr;
        QanYStorageFileAsyncRead::JobHolder* job = nullptr;
        auto* request = new (std::nothrow) QanYStorageFileAsyncRead(offset, size, &buffer, &job, m_hFile, this);
        if (request) {
            local.Set(request, static_cast<unsigned>(sizeof(*request)) + static_cast<unsigned>(size));
            bool issued = false;
            if (buffer) {
                static QanYPerformanceProfiler s_IssueTime(
                    "QanYStorageFile::StartAsyncRead() : ReadFile() 非同期 I/O 発行時間");
                const int32_t priority = OnMainThread() ? -1 : 0;
                for (int32_t attempt = 0; attempt <= kIssueRetries && !issued; ++attempt) {
                    if (attempt > 0)
                        platform::sleepMs(kIssueRetrySleepMs);
                    const bool timed = QanYPerformanceProfiler::IsProfiling();
                    int64_t start = 0;
                    if (timed) {
                        start = platform::performanceCounter();
                        s_IssueTime.Lap(&start);
                    }
                    issued = QanZThreadService::InsJobT<QanYStorageFileAsyncRead>(
                                 job, QanYStorageFileAsyncReadJobProc, request, 0, 3, priority, -1) == 0;
                    if (timed)
                        s_IssueTime.AddSample(platform::performanceCounter() - start);
                    if (!issued && !QanZThreadService::s_spService.Get())
                        break;
                }
                if (!issued)
                    QanZDebug::Assert(0, __FILE__, __LINE__,
                                      "QanYStorageFile::StartAsyncRead() : 非同期ファイル I/O の発行に失敗しました。"
                                      "非同期ファイル I/O が大量にペンディングされている可能性があります。",
                                      true, 0, nullptr, "QanYStorageFile::StartAsyncRead");
            }
            if (!issued) {
                // Never queued: nothing to wait for.
                request->m_hFile = -1;
                request->m_state = QanYStorageFileAsyncRead::kFailed;
                local.Set(nullptr, 0);
            } else {
                // The window will be wanted soon: let the system start on it.
                ::posix_fadvise(m_hFile, offset, size, POSIX_FADV_WILLNEED);
            }
        }
    }
    if (!local.Get())
        return -1;
    *out = local;
    m_position = offset + size;
    return 0;
}

void QanYStorageFile::SubtractPendingRanges(int64_t* start, int32_t* length)
{
    QanZRangeList<int64_t> list;
    if (*length > 0)
        list.InsBottom(QanZRange<int64_t>(*start, *start + *length));
    for (RequestHolder* slot : {&m_current, &m_next, &m_previous, &m_head}) {
        QanYStorageFileAsyncRead* request = slot->Get();
        // A failed request holds no bytes: its range is read again.
        if (request && request->m_state != QanYStorageFileAsyncRead::kFailed)
            list.Subtract(QanZRange<int64_t>(request->GetOffset(), request->GetOffset() + request->GetSize()));
    }
    const QanZRange<int64_t> bounds = list.GetBounds();
    *start = bounds.m_Start;
    *length = static_cast<int32_t>(bounds.m_End - bounds.m_Start);
}

void QanYStorageFile::ScheduleReadAhead()
{
    if (!m_useAsync)
        return;
    if (m_hits + 3 <= (m_requests * 3) / 4) {
        // Too few read-ahead requests were used: no more for this file.
        m_hits = 0;
        m_requests = 65535;
        m_prefetch = 0;
        return;
    }
    QanYStorageFileAsyncRead* current = m_current.Get();
    int64_t start = current ? current->GetOffset() + current->GetSize() : m_position;
    int64_t length = std::min<int64_t>(m_prefetch, m_length - start);
    if (m_sharedAnalyzer.Get() && m_prefetch > 0) {
        int64_t preStart = -1, preBytes = 0;
        {
            QanZObjContainerLock shared = m_sharedAnalyzer.GetLockedObj(false);
            if (QanZFileReadAnalizer* analyzer = shared.Get<QanZFileReadAnalizer>())
                analyzer->CalcReadRange(current ? current->GetOffset() : 0, current ? current->GetSize() : 1,
                                        nullptr, nullptr, &preStart, &preBytes, 4096, m_prefetch);
        }
        if (preStart < 0) {
            length = 0;
        } else {
            start = preStart;
            length = std::min(preBytes, m_length - start);
        }
    }
    length = std::min<int64_t>(length, INT32_MAX);
    if (length <= 0)
        return;
    RequestHolder parked(m_next);
    m_next.Set(nullptr, 0);
    int32_t window = static_cast<int32_t>(length);
    SubtractPendingRanges(&start, &window);
    if (window <= 0) {
        m_next = parked;
        return;
    }
    const int64_t position = m_position;
    StartAsyncRead(&m_next, window, start, true);
    m_position = position;
}

int16_t QanYStorageFile::ReadInternal(void* data, int32_t* count)
{
    if (!count)
        return -1;
    if (*count < 0) {
        *count = 0;
        return -1;
    }
    if (*count == 0)
        return 0;
    int16_t result = 0;
    int64_t wanted = *count;
    if (m_position + wanted > m_length) {
        result = kErrStorageEndOfData;
        wanted = std::min<int64_t>(m_length - m_position, INT32_MAX);
    }
    const int64_t position = m_position;
    if (wanted > 0) {
        if (m_readFirst < 0 || position < m_readFirst)
            m_readFirst = position;
        if (position + wanted - 1 > m_readLast)
            m_readLast = position + wanted - 1;
        if (m_analyzeMode && m_analyzer.IsActive())
            m_analyzer.LogRead(position, wanted);
    }
    if (wanted <= 0) {
        *count = 0;
        return result == kErrStorageEndOfData ? result : kErrStorageRead;
    }
    const int32_t n = static_cast<int32_t>(wanted);

    int32_t available = 0;
    uint8_t* source = nullptr;
    bool nextUsedBefore = false;
    for (RequestHolder* slot : {&m_current, &m_previous, &m_head}) {
        if (QanYStorageFileAsyncRead* request = slot->Get()) {
            source = request->GetData(position, n, &available, nullptr);
            if (source)
                break;
        }
    }
    bool servedByNext = false;
    if (!source) {
        if (QanYStorageFileAsyncRead* request = m_next.Get()) {
            source = request->GetData(position, n, &available, &nextUsedBefore);
            servedByNext = source != nullptr;
        }
    }
    const auto nearHead = [](RequestHolder& holder) {
        return holder.Get() && holder->GetOffset() <= kHeadLimit;
    };
    if (servedByNext) {
        // The reader has reached the read-ahead: rotate it into the current slot.
        RequestHolder parked;
        if (nearHead(m_previous))
            m_head = m_previous;
        else
            parked = m_previous;
        m_previous = m_current;
        m_current = m_next;
        m_next = parked;
        ++m_hits;
        ++m_requests;
        ScheduleReadAhead();
    } else if (!source) {
        int64_t start = std::max<int64_t>(position - m_readBehind, 0);
        int64_t end = std::min<int64_t>(position + static_cast<int64_t>(m_readAhead) + n, m_length);
        if (m_sharedAnalyzer.Get()) {
            int64_t recStart = 0, recBytes = 0;
            {
                QanZObjContainerLock shared = m_sharedAnalyzer.GetLockedObj(false);
                if (QanZFileReadAnalizer* analyzer = shared.Get<QanZFileReadAnalizer>())
                    analyzer->CalcReadRange(position, n, &recStart, &recBytes, nullptr, nullptr, 4096,
                                            n + m_readAhead + m_readBehind);
            }
            const int64_t recEnd = std::min(recStart + recBytes, m_length);
            // Only a window that holds the wanted position is taken.
            if (recBytes > 0 && recStart <= position && position < recEnd) {
                start = recStart;
                end = recEnd;
            }
        }
        if (nearHead(m_previous))
            m_head = m_previous;
        else
            m_next = m_previous;
        m_previous = m_current;
        m_current.Set(nullptr, 0);
        int64_t windowStart = start;
        int32_t window = static_cast<int32_t>(std::min<int64_t>(end - start, INT32_MAX));
        SubtractPendingRanges(&windowStart, &window);
        if (window <= 0 || windowStart > position || windowStart + window <= position) {
            // The slots' bytes cannot be reused here: read the whole window.
            windowStart = start;
            window = static_cast<int32_t>(std::min<int64_t>(end - start, INT32_MAX));
        }
        if (StartAsyncRead(&m_current, window, windowStart, false) == 0) {
            source = m_current->GetData(position, n, &available, nullptr);
            if (m_next.Get()) {
                ++m_requests;
                if (nextUsedBefore)
                    ++m_hits;
            }
            ScheduleReadAhead();
        }
    }
    if (!source) {
        *count = 0;
        m_position = position;
        return result == kErrStorageEndOfData ? result : kErrStorageRead;
    }
    std::memcpy(data, source, static_cast<size_t>(available));
    m_position = position + available;
    if (available < n) {
        int32_t rest = n - available;
        const int16_t more = ReadInternal(static_cast<uint8_t*>(data) + available, &rest);
        *count = available + rest;
        return more != 0 ? more : result;
    }
    *count = available;
    return result;
}
