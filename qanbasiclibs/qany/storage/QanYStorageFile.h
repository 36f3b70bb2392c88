#pragma once
// The storage that the engine's readers and writers use for real files: a file
// descriptor with 64-bit positions, reads served from read requests with
// read-ahead (at once, or as thread-service jobs), a cache key from the file's
// path, time and size, four I/O statistics and a read-pattern analyser.
//
// Every read is a pread of a whole window; nothing is memory-mapped, so a file
// that another program truncates gives a read error, never a fault. A file
// opened for writing (modes 2 and 3) is written beside itself and renamed into
// place by Close, as the stdio storage does; destroying the storage without
// Close leaves the old file. A log set to write in place (SetWriteInPlace) is
// written into the named file itself.
//
// The stdio-side Seek (origins 0 to 2) hides the storage's Seek on this class:
// use SeekImpl, or the storage through a QanZStorage pointer.
#include <cstdint>
#include <string>

#include "qanbasiclibs/qanz/core/QanZInterlockedCounter.h"
#include "qanbasiclibs/qanz/core/QanZObjContainer.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/formats/QanZFileReadAnalizer.h"
#include "qanbasiclibs/qany/path/QanYPathSpecA.h"
#include "qanbasiclibs/qany/storage/QanYStorageFileAsyncRead.h"
#include "qanbasiclibs/qany/storage/QanZStorageFile.h"

class QanYStorageFile : public QanZStorageFile {
public:
    using RequestHolder = QanZObjContainer<QanYStorageFileAsyncRead>;

    // Hint bits (SetAccessHints).
    static constexpr int32_t kHintRandom = 0x1;
    static constexpr int32_t kHintSmallerReadAhead = 0x2;
    // The head slot keeps a request that starts this close to the file's start.
    static constexpr int64_t kHeadLimit = 65536;
    static constexpr int32_t kAnalyzerBlockSize = 65536;

    // From a path text: the base takes its name and key from it.
    explicit QanYStorageFile(const QanZString* path);
    // From a path specification (copied); the base has no name and no key.
    explicit QanYStorageFile(const QanYPathSpecA* path);
    // Cancels requests in flight and closes; a pending rewrite is dropped.
    ~QanYStorageFile() override;

    // --- Storage slots ------------------------------------------------------------
    int32_t GetStorageType() override;
    // Origin 2 counts from the end, 3 from the position, others from the start.
    // Mode 1 keeps the target in 0..size, the other modes only refuse a
    // negative one; -10604 otherwise and when closed. Adds in 32 bits.
    int16_t SeekImpl(int32_t offset, int32_t origin) override;
    // Low 32 bits of the position; -1 when closed.
    int32_t GetPosImpl() override;
    int16_t Seek64Impl(int64_t offset, int32_t origin) override;
    int64_t GetPos64Impl() override;
    // -10603: the size follows the writes.
    int16_t SetSize(int32_t size) override;
    // The length below 4 GiB, -2 from 4 GiB on, -1 when closed.
    int32_t GetSize() override;
    // Writes at the position; -10601 when not every byte went (the count tells
    // how many did).
    int16_t Write(const void* data, int32_t* count) override;
    // Under the object lock: ReadInternal.
    int16_t Read(void* data, int32_t* count) override;
    // The path text (empty for a storage made from a path specification).
    int16_t GetPathName(QanZString& path) override;
    // The key made at construction; else, for a path specification and a file
    // open for reading, one made from the path, the file's time and size.
    int16_t GetCacheManKey(QanZCacheManKey* key) override;
    int16_t SetReadAhead(int32_t behind, int32_t ahead, int32_t prefetch) override;
    int16_t ResetIOStat() override;
    int16_t SetAnalyzer(AnalyzerHolder analyzer) override;
    int16_t SetAnalyzeMode(int32_t on) override;
    // Stores each statistic whose pointer is not null.
    virtual int16_t GetIOStat(int64_t* readFirst, int64_t* readLast, int64_t* asyncFirst, int64_t* asyncLast);

    // --- Stdio-side slots -------------------------------------------------------
    QanZString GetFileName() override;
    int16_t Create(int32_t mode) override;
    int16_t Delete() override;
    int16_t Open(int32_t mode) override;
    int16_t Close() override;
    int16_t CreateOpen(int32_t mode) override;
    // Origins 0, 1, 2 become 1, 2, 3; others -1.
    int16_t Seek(int32_t offset, int32_t origin) override;
    int16_t Tell(int32_t* position) override;
    // -1 for a negative offset; backwards counts towards the start.
    int16_t Seek64(int64_t offset, int32_t origin, bool backwards = false) override;
    int16_t Tell64(int64_t* position) override;
    int16_t GetLength64(int64_t* length) override;
    bool Exists() override;
    int16_t Rename(QanZFile4html& target) override;
    int16_t Reopen() override;
    bool IsOpen() override;

    // Hint bits; they take effect at the next open.
    int16_t SetAccessHints(int32_t bits);
    // Copies the path specification into out; returns out.
    QanYPathSpecA* GetPathSpec(QanYPathSpecA* out) const;

    // --- Reading (requests and read-ahead) ----------------------------------------
    // Issues a request for [offset, offset + size) into out (offset < 0: the
    // position); 0, or -1 when nothing was issued. The position moves past it.
    int16_t StartAsyncRead(RequestHolder* out, int32_t size, int64_t offset, bool forceService);
    // Issues the read-ahead request into m_next when it pays.
    void ScheduleReadAhead();
    // Trims a wanted range so that it repeats no bytes a slot holds at its ends.
    void SubtractPendingRanges(int64_t* start, int32_t* length);
    // The read path; the caller holds the object lock.
    int16_t ReadInternal(void* data, int32_t* count);

    // Storage files open in the process.
    static QanZInterlockedCounter& GetOpenFileCounter();

    // Switches set by the creator before the open. Nothing is ever mapped:
    // m_useMapping is kept for the creators that set it.
    bool m_useMapping = true;
    bool m_useAsync = false;
    bool m_useThreadService = false;
    QanZSemaphoreX m_lock;
    QanZString m_pathString;
    QanYPathSpecA m_pathSpec;
    int32_t m_accessHints = 0;
    bool m_isOpen = false;
    int64_t m_length = 0;
    int64_t m_position = 0;
    int m_hFile = -1;
    // Serialises in-place reads with the jobs that read the same file.
    QanZSemaphoreX m_ioLock;
    RequestHolder m_current;
    int32_t m_readBehind = 0;
    int32_t m_readAhead = 0;
    RequestHolder m_next;
    int32_t m_prefetch = 0;
    RequestHolder m_previous;
    RequestHolder m_head;
    int32_t m_hits = 0;
    int32_t m_requests = 0;
    int64_t m_readFirst = -1;
    int64_t m_readLast = -1;
    int64_t m_asyncFirst = -1;
    int64_t m_asyncLast = -1;
    bool m_readAheadSet = false;
    AnalyzerHolder m_sharedAnalyzer;
    QanZFileReadAnalizer m_analyzer{kAnalyzerBlockSize};
    bool m_analyzeMode = false;

protected:
    int16_t OpenInternal(int32_t mode, bool create);
    // commit: a pending rewrite is put in place (Close) or dropped (destructor).
    int16_t CloseInternal(bool commit);
    void SetDefaultReadAhead();
    // The name the system opens: the path specification's when it is set,
    // else the path text's.
    std::string GetSystemName() const;
    // Cancels and lets go of every slot's request.
    void DropRequests();
    // Lets go of the requests holding bytes of [offset, offset + size), which a
    // write has made stale.
    void DropRequestsOver(int64_t offset, int64_t size);

    // The rewrite behind modes 2 and 3.
    std::string m_temporaryPath;
    std::string m_targetPath;
    bool m_commitNoReplace = false;
    bool m_writeFailed = false;
};
