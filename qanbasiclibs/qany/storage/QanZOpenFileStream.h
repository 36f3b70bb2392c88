#pragma once
// The engine's opener of binary C streams: mode 1 reads ("rb"), 2 reads and
// writes ("rb+"), 3 writes from an empty file ("wb"). Other writers are kept out
// with an advisory lock: a reader shares its lock with other readers, a writer
// holds it alone, so that no two writers, and no reader and writer, have a file
// open at once. A file opened with mode 3 is emptied only once the lock is held.
// A path in the engine's encoded wide form (first byte 0x01) is decoded first.
#include <cstdint>
#include <cstdio>

// The stream, or null for another mode, a path that cannot be opened or a file
// that another stream of this kind holds.
FILE* QanZOpenFileStream(const char* path, int32_t mode);

// The same with the file made new: null when it exists already.
FILE* QanZCreateNewFileStream(const char* path);
