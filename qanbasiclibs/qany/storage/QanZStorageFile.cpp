#include "qanbasiclibs/qany/storage/QanZStorageFile.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/CodePage.h"
#include "platform/ReplaceFile.h"
#include "qanbasiclibs/qanz/core/QanZUnicode.h"

namespace {

// Standard-stream origins of the file part's origin codes; -1 for others.
int StreamOrigin(int32_t origin)
{
    switch (origin) {
    case QanZFile4html::kFileBegin:
        return SEEK_SET;
    case QanZFile4html::kFileEnd:
        return SEEK_END;
    case QanZFile4html::kFileCurrent:
        return SEEK_CUR;
    default:
        return -1;
    }
}

} // namespace

// --- QanZFile4html -------------------------------------------------------------------------

QanZInterlockedCounter& QanZFile4html::OpenFileCounter()
{
    static QanZInterlockedCounter counter;
    return counter;
}

std::string QanZFile4html::GetOsPath(const QanZString& name)
{
    const QanZString copy(name);
    const char* text = copy.GetText();
    if (!QanZUnicode::IsEncodedString(text))
        return std::string(text);
    QanZUnicode wide;
    if (wide.SetEncodedString(text) != 0 || !wide.GetText())
        return std::string();
    std::string out;
    if (!platform::codepage::fromUtf16(platform::codepage::kUtf8, wide.GetText(),
                                       static_cast<size_t>(wide.GetLength()), &out, nullptr,
                                       platform::codepage::kFailOnInvalidWide))
        return std::string();
    return out;
}

QanZFile4html::QanZFile4html(const QanZString* path)
{
    if (path)
        m_FileName = *path;
}

QanZFile4html::~QanZFile4html()
{
    if (!m_Stream)
        return;
    std::fclose(m_Stream);
    m_Stream = nullptr;
    m_OpenMode = 0;
    OpenFileCounter().Sub(1);
    // A rewrite that was not closed is an interrupted save: the file keeps its
    // old bytes.
    if (!m_TemporaryPath.empty())
        ::unlink(m_TemporaryPath.c_str());
}

QanZString QanZFile4html::GetFileName()
{
    return m_FileName;
}

int32_t QanZFile4html::GetOpenMode()
{
    return m_OpenMode;
}

bool QanZFile4html::Exists()
{
    // A file this object is creating exists for it before Close puts it in place.
    if (m_Stream)
        return true;
    const std::string path = GetOsPath(m_FileName);
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool QanZFile4html::IsOpen()
{
    return m_OpenMode != 0;
}

int16_t QanZFile4html::OpenStream(int32_t mode, bool create, bool keepContents)
{
    const std::string path = GetOsPath(m_FileName);
    const int16_t failed = create ? kErrCreateFailed : kErrOpenFailed;
    if (path.empty())
        return failed;
    if (mode == kModeRead) {
        m_Stream = std::fopen(path.c_str(), "rb");
        if (!m_Stream)
            return failed;
    } else if (m_WriteInPlace) {
        // A log that must survive a crash line by line is written where it lies.
        const bool keep = mode == kModeReadWrite || keepContents;
        m_Stream = std::fopen(path.c_str(), create ? (keep ? "wb+x" : "wbx") : (keep ? "rb+" : "wb"));
        if (!m_Stream)
            return failed;
        m_WriteFailed = false;
    } else {
        // Writing goes to a temporary file beside the file; Close renames it over.
        // Update mode starts from the file's bytes; write mode from none, as a
        // truncating open would.
        const bool keep = mode == kModeReadWrite || keepContents;
        std::string temporary, target;
        const int fd = platform::openRewrite(path.c_str(), create, keep, &temporary, &target);
        if (fd < 0)
            return failed;
        m_Stream = ::fdopen(fd, keep ? "rb+" : "wb");
        if (!m_Stream) {
            platform::abandonRewrite(fd, temporary);
            return failed;
        }
        m_TemporaryPath = temporary;
        m_TargetPath = target;
        m_CommitNoReplace = create;
        m_WriteFailed = false;
    }
    m_OpenMode = mode;
    m_LastDirection = 0;
    OpenFileCounter().Add(1);
    StreamOpened();
    return 0;
}

int16_t QanZFile4html::Create(int32_t mode)
{
    if (Exists())
        return kErrFileExists;
    if (m_Stream)
        return kErrAlreadyOpen;
    if (mode < kModeRead || mode > kModeWrite)
        return kErrBadMode;
    return OpenStream(mode, true, false);
}

int16_t QanZFile4html::Delete()
{
    const std::string path = GetOsPath(m_FileName);
    return !path.empty() && ::unlink(path.c_str()) == 0 ? 0 : kErrDeleteFailed;
}

int16_t QanZFile4html::Open(int32_t mode)
{
    if (!Exists())
        return kErrFileMissing;
    if (m_Stream)
        return kErrAlreadyOpen;
    if (mode < kModeRead || mode > kModeWrite)
        return kErrBadMode;
    return OpenStream(mode, false, false);
}

int16_t QanZFile4html::Close()
{
    if (!m_Stream)
        return kErrNotOpen;
    std::string temporary;
    temporary.swap(m_TemporaryPath);
    bool written = !m_WriteFailed && std::fflush(m_Stream) == 0;
    int16_t result = 0;
    if (temporary.empty()) {
        written = std::fclose(m_Stream) == 0 && written;
        result = written ? 0 : kErrShortWrite;
    } else if (!written) {
        std::fclose(m_Stream);
        platform::abandonRewrite(-1, temporary);
        result = kErrShortWrite;
    } else {
        // The descriptor goes to the commit, which syncs and closes it; the stream
        // only gives up its buffer.
        const int fd = ::dup(fileno(m_Stream));
        std::fclose(m_Stream);
        const int committed = platform::commitRewrite(fd, temporary, m_TargetPath, m_CommitNoReplace);
        result = committed == 0 ? 0 : committed == -2 ? kErrRenameFailed : kErrShortWrite;
    }
    m_Stream = nullptr;
    m_OpenMode = 0;
    m_LastDirection = 0;
    m_TargetPath.clear();
    OpenFileCounter().Sub(1);
    return result;
}

int16_t QanZFile4html::Flush()
{
    if (!m_Stream)
        return kErrNotOpen;
    if (std::fflush(m_Stream) != 0) {
        m_WriteFailed = true;
        return kErrShortWrite;
    }
    return 0;
}

int16_t QanZFile4html::CreateOpen(int32_t mode)
{
    if (Create(mode) == 0)
        return 0;
    return Open(mode);
}

void QanZFile4html::SwitchDirection(bool toWrite)
{
    const int32_t wanted = toWrite ? 2 : 1;
    // The C streams need a positioning call between output and input.
    if (m_LastDirection != 0 && m_LastDirection != wanted)
        ::fseeko(m_Stream, 0, SEEK_CUR);
    m_LastDirection = wanted;
}

int16_t QanZFile4html::Write(const void* data, int32_t size, int32_t* written)
{
    int64_t done = 0;
    const int16_t result = Write64(data, size, &done);
    if (written)
        *written = static_cast<int32_t>(done);
    return result;
}

int16_t QanZFile4html::Read(void* data, int32_t size, int32_t* read)
{
    int64_t done = 0;
    const int16_t result = Read64(data, size, &done);
    if (read)
        *read = static_cast<int32_t>(done);
    return result;
}

int16_t QanZFile4html::Write64(const void* data, int64_t size, int64_t* written)
{
    if (written)
        *written = 0;
    if (!m_Stream)
        return kErrNotOpen;
    SwitchDirection(true);
    const size_t n = size > 0 && data ? std::fwrite(data, 1, static_cast<size_t>(size), m_Stream) : 0;
    if (written)
        *written = static_cast<int64_t>(n);
    if (static_cast<int64_t>(n) < size) {
        std::clearerr(m_Stream);
        m_WriteFailed = true;
        return kErrShortWrite;
    }
    return 0;
}

int16_t QanZFile4html::Read64(void* data, int64_t size, int64_t* read)
{
    if (read)
        *read = 0;
    if (!m_Stream)
        return kErrNotOpen;
    SwitchDirection(false);
    const size_t n = size > 0 && data ? std::fread(data, 1, static_cast<size_t>(size), m_Stream) : 0;
    if (read)
        *read = static_cast<int64_t>(n);
    if (static_cast<int64_t>(n) < size) {
        std::clearerr(m_Stream);
        return kErrShortRead;
    }
    return 0;
}

int16_t QanZFile4html::Seek(int32_t offset, int32_t origin)
{
    return Seek64(offset, origin, false);
}

int16_t QanZFile4html::Tell(int32_t* position)
{
    int64_t at = 0;
    const int16_t result = Tell64(&at);
    if (result != 0)
        return result;
    if (at > INT32_MAX)
        return kErrSeek;
    if (position)
        *position = static_cast<int32_t>(at);
    return 0;
}

int16_t QanZFile4html::Seek64(int64_t offset, int32_t origin, bool backwards)
{
    if (!m_Stream)
        return kErrNotOpen;
    const int whence = StreamOrigin(origin);
    if (whence < 0)
        return kErrSeek;
    if (backwards)
        offset = -offset;
    if (::fseeko(m_Stream, static_cast<off_t>(offset), whence) != 0)
        return kErrSeek;
    m_LastDirection = 0;
    return 0;
}

int16_t QanZFile4html::Tell64(int64_t* position)
{
    if (!m_Stream)
        return kErrNotOpen;
    const off_t at = ::ftello(m_Stream);
    if (at < 0)
        return kErrSeek;
    if (position)
        *position = static_cast<int64_t>(at);
    return 0;
}

int16_t QanZFile4html::SetLength(int32_t length)
{
    return SetLength64(length);
}

int16_t QanZFile4html::SetLength64(int64_t length)
{
    if (!m_Stream)
        return kErrNotOpen;
    if (length < 0 || std::fflush(m_Stream) != 0)
        return kErrSetLengthFailed;
    struct stat st;
    if (::fstat(fileno(m_Stream), &st) != 0)
        return kErrSetLengthFailed;
    const int64_t current = static_cast<int64_t>(st.st_size);
    if (length == current)
        return 0;
    if (length > current) {
        static const char kZero = 0;
        if (Seek64(length - 1, kFileBegin) != 0)
            return kErrSetLengthFailed;
        int64_t written = 0;
        return Write64(&kZero, 1, &written) == 0 && written == 1 ? 0 : kErrSetLengthFailed;
    }
    // Only a stream open for writing may cut the file.
    if (m_OpenMode == kModeRead)
        return kErrSetLengthFailed;
    return ::ftruncate(fileno(m_Stream), static_cast<off_t>(length)) == 0 ? 0 : kErrSetLengthFailed;
}

int16_t QanZFile4html::GetLength(uint32_t* length)
{
    int64_t full = 0;
    const int16_t result = GetLength64(&full);
    if (result != 0)
        return result;
    // A length the 32-bit form cannot hold is not cut to its low bits.
    if (full > static_cast<int64_t>(UINT32_MAX))
        return m_Stream ? kErrLength : kErrStatus;
    if (length)
        *length = static_cast<uint32_t>(full);
    return 0;
}

int16_t QanZFile4html::GetLength64(int64_t* length)
{
    struct stat st;
    if (m_Stream) {
        // Buffered bytes count: a stream that writes is flushed first.
        if (m_OpenMode != kModeRead)
            std::fflush(m_Stream);
        if (::fstat(fileno(m_Stream), &st) != 0)
            return kErrLength;
    } else {
        const std::string path = GetOsPath(m_FileName);
        if (path.empty() || ::stat(path.c_str(), &st) != 0)
            return kErrStatus;
    }
    if (length)
        *length = static_cast<int64_t>(st.st_size);
    return 0;
}

int16_t QanZFile4html::Rename(QanZFile4html& target)
{
    const std::string from = GetOsPath(m_FileName);
    const std::string to = GetOsPath(target.m_FileName);
    if (from.empty() || to.empty())
        return kErrRenameFailed;
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0 : kErrRenameFailed;
}

int16_t QanZFile4html::Reopen()
{
    if (!IsOpen())
        return kErrNotOpen;
    const int32_t mode = m_OpenMode;
    int64_t position = 0;
    int16_t result = Tell64(&position);
    if (result != 0)
        return result;
    result = Close();
    if (result != 0)
        return result;
    if (!Exists())
        return kErrFileMissing;
    // Write mode comes back with what it wrote instead of truncating it away.
    result = OpenStream(mode, false, mode == kModeWrite);
    if (result != 0)
        return result;
    result = Seek64(position, kFileBegin);
    StreamOpened();
    return result;
}

// --- QanZStorageFile ------------------------------------------------------------------------

QanZStorageFile::QanZStorageFile(const QanZString* path) : QanZFile4html(path)
{
    if (m_FileName.MakeFileCacheKey(&m_Key) != 0)
        m_Key = QanZCacheManKey();
}

int16_t QanZStorageFile::ConvertFileError(int16_t fileError)
{
    switch (fileError) {
    case 0:
        return 0;
    case -10515:
        return kErrStorageWrite;
    case -10516:
        return kErrStorageRead;
    case -10521:
        return kErrStorageSetSize;
    case -10518:
        return kErrStorageSeek;
    case -10510:
        return kErrStorageEndOfData;
    case -10511:
        return kErrStorageFault;
    default:
        return kErrStoragePosition;
    }
}

int32_t QanZStorageFile::GetStorageType()
{
    return kTypeFile;
}

void QanZStorageFile::ReadBackPosition()
{
    int64_t at = -1;
    m_FilePosition = Tell64(&at) == 0 ? at : -1;
}

int16_t QanZStorageFile::SeekImpl(int32_t offset, int32_t origin)
{
    return Seek64Impl(offset, origin);
}

int16_t QanZStorageFile::Seek64Impl(int64_t offset, int32_t origin)
{
    if ((origin == kSeekBegin && offset == m_FilePosition) || (origin == kSeekCurrent && offset == 0))
        return 0;
    int32_t fileOrigin;
    switch (origin) {
    case kSeekBegin:
        fileOrigin = kFileBegin;
        break;
    case kSeekEnd:
        fileOrigin = kFileEnd;
        break;
    case kSeekCurrent:
        fileOrigin = kFileCurrent;
        break;
    default:
        // An origin outside the three is refused rather than read as "from the start".
        return kErrStorageSeek;
    }
    const int16_t result = QanZFile4html::Seek64(offset, fileOrigin, false);
    if (result != 0) {
        ReadBackPosition();
        return ConvertFileError(result);
    }
    if (origin == kSeekBegin)
        m_FilePosition = offset;
    else if (origin == kSeekCurrent && m_FilePosition >= 0)
        m_FilePosition += offset;
    else
        ReadBackPosition();
    return 0;
}

int32_t QanZStorageFile::GetPosImpl()
{
    return m_FilePosition < 0 || m_FilePosition > INT32_MAX ? -1 : static_cast<int32_t>(m_FilePosition);
}

int64_t QanZStorageFile::GetPos64Impl()
{
    return m_FilePosition;
}

int16_t QanZStorageFile::SetSize(int32_t size)
{
    const int16_t result = QanZFile4html::SetLength64(size);
    if (result == 0)
        ReadBackPosition();
    return ConvertFileError(result);
}

void QanZStorageFile::StreamOpened()
{
    ReadBackPosition();
}

int32_t QanZStorageFile::GetSize()
{
    int64_t length = 0;
    if (QanZFile4html::GetLength64(&length) != 0)
        return 0;
    if (length >= (int64_t{1} << 32))
        return -2;
    return static_cast<int32_t>(static_cast<uint32_t>(length));
}

int16_t QanZStorageFile::Write(const void* data, int32_t* count)
{
    int32_t written = 0;
    const int16_t result = QanZFile4html::Write(data, count ? *count : 0, &written);
    if (count)
        *count = written;
    if (result == 0) {
        if (m_FilePosition >= 0)
            m_FilePosition += written;
        return 0;
    }
    ReadBackPosition();
    return ConvertFileError(result);
}

int16_t QanZStorageFile::Read(void* data, int32_t* count)
{
    int32_t read = 0;
    const int16_t result = QanZFile4html::Read(data, count ? *count : 0, &read);
    if (count)
        *count = read;
    if (result == 0 || result == kErrShortRead) {
        if (m_FilePosition >= 0)
            m_FilePosition += read;
        return ConvertFileError(result);
    }
    ReadBackPosition();
    return ConvertFileError(result);
}

int16_t QanZStorageFile::Flush()
{
    return QanZFile4html::Flush();
}

int32_t QanZStorageFile::GetAttributes()
{
    constexpr int32_t kFileBase = kAttrFile | kAttrSizeKnown | kAttrSeek;
    switch (m_OpenMode) {
    case kModeRead:
        return kFileBase | kAttrRead;
    case kModeReadWrite:
        return kFileBase | kAttrRead | kAttrWrite;
    case kModeWrite:
        return kFileBase | kAttrWrite;
    default:
        return kFileBase;
    }
}

int16_t QanZStorageFile::GetPathName(QanZString& path)
{
    path = m_FileName;
    return 0;
}

int16_t QanZStorageFile::GetCacheManKey(QanZCacheManKey* key)
{
    if (!key || (m_Key.m_Low.m_State == 0 && m_Key.m_High.m_State == 0))
        return -1;
    key->Assign(m_Key);
    return 0;
}

bool QanZStorageFile::SetCacheManKey(const QanZCacheManKey& key)
{
    if (m_Key.m_Low.m_State != 0 || m_Key.m_High.m_State != 0)
        return false;
    m_Key.Assign(key);
    return true;
}

QanZStorageFile* QanZCreateStorageFile(const char* path)
{
    const QanZString name(path);
    return new (std::nothrow) QanZStorageFile(&name);
}
