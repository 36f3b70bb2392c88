#include "qanbasiclibs/qany/storage/QanZFileStorage.h"

#include <limits>

QanZFileStorage::QanZFileStorage(const QanZString& path) : QanZFile4html(&path) {}

int64_t QanZFileStorage::PositionOrZero()
{
    int64_t at = 0;
    return QanZFile4html::Tell64(&at) == 0 ? at : 0;
}

int16_t QanZFileStorage::SeekImpl(int32_t offset, int32_t origin)
{
    int32_t fileOrigin = kFileBegin;
    if (origin == kSeekEnd)
        fileOrigin = kFileEnd;
    else if (origin == kSeekCurrent)
        fileOrigin = kFileCurrent;
    return QanZFile4html::Seek(offset, fileOrigin);
}

int32_t QanZFileStorage::GetPosImpl()
{
    const int64_t at = PositionOrZero();
    // A position past the 32-bit range cannot be told through this slot.
    return at > std::numeric_limits<int32_t>::max() ? 0 : static_cast<int32_t>(at);
}

int16_t QanZFileStorage::SetSize(int32_t size)
{
    return QanZFile4html::SetLength(size);
}

int32_t QanZFileStorage::GetSize()
{
    // Only an open file is measured: the file part would otherwise report the
    // length of whatever file now has the name.
    int64_t length = 0;
    if (!IsOpen() || QanZFile4html::GetLength64(&length) != 0 || length > std::numeric_limits<int32_t>::max())
        return 0;
    return static_cast<int32_t>(length);
}

int16_t QanZFileStorage::Write(const void* data, int32_t* count)
{
    const int64_t before = PositionOrZero();
    const int16_t result = QanZFile4html::Write(data, count ? *count : 0, nullptr);
    const int64_t moved = PositionOrZero() - before;
    if (count)
        *count = moved > 0 && moved <= std::numeric_limits<int32_t>::max() ? static_cast<int32_t>(moved) : 0;
    return result;
}

int16_t QanZFileStorage::Read(void* data, int32_t* count)
{
    const int64_t before = PositionOrZero();
    const int16_t result = QanZFile4html::Read(data, count ? *count : 0, nullptr);
    const int64_t moved = PositionOrZero() - before;
    if (count)
        *count = moved > 0 && moved <= std::numeric_limits<int32_t>::max() ? static_cast<int32_t>(moved) : 0;
    return result;
}
