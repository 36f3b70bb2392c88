#pragma once
// The real memory of the virtual-memory stores: a pool of equal blocks, the
// stores that share it, and one residency list of every resident block of every
// store, most recently used first. When the pool is used up the least recently
// used unlocked block is evicted, written to its store's data file first when it
// is dirty.
//
// Lock order: a store's lock, then this manager's lock, then the pool's and the
// lists' own locks. Eviction runs under this manager's lock and only tries the
// lock of the evicted block's store; a store that is busy is passed over, and
// the request is tried again once this lock was let go, so that busy stores can
// finish what they are doing.
#include <atomic>
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZList.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qanz/vm/QanZMemBlockPool.h"
#include "qanbasiclibs/qanz/vm/QanZMemVirtual.h"

class QanZMemVirtualManager : public QanZMemBlockPool {
public:
    // How long AllocRealMem waits for busy stores to become evictable (ms).
    static constexpr uint64_t kBusyWaitMs = 1000;

    QanZMemVirtualManager() = default;
    ~QanZMemVirtualManager();

    // A pool of blockCount blocks of blockSize bytes (rounded up to a multiple of
    // 4), block 0 at a multiple of the block size. -10305 when initialised
    // already, -10301 when the pool cannot be set up.
    int16_t Init(int32_t blockSize, int32_t blockCount, QanZMemAlloc* allocator);
    // Deletes every store (their files too) and releases the pool; -10306 when
    // not initialised.
    int16_t Term();
    // A new store set up with QanZMemVirtual::Create; null on failure or while
    // not initialised.
    QanZMemVirtual* NewVirtual(int32_t initialBlocks, const char* baseName, QanZMemVirtualFileIO* io,
                               int32_t growStep, int32_t maxBlocks);
    // A store set up from saved files with QanZMemVirtual::Open.
    QanZMemVirtual* OpenVirtual(const char* baseName, QanZMemVirtualFileIO* io, int32_t growStep,
                                int32_t maxBlocks);
    // Closes (files kept) and deletes a store of this manager: Close's code,
    // -10307 for a store not in the list, -10306 while not initialised.
    int16_t CloseVirtual(QanZMemVirtual* store);
    // The same with Discard (files deleted).
    int16_t DeleteVirtual(QanZMemVirtual* store);
    // A block of real memory: a free pool block, a grown pool's block, or (evict)
    // the memory of an evicted block. Null when none can be had.
    void* AllocRealMem(bool evict);
    // Gives a block back to the pool.
    void FreeRealMem(void* block);
    // Resizes the pool to blocks. -10306 while not initialised; -10323 when a
    // resident block is locked, a store is busy, or the pool cannot be resized.
    int16_t ModifyRealMem(int32_t blocks);

    // Page of an address in the real-memory area: its index, -10307 for an
    // address inside the area that is not the start of a page. Addresses beyond
    // the area give the page count or more.
    int32_t GetPageIndex(uint64_t address);
    // Whole pages in the spill file m_pSpillFile (one fewer with m_ReservePage).
    // The caller holds the store's lock.
    int32_t GetFilePageCount();

    QanZListPtrMT<QanZMemVirtual> m_Virtuals;        // newest first
    QanZListPtrMT<QanZMemVirtualHandle> m_Resident;  // head: most recently used
    int32_t m_PoolGrowStep = 0;                      // 0: the pool never grows
    int32_t m_PoolLimit = 0;                         // largest pool growth may reach
    int32_t m_EvictPos = -1;                         // where the next eviction scan starts
    uint8_t m_Initialized = 0;
    std::atomic<uint8_t> m_PreferClean{0};           // evict clean blocks before writing dirty ones
    QanZSemaphoreX m_Lock;
    QanZMemVirtualFileIO* m_pSpillFile = nullptr;    // file measured by GetFilePageCount
    bool m_ReservePage = false;                      // one page of it is not counted

private:
    friend class QanZMemVirtual;

    // One eviction scan; busy is set when a candidate's store could not be locked.
    void* Evict(bool* busy);
    // Takes h when its store can be locked and it is unlocked, resident and clean
    // (or, unless cleanOnly, written clean now).
    void* TryTake(QanZMemVirtualHandle* h, bool cleanOnly, bool* busy);
    // Removes store from m_Virtuals; false when it is not there.
    bool Unlink(QanZMemVirtual* store);
    int32_t FreeCount() const;
};
