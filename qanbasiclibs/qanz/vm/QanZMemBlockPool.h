#pragma once
// The real memory of the virtual-memory stores: one reservation cut into equal
// blocks, handed out and taken back through a bit array of used blocks. It can
// grow or shrink; when that moves the area, TranslatePointer carries the users'
// block addresses over.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZBitArray.h"
#include "qanbasiclibs/qanz/core/QanZMemAlloc.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"

class QanZMemBlockPool {
public:
    // Free bytes that HasRoom keeps for everything else (100 MiB).
    static constexpr int64_t kHeadroomBytes = 104857600;

    QanZMemBlockPool() = default;
    ~QanZMemBlockPool();
    QanZMemBlockPool(const QanZMemBlockPool&) = delete;
    QanZMemBlockPool& operator=(const QanZMemBlockPool&) = delete;

    // Reserves count blocks of size bytes (rounded up to a multiple of 4) through
    // allocator (null: the embedded heap allocator). Aligned: one block more is
    // reserved and block 0 starts at a multiple of the block size. -10301 when
    // the pool holds a reservation, for a size or count of 0 or less, or when
    // reservation or bit array fail (the pool is then released).
    int16_t Create(int32_t blockSize, int32_t blockCount, QanZMemAlloc* allocator, bool aligned);
    // A free block, committed; null when every block is in use.
    void* AllocBlock();
    // Gives a block back; null, foreign addresses and free blocks are ignored.
    void FreeBlock(void* block);
    // -10306 without a reservation; -10323 when a used block lies at newCount or
    // beyond, or the allocator cannot resize. 1 when the area moved while blocks
    // were in use (their addresses go through TranslatePointer), else 0.
    int16_t Resize(int32_t newCount);
    // An address of the area before its last move, moved to the area now.
    void* TranslatePointer(void* address) const;
    // Returns the reservation; the pool is empty afterwards.
    void Release();
    // True for the heap allocator, whose blocks may move on resize.
    bool IsHeapAllocator();
    // Whether the allocator can spare n more blocks and keep 100 MiB free; true
    // without an allocator or when it cannot tell.
    bool HasRoom(int32_t n);
    // Blocks the allocator can still give (one fewer when aligned); 0 when it
    // cannot tell or without an allocator.
    int32_t Available();

    int32_t GetBlockSize() const { return m_BlockSize; }
    int32_t GetBlockCount() const { return m_BlockCount; }
    int32_t GetUsedCount() const;
    uint8_t* GetAlignedBase() const { return m_pAlignedBase; }

    mutable QanZSemaphoreX m_PoolLock;
    uint8_t* m_pBase = nullptr;        // as the allocator returned it
    uint8_t* m_pAlignedBase = nullptr; // block 0
    int32_t m_BlockSize = 0;
    int32_t m_BlockCount = 0;
    int32_t m_UsedCount = 0;
    int32_t m_NextFree = 0;
    QanZBitArray m_Used;
    QanZMemAlloc* m_pAllocator = nullptr; // not owned
    QanZMemAlloc m_DefaultAllocator;
    uint8_t* m_pPrevAlignedBase = nullptr; // block 0 before the last move
    uint8_t m_Aligned = 0;

private:
    uint8_t* AlignUp(uint8_t* address) const;
    void ReleaseLocked();
};
