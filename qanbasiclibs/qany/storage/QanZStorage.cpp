#include "qanbasiclibs/qany/storage/QanZStorage.h"

#include <cstring>

namespace {

// Shared by every storage; lines end with CR LF unless changed. Set once at
// start-up: it has no lock.
char g_NewLine[3] = "\r\n";

} // namespace

int16_t QanZStorage::Write(const void*, int32_t*)
{
    return kErrNotSupported;
}

int16_t QanZStorage::Flush()
{
    return 0;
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
