#include "qanbasiclibs/qanz/tccb/QanZTccb.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>

#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qanz/core/QanZResultCodes.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbSection.h"
#include "qanbasiclibs/qanz/vm/QanZMemVirtual.h"

// A TCCB's block table is read and changed under its section's lock, which the
// section's own walks over TCCBs (directory file, deduplication) hold without
// the TCCB's lock. The image rectangle changes under both locks, so that either
// is enough to read it.

std::atomic<int32_t> QanZTccbIdCounter{0};

namespace {

// Whether every pixel of a block of four-byte pixels has that alpha (byte 3).
bool AllAlpha(const void* data, int32_t width, int32_t height, uint8_t alpha)
{
    const auto* p = static_cast<const uint8_t*>(data);
    const int64_t n = static_cast<int64_t>(width) * height;
    for (int64_t i = 0; i < n; ++i)
        if (p[i * 4 + 3] != alpha)
            return false;
    return true;
}

// Floor quotient of a by a positive b.
int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if (a % b != 0 && a < 0)
        --q;
    return q;
}

int64_t CeilDiv(int64_t a, int64_t b)
{
    return -FloorDiv(-a, b);
}

int32_t Clamp32(int64_t v)
{
    return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}

// The section lock of a TCCB, when it has a section.
class SectionLock {
public:
    explicit SectionLock(QanZTccbSection* section) : m_Guard(section ? &section->m_Lock : nullptr, QANZ_HERE) {}

private:
    QanZSemaphoreX::ScopedExLock m_Guard;
};

// Offset of the first byte in [0, n) where a and b differ, n when none does.
size_t FirstDifference(const uint8_t* a, const uint8_t* b, size_t n)
{
    size_t i = 0;
    // Word steps first: most compared ranges are equal for long stretches.
    while (i + 8 <= n) {
        uint64_t x;
        uint64_t y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y)
            break;
        i += 8;
    }
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

// Copies src over dst from the first differing byte on; whether anything changed.
bool CopyIfDifferent(uint8_t* dst, const uint8_t* src, size_t n)
{
    const size_t first = FirstDifference(dst, src, n);
    if (first == n)
        return false;
    std::memcpy(dst + first, src + first, n - first);
    return true;
}

} // namespace

// --- Block table ----------------------------------------------------------------------

int32_t QanZTccbBlock::GetBlock(int32_t column, int32_t row) const
{
    const int64_t r = static_cast<int64_t>(row) - m_FirstRow;
    if (r < 0 || r >= static_cast<int64_t>(m_Rows.size()))
        return -1;
    const QanZTccbBlockRow& entry = m_Rows[static_cast<size_t>(r)];
    const int64_t c = static_cast<int64_t>(column) - entry.m_FirstColumn;
    if (c < 0 || c >= static_cast<int64_t>(entry.m_Blocks.size()))
        return -1;
    return entry.m_Blocks[static_cast<size_t>(c)];
}

int16_t QanZTccbBlock::SetBlock(int32_t column, int32_t row, int32_t block)
{
    try {
        if (m_Rows.empty()) {
            m_Rows.resize(1);
            m_FirstRow = row;
        } else if (row < m_FirstRow) {
            const auto added = static_cast<size_t>(static_cast<int64_t>(m_FirstRow) - row);
            m_Rows.insert(m_Rows.begin(), added, QanZTccbBlockRow());
            m_FirstRow = row;
        } else if (static_cast<int64_t>(row) - m_FirstRow >= static_cast<int64_t>(m_Rows.size())) {
            m_Rows.resize(static_cast<size_t>(static_cast<int64_t>(row) - m_FirstRow + 1));
        }
        QanZTccbBlockRow& entry = m_Rows[static_cast<size_t>(static_cast<int64_t>(row) - m_FirstRow)];
        if (entry.m_Blocks.empty()) {
            entry.m_Blocks.assign(1, -1);
            entry.m_FirstColumn = column;
        } else if (column < entry.m_FirstColumn) {
            const auto added = static_cast<size_t>(static_cast<int64_t>(entry.m_FirstColumn) - column);
            entry.m_Blocks.insert(entry.m_Blocks.begin(), added, -1);
            entry.m_FirstColumn = column;
        } else if (static_cast<int64_t>(column) - entry.m_FirstColumn >= static_cast<int64_t>(entry.m_Blocks.size())) {
            entry.m_Blocks.resize(static_cast<size_t>(static_cast<int64_t>(column) - entry.m_FirstColumn + 1), -1);
        }
        entry.m_Blocks[static_cast<size_t>(static_cast<int64_t>(column) - entry.m_FirstColumn)] = block;
    } catch (const std::bad_alloc&) {
        return kErrNoMemory;
    } catch (const std::length_error&) {
        return kErrNoMemory;
    }
    return 0;
}

void QanZTccbBlock::ClearTable()
{
    m_Rows.clear();
    m_Rows.shrink_to_fit();
    m_FirstRow = 0;
}

namespace {

// Appends a copy of columns [from, to] of a source row, one store reference per
// block. On a failed reference the rest of the row is left without blocks, so
// that the table never names a block it holds no reference to.
int16_t CopyRow(QanZMemVirtual* store, const QanZTccbBlockRow& source, int64_t from, int64_t to,
                std::vector<QanZTccbBlockRow>& rows)
{
    rows.emplace_back();
    QanZTccbBlockRow& row = rows.back();
    if (to < from)
        return 0;
    row.m_FirstColumn = static_cast<int32_t>(from);
    const auto first = source.m_Blocks.begin() + static_cast<ptrdiff_t>(from - source.m_FirstColumn);
    row.m_Blocks.assign(first, first + static_cast<ptrdiff_t>(to - from + 1));
    for (size_t i = 0; i < row.m_Blocks.size(); ++i) {
        if (row.m_Blocks[i] < 0)
            continue;
        const int32_t result = store->AddRef(row.m_Blocks[i]);
        if (result < 0) {
            std::fill(row.m_Blocks.begin() + static_cast<ptrdiff_t>(i), row.m_Blocks.end(), -1);
            return static_cast<int16_t>(result);
        }
    }
    return 0;
}

} // namespace

int16_t QanZTccbBlock::Dup(QanZMemVirtual* store, const QanZTccbBlock& source)
{
    if (!store)
        return -1;
    m_Rows.clear();
    m_Rows.reserve(source.m_Rows.size());
    m_FirstRow = source.m_FirstRow;
    for (const QanZTccbBlockRow& row : source.m_Rows) {
        const int16_t result = CopyRow(store, row, row.m_FirstColumn,
                                       static_cast<int64_t>(row.m_FirstColumn) + row.GetColumnCount() - 1, m_Rows);
        if (result != 0)
            return result;
    }
    return 0;
}

int16_t QanZTccbBlock::Dup(QanZMemVirtual* store, const QanZTccbBlock& source, const QanZRect& blockRect)
{
    if (!store)
        return -1;
    m_Rows.clear();
    const int64_t firstRow = std::max<int64_t>(source.m_FirstRow, blockRect.top);
    const int64_t lastRow =
        std::min<int64_t>(static_cast<int64_t>(source.m_FirstRow) + static_cast<int64_t>(source.m_Rows.size()) - 1,
                          static_cast<int64_t>(blockRect.bottom) - 1);
    if (lastRow < firstRow)
        return 0;
    m_Rows.reserve(static_cast<size_t>(lastRow - firstRow + 1));
    m_FirstRow = static_cast<int32_t>(firstRow);
    for (int64_t r = firstRow; r <= lastRow; ++r) {
        const QanZTccbBlockRow& row = source.m_Rows[static_cast<size_t>(r - source.m_FirstRow)];
        const int64_t from = std::max<int64_t>(row.m_FirstColumn, blockRect.left);
        const int64_t to = std::min<int64_t>(static_cast<int64_t>(row.m_FirstColumn) + row.GetColumnCount() - 1,
                                             static_cast<int64_t>(blockRect.right) - 1);
        const int16_t result = CopyRow(store, row, from, to, m_Rows);
        if (result != 0)
            return result;
    }
    return 0;
}

// --- Construction -------------------------------------------------------------------------

QanZTccb::QanZTccb(QanZTccbSection* section, int32_t flags, const char* label)
    : m_pSection(section), m_Id(QanZTccbIdCounter.fetch_add(1, std::memory_order_relaxed)), m_Flags(flags)
{
    if (label)
        m_Label.emplace(label);
}

QanZTccb::~QanZTccb()
{
    if (QanZTccbSection* section = m_pSection) {
        QanZSemaphoreX::ScopedExLock lock(&section->m_Lock, QANZ_HERE);
        if (section->HasStore()) {
            for (const QanZTccbBlockRow& row : m_Rows)
                for (int32_t block : row.m_Blocks)
                    if (block >= 0)
                        section->FreeBlock(block);
            if (m_FillBlock >= 0)
                section->FreeBlock(m_FillBlock);
        }
    }
    m_pSection = nullptr;
    m_FillBlock = -1;
    m_Label.reset();
    // DeleteSelf leaves its hold of the lock to the destructor.
    if (m_TccbLock.GetOwner() == static_cast<int32_t>(QanZSemaphoreX::GetThreadId()))
        m_TccbLock.Release();
    ClearTable();
}

bool QanZTccb::Release()
{
    // A TCCB outside any section has nobody else to delete it.
    if (!m_pSection)
        return true;
    DeleteSelf();
    return false;
}

bool QanZTccb::ComputeGeometry(int32_t blockBytes, int32_t pixelSize, int32_t* blockWidth, int32_t* blockHeight)
{
    if (blockBytes < 1 || pixelSize < 1 || pixelSize > blockBytes)
        return false;
    const int32_t pixels = blockBytes / pixelSize;
    // The smallest power of two not below the square root of the pixels per
    // block; the 1e-10 keeps exact squares from rounding up.
    const double k = std::ceil(std::log(std::sqrt(static_cast<double>(pixels))) / std::log(2.0) - 1e-10);
    const int32_t shift = k < -2147483648.0 ? INT32_MIN : k > 2147483647.0 ? INT32_MAX : static_cast<int32_t>(k);
    const int32_t width = static_cast<int32_t>(1u << (static_cast<uint32_t>(shift) & 31u));
    const int32_t height = blockBytes / width / pixelSize;
    if (height < 1)
        return false;
    *blockWidth = width;
    *blockHeight = height;
    return true;
}

size_t QanZTccb::BlockBytesUsed() const
{
    return static_cast<size_t>(m_BlockWidth) * static_cast<size_t>(m_BlockHeight) * static_cast<size_t>(m_PixelSize);
}

int16_t QanZTccb::Create(int32_t pixelSize, const void* pattern, int32_t patternLength, int32_t sharedFillBlock)
{
    QanZSemaphoreX::ScopedExLock lock(&m_TccbLock, QANZ_HERE);
    if (!m_pSection || m_FillBlock >= 0)
        return -1;
    SectionLock sectionLock(m_pSection);
    const int32_t blockBytes = m_pSection->GetBlockBytes();
    if (blockBytes <= 0)
        return -1;
    int32_t width = 0;
    int32_t height = 0;
    if (!ComputeGeometry(blockBytes, pixelSize, &width, &height))
        return kErrTccbPixelSize;
    m_ImageRect = QanZRect(kEmptyRectLow, kEmptyRectLow, kEmptyRectHigh, kEmptyRectHigh);
    m_PixelSize = pixelSize;
    m_BlockWidth = width;
    m_BlockHeight = height;
    if (sharedFillBlock >= 0) {
        const int32_t result = m_pSection->AddRefBlock(sharedFillBlock);
        if (result < 0)
            return static_cast<int16_t>(result);
        m_FillBlock = sharedFillBlock;
        return 0;
    }
    int32_t block = m_pSection->AllocBlock();
    if (block < 0)
        return static_cast<int16_t>(block);
    uint8_t* memory = m_pSection->LockBlockMemory(block, false);
    if (!memory) {
        m_pSection->FreeBlock(block);
        return kErrTccbNoMemory;
    }
    const auto bytes = static_cast<size_t>(blockBytes);
    if (patternLength > 0 && pattern) {
        // The pattern repeats from its first byte over all B bytes: byte i is
        // pattern[i mod L], built by doubling the filled stretch.
        size_t filled = std::min(bytes, static_cast<size_t>(patternLength));
        std::memcpy(memory, pattern, filled);
        while (filled < bytes) {
            const size_t n = std::min(filled, bytes - filled);
            std::memcpy(memory + filled, memory, n);
            filled += n;
        }
    } else {
        std::memset(memory, 0, bytes);
    }
    const int16_t result = m_pSection->WriteBackBlock(&block, memory, true);
    if (result != 0) {
        m_pSection->FreeBlock(block);
        return result;
    }
    m_FillBlock = block;
    return 0;
}

// --- Copies -------------------------------------------------------------------------------

int16_t QanZTccb::Dup(QanZTccb* source)
{
    // Block numbers mean something only in the store of the section they came from.
    if (!source || source == this || !m_pSection || source->m_pSection != m_pSection)
        return -1;
    QanZSemaphoreX::ScopedExLock lock(&m_TccbLock, QANZ_HERE);
    // Only a fresh TCCB: a table it held would be dropped without its references.
    if (m_FillBlock >= 0)
        return -1;
    QanZSemaphoreX::ScopedExLock sourceLock(&source->m_TccbLock, QANZ_HERE);
    SectionLock sectionLock(m_pSection);
    m_PixelSize = source->m_PixelSize;
    m_BlockWidth = source->m_BlockWidth;
    m_BlockHeight = source->m_BlockHeight;
    m_ImageRect = source->m_ImageRect;
    const int32_t fill = m_pSection->AddRefBlock(source->m_FillBlock);
    if (fill < 0)
        return static_cast<int16_t>(fill);
    m_FillBlock = source->m_FillBlock;
    try {
        return QanZTccbBlock::Dup(m_pSection->GetStore(), *source);
    } catch (...) {
        QanZDebug::Assert(0, __FILE__, __LINE__,
                          "QanZTccb::Dup(without Rect) : QanZTccbBlock::Dup() 内で例外がスローされました。", false, 0,
                          nullptr, "QanZTccb::Dup");
        return -1;
    }
}

int16_t QanZTccb::Dup(QanZTccb* source, const QanZRect& rect, bool clearOutside)
{
    if (!source || source == this || !m_pSection || source->m_pSection != m_pSection)
        return -1;
    QanZSemaphoreX::ScopedExLock lock(&m_TccbLock, QANZ_HERE);
    // Only a fresh TCCB: a table it held would be dropped without its references.
    if (m_FillBlock >= 0)
        return -1;
    QanZSemaphoreX::ScopedExLock sourceLock(&source->m_TccbLock, QANZ_HERE);
    QanZRect blockRect;
    {
        SectionLock sectionLock(m_pSection);
        m_PixelSize = source->m_PixelSize;
        m_BlockWidth = source->m_BlockWidth;
        m_BlockHeight = source->m_BlockHeight;
        const QanZRect& s = source->m_ImageRect;
        const int32_t l = std::max(s.left, rect.left);
        const int32_t t = std::max(s.top, rect.top);
        const int32_t r = std::min(s.right, rect.right);
        const int32_t b = std::min(s.bottom, rect.bottom);
        m_ImageRect = (r < l || b < t) ? QanZRect() : QanZRect(l, t, r, b);
        const int32_t fill = m_pSection->AddRefBlock(source->m_FillBlock);
        if (fill < 0)
            return static_cast<int16_t>(fill);
        m_FillBlock = source->m_FillBlock;
        if (static_cast<int64_t>(m_ImageRect.right) - m_ImageRect.left < 1 ||
            static_cast<int64_t>(m_ImageRect.bottom) - m_ImageRect.top < 1) {
            m_ImageRect = QanZRect(kEmptyRectLow, kEmptyRectLow, kEmptyRectHigh, kEmptyRectHigh);
            return 0;
        }
        blockRect = GetBlockRect(rect);
        try {
            const int16_t result = QanZTccbBlock::Dup(m_pSection->GetStore(), *source, blockRect);
            if (result != 0)
                return result;
        } catch (...) {
            QanZDebug::Assert(0, __FILE__, __LINE__,
                              "QanZTccb::Dup(with Rect) : QanZTccbBlock::Dup() 内で例外がスローされました。", false, 0,
                              nullptr, "QanZTccb::Dup");
            return -1;
        }
    }
    if (!clearOutside)
        return 0;
    return ClearOutside(rect, blockRect);
}

int16_t QanZTccb::CopyBlockRange(int32_t column, int32_t row, const uint8_t* fill, int32_t firstRow, int32_t rowCount,
                                 int32_t firstPixel, int32_t pixelCount)
{
    // Positions without a block of their own read the fill already.
    {
        SectionLock sectionLock(m_pSection);
        if (GetBlock(column, row) < 0)
            return 0;
    }
    QanZTccbPixelBlock record;
    const int16_t locked = LockBlock(&record, column, row, false);
    if (locked != 0)
        return locked == kErrTccbNoMemory ? -1 : locked;
    const size_t pitch = static_cast<size_t>(m_BlockWidth) * static_cast<size_t>(m_PixelSize);
    const size_t offset = static_cast<size_t>(firstPixel) * static_cast<size_t>(m_PixelSize);
    const size_t length = static_cast<size_t>(pixelCount) * static_cast<size_t>(m_PixelSize);
    bool changed = false;
    for (int32_t y = firstRow; y < firstRow + rowCount; ++y) {
        const size_t at = static_cast<size_t>(y) * pitch + offset;
        changed |= CopyIfDifferent(record.m_pData + at, fill + at, length);
    }
    return UnlockBlock(&record, changed);
}

int16_t QanZTccb::ClearOutside(const QanZRect& rect, const QanZRect& blockRect)
{
    uint8_t* fill = nullptr;
    {
        SectionLock sectionLock(m_pSection);
        fill = m_pSection->GetBlockForRead(m_FillBlock);
    }
    if (!fill)
        return -1;
    const int64_t w = m_BlockWidth;
    const int64_t h = m_BlockHeight;
    const int64_t above = static_cast<int64_t>(rect.top) - blockRect.top * h;
    const int64_t below = blockRect.bottom * h - static_cast<int64_t>(rect.bottom);
    const int64_t before = static_cast<int64_t>(rect.left) - blockRect.left * w;
    const int64_t after = blockRect.right * w - static_cast<int64_t>(rect.right);
    // Only positions that hold a block of their own can differ from the fill, so
    // the walk goes over the copied table, not over the whole rectangle.
    std::vector<std::pair<int32_t, int32_t>> positions;
    {
        SectionLock sectionLock(m_pSection);
        for (size_t ri = 0; ri < m_Rows.size(); ++ri) {
            const QanZTccbBlockRow& row = m_Rows[ri];
            const int32_t r = static_cast<int32_t>(m_FirstRow + static_cast<int64_t>(ri));
            for (size_t ci = 0; ci < row.m_Blocks.size(); ++ci) {
                const int32_t c = static_cast<int32_t>(row.m_FirstColumn + static_cast<int64_t>(ci));
                if (row.m_Blocks[ci] < 0)
                    continue;
                const bool edge = (r == blockRect.top && above > 0) || (r == blockRect.bottom - 1 && below > 0) ||
                                  (c == blockRect.left && before > 0) || (c == blockRect.right - 1 && after > 0);
                if (edge)
                    positions.emplace_back(c, r);
            }
        }
    }
    int16_t result = 0;
    for (const auto& [c, r] : positions) {
        if (result == 0 && r == blockRect.top && above > 0)
            result = CopyBlockRange(c, r, fill, 0, static_cast<int32_t>(above), 0, m_BlockWidth);
        if (result == 0 && r == blockRect.bottom - 1 && below > 0)
            result = CopyBlockRange(c, r, fill, static_cast<int32_t>(h - below), static_cast<int32_t>(below), 0,
                                    m_BlockWidth);
        if (result == 0 && c == blockRect.left && before > 0)
            result = CopyBlockRange(c, r, fill, 0, m_BlockHeight, 0, static_cast<int32_t>(before));
        if (result == 0 && c == blockRect.right - 1 && after > 0)
            result = CopyBlockRange(c, r, fill, 0, m_BlockHeight, static_cast<int32_t>(w - after),
                                    static_cast<int32_t>(after));
        if (result != 0)
            break;
    }
    SectionLock sectionLock(m_pSection);
    m_pSection->ReleaseBlock(m_FillBlock);
    return result;
}

QanZTccb* QanZTccb::NamedCopy(QanZTccb* copy, const char* suffix)
{
    if (!copy)
        return nullptr;
    // Read as a copy: another thread may rename this TCCB meanwhile.
    const QanZString name(m_Name);
    if (!name.IsEmpty())
        copy->m_Name.Format("%s%s", name.GetText(), suffix);
    return copy;
}

QanZTccb* QanZTccb::Dup(int32_t position, int32_t flags, const char* label)
{
    if (!m_pSection)
        return nullptr;
    return NamedCopy(m_pSection->DupTccb(this, position, flags, label), "-Dup");
}

QanZTccb* QanZTccb::DupCct(int32_t position, int32_t flags, const char* label)
{
    if (!m_pSection)
        return nullptr;
    return NamedCopy(m_pSection->DupTccbRect(QanZRect(0, 0, 0, 0), this, false, position, flags, label), "-Cct");
}

int16_t QanZTccb::DeleteSelf()
{
    // Waits for any thread inside an operation of this TCCB; the destructor lets
    // the lock go.
    m_TccbLock.ExLock(QANZ_HERE);
    QanZTccbSection* section = m_pSection;
    if (!section) {
        m_TccbLock.ExUnlock();
        return -1;
    }
    const int16_t result = section->DeleteTccb(this);
    if (result != 0)
        m_TccbLock.ExUnlock();
    return result;
}

// --- Blocks -------------------------------------------------------------------------------

int16_t QanZTccb::LockBlock(QanZTccbPixelBlock* record, int32_t column, int32_t row, bool)
{
    if (!record)
        return -1;
    QanZSemaphoreX::ScopedExLock lock(&m_TccbLock, QANZ_HERE);
    if (column == kFillBlockCoordinate && row == kFillBlockCoordinate)
        return -1;
    if (!m_pSection)
        return -1;
    SectionLock sectionLock(m_pSection);
    record->m_Column = column;
    record->m_Row = row;
    record->m_ForWriting = true;
    const int32_t own = GetBlock(column, row);
    if (own < 0) {
        const int32_t result = m_pSection->AddRefBlock(m_FillBlock);
        if (result < 0) {
            record->m_Block = -1;
            record->m_pData = nullptr;
            return static_cast<int16_t>(result);
        }
        record->m_Block = m_FillBlock;
        record->m_FromFill = true;
    } else {
        record->m_Block = own;
        record->m_FromFill = false;
    }
    // Always with the content: the store reads the block in either way, and a
    // caller that meant to overwrite everything but stops early must not commit
    // another block's leftovers.
    uint8_t* memory = m_pSection->LockBlockMemory(record->m_Block, false);
    if (!memory) {
        if (record->m_FromFill)
            m_pSection->FreeBlock(m_FillBlock);
        record->m_Block = -1;
        record->m_pData = nullptr;
        return kErrTccbNoMemory;
    }
    record->m_pData = memory;
    return 0;
}

int16_t QanZTccb::LockBlockRead(QanZTccbPixelBlock* record, int32_t column, int32_t row)
{
    if (!record)
        return -1;
    QanZSemaphoreX::ScopedExLock lock(&m_TccbLock, QANZ_HERE);
    record->m_Column = column;
    record->m_Row = row;
    record->m_ForWriting = false;
    record->m_FromFill = false;
    record->m_Block = -1;
    record->m_pData = nullptr;
    if (!m_pSection)
        return kErrTccbNoMemory;
    SectionLock sectionLock(m_pSection);
    int32_t block = -1;
    if (column != kFillBlockCoordinate || row != kFillBlockCoordinate)
        block = GetBlock(column, row);
    if (block < 0) {
        block = m_FillBlock;
        record->m_FromFill = true;
    }
    uint8_t* memory = m_pSection->GetBlockForRead(block);
    if (!memory)
        return kErrTccbNoMemory;
    record->m_Block = block;
    record->m_pData = memory;
    return 0;
}

int16_t QanZTccb::UnlockBlock(QanZTccbPixelBlock* record, bool modified)
{
    if (!record)
        return kErrTccbNotLocked;
    QanZSemaphoreX::ScopedExLock lock(&m_TccbLock, QANZ_HERE);
    if (!record->m_pData || record->m_Block < 0 || !m_pSection)
        return kErrTccbNotLocked;
    SectionLock sectionLock(m_pSection);
    int16_t result = 0;
    if (record->m_ForWriting) {
        const int32_t old = record->m_Block;
        bool keep = modified;
        // A first write to an empty position needs its table entry: made before
        // the write-back, which cannot be undone once the store has moved the
        // reference over to a new block.
        if (keep && record->m_FromFill && GetBlock(record->m_Column, record->m_Row) < 0) {
            const int16_t grown = SetBlock(record->m_Column, record->m_Row, -1);
            if (grown != 0) {
                result = grown;
                keep = false;
            }
        }
        int32_t block = old;
        const int16_t written = m_pSection->WriteBackBlock(&block, record->m_pData, keep);
        if (written != 0) {
            if (result == 0)
                result = written;
            block = old;
            // The store's write lock must end in any case.
            if (keep)
                m_pSection->WriteBackBlock(&block, record->m_pData, false);
            block = old;
        }
        // The reference LockBlock took on the fill block goes unless the store
        // moved it to the new block.
        if (record->m_FromFill && block == old)
            m_pSection->FreeBlock(old);
        if (block != old)
            SetBlock(record->m_Column, record->m_Row, block);
    } else {
        result = m_pSection->ReleaseBlock(record->m_Block);
    }
    record->m_Block = -1;
    record->m_pData = nullptr;
    return result;
}

int32_t QanZTccb::GetBlockId(int32_t column, int32_t row)
{
    QanZSemaphoreX::ScopedExLock lock(&m_TccbLock, QANZ_HERE);
    SectionLock sectionLock(m_pSection);
    const int32_t block = GetBlock(column, row);
    return block >= 0 ? block : m_FillBlock;
}

int32_t QanZTccb::GetBlockColumn(int32_t x) const
{
    return static_cast<int32_t>(FloorDiv(x, m_BlockWidth > 0 ? m_BlockWidth : 1));
}

int32_t QanZTccb::GetBlockRow(int32_t y) const
{
    return static_cast<int32_t>(FloorDiv(y, m_BlockHeight > 0 ? m_BlockHeight : 1));
}

QanZRect QanZTccb::GetBlockRect(const QanZRect& rect) const
{
    const int64_t w = m_BlockWidth > 0 ? m_BlockWidth : 1;
    const int64_t h = m_BlockHeight > 0 ? m_BlockHeight : 1;
    return QanZRect(Clamp32(FloorDiv(rect.left, w)), Clamp32(FloorDiv(rect.top, h)),
                    Clamp32(FloorDiv(static_cast<int64_t>(rect.right) - 1, w) + 1),
                    Clamp32(FloorDiv(static_cast<int64_t>(rect.bottom) - 1, h) + 1));
}

QanZRect QanZTccb::GetInnerBlockRect(const QanZRect& rect) const
{
    const int64_t w = m_BlockWidth > 0 ? m_BlockWidth : 1;
    const int64_t h = m_BlockHeight > 0 ? m_BlockHeight : 1;
    return QanZRect(Clamp32(CeilDiv(rect.left, w)), Clamp32(CeilDiv(rect.top, h)), Clamp32(FloorDiv(rect.right, w)),
                    Clamp32(FloorDiv(rect.bottom, h)));
}

// --- Pixels -------------------------------------------------------------------------------

int16_t QanZTccb::PutPixel(int32_t x, int32_t y, const void* pixel)
{
    if (!pixel)
        return -1;
    QanZTccbPixelBlock record;
    const int32_t column = GetBlockColumn(x);
    const int32_t row = GetBlockRow(y);
    const int16_t locked = LockBlock(&record, column, row, false);
    if (locked != 0)
        return locked;
    const size_t offset = (static_cast<size_t>(y - BlockTop(row)) * static_cast<size_t>(m_BlockWidth) +
                           static_cast<size_t>(x - BlockLeft(column))) *
                          static_cast<size_t>(m_PixelSize);
    const bool changed =
        CopyIfDifferent(record.m_pData + offset, static_cast<const uint8_t*>(pixel), static_cast<size_t>(m_PixelSize));
    ExtendImageRect(x, y);
    return UnlockBlock(&record, changed);
}

int16_t QanZTccb::GetPixel(int32_t x, int32_t y, void* pixel)
{
    if (!pixel)
        return -1;
    QanZTccbPixelBlock record;
    const int32_t column = GetBlockColumn(x);
    const int32_t row = GetBlockRow(y);
    const int16_t locked = LockBlockRead(&record, column, row);
    if (locked != 0)
        return locked;
    const size_t offset = (static_cast<size_t>(y - BlockTop(row)) * static_cast<size_t>(m_BlockWidth) +
                           static_cast<size_t>(x - BlockLeft(column))) *
                          static_cast<size_t>(m_PixelSize);
    std::memcpy(pixel, record.m_pData + offset, static_cast<size_t>(m_PixelSize));
    return UnlockBlock(&record, false);
}

int16_t QanZTccb::PutPixels(const QanZPoint* points, int32_t count, const void* pixels)
{
    if (!points || !pixels)
        return count > 0 ? -1 : 0;
    const auto* p = static_cast<const uint8_t*>(pixels);
    for (int32_t i = 0; i < count; ++i, p += m_PixelSize)
        PutPixel(points[i].x, points[i].y, p);
    return 0;
}

int16_t QanZTccb::GetPixels(const QanZPoint* points, int32_t count, void* pixels)
{
    if (!points || !pixels)
        return count > 0 ? -1 : 0;
    auto* p = static_cast<uint8_t*>(pixels);
    for (int32_t i = 0; i < count; ++i, p += m_PixelSize)
        GetPixel(points[i].x, points[i].y, p);
    return 0;
}

namespace {

// One block's share of a rectangle copy between a TCCB and a caller's plane: the
// pixels of the TCCB rectangle inside the block whose buffer position lies in
// the buffer. Coordinates are 64-bit; a block's edge may lie beyond 32 bits.
struct Piece {
    int64_t left, top, right, bottom; // TCCB pixels
    bool wholeBlock;                  // the TCCB rectangle covers the block
};

Piece CutPiece(int64_t blockLeft, int64_t blockTop, int64_t w, int64_t h, const QanZRect& t, const QanZRect& s,
               int32_t bufferWidth, int32_t bufferHeight)
{
    Piece p{};
    p.left = std::max<int64_t>(blockLeft, t.left);
    p.top = std::max<int64_t>(blockTop, t.top);
    p.right = std::min<int64_t>(blockLeft + w, t.right);
    p.bottom = std::min<int64_t>(blockTop + h, t.bottom);
    p.wholeBlock = p.left == blockLeft && p.top == blockTop && p.right == blockLeft + w && p.bottom == blockTop + h;
    // Buffer x = x - t.left + s.left must lie in 0..bufferWidth-1.
    const int64_t dx = static_cast<int64_t>(s.left) - t.left;
    const int64_t dy = static_cast<int64_t>(s.top) - t.top;
    p.left = std::max(p.left, -dx);
    p.top = std::max(p.top, -dy);
    p.right = std::min(p.right, static_cast<int64_t>(bufferWidth) - dx);
    p.bottom = std::min(p.bottom, static_cast<int64_t>(bufferHeight) - dy);
    return p;
}

bool SameSize(const QanZRect& a, const QanZRect& b)
{
    return static_cast<int64_t>(a.right) - a.left == static_cast<int64_t>(b.right) - b.left &&
           static_cast<int64_t>(a.bottom) - a.top == static_cast<int64_t>(b.bottom) - b.top;
}

} // namespace

int16_t QanZTccb::WriteRect(const QanZRect& tccbRect, const QanZRect& bufferRect, const void* buffer,
                            int32_t bufferWidth, int32_t bufferHeight)
{
    if (!SameSize(tccbRect, bufferRect))
        return kErrTccbRectSize;
    // The plane holds 4-byte pixels: any other TCCB pixel size would copy past
    // the block or the buffer.
    if (m_PixelSize != kPixelBytesBGRA32)
        return kErrTccbPixelSize;
    if (!buffer)
        return -1;
    const QanZRect blocks = GetBlockRect(tccbRect);
    const auto* src = static_cast<const uint8_t*>(buffer);
    const size_t pixel = static_cast<size_t>(m_PixelSize);
    const size_t pitch = static_cast<size_t>(m_BlockWidth) * pixel;
    const size_t bufferPitch = static_cast<size_t>(std::max(bufferWidth, 0)) * pixel;
    const int64_t dx = static_cast<int64_t>(bufferRect.left) - tccbRect.left;
    const int64_t dy = static_cast<int64_t>(bufferRect.top) - tccbRect.top;
    bool wrote = false;
    for (int64_t r = blocks.top; r < blocks.bottom; ++r) {
        for (int64_t c = blocks.left; c < blocks.right; ++c) {
            const int64_t bl = BlockLeft(static_cast<int32_t>(c));
            const int64_t bt = BlockTop(static_cast<int32_t>(r));
            const Piece p =
                CutPiece(bl, bt, m_BlockWidth, m_BlockHeight, tccbRect, bufferRect, bufferWidth, bufferHeight);
            QanZTccbPixelBlock record;
            const int16_t locked = LockBlock(&record, static_cast<int32_t>(c), static_cast<int32_t>(r), p.wholeBlock);
            if (locked != 0)
                return locked;
            for (int64_t y = p.top; y < p.bottom && p.left < p.right; ++y) {
                uint8_t* to =
                    record.m_pData + static_cast<size_t>(y - bt) * pitch + static_cast<size_t>(p.left - bl) * pixel;
                const uint8_t* from =
                    src + static_cast<size_t>(y + dy) * bufferPitch + static_cast<size_t>(p.left + dx) * pixel;
                std::memcpy(to, from, static_cast<size_t>(p.right - p.left) * pixel);
            }
            const int16_t unlocked = UnlockBlock(&record, true);
            if (unlocked != 0)
                return unlocked;
            wrote = true;
        }
    }
    if (wrote)
        ExtendImageRect(tccbRect);
    return 0;
}

int16_t QanZTccb::ReadRect(const QanZRect& tccbRect, const QanZRect& bufferRect, void* buffer, int32_t bufferWidth,
                           int32_t bufferHeight)
{
    if (!SameSize(tccbRect, bufferRect))
        return kErrTccbRectSize;
    if (m_PixelSize != kPixelBytesBGRA32 && m_PixelSize != kPixelBytesBGRA64)
        return kErrTccbPixelSize;
    if (!buffer)
        return -1;
    const QanZRect blocks = GetBlockRect(tccbRect);
    auto* dst = static_cast<uint8_t*>(buffer);
    const size_t pixel = static_cast<size_t>(m_PixelSize);
    const size_t pitch = static_cast<size_t>(m_BlockWidth) * pixel;
    const size_t bufferPitch = static_cast<size_t>(std::max(bufferWidth, 0)) * pixel;
    const int64_t dx = static_cast<int64_t>(bufferRect.left) - tccbRect.left;
    const int64_t dy = static_cast<int64_t>(bufferRect.top) - tccbRect.top;
    for (int64_t r = blocks.top; r < blocks.bottom; ++r) {
        for (int64_t c = blocks.left; c < blocks.right; ++c) {
            const int64_t bl = BlockLeft(static_cast<int32_t>(c));
            const int64_t bt = BlockTop(static_cast<int32_t>(r));
            const Piece p =
                CutPiece(bl, bt, m_BlockWidth, m_BlockHeight, tccbRect, bufferRect, bufferWidth, bufferHeight);
            if (p.left >= p.right || p.top >= p.bottom)
                continue;
            QanZTccbPixelBlock record;
            const int16_t locked = LockBlockRead(&record, static_cast<int32_t>(c), static_cast<int32_t>(r));
            if (locked != 0)
                return locked;
            for (int64_t y = p.top; y < p.bottom; ++y) {
                const uint8_t* from =
                    record.m_pData + static_cast<size_t>(y - bt) * pitch + static_cast<size_t>(p.left - bl) * pixel;
                uint8_t* to =
                    dst + static_cast<size_t>(y + dy) * bufferPitch + static_cast<size_t>(p.left + dx) * pixel;
                std::memcpy(to, from, static_cast<size_t>(p.right - p.left) * pixel);
            }
            UnlockBlock(&record, false);
        }
    }
    return 0;
}

// --- Image rectangle ---------------------------------------------------------------------

void QanZTccb::ExtendImageRect(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    QanZSemaphoreX::ScopedExLock lock(&m_TccbLock, QANZ_HERE);
    SectionLock sectionLock(m_pSection);
    m_ImageRect.left = std::min(m_ImageRect.left, left);
    m_ImageRect.top = std::min(m_ImageRect.top, top);
    m_ImageRect.right = std::max(m_ImageRect.right, right);
    m_ImageRect.bottom = std::max(m_ImageRect.bottom, bottom);
}

void QanZTccb::ExtendImageRect(const QanZRect& rect)
{
    ExtendImageRect(rect.left, rect.top, rect.right, rect.bottom);
}

void QanZTccb::ExtendImageRect(int32_t x, int32_t y)
{
    // The pixel at the largest coordinate cannot be covered exclusively in 32 bits.
    ExtendImageRect(x, y, Clamp32(static_cast<int64_t>(x) + 1), Clamp32(static_cast<int64_t>(y) + 1));
}

QanZRect* QanZTccb::GetImageRect(QanZRect* out)
{
    QanZSemaphoreX::ScopedExLock lock(&m_TccbLock, QANZ_HERE);
    const QanZRect& r = m_ImageRect;
    *out = (r.right < r.left || r.bottom < r.top) ? QanZRect() : r;
    return out;
}

const char* QanZTccb::GetName()
{
    return m_Name.IsEmpty() ? nullptr : m_Name.GetText();
}

void QanZTccb::SetName(const char* name)
{
    m_Name = (name && *name) ? name : "";
}

void QanZTccb::SetReleaseCallback(ReleaseCallback callback, void* userData)
{
    QanZSemaphoreX::ScopedExLock lock(&m_TccbLock, QANZ_HERE);
    SectionLock sectionLock(m_pSection);
    m_pfnRelease = callback;
    m_pReleaseUserData = callback ? userData : nullptr;
}

// --- Reservation and clean marks ---------------------------------------------------------

int16_t QanZTccb::PrepareWrite(const QanZRect& rect, int32_t pixelSize)
{
    QanZSemaphoreX::ScopedExLock lock(&m_TccbLock, QANZ_HERE);
    return m_pSection ? m_pSection->ReserveForRect(rect, pixelSize) : -1;
}

int16_t QanZTccb::ReserveBlocks(int64_t blockCount)
{
    QanZSemaphoreX::ScopedExLock lock(&m_TccbLock, QANZ_HERE);
    return m_pSection ? m_pSection->ReserveBlocks(blockCount) : -1;
}

int16_t QanZTccb::MarkBlocksClean(const QanZRect* rect, bool partial)
{
    QanZSemaphoreX::ScopedExLock lock(&m_TccbLock, QANZ_HERE);
    if (!m_pSection)
        return 0;
    SectionLock sectionLock(m_pSection);
    if (!m_pSection->HasStore())
        return 0;
    QanZRect area;
    if (rect)
        area = *rect;
    else
        GetImageRect(&area);
    const QanZRect blocks = partial ? GetBlockRect(area) : GetInnerBlockRect(area);
    // Walked over the table: the rectangle may be far larger than what is held.
    for (size_t ri = 0; ri < m_Rows.size(); ++ri) {
        const int64_t r = m_FirstRow + static_cast<int64_t>(ri);
        if (r < blocks.top || r >= blocks.bottom)
            continue;
        const QanZTccbBlockRow& row = m_Rows[ri];
        for (size_t ci = 0; ci < row.m_Blocks.size(); ++ci) {
            const int64_t c = row.m_FirstColumn + static_cast<int64_t>(ci);
            if (c >= blocks.left && c < blocks.right && row.m_Blocks[ci] >= 0)
                m_pSection->MarkBlockClean(row.m_Blocks[ci]);
        }
    }
    return 0;
}

bool QanZTccb::IsBlockOpaque(const void* data, int32_t width, int32_t height)
{
    return AllAlpha(data, width, height, 255);
}

bool QanZTccb::IsBlockTransparent(const void* data, int32_t width, int32_t height)
{
    return AllAlpha(data, width, height, 0);
}
