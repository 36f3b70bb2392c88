#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/Mounts.h"
#include "tests/support/FileTreeSupport.h"

namespace {

using platform::DriveKind;

TEST(PlatformMounts, ParsesTableLinesWithEscapes)
{
    platform::MountedVolume v;
    ASSERT_TRUE(platform::parseMountLine("/dev/sdb1 /media/My\\040Card\\134x vfat rw,nosuid 0 0", &v));
    EXPECT_EQ(v.device, "/dev/sdb1");
    EXPECT_EQ(v.path, "/media/My Card\\x");
    EXPECT_EQ(v.type, "vfat");
    ASSERT_TRUE(platform::parseMountLine("server:/export /mnt/nfs nfs4 rw 0 0", &v));
    EXPECT_EQ(v.path, "/mnt/nfs");
    EXPECT_FALSE(platform::parseMountLine("only two", &v));
    EXPECT_FALSE(platform::parseMountLine("", &v));
}

TEST(PlatformMounts, ClassifiesByTypeAndRemovableFlag)
{
    // A block-device class folder as the kernel lays it out: disks hold their
    // partitions, and the class folder links to both.
    filetree::TempDir sys;
    ASSERT_TRUE(filetree::MakeFolder(sys / "devices"));
    ASSERT_TRUE(filetree::MakeFolder(sys / "devices/sdz"));
    ASSERT_TRUE(filetree::MakeFolder(sys / "devices/sdz/sdz1"));
    ASSERT_TRUE(filetree::WriteFile(sys / "devices/sdz/removable", "1\n"));
    ASSERT_TRUE(filetree::MakeFolder(sys / "devices/sdy"));
    ASSERT_TRUE(filetree::MakeFolder(sys / "devices/sdy/sdy2"));
    ASSERT_TRUE(filetree::WriteFile(sys / "devices/sdy/removable", "0\n"));
    ASSERT_TRUE(filetree::MakeFolder(sys / "class"));
    ASSERT_EQ(::symlink("../devices/sdz/sdz1", (sys / "class/sdz1").c_str()), 0);
    ASSERT_EQ(::symlink("../devices/sdz", (sys / "class/sdz").c_str()), 0);
    ASSERT_EQ(::symlink("../devices/sdy/sdy2", (sys / "class/sdy2").c_str()), 0);
    const std::string block = sys / "class";
    struct Case {
        const char* device;
        const char* type;
        DriveKind kind;
    };
    const Case cases[] = {
        {"/dev/sdz1", "vfat", DriveKind::Removable}, // a partition: its disk's flag
        {"/dev/sdz", "exfat", DriveKind::Removable},
        {"/dev/sdy2", "ext4", DriveKind::Fixed},
        {"overlay", "overlay", DriveKind::Fixed},     // a container's root
        {"tmpfs", "tmpfs", DriveKind::RamDisk},
        {"server:/export", "nfs4", DriveKind::Remote},
        {"//server/share", "cifs", DriveKind::Remote},
        {"user@host:", "fuse.sshfs", DriveKind::Remote},
        {"/dev/sr0", "iso9660", DriveKind::CdRom},
        {"/dev/sr0", "udf", DriveKind::CdRom},
        {"proc", "proc", DriveKind::Unknown},
        {"sysfs", "sysfs", DriveKind::Unknown},
        {"cgroup", "cgroup2", DriveKind::Unknown},
        {"devpts", "devpts", DriveKind::Unknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::classifyMount(c.device, c.type, "/m", block.c_str()), c.kind) << c.device << " " << c.type;
}

TEST(PlatformMounts, ListsTheMountTable)
{
    std::vector<platform::MountedVolume> volumes;
    ASSERT_TRUE(platform::listMountedVolumes(&volumes));
    // The oracle: python reads the same table and decodes the octal escapes.
    filetree::TempDir dir;
    const std::string script = dir / "mounts.py";
    ASSERT_TRUE(filetree::WriteFile(script, R"(
import re, sys
for line in open('/proc/self/mounts', 'rb'):
    field = line.split()[1]
    sys.stdout.buffer.write(re.sub(rb'\\([0-7]{3})', lambda m: bytes([int(m.group(1), 8)]), field) + b'\n')
)"));
    std::string out;
    if (FILE* pipe = popen(("python3 '" + script + "'").c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
    }
    std::istringstream expected(out);
    std::vector<std::string> paths;
    std::string line;
    while (std::getline(expected, line))
        paths.push_back(line);
    ASSERT_EQ(paths.size(), volumes.size());
    for (size_t i = 0; i < paths.size(); ++i)
        EXPECT_EQ(volumes[i].path, paths[i]);
    bool rootFound = false;
    for (const auto& v : volumes) {
        if (v.path == "/") {
            rootFound = true;
            EXPECT_NE(v.kind, DriveKind::Unknown) << v.type;
        }
        if (v.type == "proc") {
            EXPECT_EQ(v.kind, DriveKind::Unknown);
        }
    }
    EXPECT_TRUE(rootFound);
    EXPECT_TRUE(platform::isVolumeReady("/"));
    EXPECT_FALSE(platform::isVolumeReady("/no/such/mount/point"));
}

} // namespace
