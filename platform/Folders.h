#pragma once
// Folder services of the path layer: the current and temporary folders, creating
// and removing one folder, emptiness and free space. Paths are POSIX byte strings
// (UTF-8 by convention) and are handed to the system unchanged.
#include <cstdint>
#include <string>

namespace platform {

// The process's current folder, absolute. False when the system cannot tell
// (the folder was removed, or the path is not reachable).
bool currentDirectory(std::string* out);

// The folder for temporary files: $TMPDIR when it names an absolute path, else
// "/tmp". Always ends without a separator unless it is the root.
bool temporaryDirectory(std::string* out);

// Creates one folder (its parent must exist). True when the folder exists
// afterwards, also when another process created it first.
bool createDirectory(const char* path);

// Removes an empty folder; false when it is not empty or cannot be removed.
bool removeDirectory(const char* path);

// True when the path names a folder (links followed).
bool isDirectory(const char* path);

// True when the folder holds no entry besides "." and "..", and also when it
// cannot be read (missing or not permitted).
bool isDirectoryEmpty(const char* path);

// Bytes that the calling user may still write on the volume of path; -1 when
// the volume cannot be queried.
int64_t freeBytes(const char* path);

} // namespace platform
