#include "platform/FileInfo.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace platform {

bool fileSizeOf(int fd, int64_t* size, int32_t* error)
{
    struct stat st;
    if (fstat(fd, &st) != 0) {
        if (error)
            *error = errno;
        return false;
    }
    if (error)
        *error = 0;
    if (size)
        *size = static_cast<int64_t>(st.st_size);
    return true;
}

bool fileIdentity(const char* path, FileIdentity* out)
{
    struct stat st;
    if (!path || !out || stat(path, &st) != 0)
        return false;
    out->device = static_cast<uint64_t>(st.st_dev);
    out->inode = static_cast<uint64_t>(st.st_ino);
    out->size = static_cast<int64_t>(st.st_size);
    out->modifiedSeconds = static_cast<int64_t>(st.st_mtim.tv_sec);
    out->modifiedNanoseconds = static_cast<int64_t>(st.st_mtim.tv_nsec);
    return true;
}

uint32_t fileAttributes(const char* path)
{
    struct stat st;
    if (!path || stat(path, &st) != 0)
        return kFileAttributeInvalid;
    uint32_t bits = 0;
    if (S_ISDIR(st.st_mode))
        bits |= kFileAttributeDirectory;
    if (!(st.st_mode & S_IWUSR))
        bits |= kFileAttributeReadOnly;
    const char* name = std::strrchr(path, '/');
    name = name ? name + 1 : path;
    if (name[0] == '.' && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
        bits |= kFileAttributeHidden;
    return bits ? bits : kFileAttributeNormal;
}

bool setFileAttributes(const char* path, uint32_t attributes)
{
    struct stat st;
    if (!path || stat(path, &st) != 0)
        return false;
    mode_t mode = st.st_mode & 07777;
    if (attributes & kFileAttributeReadOnly)
        mode &= static_cast<mode_t>(~(S_IWUSR | S_IWGRP | S_IWOTH));
    else
        mode |= S_IWUSR;
    return chmod(path, mode) == 0;
}

bool fullPathName(const char* path, std::string* out)
{
    if (!path || !*path || !out)
        return false;
    std::filesystem::path p(path);
    if (p.is_relative()) {
        std::error_code ec;
        const std::filesystem::path current = std::filesystem::current_path(ec);
        if (ec)
            return false;
        p = current / p;
    }
    *out = p.lexically_normal().string();
    return true;
}

bool programArgument0(std::string* out)
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string first;
    if (!in || !std::getline(in, first, '\0') || first.empty())
        return false;
    if (out)
        *out = first;
    return true;
}

} // namespace platform
