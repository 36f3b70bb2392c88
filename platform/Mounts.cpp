#include "platform/Mounts.h"

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace platform {

namespace {

bool IsOneOf(const std::string& text, std::initializer_list<const char*> set)
{
    for (const char* item : set) {
        if (text == item)
            return true;
    }
    return false;
}

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// A field of the mount table: space, tab, newline and backslash are written as
// three octal digits after a backslash.
std::string DecodeField(const std::string& field)
{
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' &&
            field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

std::string ReadFirstLine(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    if (in)
        std::getline(in, line);
    return line;
}

// The removable flag of a block device or, for a partition, of its disk.
bool IsRemovableDevice(const std::string& device, const char* sysfsBlock)
{
    char* real = ::realpath(device.c_str(), nullptr);
    std::string resolved = real ? real : device;
    std::free(real);
    const std::string name = resolved.substr(resolved.rfind('/') + 1);
    if (name.empty())
        return false;
    const std::string entry = std::string(sysfsBlock) + "/" + name;
    std::string flag = ReadFirstLine(entry + "/removable");
    if (flag.empty()) {
        char* node = ::realpath(entry.c_str(), nullptr);
        if (node) {
            const std::string disk = std::string(node).substr(0, std::string(node).rfind('/'));
            std::free(node);
            flag = ReadFirstLine(disk + "/removable");
        }
    }
    return flag == "1";
}

} // namespace

DriveKind classifyMount(const std::string& device, const std::string& type, const std::string&, const char* sysfsBlock)
{
    if (IsOneOf(type, {"tmpfs", "ramfs"}))
        return DriveKind::RamDisk;
    if (IsOneOf(type, {"nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "ceph", "glusterfs", "9p", "davfs",
                       "fuse.sshfs", "fuse.rclone", "fuse.davfs2", "fuse.s3fs", "fuse.gcsfuse", "fuse.glusterfs"}))
        return DriveKind::Remote;
    if (IsOneOf(type, {"iso9660", "udf"}) || StartsWith(device, "/dev/sr") || StartsWith(device, "/dev/scd"))
        return DriveKind::CdRom;
    const bool diskType = IsOneOf(type, {"ext2", "ext3", "ext4", "xfs", "btrfs", "f2fs", "vfat", "msdos", "exfat",
                                         "ntfs", "ntfs3", "fuseblk", "zfs", "jfs", "reiserfs", "hfs", "hfsplus",
                                         "nilfs2", "bcachefs", "overlay"});
    if (StartsWith(device, "/dev/") && (diskType || type == "fuseblk"))
        return sysfsBlock && IsRemovableDevice(device, sysfsBlock) ? DriveKind::Removable : DriveKind::Fixed;
    return diskType ? DriveKind::Fixed : DriveKind::Unknown;
}

bool parseMountLine(const std::string& line, MountedVolume* out)
{
    std::string fields[3];
    size_t at = 0;
    for (std::string& field : fields) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
            ++at;
        const size_t start = at;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t')
            ++at;
        if (at == start)
            return false;
        field = DecodeField(line.substr(start, at - start));
    }
    if (out) {
        out->device = fields[0];
        out->path = fields[1];
        out->type = fields[2];
    }
    return true;
}

bool listMountedVolumes(std::vector<MountedVolume>* out)
{
    std::ifstream in("/proc/self/mounts");
    if (!in || !out)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        MountedVolume volume;
        if (!parseMountLine(line, &volume))
            continue;
        volume.kind = classifyMount(volume.device, volume.type, volume.path);
        struct stat st;
        if (volume.kind != DriveKind::Unknown && ::stat(volume.path.c_str(), &st) != 0)
            volume.kind = DriveKind::NoRootDir;
        out->push_back(std::move(volume));
    }
    return true;
}

bool isVolumeReady(const char* path)
{
    struct statvfs st;
    return path && *path && ::statvfs(path, &st) == 0;
}

} // namespace platform
