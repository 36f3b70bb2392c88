#include "qanbasiclibs/qany/storage/QanZStorageTools.h"

#include <cstring>
#include <string>

int16_t QanZStorageTools::ReadString(QanZStorage* storage, QanZStringEx2* out, bool keepLineEnd)
{
    if (!storage || !out)
        return kNothingRead;
    const int32_t start = storage->GetPos();
    *out = "";
    std::string line;
    bool stopped = false; // a NUL was met: later bytes of the line are dropped
    int64_t consumed = 0;
    bool any = false;
    char chunk[129];
    for (;;) {
        int32_t count = 128;
        if (storage->Read(chunk, &count) != 0 || count <= 0)
            break;
        any = true;
        // Never split a CR LF or LF CR pair between two chunks.
        if (count == 128 && (chunk[127] == '\r' || chunk[127] == '\n') &&
            chunk[126] != (chunk[127] == '\r' ? '\n' : '\r')) {
            int32_t one = 1;
            if (storage->Read(chunk + 128, &one) == 0 && one == 1)
                ++count;
        }
        int32_t end = -1;
        for (int32_t i = 0; i < count; ++i) {
            if (chunk[i] == '\r' || chunk[i] == '\n') {
                end = i;
                break;
            }
        }
        int32_t take = end < 0 ? count : end;
        int32_t lineEnd = 0;
        if (end >= 0) {
            lineEnd = 1;
            const char other = chunk[end] == '\r' ? '\n' : '\r';
            if (end + 1 < count && chunk[end + 1] == other)
                lineEnd = 2;
            if (keepLineEnd)
                take = end + lineEnd;
        }
        if (!stopped) {
            const void* nul = std::memchr(chunk, 0, static_cast<size_t>(take));
            const int32_t keep = nul ? static_cast<int32_t>(static_cast<const char*>(nul) - chunk) : take;
            const int32_t room = kMaxLine - static_cast<int32_t>(line.size());
            line.append(chunk, static_cast<size_t>(keep < room ? keep : room));
            stopped = nul != nullptr;
        }
        if (end >= 0) {
            consumed += end + lineEnd;
            break;
        }
        consumed += count;
    }
    if (!any)
        return kNothingRead;
    storage->Seek(static_cast<int32_t>(start + consumed), QanZStorage::kSeekBegin);
    *out = line.c_str();
    return 0;
}
