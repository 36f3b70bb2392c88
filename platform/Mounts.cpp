#include "platform/Mounts.h"

#include <sys/statvfs.h>

#include <atomic>
#include <charconv>
#include <fstream>
#include <sstream>
#include <string_view>

namespace platform {

namespace {

std::vector<std::string_view> Fields(std::string_view line)
{
    std::vector<std::string_view> fields;
    size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && line[pos] == ' ')
            ++pos;
        if (pos >= line.size())
            break;
        size_t end = line.find(' ', pos);
        if (end == std::string_view::npos)
            end = line.size();
        fields.push_back(line.substr(pos, end - pos));
        pos = end;
    }
    return fields;
}

bool IsOctal(char c)
{
    return c >= '0' && c <= '7';
}

// The kernel writes blanks, tabs, newlines and backslashes as \ooo.
std::string Unescape(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '3' && IsOctal(s[i + 2]) &&
            IsOctal(s[i + 3])) {
            out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

bool ParseDevice(std::string_view text, uint32_t* major, uint32_t* minor)
{
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return false;
    auto [p1, e1] = std::from_chars(text.data(), text.data() + colon, *major);
    auto [p2, e2] = std::from_chars(text.data() + colon + 1, text.data() + text.size(), *minor);
    return e1 == std::errc() && e2 == std::errc() && p1 == text.data() + colon && p2 == text.data() + text.size();
}

bool InList(std::string_view value, std::initializer_list<std::string_view> list)
{
    for (std::string_view v : list) {
        if (value == v)
            return true;
    }
    return false;
}

bool StartsWith(std::string_view s, std::string_view prefix)
{
    return s.substr(0, prefix.size()) == prefix;
}

// "1" in the removable flag of the block device or of the disk it is a partition of.
bool IsRemovableDevice(uint32_t major, uint32_t minor, const std::string& sysRoot)
{
    const std::string device = sysRoot + "/sys/dev/block/" + std::to_string(major) + ":" + std::to_string(minor);
    for (const char* file : {"/removable", "/../removable"}) {
        std::ifstream in(device + file);
        char c = 0;
        if (in.get(c))
            return c == '1';
    }
    return false;
}

bool DefaultQuery(std::vector<MountPoint>* out)
{
    std::vector<MountInfoEntry> entries;
    if (!readMountInfo("/proc/self/mountinfo", &entries))
        return false;
    *out = visibleMounts(entries);
    return true;
}

std::atomic<MountTableQuery> g_Query{nullptr};

} // namespace

std::vector<MountInfoEntry> parseMountInfo(const std::string& text)
{
    std::vector<MountInfoEntry> entries;
    std::string_view all(text);
    size_t pos = 0;
    while (pos < all.size()) {
        size_t end = all.find('\n', pos);
        if (end == std::string_view::npos)
            end = all.size();
        const std::string_view line = all.substr(pos, end - pos);
        pos = end + 1;
        // id parent major:minor root mount-point options [optional...] - type source super-options
        const size_t dash = line.find(" - ");
        if (dash == std::string_view::npos)
            continue;
        const std::vector<std::string_view> before = Fields(line.substr(0, dash));
        const std::vector<std::string_view> after = Fields(line.substr(dash + 3));
        MountInfoEntry e;
        if (before.size() < 6 || after.size() < 2 || !ParseDevice(before[2], &e.devMajor, &e.devMinor))
            continue;
        e.root = Unescape(before[3]);
        e.mountPoint = Unescape(before[4]);
        if (e.mountPoint.empty() || e.mountPoint.front() != '/')
            continue;
        e.fsType = Unescape(after[0]);
        e.source = Unescape(after[1]);
        if (after.size() > 2)
            e.superOptions = Unescape(after[2]);
        entries.push_back(std::move(e));
    }
    return entries;
}

bool readMountInfo(const std::string& path, std::vector<MountInfoEntry>* out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    *out = parseMountInfo(s.str());
    return true;
}

int32_t classifyMount(const MountInfoEntry& e, const std::string& sysRoot)
{
    std::string_view type(e.fsType);
    // "fuse.sshfs" and the like name the program behind a FUSE mount.
    const std::string_view sub = StartsWith(type, "fuse.") ? type.substr(5) : std::string_view();
    if (InList(type, {"nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "ceph", "glusterfs", "9p", "coda",
                      "davfs", "lustre", "gfs2", "ocfs2", "orangefs"}) ||
        InList(sub, {"sshfs", "rclone", "s3fs", "davfs2", "gvfsd-fuse", "glusterfs", "curlftpfs"}))
        return kMountRemote;
    if (InList(type, {"iso9660", "udf"}) || StartsWith(e.source, "/dev/sr") || StartsWith(e.source, "/dev/scd"))
        return kMountCdRom;
    if (InList(type, {"tmpfs", "ramfs"}))
        return kMountRamDisk;
    // File systems on a block device; btrfs and overlays report an anonymous
    // device number, so their type decides.
    if (e.devMajor != 0 && StartsWith(e.source, "/dev/"))
        return IsRemovableDevice(e.devMajor, e.devMinor, sysRoot) ? kMountRemovable : kMountFixed;
    if (InList(type, {"btrfs", "zfs", "overlay", "bcachefs", "fuseblk", "xfs", "ext4", "ext3", "ext2", "f2fs"}))
        return kMountFixed;
    return kMountUnknown;
}

std::vector<MountPoint> visibleMounts(const std::vector<MountInfoEntry>& entries, const std::string& sysRoot)
{
    std::vector<MountPoint> points;
    for (const MountInfoEntry& e : entries) {
        for (auto it = points.begin(); it != points.end(); ++it) {
            if (it->path == e.mountPoint) {
                points.erase(it);
                break;
            }
        }
        points.push_back(MountPoint{e.mountPoint, classifyMount(e, sysRoot)});
    }
    return points;
}

bool mountTable(std::vector<MountPoint>* out)
{
    if (MountTableQuery q = g_Query.load(std::memory_order_acquire)) {
        out->clear();
        return q(out);
    }
    return DefaultQuery(out);
}

MountTableQuery setMountTableQuery(MountTableQuery query)
{
    return g_Query.exchange(query, std::memory_order_acq_rel);
}

bool isVolumeReady(const char* path)
{
    struct statvfs st;
    return path && *path && ::statvfs(path, &st) == 0;
}

} // namespace platform
