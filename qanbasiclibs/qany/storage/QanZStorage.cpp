#include "qanbasiclibs/qany/storage/QanZStorage.h"

#include <cstring>

namespace {

// Shared by every storage; lines end with CR LF unless changed. Set once at
// start-up: it has no lock.
char g_NewLine[3] = "\r\n";

} // namespace

int16_t QanZStorage::SeekImpl(int32_t offset, int32_t origin)
{
    // 64-bit arithmetic: offset and base together may leave the 32-bit range
    // before the clamp brings them back.
    int64_t target = m_Position;
    if (origin == 1)
        target = offset;
    else if (origin == 2)
        target = static_cast<int64_t>(GetSize()) + offset; // as the file storages count
    else if (origin == 3)
        target = static_cast<int64_t>(m_Position) + offset;
    const int64_t size = GetSize();
    if (target < 0)
        target = 0;
    if (target > size)
        target = size;
    m_Position = static_cast<int32_t>(target);
    return 0;
}

int32_t QanZStorage::GetPosImpl()
{
    return m_Position;
}

int32_t QanZStorage::GetSize()
{
    return m_Size;
}

int16_t QanZStorage::Write(const void*, int32_t*)
{
    return kErrNotSupported;
}

int16_t QanZStorage::Read(void*, int32_t* count)
{
    if (count)
        *count = 0;
    return kErrNotSupported;
}

int16_t QanZStorage::ReadBytes(void* data, int32_t n)
{
    int32_t count = n;
    const int16_t result = Read(data, &count);
    if (result != 0)
        return result;
    return count < n ? -1 : 0;
}

int16_t QanZStorage::WriteBytes(const void* data, int32_t n)
{
    int32_t count = n;
    const int16_t result = Write(data, &count);
    if (result != 0)
        return result;
    return count < n ? -1 : 0;
}

int16_t QanZStorage::WriteString(const char* text)
{
    const size_t n = text ? std::strlen(text) : 0;
    if (n == 0)
        return 0;
    if (n > static_cast<size_t>(INT32_MAX))
        return -1;
    return WriteBytes(text, static_cast<int32_t>(n));
}

int16_t QanZStorage::WriteLine(const char* text)
{
    if (text) {
        const int16_t result = WriteString(text);
        if (result != 0)
            return result;
    }
    return WriteString(g_NewLine);
}

int16_t QanZStorage::SetNewLine(const char* terminator)
{
    if (!terminator) {
        g_NewLine[0] = '\0';
        return 0;
    }
    const size_t n = std::strlen(terminator);
    if (n > 2)
        return -1;
    std::memcpy(g_NewLine, terminator, n + 1);
    return 0;
}
