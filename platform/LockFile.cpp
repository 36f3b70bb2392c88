#include "platform/LockFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

bool LockNow(int fd)
{
    int r;
    do
        r = ::flock(fd, LOCK_EX | LOCK_NB);
    while (r != 0 && errno == EINTR);
    return r == 0;
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

LockFile::~LockFile()
{
    close();
}

bool LockFile::create(const char* path, int* error)
{
    if (error)
        *error = 0;
    if (m_Fd >= 0 || !path || !*path) {
        if (error)
            *error = EINVAL;
        return false;
    }
    const std::string target(path);
    const std::string folder = FolderOf(target);
    // The file is made without a name (or under a private one), locked, and only
    // then linked to the name: link never replaces, and nobody can find the file
    // before it is locked.
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);
    std::string privateName;
    if (fd < 0) {
        privateName = (folder == "/" ? std::string() : folder) + "/.qanlck.XXXXXX";
        fd = ::mkostemp(privateName.data(), O_CLOEXEC);
        if (fd < 0) {
            if (error)
                *error = errno;
            return false;
        }
        ::fchmod(fd, 0644);
    }
    int failure = 0;
    if (!LockNow(fd)) {
        failure = errno;
    } else if (privateName.empty()) {
        char self[64];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
        if (::linkat(AT_FDCWD, self, AT_FDCWD, path, AT_SYMLINK_FOLLOW) != 0)
            failure = errno;
    } else if (::link(privateName.c_str(), path) != 0) {
        failure = errno;
    }
    if (!privateName.empty())
        ::unlink(privateName.c_str());
    if (failure != 0) {
        ::close(fd);
        if (error)
            *error = failure;
        return false;
    }
    m_Fd = fd;
    m_Path = target;
    return true;
}

LockFile::TakeOver LockFile::takeOver(const char* path)
{
    if (m_Fd >= 0 || !path || !*path)
        return TakeOver::Failed;
    // Reading is enough for the lock, and works on a peer's file of another user.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return errno == ENOENT ? TakeOver::Missing : TakeOver::Failed;
    if (!LockNow(fd)) {
        const int failure = errno;
        ::close(fd);
        return failure == EWOULDBLOCK ? TakeOver::Live : TakeOver::Failed;
    }
    m_Fd = fd;
    m_Path = path;
    // The owner may have removed the name and a new owner made a new file under
    // it between the open and the lock: that file is not the one locked here.
    if (!namesHeldFile()) {
        close();
        return TakeOver::Live;
    }
    return TakeOver::Taken;
}

bool LockFile::namesHeldFile() const
{
    struct stat held;
    struct stat named;
    if (m_Fd < 0 || ::fstat(m_Fd, &held) != 0 || ::lstat(m_Path.c_str(), &named) != 0)
        return false;
    return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

bool LockFile::removeAndClose()
{
    bool removed = false;
    if (m_Fd >= 0 && namesHeldFile())
        removed = ::unlink(m_Path.c_str()) == 0;
    close();
    return removed;
}

void LockFile::close()
{
    if (m_Fd >= 0)
        ::close(m_Fd);
    m_Fd = -1;
    m_Path.clear();
}

} // namespace platform
