#include "qanbasiclibs/qany/storage/QanZStorageFile.h"

#include <climits>
#include <new>
#include <sys/stat.h>

QanZFile4html::QanZFile4html(const QanZString* path)
{
    if (path)
        m_FileName = *path;
}

QanZFile4html::~QanZFile4html()
{
    if (m_Stream)
        std::fclose(m_Stream);
    m_Stream = nullptr;
    m_OpenMode = 0;
}

bool QanZFile4html::Exists()
{
    struct stat st;
    return ::stat(m_FileName.GetText(), &st) == 0;
}

bool QanZFile4html::IsOpen()
{
    return m_OpenMode != 0;
}

int16_t QanZFile4html::Create(int32_t mode)
{
    if (Exists())
        return kErrFileExists;
    if (m_Stream)
        return kErrAlreadyOpen;
    // "x" makes the creation exclusive, so a file that appears between the test
    // above and the open is not truncated.
    const char* how = mode == kModeRead ? "rb" : mode == kModeReadWrite ? "wb+x" : mode == kModeWrite ? "wbx" : nullptr;
    if (!how)
        return kErrBadMode;
    m_Stream = std::fopen(m_FileName.GetText(), how);
    if (!m_Stream)
        return kErrCreateFailed;
    m_OpenMode = mode;
    return 0;
}

int16_t QanZFile4html::Open(int32_t mode)
{
    if (!Exists())
        return kErrFileMissing;
    if (m_Stream)
        return kErrAlreadyOpen;
    const char* how = mode == kModeRead ? "rb" : mode == kModeReadWrite ? "rb+" : mode == kModeWrite ? "wb" : nullptr;
    if (!how)
        return kErrBadMode;
    m_Stream = std::fopen(m_FileName.GetText(), how);
    if (!m_Stream)
        return kErrOpenFailed;
    m_OpenMode = mode;
    return 0;
}

int16_t QanZFile4html::Close()
{
    if (!m_Stream)
        return kErrNotOpen;
    // Buffered bytes that cannot be written at the close are a short write, not
    // a success.
    const int closed = std::fclose(m_Stream);
    m_Stream = nullptr;
    m_OpenMode = 0;
    return closed == 0 ? 0 : kErrShortWrite;
}

int16_t QanZFile4html::CreateOpen(int32_t mode)
{
    if (Create(mode) == 0)
        return 0;
    return Open(mode);
}

int16_t QanZFile4html::Write(const void* data, int32_t size, int32_t* written)
{
    if (!m_Stream)
        return kErrNotOpen;
    const size_t n = size > 0 ? std::fwrite(data, 1, static_cast<size_t>(size), m_Stream) : 0;
    if (written)
        *written = static_cast<int32_t>(n);
    return static_cast<int64_t>(n) < size ? kErrShortWrite : 0;
}

int16_t QanZFile4html::Read(void* data, int32_t size, int32_t* read)
{
    if (!m_Stream)
        return kErrNotOpen;
    const size_t n = size > 0 ? std::fread(data, 1, static_cast<size_t>(size), m_Stream) : 0;
    if (read)
        *read = static_cast<int32_t>(n);
    return static_cast<int64_t>(n) < size ? kErrShortRead : 0;
}

int16_t QanZFile4html::Seek(int32_t offset, int32_t origin)
{
    if (!m_Stream)
        return kErrNotOpen;
    const int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_END : origin == 2 ? SEEK_CUR : -1;
    if (whence < 0 || std::fseek(m_Stream, offset, whence) != 0)
        return kErrSeek;
    return 0;
}

int16_t QanZFile4html::Tell(int32_t* position)
{
    if (!m_Stream)
        return kErrNotOpen;
    const long at = std::ftell(m_Stream);
    if (at < 0 || at > INT32_MAX)
        return kErrSeek;
    if (position)
        *position = static_cast<int32_t>(at);
    return 0;
}

int16_t QanZFile4html::GetLength(uint32_t* length)
{
    struct stat st;
    if (m_Stream) {
        if (m_OpenMode == kModeWrite)
            std::fflush(m_Stream);
        if (::fstat(fileno(m_Stream), &st) != 0 || st.st_size > UINT32_MAX)
            return kErrLength;
    } else if (::stat(m_FileName.GetText(), &st) != 0 || st.st_size > UINT32_MAX) {
        return kErrStatus;
    }
    if (length)
        *length = static_cast<uint32_t>(st.st_size);
    return 0;
}

QanZStorageFile::QanZStorageFile(const QanZString* path) : QanZFile4html(path) {}

int16_t QanZStorageFile::SeekImpl(int32_t offset, int32_t origin)
{
    if ((origin == 1 && offset == m_Position) || (origin == 3 && offset == 0))
        return 0;
    const int32_t fileOrigin = origin == 2 ? 1 : origin == 3 ? 2 : 0;
    const int16_t result = QanZFile4html::Seek(offset, fileOrigin);
    int32_t at = -1;
    if (result == 0 && origin == 1) {
        m_Position = offset;
    } else if (result == 0 && origin == 3) {
        m_Position += offset;
    } else {
        m_Position = Tell(&at) == 0 ? at : -1;
    }
    return ConvertFileError(result);
}

int32_t QanZStorageFile::GetPosImpl()
{
    return m_Position;
}

int32_t QanZStorageFile::GetSize()
{
    uint32_t length = 0;
    if (GetLength(&length) != 0 || length > INT32_MAX)
        return 0;
    return static_cast<int32_t>(length);
}

int16_t QanZStorageFile::Read(void* data, int32_t* count)
{
    int32_t read = 0;
    const int16_t result = QanZFile4html::Read(data, count ? *count : 0, &read);
    if (count)
        *count = read;
    if (result == 0 || result == kErrShortRead) {
        m_Position += read;
        return ConvertFileError(result);
    }
    int32_t at = -1;
    m_Position = Tell(&at) == 0 ? at : -1;
    return ConvertFileError(result);
}

int16_t QanZStorageFile::Write(const void* data, int32_t* count)
{
    int32_t written = 0;
    const int16_t result = QanZFile4html::Write(data, count ? *count : 0, &written);
    if (count)
        *count = written;
    if (result == 0) {
        m_Position += written;
        return 0;
    }
    const long at = m_Stream ? std::ftell(m_Stream) : -1;
    m_Position = (at < 0 || at > INT32_MAX) ? -1 : static_cast<int32_t>(at);
    return ConvertFileError(result);
}

int16_t QanZStorageFile::ConvertFileError(int16_t fileError)
{
    switch (fileError) {
    case 0:
        return 0;
    case -10515:
        return -10601;
    case -10516:
        return -10602;
    case -10521:
        return -10603;
    case -10518:
        return -10604;
    case -10510:
        return -10605;
    case -10511:
        return -10606;
    default:
        return -10001;
    }
}

QanZStorageFile* QanZCreateStorageFile(const char* path)
{
    const QanZString name(path);
    return new (std::nothrow) QanZStorageFile(&name);
}
