#include "qanbasiclibs/qanz/tccb/QanZTccbPixelsIO.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "qanbasiclibs/qanz/core/QanZResultCodes.h"

namespace {

int64_t FloorDiv(int64_t a, int64_t b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

bool InIntRange(int64_t v)
{
    return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

struct Order {
    int32_t stepX, stepY, advanceX, advanceY;
};

// Steps within a run and from one run to the next, by scan order 1 to 8.
constexpr Order kOrders[9] = {
    {0, 0, 0, 0},   {1, 0, 0, 1},  {-1, 0, 0, 1}, {-1, 0, 0, -1}, {1, 0, 0, -1},
    {0, 1, 1, 0},   {0, 1, -1, 0}, {0, -1, -1, 0}, {0, -1, 1, 0},
};

bool ValidOrder(int32_t order)
{
    return order >= 1 && order <= 8;
}

bool IsColumnOrder(int32_t order)
{
    return order >= 5;
}

// One pixel of 1 to 8 or more bytes; 4 and 8 bytes move as whole words.
inline void CopyPixel(uint8_t* to, const uint8_t* from, int32_t bytes)
{
    switch (bytes) {
    case 4:
        std::memcpy(to, from, 4);
        break;
    case 8:
        std::memcpy(to, from, 8);
        break;
    default:
        std::memcpy(to, from, static_cast<size_t>(bytes));
        break;
    }
}

} // namespace

QanZTccbPixelsIO::~QanZTccbPixelsIO()
{
    Close(nullptr);
}

int16_t QanZTccbPixelsIO::Open(QanZTccb* tccb, int32_t scanOrder, bool write, const QanZRect* rect, bool wholeBlocks)
{
    m_Opened = QanZRect();
    if (!tccb)
        return -1;
    QanZRect r;
    if (rect)
        r = *rect;
    else
        tccb->GetImageRect(&r);
    if (r.right <= r.left || r.bottom <= r.top || !ValidOrder(scanOrder))
        return -1;
    const QanZRect inner = tccb->GetInnerBlockRect(r);
    const bool columns = IsColumnOrder(scanOrder);
    const int32_t length = columns ? r.bottom - r.top : r.right - r.left;
    const int32_t runs = columns ? r.right - r.left : r.bottom - r.top;
    int32_t x = r.left, y = r.top;
    switch (scanOrder) {
    case 2:
    case 6:
        x = r.right - 1;
        break;
    case 3:
    case 7:
        x = r.right - 1;
        y = r.bottom - 1;
        break;
    case 4:
    case 8:
        y = r.bottom - 1;
        break;
    default:
        break;
    }
    const int16_t result = SetUpRuns(tccb, x, y, length, scanOrder, write, wholeBlocks);
    if (result != 0)
        return result;
    m_InnerBlocks = inner;
    m_Opened = r;
    m_RunsLeft = runs;
    return 0;
}

int16_t QanZTccbPixelsIO::OpenShared(QanZObjContainer<QanZTccb>* holder, int32_t scanOrder, bool write,
                                     const QanZRect* rect, bool wholeBlocks)
{
    if (!holder)
        return -1;
    Close(nullptr);
    m_Shared = *holder;
    const int16_t result = Open(m_Shared.Get(), scanOrder, write, rect, wholeBlocks);
    if (result != 0)
        m_Shared.Set(nullptr, 0);
    return result;
}

int16_t QanZTccbPixelsIO::SetUpRuns(QanZTccb* tccb, int32_t x, int32_t y, int32_t runLength, int32_t scanOrder,
                                    bool write, bool wholeBlocks)
{
    if (m_pTccb) {
        // Commits the blocks of the earlier runs; a share of the TCCB stays.
        QanZObjContainer<QanZTccb> keep(m_Shared);
        Close(nullptr);
        m_Shared = keep;
    }
    if (!tccb || runLength <= 0)
        return -1;
    if (!ValidOrder(scanOrder)) {
        Close(nullptr);
        return -1;
    }
    const Order& o = kOrders[scanOrder];
    const bool columns = IsColumnOrder(scanOrder);
    const int32_t blockWidth = tccb->GetBlockWidth();
    const int32_t blockHeight = tccb->GetBlockHeight();
    const int32_t pixelBytes = tccb->GetPixelSize();
    if (blockWidth <= 0 || blockHeight <= 0 || pixelBytes <= 0)
        return -1;
    // The run's far end must be a pixel of the plane.
    const int64_t endX = static_cast<int64_t>(x) + static_cast<int64_t>(o.stepX) * (runLength - 1);
    const int64_t endY = static_cast<int64_t>(y) + static_cast<int64_t>(o.stepY) * (runLength - 1);
    if (!InIntRange(endX) || !InIntRange(endY))
        return -1;

    const int64_t s = columns ? blockHeight : blockWidth;
    const int64_t p = columns ? y : x;
    const bool forward = (columns ? o.stepY : o.stepX) > 0;
    const int64_t b0 = FloorDiv(p, s);
    const int64_t p1 = forward ? p + runLength - 1 : p - runLength + 1;
    const int64_t b1 = FloorDiv(p1, s);
    int64_t first = forward ? (b0 + 1) * s - p : p - b0 * s + 1;
    int64_t middle = 0, last = 0;
    if (runLength >= first) {
        middle = s;
        last = forward ? p1 - b1 * s + 1 : (b1 + 1) * s - p1;
    } else {
        first = runLength;
    }

    m_pTccb = tccb;
    m_X = x;
    m_Y = y;
    m_BlockWidth = blockWidth;
    m_BlockHeight = blockHeight;
    m_PixelBytes = pixelBytes;
    m_RunLength = runLength;
    m_Write = write;
    m_WholeBlocks = wholeBlocks;
    m_Written = QanZRect();
    m_InnerBlocks = QanZRect();
    m_RunsLeft = -1;
    m_StepX = o.stepX;
    m_StepY = o.stepY;
    m_AdvanceX = o.advanceX;
    m_AdvanceY = o.advanceY;
    m_ByteStep = (static_cast<int64_t>(m_StepX) + static_cast<int64_t>(blockWidth) * m_StepY) * pixelBytes;
    m_BlockCount = static_cast<int32_t>((b1 > b0 ? b1 - b0 : b0 - b1) + 1);
    m_FirstCount = static_cast<int32_t>(first);
    m_MiddleCount = static_cast<int32_t>(middle);
    m_LastCount = static_cast<int32_t>(last);
    m_Locked = false;
    return 0;
}

int16_t QanZTccbPixelsIO::UnlockRun(int32_t count, bool keep)
{
    int16_t first = 0;
    for (int32_t i = count - 1; i >= 0; --i) {
        const int16_t r = m_pTccb->UnlockBlock(&m_Blocks[static_cast<size_t>(i)], keep);
        if (r != 0 && first == 0)
            first = r;
    }
    return first;
}

bool QanZTccbPixelsIO::RunInPlane() const
{
    return m_RunsLeft != 0 && InIntRange(static_cast<int64_t>(m_X) + static_cast<int64_t>(m_StepX) * (m_RunLength - 1)) &&
           InIntRange(static_cast<int64_t>(m_Y) + static_cast<int64_t>(m_StepY) * (m_RunLength - 1));
}

int16_t QanZTccbPixelsIO::LockRun()
{
    if (m_BlockCount <= 0 || !m_pTccb || !RunInPlane())
        return -1;
    const int64_t bx = FloorDiv(m_X, m_BlockWidth);
    const int64_t by = FloorDiv(m_Y, m_BlockHeight);
    const int64_t rx = m_X - bx * m_BlockWidth;
    const int64_t ry = m_Y - by * m_BlockHeight;
    const int64_t p = m_PixelBytes;
    m_FirstOffset = static_cast<size_t>((rx + static_cast<int64_t>(m_BlockWidth) * ry) * p);
    if (m_StepX > 0)
        m_FurtherOffset = static_cast<size_t>(ry * m_BlockWidth * p);
    else if (m_StepX < 0)
        m_FurtherOffset = static_cast<size_t>(((ry + 1) * m_BlockWidth - 1) * p);
    else if (m_StepY > 0)
        m_FurtherOffset = static_cast<size_t>(rx * p);
    else
        m_FurtherOffset = static_cast<size_t>((rx + static_cast<int64_t>(m_BlockHeight - 1) * m_BlockWidth) * p);

    if (m_Locked && m_Blocks[0].m_Column == bx && m_Blocks[0].m_Row == by)
        return 0;
    if (m_Locked) {
        m_Locked = false;
        const int16_t r = UnlockRun(m_BlockCount, m_Write);
        if (r != 0) {
            m_Blocks.clear();
            m_BlockCount = 0;
            return r;
        }
    }
    if (m_Blocks.size() != static_cast<size_t>(m_BlockCount)) {
        try {
            m_Blocks.assign(static_cast<size_t>(m_BlockCount), QanZTccbPixelBlock());
        } catch (const std::bad_alloc&) {
            m_Blocks.clear();
            m_BlockCount = 0;
            return kErrNoMemory;
        }
    }
    for (int32_t i = 0; i < m_BlockCount; ++i) {
        const int64_t column = bx + static_cast<int64_t>(i) * m_StepX;
        const int64_t row = by + static_cast<int64_t>(i) * m_StepY;
        QanZTccbPixelBlock* record = &m_Blocks[static_cast<size_t>(i)];
        int16_t r;
        if (m_Write) {
            const bool inside = column >= m_InnerBlocks.left && column < m_InnerBlocks.right &&
                                row >= m_InnerBlocks.top && row < m_InnerBlocks.bottom;
            r = m_pTccb->LockBlock(record, static_cast<int32_t>(column), static_cast<int32_t>(row),
                                   inside && m_WholeBlocks);
        } else {
            r = m_pTccb->LockBlockRead(record, static_cast<int32_t>(column), static_cast<int32_t>(row));
        }
        if (r != 0) {
            // Changes are dropped and fill-block references given back.
            UnlockRun(i, false);
            m_Blocks.clear();
            m_BlockCount = 0;
            return r;
        }
    }
    m_Locked = true;
    return 0;
}

void QanZTccbPixelsIO::CopyRun(uint8_t* packed, bool toBlocks)
{
    const int32_t bytes = m_PixelBytes;
    for (int32_t i = 0; i < m_BlockCount; ++i) {
        int32_t count;
        size_t offset;
        if (i == 0) {
            count = m_FirstCount;
            offset = m_FirstOffset;
        } else {
            count = i == m_BlockCount - 1 ? m_LastCount : m_MiddleCount;
            offset = m_FurtherOffset;
        }
        uint8_t* block = m_Blocks[static_cast<size_t>(i)].m_pData + offset;
        if (m_ByteStep == bytes) {
            const size_t n = static_cast<size_t>(count) * bytes;
            if (toBlocks)
                std::memcpy(block, packed, n);
            else
                std::memcpy(packed, block, n);
            packed += n;
            continue;
        }
        for (int32_t k = 0; k < count; ++k) {
            if (toBlocks)
                CopyPixel(block, packed, bytes);
            else
                CopyPixel(packed, block, bytes);
            packed += bytes;
            block += m_ByteStep;
        }
    }
}

void QanZTccbPixelsIO::Advance()
{
    const int64_t x = static_cast<int64_t>(m_X) + m_AdvanceX;
    const int64_t y = static_cast<int64_t>(m_Y) + m_AdvanceY;
    if (m_RunsLeft > 0)
        --m_RunsLeft;
    // An uncounted object driven past the plane's edge has no further runs.
    if (!InIntRange(x) || !InIntRange(y)) {
        m_RunsLeft = 0;
        return;
    }
    m_X = static_cast<int32_t>(x);
    m_Y = static_cast<int32_t>(y);
}

int16_t QanZTccbPixelsIO::ReadRun(void* destination)
{
    if (m_Write || !m_pTccb || !RunsLeft())
        return -1;
    if (!destination) {
        Advance();
        return 0;
    }
    const int16_t result = LockRun();
    if (result == 0)
        CopyRun(static_cast<uint8_t*>(destination), false);
    Advance();
    return result;
}

int16_t QanZTccbPixelsIO::WriteRun(const void* source)
{
    if (!m_Write || !m_pTccb || !RunsLeft())
        return -1;
    const int16_t result = LockRun();
    if (result != 0)
        return result;
    // LockRun has checked that the run's far end is a pixel of the plane.
    const int32_t endX = static_cast<int32_t>(static_cast<int64_t>(m_X) + static_cast<int64_t>(m_StepX) * (m_RunLength - 1));
    const int32_t endY = static_cast<int32_t>(static_cast<int64_t>(m_Y) + static_cast<int64_t>(m_StepY) * (m_RunLength - 1));
    QanZRect run(std::min(m_X, endX), std::min(m_Y, endY), std::max(m_X, endX), std::max(m_Y, endY));
    // Right and bottom are exclusive; a run at the int limit stays one short.
    if (run.right < std::numeric_limits<int32_t>::max())
        ++run.right;
    if (run.bottom < std::numeric_limits<int32_t>::max())
        ++run.bottom;
    if (m_Written.right <= m_Written.left || m_Written.bottom <= m_Written.top) {
        m_Written = run;
    } else {
        m_Written.left = std::min(m_Written.left, run.left);
        m_Written.top = std::min(m_Written.top, run.top);
        m_Written.right = std::max(m_Written.right, run.right);
        m_Written.bottom = std::max(m_Written.bottom, run.bottom);
    }
    if (source)
        CopyRun(const_cast<uint8_t*>(static_cast<const uint8_t*>(source)), true);
    Advance();
    return 0;
}

int16_t QanZTccbPixelsIO::Close(QanZRect* written)
{
    int16_t result = 0;
    if (m_pTccb && m_Locked)
        result = UnlockRun(m_BlockCount, m_Write);
    m_Blocks.clear();
    m_BlockCount = 0;
    m_Locked = false;
    QanZRect out;
    if (m_Write && m_pTccb) {
        if (m_Written.right > m_Written.left && m_Written.bottom > m_Written.top) {
            m_pTccb->ExtendImageRect(m_Written);
            out = m_Written;
        }
    }
    if (written)
        *written = out;
    m_pTccb = nullptr;
    m_X = m_Y = 0;
    m_BlockWidth = m_BlockHeight = 0;
    m_RunLength = 0;
    m_StepX = m_StepY = 0;
    m_PixelBytes = 0;
    m_ByteStep = 0;
    m_FirstCount = m_MiddleCount = m_LastCount = 0;
    m_AdvanceX = m_AdvanceY = 0;
    m_Opened = QanZRect();
    m_Write = false;
    m_WholeBlocks = true;
    m_Written = QanZRect();
    m_InnerBlocks = QanZRect();
    m_RunsLeft = -1;
    m_FirstOffset = m_FurtherOffset = 0;
    m_Shared.Set(nullptr, 0);
    return result;
}

int16_t QanZTccbPixelsIO::TransferImage(QanZTccb* destination, QanZTccb* source, int32_t scanOrder,
                                        const QanZRect* sourceRect, bool toOrigin, bool orderOnRead)
{
    if (!destination || !source)
        return -1;
    // Runs move as bytes: the two pixel sizes must agree.
    if (destination->GetPixelSize() != source->GetPixelSize())
        return kErrTccbPixelSize;
    QanZRect s;
    if (sourceRect)
        s = *sourceRect;
    else
        source->GetImageRect(&s);
    QanZRect d = s;
    if (toOrigin) {
        const int64_t width = static_cast<int64_t>(d.right) - d.left;
        const int64_t height = static_cast<int64_t>(d.bottom) - d.top;
        if (!InIntRange(width) || !InIntRange(height))
            return -1;
        d = QanZRect(0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height));
    }
    if (ValidOrder(scanOrder) && IsColumnOrder(scanOrder)) {
        const int64_t width = static_cast<int64_t>(s.right) - s.left;
        const int64_t height = static_cast<int64_t>(s.bottom) - s.top;
        if (!InIntRange(d.left + height) || !InIntRange(d.top + width))
            return -1;
        d.right = static_cast<int32_t>(d.left + height);
        d.bottom = static_cast<int32_t>(d.top + width);
    }
    QanZTccbPixelsIO reader;
    QanZTccbPixelsIO writer;
    int16_t result = reader.Open(source, orderOnRead ? scanOrder : 1, false, &s, true);
    if (result != 0)
        return result;
    result = writer.Open(destination, orderOnRead ? 1 : scanOrder, true, &d, true);
    if (result != 0)
        return result;
    std::vector<uint8_t> buffer;
    try {
        buffer.resize(static_cast<size_t>(reader.GetPixelBytes()) * static_cast<size_t>(reader.GetRunLength()));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    const int64_t runs = orderOnRead && IsColumnOrder(scanOrder) ? static_cast<int64_t>(s.right) - s.left
                                                                 : static_cast<int64_t>(s.bottom) - s.top;
    for (int64_t i = 0; i < runs && result == 0; ++i) {
        result = reader.ReadRun(buffer.data());
        if (result == 0)
            result = writer.WriteRun(buffer.data());
    }
    reader.Close(nullptr);
    const int16_t closed = writer.Close(nullptr);
    return result != 0 ? result : closed;
}
