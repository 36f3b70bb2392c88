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
    static constexpr int16_t kErrShortRead = -10510;
    static constexpr int16_t kErrOpenFailed = -10513;
    static constexpr int16_t kErrShortWrite = -10515;
    static constexpr int16_t kErrSeek = -10518;
    static constexpr int16_t kErrLength = -10519;
    static constexpr int16_t kErrStatus = -10318;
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
    // Reads up to size bytes; *read (when given) receives the count, short: -10510.
    virtual int16_t Read(void* data, int32_t size, int32_t* read);
    // Origin 0 from the start, 1 from the end, 2 from the current position.
    virtual int16_t Seek(int32_t offset, int32_t origin);
    virtual int16_t Tell(int32_t* position);
    // The open stream's length, or the named file's while it is closed.
    virtual int16_t GetLength(uint32_t* length);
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

    int16_t SeekImpl(int32_t offset, int32_t origin) override;
    int32_t GetPosImpl() override;
    // The file's length; 0 when it cannot be read.
    int32_t GetSize() override;
    int16_t Write(const void* data, int32_t* count) override;
    using QanZFile4html::Write;
    // A read that reaches the end delivers what is there and answers -10605.
    int16_t Read(void* data, int32_t* count) override;
    using QanZFile4html::Read;

    // The storage code of a file code.
    static int16_t ConvertFileError(int16_t fileError);
};

// A new, unopened storage file for path (owned by the caller), or null when it
// cannot be created.
QanZStorageFile* QanZCreateStorageFile(const char* path);
