#include "qanbasiclibs/qany/storage/QanYStorageFile2.h"

#include <new>

QanYStorageFile2::QanYStorageFile2(const QanZString* path, ManagerHolder* manager, const QanZString* callerName)
    : QanZStorageFile(path)
{
    Init(manager, callerName);
    m_inner.Reset(new (std::nothrow) QanYStorageFile(path));
}

QanYStorageFile2::QanYStorageFile2(const QanYPathSpecA* path, ManagerHolder* manager, const QanZString* callerName)
    : QanZStorageFile(nullptr)
{
    Init(manager, callerName);
    m_inner.Reset(new (std::nothrow) QanYStorageFile(path));
}

void QanYStorageFile2::Init(ManagerHolder* manager, const QanZString* callerName)
{
    if (manager)
        m_manager = *manager;
    if (callerName)
        m_callerName.Reset(new (std::nothrow) QanZString(*callerName));
}

QanYPathSpecA* QanYStorageFile2::GetPathSpec(QanYPathSpecA* out) const
{
    if (!out)
        return out;
    if (m_inner.Get())
        m_inner->GetPathSpec(out);
    else
        out->Assign(QanYPathSpecA());
    return out;
}

QanYStorageFile2::~QanYStorageFile2()
{
    if (m_isOpen && m_closeOnDestroy)
        Close();
    UnregisterAccess(&m_accessElm);
    UnregisterAccess(&m_withdraw);
}

// --- Registration ---------------------------------------------------------------------------

bool QanYStorageFile2::RegisterAccess(const char* title, bool withFileName, QanZObjContainer<QanZFileAccessElm>* out)
{
    out->Set(nullptr, 0);
    if (!m_manager.Get())
        return true;
    QanZString text(title);
    if (withFileName && m_inner.Get() && m_inner->m_pathSpec.IsSet()) {
        text += " - ";
        text += m_inner->m_pathSpec.GetFileName().GetText();
    }
    if (m_callerName.Get()) {
        text += " <= ";
        text += m_callerName->GetText();
    }
    auto* element = new (std::nothrow) QanZFileAccessElm(text, 0, this);
    if (!element)
        return false;
    out->Set(element, sizeof(QanZFileAccessElm));
    if (!m_manager->Register(*out)) {
        out->Set(nullptr, 0);
        return false;
    }
    return true;
}

void QanYStorageFile2::UnregisterAccess(QanZObjContainer<QanZFileAccessElm>* holder)
{
    if (!holder->Get())
        return;
    if (m_manager.Get())
        m_manager->Remove(*holder);
    else
        holder->Get()->DetachAccessObj();
    holder->Set(nullptr, 0);
}

int16_t QanYStorageFile2::BeginAccess()
{
    if (m_manager.Get() && m_manager->IsReleaseRequired()) {
        ReleaseHandle();
        return 1;
    }
    m_accessLock.ExLock(QANZ_HERE);
    return 0;
}

void QanYStorageFile2::EndAccess()
{
    QanZObjContainer<QanZFileAccessElm> withdraw;
    withdraw = m_withdraw;
    m_withdraw.Set(nullptr, 0);
    m_accessLock.ExUnlock();
    UnregisterAccess(&withdraw);
}

bool QanYStorageFile2::SuspendedPosition(int64_t* position) const
{
    if (!m_pendingSeek.Get()) {
        *position = m_savedPosition;
        return true;
    }
    if (m_pendingSeek->m_Origin == kSeekBegin) {
        *position = m_pendingSeek->m_Offset;
        return true;
    }
    return false;
}

int16_t QanYStorageFile2::ReopenInternal(int32_t position)
{
    QanZSemaphoreX::ScopedExLock lock(&m_accessLock, QANZ_HERE);
    if (!m_suspended)
        return -1;
    QanZObjContainer<QanZFileAccessElm> element;
    int16_t result = 1;
    if (RegisterAccess("QanYStorageFile2::ReopenInternal()", false, &element)) {
        // A file being written comes back with what it holds: opening it in write
        // mode again would cut it.
        const int32_t mode = m_OpenMode == kModeWrite ? kModeReadWrite : m_OpenMode;
        result = m_inner.Get() ? m_inner->Open(mode) : -1;
        if (result == 0) {
            if (position != -1)
                result = m_inner->SeekImpl(position, kSeekBegin);
            else if (m_pendingSeek.Get())
                result = m_inner->SeekImpl(m_pendingSeek->m_Offset, m_pendingSeek->m_Origin);
            else
                result = m_inner->SeekImpl(m_savedPosition, kSeekBegin);
            m_pendingSeek.Reset(nullptr);
            m_suspended = false;
            m_savedPosition = -1;
            m_accessElm = element;
        } else {
            m_withdraw = element;
        }
    }
    m_reopenError = result;
    return result;
}

// --- Open and close ---------------------------------------------------------------------------

int16_t QanYStorageFile2::OpenAs(Which which, int32_t mode)
{
    static const char* const kTitles[] = {"QanYStorageFile2::Create()", "QanYStorageFile2::Open()",
                                          "QanYStorageFile2::CreateOpen()"};
    QanZObjContainer<QanZFileAccessElm> element;
    int16_t result = 0;
    {
        QanZSemaphoreX::ScopedExLock lock(&m_accessLock, QANZ_HERE);
        if (m_isOpen)
            return -1;
        if (!m_inner.Get())
            return -1;
        if (!RegisterAccess(kTitles[static_cast<int>(which)], which == Which::kOpen, &element))
            return 1;
        switch (which) {
        case Which::kCreate:
            result = m_inner->Create(mode);
            break;
        case Which::kOpen:
            result = m_inner->Open(mode);
            break;
        case Which::kCreateOpen:
            result = m_inner->CreateOpen(mode);
            break;
        }
        if (result == 0) {
            m_isOpen = true;
            m_OpenMode = mode;
            m_suspended = false;
            m_savedPosition = -1;
            m_reopenError = 0;
            m_pendingSeek.Reset(nullptr);
            m_accessElm = element;
            return 0;
        }
    }
    UnregisterAccess(&element);
    return result;
}

int16_t QanYStorageFile2::Create(int32_t mode)
{
    return OpenAs(Which::kCreate, mode);
}

int16_t QanYStorageFile2::Open(int32_t mode)
{
    return OpenAs(Which::kOpen, mode);
}

int16_t QanYStorageFile2::CreateOpen(int32_t mode)
{
    return OpenAs(Which::kCreateOpen, mode);
}

int16_t QanYStorageFile2::Close()
{
    int16_t result = 0;
    {
        QanZSemaphoreX::ScopedExLock lock(&m_accessLock, QANZ_HERE);
        if (!m_isOpen)
            return -1;
        if (!m_suspended && m_inner.Get())
            result = m_inner->Close();
        m_isOpen = false;
        m_OpenMode = 0;
        m_reopenError = 0;
        // A later open starts afresh, not from the state of this one.
        m_suspended = false;
        m_savedPosition = -1;
        m_pendingSeek.Reset(nullptr);
    }
    UnregisterAccess(&m_accessElm);
    UnregisterAccess(&m_withdraw);
    return result;
}

int16_t QanYStorageFile2::ReleaseHandle()
{
    int16_t result = -1;
    QanZObjContainer<QanZFileAccessElm> withdraw;
    {
        QanZSemaphoreX::ScopedExLock lock(&m_accessLock, QANZ_HERE);
        if (!m_isOpen || m_suspended || !m_inner.Get())
            return -1;
        m_suspended = true;
        m_savedPosition = m_inner->GetPosImpl();
        result = m_inner->Close();
        withdraw = m_accessElm;
        m_accessElm.Set(nullptr, 0);
    }
    // Callers never hold the access lock here: the manager's lock is not taken
    // under it.
    UnregisterAccess(&withdraw);
    return result;
}

bool QanYStorageFile2::ReleaseAccess()
{
    bool release = false;
    {
        QanZSemaphoreX::ScopedExLock lock(&m_accessLock, QANZ_HERE);
        release = m_isOpen && !m_suspended;
    }
    if (release)
        ReleaseHandle();
    return IsSuspended();
}

bool QanYStorageFile2::IsSuspended()
{
    QanZSemaphoreX::ScopedExLock lock(&m_accessLock, QANZ_HERE);
    return m_suspended;
}

// --- Forwarded operations ---------------------------------------------------------------------

int32_t QanYStorageFile2::GetStorageType()
{
    return kTypeWindowsFile2;
}

int16_t QanYStorageFile2::SeekImpl(int32_t offset, int32_t origin)
{
    if (!m_isOpen)
        return -1;
    if (m_reopenError != 0)
        return m_reopenError;
    if (BeginAccess() != 0)
        return 1;
    int16_t result;
    if (!m_suspended) {
        result = m_inner->SeekImpl(offset, origin);
    } else {
        int64_t base = 0;
        if (origin == kSeekCurrent && SuspendedPosition(&base)) {
            // Recorded as the absolute target: after the reopen the file stands
            // at 0, not where the user left it.
            origin = kSeekBegin;
            offset = static_cast<int32_t>(base + offset);
        }
        if (origin == kSeekCurrent) {
            result = ReopenInternal(-1);
            if (result == 0)
                result = m_inner->SeekImpl(offset, origin);
        } else {
            auto* marker = new (std::nothrow) QanYStorageSetMarkerElm;
            if (marker) {
                marker->m_Offset = offset;
                marker->m_Origin = origin;
            }
            m_pendingSeek.Reset(marker);
            result = marker ? 0 : -1;
        }
    }
    EndAccess();
    return result;
}

int32_t QanYStorageFile2::GetPosImpl()
{
    if (!m_isOpen)
        return -1;
    if (m_reopenError != 0)
        return kPosReopenFailed;
    if (BeginAccess() != 0)
        return kPosReleased;
    int32_t position;
    int64_t suspended = 0;
    if (!m_suspended)
        position = m_inner->GetPosImpl();
    else if (SuspendedPosition(&suspended))
        position = static_cast<int32_t>(suspended);
    else
        position = ReopenInternal(-1) == 0 ? m_inner->GetPosImpl() : kPosReopenFailed;
    EndAccess();
    return position;
}

int16_t QanYStorageFile2::Seek64Impl(int64_t, int32_t)
{
    return -1;
}

int64_t QanYStorageFile2::GetPos64Impl()
{
    return -1;
}

template <class Call>
int16_t QanYStorageFile2::ForwardCall(Call call)
{
    if (!m_isOpen)
        return -1;
    if (m_reopenError != 0)
        return m_reopenError;
    if (BeginAccess() != 0)
        return 1;
    int16_t result = 0;
    if (!m_suspended || (result = ReopenInternal(-1)) == 0)
        result = call();
    EndAccess();
    return result;
}

template <class Transfer>
int16_t QanYStorageFile2::ForwardTransfer(int32_t* count, Transfer transfer)
{
    const int32_t wanted = count ? *count : 0;
    if (count)
        *count = 0;
    if (!m_isOpen)
        return -1;
    if (BeginAccess() != 0)
        return 1;
    int16_t result;
    if (!m_suspended && m_reopenError != 0) {
        result = m_reopenError;
    } else if (m_suspended && (result = ReopenInternal(-1)) != 0) {
        // The reopen is tried again at the next write or read.
    } else {
        int32_t n = wanted;
        result = transfer(&n);
        if (count)
            *count = n;
    }
    EndAccess();
    return result;
}

int16_t QanYStorageFile2::SetSize(int32_t size)
{
    return ForwardCall([&] { return m_inner->SetSize(size); });
}

int32_t QanYStorageFile2::GetSize()
{
    if (!m_isOpen)
        return -1;
    if (m_reopenError != 0)
        return kPosReopenFailed;
    if (BeginAccess() != 0)
        return kPosReleased;
    int32_t size = -1;
    if (!m_suspended || ReopenInternal(-1) == 0)
        size = m_inner->GetSize();
    EndAccess();
    return size;
}

int16_t QanYStorageFile2::Write(const void* data, int32_t* count)
{
    return ForwardTransfer(count, [&](int32_t* n) { return m_inner->Write(data, n); });
}

int16_t QanYStorageFile2::Read(void* data, int32_t* count)
{
    return ForwardTransfer(count, [&](int32_t* n) { return m_inner->Read(data, n); });
}

int16_t QanYStorageFile2::Flush()
{
    if (!m_isOpen)
        return -1;
    if (m_reopenError != 0)
        return m_reopenError;
    if (BeginAccess() != 0)
        return 1;
    const int16_t result = m_suspended ? 0 : m_inner->Flush();
    EndAccess();
    return result;
}

int16_t QanYStorageFile2::SetLength64(int64_t length)
{
    return ForwardCall([&] { return m_inner->SetLength64(length); });
}

int16_t QanYStorageFile2::GetLength64(int64_t* length)
{
    return ForwardCall([&] { return m_inner->GetLength64(length); });
}

int16_t QanYStorageFile2::GetPathName(QanZString& path)
{
    if (!m_isOpen)
        return -1;
    int16_t result;
    m_accessLock.ExLock(QANZ_HERE);
    if (m_suspended)
        result = ReopenInternal(-1);
    else
        result = m_reopenError;
    if (result == 0)
        result = m_inner->GetPathName(path);
    EndAccess();
    return result;
}

int16_t QanYStorageFile2::GetCacheManKey(QanZCacheManKey* key)
{
    return m_inner.Get() ? m_inner->GetCacheManKey(key) : -1;
}

QanZString QanYStorageFile2::GetFileName()
{
    return m_inner.Get() ? m_inner->GetFileName() : QanZString();
}

int32_t QanYStorageFile2::GetOpenMode()
{
    return m_OpenMode;
}

bool QanYStorageFile2::IsOpen()
{
    return m_isOpen;
}
