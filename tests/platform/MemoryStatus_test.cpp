#include "platform/MemoryStatus.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kGiB = 1ull << 30;

// A private tree of /proc and cgroup files.
class FakeTree {
public:
    FakeTree()
    {
        char tmpl[] = "/tmp/qanmemXXXXXX";
        m_Root = mkdtemp(tmpl);
    }
    ~FakeTree()
    {
        std::error_code ec;
        fs::remove_all(m_Root, ec);
    }
    void Write(const std::string& relative, const std::string& text) const
    {
        const fs::path p = fs::path(m_Root) / relative;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << text;
    }
    platform::MemorySources Sources() const
    {
        platform::MemorySources s;
        s.meminfo = m_Root + "/proc/meminfo";
        s.cgroup = m_Root + "/proc/self/cgroup";
        s.mountinfo = m_Root + "/proc/self/mountinfo";
        s.status = m_Root + "/proc/self/status";
        s.cgroupRoot = m_Root;
        return s;
    }

private:
    std::string m_Root;
};

std::string MemInfo(uint64_t totalKb, uint64_t availKb, uint64_t swapTotalKb, uint64_t swapFreeKb)
{
    return "MemTotal:       " + std::to_string(totalKb) + " kB\nMemFree:         1000 kB\nMemAvailable:   " +
           std::to_string(availKb) + " kB\nBuffers:           10 kB\nCached:           20 kB\nSwapTotal:      " +
           std::to_string(swapTotalKb) + " kB\nSwapFree:       " + std::to_string(swapFreeKb) + " kB\n";
}

const char* kMountV2 = "30 23 0:26 / /sys/fs/cgroup rw,nosuid shared:4 - cgroup2 cgroup2 rw,nsdelegate\n";
const char* kMountV1 = "36 32 0:33 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n"
                       "33 32 0:30 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n";

TEST(PlatformMemoryStatus, KernelFiguresNarrowedByTheControlGroup)
{
    const uint64_t kb16G = 16 * kGiB / 1024, kb12G = 12 * kGiB / 1024;
    struct Case {
        const char* name;
        std::string meminfo, cgroup, mountinfo;
        std::map<std::string, std::string> files;
        bool read;
        uint64_t total, avail;
        uint32_t load;
    };
    const Case cases[] = {
        {"no control group file", MemInfo(kb16G, kb12G, 0, 0), "", "", {}, true, 16 * kGiB, 12 * kGiB, 25},
        {"v2 limit with usage",
         MemInfo(kb16G, kb12G, 0, 0),
         "0::/user.slice/app.scope\n",
         kMountV2,
         {{"sys/fs/cgroup/user.slice/app.scope/memory.max", "4294967296\n"},
          {"sys/fs/cgroup/user.slice/app.scope/memory.current", "1073741824\n"},
          {"sys/fs/cgroup/user.slice/memory.max", "max\n"}},
         true,
         4 * kGiB,
         3 * kGiB,
         25},
        {"v2 ancestor tighter than the leaf",
         MemInfo(kb16G, kb12G, 0, 0),
         "0::/user.slice/app.scope\n",
         kMountV2,
         {{"sys/fs/cgroup/user.slice/app.scope/memory.max", "max\n"},
          {"sys/fs/cgroup/user.slice/app.scope/memory.current", "100\n"},
          {"sys/fs/cgroup/user.slice/memory.max", "2147483648\n"},
          {"sys/fs/cgroup/user.slice/memory.current", "1610612736\n"}},
         true,
         2 * kGiB,
         kGiB / 2,
         75},
        {"v2 usage above the limit leaves nothing",
         MemInfo(kb16G, kb12G, 0, 0),
         "0::/a\n",
         kMountV2,
         {{"sys/fs/cgroup/a/memory.max", "1073741824\n"}, {"sys/fs/cgroup/a/memory.current", "2147483648\n"}},
         true,
         kGiB,
         0,
         100},
        {"v2 root cgroup has no limit file", MemInfo(kb16G, kb12G, 0, 0), "0::/\n", kMountV2, {}, true, 16 * kGiB,
         12 * kGiB, 25},
        {"v1 memory controller",
         MemInfo(kb16G, kb12G, 0, 0),
         "5:cpu:/\n4:memory:/docker/abc\n0::/\n",
         kMountV1,
         {{"sys/fs/cgroup/memory/docker/abc/memory.limit_in_bytes", "8589934592\n"},
          {"sys/fs/cgroup/memory/docker/abc/memory.usage_in_bytes", "1073741824\n"},
          {"sys/fs/cgroup/memory/docker/memory.limit_in_bytes", "9223372036854771712\n"}},
         true,
         8 * kGiB,
         7 * kGiB,
         12},
        {"v1 no limit written as the largest page count",
         MemInfo(kb16G, kb12G, 0, 0),
         "4:memory:/x\n",
         kMountV1,
         {{"sys/fs/cgroup/memory/x/memory.limit_in_bytes", "9223372036854771712\n"},
          {"sys/fs/cgroup/memory/x/memory.usage_in_bytes", "1073741824\n"}},
         true,
         16 * kGiB,
         12 * kGiB,
         25},
        {"v1 inside a cgroup namespace: the mount root is the process's cgroup",
         MemInfo(kb16G, kb12G, 0, 0),
         "4:memory:/docker/abc\n",
         "36 32 0:33 /docker/abc /sys/fs/cgroup/memory ro - cgroup cgroup rw,memory\n",
         {{"sys/fs/cgroup/memory/memory.limit_in_bytes", "2147483648\n"},
          {"sys/fs/cgroup/memory/memory.usage_in_bytes", "0\n"}},
         true,
         2 * kGiB,
         2 * kGiB,
         0},
        {"old kernel without MemAvailable",
         "MemTotal: 1000 kB\nMemFree: 100 kB\nBuffers: 50 kB\nCached: 250 kB\n", "", "", {}, true, 1000 * 1024,
         400 * 1024, 60},
        {"malformed total", "MemTotal: lots kB\n", "", "", {}, false, 0, 0, 0},
        {"no total", "MemFree: 100 kB\n", "", "", {}, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTree tree;
        tree.Write("proc/meminfo", c.meminfo);
        if (!c.cgroup.empty())
            tree.Write("proc/self/cgroup", c.cgroup);
        tree.Write("proc/self/mountinfo", c.mountinfo);
        tree.Write("proc/self/status", "VmSize:     1024 kB\n");
        for (const auto& [path, text] : c.files)
            tree.Write(path, text);
        platform::MemoryStatus s;
        s.totalPhys = 1;
        EXPECT_EQ(platform::readMemoryStatus(tree.Sources(), &s), c.read);
        EXPECT_EQ(s.totalPhys, c.total);
        EXPECT_EQ(s.availPhys, c.avail);
        EXPECT_EQ(s.memoryLoad, c.load);
        if (c.read) {
            EXPECT_EQ(s.availVirtual, s.totalVirtual - 1024 * 1024);
        }
    }
}

TEST(PlatformMemoryStatus, SwapAddsToThePageFile)
{
    FakeTree tree;
    tree.Write("proc/meminfo", MemInfo(4 * 1024 * 1024, 1024 * 1024, 2 * 1024 * 1024, 512 * 1024));
    platform::MemoryStatus s;
    ASSERT_TRUE(platform::readMemoryStatus(tree.Sources(), &s));
    EXPECT_EQ(s.totalPageFile, 6 * kGiB);
    EXPECT_EQ(s.availPageFile, kGiB + kGiB / 2);
}

// Reads one /proc/meminfo figure in bytes.
uint64_t ProcMemInfo(const std::string& key)
{
    std::ifstream in("/proc/meminfo");
    std::string k;
    uint64_t v = 0;
    std::string unit;
    while (in >> k >> v) {
        std::getline(in, unit);
        if (k == key + ":")
            return v * 1024;
    }
    return 0;
}

TEST(PlatformMemoryStatus, ThisMachineWithinTheKernelsFigures)
{
    const uint64_t availBefore = ProcMemInfo("MemAvailable");
    platform::MemoryStatus s;
    ASSERT_TRUE(platform::memoryStatus(&s));
    const uint64_t availAfter = ProcMemInfo("MemAvailable");
    const uint64_t total = ProcMemInfo("MemTotal");
    ASSERT_GT(total, 0u);
    EXPECT_GT(s.totalPhys, 0u);
    EXPECT_LE(s.totalPhys, total);
    EXPECT_LE(s.availPhys, s.totalPhys);
    EXPECT_LE(s.memoryLoad, 100u);
    EXPECT_GE(s.totalPageFile, s.totalPhys);
    EXPECT_GE(s.availPageFile, s.availPhys);
    EXPECT_LE(s.availVirtual, s.totalVirtual);
    uint64_t limit = 0, room = 0;
    if (!platform::cgroupMemoryLimit(platform::MemorySources{}, &limit, &room)) {
        // No limit here: the kernel's own figures, within what moved meanwhile.
        EXPECT_EQ(s.totalPhys, total);
        const uint64_t low = std::min(availBefore, availAfter), high = std::max(availBefore, availAfter);
        const uint64_t slack = 64ull << 20;
        EXPECT_GE(s.availPhys + slack, low);
        EXPECT_LE(s.availPhys, high + slack);
        EXPECT_EQ(s.totalPageFile, total + ProcMemInfo("SwapTotal"));
    } else {
        EXPECT_LE(s.totalPhys, limit);
        EXPECT_LE(s.availPhys, room);
    }
}

} // namespace
