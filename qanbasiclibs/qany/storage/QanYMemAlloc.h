#pragma once
// Allocators on address space: an allocation only reserves addresses, pages are
// committed before use and decommitted when no longer needed, and a block grows
// in place inside its reservation. QanYMemAllocReal is the variant the image
// container's block pool uses. QanYGetMemoryMap reports which ranges of the
// address space are free and which are in use.
#include <cstdint>
#include <utility>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZMemAlloc.h"

class QanZString;

class QanYMemAlloc : public QanZMemAlloc {
public:
    QanYMemAlloc() = default;
    // Releases every tracked reservation with this class's Free.
    ~QanYMemAlloc() override;

    // Reserves the size plus m_reserveFactor of it (a negative factor: the whole
    // memory size), the extra capped at the memory size and at m_reserveLimit;
    // never less than the size asked for. Nothing is committed. Null on failure.
    void* Alloc(uint64_t size) override;
    // Growth inside the block's own reservation answers the block (commit the
    // new pages), beyond it null; shrinking decommits the tail.
    void* Realloc(void* block, uint64_t newSize, uint64_t oldSize) override;
    // Releases the block's whole reservation.
    void Free(void* block, uint64_t size) override;
    void Commit(void* block, uint64_t size) override;
    void Decommit(void* block, uint64_t size) override;
    // False: memory must be committed before it is used, and blocks never move.
    bool IsHeapAllocator() override;
    int16_t SetReserveParameters(double factor, uint64_t limit) override;
    uint64_t GetReserveLimit() override;
    // The memory free for image work.
    int64_t QueryAvailableMemory() override;

    double m_reserveFactor = 0.0;  // share of the size reserved in addition
    uint64_t m_reservedSize = 0;   // size of the last reservation
    uint64_t m_reserveLimit = 0;   // upper limit of a reservation; 0: none

protected:
    // The memory size (the configured one, else the machine's) and the memory
    // free for image work, from the memory status.
    virtual int64_t TotalPhysMemory();
    virtual int64_t AvailableMemory();

private:
    // Every reservation with its size, which releasing and growth need.
    std::vector<std::pair<void*, uint64_t>> m_Reservations;
};

class QanYMemAllocReal : public QanYMemAlloc {};

// Fills out with one line per range of the address space from address 0 to the
// end of the user address space, free ranges as "...: Free", the others as
// "...: InUse" (freeOnly: free ranges only). 0, or -1 when the map cannot be read.
int16_t QanYGetMemoryMap(QanZString* out, bool freeOnly);
