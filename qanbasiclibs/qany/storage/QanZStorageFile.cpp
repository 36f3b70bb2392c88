#include "qanbasiclibs/qany/storage/QanZStorageFile.h"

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

QanZStorageFile::QanZStorageFile(const QanZString* path) : QanZFile4html(path) {}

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

int16_t QanZStorageFile::Flush()
{
    if (!m_Stream)
        return ConvertFileError(kErrNotOpen);
    return std::fflush(m_Stream) == 0 ? 0 : ConvertFileError(kErrShortWrite);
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
