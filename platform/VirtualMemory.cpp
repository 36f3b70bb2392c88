#include "platform/VirtualMemory.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

namespace platform {

namespace {

// Mappings at or above this address belong to the kernel (the vsyscall page).
constexpr uint64_t kKernelHalf = uint64_t{1} << 63;

uintptr_t RoundDown(uintptr_t a, size_t page)
{
    return a - a % page;
}

uintptr_t RoundUp(uintptr_t a, size_t page)
{
    return RoundDown(a + page - 1, page);
}

} // namespace

size_t pageSize()
{
    static const size_t page = [] {
        const long p = ::sysconf(_SC_PAGESIZE);
        return p > 0 ? static_cast<size_t>(p) : size_t{4096};
    }();
    return page;
}

void* reserveAddressSpace(size_t size)
{
    if (size == 0)
        return nullptr;
    void* p = ::mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

bool releaseAddressSpace(void* address, size_t size)
{
    return address && ::munmap(address, size) == 0;
}

bool commitPages(void* address, size_t size)
{
    if (!address || size == 0)
        return size == 0;
    const size_t page = pageSize();
    const uintptr_t start = RoundDown(reinterpret_cast<uintptr_t>(address), page);
    const uintptr_t end = RoundUp(reinterpret_cast<uintptr_t>(address) + size, page);
    return ::mprotect(reinterpret_cast<void*>(start), end - start, PROT_READ | PROT_WRITE) == 0;
}

bool decommitPages(void* address, size_t size)
{
    if (!address)
        return false;
    const size_t page = pageSize();
    const uintptr_t start = RoundUp(reinterpret_cast<uintptr_t>(address), page);
    const uintptr_t end = RoundDown(reinterpret_cast<uintptr_t>(address) + size, page);
    if (end <= start)
        return true;
    void* p = reinterpret_cast<void*>(start);
    return ::madvise(p, end - start, MADV_DONTNEED) == 0 && ::mprotect(p, end - start, PROT_NONE) == 0;
}

bool readMappedRanges(std::vector<MappedRange>* out)
{
    out->clear();
    FILE* maps = std::fopen("/proc/self/maps", "re");
    if (!maps)
        return false;
    char line[4096];
    while (std::fgets(line, sizeof line, maps)) {
        char* rest = nullptr;
        const unsigned long long start = std::strtoull(line, &rest, 16);
        if (!rest || *rest != '-')
            continue;
        const unsigned long long end = std::strtoull(rest + 1, nullptr, 16);
        if (end <= start || start >= kKernelHalf)
            continue;
        out->push_back(MappedRange{start, end});
    }
    std::fclose(maps);
    std::sort(out->begin(), out->end(), [](const MappedRange& a, const MappedRange& b) { return a.start < b.start; });
    std::vector<MappedRange> joined;
    for (const MappedRange& r : *out) {
        if (!joined.empty() && r.start <= joined.back().end)
            joined.back().end = std::max(joined.back().end, r.end);
        else
            joined.push_back(r);
    }
    out->swap(joined);
    return true;
}

uint64_t lowestMappableAddress()
{
    uint64_t value = 65536;
    if (FILE* f = std::fopen("/proc/sys/vm/mmap_min_addr", "re")) {
        unsigned long long v = 0;
        if (std::fscanf(f, "%llu", &v) == 1)
            value = v;
        std::fclose(f);
    }
    return value;
}

uint64_t userAddressSpaceEnd(const std::vector<MappedRange>& ranges)
{
    uint64_t top = uint64_t{1} << 47;
    const uint64_t highest = ranges.empty() ? 0 : ranges.back().end;
    while (top < highest && top < kKernelHalf)
        top <<= 1;
    return top;
}

} // namespace platform
