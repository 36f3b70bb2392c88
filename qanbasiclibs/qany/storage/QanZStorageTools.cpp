#include "qanbasiclibs/qany/storage/QanZStorageTools.h"

#include <cstring>
#include <string>

#include "qanbasiclibs/qanz/core/QanZString.h"

namespace {

// Reads one line's bytes (up to kMaxLine of them) and leaves the storage at the
// start of the next line.
int16_t ReadLineBytes(QanZStorage* storage, std::string* line, bool keepLineEnd)
{
    const int32_t start = storage->GetPos();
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
        const int32_t room = QanZStorageTools::kMaxLine - static_cast<int32_t>(line->size());
        line->append(chunk, static_cast<size_t>(take < room ? take : room));
        if (end >= 0) {
            consumed += end + lineEnd;
            break;
        }
        consumed += count;
    }
    if (!any)
        return QanZStorageTools::kNothingRead;
    return storage->Seek(static_cast<int32_t>(start + consumed), QanZStorage::kSeekBegin);
}

} // namespace

int16_t QanZStorageTools::ReadString(QanZStorage* storage, QanZStringEx2* out, bool keepLineEnd)
{
    if (!storage || !out)
        return kNothingRead;
    *out = "";
    std::string line;
    const int16_t result = ReadLineBytes(storage, &line, keepLineEnd);
    if (result != 0)
        return result;
    // The text is zero-terminated: a NUL ends what is taken from the line.
    *out = line.c_str();
    return 0;
}

int16_t QanZStorageTools::ReadString(QanZStorage* storage, QanZString* out, bool keepLineEnd)
{
    if (!storage || !out)
        return kNothingRead;
    out->SetBuffer("", 0);
    std::string line;
    const int16_t result = ReadLineBytes(storage, &line, keepLineEnd);
    if (result != 0)
        return result;
    out->SetBuffer(line.data(), static_cast<int32_t>(line.size()));
    return 0;
}
