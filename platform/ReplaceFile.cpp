#include "platform/ReplaceFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Folder part of a path ("." when it has none) and its last component.
void SplitPath(const std::string& path, std::string* folder, std::string* name)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder->assign(1, '.');
        *name = path;
    } else {
        folder->assign(path, 0, slash == 0 ? 1 : slash);
        name->assign(path, slash + 1, std::string::npos);
    }
}

// The process's file-creation mask without changing it: umask() would have to
// set it, which races with other threads creating files.
uint32_t CurrentUmask()
{
    FILE* status = std::fopen("/proc/self/status", "re");
    if (!status)
        return 022;
    char line[256];
    uint32_t mask = 022;
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, "Umask:", 6) == 0) {
            mask = static_cast<uint32_t>(std::strtoul(line + 6, nullptr, 8)) & 0777;
            break;
        }
    }
    std::fclose(status);
    return mask;
}

} // namespace

std::string replacementTarget(const char* path)
{
    if (!path || !*path)
        return std::string();
    struct stat st;
    if (::lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) {
        char* real = ::realpath(path, nullptr);
        if (real) {
            std::string resolved(real);
            std::free(real);
            return resolved;
        }
    }
    return std::string(path);
}

uint32_t newFilePermissions()
{
    return 0666u & ~CurrentUmask();
}

int createSiblingTemporary(const char* target, uint32_t permissions, std::string* temporaryPath)
{
    if (!target || !*target || !temporaryPath)
        return -1;
    std::string folder, name;
    SplitPath(target, &folder, &name);
    // A hidden name that stays within the file-name limit.
    if (name.size() > 200)
        name.resize(200);
    std::string path = folder + "/." + name + ".XXXXXX";
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::fchmod(fd, permissions & 07777) != 0) {
        ::close(fd);
        ::unlink(path.c_str());
        return -1;
    }
    *temporaryPath = path;
    return fd;
}

bool writeAll(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool copyFileContents(int fromFd, int toFd)
{
    char buffer[65536];
    off_t offset = 0;
    for (;;) {
        const ssize_t n = ::pread(fromFd, buffer, sizeof buffer, offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return true;
        offset += n;
        if (!writeAll(toFd, buffer, static_cast<size_t>(n)))
            return false;
    }
}

bool renameIntoPlace(const char* temporaryPath, const char* target, bool noReplace)
{
    if (!temporaryPath || !target)
        return false;
    const int renamed = noReplace ? ::renameat2(AT_FDCWD, temporaryPath, AT_FDCWD, target, RENAME_NOREPLACE)
                                  : ::rename(temporaryPath, target);
    if (renamed != 0)
        return false;
    std::string folder, name;
    SplitPath(target, &folder, &name);
    // The new name must survive a crash too: sync the folder's entry.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

int openRewrite(const char* path, bool create, bool keepContents, std::string* temporaryPath,
                std::string* targetPath)
{
    if (!path || !*path || !temporaryPath || !targetPath)
        return -1;
    struct stat st;
    const std::string target = create ? std::string(path) : replacementTarget(path);
    uint32_t permissions = newFilePermissions();
    int original = -1;
    if (create) {
        if (::lstat(path, &st) == 0)
            return -1;
    } else {
        original = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
        if (original < 0)
            return -1;
        if (::fstat(original, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(original);
            return -1;
        }
        permissions = st.st_mode & 07777;
    }
    std::string temporary;
    const int fd = createSiblingTemporary(target.c_str(), permissions, &temporary);
    bool ok = fd >= 0;
    if (ok && original >= 0 && keepContents)
        ok = copyFileContents(original, fd) && ::lseek(fd, 0, SEEK_SET) == 0;
    if (original >= 0)
        ::close(original);
    if (!ok) {
        abandonRewrite(fd, temporary);
        return -1;
    }
    *temporaryPath = temporary;
    *targetPath = target;
    return fd;
}

int commitRewrite(int fd, const std::string& temporaryPath, const std::string& targetPath, bool noReplace)
{
    bool written = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        written = ::close(fd) == 0 && written;
    if (!written) {
        ::unlink(temporaryPath.c_str());
        return -1;
    }
    if (!renameIntoPlace(temporaryPath.c_str(), targetPath.c_str(), noReplace)) {
        ::unlink(temporaryPath.c_str());
        return -2;
    }
    return 0;
}

void abandonRewrite(int fd, const std::string& temporaryPath)
{
    if (fd >= 0)
        ::close(fd);
    if (!temporaryPath.empty())
        ::unlink(temporaryPath.c_str());
}

} // namespace platform
