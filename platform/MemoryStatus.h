#pragma once
// How much memory the machine has and how much of it is free, as far as this
// process may use it: the kernel's figures (/proc/meminfo) narrowed by the memory
// limit of the process's control group (cgroup v2 memory.max, v1
// memory.limit_in_bytes, the smallest on the way up to the hierarchy's root).
#include <cstdint>
#include <string>

namespace platform {

// Sizes in bytes.
struct MemoryStatus {
    uint32_t memoryLoad = 0; // percent of the physical memory in use
    uint64_t totalPhys = 0;
    uint64_t availPhys = 0;
    uint64_t totalPageFile = 0; // physical memory plus swap
    uint64_t availPageFile = 0;
    uint64_t totalVirtual = 0; // the process's address space
    uint64_t availVirtual = 0;
};

// The files the status is read from; tests point them at a tree of their own.
// A cgroup path of the process is looked up below the mount points that
// mountinfo lists, with cgroupRoot put in front of each mount point.
struct MemorySources {
    std::string meminfo = "/proc/meminfo";
    std::string cgroup = "/proc/self/cgroup";
    std::string mountinfo = "/proc/self/mountinfo";
    std::string status = "/proc/self/status";
    std::string cgroupRoot;
};

// False, with a zero record, when the kernel's figures cannot be read.
bool readMemoryStatus(const MemorySources& sources, MemoryStatus* out);

// The limit that the process's control groups put on its memory, and the room
// left under it (limit minus usage, the smallest over the cgroup and its
// ancestors). False when no limit applies or none can be read.
bool cgroupMemoryLimit(const MemorySources& sources, uint64_t* limit, uint64_t* room);

// The status of this machine through the installed query (the default reads
// MemorySources{}).
bool memoryStatus(MemoryStatus* out);
using MemoryStatusQuery = bool (*)(MemoryStatus* out);
// Installs query (null restores the default); returns the previous one.
MemoryStatusQuery setMemoryStatusQuery(MemoryStatusQuery query);

// Linux keeps no working-set bounds for a process: the pair is advisory and only
// recorded, so that it can be read back. False for a negative bound or a minimum
// above the maximum.
bool setWorkingSetSize(int64_t minimum, int64_t maximum);
// False until a pair has been recorded.
bool workingSetMinimum(int64_t* minimum);

} // namespace platform
