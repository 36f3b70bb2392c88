#pragma once
// Paged block store: a table of equal-size blocks, each held in a block of real
// memory, in a slot of a spill file ("%s.vm0"), or in both. Callers allocate
// blocks by index, share them by reference count, lock them into memory for
// reading or writing and free them; the store decides when a block is written
// out, to which slot, and when the file can shrink. The real memory belongs to a
// QanZMemVirtualManager shared by several stores. "%s.vm1" holds the block table
// of a saved store.
//
// Locking: every operation holds the store's lock (recursive) and may call the
// manager, which takes its own lock; the manager, evicting, only ever tries the
// lock of another store, so the two orders never wait on each other.
#include <atomic>
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZBitArray.h"
#include "qanbasiclibs/qanz/core/QanZList.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/vm/QanZMemVirtualFileIO.h"

class QanZIndexMap;
class QanZMemVirtual;
class QanZMemVirtualManager;

// One block of a store. Its links put it into the manager's residency list while
// it holds real memory.
class QanZMemVirtualHandle : public QanZListElement {
public:
    // m_State
    static constexpr uint8_t kStateEmpty = 0; // no content; never read from or written to the file
    static constexpr uint8_t kStateClean = 1; // the slot, when there is one, holds the content
    static constexpr uint8_t kStateDirty = 2; // the resident copy is newer than the file
    // m_LockMode
    static constexpr uint8_t kUnlocked = 0;
    static constexpr uint8_t kReadLocked = 1;
    static constexpr uint8_t kWriteLocked = 2;

    QanZMemVirtualHandle() = default;
    ~QanZMemVirtualHandle() override = default;

    // No memory, no references, no slot, unlocked, empty; owner set.
    void Reset(QanZMemVirtual* owner);
    // One lock and one write lock fewer: unlocked when no lock remains, else
    // read-locked when no write lock remains.
    void ReleaseWriteLock();

    void* m_pBlock = nullptr;          // real memory, null when not resident
    QanZMemVirtual* m_pOwner = nullptr;
    int32_t m_RefCount = 0;            // 0: the handle is free
    uint32_t m_CheckSum = 0;           // 0: not computed
    int32_t m_Slot = -1;               // slot in the data file, -1 for none
    int16_t m_LockCount = 0;           // read and write locks
    int16_t m_WriteLockCount = 0;      // write locks among them
    uint8_t m_State = kStateEmpty;
    uint8_t m_LockMode = kUnlocked;
    uint8_t m_ReleaseOnUnlock = 0;     // drop the last reference with the last lock
    uint8_t m_UserFlag = 0;
};

class QanZMemVirtual : public QanZListElement {
public:
    using DiskFullCallback = int16_t (*)();

    // Growth step of the data file when m_GrowStep is 0 or less.
    static constexpr int32_t kDefaultFileStep = 128;
    // Table file: format marker, header and record sizes.
    static constexpr int32_t kTableMarker = 1;
    static constexpr int32_t kTableHeaderSize = 8;
    static constexpr int32_t kTableRecordSize = 8;
    // Times the disk-full callback may ask for another attempt of one write.
    static constexpr int32_t kDiskFullRetries = 8;
    // A maintenance pass ends after the read that takes it past this (ms).
    static constexpr uint64_t kMaintenanceBudgetMs = 100;

    explicit QanZMemVirtual(QanZMemVirtualManager* manager);
    // Discard, then the lock and the built-in file I/O.
    ~QanZMemVirtual() override;
    QanZMemVirtual(const QanZMemVirtual&) = delete;
    QanZMemVirtual& operator=(const QanZMemVirtual&) = delete;

    // A new store with initialBlocks blocks (up to the larger of maxBlocks and
    // initialBlocks) and a new data file baseName + ".vm0" through io (null: the
    // built-in file I/O). -10308 when the store is set up already, -10306 when
    // the manager is not, -10302 for a negative count, -10003 without memory,
    // else the file I/O's code.
    int16_t Create(int32_t initialBlocks, const char* baseName, QanZMemVirtualFileIO* io, int32_t growStep,
                   int32_t maxBlocks);
    // A store from a saved table baseName + ".vm1" and its data file ".vm0".
    // -10321 for a table that does not describe a data file of this block size,
    // else as Create.
    int16_t Open(const char* baseName, QanZMemVirtualFileIO* io, int32_t growStep, int32_t maxBlocks);
    // Closes the data file, deletes both files, gives the memory back; 0.
    int16_t Discard();
    // Commit, then the data file is closed (both files stay) and the memory given
    // back; Commit's code, else the close's.
    int16_t Close();

    // The operations that answer a block index answer 32 bits: a store holds
    // more than 32767 blocks.
    // A new block (empty, one reference): its index, or -10316.
    int32_t Alloc();
    // One more reference to a block that has one: its index, else -10302.
    int32_t AddRef(int32_t index);
    // Drops one reference; the last one releases slot and memory (releaseLock:
    // the caller's own lock goes first). A block still locked is released with
    // its last lock.
    int16_t Free(int32_t index, bool releaseLock);
    // The block's memory, resident and read-locked; null for a bad index, a block
    // without references, no memory to be had, or a failed read.
    void* LockRead(int32_t index);
    // Releases one lock taken by LockRead; -10302 for a block not locked.
    int16_t Unlock(int32_t index);
    // The block's memory for writing; a shared block gets a private copy (its
    // content undefined when noCopy). Null as LockRead.
    void* LockWrite(int32_t index, bool noCopy);
    // Releases a write lock. A modified private copy becomes a new block whose
    // index replaces *pIndex; the others keep the old block.
    int16_t UnlockWrite(int32_t* pIndex, void* block, bool modified);
    // Reads a resident, unlocked block from its slot (it may move to a lower slot).
    int16_t ReadBlock(int32_t index);
    int16_t ReadBlock(QanZMemVirtualHandle* handle);
    // Writes a dirty, resident, unlocked block to the lowest free slot below its
    // own, or its own; -1 when the file cannot grow.
    int16_t WriteBlock(int32_t index);
    int16_t WriteBlock(QanZMemVirtualHandle* handle);
    // Writes up to n dirty blocks (n below 0: m_AllocCount); the number written.
    // The first block that cannot be written ends the pass.
    int32_t WriteBack(int32_t n);
    // Loads up to n clean blocks into free real memory (n below 0: as many as
    // there is free memory); the number loaded.
    int32_t Prefetch(int32_t n);
    // A dirty block turns clean without being written and goes first to eviction.
    int16_t MarkClean(int32_t index);
    // XOR of the block's 32-bit words (never 0), cached. compute false: the
    // cached value only; load: a block not resident is read for it.
    uint32_t GetCheckSum(int32_t index, bool compute, bool load);
    // Of two blocks with equal content keeps the one with more references (the
    // second on a tie): its index, -10324 when they differ or cannot be compared.
    int32_t Merge(int32_t indexA, int32_t indexB, bool load, QanZIndexMap* map);
    // Writes every dirty block back, then the table, then flushes the data file:
    // the first failing code (a block that could not be written deletes an older
    // table, as it no longer matches the data file).
    int16_t Commit();
    // Writes the block table (null: the store's own table file).
    int16_t SaveTable(const char* name);
    // Saves the store as baseName + ".vm1" and ".vm0", for Open: the blocks are
    // written back first (a block that cannot be written fails the save), then
    // the table, then the data file is copied. -10322 for the store's own names.
    int16_t SaveAs(const char* baseName);
    // Moves blocks out of the tail of the data file and cuts it; 1 when there is
    // nothing to do.
    int16_t MaintenanceVMFile();
    // Cuts free growth steps off the end of the data file; 1 when nothing can go.
    // Called with the store's lock held; reason labels the call.
    int16_t ShrinkVMFile(int32_t freedSlot, const char* reason);
    bool IsSwappedOut(int32_t index);
    int16_t SetUserFlag(int32_t index, uint8_t flag);
    uint8_t GetUserFlag(int32_t index);
    // One block size at a byte offset of the data file.
    int16_t ReadRaw(void* buffer, uint64_t offset);
    int16_t WriteRaw(const void* buffer, uint64_t offset);
    int16_t FlushFile();
    int16_t ReopenFile();

    int32_t GetBlockSize() const;
    int32_t GetBlockCount() const { return m_BlockCount; }

    QanZMemVirtualFileIO* m_pIO = nullptr; // not owned; null while not set up
    QanZMemVirtualManager* m_pManager = nullptr;
    QanZMemVirtualHandle* m_pHandles = nullptr;
    QanZBitArray m_SlotMap; // set: the data-file slot is in use
    int32_t m_BlockCount = 0;
    int32_t m_Capacity = 0;
    int32_t m_AllocCount = 0;
    int32_t m_AllocHint = 0;
    int32_t m_DirtyCount = 0;
    QanZMemVirtualFileIO m_IO;
    int32_t m_WriteBackPos = 0;
    int32_t m_PrefetchPos = 0;
    int32_t m_GrowStep = 0;
    DiskFullCallback m_pfnDiskFull = nullptr;
    QanZSemaphoreX m_Lock;
    QanZString m_szVM0;
    QanZString m_szVM1;

private:
    bool IsValid(int32_t index) const { return index >= 0 && index < m_BlockCount && m_pHandles; }
    QanZMemVirtualHandle* Referenced(int32_t index);
    int32_t FileStep() const { return m_GrowStep > 0 ? m_GrowStep : kDefaultFileStep; }
    uint64_t SlotOffset(int32_t slot) const;
    int16_t SetNames(const char* baseName);
    int16_t AllocTable(int32_t capacity);
    // Gives every resident block back and deletes the table.
    void ReleaseTable();
    // Real memory and, for a block with content in a slot, its content; the
    // handle goes to the head of the residency list. The read's code on failure.
    int16_t BringIn(QanZMemVirtualHandle* h);
    // Writes back every dirty block: 0, or the first failing code.
    int16_t WriteBackAll();
    void ToHead(QanZMemVirtualHandle* h);
    void ToColdEnd(QanZMemVirtualHandle* h);
    void Unlist(QanZMemVirtualHandle* h);
    void MakeDirty(QanZMemVirtualHandle* h);
    // Moves the handle's content from its slot to slot to (bits and handle).
    void MoveSlot(QanZMemVirtualHandle* h, int32_t to);
    int16_t ReleaseLast(int32_t index);
    int16_t ReadTable(QanZMemVirtualFileIO& table, int32_t growStep, int32_t maxBlocks);
};
