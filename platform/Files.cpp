#include "platform/Files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

bool WriteAll(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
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

} // namespace

bool replaceFileContents(const char* path, const void* data, size_t size)
{
    if (!path || !*path)
        return false;
    std::string tmp = std::string(path) + ".XXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd < 0)
        return false;
    // The replacement keeps the permissions of the file it replaces.
    struct stat st;
    const mode_t mode = ::stat(path, &st) == 0 ? (st.st_mode & 07777) : 0644;
    bool ok = WriteAll(fd, data, size) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok)
        ok = ::rename(tmp.c_str(), path) == 0;
    if (!ok)
        ::unlink(tmp.c_str());
    return ok;
}

} // namespace platform
