#include "platform/MemoryStatus.h"

#include "platform/Mounts.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <fstream>
#include <limits>
#include <sstream>
#include <sys/resource.h>
#include <vector>

namespace platform {

namespace {

constexpr uint64_t kUnlimited = std::numeric_limits<uint64_t>::max();
// cgroup v1 writes "no limit" as the largest page count it keeps (about 2^63).
constexpr uint64_t kNoLimitAbove = 1ull << 62;

bool ReadFile(const std::string& path, std::string* text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    *text = s.str();
    return true;
}

bool ParseU64(std::string_view text, uint64_t* out)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.remove_suffix(1);
    if (text.empty())
        return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
    return ec == std::errc() && end == text.data() + text.size();
}

// "Key:   123 kB" lines; the kilobytes of key in bytes.
bool MemInfoBytes(const std::string& text, std::string_view key, uint64_t* bytes)
{
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string_view line(text.data() + pos, end - pos);
        pos = end + 1;
        if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != ':')
            continue;
        line.remove_prefix(key.size() + 1);
        while (!line.empty() && line.front() == ' ')
            line.remove_prefix(1);
        uint64_t kb = 0;
        auto [p, ec] = std::from_chars(line.data(), line.data() + line.size(), kb);
        if (ec != std::errc() || p == line.data())
            return false;
        return !__builtin_mul_overflow(kb, uint64_t{1024}, bytes);
    }
    return false;
}

std::vector<std::string> Split(std::string_view text, char separator)
{
    std::vector<std::string> parts;
    size_t pos = 0;
    while (true) {
        const size_t end = text.find(separator, pos);
        parts.emplace_back(text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos));
        if (end == std::string_view::npos)
            break;
        pos = end + 1;
    }
    return parts;
}

struct CgroupMount {
    std::string root;
    std::string mountPoint;
};

// The mount of the v2 hierarchy (memoryV1 false) or of the v1 memory controller.
bool FindCgroupMount(const std::vector<MountInfoEntry>& mounts, bool memoryV1, CgroupMount* out)
{
    for (const MountInfoEntry& m : mounts) {
        bool match = false;
        if (!memoryV1) {
            match = m.fsType == "cgroup2";
        } else if (m.fsType == "cgroup") {
            for (const std::string& option : Split(m.superOptions, ','))
                match = match || option == "memory";
        }
        if (match) {
            out->root = m.root;
            out->mountPoint = m.mountPoint;
            return true;
        }
    }
    return false;
}

// Reads a limit file: a number, or "max" for none.
bool ReadLimit(const std::string& path, uint64_t* value)
{
    std::string text;
    if (!ReadFile(path, &text))
        return false;
    if (text.rfind("max", 0) == 0) {
        *value = kUnlimited;
        return true;
    }
    if (!ParseU64(text, value))
        return false;
    if (*value >= kNoLimitAbove)
        *value = kUnlimited;
    return true;
}

// Smallest limit and room from dir up to top (both absolute, top a prefix of dir).
void WalkUp(std::string dir, const std::string& top, const char* limitName, const char* usageName, uint64_t* limit,
            uint64_t* room)
{
    while (true) {
        uint64_t l = 0, u = 0;
        if (ReadLimit(dir + "/" + limitName, &l) && l != kUnlimited) {
            *limit = std::min(*limit, l);
            if (ReadLimit(dir + "/" + usageName, &u))
                *room = std::min(*room, l > u ? l - u : 0);
            else
                *room = std::min(*room, l);
        }
        if (dir.size() <= top.size())
            break;
        const size_t slash = dir.rfind('/');
        if (slash == std::string::npos || slash < top.size())
            dir = top;
        else
            dir.resize(slash);
    }
}

// Absolute folder of cgroup path under a mount; false when it lies outside it.
bool CgroupFolder(const CgroupMount& mount, const std::string& cgroupRoot, std::string path, std::string* folder)
{
    if (mount.root != "/") {
        if (path.rfind(mount.root, 0) != 0)
            return false;
        path.erase(0, mount.root.size());
    }
    if (path.find("/..") != std::string::npos)
        return false;
    std::string top = cgroupRoot + mount.mountPoint;
    while (top.size() > 1 && top.back() == '/')
        top.pop_back();
    if (!path.empty() && path != "/")
        *folder = top + (path.front() == '/' ? "" : "/") + path;
    else
        *folder = top;
    while (folder->size() > 1 && folder->back() == '/')
        folder->pop_back();
    return true;
}

std::atomic<MemoryStatusQuery> g_Query{nullptr};
std::atomic<int64_t> g_WorkingSetMinimum{-1};

} // namespace

bool cgroupMemoryLimit(const MemorySources& sources, uint64_t* limit, uint64_t* room)
{
    std::string cgroups;
    std::vector<MountInfoEntry> mounts;
    if (!ReadFile(sources.cgroup, &cgroups) || !readMountInfo(sources.mountinfo, &mounts))
        return false;
    uint64_t l = kUnlimited, r = kUnlimited;
    std::istringstream in(cgroups);
    for (std::string line; std::getline(in, line);) {
        // "hierarchy-id:controllers:path"; the path may itself hold colons.
        const size_t first = line.find(':');
        const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        const std::string id = line.substr(0, first);
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        bool v1Memory = false;
        for (const std::string& c : Split(controllers, ','))
            v1Memory = v1Memory || c == "memory";
        const bool v2 = id == "0" && controllers.empty();
        if (!v1Memory && !v2)
            continue;
        CgroupMount mount;
        std::string folder;
        if (!FindCgroupMount(mounts, v1Memory, &mount) || !CgroupFolder(mount, sources.cgroupRoot, path, &folder))
            continue;
        std::string top = sources.cgroupRoot + mount.mountPoint;
        while (top.size() > 1 && top.back() == '/')
            top.pop_back();
        if (v1Memory)
            WalkUp(folder, top, "memory.limit_in_bytes", "memory.usage_in_bytes", &l, &r);
        else
            WalkUp(folder, top, "memory.max", "memory.current", &l, &r);
    }
    if (l == kUnlimited)
        return false;
    *limit = l;
    *room = std::min(r, l);
    return true;
}

bool readMemoryStatus(const MemorySources& sources, MemoryStatus* out)
{
    *out = MemoryStatus{};
    std::string meminfo;
    uint64_t total = 0;
    if (!ReadFile(sources.meminfo, &meminfo) || !MemInfoBytes(meminfo, "MemTotal", &total))
        return false;
    uint64_t avail = 0;
    if (!MemInfoBytes(meminfo, "MemAvailable", &avail)) {
        // Kernels before 3.14 give no estimate of their own.
        uint64_t free = 0, buffers = 0, cached = 0;
        MemInfoBytes(meminfo, "MemFree", &free);
        MemInfoBytes(meminfo, "Buffers", &buffers);
        MemInfoBytes(meminfo, "Cached", &cached);
        avail = free + buffers + cached;
    }
    avail = std::min(avail, total);
    uint64_t limit = 0, room = 0;
    if (cgroupMemoryLimit(sources, &limit, &room)) {
        total = std::min(total, limit);
        avail = std::min(avail, room);
    }
    uint64_t swapTotal = 0, swapFree = 0;
    MemInfoBytes(meminfo, "SwapTotal", &swapTotal);
    MemInfoBytes(meminfo, "SwapFree", &swapFree);

    out->totalPhys = total;
    out->availPhys = avail;
    out->memoryLoad = total ? static_cast<uint32_t>(static_cast<unsigned __int128>(total - avail) * 100 / total) : 0;
    out->totalPageFile = total + std::min(swapTotal, kUnlimited - total);
    out->availPageFile = avail + std::min(swapFree, kUnlimited - avail);

    // The user half of a 64-bit address space (47 bits), or the process's limit.
    uint64_t space = (1ull << 47) - 4096;
    rlimit rl{};
    if (getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY)
        space = std::min<uint64_t>(space, rl.rlim_cur);
    std::string status;
    uint64_t used = 0;
    if (ReadFile(sources.status, &status))
        MemInfoBytes(status, "VmSize", &used);
    out->totalVirtual = space;
    out->availVirtual = space > used ? space - used : 0;
    return true;
}

bool memoryStatus(MemoryStatus* out)
{
    if (MemoryStatusQuery q = g_Query.load(std::memory_order_acquire)) {
        *out = MemoryStatus{};
        return q(out);
    }
    return readMemoryStatus(MemorySources{}, out);
}

MemoryStatusQuery setMemoryStatusQuery(MemoryStatusQuery query)
{
    return g_Query.exchange(query, std::memory_order_acq_rel);
}

bool setWorkingSetSize(int64_t minimum, int64_t maximum)
{
    if (minimum < 0 || maximum < 0 || minimum > maximum)
        return false;
    g_WorkingSetMinimum.store(minimum, std::memory_order_release);
    return true;
}

bool workingSetMinimum(int64_t* minimum)
{
    const int64_t m = g_WorkingSetMinimum.load(std::memory_order_acquire);
    if (m < 0)
        return false;
    *minimum = m;
    return true;
}

} // namespace platform
