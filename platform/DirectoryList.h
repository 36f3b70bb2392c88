#pragma once
// Folder listings on POSIX byte names: what a folder holds, in the order the
// system gives it, with the status of what each name leads to.
#include <string>
#include <vector>

#include "platform/FileOps.h"

namespace platform {

struct DirectoryEntry {
    std::string name;
    // The name is a symbolic link.
    bool isLink = false;
    // Status of what the name leads to, links followed; a dangling link has its
    // own status. False when neither could be read (the entry vanished).
    bool hasStatus = false;
    FileStatus status;
};

// Appends the folder's entries ("." and ".." left out) to out. False when the
// folder cannot be opened; an entry whose status cannot be read is still listed.
bool listDirectory(const char* path, std::vector<DirectoryEntry>* out);

} // namespace platform
