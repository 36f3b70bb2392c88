#pragma once
// Storage over a C-library file stream. QanZFile4html wraps the stream with its
// file name, open mode and -105xx file codes; QanZStorageFile maps those codes
// into the -106xx storage codes, keeps its own byte position and a cache key
// made from the path, the modification time and the size.
//
// A file opened for writing (mode 2 or 3) is never changed in place: the bytes
// go to a temporary file beside it, which Close syncs and renames over the file.
// A writer that fails, or is destroyed without Close, leaves the old file as it
// was (see Close and the destructor).
#include <cstdint>
#include <cstdio>
#include <string>

#include "qanbasiclibs/qanz/core/QanZCacheManKey.h"
#include "qanbasiclibs/qanz/core/QanZInterlockedCounter.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qany/storage/QanZStorage.h"

class QanZFile4html {
public:
    static constexpr int16_t kErrFileExists = -10501;
    static constexpr int16_t kErrAlreadyOpen = -10502;
    static constexpr int16_t kErrNotOpen = -10503;
    static constexpr int16_t kErrFileMissing = -10504;
    static constexpr int16_t kErrShortRead = -10510;
    static constexpr int16_t kErrOpenFailed = -10513;
    static constexpr int16_t kErrDeleteFailed = -10514;
    static constexpr int16_t kErrShortWrite = -10515;
    static constexpr int16_t kErrSeek = -10518;
    static constexpr int16_t kErrLength = -10519;
    static constexpr int16_t kErrRenameFailed = -10520;
    static constexpr int16_t kErrStatus = -10318;
    static constexpr int16_t kErrSetLengthFailed = -10320;
    static constexpr int16_t kErrBadMode = -10002;
    static constexpr int16_t kErrCreateFailed = -10004;

    // Open modes.
    static constexpr int32_t kModeRead = 1;
    static constexpr int32_t kModeReadWrite = 2;
    static constexpr int32_t kModeWrite = 3;

    // Stream origins of Seek: start, end, current.
    static constexpr int32_t kFileBegin = 0;
    static constexpr int32_t kFileEnd = 1;
    static constexpr int32_t kFileCurrent = 2;

    // The name is copied; null gives an empty name. Nothing is opened.
    explicit QanZFile4html(const QanZString* path);
    // An open stream is closed; a rewrite not closed by Close is dropped, so the
    // file keeps its old bytes.
    virtual ~QanZFile4html();
    QanZFile4html(const QanZFile4html&) = delete;
    QanZFile4html& operator=(const QanZFile4html&) = delete;

    // --- Virtual operations, in slot order ------------------------------------
    virtual QanZString GetFileName();
    virtual int32_t GetOpenMode();
    // Creates a new file: mode 1 read, 2 read and write, 3 write.
    virtual int16_t Create(int32_t mode);
    // Removes the named file.
    virtual int16_t Delete();
    // Opens an existing file: mode 1 read, 2 read and write, 3 write (the file
    // reads as empty until Close replaces it).
    virtual int16_t Open(int32_t mode);
    // For a stream opened for writing: syncs the bytes and renames them over the
    // file. -10515 when they cannot all be written (also after an earlier failed
    // write), -10520 when the rename fails; the old file is kept in both cases.
    virtual int16_t Close();
    virtual int16_t Flush();
    // Create, and when that fails Open, in the mode.
    virtual int16_t CreateOpen(int32_t mode);
    virtual int16_t Write(const void* data, int32_t size, int32_t* written);
    virtual int16_t Read(void* data, int32_t size, int32_t* read);
    virtual int16_t Write64(const void* data, int64_t size, int64_t* written);
    virtual int16_t Read64(void* data, int64_t size, int64_t* read);
    // Origins 0 start, 1 end, 2 current; others -10518.
    virtual int16_t Seek(int32_t offset, int32_t origin);
    virtual int16_t Tell(int32_t* position);
    // backwards: the offset counts towards the start.
    virtual int16_t Seek64(int64_t offset, int32_t origin, bool backwards = false);
    virtual int16_t Tell64(int64_t* position);
    // Grows by writing one zero byte at length - 1; a file open for writing can
    // also shrink. -10320 when the length cannot be reached.
    virtual int16_t SetLength(int32_t length);
    virtual int16_t GetLength(uint32_t* length);
    virtual int16_t SetLength64(int64_t length);
    virtual int16_t GetLength64(int64_t* length);
    // True when the named file's status can be read, or while a stream is open.
    virtual bool Exists();
    // Renames the named file to the target's name; never replaces an existing
    // file. This object keeps its old name.
    virtual int16_t Rename(QanZFile4html& target);
    // Closes and opens again in the same mode at the same position; a stream
    // opened for writing keeps what it wrote.
    virtual int16_t Reopen();
    virtual bool IsOpen();

    // The name as the system takes it: a marked UTF-16 name becomes UTF-8, any
    // other name is used byte for byte.
    static std::string GetOsPath(const QanZString& name);

    // Open files of the process.
    static QanZInterlockedCounter& OpenFileCounter();

    // Before opening for writing: write the named file itself instead of a
    // temporary file renamed over it at Close. Only for logs, whose lines must
    // be on disk if the process dies; a rewritten document must not use it.
    void SetWriteInPlace(bool on) { m_WriteInPlace = on; }

    FILE* m_Stream = nullptr;
    QanZString m_FileName;
    int32_t m_OpenMode = 0;

protected:
    // Opens the stream; keepContents makes a write-mode stream start from the
    // file's present bytes (Reopen).
    int16_t OpenStream(int32_t mode, bool create, bool keepContents);
    // Direction changes of an update stream need a positioning call between them.
    void SwitchDirection(bool toWrite);
    // Called once a stream is open (and positioned, after Reopen).
    virtual void StreamOpened() {}

    // Set while a rewrite is pending: the temporary file and the file it replaces.
    std::string m_TemporaryPath;
    std::string m_TargetPath;
    // The rewrite makes a new file and must not replace one that appeared.
    bool m_CommitNoReplace = false;
    // A write was short: Close must not put the file in place.
    bool m_WriteFailed = false;
    bool m_WriteInPlace = false;
    // Last transfer: 0 none, 1 read, 2 write.
    int32_t m_LastDirection = 0;
};

class QanZStorageFile : public QanZStorage, public QanZFile4html {
public:
    static constexpr int32_t kStorageType = kTypeFile;

    // The file is not opened; the key is made from the path (none for an empty
    // path).
    explicit QanZStorageFile(const QanZString* path);
    ~QanZStorageFile() override = default;

    int32_t GetStorageType() override;
    int16_t SeekImpl(int32_t offset, int32_t origin) override;
    // -1 when the position is unknown or beyond the 32-bit range.
    int32_t GetPosImpl() override;
    int16_t Seek64Impl(int64_t offset, int32_t origin) override;
    int64_t GetPos64Impl() override;
    int16_t SetSize(int32_t size) override;
    // The length; 0 when it cannot be read, -2 from 4 GiB on.
    int32_t GetSize() override;
    int16_t Write(const void* data, int32_t* count) override;
    int16_t Read(void* data, int32_t* count) override;
    int16_t Flush() override;
    int32_t GetAttributes() override;
    int16_t GetPathName(QanZString& path) override;
    int16_t GetCacheManKey(QanZCacheManKey* key) override;

    using QanZFile4html::Read;
    using QanZFile4html::Write;
    // Unqualified seeks on a storage file are the storage's (origins 1 to 3).
    using QanZStorage::Seek;
    using QanZStorage::Seek64;

    // Takes key when the storage has none yet; false otherwise.
    bool SetCacheManKey(const QanZCacheManKey& key);

    // The storage code of a file code.
    static int16_t ConvertFileError(int16_t fileError);

    // The position in the file; -1 when it could not be read back.
    int64_t m_FilePosition = 0;
    // Both halves 0: no key.
    QanZCacheManKey m_Key;

protected:
    void StreamOpened() override;

private:
    // The position read back from the stream, -1 when that fails.
    void ReadBackPosition();
};

// A new, unopened storage file for path (owned by the caller), or null when it
// cannot be created.
QanZStorageFile* QanZCreateStorageFile(const char* path);
