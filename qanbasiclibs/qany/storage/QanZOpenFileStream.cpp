#include "qanbasiclibs/qany/storage/QanZOpenFileStream.h"

#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qany/storage/QanZStorageFile.h"

namespace {

FILE* OpenLocked(const char* path, int flags, bool exclusive, bool empty, const char* streamMode)
{
    if (!path || !*path)
        return nullptr;
    const std::string os = QanZFile4html::GetOsPath(QanZString(path));
    if (os.empty())
        return nullptr;
    const int fd = ::open(os.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0 || (empty && ::ftruncate(fd, 0) != 0)) {
        ::close(fd);
        return nullptr;
    }
    FILE* stream = ::fdopen(fd, streamMode);
    if (!stream)
        ::close(fd);
    return stream;
}

} // namespace

FILE* QanZOpenFileStream(const char* path, int32_t mode)
{
    switch (mode) {
    case 1:
        return OpenLocked(path, O_RDONLY, false, false, "rb");
    case 2:
        return OpenLocked(path, O_RDWR, true, false, "rb+");
    case 3:
        return OpenLocked(path, O_WRONLY | O_CREAT, true, true, "wb");
    default:
        return nullptr;
    }
}

FILE* QanZCreateNewFileStream(const char* path)
{
    return OpenLocked(path, O_WRONLY | O_CREAT | O_EXCL, true, false, "wb");
}
