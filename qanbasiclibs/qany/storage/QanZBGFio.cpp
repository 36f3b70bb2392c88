#include "qanbasiclibs/qany/storage/QanZBGFio.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ReplaceFile.h"

namespace {

// Whole-file reading for the codec's reader; on from the start.
constexpr bool kMemMapMode = true;

int Whence(int origin)
{
    return origin == 0 ? SEEK_SET : origin == 2 ? SEEK_END : SEEK_CUR;
}

// Reads up to count bytes; the number read, -1 on an error.
ssize_t ReadSome(int fd, void* buffer, size_t count)
{
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(fd, static_cast<char*>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return done > 0 ? static_cast<ssize_t>(done) : -1;
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

} // namespace

// --- QanZBGFio ----------------------------------------------------------------------------------------

QanZBGFio::~QanZBGFio()
{
    std::free(m_pScratch);
    m_pScratch = nullptr;
    if (m_hFile >= 0) {
        if (m_TemporaryPath.empty())
            ::close(m_hFile);
        else
            platform::abandonRewrite(m_hFile, m_TemporaryPath);
        m_hFile = -1;
    }
}

int QanZBGFio::OpenRead(const char* path)
{
    if (m_hFile >= 0 || !path)
        return -1;
    m_hFile = ::open(path, O_RDONLY | O_CLOEXEC);
    return m_hFile >= 0 ? 0 : -1;
}

int QanZBGFio::OpenWrite(const char* path)
{
    if (m_hFile >= 0 || !path || !*path)
        return -1;
    struct stat st;
    const bool exists = ::stat(path, &st) == 0;
    std::string temporary, target;
    const int fd = platform::openRewrite(path, !exists, false, &temporary, &target);
    if (fd < 0)
        return -1;
    m_hFile = fd;
    m_TemporaryPath = temporary;
    m_TargetPath = target;
    m_CommitNoReplace = !exists;
    m_WriteFailed = false;
    return 0;
}

int QanZBGFio::Close()
{
    if (m_hFile < 0)
        return 0;
    int result = 0;
    if (m_TemporaryPath.empty()) {
        ::close(m_hFile);
    } else if (m_WriteFailed) {
        platform::abandonRewrite(m_hFile, m_TemporaryPath);
        result = -1;
    } else if (platform::commitRewrite(m_hFile, m_TemporaryPath, m_TargetPath, m_CommitNoReplace) != 0) {
        result = -1;
    }
    m_TemporaryPath.clear();
    m_TargetPath.clear();
    m_hFile = -1;
    return result;
}

int QanZBGFio::Read(void* buffer, unsigned count, void** out)
{
    if (m_hFile < 0)
        return 0;
    if (!buffer) {
        std::free(m_pScratch);
        m_pScratch = static_cast<uint8_t*>(std::malloc(count > 0 ? count : 1));
        if (!m_pScratch)
            return 0;
        const ssize_t n = ReadSome(m_hFile, m_pScratch, count);
        if (n < 0)
            return 0;
        if (out)
            *out = m_pScratch;
        return static_cast<int>(n);
    }
    const ssize_t n = ReadSome(m_hFile, buffer, count);
    return n < 0 ? 0 : static_cast<int>(n);
}

int QanZBGFio::Write(const void* data, unsigned count)
{
    if (m_hFile < 0 || (!data && count > 0))
        return 0;
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(m_hFile, static_cast<const char*>(data) + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    if (done < count)
        m_WriteFailed = true;
    return static_cast<int>(done);
}

int QanZBGFio::Seek(int offset, int origin)
{
    if (m_hFile < 0)
        return -1;
    return ::lseek(m_hFile, static_cast<off_t>(offset), Whence(origin)) < 0 ? -1 : 0;
}

int QanZBGFio::GetSize()
{
    struct stat st;
    if (m_hFile < 0 || ::fstat(m_hFile, &st) != 0 || st.st_size >= (off_t{1} << 32))
        return 0;
    return static_cast<int>(static_cast<uint32_t>(st.st_size));
}

int QanZBGFio::GetPos()
{
    if (m_hFile < 0)
        return 0;
    const off_t at = ::lseek(m_hFile, 0, SEEK_CUR);
    return at < 0 ? 0 : static_cast<int>(static_cast<uint32_t>(at));
}

// --- QanZBGFioMem -------------------------------------------------------------------------------------

QanZBGFioMem::QanZBGFioMem(void* data, int size)
    : m_pData(static_cast<uint8_t*>(data)), m_Size(data && size > 0 ? static_cast<uint32_t>(size) : 0u)
{
}

int QanZBGFioMem::Read(void* buffer, unsigned count, void** out)
{
    if (m_Position >= m_Size)
        count = 0;
    else if (count >= m_Size - m_Position)
        count = m_Size - m_Position;
    if (buffer) {
        if (count > 0)
            std::memcpy(buffer, m_pData + m_Position, count);
    } else if (out) {
        *out = m_pData + m_Position;
    }
    m_Position += count;
    return static_cast<int>(count);
}

int QanZBGFioMem::Write(const void* data, unsigned count)
{
    if (m_Position >= m_Size)
        count = 0;
    else if (count >= m_Size - m_Position)
        count = m_Size - m_Position;
    if (count > 0 && data)
        std::memcpy(m_pData + m_Position, data, count);
    m_Position += count;
    return static_cast<int>(count);
}

int QanZBGFioMem::Seek(int offset, int origin)
{
    uint32_t target;
    if (origin == 0)
        target = static_cast<uint32_t>(offset);
    else if (origin == 2)
        target = m_Size + static_cast<uint32_t>(offset);
    else
        target = m_Position + static_cast<uint32_t>(offset);
    // Compared as unsigned: a target before the start wraps past the end too.
    if (target >= m_Size) {
        m_Position = m_Size;
        return -1;
    }
    m_Position = target;
    return 0;
}

// --- QanZBGFioMemMap1 ------------------------------------------------------------------------------

QanZBGFioMemMap1::QanZBGFioMemMap1() : QanZBGFioMem(nullptr, 0) {}

QanZBGFioMemMap1::~QanZBGFioMemMap1()
{
    if (m_bOpen)
        Close();
}

int QanZBGFioMemMap1::Open(const char* path)
{
    if (m_bOpen || !path)
        return -1;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_size <= 0 || st.st_size >= (off_t{1} << 32)) {
        ::close(fd);
        return -1;
    }
    const size_t size = static_cast<size_t>(st.st_size);
    auto* copy = static_cast<uint8_t*>(std::malloc(size));
    const ssize_t got = copy ? ReadSome(fd, copy, size) : -1;
    ::close(fd);
    if (got <= 0) {
        std::free(copy);
        return -1;
    }
    // A file cut since fstat is served as far as it was read.
    m_pData = copy;
    m_Size = static_cast<uint32_t>(got);
    m_Position = 0;
    m_bOpen = true;
    m_bMapped = true;
    return 0;
}

int QanZBGFioMemMap1::Close()
{
    if (m_bOpen && m_bMapped)
        std::free(m_pData);
    m_pData = nullptr;
    m_Size = 0;
    m_Position = 0;
    m_bOpen = false;
    m_bMapped = false;
    return 0;
}

int QanZBGFioMemMap1::Write(const void*, unsigned)
{
    return 0;
}

// --- QanZBGFioMemMap ----------------------------------------------------------------------------------

bool QanZBGFioMemMap::IsMemMapMode()
{
    return kMemMapMode;
}

QanZBGFioMemMap::~QanZBGFioMemMap()
{
    delete m_pPlain;
    delete m_pMapped;
}

int QanZBGFioMemMap::Open(const char* path)
{
    if (m_pPlain || m_pMapped)
        return -1;
    if (IsMemMapMode()) {
        auto* mapped = new (std::nothrow) QanZBGFioMemMap1;
        if (!mapped)
            return -1;
        const int result = mapped->Open(path);
        if (result != 0) {
            delete mapped;
            return result;
        }
        m_pMapped = mapped;
        return 0;
    }
    auto* plain = new (std::nothrow) QanZBGFio;
    if (!plain)
        return -1;
    const int result = plain->OpenRead(path);
    if (result != 0) {
        delete plain;
        return result;
    }
    m_pPlain = plain;
    return 0;
}

int QanZBGFioMemMap::Close()
{
    if (m_pMapped) {
        m_pMapped->Close();
        delete m_pMapped;
        m_pMapped = nullptr;
        return 0;
    }
    if (m_pPlain) {
        m_pPlain->Close();
        delete m_pPlain;
        m_pPlain = nullptr;
        return 0;
    }
    return -1;
}

bool QanZBGFioMemMap::IsOpen() const
{
    if (m_pMapped)
        return m_pMapped->IsOpen();
    if (m_pPlain)
        return m_pPlain->IsOpen();
    return false;
}

int QanZBGFioMemMap::Read(void* buffer, unsigned count, void** out)
{
    if (m_pMapped)
        return m_pMapped->Read(buffer, count, out);
    return m_pPlain ? m_pPlain->Read(buffer, count, out) : 0;
}

int QanZBGFioMemMap::Write(const void* data, unsigned count)
{
    if (m_pMapped)
        return m_pMapped->Write(data, count);
    return m_pPlain ? m_pPlain->Write(data, count) : 0;
}

int QanZBGFioMemMap::Seek(int offset, int origin)
{
    if (m_pMapped)
        return m_pMapped->Seek(offset, origin);
    return m_pPlain ? m_pPlain->Seek(offset, origin) : 0;
}

int QanZBGFioMemMap::GetSize()
{
    if (m_pMapped)
        return m_pMapped->GetSize();
    return m_pPlain ? m_pPlain->GetSize() : 0;
}

int QanZBGFioMemMap::GetPos()
{
    if (m_pMapped)
        return m_pMapped->GetPos();
    return m_pPlain ? m_pPlain->GetPos() : 0;
}
