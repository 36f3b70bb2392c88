#pragma once
// Rewriting a file so that a crash never leaves it half written: the new bytes
// go to a temporary file in the same folder, which is synced and renamed over
// the file only when the writer has finished. Paths are POSIX byte strings.
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// The file a rewrite replaces: path itself, or the file that a symbolic link at
// path leads to, so that the link survives the rename.
std::string replacementTarget(const char* path);

// Permission bits of a new file: 0666 less the process's file-creation mask.
uint32_t newFilePermissions();

// Creates an empty temporary file beside target with the permission bits given;
// answers its descriptor (read and write, close-on-exec) and stores its name, or
// answers -1.
int createSiblingTemporary(const char* target, uint32_t permissions, std::string* temporaryPath);

// Writes every byte to fd at its position, going on after interrupted or short
// writes; false on any failure.
bool writeAll(int fd, const void* data, size_t size);

// Copies every byte of the file behind fromFd, from its start, to toFd at its
// current position; false on any failure.
bool copyFileContents(int fromFd, int toFd);

// Renames the temporary file to target and syncs the folder. noReplace: fails
// when target exists. The caller has synced the file's bytes; on failure the
// temporary file is left for the caller to remove.
bool renameIntoPlace(const char* temporaryPath, const char* target, bool noReplace);

// Opens a rewrite of path: a temporary file beside the file it replaces, empty,
// or holding the file's bytes when keepContents is set (positioned at 0).
// create: path must not exist yet; otherwise it must exist, and the temporary
// file takes its permission bits. Answers the descriptor (read and write) or -1.
int openRewrite(const char* path, bool create, bool keepContents, std::string* temporaryPath,
                std::string* targetPath);

// Syncs and closes fd and renames the temporary file over the target (never over
// an existing file when noReplace). On failure the temporary file is removed and
// the target stays as it was. 0, -1 when the bytes could not be synced or closed,
// -2 when the rename failed.
int commitRewrite(int fd, const std::string& temporaryPath, const std::string& targetPath, bool noReplace);

// Closes fd (when >= 0) and removes the temporary file: the target keeps its bytes.
void abandonRewrite(int fd, const std::string& temporaryPath);

} // namespace platform
