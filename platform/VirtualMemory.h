#pragma once
// Address space reserved without memory behind it, pages committed (made usable)
// and decommitted (given back to the system) on demand, and the map of what the
// process has mapped.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

size_t pageSize();

// size bytes of address space, not usable until committed; null on failure.
void* reserveAddressSpace(size_t size);
// Returns a whole reservation.
bool releaseAddressSpace(void* address, size_t size);
// Makes the pages that hold any byte of the range readable and writable; their
// content stays.
bool commitPages(void* address, size_t size);
// Gives back the pages that lie wholly inside the range (a page shared with a
// neighbouring range keeps its memory) and makes them inaccessible.
bool decommitPages(void* address, size_t size);

// One mapped range [start, end) of the process.
struct MappedRange {
    uint64_t start = 0;
    uint64_t end = 0;
};

// The process's mappings in address order, adjacent ones joined, from
// /proc/self/maps. Kernel-provided ranges above the user address space are left
// out. False when the map cannot be read.
bool readMappedRanges(std::vector<MappedRange>* out);
// The lowest address a mapping may have (vm.mmap_min_addr, 65536 when unknown).
uint64_t lowestMappableAddress();
// The end of the user address space: a power of two, at least 2^47, above every
// user mapping.
uint64_t userAddressSpaceEnd(const std::vector<MappedRange>& ranges);

} // namespace platform
