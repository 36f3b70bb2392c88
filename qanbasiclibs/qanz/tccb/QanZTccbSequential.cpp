#include "qanbasiclibs/qanz/tccb/QanZTccbSequential.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "qanbasiclibs/qanz/core/QanZPixelRow.h"
#include "qanbasiclibs/qanz/core/QanZResultCodes.h"
#include "qanbasiclibs/qanz/core/QanZTypes.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"

namespace {

_QANZPIXEL32* Pixels32(uint8_t* p)
{
    return reinterpret_cast<_QANZPIXEL32*>(p);
}

const _QANZPIXEL32* Pixels32(const uint8_t* p)
{
    return reinterpret_cast<const _QANZPIXEL32*>(p);
}

// Floor quotient for a positive divisor.
int64_t FloorDiv(int64_t a, int64_t b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

} // namespace

// --- Opening and closing on the TCCB ------------------------------------------------------

QanZTccbSequential* QanZTccb::OpenSequential(const QanZRect& rect, bool write, uint8_t optimizeMode, bool compare,
                                             int32_t writeOperation, const void* pattern, QanZLookUpTable* converter)
{
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        return nullptr;
    // The look-up-table blend of operation 85 needs the compositing tables of the
    // colour layer, which this container does not have: the writer is refused
    // rather than writing something else.
    if (write && writeOperation == QanZTccbSequential::kOpConvert)
        return nullptr;
    if (write)
        PrepareWrite(rect, GetPixelSize());
    return new (std::nothrow)
        QanZTccbSequential(this, rect, write, optimizeMode, compare, writeOperation, pattern, converter);
}

int16_t QanZTccb::CloseSequential(QanZTccbSequential* sequential)
{
    if (!sequential)
        return 0;
    const int16_t result = sequential->Close();
    delete sequential;
    return result;
}

// --- The row object --------------------------------------------------------------------------

QanZTccbSequential::QanZTccbSequential(QanZTccb* tccb, const QanZRect& rect, bool write, uint8_t optimizeMode,
                                       bool compare, int32_t writeOperation, const void* pattern,
                                       QanZLookUpTable* converter)
    : m_pTccb(tccb), m_Rect(rect), m_Write(write), m_OptimizeMode(optimizeMode), m_Compare(compare),
      m_WriteOperation(writeOperation), m_pConverter(converter)
{
    if (pattern)
        std::memcpy(m_Pattern, pattern, sizeof m_Pattern);
    m_BlockRect = tccb->GetBlockRect(rect);
    m_BlockWidth = tccb->GetBlockWidth();
    m_BlockHeight = tccb->GetBlockHeight();
    m_PixelSize = tccb->GetPixelSize();
    m_AlignedLeft = static_cast<int64_t>(m_BlockRect.left) * m_BlockWidth;
    m_AlignedTop = static_cast<int64_t>(m_BlockRect.top) * m_BlockHeight;
    m_AlignedRight = static_cast<int64_t>(m_BlockRect.right) * m_BlockWidth;
    m_AlignedBottom = static_cast<int64_t>(m_BlockRect.bottom) * m_BlockHeight;
    m_Width = rect.right - rect.left;
    const int64_t stripWidth = m_AlignedRight - m_AlignedLeft;
    // A strip wider than the int range cannot be allocated; AllocStrip refuses it.
    m_StripWidth = stripWidth <= std::numeric_limits<int32_t>::max() ? static_cast<int32_t>(stripWidth) : 0;
    m_LeftOffset = static_cast<int32_t>(rect.left - m_AlignedLeft);
}

QanZTccbSequential::~QanZTccbSequential()
{
    Close();
}

bool QanZTccbSequential::AllocStrip()
{
    if (m_Strip)
        return true;
    if (m_StripWidth <= 0 || m_PixelSize <= 0 || m_BlockHeight <= 0)
        return false;
    const uint64_t bytes = static_cast<uint64_t>(m_StripWidth) * static_cast<uint64_t>(m_PixelSize) *
                           static_cast<uint64_t>(m_BlockHeight);
    if (bytes > std::numeric_limits<size_t>::max() / 2)
        return false;
    // Zeroed: a writer's strip rows that no row was given for hold no stray bytes.
    m_Strip.reset(new (std::nothrow) uint8_t[static_cast<size_t>(bytes)]());
    if (!m_Strip)
        return false;
    if (m_Write) {
        try {
            m_RowPresent.assign(static_cast<size_t>(m_BlockHeight), false);
        } catch (const std::bad_alloc&) {
            m_Strip.reset();
            return false;
        }
    }
    return true;
}

// --- Reading -------------------------------------------------------------------------------

int16_t QanZTccbSequential::FillStrip(int64_t y)
{
    const int32_t row = m_pTccb->GetBlockRow(static_cast<int32_t>(y));
    m_StripTop = static_cast<int64_t>(row) * m_BlockHeight;
    const size_t blockRowBytes = static_cast<size_t>(m_BlockWidth) * m_PixelSize;
    const size_t stripRowBytes = StripRowBytes();
    for (int32_t column = m_BlockRect.left; column < m_BlockRect.right; ++column) {
        QanZTccbPixelBlock record;
        int16_t result = m_pTccb->LockBlockRead(&record, column, row);
        if (result != 0)
            return result;
        uint8_t* to = m_Strip.get() + static_cast<size_t>(column - m_BlockRect.left) * blockRowBytes;
        for (int32_t r = 0; r < m_BlockHeight; ++r)
            std::memcpy(to + r * stripRowBytes, record.m_pData + r * blockRowBytes, blockRowBytes);
        result = m_pTccb->UnlockBlock(&record, false);
        if (result != 0)
            return result;
    }
    return 0;
}

const uint8_t* QanZTccbSequential::ReadLine()
{
    if (m_Write || !m_pTccb || m_RowsDone >= m_Rect.bottom - m_Rect.top)
        return nullptr;
    const int64_t y = static_cast<int64_t>(m_Rect.top) + m_RowsDone;
    const bool first = !m_Strip;
    if (first && !AllocStrip())
        return nullptr;
    if (first || y < m_StripTop || y >= m_StripTop + m_BlockHeight) {
        if (FillStrip(y) != 0) {
            // The strip is read again on the next call.
            m_StripTop = std::numeric_limits<int64_t>::min() / 2;
            return nullptr;
        }
    }
    ++m_RowsDone;
    return m_Strip.get() + static_cast<size_t>(y - m_StripTop) * StripRowBytes() +
           static_cast<size_t>(m_LeftOffset) * m_PixelSize;
}

int32_t QanZTccbSequential::SkipLines(int32_t n)
{
    const int32_t left = m_Rect.bottom - m_Rect.top - m_RowsDone;
    const int32_t k = std::clamp(n, 0, std::max(left, 0));
    m_RowsDone += k;
    return k;
}

// --- Writing ---------------------------------------------------------------------------------

bool QanZTccbSequential::Apply(uint8_t* destination, const uint8_t* source, int32_t n) const
{
    const bool rgba = m_PixelSize == 4;
    switch (m_WriteOperation) {
    case kOpColors:
        return rgba && QanZCopyPixel32ColorsIfDifferent(Pixels32(destination), Pixels32(source), n);
    case kOpFillColors:
        if (!rgba)
            return false;
        QanZFillPixel32Colors(Pixels32(destination),
                              m_Pattern[0] | (uint32_t{m_Pattern[1]} << 8) | (uint32_t{m_Pattern[2]} << 16), n);
        return true;
    case kOpAlpha:
        return rgba && QanZCopyPixel32ByteIfDifferent(destination + 3, source + 3, n);
    case kOpBlendOver:
        if (!rgba)
            return false;
        QanZBlendPixel32Over(Pixels32(source), Pixels32(destination), n);
        return true;
    case kOpFillAlpha:
        if (!rgba)
            return false;
        for (int32_t i = 0; i < n; ++i)
            destination[4 * i + 3] = m_Pattern[3];
        return true;
    case kOpFill:
        if (!rgba)
            return false;
        for (int32_t i = 0; i < n; ++i)
            std::memcpy(destination + 4 * i, m_Pattern, 4);
        return true;
    case kOpMultiplyAlpha: {
        if (!rgba)
            return false;
        bool changed = false;
        for (int32_t i = 0; i < n; ++i) {
            const uint32_t a = source[4 * i + 3];
            if (a != 255) {
                destination[4 * i + 3] = static_cast<uint8_t>(a * destination[4 * i + 3] / 255);
                changed = true;
            }
        }
        return changed;
    }
    case kOpConvert:
        // Refused at open; nothing is written.
        return false;
    default:
        return QanZCopyBytesIfDifferent(destination, source, n * m_PixelSize);
    }
}

int16_t QanZTccbSequential::WriteStripRows(int64_t from, int64_t to)
{
    if (to <= from)
        return 0;
    const int32_t row = m_pTccb->GetBlockRow(static_cast<int32_t>(m_StripTop));
    int16_t result = m_pTccb->ReserveBlocks(m_BlockRect.right - m_BlockRect.left);
    if (result != 0)
        return result;
    const size_t blockRowBytes = static_cast<size_t>(m_BlockWidth) * m_PixelSize;
    const size_t stripRowBytes = StripRowBytes();
    const int32_t first = static_cast<int32_t>(from - m_StripTop);
    const int32_t last = static_cast<int32_t>(to - m_StripTop);
    bool allRows = first == 0 && last == m_BlockHeight;
    for (int32_t g = first; g < last && allRows; ++g)
        allRows = m_RowPresent[static_cast<size_t>(g)];
    for (int32_t i = 0; i < m_BlockRect.right - m_BlockRect.left; ++i) {
        const int64_t column = static_cast<int64_t>(m_BlockRect.left) + i;
        const int32_t f = i == 0 ? m_LeftOffset : 0;
        const int64_t n64 = std::min<int64_t>(m_Rect.right - column * m_BlockWidth - f, m_BlockWidth - f);
        if (n64 < 1)
            break;
        const int32_t n = static_cast<int32_t>(n64);
        const uint8_t* source = m_Strip.get() + (static_cast<size_t>(i) * m_BlockWidth + f) * m_PixelSize;
        QanZTccbPixelBlock record;
        bool modified = false;
        if (n == m_BlockWidth && allRows && !m_Compare && m_WriteOperation == kOpCopy) {
            // The whole block is overwritten: the store need not copy or load it.
            result = m_pTccb->LockBlock(&record, static_cast<int32_t>(column), row, true);
            if (result != 0)
                return result;
            for (int32_t g = 0; g < m_BlockHeight; ++g)
                std::memcpy(record.m_pData + g * blockRowBytes, source + g * stripRowBytes, blockRowBytes);
            modified = true;
        } else {
            result = m_pTccb->LockBlock(&record, static_cast<int32_t>(column), row, false);
            if (result != 0)
                return result;
            for (int32_t g = first; g < last; ++g) {
                if (!m_RowPresent[static_cast<size_t>(g)])
                    continue;
                if (Apply(record.m_pData + g * blockRowBytes + static_cast<size_t>(f) * m_PixelSize,
                          source + g * stripRowBytes, n))
                    modified = true;
            }
        }
        result = m_pTccb->UnlockBlock(&record, modified);
        if (result != 0)
            return result;
    }
    return 0;
}

int16_t QanZTccbSequential::Optimize(const QanZRect& rect)
{
    if (m_OptimizeMode != 1 && m_OptimizeMode != 2)
        return 0;
    return m_pTccb->OptimizeRect(rect, m_OptimizeMode == 2, nullptr);
}

int16_t QanZTccbSequential::Flush()
{
    if (!m_Write || !m_Strip)
        return 0;
    const int64_t stripEnd = m_StripTop + m_BlockHeight;
    const int64_t to = std::min<int64_t>(static_cast<int64_t>(m_Rect.top) + m_RowsDone, stripEnd);
    const int64_t from = m_FlushedTo;
    const int16_t result = WriteStripRows(from, to);
    if (result != 0 && m_Error == 0)
        m_Error = result;
    if (to > from)
        m_FlushedTo = to;
    if (to > from && m_OptimizeMode != 0) {
        // The block row just written.
        const int64_t top = m_StripTop;
        if (m_AlignedLeft >= std::numeric_limits<int32_t>::min() &&
            m_AlignedRight <= std::numeric_limits<int32_t>::max() && top + m_BlockHeight <= std::numeric_limits<int32_t>::max())
            Optimize(QanZRect(static_cast<int32_t>(m_AlignedLeft), static_cast<int32_t>(top),
                              static_cast<int32_t>(m_AlignedRight), static_cast<int32_t>(top + m_BlockHeight)));
    }
    if (to >= stripEnd) {
        m_StripTop = stripEnd;
        m_FlushedTo = m_StripTop;
        std::fill(m_RowPresent.begin(), m_RowPresent.end(), false);
    }
    return result;
}

int16_t QanZTccbSequential::WriteLine(const void* row)
{
    if (!m_Write)
        return kErrTccbNotWriter;
    if (m_Closed || m_RowsDone >= m_Rect.bottom - m_Rect.top)
        return -1;
    const int64_t y = static_cast<int64_t>(m_Rect.top) + m_RowsDone;
    if (!m_Strip) {
        if (!AllocStrip())
            return kErrNoMemory;
        m_StripTop = FloorDiv(y, m_BlockHeight) * m_BlockHeight;
        m_FlushedTo = y;
    }
    m_pTccb->ExtendImageRect(m_Rect.left, static_cast<int32_t>(y));
    m_pTccb->ExtendImageRect(m_Rect.right - 1, static_cast<int32_t>(y));
    int16_t result = 0;
    if (y >= m_StripTop + m_BlockHeight) {
        result = Flush();
        // Skipped rows may have passed more than one strip.
        m_StripTop = FloorDiv(y, m_BlockHeight) * m_BlockHeight;
        m_FlushedTo = y;
        std::fill(m_RowPresent.begin(), m_RowPresent.end(), false);
    }
    ++m_RowsDone;
    const size_t g = static_cast<size_t>(y - m_StripTop);
    m_RowPresent[g] = true;
    if (row)
        std::memcpy(m_Strip.get() + g * StripRowBytes() + static_cast<size_t>(m_LeftOffset) * m_PixelSize, row,
                    static_cast<size_t>(m_Width) * m_PixelSize);
    return result;
}

int16_t QanZTccbSequential::Close()
{
    if (m_Closed)
        return m_Error;
    m_Closed = true;
    if (m_Write && m_Strip) {
        Flush();
        Optimize(m_Rect);
    }
    m_Strip.reset();
    m_RowPresent.clear();
    return m_Error;
}
