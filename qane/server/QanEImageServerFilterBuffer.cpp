#include "qane/server/QanEImageServerFilterBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "qane/server/QanEExactDivider.h"
#include "qanbasiclibs/qanz/core/QanZProgress.h"
#include "qanbasiclibs/qanz/math/QanZFilterObject.h"
#include "qanbasiclibs/qany/debug/QanYPerformanceProfiler.h"

namespace {

int32_t FloorDiv(int32_t a, int32_t b)
{
    const int32_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

int32_t FloorMod(int32_t a, int32_t b)
{
    return a - FloorDiv(a, b) * b;
}

int32_t CeilDiv(int32_t a, int32_t b)
{
    return -FloorDiv(-a, b);
}

} // namespace

QanEImageServerFilterBuffer::~QanEImageServerFilterBuffer()
{
    if (m_bOpen)
        CloseSequentialRead();
}

// --- Settings ------------------------------------------------------------------------

void QanEImageServerFilterBuffer::FillPixels(void* dst, const void* pixel, int32_t count, int32_t pixelBytes)
{
    uint8_t* out = static_cast<uint8_t*>(dst);
    for (int32_t i = 0; i < count; ++i, out += pixelBytes)
        std::memcpy(out, pixel, static_cast<size_t>(pixelBytes));
}

void QanEImageServerFilterBuffer::CopyPixels(void* dst, const void* src, int32_t count, int32_t pixelBytes)
{
    std::memmove(dst, src, static_cast<size_t>(count) * pixelBytes);
}

int16_t QanEImageServerFilterBuffer::SetFillPixel(const void* pixel)
{
    const int32_t bpp = Bpp();
    if (!pixel || bpp <= 0) {
        m_FillPixel.DeleteFunc();
        return 0;
    }
    if (m_FillPixel.Alloc(bpp, true))
        std::memcpy(m_FillPixel.GetData(), pixel, static_cast<size_t>(bpp));
    return 0;
}

const void* QanEImageServerFilterBuffer::GetFillPixel()
{
    return m_FillPixel.GetData();
}

int16_t QanEImageServerFilterBuffer::SetBorderPeriod(int32_t period)
{
    if (period < 2 || period > kMaxBorderPeriod)
        return -1;
    m_nBorderPeriod = period;
    return 0;
}

int32_t QanEImageServerFilterBuffer::KeepCount() const
{
    return PeriodColumnsOf(m_rcClipped.bottom - m_rcClipped.top);
}

int16_t QanEImageServerFilterBuffer::SetNeighborhood(int32_t rx, int32_t ry, int32_t spare)
{
    if (rx < 0 || ry < 0)
        return -1;
    m_nReqRx = rx;
    m_nReqRy = ry;
    m_nRx = std::max(rx, 1);
    m_nRy = std::max(ry, 1);
    m_nSpare = spare;
    m_bNeighborhoodSet = true;
    return 0;
}

int16_t QanEImageServerFilterBuffer::SetReducedImageScale(double scale)
{
    if (!(scale >= 1.0)) {
        m_bReduced = false;
        return -1;
    }
    m_Scale = scale;
    const double up = std::ceil(scale - 1e-10);
    m_nFactor = up >= std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                           : std::max(1, static_cast<int32_t>(up));
    m_bReduced = std::fabs(scale - 1.0) > 1e-10;
    return 0;
}

// --- Open and close ------------------------------------------------------------------

int16_t QanEImageServerFilterBuffer::FailOpen(int16_t result)
{
    m_bOpenRing = false;
    m_Ring.Clear(false);
    m_ReducedRing.Clear(false);
    FreeTables();
    m_pOpenProgress = nullptr;
    m_ObjectLock.ExUnlock();
    return QANE_REPORT(result, "QanEImageServerFilterBuffer::OpenSequentialRead");
}

int16_t QanEImageServerFilterBuffer::OpenSequentialRead(const QanZRect* area, QanZProgress* progress)
{
    m_ObjectLock.ExLock(QANZ_HERE);
    if (m_bOpen) {
        m_ObjectLock.ExUnlock();
        return QANE_REPORT(-1, "QanEImageServerFilterBuffer::OpenSequentialRead");
    }
    m_bSrcOpened = false;
    m_bOpenRing = false;
    m_bFillOnly = false;
    m_bPassThrough = false;
    m_bRingLocked = false;
    m_bReducedLocked = false;
    m_nReducedError = 0;
    if (!m_bNeighborhoodSet) {
        const int16_t result = QanEImageServerFilter::OpenSequentialRead(area, progress);
        if (result != 0) {
            m_ObjectLock.ExUnlock();
            return result;
        }
        m_bPassThrough = true;
        m_bOpen = true;
        return 0;
    }
    if (!m_pSrc)
        return FailOpen(-1);

    int32_t rx = std::max(m_nReqRx, 1);
    int32_t ry = std::max(m_nReqRy, 1);
    const int32_t f = m_bReduced ? m_nFactor : 1;
    if (m_bReduced) {
        m_nRx2 = CeilDiv(m_nReqRx, f) + m_nReducedMarginX;
        m_nRy2 = CeilDiv(m_nReqRy, f) + m_nReducedMarginY;
        rx = (m_nRx2 + 1) * f + f / 2 - 1;
        ry = (m_nRy2 + 1) * f + f / 2 - 1;
    }
    m_rcArea = ResolveArea(area, false);
    if (m_rcArea.IsEmpty())
        return FailOpen(-1);

    const QanZRect image = m_pSrc->GetImageRect();
    const int32_t imageW = image.right - image.left;
    const int32_t imageH = image.bottom - image.top;
    QanZRect previous(1, 1, 0, 0);
    for (;;) {
        m_rcExtended = QanZRect(m_rcArea.left - rx, m_rcArea.top - ry, m_rcArea.right + rx, m_rcArea.bottom + ry);
        QanZRect::Intersect(&m_rcClipped, m_rcExtended, image);
        if (m_rcClipped.IsEmpty()) {
            if (m_FillPixel.GetData()) {
                m_bFillOnly = true;
                m_rcClipped = m_rcExtended;
                break;
            }
            return FailOpen(progress && progress->IsCancelled() ? 1 : -1);
        }
        const int32_t w = m_rcClipped.right - m_rcClipped.left;
        const int32_t h = m_rcClipped.bottom - m_rcClipped.top;
        if (w >= 2 && h >= 2)
            break;
        const bool same = m_rcClipped.left == previous.left && m_rcClipped.top == previous.top &&
                          m_rcClipped.right == previous.right && m_rcClipped.bottom == previous.bottom;
        if (same && (imageW == 1 || imageH == 1))
            break;
        previous = m_rcClipped;
        if (w <= 1)
            ++rx;
        if (h <= 1)
            ++ry;
    }
    m_nRx = rx;
    m_nRy = ry;
    if (!m_bFillOnly) {
        SetRegionMargin(rx, ry);
        const int32_t w = m_rcClipped.right - m_rcClipped.left;
        const int32_t h = m_rcClipped.bottom - m_rcClipped.top;
        if (!(w > 1 || (w == 1 && imageW == 1)) || !(h > 1 || (h == 1 && imageH == 1)))
            return FailOpen(-1);
    }
    m_bFirstLine = true;

    m_nBpp = Bpp();
    if (m_nBpp <= 0)
        return FailOpen(-1);
    const int64_t extW = static_cast<int64_t>(m_rcExtended.right) - m_rcExtended.left;
    const int64_t lineBytes = (extW + 16) * m_nBpp + 32;
    const int64_t reducedBytes = ((extW + f - 1) / f + 16) * m_nBpp + 32;
    if (lineBytes > std::numeric_limits<int32_t>::max())
        return FailOpen(-1);
    m_nLineBytes = static_cast<size_t>(lineBytes);
    if (m_Ring.Init(2 * ry + 1 + f, static_cast<int32_t>(lineBytes), m_nSpare) != 0)
        return FailOpen(-1);
    m_RowTable.assign(static_cast<size_t>(2 * ry + 5), nullptr);
    if (m_bReduced) {
        if (m_ReducedRing.Init(2 * m_nRy2 + 2, static_cast<int32_t>(reducedBytes), m_nSpare) != 0)
            return FailOpen(-1);
        m_ReducedTable.assign(static_cast<size_t>(2 * m_nRy2 + 5), nullptr);
    }
    const int32_t keepCount = m_bFillOnly ? 2 : KeepCount();
    for (int32_t i = 0; i < keepCount; ++i) {
        for (QanZBufferINT8U* keep : {&m_KeepRows[i], keepCount > 2 ? &m_TailRows[i] : nullptr}) {
            if (!keep)
                continue;
            if (!keep->Alloc(static_cast<int32_t>(lineBytes), true))
                return FailOpen(-1);
            std::memset(keep->GetData(), 0, m_nLineBytes);
        }
    }
    m_bOpenRing = true;
    if (m_bFillOnly) {
        m_pOpenProgress = progress;
    } else {
        const int16_t result = QanEImageServerFilter::OpenSequentialRead(&m_rcClipped, progress);
        if (result != 0)
            return FailOpen(result);
        m_bSrcOpened = true;
    }
    m_nCurrentRow = m_rcArea.top;
    m_bOpen = true;
    return 0;
}

int16_t QanEImageServerFilterBuffer::CloseSequentialRead()
{
    if (!m_bOpen)
        return -1;
    int16_t result = 0;
    if (m_bPassThrough) {
        result = QanEImageServerFilter::CloseSequentialRead();
    } else {
        m_bRingLocked = false;
        m_bReducedLocked = false;
        if (m_bSrcOpened)
            result = QanEImageServerFilter::CloseSequentialRead();
        m_bOpenRing = false;
        m_Ring.Clear(false);
        m_ReducedRing.Clear(false);
        FreeTables();
        m_pOpenProgress = nullptr;
    }
    m_bOpen = false;
    m_bSrcOpened = false;
    m_bPassThrough = false;
    m_ObjectLock.ExUnlock();
    return result;
}

void QanEImageServerFilterBuffer::FreeTables()
{
    m_RowTable.clear();
    m_ShiftedTable.clear();
    m_Slots.clear();
    m_ReducedTable.clear();
    m_ReducedShiftedTable.clear();
    m_ReducedSlots.clear();
    for (auto& keep : m_KeepRows)
        keep.DeleteFunc();
    for (auto& tail : m_TailRows)
        tail.DeleteFunc();
}

// --- Rows ----------------------------------------------------------------------------

int32_t QanEImageServerFilterBuffer::MirrorRow(int32_t r) const
{
    const int32_t y0 = m_rcClipped.top;
    const int32_t y1 = m_rcClipped.bottom;
    if (r < y0)
        return std::min(y0 + ((y0 - r) & 1), y1 - 1);
    return std::max(y1 - 2 + ((r - y1) & 1), y0);
}

int16_t QanEImageServerFilterBuffer::ReadSourceRow(uint8_t* line, int32_t r)
{
    const int32_t bpp = m_nBpp;
    const int32_t extW = m_rcExtended.right - m_rcExtended.left;
    const int32_t left = m_rcClipped.left - m_rcExtended.left;
    const int32_t right = m_rcClipped.right - m_rcExtended.left;
    const int16_t result = QanEImageServerFilter::GetLine(line + static_cast<ptrdiff_t>(left) * bpp);
    if (result != 0)
        return result;
    if (const uint8_t* fill = m_FillPixel.GetData()) {
        FillPixels(line, fill, left, bpp);
        FillPixels(line + static_cast<ptrdiff_t>(right) * bpp, fill, extW - right, bpp);
    } else if (const int32_t p = PeriodColumnsOf(right - left); p > 2) {
        // Whole periods inward: the copied column has the same colour site.
        for (int32_t d = 1; d <= left; ++d)
            std::memcpy(line + static_cast<ptrdiff_t>(left - d) * bpp,
                        line + static_cast<ptrdiff_t>(left - d + p * ((d + p - 1) / p)) * bpp,
                        static_cast<size_t>(bpp));
        for (int32_t d = 1; d <= extW - right; ++d)
            std::memcpy(line + static_cast<ptrdiff_t>(right - 1 + d) * bpp,
                        line + static_cast<ptrdiff_t>(right - 1 + d - p * ((d + p - 1) / p)) * bpp,
                        static_cast<size_t>(bpp));
    } else {
        // A source one column wide repeats that column.
        const bool wide = right - left >= 2;
        for (int32_t d = 1; d <= left; ++d)
            std::memcpy(line + static_cast<ptrdiff_t>(left - d) * bpp,
                        line + static_cast<ptrdiff_t>(left + (wide ? d & 1 : 0)) * bpp, static_cast<size_t>(bpp));
        for (int32_t d = 1; d <= extW - right; ++d)
            std::memcpy(line + static_cast<ptrdiff_t>(right - 1 + d) * bpp,
                        line + static_cast<ptrdiff_t>(right - 1 - (wide ? d & 1 : 0)) * bpp,
                        static_cast<size_t>(bpp));
    }
    return FilteringAfterGetLineSrc(line + static_cast<ptrdiff_t>(m_nRx) * bpp, m_rcArea.right - m_rcArea.left,
                                    m_rcArea.left, r);
}

int16_t QanEImageServerFilterBuffer::MakeRow(uint8_t* line, int32_t r)
{
    const size_t bytes = static_cast<size_t>(m_rcExtended.right - m_rcExtended.left) * m_nBpp;
    const uint8_t* fill = m_FillPixel.GetData();
    if (m_bFillOnly) {
        if (!fill)
            return -1;
        FillPixels(line, fill, m_rcExtended.right - m_rcExtended.left, m_nBpp);
        return 0;
    }
    const int32_t y0 = m_rcClipped.top;
    const int32_t y1 = m_rcClipped.bottom;
    const int32_t p = KeepCount();
    if (r < y0 || r >= y1) {
        if (fill) {
            FillPixels(line, fill, m_rcExtended.right - m_rcExtended.left, m_nBpp);
            return 0;
        }
        const uint8_t* from;
        if (p > 2) {
            // Whole periods inward, from the first or the last rows read.
            const int32_t m = r < y0 ? r + p * ((y0 - r + p - 1) / p) : r - p * ((r - y1 + p) / p);
            from = m < y0 + p ? m_KeepRows[m - y0].GetData() : m_TailRows[(m - y0) % p].GetData();
        } else {
            const int32_t m = MirrorRow(r);
            from = m < y0 + 2 ? m_KeepRows[m - y0].GetData() : m_Ring.GetAt(-2);
        }
        if (!from)
            return -1;
        std::memcpy(line, from, bytes);
        return 0;
    }
    if (r < y0 + p) {
        std::memcpy(line, m_KeepRows[r - y0].GetData(), bytes);
        return 0;
    }
    const int16_t result = ReadSourceRow(line, r);
    if (result == 0 && p > 2 && r >= y1 - p)
        std::memcpy(m_TailRows[(r - y0) % p].GetData(), line, bytes);
    return result;
}

int16_t QanEImageServerFilterBuffer::FirstLine()
{
    static QanYPerformanceProfiler s_Profiler("QanEImageServerFilterBuffer::GetLine() : 最初のライン処理時間");
    QanYPerformanceProfilerScope scope(QanYPerformanceProfiler::IsProfiling() ? &s_Profiler : nullptr);
    m_nFirstOutputRow = m_nCurrentRow;
    m_nNextSrcRow = m_rcExtended.top;
    if (m_bFillOnly)
        return 0;
    const int32_t keep = std::min(KeepCount(), m_rcClipped.bottom - m_rcClipped.top);
    int16_t result = 0;
    for (int32_t i = 0; result == 0 && i < keep; ++i) {
        result = ReadSourceRow(m_KeepRows[i].GetData(), m_rcClipped.top + i);
        // A short area's last rows are also the rows the rows below repeat.
        if (result == 0 && KeepCount() > 2 && m_rcClipped.top + i >= m_rcClipped.bottom - KeepCount())
            std::memcpy(m_TailRows[i].GetData(), m_KeepRows[i].GetData(), m_nLineBytes);
    }
    if (result != 0)
        m_Ring.SetErrorCommunication(result);
    return result;
}

int16_t QanEImageServerFilterBuffer::AdvanceRing()
{
    while (m_nNextSrcRow <= m_nCurrentRow + m_nRy) {
        const int32_t r = m_nNextSrcRow;
        if (FloorMod(r, 16) == 0 && CheckCancel())
            return 1;
        uint8_t* line = nullptr;
        int16_t result = m_Ring.GetFreeLine(&line);
        if (result != 0)
            return result;
        result = MakeRow(line, r);
        if (result != 0) {
            // The ring keeps the code for every later user.
            m_Ring.PutLineUnordered(nullptr, result);
            return result;
        }
        m_Ring.PutLineUnordered(line, 0);
        ++m_nNextSrcRow;
    }
    return 0;
}

int16_t QanEImageServerFilterBuffer::GetLine(void* row)
{
    if (!m_bOpen)
        return -1;
    if (m_bPassThrough)
        return QanEImageServerFilter::GetLine(row);
    if (m_nRy < 1)
        return -1;
    const bool first = m_bFirstLine;
    const int32_t f = m_bReduced ? m_nFactor : 1;
    int16_t result = first ? FirstLine() : 0;
    if (result == 0 && (first || FloorMod(m_nCurrentRow, f) == 0)) {
        m_nLastAdvanceRow = m_nCurrentRow;
        if (!first) {
            m_Ring.Discard(std::min(m_nCurrentRow - m_nFirstOutputRow, f));
            if (m_bReduced)
                m_ReducedRing.Discard(1);
        }
        result = AdvanceRing();
        if (result == 0 && m_bReduced)
            result = MakeReducedRows(first);
    }
    if (result == 0)
        result = m_Ring.IsFilled(2 * m_nRy + 1);
    if (result == 0 && row) {
        const uint8_t* line = m_Ring.GetAt(m_nCurrentRow - m_nLastAdvanceRow + m_nRy);
        if (line)
            std::memcpy(row, line + static_cast<ptrdiff_t>(m_nRx) * m_nBpp,
                        static_cast<size_t>(m_rcArea.right - m_rcArea.left) * m_nBpp);
        else
            result = -1;
    }
    if (result == 0)
        ++m_nCurrentRow;
    m_bFirstLine = false;
    return result;
}

int16_t QanEImageServerFilterBuffer::FilteringAfterGetLineSrc(uint8_t*, int32_t, int32_t, int32_t)
{
    return 0;
}

int16_t QanEImageServerFilterBuffer::FilteringAfterGetReducedLine(uint8_t*, int32_t, int32_t, int32_t)
{
    return 0;
}

// --- Row-pointer tables --------------------------------------------------------------

int16_t QanEImageServerFilterBuffer::LockNeighborLines(bool useByteOffset, int32_t byteOffset)
{
    if (!m_bOpenRing)
        return -1;
    m_bRingLocked = false;
    const int32_t n = 2 * m_nRy + 1;
    const int16_t result = m_Ring.IsFilled(n);
    if (result != 0)
        return result;
    if (m_Ring.GetLines(m_RowTable.data() + 2, n, 0) != 0)
        return -1;
    const ptrdiff_t offset = useByteOffset ? byteOffset : static_cast<ptrdiff_t>(m_nRx) * m_nBpp;
    for (int32_t i = 2; i < n + 2; ++i)
        m_RowTable[static_cast<size_t>(i)] += offset;
    m_RowTable[0] = m_RowTable[1] = nullptr;
    m_RowTable[static_cast<size_t>(n) + 2] = m_RowTable[static_cast<size_t>(n) + 3] = nullptr;
    m_bRingLocked = true;
    return 0;
}

QanEImageServerFilterBuffer::RowTable QanEImageServerFilterBuffer::GetNeighborLine(int32_t dx, int32_t dy)
{
    if (!m_bRingLocked || dx < 0)
        return nullptr;
    const int32_t size = 2 * m_nRy + 5;
    const int32_t index = size / 2 + dy;
    if (index < 0 || index >= size)
        return nullptr;
    if (dx == 0)
        return m_RowTable.data() + index;
    m_ShiftedTable.resize(static_cast<size_t>(size));
    for (int32_t i = 0; i < size; ++i) {
        uint8_t* p = m_RowTable[static_cast<size_t>(i)];
        m_ShiftedTable[static_cast<size_t>(i)] = p ? p + static_cast<ptrdiff_t>(dx) * m_nBpp : nullptr;
    }
    return m_ShiftedTable.data() + index;
}

int16_t QanEImageServerFilterBuffer::UnlockNeighborLines()
{
    if (!m_bOpenRing)
        return -1;
    m_bRingLocked = false;
    m_ShiftedTable.clear();
    return 0;
}

int16_t QanEImageServerFilterBuffer::LockNeighborLines2()
{
    if (!m_bOpenRing || !m_bReduced)
        return -1;
    m_bReducedLocked = false;
    const int32_t n = 2 * m_nRy2 + 1;
    const int16_t result = m_ReducedRing.IsFilled(n);
    if (result != 0)
        return result;
    if (m_ReducedRing.GetLines(m_ReducedTable.data() + 2, n, 0) != 0)
        return -1;
    const ptrdiff_t offset = static_cast<ptrdiff_t>(m_nRx2) * m_nBpp;
    for (int32_t i = 2; i < n + 2; ++i)
        m_ReducedTable[static_cast<size_t>(i)] += offset;
    m_ReducedTable[0] = m_ReducedTable[1] = nullptr;
    m_ReducedTable[static_cast<size_t>(n) + 2] = m_ReducedTable[static_cast<size_t>(n) + 3] = nullptr;
    m_bReducedLocked = true;
    return 0;
}

QanEImageServerFilterBuffer::RowTable QanEImageServerFilterBuffer::GetNeighborLine2(int32_t dx)
{
    if (!m_bReducedLocked || dx < 0)
        return nullptr;
    const int32_t size = 2 * m_nRy2 + 5;
    if (dx == 0)
        return m_ReducedTable.data() + size / 2;
    m_ReducedShiftedTable.resize(static_cast<size_t>(size));
    for (int32_t i = 0; i < size; ++i) {
        uint8_t* p = m_ReducedTable[static_cast<size_t>(i)];
        m_ReducedShiftedTable[static_cast<size_t>(i)] = p ? p + static_cast<ptrdiff_t>(dx) * m_nBpp : nullptr;
    }
    return m_ReducedShiftedTable.data() + size / 2;
}

int16_t QanEImageServerFilterBuffer::UnlockNeighborLines2()
{
    if (!m_bOpenRing)
        return -1;
    m_bReducedLocked = false;
    m_ReducedShiftedTable.clear();
    return 0;
}

QanEImageServerFilterBuffer::RowTable QanEImageServerFilterBuffer::Snapshot(std::vector<uint8_t*>& slots,
                                                                            RowTable entry, int32_t radius,
                                                                            int32_t dy)
{
    const int32_t size = 2 * radius + 5;
    if (slots.empty())
        slots.assign(static_cast<size_t>(m_nSpare) * size, nullptr);
    const int32_t centre = size / 2;
    // Entry sits at table index centre + dy; copy the rows around it that exist.
    const int32_t at = centre + dy;
    uint8_t** slot = slots.data() + static_cast<size_t>(FloorMod(m_nCurrentRow, m_nSpare)) * size;
    for (int32_t k = 0; k < size; ++k) {
        const int32_t index = at + k - centre;
        slot[k] = index >= 0 && index < size ? entry[k - centre] : nullptr;
    }
    return slot + centre;
}

QanEImageServerFilterBuffer::RowTable QanEImageServerFilterBuffer::GetNeighborLinePointers(int32_t dx, int32_t dy)
{
    if (m_nSpare <= 0 || LockNeighborLines(false, 0) != 0)
        return nullptr;
    RowTable entry = GetNeighborLine(dx, dy);
    RowTable result = entry ? Snapshot(m_Slots, entry, m_nRy, dy) : nullptr;
    UnlockNeighborLines();
    return result;
}

QanEImageServerFilterBuffer::RowTable QanEImageServerFilterBuffer::GetNeighborLinePointers2(int32_t dx)
{
    if (m_nSpare <= 0 || LockNeighborLines2() != 0)
        return nullptr;
    RowTable entry = GetNeighborLine2(dx);
    RowTable result = entry ? Snapshot(m_ReducedSlots, entry, m_nRy2, 0) : nullptr;
    UnlockNeighborLines2();
    return result;
}

// --- Reduced ring --------------------------------------------------------------------

int16_t QanEImageServerFilterBuffer::BuildReductionKernel(QanZFilterObject1D& kernel)
{
    const double scale = m_Scale;
    const double c = std::floor(scale + 0.5);
    if (std::fabs(scale - c) <= 1e-10 * c) {
        const int32_t width = static_cast<int32_t>(c);
        std::vector<int32_t> taps(static_cast<size_t>(width % 2 ? width : width + 1), 1);
        if (width % 2 == 0) {
            for (size_t i = 1; i + 1 < taps.size(); ++i)
                taps[i] = 2;
        }
        return kernel.SetKernel(taps.data(), static_cast<int32_t>(taps.size()), -1) == 0 ? 0 : -1;
    }
    const int32_t b = static_cast<int32_t>(std::floor(scale + 1e-10));
    const int32_t m = b % 2 ? b : b - 1;
    std::vector<double> weights(static_cast<size_t>(m) + 2, 1.0);
    weights.front() = weights.back() = (scale - m) / 2;
    return kernel.SetKernel(weights.data(), static_cast<int32_t>(weights.size()), -1) == 0 ? 0 : -1;
}

int16_t QanEImageServerFilterBuffer::PrepareLine48(uint8_t* dst, RowTable rowEntry, int32_t, double, int32_t count,
                                                   int32_t factor, int32_t, int32_t)
{
    if (QanEImageServerFilter::GetPixelFormat() != PF_BGR48)
        return -1;
    QanZFilterObject1D kernel;
    if (BuildReductionKernel(kernel) != 0)
        return -1;
    const int32_t length = kernel.GetLength();
    const int32_t centre = kernel.m_nCenter;
    const int32_t n = std::max(centre, length - 1 - centre);
    std::vector<int64_t> taps(static_cast<size_t>(2 * n + 1), 0);
    int64_t sum = 0;
    for (int32_t i = 0; i < length; ++i) {
        taps[static_cast<size_t>(i - centre + n)] = kernel.GetTaps()[i];
        sum += kernel.GetTaps()[i];
    }
    if (sum <= 0)
        return -1;
    const QanEExactDivider divider(static_cast<uint32_t>(sum));
    auto scaled = [&](int64_t h) {
        // Exact truncated quotient of the weighted sum, kept in 0..65535.
        const uint32_t v = h <= 0 ? 0 : divider.Divide(static_cast<uint32_t>(std::min<int64_t>(h, 0xFFFFFFFF)));
        return static_cast<uint16_t>(std::min<uint32_t>(v, 65535));
    };
    // Horizontal pass for the 2n + 1 rows, then the vertical pass.
    std::vector<uint16_t> rows(static_cast<size_t>(2 * n + 1) * count * 3);
    for (int32_t j = -n; j <= n; ++j) {
        const uint8_t* line = rowEntry[j];
        if (!line)
            return -1;
        const uint16_t* p = reinterpret_cast<const uint16_t*>(line);
        uint16_t* out = rows.data() + static_cast<size_t>(j + n) * count * 3;
        for (int32_t i = 0; i < count; ++i) {
            for (int32_t ch = 0; ch < 3; ++ch) {
                int64_t h = 0;
                for (int32_t t = -n; t <= n; ++t)
                    h += taps[static_cast<size_t>(t + n)] * p[static_cast<ptrdiff_t>(i * factor + t) * 3 + ch];
                out[i * 3 + ch] = scaled(h);
            }
        }
    }
    uint16_t* out = reinterpret_cast<uint16_t*>(dst);
    for (int32_t i = 0; i < count * 3; ++i) {
        int64_t v = 0;
        for (int32_t t = -n; t <= n; ++t)
            v += taps[static_cast<size_t>(t + n)] * rows[static_cast<size_t>(t + n) * count * 3 + i];
        out[i] = scaled(v);
    }
    return 0;
}

int16_t QanEImageServerFilterBuffer::MakeReducedRows(bool first)
{
    if (m_nReducedError != 0)
        return m_nReducedError;
    const int32_t f = m_nFactor;
    const int32_t h0 = (FloorDiv(m_rcArea.left, f) - m_nRx2) * f;
    const int32_t width = (FloorDiv(m_rcArea.right, f) + m_nRx2) * f - h0;
    const int32_t base = FloorDiv(m_nCurrentRow, f) * f;
    int16_t result = LockNeighborLines(true, (h0 - m_rcExtended.left) * m_nBpp);
    if (result != 0)
        return result;
    RowTable centre = GetNeighborLine(0, 0);
    if (!centre) {
        UnlockNeighborLines();
        return -1;
    }
    const int32_t count = width / f + 1;
    for (int32_t k = first ? base - m_nRy2 * f : base + m_nRy2 * f; k < base + m_nRy2 * f + f / 2; k += f) {
        uint8_t* line = nullptr;
        result = m_ReducedRing.GetFreeLine(&line);
        if (result == 0)
            result = PrepareLine48(line, centre + (k - m_nLastAdvanceRow), width + 1, m_Scale, count, f, h0, k);
        if (result == 0)
            result = FilteringAfterGetReducedLine(line, count, FloorDiv(h0, f), FloorDiv(k, f));
        if (result != 0) {
            if (line)
                m_ReducedRing.PutLineUnordered(nullptr, result);
            m_nReducedError = result;
            break;
        }
        m_ReducedRing.PutLineUnordered(line, 0);
    }
    UnlockNeighborLines();
    return result;
}
