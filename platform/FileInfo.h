#pragma once
// File facts and path forms the engine's system-call helpers ask for. Paths are
// POSIX byte strings (UTF-8 by convention).
#include <cstdint>
#include <string>

namespace platform {

// Attribute bits in the engine's 32-bit attribute word.
constexpr uint32_t kFileAttributeReadOnly = 0x01;
constexpr uint32_t kFileAttributeHidden = 0x02; // a name that starts with '.'
constexpr uint32_t kFileAttributeDirectory = 0x10;
constexpr uint32_t kFileAttributeNormal = 0x80; // none of the others
constexpr uint32_t kFileAttributeInvalid = 0xFFFFFFFFu;

// What identifies a file's content on disk: a file replaced by another (new
// inode) or rewritten (new size or modification time) differs in some field.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t modifiedSeconds = 0;
    int64_t modifiedNanoseconds = 0;
};

// The identity of the file (links followed); false when it cannot be examined.
bool fileIdentity(const char* path, FileIdentity* out);

// Size of the open file; *error receives 0 or the errno of the failed call.
bool fileSizeOf(int fd, int64_t* size, int32_t* error);

// Attribute word of the file (links followed), kFileAttributeInvalid when it
// cannot be examined.
uint32_t fileAttributes(const char* path);

// Sets or clears the read-only state (all write permissions off, or the owner's
// on); other bits are ignored. False when the file cannot be changed.
bool setFileAttributes(const char* path, uint32_t attributes);

// The absolute form of path against the current folder with "." and ".."
// resolved lexically (links are not followed). False for an empty path or when
// the current folder is unknown.
bool fullPathName(const char* path, std::string* out);

// The first entry of the process's argument vector; false when there is none.
bool programArgument0(std::string* out);

} // namespace platform
