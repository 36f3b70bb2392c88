#include "platform/SpillFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr uint64_t kMaxOffset = static_cast<uint64_t>(INT64_MAX);

bool InRange(size_t size, uint64_t offset)
{
    return offset <= kMaxOffset && size <= kMaxOffset - offset;
}

// Copies the whole content of one descriptor into another with pread/pwrite.
bool CopyContent(int from, int to)
{
    struct stat st;
    if (::fstat(from, &st) != 0)
        return false;
    const uint64_t total = static_cast<uint64_t>(st.st_size);
    constexpr size_t kChunk = 1 << 20;
    char* buffer = new (std::nothrow) char[kChunk];
    if (!buffer)
        return false;
    bool ok = ::ftruncate(to, static_cast<off_t>(total)) == 0;
    for (uint64_t done = 0; ok && done < total;) {
        const size_t n = total - done < kChunk ? static_cast<size_t>(total - done) : kChunk;
        const ssize_t r = ::pread(from, buffer, n, static_cast<off_t>(done));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0) {
            ok = false;
            break;
        }
        size_t written = 0;
        while (ok && written < static_cast<size_t>(r)) {
            const ssize_t w = ::pwrite(to, buffer + written, static_cast<size_t>(r) - written,
                                       static_cast<off_t>(done + written));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                ok = false;
            else
                written += static_cast<size_t>(w);
        }
        done += static_cast<uint64_t>(r);
    }
    delete[] buffer;
    return ok;
}

} // namespace

SpillFile::~SpillFile()
{
    close();
}

bool SpillFile::createUnnamed(const std::string& folder)
{
    if (m_Fd >= 0)
        return false;
    const std::string dir = folder.empty() ? std::string(".") : folder;
    int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
        m_Fd = fd;
        m_Unnamed = true;
        m_Linkable = true;
        return true;
    }
    // File systems without O_TMPFILE: a named file, unlinked at once.
    std::string pattern = dir + (dir.back() == '/' ? "" : "/") + ".qanvm.XXXXXX";
    fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    ::unlink(pattern.c_str());
    m_Fd = fd;
    m_Unnamed = true;
    m_Linkable = false;
    return true;
}

bool SpillFile::openExisting(const char* path)
{
    if (m_Fd >= 0 || !path || !*path)
        return false;
    const int fd = ::open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    m_Fd = fd;
    m_Unnamed = false;
    m_Linkable = false;
    return true;
}

bool SpillFile::readAt(void* data, size_t size, uint64_t offset) const
{
    if (m_Fd < 0 || !InRange(size, offset))
        return false;
    char* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = ::pread(m_Fd, p, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

bool SpillFile::writeAt(const void* data, size_t size, uint64_t offset)
{
    if (m_Fd < 0 || !InRange(size, offset))
        return false;
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::pwrite(m_Fd, p, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

bool SpillFile::getSize(uint64_t* out) const
{
    struct stat st;
    if (m_Fd < 0 || ::fstat(m_Fd, &st) != 0)
        return false;
    *out = static_cast<uint64_t>(st.st_size);
    return true;
}

bool SpillFile::flush()
{
    if (m_Fd < 0)
        return false;
    int r;
    do
        r = ::fdatasync(m_Fd);
    while (r != 0 && errno == EINTR);
    return r == 0;
}

bool SpillFile::setSize(uint64_t size)
{
    if (m_Fd < 0 || size > kMaxOffset)
        return false;
    int r;
    do
        r = ::ftruncate(m_Fd, static_cast<off_t>(size));
    while (r != 0 && errno == EINTR);
    return r == 0;
}

bool SpillFile::giveName(const char* path, int* errorCode)
{
    *errorCode = 0;
    if (!isUnnamed() || !path || !*path) {
        *errorCode = EINVAL;
        return false;
    }
    if (m_Linkable) {
        char self[64];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", m_Fd);
        if (::linkat(AT_FDCWD, self, AT_FDCWD, path, AT_SYMLINK_FOLLOW) == 0) {
            m_Unnamed = false;
            return true;
        }
        if (errno == EEXIST) {
            *errorCode = EEXIST;
            return false;
        }
        // No /proc: fall through to the copy.
    }
    // A file that was unlinked cannot be linked again: copy it into a new file
    // beside the target and link that under the name (link never replaces).
    std::string tmp = std::string(path) + ".XXXXXX";
    const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) {
        *errorCode = errno;
        return false;
    }
    bool ok = CopyContent(m_Fd, fd);
    if (ok && ::link(tmp.c_str(), path) != 0) {
        *errorCode = errno;
        ok = false;
    } else if (!ok) {
        *errorCode = EIO;
    }
    ::unlink(tmp.c_str());
    if (!ok) {
        ::close(fd);
        return false;
    }
    // Carry on with the named copy, so later writes reach the file that has the name.
    ::close(m_Fd);
    m_Fd = fd;
    m_Unnamed = false;
    m_Linkable = false;
    return true;
}

bool SpillFile::close()
{
    if (m_Fd < 0)
        return false;
    const int r = ::close(m_Fd);
    m_Fd = -1;
    m_Unnamed = false;
    m_Linkable = false;
    return r == 0;
}

bool SpillFile::exists(const char* path)
{
    struct stat st;
    return path && *path && ::lstat(path, &st) == 0;
}

bool SpillFile::remove(const char* path)
{
    return path && *path && ::unlink(path) == 0;
}

std::string SpillFile::folderOf(const char* path)
{
    if (!path)
        return std::string();
    const char* slash = std::strrchr(path, '/');
    if (!slash)
        return std::string();
    if (slash == path)
        return std::string("/");
    return std::string(path, static_cast<size_t>(slash - path));
}

} // namespace platform
