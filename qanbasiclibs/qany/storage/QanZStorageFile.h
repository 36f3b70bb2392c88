#pragma once
// Storage over a C-library file stream: QanZFile4html wraps the stream with its
// name, open mode and -105xx file codes; QanZStorageFile maps those codes into
// the -106xx storage codes and keeps its own byte position.
#include <cstdint>
#include <cstdio>

#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qany/storage/QanZStorage.h"

class QanZFile4html {
public:
    static constexpr int16_t kErrFileExists = -10501;
    static constexpr int16_t kErrAlreadyOpen = -10502;
    static constexpr int16_t kErrNotOpen = -10503;
    static constexpr int16_t kErrFileMissing = -10504;
    static constexpr int16_t kErrOpenFailed = -10513;
    static constexpr int16_t kErrShortWrite = -10515;
    static constexpr int16_t kErrBadMode = -10002;
    static constexpr int16_t kErrCreateFailed = -10004;

    // Open modes.
    static constexpr int32_t kModeRead = 1;
    static constexpr int32_t kModeReadWrite = 2;
    static constexpr int32_t kModeWrite = 3;

    // The name is copied; null gives an empty name. Nothing is opened.
    explicit QanZFile4html(const QanZString* path);
    virtual ~QanZFile4html();
    QanZFile4html(const QanZFile4html&) = delete;
    QanZFile4html& operator=(const QanZFile4html&) = delete;

    // Creates a new file: mode 1 read, 2 read and write, 3 write.
    virtual int16_t Create(int32_t mode);
    // Opens an existing file: mode 1 read, 2 read and write, 3 write (truncates).
    virtual int16_t Open(int32_t mode);
    virtual int16_t Close();
    // Create, and when that fails Open, in the mode.
    virtual int16_t CreateOpen(int32_t mode);
    virtual int16_t Write(const void* data, int32_t size, int32_t* written);
    // True when the named file's status can be read.
    virtual bool Exists();
    virtual bool IsOpen();

    FILE* m_Stream = nullptr;
    QanZString m_FileName;
    int32_t m_OpenMode = 0;
};

class QanZStorageFile : public QanZStorage, public QanZFile4html {
public:
    static constexpr int32_t kStorageType = 3;

    explicit QanZStorageFile(const QanZString* path);
    ~QanZStorageFile() override = default;

    int16_t Write(const void* data, int32_t* count) override;
    using QanZFile4html::Write;
    // The stream's buffered bytes to the system: 0, or a storage code.
    int16_t Flush() override;

    // The storage code of a file code.
    static int16_t ConvertFileError(int16_t fileError);
};

// A new, unopened storage file for path (owned by the caller), or null when it
// cannot be created.
QanZStorageFile* QanZCreateStorageFile(const char* path);
