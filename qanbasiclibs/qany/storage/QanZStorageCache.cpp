#include "qanbasiclibs/qany/storage/QanZStorageCache.h"

#include <algorithm>
#include <new>
#include <string>

#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qanz/core/QanZString.h"

namespace {

// Changed bytes that could not go back to the source when it is let go: no
// caller is left to hear it, so the debug log does.
void ReportLostWindow(const char* where, int32_t bytes)
{
    QanZDebug::TracePrintf("%s : %s(%d) : %d changed bytes could not be written back.\n", where, __FILE__, __LINE__,
                           bytes);
}

} // namespace

QanZStorageCache::QanZStorageCache(QanZStorage* source, int32_t sizeKiB, bool ownsSource)
{
    AllocBuffer(sizeKiB);
    m_Source = source;
    m_OwnsSource = ownsSource;
    if (m_Source)
        FillBuffer();
}

QanZStorageCache::~QanZStorageCache()
{
    if (m_Source) {
        if (m_OwnsSource) {
            if (!WriteBackBuffer())
                ReportLostWindow("QanZStorageCache::~QanZStorageCache()", m_Valid);
            delete m_Source;
            m_Source = nullptr;
        } else {
            Detach();
        }
    }
    FreeBuffer();
}

int32_t QanZStorageCache::GetStorageType()
{
    return kTypeCache;
}

void QanZStorageCache::FreeBuffer()
{
    delete[] m_Buffer;
    m_Buffer = nullptr;
    m_Cursor = m_Capacity = m_Valid = 0;
    m_Dirty = false;
}

void QanZStorageCache::AllocBuffer(int32_t sizeKiB)
{
    FreeBuffer();
    int64_t capacity = 0;
    if (sizeKiB == -1)
        capacity = GetSize();
    else if (sizeKiB > 0)
        capacity = static_cast<int64_t>(sizeKiB) * 1024;
    if (capacity <= 0 || capacity > INT32_MAX)
        return;
    m_Buffer = new (std::nothrow) uint8_t[static_cast<size_t>(capacity)];
    m_Capacity = m_Buffer ? static_cast<int32_t>(capacity) : 0;
}

bool QanZStorageCache::WriteBackBuffer()
{
    if (!IsBuffered() || !m_Dirty)
        return true;
    if (!m_Source || m_Source->SeekImpl(m_WindowStart, kSeekBegin) != 0)
        return false;
    int32_t count = m_Valid;
    if (m_Source->Write(m_Buffer, &count) != 0 || count != m_Valid)
        return false;
    m_Dirty = false;
    return true;
}

bool QanZStorageCache::FillBuffer()
{
    if (!m_Source || !WriteBackBuffer())
        return false;
    m_WindowStart = m_Source->GetPosImpl();
    if (!IsBuffered())
        return true;
    m_Cursor = 0;
    const int64_t left = static_cast<int64_t>(m_Source->GetSize()) - m_WindowStart;
    m_Valid = static_cast<int32_t>(std::min<int64_t>(m_Capacity, left));
    if (m_Valid <= 0) {
        m_Valid = 0;
        return false;
    }
    int32_t count = m_Valid;
    const int16_t result = m_Source->Read(m_Buffer, &count);
    if (result != 0 && result != kErrStorageEndOfData) {
        m_Valid = 0;
        return false;
    }
    m_Valid = std::max(count, 0);
    return true;
}

int32_t QanZStorageCache::ReadByte()
{
    if (!m_Source)
        return -1;
    if (!IsBuffered()) {
        uint8_t byte = 0;
        int32_t count = 1;
        return m_Source->Read(&byte, &count) == 0 && count == 1 ? byte : -1;
    }
    if (m_Cursor >= m_Valid && (!FillBuffer() || m_Valid <= 0))
        return -1;
    return m_Buffer[m_Cursor++];
}

int16_t QanZStorageCache::Read(void* data, int32_t* count)
{
    if (!count)
        return -1;
    if (!m_Source) {
        *count = 0;
        return kErrStorageRead;
    }
    if (!IsBuffered())
        return m_Source->Read(data, count);
    auto* out = static_cast<uint8_t*>(data);
    int32_t stored = 0;
    while (stored < *count) {
        const int32_t byte = ReadByte();
        if (byte < 0)
            break;
        out[stored++] = static_cast<uint8_t>(byte);
    }
    *count = stored;
    return stored > 0 ? 0 : kErrStorageEndOfData;
}

int16_t QanZStorageCache::Write(const void* data, int32_t* count)
{
    if (!count)
        return -1;
    if (!m_Source)
        return kErrStorageNoSource;
    if (!IsBuffered())
        return m_Source->Write(data, count);
    const auto* in = static_cast<const uint8_t*>(data);
    int32_t taken = 0;
    while (taken < *count) {
        if (m_Cursor >= m_Capacity && !FillBuffer()) {
            *count = taken;
            return kErrStorageWrite;
        }
        m_Buffer[m_Cursor++] = in[taken++];
        if (m_Valid < m_Cursor)
            m_Valid = m_Cursor;
        m_Dirty = true;
    }
    return 0;
}

int16_t QanZStorageCache::SeekImpl(int32_t offset, int32_t origin)
{
    const int64_t size = GetSize();
    int64_t target;
    switch (origin) {
    case kSeekBegin:
        target = offset;
        break;
    case kSeekEnd:
        target = size + offset;
        break;
    case kSeekCurrent:
        target = static_cast<int64_t>(GetPosImpl()) + offset;
        break;
    default:
        target = GetPosImpl();
        break;
    }
    target = std::clamp<int64_t>(target, 0, std::max<int64_t>(size, 0));
    if (IsBuffered() && target >= m_WindowStart && target < static_cast<int64_t>(m_WindowStart) + m_Valid) {
        m_Cursor = static_cast<int32_t>(target - m_WindowStart);
        return 0;
    }
    if (!m_Source)
        return kErrStorageSeek;
    if (!WriteBackBuffer())
        return kErrStorageWrite;
    const int16_t result = m_Source->SeekImpl(static_cast<int32_t>(target), kSeekBegin);
    if (result != 0)
        return result;
    return FillBuffer() ? 0 : kErrStorageRead;
}

int32_t QanZStorageCache::GetPosImpl()
{
    if (IsBuffered())
        return m_WindowStart + m_Cursor;
    return m_Source ? m_Source->GetPosImpl() : m_Position;
}

int16_t QanZStorageCache::SetSize(int32_t size)
{
    if (!m_Source)
        return kErrStorageNoSource;
    const int16_t result = m_Source->SetSize(size);
    if (result == 0)
        m_Size = size;
    return result;
}

int32_t QanZStorageCache::GetSize()
{
    return m_Source ? m_Source->GetSize() : 0;
}

int16_t QanZStorageCache::Flush()
{
    if (!m_Source)
        return kErrStorageNoSource;
    if (!WriteBackBuffer())
        return kErrStorageWrite;
    return m_Source->Flush();
}

int32_t QanZStorageCache::GetAttributes()
{
    return m_Source ? m_Source->GetAttributes() : 0;
}

QanZStorage* QanZStorageCache::Attach(QanZStorage* source, bool ownsSource)
{
    if (m_Source && Flush() != 0 && m_Dirty)
        ReportLostWindow("QanZStorageCache::Attach()", m_Valid);
    m_Dirty = false;
    QanZStorage* previous = m_Source;
    m_Source = source;
    m_OwnsSource = ownsSource;
    m_Cursor = m_Valid = 0;
    if (m_Source)
        FillBuffer();
    return previous;
}

QanZStorage* QanZStorageCache::Detach()
{
    QanZStorage* source = m_Source;
    if (!source)
        return nullptr;
    if (IsBuffered()) {
        if (!WriteBackBuffer())
            ReportLostWindow("QanZStorageCache::Detach()", m_Valid);
        source->SeekImpl(m_WindowStart + m_Cursor, kSeekBegin);
    }
    m_Dirty = false;
    Flush();
    m_Source = nullptr;
    m_Cursor = m_Valid = 0;
    return source;
}

bool QanZStorageStrIO::GetString(QanZString& out)
{
    int32_t byte = ReadByte();
    while (byte == 0x00 || byte == 0x0A || byte == 0x0D)
        byte = ReadByte();
    if (byte < 0)
        return false;
    std::string line;
    while (byte > 0 && byte != 0x0A && byte != 0x0D) {
        line.push_back(static_cast<char>(byte));
        byte = ReadByte();
    }
    out.SetBuffer(line.data(), static_cast<int32_t>(line.size()));
    return true;
}
