#pragma once
// Plain output files for logs and dumps, and the replace-by-rename write for files
// the program rewrites. Paths are UTF-8 POSIX paths.
#include <cstddef>
#include <string>

namespace platform {

// A file opened for writing, closed by the destructor.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the file, or truncates an existing one. False on failure.
    bool create(const char* path);
    // Writes all bytes (retrying short writes); false when not all went out.
    bool write(const void* data, size_t size);
    bool writeText(const char* text);
    // Pushes written bytes to the system.
    bool flush();
    bool close();
    bool isOpen() const { return m_Fd >= 0; }

private:
    int m_Fd = -1;
};

// Writes the bytes to a temporary file in the target's folder and renames it over
// the target, so that a reader sees either the old or the whole new file. False on
// any failure; the target is then untouched and no temporary file is left. The
// new file keeps the permissions of the file it replaces (0644 for a new one).
bool replaceFileContents(const char* path, const void* data, size_t size);

// Creates the folder and its missing parents; true when it exists afterwards.
bool makeDirectories(const std::string& path);

} // namespace platform
