// The packed pixel-copy data set: packing an element list, merging blocks,
// reduction, patches and the operations on parameter containers.
#include <algorithm>
#include <new>

#include "qanbasiclibs/qanz/core/QanZProgress.h"
#include "qanbasiclibs/qanz/core/QanZResultCodes.h"
#include "qanbasiclibs/qanz/pixelcopy/QanZPixelCopyElm.h"
#include "qanbasiclibs/qanz/pixelcopy/QanZPixelCopyMgr.h"
#include "qanbasiclibs/qanz/pixelcopy/QanZPixelCopyPacked.h"

using namespace qanzpixelcopy;
using FastAccess = QanZPixelCopyMgr::QanZPixelCopyFastAccess;

// --- Bounded views -------------------------------------------------------------

bool qanzpixelcopy::ViewBlock(const uint8_t* packed, int64_t bytes, int64_t offset, BlockView* out)
{
    if (!packed || offset < 0 || bytes - offset < kHeader)
        return false;
    const uint8_t* p = packed + offset;
    const int32_t size = Get32(p + 4);
    if (size < kHeader || size > bytes - offset)
        return false;
    out->data = p;
    out->size = size;
    out->count = Get32(p);
    out->key0 = GetU32(p + 8);
    out->key1 = GetU32(p + 12);
    return true;
}

bool qanzpixelcopy::ViewBlockAt(const FastAccess& set, int32_t column, int32_t row, BlockView* out, bool* damaged)
{
    const int32_t offset = set.GetBlockOffset(column, row);
    if (offset < 0)
        return false;
    const Mgr::QanZPixelCopyFastAccessElm* packed = set.GetBlock();
    if (packed && ViewBlock(packed->m_Data, packed->GetValidCount(), offset, out))
        return true;
    if (damaged)
        *damaged = true;
    return false;
}

bool qanzpixelcopy::RecordWalker::Next(RecordView* record)
{
    if (m_p >= m_End)
        return false;
    if (m_End - m_p < kRecord) {
        m_Broken = true;
        return false;
    }
    const int16_t n = Get16(m_p + 4);
    if (n < 0 || (m_End - m_p - kRecord) / kRecord < n) {
        m_Broken = true;
        return false;
    }
    record->x = Get16(m_p);
    record->y = Get16(m_p + 2);
    record->n = n;
    record->sources = m_p + kRecord;
    m_p += kRecord * (1 + static_cast<int64_t>(n));
    return true;
}

void qanzpixelcopy::BlockKey(const BlockView& block, uint32_t* key0, uint32_t* key1)
{
    QanZCacheManKey key;
    RecordWalker walker(block);
    RecordView r;
    while (walker.Next(&r)) {
        key.AddInt(r.x);
        key.AddInt(r.y);
        for (int32_t k = 0; k < r.n; ++k) {
            key.AddInt(r.SourceX(k));
            key.AddInt(r.SourceY(k));
            key.AddInt(r.Weight(k));
        }
    }
    *key0 = key.m_Low.m_State;
    *key1 = key.m_High.m_State;
}

// --- Writer of new packed buffers ------------------------------------------------------

int16_t FastAccess::Packed::Reserve(int64_t bytes)
{
    if (bytes < 0 || bytes > INT32_MAX)
        return -1;
    m_Capacity = bytes;
    if (bytes == 0)
        return 0;
    auto* element = new (std::nothrow) QanZPixelCopyFastAccessElm;
    if (!element)
        return kErrNoMemory;
    m_Holder.Set(element, sizeof *element);
    m_pData = element->Alloc(static_cast<int32_t>(bytes), true);
    return m_pData ? 0 : kErrNoMemory;
}

bool FastAccess::Packed::Room(int64_t bytes)
{
    if (m_Capacity - m_Pos < bytes)
        m_Overflow = true;
    return !m_Overflow;
}

void FastAccess::Packed::AddBlockToKey(uint32_t key0, uint32_t key1)
{
    m_Key.AddInt(static_cast<int32_t>(key0));
    m_Key.AddInt(static_cast<int32_t>(key1));
}

void FastAccess::Packed::Open(int32_t column, int32_t row)
{
    if (!Room(kHeader))
        return;
    m_Blocks.push_back(Position{column, row, static_cast<int32_t>(m_Pos)});
    m_BlockStart = m_Pos;
    m_BlockRecords = 0;
    m_BlockKey = QanZCacheManKey();
    std::memset(m_pData + m_Pos, 0, kHeader);
    m_Pos += kHeader;
}

void FastAccess::Packed::Triple(int16_t a, int16_t b, int16_t c, bool keyThird)
{
    if (m_BlockStart < 0 || !Room(kRecord))
        return;
    Put16(m_pData + m_Pos, a);
    Put16(m_pData + m_Pos + 2, b);
    Put16(m_pData + m_Pos + 4, c);
    m_Pos += kRecord;
    m_BlockKey.AddInt(a);
    m_BlockKey.AddInt(b);
    // The key takes a record's position and every value of its sources.
    if (keyThird)
        m_BlockKey.AddInt(c);
}

void FastAccess::Packed::Record(int16_t x, int16_t y, int16_t n)
{
    if (m_BlockStart >= 0 && Room(kRecord))
        ++m_BlockRecords;
    Triple(x, y, n, false);
}

void FastAccess::Packed::Source(int16_t x, int16_t y, int16_t weight)
{
    Triple(x, y, weight, true);
}

void FastAccess::Packed::Close()
{
    if (m_BlockStart < 0 || m_Overflow)
        return;
    uint8_t* header = m_pData + m_BlockStart;
    Put32(header, static_cast<uint32_t>(m_BlockRecords));
    Put32(header + 4, static_cast<uint32_t>(m_Pos - m_BlockStart));
    Put32(header + 8, m_BlockKey.m_Low.m_State);
    Put32(header + 12, m_BlockKey.m_High.m_State);
    m_Records += m_BlockRecords;
    AddBlockToKey(m_BlockKey.m_Low.m_State, m_BlockKey.m_High.m_State);
    m_BlockStart = -1;
}

void FastAccess::Packed::Copy(int32_t column, int32_t row, const BlockView& block)
{
    if (!Room(block.size))
        return;
    m_Blocks.push_back(Position{column, row, static_cast<int32_t>(m_Pos)});
    std::memcpy(m_pData + m_Pos, block.data, static_cast<size_t>(block.size));
    m_Pos += block.size;
    m_Records += block.count;
    AddBlockToKey(block.key0, block.key1);
}

void FastAccess::Packed::Erase(int32_t column, int32_t row)
{
    if (!Room(kHeader))
        return;
    m_Blocks.push_back(Position{column, row, static_cast<int32_t>(m_Pos)});
    uint8_t* header = m_pData + m_Pos;
    Put32(header, 1);
    Put32(header + 4, kHeader);
    Put32(header + 8, 0);
    Put32(header + 12, 0);
    m_Pos += kHeader;
    m_Records += 1;
    AddBlockToKey(0, 0);
}

int16_t FastAccess::Packed::Finish()
{
    if (m_Overflow || m_BlockStart >= 0 || m_Records > INT32_MAX || m_Records < INT32_MIN)
        return -1;
    if (m_Pos == 0) {
        m_Holder.Set(nullptr, 0);
        m_pData = nullptr;
        m_Blocks.clear();
        return 0;
    }
    if (m_Pos < m_Capacity) {
        m_pData = m_Holder.Get()->Realloc(static_cast<int32_t>(m_Pos));
        if (!m_pData)
            return kErrNoMemory;
    }
    int32_t maxCol = -1, maxRow = -1;
    m_FirstCol = INT32_MAX;
    m_FirstRow = INT32_MAX;
    for (const Position& b : m_Blocks) {
        maxCol = std::max(maxCol, b.column);
        maxRow = std::max(maxRow, b.row);
        m_FirstCol = std::min(m_FirstCol, b.column);
        m_FirstRow = std::min(m_FirstRow, b.row);
    }
    m_Cols = maxCol + 1;
    m_Rows = maxRow + 1;
    const int64_t entries = static_cast<int64_t>(m_Cols) * m_Rows;
    if (entries > INT32_MAX)
        return -1;
    int32_t* table = CreateAccessTable(&m_Table, static_cast<int32_t>(entries), true);
    if (!table)
        return kErrNoMemory;
    for (const Position& b : m_Blocks)
        table[static_cast<size_t>(b.row) * m_Cols + b.column] = b.offset;
    return 0;
}

// --- Set basics ------------------------------------------------------------------

FastAccess::QanZPixelCopyFastAccess(const QanZPixelCopyFastAccess& other, int32_t patch)
    : QanZObjContents(),
      m_packed(other.m_packed),
      m_index(other.m_index),
      m_nBlockCols(other.m_nBlockCols),
      m_nBlockRows(other.m_nBlockRows),
      m_nFirstBlockCol(other.m_nFirstBlockCol),
      m_nFirstBlockRow(other.m_nFirstBlockRow),
      m_nBlocks(other.m_nBlocks),
      m_nRecords(other.m_nRecords),
      m_key(other.m_key),
      m_rcChanged(other.m_rcChanged),
      m_bPatch(patch == -1 ? other.m_bPatch : patch == 1)
{
}

void FastAccess::MakeEmpty()
{
    m_packed.Set(nullptr, 0);
    m_index.Set(nullptr, 0);
    m_nBlockCols = m_nBlockRows = 0;
    m_nFirstBlockCol = m_nFirstBlockRow = 0;
    m_nBlocks = 0;
    m_nRecords = 0;
    m_key = QanZCacheManKey();
}

void FastAccess::Install(Packed& packed)
{
    if (packed.m_Blocks.empty()) {
        MakeEmpty();
        return;
    }
    m_packed = packed.m_Holder;
    m_index = packed.m_Table;
    m_nBlockCols = packed.m_Cols;
    m_nBlockRows = packed.m_Rows;
    m_nFirstBlockCol = packed.m_FirstCol;
    m_nFirstBlockRow = packed.m_FirstRow;
    m_nBlocks = static_cast<int32_t>(packed.m_Blocks.size());
    m_nRecords = static_cast<int32_t>(packed.m_Records);
    m_key = packed.m_Key;
}

int16_t FastAccess::CopyFrom(const QanZPixelCopyFastAccess& other, int32_t scale, QanZProgress* progress, bool deep)
{
    if (deep) {
        QanZPixelCopyFastAccess* copy = other.Clone();
        if (!copy)
            return kErrNoMemory;
        m_packed = copy->m_packed;
        m_index = copy->m_index;
        delete copy;
    } else {
        m_packed = other.m_packed;
        m_index = other.m_index;
    }
    m_nBlockCols = other.m_nBlockCols;
    m_nBlockRows = other.m_nBlockRows;
    m_nFirstBlockCol = other.m_nFirstBlockCol;
    m_nFirstBlockRow = other.m_nFirstBlockRow;
    m_nBlocks = other.m_nBlocks;
    m_nRecords = other.m_nRecords;
    m_key = other.m_key;
    m_bPatch = other.m_bPatch;
    m_rcChanged = other.m_rcChanged;
    m_keyChangedRef = QanZCacheManKey();
    return scale >= 2 ? ScaleDown(scale, progress) : 0;
}

int32_t FastAccess::GetPackedSize() const
{
    const QanZPixelCopyFastAccessElm* packed = m_packed.Get();
    return packed && packed->m_Data ? packed->GetValidCount() : 0;
}

const uint8_t* FastAccess::GetBlockAddress(int32_t offset) const
{
    const QanZPixelCopyFastAccessElm* packed = m_packed.Get();
    if (offset < 0 || !packed || !packed->m_Data || offset >= packed->GetValidCount())
        return nullptr;
    return packed->m_Data + offset;
}

int32_t FastAccess::GetBlockOffset(int32_t column, int32_t row) const
{
    const QanZPixelCopyAccessTableElm* table = m_index.Get();
    if (!table || column < 0 || row < 0 || column >= m_nBlockCols || row >= m_nBlockRows)
        return -1;
    const int64_t index = static_cast<int64_t>(row) * m_nBlockCols + column;
    if (index >= table->GetValidCount())
        return -1;
    const int32_t offset = table->m_Data[index];
    return offset < 0 ? -1 : offset;
}

bool FastAccess::HasData() const
{
    if (m_bPatch)
        return true;
    const QanZPixelCopyAccessTableElm* table = m_index.Get();
    return m_nBlockCols > 0 && m_nBlockRows > 0 && m_nBlocks > 0 && m_nRecords > 0 && GetPackedSize() > 0 && table &&
           table->GetCount() > 0;
}

int16_t FastAccess::Verify() const
{
    const QanZPixelCopyAccessTableElm* table = m_index.Get();
    const int64_t cells = static_cast<int64_t>(m_nBlockCols) * m_nBlockRows;
    if (m_nBlockCols < 0 || m_nBlockRows < 0 || m_nBlocks < 0)
        return -1;
    if (cells == 0)
        return GetPackedSize() == 0 || m_nBlocks == 0 ? 0 : -1;
    if (!table || !table->m_Data || table->GetValidCount() < cells || m_nBlockCols > kMaxBlockCol + 1 ||
        m_nBlockRows > kMaxBlockRow + 1)
        return -1;
    const uint8_t* packed = m_packed.Get() ? m_packed.Get()->m_Data : nullptr;
    const int64_t bytes = GetPackedSize();
    int32_t blocks = 0;
    for (int32_t row = 0; row < m_nBlockRows; ++row) {
        for (int32_t column = 0; column < m_nBlockCols; ++column) {
            const int32_t offset = table->m_Data[static_cast<size_t>(row) * m_nBlockCols + column];
            if (offset == -1)
                continue;
            BlockView block;
            if (!ViewBlock(packed, bytes, offset, &block))
                return -1;
            ++blocks;
            const QanZRect cell = QanZPixelCopyMgr::GetCellRect(column, row);
            RecordWalker walker(block);
            RecordView r;
            int32_t records = 0;
            while (walker.Next(&r)) {
                ++records;
                if (r.x < cell.left || r.x >= cell.right || r.y < cell.top || r.y >= cell.bottom)
                    return -1;
            }
            if (walker.Broken() || block.count < records)
                return -1;
            uint32_t key0 = 0, key1 = 0;
            BlockKey(block, &key0, &key1);
            // Erase markers carry key 0 whatever their (absent) records give.
            if (block.HasRecords() && (key0 != block.key0 || key1 != block.key1))
                return -1;
        }
    }
    return blocks == m_nBlocks ? 0 : -1;
}

// --- Building ------------------------------------------------------------------------

namespace {

using Elm = QanZPixelCopyElm;

bool Cancelled(QanZProgress* progress)
{
    return progress && progress->IsCancelled();
}

// Whether an element's values fit the packed 16-bit fields.
bool Packable(const Elm& element)
{
    if (element.m_X < 0 || element.m_Y < 0 || element.m_X > INT16_MAX || element.m_Y > INT16_MAX ||
        element.m_Sources.GetCount() > INT16_MAX)
        return false;
    for (const QanZListElement* s = element.m_Sources.m_Top.m_Next; s != &element.m_Sources.m_Top; s = s->m_Next) {
        const auto& source = static_cast<const Elm::QanZPixelCopySource::Element*>(s)->m_Data;
        if (!FitsInt16(source.x) || !FitsInt16(source.y) || !FitsInt16(source.weight))
            return false;
    }
    return true;
}

} // namespace

int16_t FastAccess::Build(QanZPixelCopyElmList* list, int32_t scale, QanZProgress* progress, bool patch)
{
    const int16_t result = BuildPacked(list, progress, patch, false);
    if (result != 0 || scale < 2 || GetPackedSize() == 0)
        return result;
    return ScaleDown(scale, progress);
}

int16_t FastAccess::BuildPacked(QanZPixelCopyElmList* list, QanZProgress* progress, bool patch,
                                bool keepEmptyRecords)
{
    if (!list)
        return -1;
    try {
        const int32_t count = list->GetCount();
        int64_t size = 0;
        int32_t maxX = -1, maxY = -1;
        int32_t previousBlock[2] = {-1, -1};
        for (int32_t i = 0; i < count; ++i) {
            if (Cancelled(progress))
                return 1;
            const Elm* element = list->GetAt(i);
            if (!element || !Packable(*element))
                return -1;
            const int32_t block[2] = {element->m_X / kCellWidth, element->m_Y / kCellHeight};
            if (i == 0 || QanZPixelCopyCompareCell(block, previousBlock) != 0)
                size += kHeader;
            previousBlock[0] = block[0];
            previousBlock[1] = block[1];
            const int32_t n = element->m_Sources.GetCount();
            if (n > 0 || keepEmptyRecords)
                size += kRecord * (1 + static_cast<int64_t>(n));
            maxX = std::max(maxX, element->m_X);
            maxY = std::max(maxY, element->m_Y);
        }

        Packed packed;
        int16_t result = packed.Reserve(size);
        if (result != 0)
            return result;
        const int32_t cols = maxX / kCellWidth + 1;
        const int32_t rows = maxY / kCellHeight + 1;
        std::vector<uint8_t> seen(count > 0 ? static_cast<size_t>(cols) * rows : 0, 0);
        packed.m_Blocks.reserve(std::min<size_t>(seen.size(), static_cast<size_t>(count)));
        int32_t current = -1;
        for (int32_t i = 0; i < count; ++i) {
            if (Cancelled(progress))
                return 1;
            const Elm* element = list->GetAt(i);
            if (!element)
                return -1;
            const int32_t column = element->m_X / kCellWidth;
            const int32_t row = element->m_Y / kCellHeight;
            const int32_t index = column + cols * row;
            if (index != current) {
                // The block's elements must stand together.
                if (seen[static_cast<size_t>(index)])
                    return -1;
                seen[static_cast<size_t>(index)] = 1;
                packed.Close();
                packed.Open(column, row);
                current = index;
            }
            const int32_t n = element->m_Sources.GetCount();
            if (n == 0 && !keepEmptyRecords)
                continue;
            packed.Record(static_cast<int16_t>(element->m_X), static_cast<int16_t>(element->m_Y),
                          static_cast<int16_t>(n));
            const Elm::QanZPixelCopySource& sources = element->m_Sources;
            for (const QanZListElement* s = sources.m_Top.m_Next; s != &sources.m_Top; s = s->m_Next) {
                const auto& source = static_cast<const Elm::QanZPixelCopySource::Element*>(s)->m_Data;
                packed.Source(static_cast<int16_t>(source.x), static_cast<int16_t>(source.y),
                              static_cast<int16_t>(source.weight));
            }
        }
        packed.Close();
        result = packed.Finish();
        if (result != 0)
            return result;
        Install(packed);
        m_keyChangedRef = QanZCacheManKey();
        m_rcChanged = QanZRect();
        m_bPatch = patch;
        return 0;
    } catch (const std::bad_alloc&) {
        return kErrNoMemory;
    }
}

int16_t FastAccess::MergeBlocks(InterfaceList* blocks)
{
    if (!blocks)
        return -1;
    try {
        struct Listed {
            QanZPixelCopyInterface* block;
            int32_t column;
            int32_t row;
        };
        std::vector<Listed> listed;
        int64_t added = 0;
        int32_t cols = m_nBlockCols, rows = m_nBlockRows;
        for (int32_t i = 0; i < blocks->GetCount(); ++i) {
            QanZPixelCopyInterface* block = blocks->GetAt(i);
            if (!block || block->m_Rect.left < 0 || block->m_Rect.top < 0)
                return -1;
            const int32_t column = block->m_Rect.left / kCellWidth;
            const int32_t row = block->m_Rect.top / kCellHeight;
            if (column > kMaxBlockCol || row > kMaxBlockRow)
                return -1;
            // Row-major order of positions, each once.
            if (!listed.empty() && (row < listed.back().row || (row == listed.back().row && column <= listed.back().column)))
                return -1;
            listed.push_back(Listed{block, column, row});
            cols = std::max(cols, column + 1);
            rows = std::max(rows, row + 1);
            const int32_t entries = block->GetEntryCount();
            if (entries > 0)
                added += kHeader;
            for (int32_t e = 0; e < entries; ++e) {
                int16_t x = 0, y = 0;
                QanZPixelCopyInterface::SourceList* sources = block->GetEntry(e, &x, &y);
                if (!sources || sources->GetCount() < 1 || sources->GetCount() > INT16_MAX)
                    return -1;
                added += kRecord * (1 + static_cast<int64_t>(sources->GetCount()));
            }
        }
        int64_t replaced = 0;
        for (const Listed& l : listed) {
            BlockView old;
            bool damaged = false;
            if (ViewBlockAt(*this, l.column, l.row, &old, &damaged))
                replaced += old.size;
            if (damaged)
                return -1;
        }
        const int64_t size = GetPackedSize() + added - replaced;
        if (size <= 0) {
            MakeEmpty();
            return 0;
        }

        Packed packed;
        int16_t result = packed.Reserve(size);
        if (result != 0)
            return result;
        size_t next = 0;
        for (int32_t row = 0; row < rows; ++row) {
            for (int32_t column = 0; column < cols; ++column) {
                if (next < listed.size() && listed[next].column == column && listed[next].row == row) {
                    QanZPixelCopyInterface* block = listed[next++].block;
                    const int32_t entries = block->GetEntryCount();
                    if (entries == 0)
                        continue;
                    packed.Open(column, row);
                    for (int32_t e = 0; e < entries; ++e) {
                        int16_t x = 0, y = 0;
                        QanZPixelCopyInterface::SourceList* sources = block->GetEntry(e, &x, &y);
                        packed.Record(x, y, static_cast<int16_t>(sources->GetCount()));
                        for (int32_t k = 0; k < sources->GetCount(); ++k) {
                            const _QANZPIXELCOPY_SRC* s = sources->GetAt(k);
                            packed.Source(s->x, s->y, s->weight);
                        }
                    }
                    packed.Close();
                    continue;
                }
                BlockView old;
                bool damaged = false;
                if (ViewBlockAt(*this, column, row, &old, &damaged))
                    packed.Copy(column, row, old);
                if (damaged)
                    return -1;
            }
        }
        result = packed.Finish();
        if (result != 0)
            return result;
        Install(packed);
        return 0;
    } catch (const std::bad_alloc&) {
        return kErrNoMemory;
    }
}

int16_t FastAccess::ScaleDown(int32_t factor, QanZProgress* progress)
{
    if (factor < 2)
        return -1;
    const QanZPixelCopyFastAccessElm* old = m_packed.Get();
    if (!old || GetPackedSize() == 0)
        return 0;
    try {
        constexpr int32_t kPixels = kCellWidth * kCellHeight;
        std::vector<const uint8_t*> winner(kPixels);
        std::vector<_QANZPIXELCOPY_SRC> sources;
        const int32_t cols = (m_nBlockCols + factor - 1) / factor;
        const int32_t rows = (m_nBlockRows + factor - 1) / factor;
        Packed packed;
        int16_t result = packed.Reserve(GetPackedSize());
        if (result != 0)
            return result;
        for (int32_t g = std::max(0, m_nFirstBlockRow) / factor; g < rows; ++g) {
            if (Cancelled(progress))
                return 1;
            for (int32_t h = std::max(0, m_nFirstBlockCol) / factor; h < cols; ++h) {
                if (Cancelled(progress))
                    return 1;
                std::fill(winner.begin(), winner.end(), nullptr);
                bool any = false;
                for (int32_t j = 0; j < factor; ++j) {
                    for (int32_t i = 0; i < factor; ++i) {
                        const int64_t column = int64_t{factor} * h + i;
                        const int64_t row = int64_t{factor} * g + j;
                        if (column >= m_nBlockCols || row >= m_nBlockRows)
                            continue;
                        BlockView block;
                        bool damaged = false;
                        if (!ViewBlockAt(*this, static_cast<int32_t>(column), static_cast<int32_t>(row), &block,
                                         &damaged)) {
                            if (damaged)
                                return -1;
                            continue;
                        }
                        RecordWalker walker(block);
                        RecordView r;
                        while (walker.Next(&r)) {
                            const int32_t x = r.x / factor - h * kCellWidth;
                            const int32_t y = r.y / factor - g * kCellHeight;
                            // A record outside its block belongs to no pixel of this one.
                            if (r.x < 0 || r.y < 0 || x < 0 || x >= kCellWidth || y < 0 || y >= kCellHeight)
                                continue;
                            const uint8_t*& slot = winner[static_cast<size_t>(y) * kCellWidth + x];
                            if (!slot) {
                                slot = r.sources - kRecord;
                                any = true;
                            }
                        }
                        if (walker.Broken())
                            return -1;
                    }
                }
                if (!any)
                    continue;
                packed.Open(h, g);
                for (int32_t p = 0; p < kPixels; ++p) {
                    const uint8_t* record = winner[static_cast<size_t>(p)];
                    if (!record)
                        continue;
                    const int16_t n = Get16(record + 4);
                    // Sources merged into the one before them do not count.
                    int16_t written = 0;
                    int16_t lastX = 0, lastY = 0;
                    sources.clear();
                    for (int32_t k = 0; k < n; ++k) {
                        const uint8_t* s = record + kRecord * (1 + k);
                        const int16_t sx = static_cast<int16_t>(Get16(s) / factor);
                        const int16_t sy = static_cast<int16_t>(Get16(s + 2) / factor);
                        const int16_t w = Get16(s + 4);
                        if (written > 0 && sx == lastX && sy == lastY) {
                            _QANZPIXELCOPY_SRC& merged = sources.back();
                            merged.weight = static_cast<int16_t>(
                                std::clamp<int32_t>(int32_t{merged.weight} + w, INT16_MIN, INT16_MAX));
                            continue;
                        }
                        sources.push_back(_QANZPIXELCOPY_SRC{sx, sy, w});
                        lastX = sx;
                        lastY = sy;
                        ++written;
                    }
                    packed.Record(static_cast<int16_t>(h * kCellWidth + p % kCellWidth),
                                  static_cast<int16_t>(g * kCellHeight + p / kCellWidth), written);
                    for (const _QANZPIXELCOPY_SRC& s : sources)
                        packed.Source(s.x, s.y, s.weight);
                }
                packed.Close();
            }
        }
        result = packed.Finish();
        if (result != 0)
            return result;
        Install(packed);
        m_rcChanged = QanZRect();
        m_keyChangedRef = QanZCacheManKey();
        return 0;
    } catch (const std::bad_alloc&) {
        return kErrNoMemory;
    }
}

int16_t FastAccess::ApplyPatch(const QanZPixelCopyFastAccess* other)
{
    if (!other)
        return -1;
    if (!other->m_bPatch) {
        m_packed = other->m_packed;
        m_index = other->m_index;
        m_nBlockCols = other->m_nBlockCols;
        m_nBlockRows = other->m_nBlockRows;
        m_nFirstBlockCol = other->m_nFirstBlockCol;
        m_nFirstBlockRow = other->m_nFirstBlockRow;
        m_nBlocks = other->m_nBlocks;
        m_nRecords = other->m_nRecords;
        m_key = other->m_key;
        m_bPatch = other->m_bPatch;
        m_rcChanged = other->m_rcChanged;
        m_keyChangedRef = QanZCacheManKey();
        return 0;
    }
    // A patch of erase markers only carries no records but still changes the set.
    if (other->m_nBlocks < 1)
        return 0;
    try {
        const int32_t cols = std::max(m_nBlockCols, other->m_nBlockCols);
        const int32_t rows = std::max(m_nBlockRows, other->m_nBlockRows);
        int64_t size = 0;
        for (int32_t pass = 0; pass < 2; ++pass) {
            Packed packed;
            if (pass == 1) {
                const int16_t result = packed.Reserve(size);
                if (result != 0)
                    return result;
            }
            for (int32_t row = 0; row < rows; ++row) {
                for (int32_t column = 0; column < cols; ++column) {
                    BlockView block;
                    bool damaged = false;
                    const bool listed = other->GetBlockOffset(column, row) >= 0;
                    const bool found = listed ? ViewBlockAt(*other, column, row, &block, &damaged)
                                              : ViewBlockAt(*this, column, row, &block, &damaged);
                    if (damaged)
                        return -1;
                    // An empty block of the patch removes the base's block.
                    if (!found || (listed && !block.HasRecords()))
                        continue;
                    if (pass == 0)
                        size += block.size;
                    else
                        packed.Copy(column, row, block);
                }
            }
            if (pass == 1) {
                const int16_t result = packed.Finish();
                if (result != 0)
                    return result;
                Install(packed);
            }
        }
        return 0;
    } catch (const std::bad_alloc&) {
        return kErrNoMemory;
    }
}

FastAccess* FastAccess::MakePatch(const QanZPixelCopyFastAccess* base) const
{
    if (!base || base->m_bPatch != m_bPatch)
        return nullptr;
    try {
        const int32_t cols = std::max(m_nBlockCols, base->m_nBlockCols);
        const int32_t rows = std::max(m_nBlockRows, base->m_nBlockRows);
        int64_t size = 0;
        auto* patch = new (std::nothrow) QanZPixelCopyFastAccess(true);
        if (!patch)
            return nullptr;
        for (int32_t pass = 0; pass < 2; ++pass) {
            Packed packed;
            if (pass == 1 && packed.Reserve(size) != 0) {
                delete patch;
                return nullptr;
            }
            for (int32_t row = 0; row < rows; ++row) {
                for (int32_t column = 0; column < cols; ++column) {
                    BlockView mine, theirs;
                    bool damaged = false;
                    const bool hasMine = ViewBlockAt(*this, column, row, &mine, &damaged);
                    const bool hasTheirs = ViewBlockAt(*base, column, row, &theirs, &damaged);
                    if (damaged) {
                        delete patch;
                        return nullptr;
                    }
                    if (hasMine == hasTheirs && (!hasMine || mine.SameBytes(theirs)))
                        continue;
                    if (pass == 0)
                        size += hasMine ? mine.size : kHeader;
                    else if (hasMine)
                        packed.Copy(column, row, mine);
                    else
                        packed.Erase(column, row);
                }
            }
            if (pass == 1) {
                if (packed.Finish() != 0) {
                    delete patch;
                    return nullptr;
                }
                patch->Install(packed);
            }
        }
        return patch;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

FastAccess* FastAccess::Clone() const
{
    auto* copy = new (std::nothrow) QanZPixelCopyFastAccess(m_bPatch);
    if (!copy)
        return nullptr;
    if (const QanZPixelCopyFastAccessElm* packed = m_packed.Get()) {
        auto* element = new (std::nothrow) QanZPixelCopyFastAccessElm;
        if (!element) {
            delete copy;
            return nullptr;
        }
        copy->m_packed.Set(element, sizeof *element);
        if (element->CopyFrom(*packed) != 0) {
            delete copy;
            return nullptr;
        }
    }
    if (const QanZPixelCopyAccessTableElm* table = m_index.Get()) {
        int32_t* entries = CreateAccessTable(&copy->m_index, table->GetCount(), true);
        if (!entries && table->GetCount() > 0) {
            delete copy;
            return nullptr;
        }
        if (entries)
            std::memcpy(entries, table->m_Data, sizeof(int32_t) * static_cast<size_t>(table->GetCount()));
    }
    copy->m_nBlockCols = m_nBlockCols;
    copy->m_nBlockRows = m_nBlockRows;
    copy->m_nFirstBlockCol = m_nFirstBlockCol;
    copy->m_nFirstBlockRow = m_nFirstBlockRow;
    copy->m_nBlocks = m_nBlocks;
    copy->m_nRecords = m_nRecords;
    copy->m_key = m_key;
    return copy;
}

FastAccess* FastAccess::CloneWithoutEmptyBlocks() const
{
    try {
        int64_t size = 0;
        bool any = false;
        for (int32_t row = 0; row < m_nBlockRows; ++row) {
            for (int32_t column = 0; column < m_nBlockCols; ++column) {
                BlockView block;
                if (!ViewBlockAt(*this, column, row, &block))
                    continue;
                if (block.HasRecords())
                    size += block.size;
                else
                    any = true;
            }
        }
        if (!any)
            return new (std::nothrow) QanZPixelCopyFastAccess(*this);
        Packed packed;
        if (packed.Reserve(size) != 0)
            return nullptr;
        for (int32_t row = 0; row < m_nBlockRows; ++row) {
            for (int32_t column = 0; column < m_nBlockCols; ++column) {
                BlockView block;
                if (ViewBlockAt(*this, column, row, &block) && block.HasRecords())
                    packed.Copy(column, row, block);
            }
        }
        if (packed.Finish() != 0)
            return nullptr;
        auto* copy = new (std::nothrow) QanZPixelCopyFastAccess(m_bPatch);
        if (copy)
            copy->Install(packed);
        return copy;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// --- Comparison ---------------------------------------------------------------------

int16_t FastAccess::Compare(const QanZPixelCopyFastAccess& other) const
{
    if (!(m_key == other.m_key) || m_bPatch != other.m_bPatch)
        return -1;
    // Equal keys are not proof: the packed bytes decide.
    const int32_t size = GetPackedSize();
    if (size != other.GetPackedSize())
        return -1;
    if (size > 0 && m_packed.Get() != other.m_packed.Get() &&
        std::memcmp(m_packed.Get()->m_Data, other.m_packed.Get()->m_Data, static_cast<size_t>(size)) != 0)
        return -1;
    return 0;
}

QanZRect* FastAccess::GetChangedRect(QanZRect* out, const QanZPixelCopyFastAccess* other) const
{
    if (!out)
        return nullptr;
    if (!other) {
        *out = QanZRect(m_nFirstBlockCol * kCellWidth, m_nFirstBlockRow * kCellHeight, m_nBlockCols * kCellWidth,
                        m_nBlockRows * kCellHeight);
        return out;
    }
    if (other->m_key == m_keyChangedRef && !m_rcChanged.IsEmpty()) {
        *out = m_rcChanged;
        return out;
    }
    if (m_key == other->m_keyChangedRef && !other->m_rcChanged.IsEmpty()) {
        *out = other->m_rcChanged;
        return out;
    }
    QanZRect changed;
    bool any = false;
    const int32_t cols = std::max(m_nBlockCols, other->m_nBlockCols);
    const int32_t rows = std::max(m_nBlockRows, other->m_nBlockRows);
    for (int32_t row = 0; row < rows; ++row) {
        for (int32_t column = 0; column < cols; ++column) {
            BlockView mine, theirs;
            const bool hasMine = ViewBlockAt(*this, column, row, &mine);
            const bool hasTheirs = ViewBlockAt(*other, column, row, &theirs);
            if (hasMine == hasTheirs && (!hasMine || mine.SameBytes(theirs)))
                continue;
            const QanZRect cell = QanZPixelCopyMgr::GetCellRect(column, row);
            if (!any) {
                changed = cell;
                any = true;
            } else {
                changed.left = std::min(changed.left, cell.left);
                changed.top = std::min(changed.top, cell.top);
                changed.right = std::max(changed.right, cell.right);
                changed.bottom = std::max(changed.bottom, cell.bottom);
            }
        }
    }
    *out = changed;
    return out;
}

// --- Parameter containers --------------------------------------------------------------

int16_t FastAccess::MakeDifference(Holder* self, Holder* base)
{
    if (!self || !base)
        return -1;
    QanZPixelCopyFastAccess* mine = self->Get();
    QanZPixelCopyFastAccess* theirs = base->Get();
    QanZPixelCopyFastAccess* patch = nullptr;
    if (theirs) {
        if (!mine)
            return 0;
        patch = mine->MakePatch(theirs);
        if (!patch)
            return -1;
        if (!mine->m_bPatch && patch->GetPackedSize() >= mine->GetPackedSize()) {
            delete patch;
            return 0;
        }
    } else {
        if (!mine || mine->m_bPatch)
            return 0;
        patch = mine->Clone();
        if (!patch)
            return -1;
        patch->m_bPatch = true;
    }
    self->Set(patch, sizeof *patch);
    return 0;
}

int16_t FastAccess::MakeUnique(Holder* self)
{
    if (!self || !self->Get())
        return 0;
    QanZPixelCopyFastAccess* copy = self->Get()->Clone();
    if (!copy)
        return kErrNoMemory;
    self->Set(copy, sizeof *copy);
    return 0;
}

int16_t FastAccess::Add(Holder* self, Holder* other)
{
    if (!self)
        return -1;
    QanZPixelCopyFastAccess* theirs = other ? other->Get() : nullptr;
    if (!theirs) {
        self->Set(nullptr, 0);
        return 0;
    }
    QanZPixelCopyFastAccess* mine = self->Get();
    if (!mine) {
        // A full set never carries erase markers: they would read as blocks.
        QanZPixelCopyFastAccess* copy = theirs->CloneWithoutEmptyBlocks();
        if (!copy)
            return kErrNoMemory;
        copy->m_bPatch = false;
        copy->m_rcChanged = theirs->m_rcChanged;
        self->Set(copy, sizeof *copy);
        return 0;
    }
    QanZPixelCopyFastAccess* copy = mine->Clone();
    if (!copy)
        return kErrNoMemory;
    const int16_t result = copy->ApplyPatch(theirs);
    if (result != 0) {
        delete copy;
        return result;
    }
    self->Set(copy, sizeof *copy);
    return 0;
}

bool QanZPixelCopyMgr::QanZPixelCopyFastAccess::IsDifferent(const Holder& a, const Holder& b)
{
    const QanZPixelCopyFastAccess* x = a.Get();
    const QanZPixelCopyFastAccess* y = b.Get();
    if (x == y)
        return false;
    if (!x || !y)
        return true;
    return x->Compare(*y) != 0;
}
