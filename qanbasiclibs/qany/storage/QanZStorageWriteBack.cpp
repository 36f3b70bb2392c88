#include "qanbasiclibs/qany/storage/QanZStorageWriteBack.h"

#include <algorithm>
#include <cstring>

#include "qanbasiclibs/qanz/core/QanZDebug.h"

QanZStorageWriteBack::QanZStorageWriteBack(QanZStorageFile* target, bool ownsTarget, int32_t bufferSize)
    : QanZStorageFile(nullptr), m_Target(target), m_OwnsTarget(ownsTarget)
{
    if (bufferSize > 0)
        m_Buffer.Alloc(bufferSize, true);
    m_WindowStart = TargetPosition();
}

QanZStorageWriteBack::~QanZStorageWriteBack()
{
    if (!m_Target)
        return;
    if (Flush() != 0) {
        // The target's file must not be put in place without these bytes.
        QanZDebug::TracePrintf("QanZStorageWriteBack::~QanZStorageWriteBack() : %s(%d) : %d bytes could not be "
                               "written; the file is left as it was.\n",
                               __FILE__, __LINE__, std::max(m_Pending, m_HighWater));
        if (m_OwnsTarget)
            delete m_Target;
        m_Target = nullptr;
        return;
    }
    Detach();
}

int32_t QanZStorageWriteBack::TargetPosition()
{
    return m_Target ? m_Target->GetPosImpl() : 0;
}

int32_t QanZStorageWriteBack::GetStorageType()
{
    return kTypeWriteBack;
}

int16_t QanZStorageWriteBack::Flush()
{
    if (!m_Target)
        return -1;
    const int32_t bytes = std::max(m_Pending, m_HighWater);
    if (bytes <= 0)
        return 0;
    // Each attempt writes the whole window from its start, so a retry after a
    // partial write puts every byte in its place.
    int16_t result = m_Target->SeekImpl(m_WindowStart, kSeekBegin);
    if (result != 0)
        return result;
    int32_t count = bytes;
    result = m_Target->Write(m_Buffer.GetData(), &count);
    if (result == 0 && count != bytes)
        result = -1;
    if (result != 0)
        return result;
    const int32_t position = m_WindowStart + m_Pending;
    if (m_Pending != bytes && (result = m_Target->SeekImpl(position, kSeekBegin)) != 0) {
        // The bytes are written; only the cursor is lost.
        m_Pending = m_HighWater = 0;
        m_WindowStart = TargetPosition();
        return result;
    }
    m_Pending = m_HighWater = 0;
    m_WindowStart = TargetPosition();
    return 0;
}

int16_t QanZStorageWriteBack::Write(const void* data, int32_t* count)
{
    if (!count)
        return -1;
    if (!m_Target) {
        *count = 0;
        return -1;
    }
    const int32_t wanted = *count;
    const auto* in = static_cast<const uint8_t*>(data);
    const int32_t size = BufferSize();
    if (wanted >= size) {
        int16_t result = Flush();
        if (result != 0) {
            *count = 0;
            return result;
        }
        result = m_Target->Write(data, count);
        m_WindowStart = TargetPosition();
        return result;
    }
    int32_t copied = 0;
    while (copied < wanted) {
        const int32_t room = size - m_Pending;
        if (room <= 0) {
            const int16_t result = Flush();
            if (result != 0) {
                *count = copied;
                return result;
            }
            continue;
        }
        const int32_t piece = std::min(room, wanted - copied);
        std::memcpy(m_Buffer.GetData() + m_Pending, in + copied, static_cast<size_t>(piece));
        m_Pending += piece;
        m_HighWater = std::max(m_HighWater, m_Pending);
        copied += piece;
        if (m_Pending >= size) {
            const int16_t result = Flush();
            if (result != 0) {
                // The bytes are in the window and will be flushed again.
                *count = copied;
                return result;
            }
        }
    }
    *count = copied;
    return 0;
}

int16_t QanZStorageWriteBack::SeekImpl(int32_t offset, int32_t origin)
{
    if (!m_Target)
        return -1;
    int64_t inside;
    switch (origin) {
    case kSeekBegin:
        inside = static_cast<int64_t>(offset) - m_WindowStart;
        break;
    case kSeekCurrent:
        inside = static_cast<int64_t>(m_Pending) + offset;
        break;
    case kSeekEnd:
        inside = -1;
        break;
    default:
        inside = m_Pending;
        break;
    }
    // Inside the window means inside what was written to it: a cursor beyond
    // that would make bytes that hold no data pending.
    const int32_t written = std::max(m_Pending, m_HighWater);
    if (inside >= 0 && inside <= written && inside < BufferSize()) {
        m_Pending = static_cast<int32_t>(inside);
        return 0;
    }
    int16_t result = Flush();
    if (result != 0)
        return result;
    result = m_Target->SeekImpl(offset, origin);
    m_WindowStart = TargetPosition();
    return result;
}

int32_t QanZStorageWriteBack::GetPosImpl()
{
    return m_Target ? m_WindowStart + m_Pending : -1;
}

int16_t QanZStorageWriteBack::Read(void* data, int32_t* count)
{
    if (!m_Target) {
        if (count)
            *count = 0;
        return -1;
    }
    const int16_t result = Flush();
    if (result != 0) {
        if (count)
            *count = 0;
        return result;
    }
    const int16_t read = m_Target->Read(data, count);
    m_WindowStart = TargetPosition();
    return read;
}

int16_t QanZStorageWriteBack::SetSize(int32_t size)
{
    if (!m_Target)
        return -1;
    const int16_t result = Flush();
    if (result != 0)
        return result;
    return m_Target->SetSize(size);
}

int32_t QanZStorageWriteBack::GetSize()
{
    if (!m_Target)
        return -1;
    const int32_t size = m_Target->GetSize();
    const int32_t written = std::max(m_Pending, m_HighWater);
    if (written > 0 && m_WindowStart >= 0)
        return std::max(size, m_WindowStart + written);
    return size;
}

int16_t QanZStorageWriteBack::GetPathName(QanZString& path)
{
    return m_Target ? m_Target->GetPathName(path) : -1;
}

int16_t QanZStorageWriteBack::GetCacheManKey(QanZCacheManKey* key)
{
    return m_Target ? m_Target->GetCacheManKey(key) : -1;
}

int16_t QanZStorageWriteBack::Open(int32_t mode)
{
    if (!m_Target)
        return -1;
    const int16_t result = m_Target->Open(mode);
    m_WindowStart = TargetPosition();
    return result;
}

int16_t QanZStorageWriteBack::CreateOpen(int32_t mode)
{
    if (!m_Target)
        return -1;
    const int16_t result = m_Target->CreateOpen(mode);
    m_WindowStart = TargetPosition();
    return result;
}

int16_t QanZStorageWriteBack::Close()
{
    if (!m_Target)
        return -1;
    const int16_t flushed = Flush();
    if (flushed != 0)
        return flushed;
    const int16_t result = m_Target->Close();
    m_WindowStart = -1;
    return result;
}

int16_t QanZStorageWriteBack::Detach()
{
    if (!m_Target)
        return 0;
    const int16_t result = Flush();
    if (result != 0)
        return result;
    if (m_OwnsTarget) {
        m_Target->Close();
        delete m_Target;
    }
    m_Target = nullptr;
    return 0;
}

int16_t QanZStorageWriteBack::Attach(QanZStorageFile* target, bool ownsTarget, int32_t bufferSize)
{
    const int16_t result = Detach();
    if (result != 0)
        return result;
    m_Target = target;
    if (bufferSize != BufferSize()) {
        if (bufferSize > 0)
            m_Buffer.Alloc(bufferSize, true);
        else
            m_Buffer.DeleteFunc();
    }
    m_Pending = m_HighWater = 0;
    m_WindowStart = TargetPosition();
    m_OwnsTarget = ownsTarget;
    return 0;
}
