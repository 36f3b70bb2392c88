#pragma once
// A storage that owns a storage file and forwards every operation to it, and can
// give up the file's handle while it stays open for its user: the next access
// opens the file again and restores the position. A file-access manager, when
// one is attached, asks for the release to limit the handles held at once.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZObjContainer.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qanz/core/QanZStDeleter.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qany/storage/QanYStorageFile.h"
#include "qanbasiclibs/qany/storage/QanZFileAccessManager.h"

// A seek recorded while the file is released.
struct QanYStorageSetMarkerElm {
    int32_t m_Offset = 0;
    int32_t m_Origin = 0;
};

class QanYStorageFile2 : public QanZStorageFile, public QanZFileAccessObj {
public:
    using ManagerHolder = QanZObjContainer<QanZFileAccessManager>;

    // Answers of the position and size queries for a handle released at the
    // start of the access, and for a stored reopen error.
    static constexpr int32_t kPosReleased = -3;
    static constexpr int32_t kPosReopenFailed = -2;

    // From a path text; the manager and the caller name (shown in the access
    // titles) may be null.
    QanYStorageFile2(const QanZString* path, ManagerHolder* manager, const QanZString* callerName);
    // From a path specification; the base gets no name.
    QanYStorageFile2(const QanYPathSpecA* path, ManagerHolder* manager, const QanZString* callerName);
    ~QanYStorageFile2() override;

    // --- Storage slots ------------------------------------------------------------
    int32_t GetStorageType() override;
    int16_t SeekImpl(int32_t offset, int32_t origin) override;
    int32_t GetPosImpl() override;
    // 32-bit positions only.
    int16_t Seek64Impl(int64_t offset, int32_t origin) override;
    int64_t GetPos64Impl() override;
    int16_t SetSize(int32_t size) override;
    int32_t GetSize() override;
    int16_t Write(const void* data, int32_t* count) override;
    int16_t Read(void* data, int32_t* count) override;
    int16_t Flush() override;
    // Gives up the inner file's handle, keeping its position.
    int16_t ReleaseHandle() override;
    int16_t GetPathName(QanZString& path) override;
    // The inner storage's, without lock or reopen.
    int16_t GetCacheManKey(QanZCacheManKey* key) override;

    // --- Stdio-side slots -------------------------------------------------------
    QanZString GetFileName() override;
    int32_t GetOpenMode() override;
    // 0, the inner error, -1 when open already, 1 when the manager refuses.
    int16_t Create(int32_t mode) override;
    int16_t Open(int32_t mode) override;
    int16_t Close() override;
    int16_t CreateOpen(int32_t mode) override;
    int16_t SetLength64(int64_t length) override;
    int16_t GetLength64(int64_t* length) override;
    bool IsOpen() override;

    // Asked by the manager: releases the handle when open; true when released.
    bool ReleaseAccess() override;
    bool IsSuspended();
    // A copy of the inner storage's path specification (unset without one).
    QanYPathSpecA* GetPathSpec(QanYPathSpecA* out) const;

    QanZStDeleter<QanYStorageFile> m_inner;
    QanZStDeleter<QanYStorageSetMarkerElm> m_pendingSeek;
    bool m_isOpen = false;
    bool m_suspended = false;
    int32_t m_savedPosition = -1;
    int16_t m_reopenError = 0;
    QanZSemaphoreX m_accessLock;
    QanZStDeleter<QanZString> m_callerName;
    bool m_closeOnDestroy = true;
    ManagerHolder m_manager;
    QanZObjContainer<QanZFileAccessElm> m_accessElm;

private:
    void Init(ManagerHolder* manager, const QanZString* callerName);
    enum class Which { kCreate, kOpen, kCreateOpen };
    int16_t OpenAs(Which which, int32_t mode);
    // Registers an element titled title (plus the caller name); false when the
    // manager refuses. Without a manager the holder stays empty and it is true.
    bool RegisterAccess(const char* title, bool withFileName, QanZObjContainer<QanZFileAccessElm>* out);
    // Withdraws holder's element from the manager; never under m_accessLock.
    void UnregisterAccess(QanZObjContainer<QanZFileAccessElm>* holder);
    int16_t ReopenInternal(int32_t position);
    // 1 when the manager asks for the handle (released now); otherwise takes
    // m_accessLock and answers 0.
    int16_t BeginAccess();
    // Releases m_accessLock and then withdraws registrations left for later.
    void EndAccess();
    // The logical position while suspended; false when it needs the file.
    bool SuspendedPosition(int64_t* position) const;
    // One call of the inner storage for a result code: -1 when not open, the
    // failed reopen's code, 1 when the handle was released; reopens a suspended
    // file first.
    template <class Call>
    int16_t ForwardCall(Call call);
    // A read or write of *count bytes through the inner storage; *count is set
    // to what was moved (0 on failure). A failed reopen is tried again next time.
    template <class Transfer>
    int16_t ForwardTransfer(int32_t* count, Transfer transfer);

    // A registration to withdraw once m_accessLock is no longer held.
    QanZObjContainer<QanZFileAccessElm> m_withdraw;
};
