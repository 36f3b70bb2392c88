// The pixel-copy manager: prepares a data set for one image (scaled working
// copy, source tiles per destination block, tile map) and serves the copy-pen
// filter's block walk and source-pixel reads. Also the shared buffer elements of
// the packed form.
#include "qanbasiclibs/qanz/pixelcopy/QanZPixelCopyMgr.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "qanbasiclibs/qanz/core/QanZResultCodes.h"
#include "qanbasiclibs/qanz/pixelcopy/QanZPixelCopyElm.h"
#include "qanbasiclibs/qanz/pixelcopy/QanZPixelCopyPacked.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"

using namespace qanzpixelcopy;

// --- Buffer elements ----------------------------------------------------------------

uint8_t* QanZPixelCopyMgr::QanZPixelCopyFastAccess::AllocateBlock(int32_t size)
{
    // A buffer that other sets share is never written: this set gets its own.
    if (!m_packed.Get() || m_packed.Get()->m_RefCount > 1) {
        auto* block = new (std::nothrow) QanZPixelCopyFastAccessElm;
        if (!block)
            return nullptr;
        m_packed.Set(block, sizeof *block);
    }
    return m_packed.Get()->Alloc(size, true);
}

int32_t* QanZPixelCopyMgr::QanZPixelCopyFastAccess::CreateAccessTable(TableHolder* holder, int32_t entries,
                                                                     bool owned)
{
    if (!holder)
        return nullptr;
    auto* table = new (std::nothrow) QanZPixelCopyAccessTableElm;
    if (!table)
        return nullptr;
    int32_t* data = table->Alloc(entries, owned);
    if (!data) {
        delete table;
        return nullptr;
    }
    // Every byte 0xFF: every entry -1.
    std::memset(data, 0xFF, sizeof(int32_t) * static_cast<size_t>(entries));
    holder->Set(table, sizeof *table);
    return data;
}

int16_t QanZPixelCopyMgr::QanZPixelCopyFastAccess::SetAccessData(uint64_t gridSize, TableHolder* table,
                                                                int32_t groupCount, const QanZCacheManKey& key,
                                                                uint64_t lowestCell)
{
    if (table) {
        m_index = *table;
        table->Set(nullptr, 0);
    }
    m_nBlockCols = static_cast<int32_t>(gridSize & 0xFFFFFFFFu);
    m_nBlockRows = static_cast<int32_t>(gridSize >> 32);
    m_nBlocks = groupCount;
    m_key = key;
    m_nFirstBlockCol = static_cast<int32_t>(lowestCell & 0xFFFFFFFFu);
    m_nFirstBlockRow = static_cast<int32_t>(lowestCell >> 32);
    m_rcChanged = QanZRect();
    m_keyChangedRef = QanZCacheManKey();
    return 0;
}

int16_t QanZPixelCopyMgr::QanZPixelCopyFastAccessElm::CopyFrom(const QanZPixelCopyFastAccessElm& source)
{
    if (this == &source)
        return 0;
    const int32_t bytes = source.m_Data ? source.GetValidCount() : 0;
    if (bytes == 0) {
        DeleteFunc();
        return 0;
    }
    const bool own = m_Own;
    uint8_t* data = m_Data && own ? Realloc(bytes) : Alloc(bytes, own);
    if (!data)
        return kErrNoMemory;
    std::memcpy(data, source.m_Data, static_cast<size_t>(bytes));
    return 0;
}

int16_t QanZPixelCopyMgr::QanZPixelCopyInterface::AddPixel(int16_t x, int16_t y, SourceList* sources)
{
    const int32_t used = GetValidCount();
    if (used > INT32_MAX - kEntryBytes)
        return kErrNoMemory;
    uint8_t* data = m_Data ? Realloc(used + kEntryBytes) : Alloc(kEntryBytes, true);
    if (!data)
        return kErrNoMemory;
    uint8_t* entry = data + used;
    Put16(entry, x);
    Put16(entry + 2, y);
    std::memcpy(entry + 4, &sources, sizeof sources);
    SetValidCount(used + kEntryBytes);
    return 0;
}

QanZPixelCopyMgr::QanZPixelCopyInterface::SourceList* QanZPixelCopyMgr::QanZPixelCopyInterface::GetEntry(
    int32_t index, int16_t* x, int16_t* y) const
{
    if (index < 0 || index >= GetEntryCount())
        return nullptr;
    const uint8_t* entry = m_Data + static_cast<size_t>(index) * kEntryBytes;
    SourceList* sources = nullptr;
    if (x)
        *x = Get16(entry);
    if (y)
        *y = Get16(entry + 2);
    std::memcpy(&sources, entry + 4, sizeof sources);
    return sources;
}

static_assert(sizeof(void*) == 8, "an interface entry holds 2 + 2 bytes and an 8-byte address");

// --- Source blocks and accessors -----------------------------------------------------------

QanZPixelCopyMgr::QanZPixelCopySrcBlock::QanZPixelCopySrcBlock(const QanZPixelCopySrcBlock& other)
    : QanZListTemplate<QanZPoint>(other), m_nBlockIndex(other.m_nBlockIndex)
{
}

QanZPoint* QanZPixelCopyMgr::QanZPixelCopySrcBlock::GetAtLocked(int32_t index)
{
    QanZSemaphoreX::ScopedLock lock(&m_SrcLock, QANZ_HERE);
    return GetAt(index);
}

void QanZPixelCopyMgr::QanZPixelCopySrcBlock::AddTile(const QanZPoint& tile)
{
    for (int32_t i = 0; i < GetCount(); ++i) {
        const QanZPoint* held = GetAtLocked(i);
        if (held && held->x == tile.x && held->y == tile.y)
            return;
    }
    AddTail(tile);
}

void QanZPixelCopyMgr::QanZPixelCopyCacheAccess::Reset(QanZTccb* image)
{
    Release();
    m_pTccb = image;
    m_PixelSize = image ? image->GetPixelSize() : 0;
    m_BlockWidth = image ? image->GetBlockWidth() : 0;
}

// --- Manager -------------------------------------------------------------------------------

QanZPixelCopyMgr::~QanZPixelCopyMgr()
{
    // The accessors hold blocks of the source image: they go first.
    ClearSlots();
}

int16_t QanZPixelCopyMgr::SetParam(const ParamHolder& param, int32_t scale)
{
    m_Param = param;
    m_GivenParam = param;
    m_nScale = scale;
    m_nPrepared = 0;
    return 0;
}

int16_t QanZPixelCopyMgr::SetElmList(QanZObjContainer<QanZPixelCopyElmList> list, int32_t scale)
{
    m_ElmList = list;
    m_nScale = scale;
    m_nPrepared = 0;
    return 0;
}

int16_t QanZPixelCopyMgr::SetSourceImage(QanZTccb* image)
{
    // A duplicate made from another image holds none of its tiles: replace it.
    const bool changed = image && (image != m_pSourceOrigin || image->GetId() != m_nSourceOriginId);
    if (image && (!m_SourceImage.Get() || changed)) {
        QanZTccb* duplicate = image->DupCct();
        if (duplicate) {
            ClearSlots();
            m_SourceImage.Set(duplicate, sizeof *duplicate);
            m_pSourceOrigin = image;
            m_nSourceOriginId = image->GetId();
            if (m_TileMap.m_Data)
                std::memset(m_TileMap.m_Data, kTileNotProduced, static_cast<size_t>(m_TileMap.GetCount()));
        }
    }
    if (!m_SourceImage.Get())
        return -1;
    if (!m_CacheAccess.m_Data && !m_CacheAccess.Alloc(kCacheAccessCount, true))
        return -1;
    if (!m_AccessOrder.m_Data && !m_AccessOrder.Alloc(kCacheAccessCount, true))
        return -1;
    for (int32_t i = 0; i < kCacheAccessCount; ++i)
        m_AccessOrder.m_Data[i] = &m_CacheAccess.m_Data[i];
    return ResetSlots();
}

int16_t QanZPixelCopyMgr::Prepare(QanZProgress* progress)
{
    if (m_ElmList.Get()) {
        if (m_nScale == 1)
            return PrepareFromElmList(progress);
        auto* packed = new (std::nothrow) QanZPixelCopyFastAccess(false);
        if (!packed)
            return -1;
        ParamHolder holder;
        holder.Set(packed, sizeof *packed);
        const int16_t result = packed->Build(m_ElmList.Get(), 1, progress, false);
        if (result == 1) {
            m_nPrepared = 0;
            return 1;
        }
        if (result != 0) {
            m_nPrepared = 0;
            m_ElmList.Set(nullptr, 0);
            return -1;
        }
        m_Param = holder;
        m_ElmList.Set(nullptr, 0);
    }
    if (!m_Param.Get())
        return -1;
    return PrepareFromParam(progress);
}

void QanZPixelCopyMgr::ResetIteration()
{
    m_nCurrentBlock = -1;
    m_nCurrentPos = -1;
    m_nRecordsLeft = -1;
    m_nCurrentEnd = -1;
}

int16_t QanZPixelCopyMgr::PrepareFromParam(QanZProgress* progress)
{
    m_nPrepared = 0;
    ResetIteration();
    if (!m_Param.Get())
        return -1;
    int16_t result = m_Work.CopyFrom(*m_Param.Get(), m_nScale, progress, false);
    // The data set may come from a file: a damaged one is not applied.
    if (result == 0 && m_Work.Verify() != 0)
        result = -1;
    return FinishPreparation(result);
}

int16_t QanZPixelCopyMgr::FinishPreparation(int16_t result)
{
    if (result == 0)
        result = MakeSourceTables();
    if (result == 0) {
        m_nPrepared = 1;
        m_ElmList.Set(nullptr, 0);
    } else if (result != 1) {
        // A cancelled preparation keeps its inputs for the next run.
        m_ElmList.Set(nullptr, 0);
        result = -1;
    }
    return result;
}

int16_t QanZPixelCopyMgr::PrepareFromElmList(QanZProgress* progress)
{
    m_nPrepared = 0;
    ResetIteration();
    if (!m_ElmList.Get())
        return -1;
    return FinishPreparation(m_Work.BuildPacked(m_ElmList.Get(), progress, false, true));
}

int16_t QanZPixelCopyMgr::MakeSourceTables()
{
    m_nBlockCols = m_Work.m_nBlockCols;
    m_nBlockRows = m_Work.m_nBlockRows;
    m_Index = m_Work.m_index;
    m_SrcBlocks.DelAll();
    m_SrcBlockTable.DeleteFunc();
    if (!m_Work.m_packed.Get() || !m_Index.Get())
        return -1;

    int32_t maxX = 0, maxY = 0;
    for (int32_t row = 0; row < m_nBlockRows; ++row) {
        for (int32_t column = 0; column < m_nBlockCols; ++column) {
            BlockView block;
            if (!ViewBlockAt(m_Work, column, row, &block))
                continue;
            RecordWalker walker(block);
            RecordView r;
            while (walker.Next(&r)) {
                for (int32_t k = 0; k < r.n; ++k) {
                    maxX = std::max<int32_t>(maxX, r.SourceX(k));
                    maxY = std::max<int32_t>(maxY, r.SourceY(k));
                }
            }
        }
    }
    m_nTileCols = maxX / kCellWidth + 1;
    m_nTileRows = maxY / kCellHeight + 1;
    if (!m_TileMap.Alloc(m_nTileCols * m_nTileRows, true))
        return -1;
    std::memset(m_TileMap.m_Data, kTileNotProduced, static_cast<size_t>(m_TileMap.GetCount()));
    for (int32_t i = 0; m_CacheAccess.m_Data && i < kCacheAccessCount; ++i)
        m_CacheAccess.m_Data[i].m_nTile = -1;

    for (int32_t row = 0; row < m_nBlockRows; ++row) {
        for (int32_t column = 0; column < m_nBlockCols; ++column) {
            BlockView block;
            if (!ViewBlockAt(m_Work, column, row, &block) || block.count < 1)
                continue;
            RecordWalker walker(block);
            RecordView r;
            QanZPixelCopySrcBlock* current = nullptr;
            while (walker.Next(&r)) {
                const int32_t index = r.x / kCellWidth + (r.y / kCellHeight) * m_nBlockCols;
                if (!current || current->m_nBlockIndex != index) {
                    auto* element = m_SrcBlocks.AddTail(QanZPixelCopySrcBlock(index));
                    if (!element)
                        return -1;
                    current = &element->m_Data;
                }
                for (int32_t k = 0; k < r.n; ++k) {
                    // A source left of or above the image has no tile; the filter
                    // decides what such a source reads.
                    if (r.SourceX(k) >= 0 && r.SourceY(k) >= 0)
                        current->AddTile(ToCell(r.SourceX(k), r.SourceY(k)));
                }
            }
        }
    }
    return BuildSrcBlockTable();
}

int16_t QanZPixelCopyMgr::BuildSrcBlockTable()
{
    const int64_t entries = static_cast<int64_t>(m_nBlockCols) * m_nBlockRows;
    if (entries < 1 || entries > INT32_MAX || !m_SrcBlockTable.Alloc(static_cast<int32_t>(entries), true))
        return -1;
    std::fill(m_SrcBlockTable.m_Data, m_SrcBlockTable.m_Data + entries, nullptr);
    for (QanZListElement* e = m_SrcBlocks.m_Top.m_Next; e != &m_SrcBlocks.m_Top; e = e->m_Next) {
        QanZPixelCopySrcBlock& block = static_cast<QanZListTemplate<QanZPixelCopySrcBlock>::Element*>(e)->m_Data;
        if (block.m_nBlockIndex < 0 || block.m_nBlockIndex >= entries)
            return -1;
        m_SrcBlockTable.m_Data[block.m_nBlockIndex] = &block;
    }
    return 0;
}

int32_t QanZPixelCopyMgr::GetCellIndex(int32_t column, int32_t row) const
{
    if (column < 0 || row < 0 || column >= m_nBlockCols || row >= m_nBlockRows)
        return -1;
    return column + row * m_nBlockCols;
}

QanZPixelCopyMgr::QanZPixelCopySrcBlock* QanZPixelCopyMgr::GetCellElements(int32_t index) const
{
    if (index < 0 || index >= m_SrcBlockTable.GetCount() || !m_SrcBlockTable.m_Data)
        return nullptr;
    return m_SrcBlockTable.m_Data[index];
}

bool QanZPixelCopyMgr::HasSource(int32_t column, int32_t row) const
{
    if (column < 0 || row < 0 || column >= m_nTileCols || row >= m_nTileRows || !m_TileMap.m_Data)
        return false;
    return m_TileMap.m_Data[column + row * m_nTileCols] != kTileNotProduced;
}

int16_t QanZPixelCopyMgr::EnableCell(int32_t column, int32_t row)
{
    if (column < 0 || row < 0 || column >= m_nTileCols || row >= m_nTileRows || !m_TileMap.m_Data)
        return -1;
    uint8_t& tile = m_TileMap.m_Data[column + row * m_nTileCols];
    if (tile != kTileNotProduced)
        return -1;
    tile = 0;
    return 0;
}

int16_t QanZPixelCopyMgr::BeginElement(int32_t element, int32_t* count)
{
    if (m_nCurrentBlock >= 0)
        return kErrIteration;
    const QanZPixelCopyAccessTableElm* table = m_Index.Get();
    if (element < 0 || !table || element >= static_cast<int64_t>(m_nBlockCols) * m_nBlockRows ||
        element >= table->GetCount())
        return -1;
    const int16_t reset = ResetSlots();
    if (reset != 0)
        return reset;
    const int32_t offset = table->GetAt(element);
    if (offset < 0)
        return kErrNoBlock;
    const QanZPixelCopyFastAccessElm* packed = m_Work.GetBlock();
    BlockView block;
    if (!packed || !ViewBlock(packed->m_Data, packed->GetValidCount(), offset, &block))
        return kErrBadHeader;
    if (block.count < 1)
        return kErrNoRecords;
    m_nCurrentBlock = element;
    m_nCurrentPos = offset + kHeader;
    m_nCurrentEnd = offset + block.size;
    m_nRecordsLeft = block.count;
    if (count)
        *count = block.count;
    return 0;
}

const QanZPixelCopyMgr::_QANZPIXELCOPY_PACK* QanZPixelCopyMgr::NextRecord()
{
    const QanZPixelCopyFastAccessElm* packed = m_Work.GetBlock();
    if (m_nCurrentBlock < 0 || m_nRecordsLeft < 1 || !packed || m_nCurrentEnd > packed->GetValidCount() ||
        m_nCurrentEnd - m_nCurrentPos < kRecord)
        return nullptr;
    const uint8_t* record = packed->m_Data + m_nCurrentPos;
    const int16_t n = Get16(record + 4);
    // The whole record, sources included, must lie in the block.
    if (n < 0 || (m_nCurrentEnd - m_nCurrentPos - kRecord) / kRecord < n) {
        m_nRecordsLeft = 0;
        return nullptr;
    }
    m_nCurrentPos += kRecord * (1 + n);
    --m_nRecordsLeft;
    return reinterpret_cast<const _QANZPIXELCOPY_PACK*>(record);
}

int16_t QanZPixelCopyMgr::EndElement()
{
    if (m_nCurrentBlock < 0)
        return kErrIteration;
    ResetIteration();
    return ClearSlots();
}

void QanZPixelCopyMgr::ForgetAccessorTiles()
{
    for (int32_t i = 0; m_CacheAccess.m_Data && i < kCacheAccessCount; ++i) {
        QanZPixelCopyCacheAccess& access = m_CacheAccess.m_Data[i];
        if (access.m_nTile >= 0 && access.m_nTile < m_TileMap.GetCount() && m_TileMap.m_Data &&
            m_TileMap.m_Data[access.m_nTile] == i + 1)
            m_TileMap.m_Data[access.m_nTile] = 0;
        access.m_nTile = -1;
    }
}

int16_t QanZPixelCopyMgr::ResetSlots()
{
    QanZTccb* image = m_SourceImage.Get();
    if (!image || !m_CacheAccess.m_Data)
        return -1;
    ForgetAccessorTiles();
    for (int32_t i = 0; i < kCacheAccessCount; ++i)
        m_CacheAccess.m_Data[i].Reset(image);
    return 0;
}

int16_t QanZPixelCopyMgr::ClearSlots()
{
    ForgetAccessorTiles();
    for (int32_t i = 0; m_CacheAccess.m_Data && i < kCacheAccessCount; ++i)
        m_CacheAccess.m_Data[i].Reset(nullptr);
    return 0;
}

int16_t QanZPixelCopyMgr::GetSourcePixel(int16_t x, int16_t y, void* out)
{
    QanZTccb* image = m_SourceImage.Get();
    if (x < 0 || y < 0 || !out || !image || !m_TileMap.m_Data || !m_CacheAccess.m_Data || !m_AccessOrder.m_Data)
        return -1;
    const int32_t column = x / kCellWidth;
    const int32_t row = y / kCellHeight;
    if (column >= m_nTileCols || row >= m_nTileRows)
        return -1;
    const int32_t tile = column + row * m_nTileCols;
    uint8_t& mark = m_TileMap.m_Data[tile];
    if (mark == kTileNotProduced)
        return -1;
    QanZPixelCopyCacheAccess** order = m_AccessOrder.m_Data;
    QanZPixelCopyCacheAccess* access = nullptr;
    if (mark >= 1 && mark <= kCacheAccessCount && m_CacheAccess.m_Data[mark - 1].m_nTile == tile) {
        access = &m_CacheAccess.m_Data[mark - 1];
    } else {
        // The least recently used accessor takes the tile.
        access = order[0];
        if (access->m_nTile >= 0 && access->m_nTile < m_TileMap.GetCount() &&
            m_TileMap.m_Data[access->m_nTile] != kTileNotProduced)
            m_TileMap.m_Data[access->m_nTile] = 0;
        access->m_nTile = tile;
        mark = static_cast<uint8_t>(access - m_CacheAccess.m_Data + 1);
    }
    // Most recently used last.
    QanZPixelCopyCacheAccess** at = std::find(order, order + kCacheAccessCount, access);
    std::rotate(at, at + 1, order + kCacheAccessCount);

    if (!access->m_pTccb)
        access->Reset(image);
    if (!access->Contains(x, y) && access->SeekBlock(x, y) != 0)
        return -1;
    std::memcpy(out, access->PixelAt(x, y), static_cast<size_t>(access->m_PixelSize));
    return 0;
}
