#pragma once
// The replace-by-rename write for files the program rewrites. Paths are UTF-8
// POSIX paths.
#include <cstddef>

namespace platform {

// Writes the bytes to a temporary file in the target's folder and renames it over
// the target, so that a reader sees either the old or the whole new file. False on
// any failure; the target is then untouched and no temporary file is left. The
// new file keeps the permissions of the file it replaces (0644 for a new one).
bool replaceFileContents(const char* path, const void* data, size_t size);

} // namespace platform
