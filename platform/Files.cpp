#include "platform/Files.h"

#include <string>
#include <sys/stat.h>

#include "platform/ReplaceFile.h"

namespace platform {

bool replaceFileContents(const char* path, const void* data, size_t size)
{
    if (!path || !*path)
        return false;
    // The new file takes the permissions of the one it replaces, so that a
    // private file does not become readable by others.
    struct stat old;
    const uint32_t mode = ::stat(path, &old) == 0 && S_ISREG(old.st_mode) ? (old.st_mode & 07777) : 0644;
    std::string temporary;
    const int fd = createSiblingTemporary(path, mode, &temporary);
    if (fd < 0)
        return false;
    if (!writeAll(fd, data, size)) {
        abandonRewrite(fd, temporary);
        return false;
    }
    return commitRewrite(fd, temporary, path, false) == 0;
}

} // namespace platform
