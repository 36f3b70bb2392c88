#pragma once
// The mount table of this process (/proc/self/mountinfo) and the kind of storage
// behind each mount point: what a drive letter and its drive type were elsewhere.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// One line of mountinfo, its escapes (\040 and the like) decoded.
struct MountInfoEntry {
    uint32_t devMajor = 0;
    uint32_t devMinor = 0;
    std::string root;       // the part of the file system mounted here
    std::string mountPoint; // absolute
    std::string fsType;
    std::string source; // device or server, "none" when there is none
    std::string superOptions;
};

// The entries of mountinfo text in its order; malformed lines are skipped.
std::vector<MountInfoEntry> parseMountInfo(const std::string& text);
// False when the file cannot be read.
bool readMountInfo(const std::string& path, std::vector<MountInfoEntry>* out);

// Kinds of storage behind a mount point.
enum MountKind : int32_t {
    kMountUnknown = 0, // no storage, or a pseudo file system (proc, sysfs, cgroup ...)
    kMountRemovable = 1,
    kMountFixed = 2,
    kMountRemote = 3,
    kMountCdRom = 4,
    kMountRamDisk = 5,
};

// The kind of a mount: by file-system type, then by its block device, whose
// "removable" flag is read below sysRoot + "/sys/dev/block/MAJOR:MINOR".
int32_t classifyMount(const MountInfoEntry& entry, const std::string& sysRoot = "");

struct MountPoint {
    std::string path; // absolute, without a trailing '/' except for the root
    int32_t kind = kMountUnknown;
};

// The visible mount points in mount order: of several mounts on one point only
// the last, which hides the others, is kept (at its own place in the order).
std::vector<MountPoint> visibleMounts(const std::vector<MountInfoEntry>& entries, const std::string& sysRoot = "");

// The mount points of this process through the installed query (the default
// reads /proc/self/mountinfo); false when they cannot be read.
bool mountTable(std::vector<MountPoint>* out);
using MountTableQuery = bool (*)(std::vector<MountPoint>* out);
// Installs query (null restores the default); returns the previous one.
MountTableQuery setMountTableQuery(MountTableQuery query);

// True when the volume at path answers a status query (a drive with a medium).
bool isVolumeReady(const char* path);

} // namespace platform
