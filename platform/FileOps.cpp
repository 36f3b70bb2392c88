#include "platform/FileOps.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/ReplaceFile.h"

namespace platform {

namespace {

FileTime FromStatx(const struct statx_timestamp& t)
{
    FileTime time;
    time.seconds = static_cast<int64_t>(t.tv_sec);
    time.nanoseconds = static_cast<int32_t>(t.tv_nsec);
    return time;
}

void FillStatus(const struct statx& sx, FileStatus* out)
{
    out->isDirectory = S_ISDIR(sx.stx_mode);
    out->isRegular = S_ISREG(sx.stx_mode);
    out->isLink = S_ISLNK(sx.stx_mode);
    out->size = static_cast<int64_t>(sx.stx_size);
    out->mode = sx.stx_mode & 07777;
    out->modified = FromStatx(sx.stx_mtime);
    out->accessed = FromStatx(sx.stx_atime);
    out->hasCreated = (sx.stx_mask & STATX_BTIME) != 0;
    out->created = out->hasCreated ? FromStatx(sx.stx_btime) : out->modified;
    out->device = (static_cast<uint64_t>(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
    out->inode = sx.stx_ino;
}

constexpr unsigned kStatxMask = STATX_BASIC_STATS | STATX_BTIME;

struct timespec ToTimespec(const FileTime* time)
{
    struct timespec ts;
    if (!time) {
        ts.tv_sec = 0;
        ts.tv_nsec = UTIME_OMIT;
    } else {
        ts.tv_sec = static_cast<time_t>(time->seconds);
        ts.tv_nsec = time->nanoseconds;
    }
    return ts;
}

// Copies everything from in to out; 0 or errno.
int CopyContents(int in, int out)
{
    std::vector<char> buffer(256 * 1024);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n == 0)
            return 0;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (!writeAll(out, buffer.data(), static_cast<size_t>(n)))
            return errno ? errno : EIO;
    }
}

// Gives the open target the source's permission bits and times.
void CopyAttributes(int out, const struct stat& st)
{
    (void)::fchmod(out, st.st_mode & 07777);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    (void)::futimens(out, times);
}

// The folder part of a path, with its trailing '/'; "" for a bare name.
std::string FolderOf(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? std::string(path, static_cast<size_t>(slash - path + 1)) : std::string();
}

// A new link at to with the text of the link at from. 0 or errno.
int CopyLink(const char* from, const char* to)
{
    struct stat st;
    if (::lstat(from, &st) != 0)
        return errno;
    std::vector<char> target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    const ssize_t n = ::readlink(from, target.data(), target.size());
    if (n < 0)
        return errno;
    if (static_cast<size_t>(n) >= target.size())
        return ENAMETOOLONG;
    target[static_cast<size_t>(n)] = '\0';
    return ::symlink(target.data(), to) == 0 ? 0 : errno;
}

// The names in a folder, "." and ".." left out. 0 or errno.
int ListNames(const char* folder, std::vector<std::string>* out)
{
    DIR* dir = ::opendir(folder);
    if (!dir)
        return errno;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            out->emplace_back(entry->d_name);
    }
    ::closedir(dir);
    return 0;
}

// Moves a regular file or a link to another file system: an exclusive copy,
// then the source removed. The copy goes when the source cannot be removed.
int MoveByCopy(const char* from, const char* to)
{
    struct stat st;
    if (::lstat(from, &st) != 0)
        return errno;
    int rc = EXDEV;
    if (S_ISLNK(st.st_mode))
        rc = CopyLink(from, to);
    else if (S_ISREG(st.st_mode))
        rc = copyFile(from, to, false);
    if (rc != 0)
        return rc;
    if (::unlink(from) != 0) {
        rc = errno;
        ::unlink(to);
    }
    return rc;
}

} // namespace

bool fileStatus(const char* path, bool followLinks, FileStatus* out, int* error)
{
    struct statx sx;
    if (!path || !*path || !out) {
        if (error)
            *error = ENOENT;
        return false;
    }
    const int flags = followLinks ? 0 : AT_SYMLINK_NOFOLLOW;
    if (::statx(AT_FDCWD, path, flags, kStatxMask, &sx) != 0) {
        if (error)
            *error = errno;
        return false;
    }
    *out = FileStatus();
    FillStatus(sx, out);
    if (error)
        *error = 0;
    return true;
}

bool fileStatusOf(int fd, FileStatus* out)
{
    struct statx sx;
    if (fd < 0 || !out || ::statx(fd, "", AT_EMPTY_PATH, kStatxMask, &sx) != 0)
        return false;
    *out = FileStatus();
    FillStatus(sx, out);
    return true;
}

bool fileStatusAt(int folder, const char* name, bool followLinks, FileStatus* out)
{
    struct statx sx;
    if (folder < 0 || !name || !*name || !out ||
        ::statx(folder, name, followLinks ? 0 : AT_SYMLINK_NOFOLLOW, kStatxMask, &sx) != 0)
        return false;
    *out = FileStatus();
    FillStatus(sx, out);
    return true;
}

bool readableFileStatus(const char* path, FileStatus* out)
{
    if (!path || !*path || !out)
        return false;
    // Non-blocking so that a pipe or device name cannot stall the open.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = fileStatusOf(fd, out);
    ::close(fd);
    return ok;
}

bool setFileTimes(const char* path, const FileTime* accessed, const FileTime* modified)
{
    if (!path || !*path)
        return false;
    const int fd = ::open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const struct timespec times[2] = {ToTimespec(accessed), ToTimespec(modified)};
    const bool ok = ::futimens(fd, times) == 0;
    ::close(fd);
    return ok;
}

int openFileForCreate(const char* path, CreateDisposition disposition, int* error)
{
    int flags = O_CLOEXEC | O_NOCTTY | O_CREAT;
    switch (disposition) {
    case CreateDisposition::CreateNew:
        flags |= O_RDONLY | O_EXCL;
        break;
    case CreateDisposition::CreateAlways:
        flags |= O_WRONLY | O_TRUNC;
        break;
    case CreateDisposition::OpenAlways:
        flags |= O_RDONLY;
        break;
    }
    if (!path || !*path) {
        if (error)
            *error = ENOENT;
        return -1;
    }
    const int fd = ::open(path, flags, 0666);
    if (error)
        *error = fd < 0 ? errno : 0;
    return fd;
}

void closeFile(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

int moveFile(const char* from, const char* to)
{
    if (!from || !*from || !to || !*to)
        return ENOENT;
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return 0;
    int rc = errno;
    if (rc == EINVAL || rc == ENOSYS) {
        // A file system without the no-replace rename: a hard link fails on an
        // existing name by itself; a folder has only a test before the rename.
        struct stat st;
        if (::lstat(from, &st) != 0)
            return errno;
        if (!S_ISDIR(st.st_mode)) {
            if (::link(from, to) == 0) {
                if (::unlink(from) == 0)
                    return 0;
                rc = errno;
                ::unlink(to);
                return rc;
            }
            rc = errno;
            if (rc != EPERM && rc != EXDEV)
                return rc;
            if (rc == EXDEV)
                return MoveByCopy(from, to);
        }
        if (::lstat(to, &st) == 0)
            return EEXIST;
        return ::rename(from, to) == 0 ? 0 : errno;
    }
    if (rc == EXDEV)
        return MoveByCopy(from, to);
    return rc;
}

int moveFileReplacing(const char* from, const char* to)
{
    if (!from || !*from || !to || !*to)
        return ENOENT;
    struct stat target;
    if (::lstat(to, &target) == 0 && S_ISDIR(target.st_mode))
        return EISDIR;
    if (::rename(from, to) == 0)
        return 0;
    int rc = errno;
    if (rc != EXDEV)
        return rc;
    struct stat source;
    if (::lstat(from, &source) != 0)
        return errno;
    if (!S_ISREG(source.st_mode))
        return EXDEV;
    rc = copyFile(from, to, true);
    if (rc == 0 && ::unlink(from) != 0)
        rc = errno;
    return rc;
}

int copyFile(const char* from, const char* to, bool replace)
{
    if (!from || !*from || !to || !*to)
        return ENOENT;
    const int in = ::open(from, O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (in < 0)
        return errno;
    struct stat st;
    int e = 0;
    if (::fstat(in, &st) != 0)
        e = errno;
    else if (!S_ISREG(st.st_mode))
        e = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    if (e != 0) {
        ::close(in);
        return e;
    }
    std::string written = to;
    int out = -1;
    if (replace) {
        std::string name = FolderOf(to) + ".qancopy.XXXXXX";
        out = ::mkostemp(name.data(), O_CLOEXEC);
        written = name;
    } else {
        out = ::open(to, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0600);
    }
    if (out < 0) {
        e = errno;
        ::close(in);
        return e;
    }
    int rc = CopyContents(in, out);
    ::close(in);
    if (rc == 0)
        CopyAttributes(out, st);
    if (::close(out) != 0 && rc == 0)
        rc = errno;
    if (rc == 0 && replace && ::rename(written.c_str(), to) != 0)
        rc = errno;
    if (rc != 0)
        ::unlink(written.c_str());
    return rc;
}

int copyTree(const char* from, const char* to)
{
    if (!from || !*from || !to || !*to)
        return ENOENT;
    struct stat st;
    if (::lstat(to, &st) == 0)
        return EEXIST;
    if (::lstat(from, &st) != 0)
        return errno;
    if (S_ISREG(st.st_mode))
        return copyFile(from, to, false);
    if (S_ISLNK(st.st_mode))
        return CopyLink(from, to);
    if (!S_ISDIR(st.st_mode))
        return EINVAL;
    // Made private first, opened to the source's bits once it is complete.
    if (::mkdir(to, 0700) != 0)
        return errno;
    std::vector<std::string> names;
    int rc = ListNames(from, &names);
    for (size_t i = 0; rc == 0 && i < names.size(); ++i) {
        const std::string a = std::string(from) + "/" + names[i];
        const std::string b = std::string(to) + "/" + names[i];
        rc = copyTree(a.c_str(), b.c_str());
    }
    (void)::chmod(to, st.st_mode & 07777);
    return rc;
}

int removeFile(const char* path)
{
    if (!path || !*path)
        return ENOENT;
    return ::unlink(path) == 0 ? 0 : errno;
}

} // namespace platform
