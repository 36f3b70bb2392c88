// The bytes of one ICC profile in an owned memory storage.
#include "qanbasiclibs/qanz/icc/QanZcmsProfileData.h"

#include <new>

#include "qanbasiclibs/qanz/core/QanZByteOrder.h"
#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"

QanZcmsProfileData::QanZcmsProfileData(const void* bytes, int32_t length)
{
    if (bytes && length > 0) {
        QanZStorageMemBrowse view(bytes, static_cast<uint32_t>(length));
        ReadFrom(&view);
    }
}

QanZcmsProfileData::QanZcmsProfileData(const QanZcmsProfileData& other) { CopyFrom(other); }

QanZcmsProfileData::~QanZcmsProfileData() = default;

QanZcmsProfileData* QanZcmsProfileData::Clone() const { return new (std::nothrow) QanZcmsProfileData(*this); }

void QanZcmsProfileData::CopyFrom(const QanZcmsProfileData& other)
{
    if (&other == this)
        return;
    if (!other.m_Storage.Get()) {
        m_Storage.Reset(nullptr);
        return;
    }
    // The memory storage's copy shares its block; profile bytes are never changed.
    m_Storage.Reset(new (std::nothrow) QanZStorageMemory(*other.m_Storage.Get()));
}

const uint8_t* QanZcmsProfileData::GetBytes(uint32_t* size) const
{
    QanZStorageMemory* s = m_Storage.Get();
    const int32_t n = s ? s->GetSize() : 0;
    if (size)
        *size = n > 0 ? static_cast<uint32_t>(n) : 0;
    return s && n > 0 ? s->GetBuffer() : nullptr;
}

bool QanZcmsProfileData::ReadFrom(QanZStorage* storage)
{
    if (!m_Storage.Reset(new (std::nothrow) QanZStorageMemory(nullptr, 0)) || !storage)
        return false;
    QanZSemaphoreX::ScopedExLock guard(&storage->m_StorageLock, QANZ_HERE);
    const int32_t start = storage->GetPos();
    const int64_t remaining = int64_t{storage->GetSize()} - start;
    if (remaining <= 4)
        return false;
    uint8_t head[4];
    int32_t count = 4;
    if (storage->Read(head, &count) != 0 || count != 4)
        return false;
    const uint32_t size = QanZGetBE32(head);
    bool ok = false;
    if (size != 0 && size <= 0x7FFFFFFFu && int64_t{size} <= remaining &&
        m_Storage->SetSize(static_cast<int32_t>(size)) == 0) {
        uint8_t* buffer = m_Storage->GetBuffer();
        buffer[0] = head[0];
        buffer[1] = head[1];
        buffer[2] = head[2];
        buffer[3] = head[3];
        int32_t rest = static_cast<int32_t>(size - 4);
        const int32_t want = rest;
        ok = rest == 0 || (storage->Read(buffer + 4, &rest) == 0 && rest == want);
    }
    storage->Seek(start, QanZStorage::kSeekBegin);
    return ok;
}
