#pragma once
// Lock files that mark a set of files as in use by a running process. The file
// is created exclusively and appears under its name already locked (flock), so
// a peer never sees it unlocked; the lock lives exactly as long as the owner's
// descriptor, so a crashed owner leaves a file that the next start can lock,
// which tells its leftovers from those of a live peer. Owners remove the name
// before they let the lock go.
#include <string>

namespace platform {

class LockFile {
public:
    // What takeOver found at a path.
    enum class TakeOver {
        Missing, // no file of that name
        Live,    // a running owner holds it
        Taken,   // it was left by an owner that is gone; this object holds it now
        Failed,  // it could not be opened or examined
    };

    LockFile() = default;
    ~LockFile();
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    // Creates path, locked, never replacing a file of that name; false when the
    // name exists or the file cannot be made (*error, when given, receives errno).
    bool create(const char* path, int* error = nullptr);
    // Opens an existing lock file and tries its lock without waiting. Taken only
    // when the lock was free and the name still names the file that was locked.
    TakeOver takeOver(const char* path);

    bool isOpen() const { return m_Fd >= 0; }
    const std::string& path() const { return m_Path; }

    // Removes the name (when it still names the held file), then releases the
    // lock; false when there was nothing to remove or the removal failed.
    bool removeAndClose();
    // Releases the lock and keeps the file.
    void close();

private:
    // Whether m_Path names the file open at m_Fd.
    bool namesHeldFile() const;

    int m_Fd = -1;
    std::string m_Path;
};

} // namespace platform
