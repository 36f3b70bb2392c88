#include "qanbasiclibs/qanz/tccb/QanZTccbSection.h"

#include <algorithm>
#include <new>
#include <vector>

#include "platform/Files.h"
#include "platform/SpillFile.h"
#include "qanbasiclibs/qanz/core/QanZByteOrder.h"
#include "qanbasiclibs/qanz/core/QanZResultCodes.h"
#include "qanbasiclibs/qanz/vm/QanZMemVirtual.h"
#include "qanbasiclibs/qanz/vm/QanZMemVirtualFileIO.h"
#include "qanbasiclibs/qanz/vm/QanZMemVirtualManager.h"

namespace {

using Lock = QanZSemaphoreX::ScopedExLock;

void PutInt(std::vector<uint8_t>& out, int32_t value)
{
    uint8_t bytes[4];
    QanZSetLE32(bytes, static_cast<uint32_t>(value));
    out.insert(out.end(), bytes, bytes + 4);
}

// Reader of a directory file held in memory; every read checks what is left.
class DirectoryReader {
public:
    DirectoryReader(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}

    bool Get(int32_t* value)
    {
        if (m_Size - m_Pos < 4)
            return false;
        *value = static_cast<int32_t>(QanZGetLE32(m_Data + m_Pos));
        m_Pos += 4;
        return true;
    }
    // Whether n more int32 values are there (a count from the file must fit the
    // file before it sizes anything).
    bool Holds(int64_t n) const { return n >= 0 && static_cast<uint64_t>(n) <= (m_Size - m_Pos) / 4; }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Pos = 0;
};

// One TCCB of a directory file, checked, before anything is made of it.
struct DirectoryEntry {
    int32_t m_Values[8];
    int32_t m_FirstRow = 0;
    std::vector<QanZTccbBlockRow> m_Rows;
};

} // namespace

QanZTccbSection::QanZTccbSection(QanZMemVirtual* store) : m_pStore(store)
{
}

QanZTccbSection::~QanZTccbSection()
{
    if (m_Opened)
        DeleteAll();
    else
        DeleteTccbs();
}

// --- TCCBs -----------------------------------------------------------------------------------

QanZTccb* QanZTccbSection::NewTccb(int32_t flags, const char* label)
{
    return new (std::nothrow) QanZTccb(this, flags, label);
}

void QanZTccbSection::Destroy(QanZTccb* tccb)
{
    delete tccb;
}

bool QanZTccbSection::Insert(QanZTccb* tccb, int32_t position)
{
    Lock lock(&m_Lock, QANZ_HERE);
    if (position < 0) {
        m_Tccbs.InsBottom(tccb);
        return true;
    }
    if (position > m_Tccbs.GetCount())
        return false;
    return m_Tccbs.InsertAt(tccb, position) == 0;
}

QanZTccb* QanZTccbSection::CreateTccb(int32_t pixelSize, const void* pattern, int32_t patternLength, int32_t position,
                                      int32_t flags, const char* label, int32_t sharedFillBlock)
{
    // The new TCCB is known to nobody else, so taking its lock under the section
    // lock cannot meet the usual order the other way round.
    Lock lock(&m_Lock, QANZ_HERE);
    if (position >= 0 && position > m_Tccbs.GetCount())
        return nullptr;
    QanZTccb* tccb = NewTccb(flags, label);
    if (!tccb)
        return nullptr;
    if (tccb->Create(pixelSize, pattern, patternLength, sharedFillBlock) != 0 || !Insert(tccb, position)) {
        Destroy(tccb);
        return nullptr;
    }
    return tccb;
}

QanZTccb* QanZTccbSection::DupTccb(QanZTccb* source, int32_t position, int32_t flags, const char* label)
{
    return DupInto(nullptr, false, source, position, flags, label);
}

QanZTccb* QanZTccbSection::DupTccbRect(const QanZRect& rect, QanZTccb* source, bool clear, int32_t position,
                                       int32_t flags, const char* label)
{
    return DupInto(&rect, clear, source, position, flags, label);
}

QanZTccb* QanZTccbSection::DupInto(const QanZRect* rect, bool clear, QanZTccb* source, int32_t position,
                                   int32_t flags, const char* label)
{
    // The copy takes the source's lock, which comes before the section lock: the
    // section lock is not held across it.
    {
        Lock lock(&m_Lock, QANZ_HERE);
        if (position >= 0 && position > m_Tccbs.GetCount())
            return nullptr;
        if (!source)
            source = GetTccb(-1);
    }
    if (!source)
        return nullptr;
    if (flags <= 0 || !label) {
        flags = source->m_Flags;
        label = source->GetLabel();
    }
    QanZTccb* tccb = NewTccb(flags, label);
    if (!tccb)
        return nullptr;
    const int16_t copied = rect ? tccb->Dup(source, *rect, clear) : tccb->Dup(source);
    if (copied != 0 || !Insert(tccb, position)) {
        Destroy(tccb);
        return nullptr;
    }
    return tccb;
}

int16_t QanZTccbSection::DeleteTccb(QanZTccb* tccb)
{
    Lock lock(&m_Lock, QANZ_HERE);
    const int32_t used = GetUsedBlockCount();
    if (used > m_PeakUsedBlocks)
        m_PeakUsedBlocks = used;
    bool found = false;
    for (int32_t i = m_Tccbs.GetCount() - 1; i >= 0 && !found; --i)
        found = m_Tccbs.GetAt(i) == tccb;
    if (!found)
        return kErrTccbNotFound;
    m_Tccbs.Remove(tccb);
    Destroy(tccb);
    if (m_pStore && m_AutoMaintenance)
        m_pStore->MaintenanceVMFile();
    return 0;
}

QanZTccb* QanZTccbSection::GetTccb(int32_t position)
{
    Lock lock(&m_Lock, QANZ_HERE);
    const int32_t count = m_Tccbs.GetCount();
    if (position == -1)
        position = count - 1;
    if (position < 0 || position >= count)
        return nullptr;
    return m_Tccbs.GetAt(position);
}

int32_t QanZTccbSection::GetTccbCount()
{
    Lock lock(&m_Lock, QANZ_HERE);
    return m_Tccbs.GetCount();
}

bool QanZTccbSection::RequestRelease()
{
    Lock lock(&m_Lock, QANZ_HERE);
    // Oldest first, each once: the smallest id at or above the threshold, which
    // then moves past it.
    int64_t threshold = INT32_MIN;
    for (;;) {
        QanZTccb* next = nullptr;
        const int32_t count = m_Tccbs.GetCount();
        for (int32_t i = 0; i < count; ++i) {
            QanZTccb* t = m_Tccbs.GetAt(i);
            if (t->m_pfnRelease && t->m_Id >= threshold && (!next || t->m_Id < next->m_Id))
                next = t;
        }
        if (!next)
            return true;
        if (next->m_pfnRelease(next->m_pReleaseUserData, next) == 0)
            return false;
        threshold = static_cast<int64_t>(next->m_Id) + 1;
    }
}

int32_t QanZTccbSection::CountReleaseCallbacks()
{
    Lock lock(&m_Lock, QANZ_HERE);
    int32_t n = 0;
    const int32_t count = m_Tccbs.GetCount();
    for (int32_t i = 0; i < count; ++i)
        if (m_Tccbs.GetAt(i)->m_pfnRelease)
            ++n;
    return n;
}

void QanZTccbSection::DeleteTccbs()
{
    Lock lock(&m_Lock, QANZ_HERE);
    while (QanZTccb* tccb = m_Tccbs.RemoveTop())
        Destroy(tccb);
}

// --- Store controls ------------------------------------------------------------------------

int32_t QanZTccbSection::WriteBack(int32_t count)
{
    Lock lock(&m_Lock, QANZ_HERE);
    return m_pStore ? m_pStore->WriteBack(count) : 0;
}

int32_t QanZTccbSection::Prefetch(int32_t count)
{
    Lock lock(&m_Lock, QANZ_HERE);
    return m_pStore ? m_pStore->Prefetch(count) : 0;
}

int16_t QanZTccbSection::ReserveBlocks(int64_t blockCount)
{
    Lock lock(&m_Lock, QANZ_HERE);
    if (!m_pStore)
        return 0;
    const int64_t room =
        static_cast<int64_t>(std::max(GetRealMemoryBlocks(), GetRealMemoryLimit())) - GetModifiedBlockCount();
    if (room < blockCount)
        m_pStore->m_pManager->m_PreferClean.store(1, std::memory_order_relaxed);
    return 0;
}

int16_t QanZTccbSection::ReserveForRect(const QanZRect& rect, int32_t pixelSize)
{
    const int32_t blockBytes = GetBlockBytes();
    if (blockBytes <= 0)
        return ReserveBlocks(0);
    const int64_t width = static_cast<int64_t>(rect.right) - rect.left;
    const int64_t height = static_cast<int64_t>(rect.bottom) - rect.top;
    // Up to 2^32 x 2^32 pixels of up to 2^31 bytes: the product needs 128 bits.
    const __int128 bytes = static_cast<__int128>(width) * height * pixelSize;
    __int128 blocks = bytes / blockBytes;
    if (blocks > INT64_MAX)
        blocks = INT64_MAX;
    if (blocks < INT64_MIN)
        blocks = INT64_MIN;
    return ReserveBlocks(static_cast<int64_t>(blocks));
}

int16_t QanZTccbSection::FlushFile()
{
    Lock lock(&m_Lock, QANZ_HERE);
    return m_pStore ? m_pStore->FlushFile() : -1;
}

int16_t QanZTccbSection::ReopenFile()
{
    Lock lock(&m_Lock, QANZ_HERE);
    return m_pStore ? m_pStore->ReopenFile() : -1;
}

int16_t QanZTccbSection::MaintenanceVMFile()
{
    Lock lock(&m_Lock, QANZ_HERE);
    return m_pStore ? m_pStore->MaintenanceVMFile() : -1;
}

// --- Directory and lifetime ------------------------------------------------------------------

int16_t QanZTccbSection::Open(const char* name, const char* path)
{
    Lock lock(&m_Lock, QANZ_HERE);
    m_Name = name ? name : "";
    m_DirectoryFile = std::string(path ? path : "") + ".tcs";
    m_Opened = true;
    return 0;
}

int16_t QanZTccbSection::SaveDirectory(const char* fileName)
{
    Lock lock(&m_Lock, QANZ_HERE);
    const std::string name = QanZMemVirtualFileIO::SystemPath(fileName ? fileName : m_DirectoryFile.c_str());
    if (name.empty())
        return kErrVmFileOpenFailed;
    std::vector<uint8_t> bytes;
    try {
        const int32_t count = m_Tccbs.GetCount();
        PutInt(bytes, kDirectoryVersion);
        PutInt(bytes, count);
        for (int32_t i = 0; i < count; ++i) {
            const QanZTccb* t = m_Tccbs.GetAt(i);
            for (int32_t v :
                 {t->m_PixelSize, t->m_BlockWidth, t->m_BlockHeight, t->m_FillBlock, t->m_ImageRect.left,
                  t->m_ImageRect.top, t->m_ImageRect.right, t->m_ImageRect.bottom, t->m_FirstRow, t->GetRowCount()})
                PutInt(bytes, v);
            for (const QanZTccbBlockRow& row : t->m_Rows) {
                PutInt(bytes, row.m_FirstColumn);
                PutInt(bytes, row.GetColumnCount());
                for (int32_t block : row.m_Blocks)
                    PutInt(bytes, block);
            }
        }
    } catch (const std::bad_alloc&) {
        return kErrNoMemory;
    }
    // Written beside the file and renamed over it: a failed write keeps the old
    // directory, which still matches the store's saved blocks.
    return platform::replaceFileContents(name.c_str(), bytes.data(), bytes.size()) ? 0 : kErrVmWrite;
}

int16_t QanZTccbSection::Load(const char* name, const char* path)
{
    Lock lock(&m_Lock, QANZ_HERE);
    m_Name = name ? name : "";
    m_DirectoryFile = std::string(path ? path : "") + ".tcs";
    const int32_t blockBytes = GetBlockBytes();
    if (blockBytes <= 0)
        return -1;
    std::vector<uint8_t> data;
    {
        QanZMemVirtualFileIO file;
        int16_t result = file.Open(m_DirectoryFile.c_str(), QanZMemVirtualFileIO::kAnySize);
        if (result != 0) {
            if (file.IsOpen())
                file.Close();
            return result;
        }
        const uint64_t size = file.GetSize();
        try {
            data.resize(static_cast<size_t>(size));
        } catch (const std::exception&) {
            file.Close();
            return kErrNoMemory;
        }
        constexpr size_t kPiece = 1 << 20;
        for (size_t done = 0; done < data.size() && result == 0; done += kPiece)
            result = file.Read(data.data() + done, static_cast<uint32_t>(std::min(kPiece, data.size() - done)), done);
        const int16_t closed = file.Close();
        if (result != 0)
            return result;
        if (closed != 0)
            return closed;
    }

    // Everything is checked before a TCCB is made: the TCCBs take over store
    // references, so a half-loaded file must not leave any behind.
    DirectoryReader in(data.data(), data.size());
    int32_t version = 0;
    int32_t count = 0;
    if (!in.Get(&version) || !in.Get(&count))
        return kErrVmRead;
    if (version != kDirectoryVersion || count < 0)
        return kErrTccbVersion;
    if (!in.Holds(static_cast<int64_t>(count) * 10))
        return kErrVmRead;
    std::vector<DirectoryEntry> entries;
    try {
        entries.resize(static_cast<size_t>(count));
        for (DirectoryEntry& e : entries) {
            int32_t rowCount = 0;
            if (!in.Holds(10))
                return kErrVmRead;
            for (int32_t& v : e.m_Values)
                in.Get(&v);
            if (!in.Get(&e.m_FirstRow) || !in.Get(&rowCount))
                return kErrVmRead;
            int32_t width = 0;
            int32_t height = 0;
            const int32_t pixelSize = e.m_Values[0];
            if (!QanZTccb::ComputeGeometry(blockBytes, pixelSize, &width, &height) || width != e.m_Values[1] ||
                height != e.m_Values[2] || !IsBlockInUse(e.m_Values[3]) || rowCount < 0 ||
                static_cast<int64_t>(e.m_FirstRow) + rowCount - 1 > INT32_MAX)
                return kErrTccbVersion;
            if (!in.Holds(static_cast<int64_t>(rowCount) * 2))
                return kErrVmRead;
            e.m_Rows.resize(static_cast<size_t>(rowCount));
            for (QanZTccbBlockRow& row : e.m_Rows) {
                int32_t columns = 0;
                if (!in.Get(&row.m_FirstColumn) || !in.Get(&columns))
                    return kErrVmRead;
                if (columns < 0 || static_cast<int64_t>(row.m_FirstColumn) + columns - 1 > INT32_MAX)
                    return kErrTccbVersion;
                if (!in.Holds(columns))
                    return kErrVmRead;
                row.m_Blocks.resize(static_cast<size_t>(columns));
                for (int32_t& block : row.m_Blocks) {
                    in.Get(&block);
                    if (block < -1 || (block >= 0 && !IsBlockInUse(block)))
                        return kErrTccbVersion;
                }
            }
        }
    } catch (const std::exception&) {
        return kErrNoMemory;
    }

    std::vector<QanZTccb*> made;
    for (DirectoryEntry& e : entries) {
        QanZTccb* tccb = NewTccb(0, nullptr);
        if (!tccb) {
            // Those made so far give their tables up untouched: the references
            // stay with the store.
            for (QanZTccb* t : made) {
                m_Tccbs.Remove(t);
                t->ClearTable();
                t->m_FillBlock = -1;
                Destroy(t);
            }
            return kErrTccbCannotMake;
        }
        tccb->m_PixelSize = e.m_Values[0];
        tccb->m_BlockWidth = e.m_Values[1];
        tccb->m_BlockHeight = e.m_Values[2];
        tccb->m_FillBlock = e.m_Values[3];
        tccb->m_ImageRect = QanZRect(e.m_Values[4], e.m_Values[5], e.m_Values[6], e.m_Values[7]);
        tccb->m_FirstRow = e.m_FirstRow;
        tccb->m_Rows = std::move(e.m_Rows);
        m_Tccbs.InsBottom(tccb);
        made.push_back(tccb);
    }
    m_Opened = true;
    return 0;
}

int16_t QanZTccbSection::Save(const char* basePath)
{
    Lock lock(&m_Lock, QANZ_HERE);
    const std::string base = basePath ? basePath : "";
    const int16_t result = SaveDirectory((base + ".tcs").c_str());
    if (result != 0)
        return result;
    return m_pStore ? m_pStore->SaveAs(base.c_str()) : -1;
}

int16_t QanZTccbSection::Commit()
{
    Lock lock(&m_Lock, QANZ_HERE);
    if (m_pStore) {
        const int16_t result = m_pStore->Commit();
        if (result != 0)
            return result;
    }
    return SaveDirectory(nullptr);
}

int16_t QanZTccbSection::Close()
{
    Lock lock(&m_Lock, QANZ_HERE);
    const int16_t result = Commit();
    DeleteTccbs();
    m_Opened = false;
    return result;
}

int16_t QanZTccbSection::DeleteAll()
{
    Lock lock(&m_Lock, QANZ_HERE);
    DeleteTccbs();
    const std::string name = QanZMemVirtualFileIO::SystemPath(m_DirectoryFile.c_str());
    if (!name.empty())
        platform::SpillFile::remove(name.c_str());
    m_Opened = false;
    return 0;
}

std::string QanZTccbSection::GetDirectoryFileName()
{
    Lock lock(&m_Lock, QANZ_HERE);
    return m_DirectoryFile;
}

int16_t QanZTccbSection::SetStreamCallbacks(StreamReaderCallback reader, StreamWriterCallback writer)
{
    Lock lock(&m_Lock, QANZ_HERE);
    m_pfnStreamReader = reader;
    m_pfnStreamWriter = writer;
    return 0;
}

// --- Figures -------------------------------------------------------------------------------------

int32_t QanZTccbSection::GetBlockBytes()
{
    Lock lock(&m_Lock, QANZ_HERE);
    return m_pStore ? m_pStore->GetBlockSize() : 0;
}

int32_t QanZTccbSection::GetUsedBlockCount()
{
    Lock lock(&m_Lock, QANZ_HERE);
    if (!m_pStore)
        return 0;
    Lock storeLock(&m_pStore->m_Lock, QANZ_HERE);
    return m_pStore->m_AllocCount;
}

int32_t QanZTccbSection::GetModifiedBlockCount()
{
    Lock lock(&m_Lock, QANZ_HERE);
    if (!m_pStore)
        return 0;
    // The memory manager writes blocks out under the store's lock alone.
    Lock storeLock(&m_pStore->m_Lock, QANZ_HERE);
    return m_pStore->m_DirtyCount;
}

int32_t QanZTccbSection::GetRealMemoryBlocks()
{
    Lock lock(&m_Lock, QANZ_HERE);
    if (!m_pStore || !m_pStore->m_pManager)
        return 0;
    Lock managerLock(&m_pStore->m_pManager->m_Lock, QANZ_HERE);
    return m_pStore->m_pManager->GetBlockCount();
}

int32_t QanZTccbSection::GetRealMemoryLimit()
{
    Lock lock(&m_Lock, QANZ_HERE);
    if (!m_pStore || !m_pStore->m_pManager)
        return 0;
    Lock managerLock(&m_pStore->m_pManager->m_Lock, QANZ_HERE);
    return m_pStore->m_pManager->m_PoolLimit;
}

int32_t QanZTccbSection::GetRealMemoryUsedBlocks()
{
    Lock lock(&m_Lock, QANZ_HERE);
    if (!m_pStore || !m_pStore->m_pManager)
        return 0;
    return m_pStore->m_pManager->GetUsedCount();
}

bool QanZTccbSection::HasStore()
{
    Lock lock(&m_Lock, QANZ_HERE);
    return m_pStore != nullptr;
}

void QanZTccbSection::DetachStore()
{
    Lock lock(&m_Lock, QANZ_HERE);
    m_pStore = nullptr;
}

// --- Block operations ------------------------------------------------------------------------------

int32_t QanZTccbSection::AllocBlock()
{
    Lock lock(&m_Lock, QANZ_HERE);
    return m_pStore ? m_pStore->Alloc() : -1;
}

int32_t QanZTccbSection::AddRefBlock(int32_t block)
{
    Lock lock(&m_Lock, QANZ_HERE);
    return m_pStore ? m_pStore->AddRef(block) : -1;
}

int16_t QanZTccbSection::FreeBlock(int32_t block)
{
    Lock lock(&m_Lock, QANZ_HERE);
    return m_pStore ? m_pStore->Free(block, false) : -1;
}

uint8_t* QanZTccbSection::GetBlockForRead(int32_t block)
{
    Lock lock(&m_Lock, QANZ_HERE);
    return m_pStore ? static_cast<uint8_t*>(m_pStore->LockRead(block)) : nullptr;
}

uint8_t* QanZTccbSection::LockBlockMemory(int32_t block, bool noLoad)
{
    Lock lock(&m_Lock, QANZ_HERE);
    return m_pStore ? static_cast<uint8_t*>(m_pStore->LockWrite(block, noLoad)) : nullptr;
}

int16_t QanZTccbSection::WriteBackBlock(int32_t* block, void* memory, bool modified)
{
    Lock lock(&m_Lock, QANZ_HERE);
    return m_pStore ? m_pStore->UnlockWrite(block, memory, modified) : -1;
}

int16_t QanZTccbSection::ReleaseBlock(int32_t block)
{
    Lock lock(&m_Lock, QANZ_HERE);
    return m_pStore ? m_pStore->Unlock(block) : -1;
}

int16_t QanZTccbSection::MarkBlockClean(int32_t block)
{
    Lock lock(&m_Lock, QANZ_HERE);
    return m_pStore ? m_pStore->MarkClean(block) : -1;
}

bool QanZTccbSection::IsBlockInUse(int32_t block)
{
    Lock lock(&m_Lock, QANZ_HERE);
    if (!m_pStore)
        return false;
    Lock storeLock(&m_pStore->m_Lock, QANZ_HERE);
    return block >= 0 && block < m_pStore->GetBlockCount() && m_pStore->m_pHandles &&
           m_pStore->m_pHandles[block].m_RefCount > 0;
}
