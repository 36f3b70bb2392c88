#pragma once
// File operations of the path layer on POSIX byte paths: status with all three
// times, setting times, creating, moving without replacing, copying and
// removing single files. Times are 64-bit (platform/LocalTime.h). Results that
// can fail for several reasons answer 0 or the errno value of the failure.
#include <cstdint>

#include "platform/LocalTime.h"

namespace platform {

struct FileStatus {
    bool isDirectory = false;
    bool isRegular = false;
    // Only when links were not followed: the name is a symbolic link.
    bool isLink = false;
    int64_t size = 0;
    uint32_t mode = 0; // permission bits
    FileTime modified;
    FileTime accessed;
    // The birth time when the file system keeps one, else the modification time.
    FileTime created;
    bool hasCreated = false;
    uint64_t device = 0;
    uint64_t inode = 0;
};

// The status of the named file; followLinks false describes a link itself. False
// when it cannot be read (*error, when given, receives errno).
bool fileStatus(const char* path, bool followLinks, FileStatus* out, int* error = nullptr);
// The status of an open file.
bool fileStatusOf(int fd, FileStatus* out);
// The status of a name inside the open folder.
bool fileStatusAt(int folder, const char* name, bool followLinks, FileStatus* out);
// The status of a file that can be opened for reading (the open is what makes it
// differ from fileStatus: an unreadable file fails).
bool readableFileStatus(const char* path, FileStatus* out);

// Sets the last-access and last-write times of an existing file that can be
// opened for writing (null leaves that time as it is); the file is never created.
// A creation time cannot be set on this system.
bool setFileTimes(const char* path, const FileTime* accessed, const FileTime* modified);

enum class CreateDisposition {
    CreateNew,    // fails when the name exists
    CreateAlways, // creates, or truncates an existing file
    OpenAlways,   // opens an existing file or creates a new one
};
// Opens the file as the disposition says (mode 0666 less the umask) and answers
// its descriptor, or -1 with *error set to errno. The caller closes it.
int openFileForCreate(const char* path, CreateDisposition disposition, int* error);
void closeFile(int fd);

// Moves a file, folder or link to a new name and never replaces what the target
// names: EEXIST when it exists, whatever the file system. A regular file or a
// link moved to another file system is copied there (contents, permission bits
// and times) and then removed; a folder cannot be moved so. 0 or errno.
int moveFile(const char* from, const char* to);
// The same, replacing an existing file at the target in one step (a folder
// target is never replaced).
int moveFileReplacing(const char* from, const char* to);

// Copies a regular file's contents, permission bits and modification time. With
// replace, an existing target is replaced whole (the copy is written beside it
// and renamed over it, so a failed copy leaves the old target); without, an
// existing target fails with EEXIST. 0 or errno; a failed copy leaves nothing.
int copyFile(const char* from, const char* to, bool replace);

// Copies a folder with everything below it to a target that must not exist:
// folders with their permission bits, regular files as by copyFile, links as
// links; other kinds of file are not copied and fail the copy (EINVAL). What
// was copied before a failure stays. 0 or errno.
int copyTree(const char* from, const char* to);

// Removes the name of a file or link (never a folder). 0 or errno.
int removeFile(const char* path);

} // namespace platform
