#include "qanbasiclibs/qanz/vm/QanZMemVirtualManager.h"

#include <new>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZResultCodes.h"
#include "qanbasiclibs/qanz/core/QanZTime.h"

namespace {

// Store locks taken with TryExLock, let go together.
class TriedLocks {
public:
    ~TriedLocks() { ReleaseAll(); }
    bool Contains(const QanZMemVirtual* store) const
    {
        for (const QanZMemVirtual* s : m_Stores)
            if (s == store)
                return true;
        return false;
    }
    // False when the store is busy or the list cannot grow.
    bool Try(QanZMemVirtual* store)
    {
        try {
            m_Stores.reserve(m_Stores.size() + 1);
        } catch (const std::bad_alloc&) {
            return false;
        }
        if (!store->m_Lock.TryExLock(QANZ_HERE))
            return false;
        m_Stores.push_back(store);
        return true;
    }
    void ReleaseAll()
    {
        for (QanZMemVirtual* s : m_Stores)
            s->m_Lock.ExUnlock();
        m_Stores.clear();
    }

private:
    std::vector<QanZMemVirtual*> m_Stores;
};

} // namespace

QanZMemVirtualManager::~QanZMemVirtualManager()
{
    if (m_Initialized)
        Term();
}

int16_t QanZMemVirtualManager::Init(int32_t blockSize, int32_t blockCount, QanZMemAlloc* allocator)
{
    QanZSemaphoreX::ScopedExLock lock(&m_Lock, QANZ_HERE);
    if (m_Initialized)
        return kErrVmInitialized;
    const int16_t result = Create(blockSize, blockCount, allocator, true);
    if (result != 0)
        return result;
    m_PreferClean.store(0, std::memory_order_relaxed);
    m_PoolGrowStep = 0;
    m_PoolLimit = 0;
    m_EvictPos = -1;
    m_Initialized = 1;
    return 0;
}

int16_t QanZMemVirtualManager::Term()
{
    {
        QanZSemaphoreX::ScopedExLock lock(&m_Lock, QANZ_HERE);
        if (!m_Initialized)
            return kErrVmNotInitialized;
        // No new stores and no memory from here on; the stores still give theirs back.
        m_Initialized = 0;
    }
    // Each store is taken out under the lock and discarded outside it: a store's
    // operations take its lock before this one.
    for (;;) {
        QanZMemVirtual* store = nullptr;
        {
            QanZSemaphoreX::ScopedExLock lock(&m_Lock, QANZ_HERE);
            store = m_Virtuals.GetCount() > 0 ? m_Virtuals.GetAt(m_Virtuals.GetCount() - 1) : nullptr;
            if (store)
                m_Virtuals.Remove(store);
        }
        if (!store)
            break;
        store->Discard();
        delete store;
    }
    QanZSemaphoreX::ScopedExLock lock(&m_Lock, QANZ_HERE);
    Release();
    return 0;
}

QanZMemVirtual* QanZMemVirtualManager::NewVirtual(int32_t initialBlocks, const char* baseName,
                                                  QanZMemVirtualFileIO* io, int32_t growStep, int32_t maxBlocks)
{
    {
        QanZSemaphoreX::ScopedExLock lock(&m_Lock, QANZ_HERE);
        if (!m_Initialized)
            return nullptr;
    }
    auto* store = new (std::nothrow) QanZMemVirtual(this);
    if (!store)
        return nullptr;
    if (store->Create(initialBlocks, baseName, io, growStep, maxBlocks) != 0) {
        delete store;
        return nullptr;
    }
    QanZSemaphoreX::ScopedExLock lock(&m_Lock, QANZ_HERE);
    m_Virtuals.InsTop(store);
    return store;
}

QanZMemVirtual* QanZMemVirtualManager::OpenVirtual(const char* baseName, QanZMemVirtualFileIO* io, int32_t growStep,
                                                   int32_t maxBlocks)
{
    {
        QanZSemaphoreX::ScopedExLock lock(&m_Lock, QANZ_HERE);
        if (!m_Initialized)
            return nullptr;
    }
    auto* store = new (std::nothrow) QanZMemVirtual(this);
    if (!store)
        return nullptr;
    if (store->Open(baseName, io, growStep, maxBlocks) != 0) {
        delete store;
        return nullptr;
    }
    QanZSemaphoreX::ScopedExLock lock(&m_Lock, QANZ_HERE);
    m_Virtuals.InsTop(store);
    return store;
}

bool QanZMemVirtualManager::Unlink(QanZMemVirtual* store)
{
    return m_Virtuals.RemoveIfListed(store);
}

int16_t QanZMemVirtualManager::CloseVirtual(QanZMemVirtual* store)
{
    {
        QanZSemaphoreX::ScopedExLock lock(&m_Lock, QANZ_HERE);
        if (!m_Initialized)
            return kErrVmNotInitialized;
        if (!store || !Unlink(store))
            return kErrVmNotFound;
    }
    const int16_t result = store->Close();
    delete store;
    return result;
}

int16_t QanZMemVirtualManager::DeleteVirtual(QanZMemVirtual* store)
{
    {
        QanZSemaphoreX::ScopedExLock lock(&m_Lock, QANZ_HERE);
        if (!m_Initialized)
            return kErrVmNotInitialized;
        if (!store || !Unlink(store))
            return kErrVmNotFound;
    }
    const int16_t result = store->Discard();
    delete store;
    return result;
}

int32_t QanZMemVirtualManager::FreeCount() const
{
    QanZSemaphoreX::ScopedExLock lock(&m_PoolLock, QANZ_HERE);
    return m_BlockCount - m_UsedCount;
}

void* QanZMemVirtualManager::TryTake(QanZMemVirtualHandle* h, bool cleanOnly, bool* busy)
{
    // The handle's table lives while this manager's lock is held (a store gives
    // its handles up under it), so its owner can be read; the owner's lock then
    // guards everything else about it.
    QanZMemVirtual* owner = h->m_pOwner;
    if (!owner->m_Lock.TryExLock(QANZ_HERE)) {
        *busy = true;
        return nullptr;
    }
    void* memory = nullptr;
    if (h->m_List == &m_Resident && h->m_pBlock && h->m_LockMode == QanZMemVirtualHandle::kUnlocked) {
        bool take = h->m_State == QanZMemVirtualHandle::kStateClean;
        if (!take && !cleanOnly)
            take = owner->WriteBlock(h) == 0;
        if (take) {
            m_Resident.Remove(h);
            memory = h->m_pBlock;
            h->m_pBlock = nullptr;
        }
    }
    owner->m_Lock.ExUnlock();
    return memory;
}

void* QanZMemVirtualManager::Evict(bool* busy)
{
    const int32_t n = m_Resident.GetCount();
    if (n <= 0)
        return nullptr;
    const bool prefer = m_PreferClean.load(std::memory_order_relaxed) != 0;
    if (m_EvictPos >= 0 && m_EvictPos < n && prefer) {
        if (QanZMemVirtualHandle* tail = m_Resident.GetAt(n - 1)) {
            if (void* memory = TryTake(tail, true, busy)) {
                m_EvictPos = n - 1;
                return memory;
            }
        }
    } else {
        m_EvictPos = n - 1;
    }
    int32_t s = m_EvictPos;
    bool preferClean = prefer;
    if (s < 2 * n / 3) {
        preferClean = false;
        s = n - 1;
    }
    // Positions may shift while other stores move their handles; a handle seen
    // twice or missed only changes which block goes.
    for (int32_t pos = s; pos >= 0; --pos) {
        QanZMemVirtualHandle* h = m_Resident.GetAt(pos);
        if (!h)
            continue;
        if (void* memory = TryTake(h, preferClean, busy)) {
            m_EvictPos = pos;
            return memory;
        }
    }
    if (preferClean) {
        for (int32_t pos = n - 1; pos >= 0; --pos) {
            QanZMemVirtualHandle* h = m_Resident.GetAt(pos);
            if (!h)
                continue;
            if (void* memory = TryTake(h, false, busy))
                return memory;
        }
    }
    return nullptr;
}

void* QanZMemVirtualManager::AllocRealMem(bool evict)
{
    const uint64_t start = QanZGetTickCount();
    for (int32_t round = 0;; ++round) {
        bool busy = false;
        {
            QanZSemaphoreX::ScopedExLock lock(&m_Lock, QANZ_HERE);
            if (!m_Initialized)
                return nullptr;
            if (void* block = AllocBlock())
                return block;
            if (m_PoolGrowStep > 0 && HasRoom(m_PoolGrowStep)) {
                const int32_t cur = m_BlockCount;
                const int32_t avail = Available();
                if (avail > 0 && avail < m_PoolLimit)
                    m_PoolLimit = avail;
                int64_t target = static_cast<int64_t>(cur) + m_PoolGrowStep;
                if (target < 1)
                    target = 1;
                if (target > m_PoolLimit)
                    target = m_PoolLimit;
                if (target > cur && ModifyRealMem(static_cast<int32_t>(target)) == 0) {
                    if (void* block = AllocBlock())
                        return block;
                }
            }
            if (!evict)
                return nullptr;
            if (void* block = Evict(&busy))
                return block;
        }
        // Blocks of stores that were busy may be evictable once those stores are
        // done; their threads need this manager's lock to get there.
        if (!busy)
            return nullptr;
        const uint64_t now = QanZGetTickCount();
        if (now < start || now - start > kBusyWaitMs)
            return nullptr;
        QanZSemaphoreX::SleepOrYield(round < 16 ? 0 : 1);
    }
}

void QanZMemVirtualManager::FreeRealMem(void* block)
{
    QanZSemaphoreX::ScopedExLock lock(&m_Lock, QANZ_HERE);
    FreeBlock(block);
}

int16_t QanZMemVirtualManager::ModifyRealMem(int32_t blocks)
{
    QanZSemaphoreX::ScopedExLock lock(&m_Lock, QANZ_HERE);
    if (!m_Initialized)
        return kErrVmNotInitialized;
    const bool moves = IsHeapAllocator();
    const bool shrinking = blocks < m_BlockCount;
    TriedLocks stores;
    // Held from the last check to the end, so that no handle enters the list
    // unseen; the list is then walked with the plain list's operations.
    struct ListHold {
        QanZSemaphoreX* m_Held = nullptr;
        ~ListHold()
        {
            if (m_Held)
                m_Held->Release();
        }
    } listHold;
    QanZList& resident = m_Resident;
    if (moves || shrinking) {
        // Every store with resident blocks is held while its blocks are looked
        // at, written or moved; a busy one makes the resize fail rather than wait
        // (its thread may be waiting for this manager's lock).
        for (;;) {
            const int32_t count = m_Resident.GetCount();
            for (int32_t i = 0; i < count; ++i) {
                QanZMemVirtualHandle* h = m_Resident.GetAt(i);
                if (h && !stores.Contains(h->m_pOwner) && !stores.Try(h->m_pOwner))
                    return kErrVmBusy;
            }
            m_Resident.m_MTLock.Lock(QANZ_HERE);
            bool complete = true;
            for (int32_t i = 0; i < resident.GetCount() && complete; ++i)
                complete = stores.Contains(static_cast<QanZMemVirtualHandle*>(resident.GetAt(i))->m_pOwner);
            if (complete)
                break;
            m_Resident.m_MTLock.Release();
        }
        listHold.m_Held = &m_Resident.m_MTLock;
        const int32_t n = resident.GetCount();
        for (int32_t i = 0; i < n; ++i) {
            if (static_cast<QanZMemVirtualHandle*>(resident.GetAt(i))->m_LockMode != QanZMemVirtualHandle::kUnlocked)
                return kErrVmBusy;
        }
        // A block outside the list (a private copy, or one on its way in) could
        // not be carried over when the area moves.
        if (moves && GetUsedCount() != n)
            return kErrVmBusy;
        if (shrinking) {
            for (int32_t i = n - 1; i >= 0; --i) {
                auto* h = static_cast<QanZMemVirtualHandle*>(resident.GetAt(i));
                const int32_t k = GetPageIndex(reinterpret_cast<uintptr_t>(h->m_pBlock));
                if (k < 0)
                    return static_cast<int16_t>(k);
                if (k < blocks)
                    continue;
                if (h->m_State == QanZMemVirtualHandle::kStateDirty) {
                    const int16_t written = h->m_pOwner->WriteBlock(h);
                    if (written != 0)
                        return written;
                }
                resident.Remove(h);
                FreeBlock(h->m_pBlock);
                h->m_pBlock = nullptr;
            }
        }
    }
    const int16_t result = Resize(blocks);
    if (result < 0)
        return result;
    if (result == 1) {
        // Only reached with the list held: a moving allocator always takes the
        // branch above.
        for (QanZListElement* e = resident.m_Top.m_Next; e != &resident.m_Top; e = e->m_Next) {
            auto* h = static_cast<QanZMemVirtualHandle*>(e);
            h->m_pBlock = TranslatePointer(h->m_pBlock);
        }
    }
    return 0;
}

int32_t QanZMemVirtualManager::GetPageIndex(uint64_t address)
{
    QanZSemaphoreX::ScopedExLock lock(&m_Lock, QANZ_HERE);
    if (m_BlockSize <= 0)
        return kErrVmNotInitialized;
    const uint64_t offset = address - reinterpret_cast<uintptr_t>(m_pAlignedBase);
    const uint64_t index = offset / static_cast<uint64_t>(m_BlockSize);
    // Beyond the area (or below it, where the difference wraps) the index only
    // has to reach the page count.
    if (index >= static_cast<uint64_t>(m_BlockCount))
        return index > static_cast<uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(index);
    if (index * static_cast<uint64_t>(m_BlockSize) != offset)
        return kErrVmNotFound;
    return static_cast<int32_t>(index);
}

int32_t QanZMemVirtualManager::GetFilePageCount()
{
    if (!m_pSpillFile || m_BlockSize <= 0)
        return 0;
    const uint64_t size = m_pSpillFile->GetSize();
    if (size == 0 || size > static_cast<uint64_t>(INT64_MAX))
        return 0;
    uint64_t pages = size / static_cast<uint64_t>(m_BlockSize);
    if (pages > static_cast<uint64_t>(INT32_MAX))
        pages = INT32_MAX;
    if (m_ReservePage && pages > 0)
        --pages;
    return static_cast<int32_t>(pages);
}
