#include "platform/Files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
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

OutputFile::~OutputFile()
{
    close();
}

bool OutputFile::create(const char* path)
{
    close();
    if (!path || !*path)
        return false;
    m_Fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    return m_Fd >= 0;
}

bool OutputFile::write(const void* data, size_t size)
{
    if (m_Fd < 0)
        return false;
    return WriteAll(m_Fd, data, size);
}

bool OutputFile::writeText(const char* text)
{
    return text ? write(text, std::strlen(text)) : isOpen();
}

bool OutputFile::flush()
{
    // Unbuffered writes: the bytes are with the system already.
    return m_Fd >= 0;
}

bool OutputFile::close()
{
    if (m_Fd < 0)
        return false;
    const int r = ::close(m_Fd);
    m_Fd = -1;
    return r == 0;
}

bool replaceFileContents(const char* path, const void* data, size_t size)
{
    if (!path || !*path)
        return false;
    std::string tmp = std::string(path) + ".XXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd < 0)
        return false;
    // The new file takes the permissions of the one it replaces, so that a
    // private file does not become readable by others.
    struct stat old;
    const mode_t mode = ::stat(path, &old) == 0 && S_ISREG(old.st_mode) ? (old.st_mode & 07777) : 0644;
    bool ok = WriteAll(fd, data, size) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok)
        ok = ::rename(tmp.c_str(), path) == 0;
    if (!ok)
        ::unlink(tmp.c_str());
    return ok;
}

bool makeDirectories(const std::string& path)
{
    if (path.empty())
        return false;
    std::string partial;
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        partial = path.substr(0, pos);
        if (!partial.empty() && ::mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace platform
