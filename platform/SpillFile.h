#pragma once
// Files of the virtual-memory stores: created without a name (O_TMPFILE, else
// mkstemp and unlink) so that a crash leaves nothing behind, read and written at
// 64-bit offsets with pread/pwrite, and given a name only when their owner keeps
// them. No memory mapping: another program may truncate a named file under us.
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

class SpillFile {
public:
    SpillFile() = default;
    ~SpillFile();
    SpillFile(const SpillFile&) = delete;
    SpillFile& operator=(const SpillFile&) = delete;

    // Opens a new empty file without a name in folder ("" is the current folder).
    bool createUnnamed(const std::string& folder);
    // Opens an existing regular file for reading and writing.
    bool openExisting(const char* path);

    bool isOpen() const { return m_Fd >= 0; }
    bool isUnnamed() const { return m_Fd >= 0 && m_Unnamed; }

    // Exactly size bytes at offset; false on a failure or a short transfer
    // (reading past the end of the file counts as short).
    bool readAt(void* data, size_t size, uint64_t offset) const;
    bool writeAt(const void* data, size_t size, uint64_t offset);

    bool getSize(uint64_t* out) const;
    // fdatasync: the written data reaches the device; false reports a write
    // that failed after it was accepted (a full or failing disk).
    bool flush();
    // ftruncate: grows with a hole, or shrinks.
    bool setSize(uint64_t size);

    // Gives the unnamed file the name path, never replacing an existing file.
    // errorCode receives EEXIST when the name is taken, else the failure's errno.
    bool giveName(const char* path, int* errorCode);

    bool close();

    // lstat: anything at path, a dangling link included.
    static bool exists(const char* path);
    // unlink; false when nothing was removed.
    static bool remove(const char* path);
    // The folder part of path: "" when it has no '/', "/" for a file in the root.
    static std::string folderOf(const char* path);

private:
    int m_Fd = -1;
    bool m_Unnamed = false;
    bool m_Linkable = false; // O_TMPFILE: linkat through /proc can name it
};

} // namespace platform
