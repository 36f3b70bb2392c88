#pragma once
// The mounted file systems, as /proc/self/mounts lists them, each with the kind
// of drive behind it. They stand for the drives of systems with drive letters.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Drive kinds, numbered like the drive types of the engine's settings.
enum class DriveKind : int32_t {
    Unknown = 0,   // pseudo and special file systems: never listed as drives
    NoRootDir = 1, // the mount point cannot be reached
    Removable = 2, // a block device the kernel marks removable
    Fixed = 3,     // local disks, and the root of a container
    Remote = 4,    // network file systems
    CdRom = 5,     // optical discs
    RamDisk = 6,   // tmpfs and ramfs
};

struct MountedVolume {
    std::string path; // the mount point, octal escapes of the table decoded
    std::string device;
    std::string type;
    DriveKind kind = DriveKind::Unknown;
};

// The mounts in table order; false when the table cannot be read.
bool listMountedVolumes(std::vector<MountedVolume>* out);

// The kind of a mount from its device and file-system type; sysfsBlock is the
// folder of the block-device classes (/sys/class/block), for the removable flag.
DriveKind classifyMount(const std::string& device, const std::string& type, const std::string& mountPoint,
                        const char* sysfsBlock = "/sys/class/block");

// One line of the mount table: device, mount point and type, decoded. False for
// a line with fewer than three fields.
bool parseMountLine(const std::string& line, MountedVolume* out);

// True when the volume at path answers a status query (a drive with a medium).
bool isVolumeReady(const char* path);

} // namespace platform
