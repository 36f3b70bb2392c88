#include "platform/Folders.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform {

bool currentDirectory(std::string* out)
{
    if (!out)
        return false;
    std::string buffer(256, '\0');
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size())) {
            buffer.resize(std::strlen(buffer.c_str()));
            // getcwd reports an unreachable folder as "(unreachable)/..."
            if (buffer.empty() || buffer[0] != '/')
                return false;
            *out = buffer;
            return true;
        }
        if (errno != ERANGE || buffer.size() > (1u << 20))
            return false;
        buffer.resize(buffer.size() * 2);
    }
}

bool temporaryDirectory(std::string* out)
{
    if (!out)
        return false;
    const char* env = std::getenv("TMPDIR");
    std::string path = (env && env[0] == '/') ? env : "/tmp";
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    *out = path;
    return true;
}

bool createDirectory(const char* path)
{
    if (!path || !*path)
        return false;
    if (::mkdir(path, 0777) == 0)
        return true;
    // Losing a creation race to another process is success: the folder exists.
    return errno == EEXIST && isDirectory(path);
}

bool removeDirectory(const char* path)
{
    return path && *path && ::rmdir(path) == 0;
}

bool isDirectory(const char* path)
{
    struct stat st;
    return path && *path && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool isDirectoryEmpty(const char* path)
{
    if (!path || !*path)
        return true;
    DIR* dir = ::opendir(path);
    if (!dir)
        return true;
    bool empty = true;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            empty = false;
            break;
        }
    }
    ::closedir(dir);
    return empty;
}

int64_t freeBytes(const char* path)
{
    struct statvfs st;
    if (!path || !*path || ::statvfs(path, &st) != 0)
        return -1;
    const unsigned __int128 bytes = static_cast<unsigned __int128>(st.f_bavail) * st.f_frsize;
    return bytes > static_cast<unsigned __int128>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(bytes);
}

} // namespace platform
