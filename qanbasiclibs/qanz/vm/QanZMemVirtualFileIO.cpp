#include "qanbasiclibs/qanz/vm/QanZMemVirtualFileIO.h"

#include <cerrno>
#include <new>

#include "qanbasiclibs/qanz/core/QanZResultCodes.h"
#include "qanbasiclibs/qanz/core/QanZUnicode.h"
#include "qanbasiclibs/qany/storage/QanZStorageFile.h"

namespace {

constexpr uint64_t kMaxOffset = static_cast<uint64_t>(INT64_MAX);

} // namespace

QanZMemVirtualFileIO::~QanZMemVirtualFileIO()
{
    if (m_Storage.isOpen())
        QanZMemVirtualFileIO::Close();
}

std::string QanZMemVirtualFileIO::SystemPath(const char* path)
{
    if (!path)
        return std::string();
    if (QanZUnicode::IsEncodedString(path)) {
        QanZString decoded;
        if (decoded.SetFromEncoded(path, QanZString::kCodePageUtf8) != 0)
            return std::string();
        return std::string(decoded.GetText());
    }
    return std::string(path);
}

std::string QanZMemVirtualFileIO::CurrentSystemPath() const
{
    return m_Path.Get() ? SystemPath(m_Path->GetText()) : std::string();
}

int16_t QanZMemVirtualFileIO::Create(const char* path, uint64_t size)
{
    if (m_Storage.isOpen())
        return kErrVmFileOpen;
    if (size > kMaxOffset)
        return kErrVmFileOpenFailed;
    m_Path.Reset(new (std::nothrow) QanZString(path ? path : ""));
    const std::string name = CurrentSystemPath();
    if (name.empty())
        return kErrVmFileOpenFailed;
    if (platform::SpillFile::exists(name.c_str()))
        return kErrVmFileExists;
    if (!m_Storage.createUnnamed(platform::SpillFile::folderOf(name.c_str())))
        return kErrVmFileOpenFailed;
    m_Keep = true;
    m_Position = 0;
    m_Size = 0;
    return Expand(size);
}

int16_t QanZMemVirtualFileIO::Open(const char* path, uint64_t expectedSize)
{
    if (m_Storage.isOpen())
        return kErrVmFileOpen;
    m_Path.Reset(new (std::nothrow) QanZString(path ? path : ""));
    const std::string name = CurrentSystemPath();
    if (name.empty() || !m_Storage.openExisting(name.c_str()))
        return kErrVmFileOpenFailed;
    m_Keep = true;
    m_Position = 0;
    uint64_t size = 0;
    if (!m_Storage.getSize(&size))
        return -1;
    if (expectedSize != kAnySize && expectedSize != size)
        return kErrVmSizeMismatch;
    m_Size = size;
    return 0;
}

int16_t QanZMemVirtualFileIO::Delete(const char* path)
{
    const std::string name = SystemPath(path);
    if (name.empty())
        return QanZFile4html::kErrDeleteFailed;
    if (m_Storage.isUnnamed() && name == CurrentSystemPath()) {
        // The open file has no name yet: it simply never gets one.
        m_Keep = false;
        return 0;
    }
    return platform::SpillFile::remove(name.c_str()) ? 0 : QanZFile4html::kErrDeleteFailed;
}

int16_t QanZMemVirtualFileIO::CopyTo(const char* path)
{
    if (!m_Storage.isOpen())
        return kErrVmFileNotOpen;
    char* buffer = new (std::nothrow) char[kCopyChunk];
    if (!buffer)
        return kErrNoMemory;
    QanZMemVirtualFileIO copy;
    copy.Delete(path);
    int16_t result = copy.Create(path, m_Size);
    if (result == 0) {
        for (uint64_t offset = 0; offset < m_Size; offset += kCopyChunk) {
            const uint64_t rest = m_Size - offset;
            const uint32_t n = rest < kCopyChunk ? static_cast<uint32_t>(rest) : kCopyChunk;
            result = Read(buffer, n, offset);
            if (result == 0)
                result = copy.Write(buffer, n, offset);
            if (result != 0)
                break;
        }
        if (result != 0) {
            copy.Delete(path);
            copy.Close();
        } else {
            result = copy.Close();
        }
    } else if (copy.IsOpen()) {
        copy.Delete(path);
        copy.Close();
    }
    delete[] buffer;
    return result;
}

int16_t QanZMemVirtualFileIO::Close()
{
    if (!m_Storage.isOpen())
        return kErrVmCloseNotOpen;
    int16_t result = 0;
    if (m_Storage.isUnnamed() && m_Keep) {
        int error = 0;
        if (!m_Storage.giveName(CurrentSystemPath().c_str(), &error))
            result = error == EEXIST ? kErrVmFileExists : kErrVmWrite;
    }
    m_Storage.close();
    return result;
}

int16_t QanZMemVirtualFileIO::Read(void* buffer, uint32_t size, uint64_t offset)
{
    if (!m_Storage.isOpen())
        return kErrVmFileNotOpen;
    if (offset == kCurrentPosition)
        offset = m_Position;
    if (offset > kMaxOffset - size)
        return kErrVmSeek;
    if (!m_Storage.readAt(buffer, size, offset))
        return kErrVmRead;
    m_Position = offset + size;
    return 0;
}

int16_t QanZMemVirtualFileIO::Write(const void* buffer, uint32_t size, uint64_t offset)
{
    if (!m_Storage.isOpen())
        return kErrVmFileNotOpen;
    if (offset == kCurrentPosition)
        offset = m_Position;
    if (offset > kMaxOffset - size)
        return kErrVmSeek;
    if (!m_Storage.writeAt(buffer, size, offset))
        return kErrVmWrite;
    m_Position = offset + size;
    return 0;
}

int16_t QanZMemVirtualFileIO::Flush()
{
    return m_Storage.isOpen() ? 0 : kErrVmFileNotOpen;
}

int16_t QanZMemVirtualFileIO::Expand(uint64_t newSize)
{
    if (newSize < m_Size)
        return kErrVmShrink;
    if (!m_Storage.isOpen())
        return kErrVmFileNotOpen;
    if (!m_Storage.setSize(newSize))
        return kErrVmShrink;
    m_Size = newSize;
    return 0;
}

int16_t QanZMemVirtualFileIO::Reopen()
{
    if (m_Storage.isUnnamed())
        return 0;
    // Open replaces the stored name, so it works on a copy of the text.
    const std::string name = m_Path.Get() ? std::string(m_Path->GetText()) : std::string();
    Close();
    return Open(name.c_str(), kAnySize);
}

uint64_t QanZMemVirtualFileIO::GetSize()
{
    return m_Size;
}
