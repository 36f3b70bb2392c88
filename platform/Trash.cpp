#include "platform/Trash.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileOps.h"
#include "platform/KnownFolder.h"
#include "platform/LocalTime.h"
#include "platform/ReplaceFile.h"

namespace platform {

namespace {

// Longest item name kept whole: NAME.trashinfo with a ".NNNNNN" counter must
// still fit in one file-name component (255 bytes).
constexpr size_t kMaxItemName = 255 - 10 - 8;
constexpr int kMaxNameTries = 100000;

// A folder of ours: made with mode 0700 when missing, and then a real folder
// (not a link) that this user owns.
bool OwnFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

// Creates the folder and its missing parents (mode 0700, as the base-directory
// rules ask for the user's data folder); true when it exists afterwards.
bool MakeFolderTree(const std::string& path)
{
    for (size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
        const std::string part = path.substr(0, at);
        if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (at == std::string::npos)
            break;
    }
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// files/ and info/ of a trash folder that exists or can be made.
bool PrepareTrash(const std::string& trash)
{
    return OwnFolder(trash) && OwnFolder(trash + "/files") && OwnFolder(trash + "/info");
}

std::string ParentOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return "/";
    return path.substr(0, slash);
}

// The device of the path, or of its nearest existing ancestor; the trash folder
// need not exist yet to tell which file system it will be on.
dev_t DeviceOf(std::string path)
{
    for (;;) {
        struct stat st;
        if (::stat(path.c_str(), &st) == 0)
            return st.st_dev;
        if (path == "/")
            return static_cast<dev_t>(-1);
        path = ParentOf(path);
    }
}

// The highest folder above path on the same file system as the item.
std::string TopFolderOf(const std::string& path, dev_t device)
{
    std::string top = ParentOf(path);
    for (;;) {
        if (top == "/")
            return top;
        const std::string up = ParentOf(top);
        struct stat st;
        if (::stat(up.c_str(), &st) != 0 || st.st_dev != device)
            return top;
        top = up;
    }
}

// The trash of the file system at top; empty when none can be used.
std::string TopTrashOf(const std::string& top)
{
    const std::string base = top == "/" ? std::string() : top;
    const std::string uid = std::to_string(::getuid());
    const std::string shared = base + "/.Trash";
    struct stat st;
    if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
        const std::string mine = shared + "/" + uid;
        if (PrepareTrash(mine))
            return mine;
    }
    const std::string own = base + "/.Trash-" + uid;
    return PrepareTrash(own) ? own : std::string();
}

// The item's name, cut on a UTF-8 character boundary when it is too long for
// an info file name.
std::string ItemName(const std::string& path)
{
    std::string name = path.substr(path.rfind('/') + 1);
    if (name.size() > kMaxItemName) {
        size_t cut = kMaxItemName;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        name.resize(cut);
    }
    return name;
}

std::string DeletionDate()
{
    LocalDateTime d;
    if (!localFieldsOf(clockNow().seconds, &d))
        d = LocalDateTime{1970, 1, 1, 0, 0, 0};
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", static_cast<int>(d.year),
                  static_cast<int>(d.month), static_cast<int>(d.day), static_cast<int>(d.hour),
                  static_cast<int>(d.minute), static_cast<int>(d.second));
    return text;
}

// Removes consecutive and trailing '/' of an absolute path.
std::string CleanSlashes(const char* path)
{
    std::string out;
    for (const char* p = path; *p; ++p) {
        if (*p == '/' && !out.empty() && out.back() == '/')
            continue;
        out += *p;
    }
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

} // namespace

std::string trashEscapePath(const std::string& path)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (const char c : path) {
        const unsigned char b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
            std::strchr("-_.!~*'()/", c) != nullptr) {
            out += c;
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    return out;
}

bool homeTrashFolder(std::string* out)
{
    std::string data;
    if (!out || !knownFolderPath(KnownFolder::Data, &data))
        return false;
    *out = data + "/Trash";
    return true;
}

bool moveToTrash(const char* rawPath, std::string* trashedAs)
{
    if (!rawPath || rawPath[0] != '/')
        return false;
    const std::string path = CleanSlashes(rawPath);
    if (path == "/")
        return false;
    struct stat item;
    if (::lstat(path.c_str(), &item) != 0)
        return false;

    std::string trash;
    std::string recorded = path;
    std::string home;
    if (homeTrashFolder(&home) && DeviceOf(home) == item.st_dev) {
        if (!MakeFolderTree(ParentOf(home)) || !PrepareTrash(home))
            return false;
        trash = home;
    } else {
        const std::string top = TopFolderOf(path, item.st_dev);
        trash = TopTrashOf(top);
        if (trash.empty())
            return false;
        recorded = top == "/" ? path.substr(1) : path.substr(top.size() + 1);
    }

    const std::string info = "[Trash Info]\nPath=" + trashEscapePath(recorded) + "\nDeletionDate=" + DeletionDate() + "\n";
    const std::string name = ItemName(path);
    for (int n = 1; n <= kMaxNameTries; ++n) {
        const std::string candidate = n == 1 ? name : name + "." + std::to_string(n);
        const std::string infoPath = trash + "/info/" + candidate + ".trashinfo";
        const int fd = ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        bool ok = writeAll(fd, info.data(), info.size());
        ok = ::close(fd) == 0 && ok;
        if (!ok) {
            ::unlink(infoPath.c_str());
            return false;
        }
        const std::string target = trash + "/files/" + candidate;
        const int e = moveFile(path.c_str(), target.c_str());
        if (e == 0) {
            if (trashedAs)
                *trashedAs = target;
            return true;
        }
        ::unlink(infoPath.c_str());
        if (e != EEXIST)
            return false;
    }
    return false;
}

} // namespace platform
