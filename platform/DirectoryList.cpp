#include "platform/DirectoryList.h"

#include <cstring>
#include <dirent.h>
#include <utility>

namespace platform {

bool listDirectory(const char* path, std::vector<DirectoryEntry>* out)
{
    if (!path || !*path || !out)
        return false;
    DIR* dir = ::opendir(path);
    if (!dir)
        return false;
    const int folder = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        DirectoryEntry item;
        item.name = entry->d_name;
        FileStatus own;
        const bool hasOwn = fileStatusAt(folder, entry->d_name, false, &own);
        item.isLink = hasOwn ? own.isLink : entry->d_type == DT_LNK;
        if (item.isLink && fileStatusAt(folder, entry->d_name, true, &item.status)) {
            item.hasStatus = true;
        } else if (hasOwn) {
            item.status = own;
            item.hasStatus = true;
        }
        out->push_back(std::move(item));
    }
    ::closedir(dir);
    return true;
}

} // namespace platform
