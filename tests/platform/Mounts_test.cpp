#include "platform/Mounts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

TEST(PlatformMounts, ParsesMountInfoLines)
{
    const std::string text =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw,errors=remount-ro\n"
        "40 22 0:38 /sub /mnt/with\\040space rw master:2 unbindable - nfs4 srv:/export rw,vers=4.2\n"
        "garbage line without the separator\n"
        "41 22 x:y / /bad rw - ext4 /dev/sdb rw\n"
        "42 22 0:5 / relative rw - tmpfs tmpfs rw\n"
        "43 22 0:39 / /back\\134slash rw - tmpfs none\n";
    const std::vector<platform::MountInfoEntry> e = platform::parseMountInfo(text);
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].devMajor, 8u);
    EXPECT_EQ(e[0].devMinor, 1u);
    EXPECT_EQ(e[0].mountPoint, "/");
    EXPECT_EQ(e[0].fsType, "ext4");
    EXPECT_EQ(e[0].source, "/dev/sda1");
    EXPECT_EQ(e[0].superOptions, "rw,errors=remount-ro");
    EXPECT_EQ(e[1].root, "/sub");
    EXPECT_EQ(e[1].mountPoint, "/mnt/with space");
    EXPECT_EQ(e[1].fsType, "nfs4");
    EXPECT_EQ(e[1].source, "srv:/export");
    EXPECT_EQ(e[2].mountPoint, "/back\\slash");
    EXPECT_EQ(e[2].superOptions, "");
}

class FakeSys {
public:
    FakeSys()
    {
        char tmpl[] = "/tmp/qansysXXXXXX";
        m_Root = mkdtemp(tmpl);
        // sdb is a removable disk, sdb1 its partition; sda is fixed.
        fs::create_directories(m_Root + "/sys/devices/sdb/sdb1");
        fs::create_directories(m_Root + "/sys/devices/sda/sda1");
        fs::create_directories(m_Root + "/sys/dev/block");
        std::ofstream(m_Root + "/sys/devices/sdb/removable") << "1\n";
        std::ofstream(m_Root + "/sys/devices/sda/removable") << "0\n";
        fs::create_directory_symlink("../../devices/sdb/sdb1", m_Root + "/sys/dev/block/8:17");
        fs::create_directory_symlink("../../devices/sdb", m_Root + "/sys/dev/block/8:16");
        fs::create_directory_symlink("../../devices/sda/sda1", m_Root + "/sys/dev/block/8:1");
    }
    ~FakeSys()
    {
        std::error_code ec;
        fs::remove_all(m_Root, ec);
    }
    const std::string& root() const { return m_Root; }

private:
    std::string m_Root;
};

TEST(PlatformMounts, ClassifiesByTypeAndDevice)
{
    FakeSys sys;
    struct Case {
        const char* name;
        platform::MountInfoEntry entry;
        int32_t kind;
    };
    auto entry = [](uint32_t major, uint32_t minor, const char* type, const char* source) {
        platform::MountInfoEntry e;
        e.devMajor = major;
        e.devMinor = minor;
        e.mountPoint = "/m";
        e.fsType = type;
        e.source = source;
        return e;
    };
    const Case cases[] = {
        {"fixed partition", entry(8, 1, "ext4", "/dev/sda1"), platform::kMountFixed},
        {"partition of a removable disk", entry(8, 17, "vfat", "/dev/sdb1"), platform::kMountRemovable},
        {"removable whole disk", entry(8, 16, "exfat", "/dev/sdb"), platform::kMountRemovable},
        {"device unknown to sysfs", entry(259, 3, "xfs", "/dev/nvme0n1p3"), platform::kMountFixed},
        {"optical disc", entry(11, 0, "iso9660", "/dev/sr0"), platform::kMountCdRom},
        {"UDF disc", entry(11, 0, "udf", "/dev/sr0"), platform::kMountCdRom},
        {"NFS share", entry(0, 40, "nfs4", "srv:/export"), platform::kMountRemote},
        {"SMB share", entry(0, 41, "cifs", "//srv/pub"), platform::kMountRemote},
        {"sshfs", entry(0, 42, "fuse.sshfs", "me@host:"), platform::kMountRemote},
        {"tmpfs", entry(0, 25, "tmpfs", "tmpfs"), platform::kMountRamDisk},
        {"btrfs with an anonymous device", entry(0, 30, "btrfs", "/dev/sda2"), platform::kMountFixed},
        {"container overlay", entry(0, 50, "overlay", "overlay"), platform::kMountFixed},
        {"proc", entry(0, 22, "proc", "proc"), platform::kMountUnknown},
        {"cgroup", entry(0, 29, "cgroup2", "cgroup2"), platform::kMountUnknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::classifyMount(c.entry, sys.root()), c.kind) << c.name;
}

TEST(PlatformMounts, LaterMountOnTheSamePointHidesTheEarlier)
{
    const std::vector<platform::MountInfoEntry> e = platform::parseMountInfo(
        "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
        "2 1 0:20 / /dev/shm rw - tmpfs tmpfs rw\n"
        "3 1 0:21 / /proc rw - proc proc rw\n"
        "4 2 11:0 / /dev/shm rw - iso9660 /dev/sr0 ro\n");
    const std::vector<platform::MountPoint> points = platform::visibleMounts(e);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0].path, "/");
    EXPECT_EQ(points[1].path, "/proc");
    EXPECT_EQ(points[2].path, "/dev/shm");
    EXPECT_EQ(points[2].kind, platform::kMountCdRom);
}

// Mount points of /proc/self/mounts, octal escapes decoded.
std::set<std::string> ProcMounts()
{
    std::set<std::string> points;
    std::ifstream in("/proc/self/mounts");
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string source, point;
        fields >> source >> point;
        std::string decoded;
        for (size_t i = 0; i < point.size(); ++i) {
            if (point[i] == '\\' && i + 3 < point.size()) {
                decoded += static_cast<char>(std::stoi(point.substr(i + 1, 3), nullptr, 8));
                i += 3;
            } else {
                decoded += point[i];
            }
        }
        points.insert(decoded);
    }
    return points;
}

TEST(PlatformMounts, ThisProcessAgreesWithProcMounts)
{
    std::vector<platform::MountPoint> table;
    ASSERT_TRUE(platform::mountTable(&table));
    std::set<std::string> ours;
    for (const platform::MountPoint& p : table)
        EXPECT_TRUE(ours.insert(p.path).second) << "listed twice: " << p.path;
    EXPECT_EQ(ours, ProcMounts());
    for (const platform::MountPoint& p : table) {
        if (p.path == "/proc") {
            EXPECT_EQ(p.kind, platform::kMountUnknown);
        }
        if (p.path == "/") {
            EXPECT_NE(p.kind, platform::kMountUnknown);
        }
    }
}

} // namespace
