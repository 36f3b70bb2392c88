#include "qanbasiclibs/qany/tccb/QanYTccbFileIO.h"

#include "platform/Clock.h"
#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qanz/core/QanZResultCodes.h"

QanYTccbFileIO::~QanYTccbFileIO()
{
    if (IsOpen())
        Close();
}

int16_t QanYTccbFileIO::Create(const char* path, uint64_t size)
{
    // The base makes the file without a name; this class never gives it one
    // (Close), so the file goes with its handle.
    return QanZMemVirtualFileIO::Create(path, size);
}

int16_t QanYTccbFileIO::Close()
{
    if (!IsOpen())
        return kErrVmCloseNotOpen;
    // m_Keep: no Delete of the name came first, so the store meant to keep the
    // data (it closes a section to open it again later), which this file cannot.
    const bool lost = m_Storage.isUnnamed() && m_Keep;
    m_Storage.close();
    return lost ? kErrVmWrite : 0;
}

int16_t QanYTccbFileIO::Open(const char* path, uint64_t expectedSize)
{
    if (IsOpen())
        return kErrVmFileOpen;
    const int16_t result = QanZMemVirtualFileIO::Open(path, expectedSize);
    // A file that was opened but refused (its size unreadable or not the one
    // expected) is closed again.
    if (result != 0 && IsOpen()) {
        m_Storage.close();
        m_Size = 0;
    }
    return result;
}

void QanYTccbFileIO::Count(AccessStatistics* totals, uint64_t position, uint32_t size, int64_t startTicks)
{
    const int64_t micros =
        platform::ticksToMicroseconds(platform::performanceCounter() - startTicks, platform::performanceFrequency());
    totals->bytes += size;
    ++totals->calls;
    totals->microseconds += micros;
    if (position != m_LastAccessEnd) {
        totals->seekBytes += size;
        ++totals->seekCalls;
        totals->lastSeekMicroseconds = micros;
    }
    m_LastAccessEnd = position + size;
}

template <typename Access>
int16_t QanYTccbFileIO::Counted(AccessStatistics* totals, uint32_t size, uint64_t offset, Access access)
{
    if (!m_StatisticsOn)
        return access();
    const uint64_t position = offset == kCurrentPosition ? m_Position : offset;
    const int64_t start = platform::performanceCounter();
    const int16_t result = access();
    if (result == 0)
        Count(totals, position, size, start);
    return result;
}

int16_t QanYTccbFileIO::Read(void* buffer, uint32_t size, uint64_t offset)
{
    return Counted(&m_ReadStatistics, size, offset,
                   [&]() { return QanZMemVirtualFileIO::Read(buffer, size, offset); });
}

int16_t QanYTccbFileIO::Write(const void* buffer, uint32_t size, uint64_t offset)
{
    return Counted(&m_WriteStatistics, size, offset,
                   [&]() { return QanZMemVirtualFileIO::Write(buffer, size, offset); });
}

int16_t QanYTccbFileIO::Flush()
{
    if (!IsOpen())
        return kErrVmFileNotOpen;
    return m_Storage.flush() ? 0 : kErrVmWrite;
}

int16_t QanYTccbFileIO::Expand(uint64_t newSize)
{
    QanZSemaphoreX::ScopedExLock lock(&m_Lock, QANZ_HERE);
    if (!IsOpen())
        return kErrVmFileNotOpen;
    if (newSize == m_Size)
        return 0;
    if (!m_Storage.setSize(newSize))
        return kErrVmShrink;
    m_Size = newSize;
    Reopen();
    if (m_Size != newSize) {
        QanZDebug::Assert(0, __FILE__, __LINE__, "QanYTccbFileIO::Expand() : 仮想記憶ファイルサイズに矛盾があります。",
                          false, 0, nullptr, "QanYTccbFileIO::Expand");
        return kErrVmShrink;
    }
    return 0;
}

int16_t QanYTccbFileIO::Reopen()
{
    return 0;
}
