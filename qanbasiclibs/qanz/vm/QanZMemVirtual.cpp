#include "qanbasiclibs/qanz/vm/QanZMemVirtual.h"

#include <cstring>
#include <new>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZByteOrder.h"
#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qanz/core/QanZResultCodes.h"
#include "qanbasiclibs/qanz/core/QanZTime.h"
#include "qanbasiclibs/qanz/formats/QanZIndexMap.h"
#include "qanbasiclibs/qanz/vm/QanZMemVirtualManager.h"

// Table file "%s.vm1", little-endian:
//   0  int32  format marker 1
//   4  int32  block count n
//   8  n records of 8 bytes: state (1 byte), 3 reserved zero bytes, reference count (int32)
//   8 + 8n    n slots (int32, -1 for none): where each block's content lies in "%s.vm0"
//   8 + 12n   block size (int32) of the data file
// The slots and the block size follow the records, so that a reopened store finds
// its blocks again.

namespace {

void ReportInconsistency(int line, const char* message, const char* operation)
{
    QanZDebug::Assert(0, __FILE__, line, message, false, 0, nullptr, operation);
}

// Bytes of the table file for count blocks.
uint64_t TableSize(int32_t count)
{
    return QanZMemVirtual::kTableHeaderSize + static_cast<uint64_t>(count) * (QanZMemVirtual::kTableRecordSize + 4) + 4;
}

} // namespace

// --- Handle ---------------------------------------------------------------------

void QanZMemVirtualHandle::Reset(QanZMemVirtual* owner)
{
    m_pBlock = nullptr;
    m_pOwner = owner;
    m_RefCount = 0;
    m_CheckSum = 0;
    m_Slot = -1;
    m_LockCount = 0;
    m_WriteLockCount = 0;
    m_State = kStateEmpty;
    m_LockMode = kUnlocked;
    m_ReleaseOnUnlock = 0;
    m_UserFlag = 0;
}

void QanZMemVirtualHandle::ReleaseWriteLock()
{
    if (m_LockCount > 0)
        --m_LockCount;
    if (m_WriteLockCount > 0)
        --m_WriteLockCount;
    if (m_LockCount == 0)
        m_LockMode = kUnlocked;
    else if (m_WriteLockCount == 0)
        m_LockMode = kReadLocked;
}

// --- Store: set-up and end --------------------------------------------------------

QanZMemVirtual::QanZMemVirtual(QanZMemVirtualManager* manager) : m_pManager(manager) {}

QanZMemVirtual::~QanZMemVirtual()
{
    Discard();
}

int32_t QanZMemVirtual::GetBlockSize() const
{
    return m_pManager ? m_pManager->GetBlockSize() : 0;
}

uint64_t QanZMemVirtual::SlotOffset(int32_t slot) const
{
    return static_cast<uint64_t>(slot) * static_cast<uint64_t>(GetBlockSize());
}

QanZMemVirtualHandle* QanZMemVirtual::Referenced(int32_t index)
{
    if (!IsValid(index) || m_pHandles[index].m_RefCount <= 0)
        return nullptr;
    return &m_pHandles[index];
}

int16_t QanZMemVirtual::SetNames(const char* baseName)
{
    if (!baseName || !*baseName)
        return kErrVmFileOpenFailed;
    m_szVM0.Format("%s.vm0", baseName);
    m_szVM1.Format("%s.vm1", baseName);
    return 0;
}

int16_t QanZMemVirtual::AllocTable(int32_t capacity)
{
    m_pHandles = new (std::nothrow) QanZMemVirtualHandle[capacity > 0 ? capacity : 1];
    if (!m_pHandles)
        return kErrNoMemory;
    for (int32_t i = 0; i < capacity; ++i)
        m_pHandles[i].Reset(this);
    if (capacity > 0 && m_SlotMap.Resize(capacity) != 0) {
        delete[] m_pHandles;
        m_pHandles = nullptr;
        return kErrNoMemory;
    }
    m_Capacity = capacity;
    return 0;
}

void QanZMemVirtual::ReleaseTable()
{
    if (m_pHandles) {
        // Under the manager's lock: an eviction scan that picked one of these
        // handles from the residency list holds that lock while it looks at it,
        // so the table outlives every such look.
        QanZSemaphoreX::ScopedExLock managerLock(&m_pManager->m_Lock, QANZ_HERE);
        for (int32_t i = 0; i < m_Capacity; ++i) {
            QanZMemVirtualHandle* h = &m_pHandles[i];
            if (!h->m_pBlock)
                continue;
            Unlist(h);
            m_pManager->FreeRealMem(h->m_pBlock);
            h->m_pBlock = nullptr;
        }
        delete[] m_pHandles;
        m_pHandles = nullptr;
    }
    m_SlotMap.Free();
    m_BlockCount = 0;
    m_Capacity = 0;
    m_AllocCount = 0;
    m_AllocHint = 0;
    m_DirtyCount = 0;
    m_WriteBackPos = 0;
    m_PrefetchPos = 0;
}

int16_t QanZMemVirtual::Create(int32_t initialBlocks, const char* baseName, QanZMemVirtualFileIO* io,
                               int32_t growStep, int32_t maxBlocks)
{
    QanZSemaphoreX::ScopedExLock lock(&m_Lock, QANZ_HERE);
    if (m_pIO)
        return kErrVmFileOpen;
    if (!m_pManager || !m_pManager->m_Initialized || GetBlockSize() <= 0)
        return kErrVmNotInitialized;
    if (initialBlocks < 0)
        return kErrVmBadBlock;
    int16_t result = SetNames(baseName);
    if (result != 0)
        return result;
    result = AllocTable(maxBlocks > initialBlocks ? maxBlocks : initialBlocks);
    if (result != 0)
        return result;
    m_BlockCount = initialBlocks;
    m_AllocCount = m_AllocHint = m_DirtyCount = m_WriteBackPos = m_PrefetchPos = 0;
    m_GrowStep = growStep;
    m_pIO = io ? io : &m_IO;
    result = m_pIO->Create(m_szVM0.GetText(), 0);
    if (result != 0) {
        // A file made before the failure is dropped, not left under the name.
        if (m_pIO->IsOpen()) {
            m_pIO->Delete(m_szVM0.GetText());
            m_pIO->Close();
        }
        ReleaseTable();
        m_pIO = nullptr;
    }
    return result;
}

int16_t QanZMemVirtual::ReadTable(QanZMemVirtualFileIO& table, int32_t growStep, int32_t maxBlocks)
{
    uint8_t header[kTableHeaderSize];
    int16_t result = table.Read(header, sizeof header, 0);
    if (result != 0)
        return result;
    if (static_cast<int32_t>(QanZGetLE32(header)) != kTableMarker)
        return kErrVmBadTable;
    const int32_t count = static_cast<int32_t>(QanZGetLE32(header + 4));
    // The count comes from a file: it must fit the file before it sizes anything.
    if (count < 0 || table.GetSize() != TableSize(count))
        return kErrVmBadTable;
    std::vector<uint8_t> body;
    try {
        body.resize(static_cast<size_t>(TableSize(count) - kTableHeaderSize));
    } catch (const std::bad_alloc&) {
        return kErrNoMemory;
    }
    constexpr size_t kPiece = 1 << 20;
    for (size_t done = 0; done < body.size(); done += kPiece) {
        const size_t n = body.size() - done < kPiece ? body.size() - done : kPiece;
        result = table.Read(body.data() + done, static_cast<uint32_t>(n), kTableHeaderSize + done);
        if (result != 0)
            return result;
    }
    const uint8_t* records = body.data();
    const uint8_t* slots = records + static_cast<size_t>(count) * kTableRecordSize;
    if (static_cast<int32_t>(QanZGetLE32(slots + static_cast<size_t>(count) * 4)) != GetBlockSize())
        return kErrVmBadTable;
    result = AllocTable(maxBlocks > count ? maxBlocks : count);
    if (result != 0)
        return result;
    m_BlockCount = count;
    m_AllocCount = m_AllocHint = m_DirtyCount = m_WriteBackPos = m_PrefetchPos = 0;
    m_GrowStep = growStep;
    for (int32_t i = 0; i < count; ++i) {
        QanZMemVirtualHandle& h = m_pHandles[i];
        const uint8_t* record = records + static_cast<size_t>(i) * kTableRecordSize;
        const uint8_t state = record[0];
        const int32_t refs = static_cast<int32_t>(QanZGetLE32(record + 4));
        const int32_t slot = static_cast<int32_t>(QanZGetLE32(slots + static_cast<size_t>(i) * 4));
        // A saved table never holds a dirty block (its content would be older in
        // the file than in memory), nor a slot for a block without content.
        bool sound = state <= QanZMemVirtualHandle::kStateClean && refs >= 0 && slot >= -1 && slot < m_Capacity;
        if (sound && slot >= 0)
            sound = refs > 0 && state == QanZMemVirtualHandle::kStateClean && !m_SlotMap.GetBit(slot);
        if (!sound) {
            ReleaseTable();
            return kErrVmBadTable;
        }
        h.m_State = refs > 0 ? state : QanZMemVirtualHandle::kStateEmpty;
        h.m_RefCount = refs;
        h.m_Slot = slot;
        if (slot >= 0)
            m_SlotMap.SetBit(slot);
        if (refs > 0)
            ++m_AllocCount;
    }
    return 0;
}

int16_t QanZMemVirtual::Open(const char* baseName, QanZMemVirtualFileIO* io, int32_t growStep, int32_t maxBlocks)
{
    QanZSemaphoreX::ScopedExLock lock(&m_Lock, QANZ_HERE);
    if (m_pIO)
        return kErrVmFileOpen;
    if (!m_pManager || !m_pManager->m_Initialized || GetBlockSize() <= 0)
        return kErrVmNotInitialized;
    int16_t result = SetNames(baseName);
    if (result != 0)
        return result;
    {
        QanZMemVirtualFileIO table;
        result = table.Open(m_szVM1.GetText(), QanZMemVirtualFileIO::kAnySize);
        if (result != 0)
            return result;
        result = ReadTable(table, growStep, maxBlocks);
        table.Close();
        if (result != 0)
            return result;
    }
    m_pIO = io ? io : &m_IO;
    result = m_pIO->Open(m_szVM0.GetText(), QanZMemVirtualFileIO::kAnySize);
    if (result == 0) {
        // Every slot of the table must lie inside the data file.
        const uint64_t size = m_pIO->GetSize();
        int32_t last = -1;
        for (int32_t i = 0; i < m_BlockCount; ++i)
            last = m_pHandles[i].m_Slot > last ? m_pHandles[i].m_Slot : last;
        if (size % static_cast<uint64_t>(GetBlockSize()) != 0 || (last >= 0 && SlotOffset(last + 1) > size))
            result = kErrVmBadTable;
    }
    if (result != 0) {
        if (m_pIO->IsOpen())
            m_pIO->Close();
        ReleaseTable();
        m_pIO = nullptr;
    }
    return result;
}

int16_t QanZMemVirtual::Discard()
{
    QanZSemaphoreX::ScopedExLock lock(&m_Lock, QANZ_HERE);
    if (m_pIO) {
        // Dropping the data file's name first spares a file that has none yet
        // from being named only to be deleted.
        m_pIO->Delete(m_szVM0.GetText());
        if (m_pIO->IsOpen())
            m_pIO->Close();
        m_pIO->Delete(m_szVM1.GetText());
        m_pIO = nullptr;
    }
    ReleaseTable();
    return 0;
}

int16_t QanZMemVirtual::Close()
{
    QanZSemaphoreX::ScopedExLock lock(&m_Lock, QANZ_HERE);
    if (!m_pIO)
        return kErrVmFileNotOpen;
    int16_t result = Commit();
    const int16_t closed = m_pIO->IsOpen() ? m_pIO->Close() : 0;
    if (result == 0)
        result = closed;
    m_pIO = nullptr;
    ReleaseTable();
    return result;
}

// --- Residency list -------------------------------------------------------------

void QanZMemVirtual::ToHead(QanZMemVirtualHandle* h)
{
    Unlist(h);
    m_pManager->m_Resident.InsTop(h);
}

void QanZMemVirtual::ToColdEnd(QanZMemVirtualHandle* h)
{
    Unlist(h);
    m_pManager->m_Resident.InsBottom(h);
}

void QanZMemVirtual::Unlist(QanZMemVirtualHandle* h)
{
    // Membership changes only under the owner's lock, which the caller holds.
    if (h->m_List == &m_pManager->m_Resident)
        m_pManager->m_Resident.Remove(h);
}

void QanZMemVirtual::MakeDirty(QanZMemVirtualHandle* h)
{
    if (h->m_State != QanZMemVirtualHandle::kStateDirty) {
        h->m_State = QanZMemVirtualHandle::kStateDirty;
        ++m_DirtyCount;
    }
}

void QanZMemVirtual::MoveSlot(QanZMemVirtualHandle* h, int32_t to)
{
    m_SlotMap.SetBit(to);
    if (h->m_Slot >= 0)
        m_SlotMap.ClearBit(h->m_Slot);
    h->m_Slot = to;
}

// --- Blocks -----------------------------------------------------------------------

int32_t QanZMemVirtual::Alloc()
{
    QanZSemaphoreX::ScopedExLock lock(&m_Lock, QANZ_HERE);
    if (!m_pHandles)
        return kErrVmNoHandle;
    for (;;) {
        const int32_t start = m_AllocHint >= 0 && m_AllocHint < m_BlockCount ? m_AllocHint : 0;
        for (int32_t k = 0; k < m_BlockCount; ++k) {
            const int32_t i = (start + k) % m_BlockCount;
            QanZMemVirtualHandle& h = m_pHandles[i];
            if (h.m_RefCount != 0)
                continue;
            m_AllocHint = i;
            h.m_RefCount = 1;
            h.m_State = QanZMemVirtualHandle::kStateEmpty;
            h.m_LockMode = QanZMemVirtualHandle::kUnlocked;
            h.m_LockCount = 0;
            h.m_WriteLockCount = 0;
            h.m_ReleaseOnUnlock = 0;
            ++m_AllocCount;
            if (h.m_pBlock)
                ReportInconsistency(__LINE__, "a free handle holds memory", "QanZMemVirtual::Alloc");
            return i;
        }
        if (m_GrowStep <= 0 || m_BlockCount >= m_Capacity)
            return kErrVmNoHandle;
        m_AllocHint = m_BlockCount;
        const int64_t grown = static_cast<int64_t>(m_BlockCount) + m_GrowStep;
        m_BlockCount = grown < m_Capacity ? static_cast<int32_t>(grown) : m_Capacity;
    }
}

int32_t QanZMemVirtual::AddRef(int32_t index)
{
    QanZSemaphoreX::ScopedExLock lock(&m_Lock, QANZ_HERE);
    QanZMemVirtualHandle* h = Referenced(index);
    if (!h)
        return kErrVmBadBlock;
    ++h->m_RefCount;
    return index;
}

int16_t QanZMemVirtual::ReleaseLast(int32_t index)
{
    QanZMemVirtualHandle* h = &m_pHandles[index];
    if (h->m_State == QanZMemVirtualHandle::kStateDirty)
        --m_DirtyCount;
    h->m_State = QanZMemVirtualHandle::kStateEmpty;
    if (!h->m_pBlock && h->m_Slot < 0)
        ReportInconsistency(__LINE__, "a block without slot and memory", "QanZMemVirtual::Free");
    if (h->m_Slot >= 0) {
        const int32_t old = h->m_Slot;
        m_SlotMap.ClearBit(old);
        h->m_Slot = -1;
        ShrinkVMFile(old, "フリー時");
    }
    if (h->m_pBlock) {
        Unlist(h);
        m_pManager->FreeRealMem(h->m_pBlock);
        h->m_pBlock = nullptr;
    }
    --m_AllocCount;
    h->m_RefCount = 0;
    return 0;
}

int16_t QanZMemVirtual::Free(int32_t index, bool releaseLock)
{
    QanZSemaphoreX::ScopedExLock lock(&m_Lock, QANZ_HERE);
    QanZMemVirtualHandle* h = Referenced(index);
    if (!h) {
        ReportInconsistency(__LINE__, "a block without references", "QanZMemVirtual::Free");
        return kErrVmBadBlock;
    }
    if (h->m_RefCount > 1) {
        --h->m_RefCount;
        return 0;
    }
    if (releaseLock && h->m_LockCount > 0) {
        if (h->m_LockMode == QanZMemVirtualHandle::kWriteLocked) {
            h->ReleaseWriteLock();
        } else {
            --h->m_LockCount;
            if (h->m_LockCount == 0)
                h->m_LockMode = QanZMemVirtualHandle::kUnlocked;
        }
    }
    if (h->m_LockCount > 0) {
        // Others still hold locks on the block: its last reference goes with the
        // last lock, so that their memory stays valid and the lock can be released.
        h->m_ReleaseOnUnlock = 1;
        return 0;
    }
    h->m_ReleaseOnUnlock = 0;
    return ReleaseLast(index);
}

int16_t QanZMemVirtual::BringIn(QanZMemVirtualHandle* h)
{
    void* memory = m_pManager->AllocRealMem(true);
    if (!memory)
        return kErrVmNoMemory;
    h->m_pBlock = memory;
    // A clean block without slot was marked clean without being written: there
    // is nothing to read, its content is undefined.
    if (h->m_State != QanZMemVirtualHandle::kStateEmpty && h->m_Slot >= 0) {
        const int16_t result = ReadBlock(h);
        if (result != 0) {
            h->m_pBlock = nullptr;
            m_pManager->FreeRealMem(memory);
            return result;
        }
    }
    ToHead(h);
    return 0;
}

void* QanZMemVirtual::LockRead(int32_t index)
{
    QanZSemaphoreX::ScopedExLock lock(&m_Lock, QANZ_HERE);
    QanZMemVirtualHandle* h = Referenced(index);
    if (!h)
        return nullptr;
    if (!h->m_pBlock) {
        if (BringIn(h) != 0)
            return nullptr;
    } else {
        ToHead(h);
    }
    if (h->m_LockMode == QanZMemVirtualHandle::kUnlocked)
        h->m_LockMode = QanZMemVirtualHandle::kReadLocked;
    ++h->m_LockCount;
    return h->m_pBlock;
}

int16_t QanZMemVirtual::Unlock(int32_t index)
{
    QanZSemaphoreX::ScopedExLock lock(&m_Lock, QANZ_HERE);
    QanZMemVirtualHandle* h = Referenced(index);
    if (!h || h->m_LockCount <= 0 || h->m_LockMode == QanZMemVirtualHandle::kUnlocked)
        return kErrVmBadBlock;
    if (--h->m_LockCount > 0)
        return 0;
    h->m_LockMode = QanZMemVirtualHandle::kUnlocked;
    if (h->m_ReleaseOnUnlock) {
        h->m_ReleaseOnUnlock = 0;
        return Free(index, false);
    }
    return 0;
}

void* QanZMemVirtual::LockWrite(int32_t index, bool noCopy)
{
    QanZSemaphoreX::ScopedExLock lock(&m_Lock, QANZ_HERE);
    QanZMemVirtualHandle* h = Referenced(index);
    if (!h)
        return nullptr;
    if (!h->m_pBlock && BringIn(h) != 0)
        return nullptr;
    // Locked before the copy is asked for, so that making room for the copy
    // cannot evict the block itself.
    h->m_LockMode = QanZMemVirtualHandle::kWriteLocked;
    ++h->m_LockCount;
    ++h->m_WriteLockCount;
    if (h->m_RefCount == 1)
        return h->m_pBlock;
    void* copy = m_pManager->AllocRealMem(true);
    if (!copy) {
        h->ReleaseWriteLock();
        return nullptr;
    }
    if (!noCopy)
        std::memcpy(copy, h->m_pBlock, static_cast<size_t>(GetBlockSize()));
    return copy;
}

int16_t QanZMemVirtual::UnlockWrite(int32_t* pIndex, void* block, bool modified)
{
    QanZSemaphoreX::ScopedExLock lock(&m_Lock, QANZ_HERE);
    if (!pIndex)
        return kErrVmBadBlock;
    const int32_t oldIndex = *pIndex;
    QanZMemVirtualHandle* h = Referenced(oldIndex);
    if (!h || h->m_LockCount <= 0 || h->m_LockMode != QanZMemVirtualHandle::kWriteLocked)
        return kErrVmBadBlock;
    bool releaseOld = false;
    if (block == h->m_pBlock) {
        if (modified) {
            MakeDirty(h);
            h->m_UserFlag = 0;
            h->m_CheckSum = 0;
            ToHead(h);
        }
    } else if (modified) {
        const int32_t newIndex = Alloc();
        if (newIndex < 0)
            return static_cast<int16_t>(newIndex);
        QanZMemVirtualHandle* n = &m_pHandles[newIndex];
        if (n->m_pBlock) {
            Unlist(n);
            m_pManager->FreeRealMem(n->m_pBlock);
        }
        n->m_pBlock = block;
        MakeDirty(n);
        n->m_UserFlag = 0;
        n->m_CheckSum = 0;
        ToHead(n);
        *pIndex = newIndex;
        releaseOld = true;
    } else {
        m_pManager->FreeRealMem(block);
    }
    h->ReleaseWriteLock();
    if (releaseOld) {
        if (h->m_LockCount > 0 && h->m_RefCount == 1) {
            h->m_ReleaseOnUnlock = 1;
            return 0;
        }
        return Free(oldIndex, false);
    }
    if (h->m_LockCount == 0 && h->m_ReleaseOnUnlock) {
        h->m_ReleaseOnUnlock = 0;
        return Free(oldIndex, false);
    }
    return 0;
}

int16_t QanZMemVirtual::ReadBlock(int32_t index)
{
    QanZSemaphoreX::ScopedExLock lock(&m_Lock, QANZ_HERE);
    if (!IsValid(index))
        return kErrVmBadBlock;
    return ReadBlock(&m_pHandles[index]);
}

int16_t QanZMemVirtual::ReadBlock(QanZMemVirtualHandle* h)
{
    QanZDebugTimeRecoder timer("QanZMemVirtual::ReadBlock() [Total]", 0, 10);
    QanZSemaphoreX::ScopedExLock lock(&m_Lock, QANZ_HERE);
    if (!m_pHandles || h < m_pHandles || h >= m_pHandles + m_BlockCount)
        return kErrVmBadBlock;
    if (h->m_LockMode != QanZMemVirtualHandle::kUnlocked)
        return kErrVmLocked;
    if (!h->m_pBlock || h->m_Slot < 0)
        return kErrVmNoMemory;
    const int32_t blockSize = GetBlockSize();
    const int16_t result = m_pIO->Read(h->m_pBlock, static_cast<uint32_t>(blockSize), SlotOffset(h->m_Slot));
    if (result != 0)
        return result;
    // Relocation on read: the block moves down to the lowest free slot and is
    // written there later, so that the tail of the file empties.
    const int32_t lowest = m_SlotMap.Find(0, false, -1);
    if (lowest >= 0 && lowest < h->m_Slot) {
        const int32_t old = h->m_Slot;
        MoveSlot(h, lowest);
        MakeDirty(h);
        ShrinkVMFile(old, "Read時再配置");
    }
    return 0;
}

int16_t QanZMemVirtual::WriteBlock(int32_t index)
{
    QanZSemaphoreX::ScopedExLock lock(&m_Lock, QANZ_HERE);
    if (!IsValid(index))
        return kErrVmBadBlock;
    return WriteBlock(&m_pHandles[index]);
}

int16_t QanZMemVirtual::WriteBlock(QanZMemVirtualHandle* h)
{
    QanZDebugTimeRecoder timer("QanZMemVirtual::WriteBlock() [Total]", 0, 10);
    QanZSemaphoreX::ScopedExLock lock(&m_Lock, QANZ_HERE);
    if (!m_pHandles || h < m_pHandles || h >= m_pHandles + m_BlockCount)
        return kErrVmBadBlock;
    if (h->m_State != QanZMemVirtualHandle::kStateDirty)
        return kErrVmNotDirty;
    if (h->m_LockMode != QanZMemVirtualHandle::kUnlocked)
        return kErrVmLocked;
    if (!h->m_pBlock)
        return kErrVmNoMemory;
    const int32_t lowest = m_SlotMap.Find(0, false, -1);
    if (h->m_Slot >= 0) {
        if (lowest >= 0 && lowest < h->m_Slot) {
            const int32_t old = h->m_Slot;
            MoveSlot(h, lowest);
            ShrinkVMFile(old, "Write時再配置");
        }
    } else {
        if (lowest < 0)
            return -1;
        MoveSlot(h, lowest);
    }
    const int32_t blockSize = GetBlockSize();
    const uint64_t end = SlotOffset(h->m_Slot + 1);
    const uint64_t size = m_pIO->GetSize();
    if (end > size) {
        QanZDebugTimeRecoder expandTimer("QanZMemVirtual::WriteBlock() [ExpandVMFile]", 0, 10);
        const uint64_t stepped = size + static_cast<uint64_t>(FileStep()) * static_cast<uint64_t>(blockSize);
        const uint64_t target = end > stepped ? end : stepped;
        // A callback that keeps asking for another attempt must not hold the
        // write (and the manager, when it evicts) for ever.
        for (int32_t attempt = 0;; ++attempt) {
            if (m_pIO->Expand(target) == 0)
                break;
            if (!m_pfnDiskFull || attempt >= kDiskFullRetries)
                return -1;
            const int16_t answer = m_pfnDiskFull();
            if (answer != 0)
                return answer;
        }
    }
    const int16_t result = m_pIO->Write(h->m_pBlock, static_cast<uint32_t>(blockSize), SlotOffset(h->m_Slot));
    if (result == 0) {
        h->m_State = QanZMemVirtualHandle::kStateClean;
        --m_DirtyCount;
    }
    return result;
}

int16_t QanZMemVirtual::ShrinkVMFile(int32_t freedSlot, const char*)
{
    if (!m_pIO)
        return 1;
    const uint64_t blockSize = static_cast<uint64_t>(GetBlockSize());
    const uint64_t stepBytes = static_cast<uint64_t>(FileStep()) * blockSize;
    const uint64_t size = m_pIO->GetSize();
    if (size < stepBytes || blockSize == 0)
        return 1;
    uint64_t t = size - stepBytes;
    if (freedSlot >= 0 && static_cast<uint64_t>(freedSlot) * blockSize < t)
        return 1;
    auto anyUsed = [&](uint64_t firstSlot, uint64_t lastSlot) {
        if (firstSlot >= static_cast<uint64_t>(m_SlotMap.GetBitCount()))
            return false;
        const int32_t last = lastSlot >= static_cast<uint64_t>(INT32_MAX) ? -1 : static_cast<int32_t>(lastSlot);
        return m_SlotMap.Find(static_cast<int32_t>(firstSlot), true, last) >= 0;
    };
    if (anyUsed(t / blockSize, size / blockSize - 1))
        return 1;
    while (t >= stepBytes && !anyUsed((t - stepBytes) / blockSize, t / blockSize - 1))
        t -= stepBytes;
    return m_pIO->Expand(t);
}

int32_t QanZMemVirtual::WriteBack(int32_t n)
{
    QanZSemaphoreX::ScopedExLock lock(&m_Lock, QANZ_HERE);
    if (n < 0)
        n = m_AllocCount;
    if (n <= 0 || m_BlockCount <= 0 || !m_pIO)
        return 0;
    int32_t start = m_WriteBackPos < 0 ? 0 : m_WriteBackPos >= m_BlockCount ? m_BlockCount - 1 : m_WriteBackPos;
    int32_t count = 0;
    for (int32_t k = 0; k < m_BlockCount && count < n; ++k) {
        const int32_t i = (start + k) % m_BlockCount;
        if (m_pHandles[i].m_State != QanZMemVirtualHandle::kStateDirty)
            continue;
        m_WriteBackPos = i;
        // A block that cannot be written (a full disk) ends the pass: it is not
        // counted, and trying the others now would only fail the same way.
        if (WriteBlock(&m_pHandles[i]) != 0)
            break;
        ++count;
    }
    return count;
}

int16_t QanZMemVirtual::WriteBackAll()
{
    WriteBack(-1);
    for (int32_t i = 0; i < m_BlockCount && m_DirtyCount > 0; ++i) {
        if (m_pHandles[i].m_State != QanZMemVirtualHandle::kStateDirty)
            continue;
        const int16_t result = WriteBlock(&m_pHandles[i]);
        if (result != 0)
            return result;
    }
    return 0;
}

int32_t QanZMemVirtual::Prefetch(int32_t n)
{
    QanZSemaphoreX::ScopedExLock lock(&m_Lock, QANZ_HERE);
    if (n == 0 || m_BlockCount <= 0 || !m_pIO)
        return 0;
    const int32_t free = m_pManager->FreeCount();
    if (free <= 0)
        return 0;
    const int32_t limit = n < 0 ? free : n;
    int32_t start = m_PrefetchPos < 0 ? 0 : m_PrefetchPos >= m_BlockCount ? m_BlockCount - 1 : m_PrefetchPos;
    int32_t count = 0;
    for (int32_t k = 0; k < m_BlockCount && count < limit; ++k) {
        const int32_t i = (start + k) % m_BlockCount;
        QanZMemVirtualHandle* h = &m_pHandles[i];
        if (h->m_RefCount <= 0 || h->m_LockMode != QanZMemVirtualHandle::kUnlocked || h->m_pBlock ||
            h->m_State != QanZMemVirtualHandle::kStateClean || h->m_Slot < 0)
            continue;
        m_PrefetchPos = i;
        void* memory = m_pManager->AllocRealMem(true);
        if (!memory)
            break;
        h->m_pBlock = memory;
        if (ReadBlock(h) != 0) {
            // A block that could not be read stays in the file; LockRead reports it.
            h->m_pBlock = nullptr;
            m_pManager->FreeRealMem(memory);
            continue;
        }
        ToColdEnd(h);
        ++count;
    }
    return count;
}

int16_t QanZMemVirtual::MarkClean(int32_t index)
{
    QanZSemaphoreX::ScopedExLock lock(&m_Lock, QANZ_HERE);
    if (!IsValid(index))
        return kErrVmBadBlock;
    QanZMemVirtualHandle* h = &m_pHandles[index];
    if (h->m_RefCount > 0 && h->m_State == QanZMemVirtualHandle::kStateDirty) {
        h->m_State = QanZMemVirtualHandle::kStateClean;
        --m_DirtyCount;
        ToColdEnd(h);
    }
    return 0;
}

uint32_t QanZMemVirtual::GetCheckSum(int32_t index, bool compute, bool load)
{
    QanZSemaphoreX::ScopedExLock lock(&m_Lock, QANZ_HERE);
    QanZMemVirtualHandle* h = Referenced(index);
    if (!h)
        return 0;
    if (h->m_CheckSum != 0 || !compute)
        return h->m_CheckSum;
    bool locked = false;
    if (!h->m_pBlock) {
        if (!load || !LockRead(index))
            return 0;
        locked = true;
    }
    const auto* words = static_cast<const uint32_t*>(h->m_pBlock);
    const int32_t count = GetBlockSize() / 4;
    uint32_t sum = 0;
    for (int32_t i = 0; i < count; ++i)
        sum ^= words[i];
    h->m_CheckSum = sum != 0 ? sum : 1;
    if (locked)
        Unlock(index);
    return h->m_CheckSum;
}

int32_t QanZMemVirtual::Merge(int32_t indexA, int32_t indexB, bool load, QanZIndexMap* map)
{
    QanZSemaphoreX::ScopedExLock lock(&m_Lock, QANZ_HERE);
    if (!IsValid(indexA) || !IsValid(indexB))
        return kErrVmBadBlock;
    if (indexA == indexB)
        return indexA;
    if (GetCheckSum(indexA, true, load) != GetCheckSum(indexB, true, load))
        return kErrVmDifferent;
    QanZMemVirtualHandle* a = &m_pHandles[indexA];
    QanZMemVirtualHandle* b = &m_pHandles[indexB];
    if (a->m_RefCount <= 0 || b->m_RefCount <= 0 || a->m_State == QanZMemVirtualHandle::kStateEmpty ||
        b->m_State == QanZMemVirtualHandle::kStateEmpty)
        return kErrVmBadBlock;
    if (!load && (!a->m_pBlock || !b->m_pBlock))
        return kErrVmDifferent;
    // Both stay locked while they are compared: bringing in the second must not
    // evict the first.
    const void* pa = LockRead(indexA);
    if (!pa)
        return kErrVmDifferent;
    const void* pb = LockRead(indexB);
    bool equal = false;
    if (pb) {
        equal = std::memcmp(pa, pb, static_cast<size_t>(GetBlockSize())) == 0;
        Unlock(indexB);
    }
    Unlock(indexA);
    if (!equal)
        return kErrVmDifferent;
    int32_t keep = indexB;
    int32_t drop = indexA;
    if (b->m_RefCount < a->m_RefCount) {
        keep = indexA;
        drop = indexB;
    }
    const int32_t kept = AddRef(keep);
    Free(drop, true);
    if (map)
        map->Replace(drop, keep);
    return kept;
}

// --- Files --------------------------------------------------------------------------

int16_t QanZMemVirtual::Commit()
{
    QanZSemaphoreX::ScopedExLock lock(&m_Lock, QANZ_HERE);
    if (!m_pIO)
        return kErrVmFileNotOpen;
    int16_t result = WriteBackAll();
    if (result != 0) {
        // A table saved earlier no longer matches the data file.
        m_pIO->Delete(m_szVM1.GetText());
        return result;
    }
    result = SaveTable(nullptr);
    if (result == 0)
        result = m_pIO->Flush();
    return result;
}

int16_t QanZMemVirtual::SaveTable(const char* name)
{
    QanZSemaphoreX::ScopedExLock lock(&m_Lock, QANZ_HERE);
    if (!m_pIO)
        return kErrVmFileNotOpen;
    const char* path = name ? name : m_szVM1.GetText();
    std::vector<uint8_t> body;
    try {
        body.resize(static_cast<size_t>(TableSize(m_BlockCount)));
    } catch (const std::bad_alloc&) {
        return kErrNoMemory;
    }
    QanZSetLE32(body.data(), static_cast<uint32_t>(kTableMarker));
    QanZSetLE32(body.data() + 4, static_cast<uint32_t>(m_BlockCount));
    uint8_t* records = body.data() + kTableHeaderSize;
    uint8_t* slots = records + static_cast<size_t>(m_BlockCount) * kTableRecordSize;
    for (int32_t i = 0; i < m_BlockCount; ++i) {
        const QanZMemVirtualHandle& h = m_pHandles[i];
        uint8_t* record = records + static_cast<size_t>(i) * kTableRecordSize;
        record[0] = h.m_State;
        QanZSetLE32(record + 4, static_cast<uint32_t>(h.m_RefCount));
        QanZSetLE32(slots + static_cast<size_t>(i) * 4, static_cast<uint32_t>(h.m_Slot));
    }
    QanZSetLE32(slots + static_cast<size_t>(m_BlockCount) * 4, static_cast<uint32_t>(GetBlockSize()));
    QanZMemVirtualFileIO table;
    table.Delete(path);
    int16_t result = table.Create(path, 0);
    if (result == 0) {
        // Written in pieces at the current position; the file gets its name only
        // when it is closed whole.
        constexpr size_t kPiece = 1 << 20;
        for (size_t done = 0; done < body.size() && result == 0; done += kPiece) {
            const size_t n = body.size() - done < kPiece ? body.size() - done : kPiece;
            result = table.Write(body.data() + done, static_cast<uint32_t>(n),
                                 done == 0 ? 0 : QanZMemVirtualFileIO::kCurrentPosition);
        }
    }
    if (result != 0) {
        if (table.IsOpen()) {
            table.Delete(path);
            table.Close();
        }
        return result;
    }
    return table.Close();
}

int16_t QanZMemVirtual::SaveAs(const char* baseName)
{
    QanZSemaphoreX::ScopedExLock lock(&m_Lock, QANZ_HERE);
    if (!m_pIO)
        return kErrVmFileNotOpen;
    if (!baseName || !*baseName)
        return kErrVmFileOpenFailed;
    QanZString vm0;
    QanZString vm1;
    vm0.Format("%s.vm0", baseName);
    vm1.Format("%s.vm1", baseName);
    // Copying the data file onto itself would delete it first.
    if (vm0 == m_szVM0 || vm1 == m_szVM1)
        return kErrVmFileExists;
    // The blocks reach the data file before the table describes it.
    int16_t result = WriteBackAll();
    if (result == 0)
        result = m_pIO->Flush();
    if (result != 0)
        return result;
    result = SaveTable(vm1.GetText());
    if (result != 0)
        return result;
    result = m_pIO->CopyTo(vm0.GetText());
    if (result != 0) {
        QanZMemVirtualFileIO remover;
        remover.Delete(vm1.GetText());
    }
    return result;
}

int16_t QanZMemVirtual::MaintenanceVMFile()
{
    QanZSemaphoreX::ScopedExLock lock(&m_Lock, QANZ_HERE);
    if (!m_pIO)
        return 1;
    const uint64_t start = QanZGetTickCount();
    const int64_t step = FileStep();
    const uint64_t blockSize = static_cast<uint64_t>(GetBlockSize());
    int64_t needed = 0;
    for (int32_t i = 0; i < m_BlockCount; ++i) {
        const QanZMemVirtualHandle& h = m_pHandles[i];
        if (h.m_RefCount > 0 && h.m_State != QanZMemVirtualHandle::kStateEmpty && (!h.m_pBlock || h.m_Slot >= 0))
            ++needed;
    }
    const int64_t limit = (needed + step - 1) / step * step;
    const uint64_t size = m_pIO->GetSize();
    if (size <= static_cast<uint64_t>(limit) * blockSize || size <= static_cast<uint64_t>(limit + step) * blockSize)
        return 1;
    int32_t candidate = 0;
    for (int32_t i = 0; i < m_BlockCount; ++i) {
        QanZMemVirtualHandle* h = &m_pHandles[i];
        if (h->m_RefCount <= 0 || h->m_State == QanZMemVirtualHandle::kStateEmpty || h->m_Slot < limit)
            continue;
        const int32_t target = m_SlotMap.Find(candidate, false, -1);
        if (target < 0 || target >= limit) {
            ReportInconsistency(__LINE__, "no free slot below the limit", "QanZMemVirtual::MaintenanceVMFile");
            continue;
        }
        bool timeUp = false;
        if (h->m_State == QanZMemVirtualHandle::kStateClean && h->m_pBlock) {
            MakeDirty(h);
        } else if (h->m_State == QanZMemVirtualHandle::kStateClean) {
            if (h->m_LockMode != QanZMemVirtualHandle::kUnlocked) {
                ReportInconsistency(__LINE__, "a locked block is not resident", "QanZMemVirtual::MaintenanceVMFile");
                continue;
            }
            void* memory = m_pManager->AllocRealMem(false);
            if (!memory)
                continue;
            if (m_pIO->Read(memory, static_cast<uint32_t>(blockSize), SlotOffset(h->m_Slot)) != 0) {
                ReportInconsistency(__LINE__, "the block cannot be read", "QanZMemVirtual::MaintenanceVMFile");
                m_pManager->FreeRealMem(memory);
                continue;
            }
            h->m_pBlock = memory;
            MakeDirty(h);
            ToColdEnd(h);
            const uint64_t now = QanZGetTickCount();
            timeUp = now < start || now - start > kMaintenanceBudgetMs;
        }
        if (!m_SlotMap.GetBit(h->m_Slot))
            ReportInconsistency(__LINE__, "the old slot is not in use", "QanZMemVirtual::MaintenanceVMFile");
        MoveSlot(h, target);
        candidate = target + 1;
        if (timeUp)
            break;
    }
    return ShrinkVMFile(-1, "定期メンテナンス");
}

// --- Small operations -------------------------------------------------------------

bool QanZMemVirtual::IsSwappedOut(int32_t index)
{
    QanZSemaphoreX::ScopedExLock lock(&m_Lock, QANZ_HERE);
    QanZMemVirtualHandle* h = Referenced(index);
    return h && !h->m_pBlock;
}

int16_t QanZMemVirtual::SetUserFlag(int32_t index, uint8_t flag)
{
    QanZSemaphoreX::ScopedExLock lock(&m_Lock, QANZ_HERE);
    QanZMemVirtualHandle* h = Referenced(index);
    if (!h)
        return kErrVmBadBlock;
    h->m_UserFlag = flag;
    return 0;
}

uint8_t QanZMemVirtual::GetUserFlag(int32_t index)
{
    QanZSemaphoreX::ScopedExLock lock(&m_Lock, QANZ_HERE);
    QanZMemVirtualHandle* h = Referenced(index);
    return h ? h->m_UserFlag : 0;
}

int16_t QanZMemVirtual::ReadRaw(void* buffer, uint64_t offset)
{
    if (!m_pIO)
        return kErrVmFileNotOpen;
    return m_pIO->Read(buffer, static_cast<uint32_t>(GetBlockSize()), offset);
}

int16_t QanZMemVirtual::WriteRaw(const void* buffer, uint64_t offset)
{
    if (!m_pIO)
        return kErrVmFileNotOpen;
    return m_pIO->Write(buffer, static_cast<uint32_t>(GetBlockSize()), offset);
}

int16_t QanZMemVirtual::FlushFile()
{
    return m_pIO ? m_pIO->Flush() : kErrVmFileNotOpen;
}

int16_t QanZMemVirtual::ReopenFile()
{
    return m_pIO ? m_pIO->Reopen() : kErrVmFileNotOpen;
}
