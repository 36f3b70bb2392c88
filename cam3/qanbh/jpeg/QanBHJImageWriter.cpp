#include "cam3/qanbh/jpeg/QanBHJImageWriter.h"

#include <algorithm>
#include <cstring>

#include "cam3/qanbh/jpeg/QanBHError.h"
#include "cam3/qanbh/jpeg/QanBHXferTable.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbSequential.h"

namespace {

// Output size of a frame record: the output size when set, else the frame size.
int32_t OutputWidth(const QANBHJIMAGEINFO* frame)
{
    return frame->m_OutputWidth > 0 ? frame->m_OutputWidth : frame->m_Width;
}

int32_t OutputHeight(const QANBHJIMAGEINFO* frame)
{
    return frame->m_OutputHeight > 0 ? frame->m_OutputHeight : frame->m_Height;
}

// Allocates rows x stride bytes; error 4101 when the size does not fit or the
// memory cannot be had.
uint8_t* AllocRows(QanZBufferINT8U& buffer, int32_t rows, int64_t stride)
{
    const int64_t bytes = static_cast<int64_t>(rows) * stride;
    if (stride < 0 || bytes > INT32_MAX || !buffer.Alloc(static_cast<int32_t>(std::max<int64_t>(bytes, 1)), true))
        QanBHError::Throw(QanBHJXERR(kJpegErrNoMemory));
    return buffer.m_Data;
}

// n pixels of one row of the planes (from sample offset) as B, G, R (and 255
// for 4-byte pixels).
template <int PixelBytes>
void ConvertRow(const QANBHJIMAGEINFO* frame, const QanBHJCompToRGB& converter, const int32_t* const* planes,
                size_t offset, int32_t n, uint8_t* out)
{
    if (frame->m_ColourType == kJpegColourYCbCr) {
        // Rows of the 24-bit buffer end in padding: a byte past the row is room.
        QanBHJCompToRGB::ConvertYCbCrRow(planes[0] + offset, planes[1] + offset, planes[2] + offset, n, out,
                                         PixelBytes, PixelBytes == 3);
        return;
    }
    // Writers of frames with fewer components may be handed three planes only.
    const int32_t* samples[kJpegMaxComponents] = {planes[0] + offset, planes[1] + offset, planes[2] + offset,
                                                  frame->m_ComponentCount > 3 ? planes[3] + offset : nullptr};
    QanBHJCompToRGB::Pixel pixel;
    for (int32_t i = 0; i < n; ++i, out += PixelBytes) {
        converter.Convert(&pixel, samples);
        out[0] = static_cast<uint8_t>(pixel.m_Blue);
        out[1] = static_cast<uint8_t>(pixel.m_Green);
        out[2] = static_cast<uint8_t>(pixel.m_Red);
        if constexpr (PixelBytes == 4)
            out[3] = 255;
    }
}

} // namespace

QanBHJImageWriter::QanBHJImageWriter(const char* keyText) : m_bHasKey(keyText != nullptr)
{
    if (keyText)
        m_KeyText = keyText;
}

QanBHJImageWriter::~QanBHJImageWriter()
{
    delete[] m_pPermutation;
}

void QanBHJImageWriter::SetMCUGrid(int32_t mcusAcross, int32_t mcuRows, int32_t hMax, int32_t vMax)
{
    m_MCUsAcross = mcusAcross;
    m_MCURows = mcuRows;
    m_MCUWidth = 8 * hMax;
    m_MCUHeight = 8 * vMax;
}

// --- QanBHJDIBWriter -------------------------------------------------------------

QanBHJDIBWriter::QanBHJDIBWriter(QANBHJIMAGEINFO* frame)
    : m_pFrame(frame), m_Width(std::max(OutputWidth(frame), 0)), m_Height(std::max(OutputHeight(frame), 0))
{
    m_RowStride = ((m_Width + 15) / 16) * 48 + 4;
    m_LineSize = 3 * m_Width;
    m_Converter.Setup(frame);
    AllocRows(m_RowBuffer, kBufferRows, m_RowStride);
    m_pNextLine = m_RowBuffer.m_Data;
}

void QanBHJDIBWriter::WriteRows(int32_t x, int32_t y, int32_t width, int32_t height, const int32_t* const* planes)
{
    const int32_t n = std::min(width, m_Width - x);
    const int32_t m = std::min({height, m_Height - y, kBufferRows});
    if (n <= 0 || m <= 0 || x < 0)
        return;
    for (int32_t r = 0; r < m; ++r) {
        uint8_t* out = m_RowBuffer.m_Data + static_cast<size_t>(r) * m_RowStride + 3 * static_cast<size_t>(x);
        ConvertRow<3>(m_pFrame, m_Converter, planes, static_cast<size_t>(r) * width, n, out);
    }
    m_PendingLines = m;
    m_pNextLine = m_RowBuffer.m_Data;
}

void QanBHJDIBWriter::WriteArea(int32_t x, int32_t y, int32_t width, int32_t height, const int32_t* const* planes)
{
    // Without a target bitmap the area goes through the row buffer.
    WriteRows(x, y, width, height, planes);
}

bool QanBHJDIBWriter::GetLine(uint8_t* destination)
{
    if (m_PendingLines <= 0)
        return false;
    if (destination)
        std::memcpy(destination, m_pNextLine, static_cast<size_t>(m_LineSize));
    m_pNextLine += m_RowStride;
    --m_PendingLines;
    return true;
}

// --- QanBHJYCbCr16Writer ---------------------------------------------------------

QanBHJYCbCr16Writer::QanBHJYCbCr16Writer(QANBHJIMAGEINFO* frame)
    : m_pFrame(frame), m_Width(std::max(OutputWidth(frame), 0)), m_Height(std::max(OutputHeight(frame), 0))
{
    m_LineSize = frame->m_ColourType == kJpegColourYCbCr ? 6 * m_Width : 0;
    AllocRows(m_RowBuffer, kBufferRows, 6 * static_cast<int64_t>(m_Width));
    m_pNextLine = m_RowBuffer.m_Data;
}

void QanBHJYCbCr16Writer::WriteRows(int32_t x, int32_t y, int32_t width, int32_t height,
                                    const int32_t* const* planes)
{
    const int32_t n = std::min(width, m_Width - x);
    const int32_t m = std::min({height, m_Height - y, kBufferRows});
    if (n <= 0 || m <= 0 || x < 0)
        return;
    const size_t stride = 6 * static_cast<size_t>(m_Width);
    for (int32_t r = 0; r < m; ++r) {
        uint16_t* out = reinterpret_cast<uint16_t*>(m_RowBuffer.m_Data + r * stride) + 3 * static_cast<size_t>(x);
        const size_t offset = static_cast<size_t>(r) * width;
        for (int32_t i = 0; i < n; ++i) {
            out[0] = static_cast<uint16_t>(planes[0][offset + i] + 512);
            out[1] = static_cast<uint16_t>(planes[1][offset + i]);
            out[2] = static_cast<uint16_t>(planes[2][offset + i]);
            out += 3;
        }
    }
    m_PendingLines = m;
    m_pNextLine = m_RowBuffer.m_Data;
}

bool QanBHJYCbCr16Writer::GetLine(uint8_t* destination)
{
    if (m_PendingLines <= 0)
        return false;
    if (destination && m_LineSize > 0)
        std::memcpy(destination, m_pNextLine, static_cast<size_t>(m_LineSize));
    m_pNextLine += 6 * static_cast<size_t>(m_Width);
    --m_PendingLines;
    return true;
}

// --- QanBHJTccbWriter --------------------------------------------------------------

QanBHJTccbWriter::QanBHJTccbWriter(QANBHJIMAGEINFO* frame, QanZTccb* bitmap, const char* keyText,
                                   const int32_t* origin)
    : QanBHJImageWriter(keyText), m_pFrame(frame), m_pBitmap(bitmap)
{
    if (!frame || !bitmap || bitmap->GetPixelSize() != QanZTccb::kPixelBytesBGRA32)
        QanBHError::Throw(QanBHJXERR(kJpegErrTableClass));
    m_BlockWidth = bitmap->GetBlockWidth();
    m_BlockHeight = bitmap->GetBlockHeight();
    m_BlockRowSize = 4 * m_BlockWidth;
    m_Converter.Setup(frame);
    if (!m_BlockAccess.Reset(new (std::nothrow) QanZTccbPixelBlock))
        QanBHError::Throw(QanBHJXERR(kJpegErrNoMemory));
    if (origin) {
        m_OriginX = origin[0];
        m_OriginY = origin[1];
    }
}

QanBHJTccbWriter::~QanBHJTccbWriter()
{
    Finish();
}

void QanBHJTccbWriter::ReleaseBlock()
{
    if (m_LockedX == -1 && m_LockedY == -1)
        return;
    m_pBitmap->UnlockBlock(m_BlockAccess.Get(), true);
    m_LockedX = m_LockedY = -1;
}

QanZRect QanBHJTccbWriter::Finish()
{
    ReleaseBlock();
    if (m_WrittenRect.right > m_WrittenRect.left && m_WrittenRect.bottom > m_WrittenRect.top)
        m_pBitmap->ExtendImageRect(m_WrittenRect);
    return m_WrittenRect;
}

void QanBHJTccbWriter::SetMCUGrid(int32_t mcusAcross, int32_t mcuRows, int32_t hMax, int32_t vMax)
{
    QanBHJImageWriter::SetMCUGrid(mcusAcross, mcuRows, hMax, vMax);
    if (!m_bHasKey)
        return;
    delete[] m_pPermutation;
    m_pPermutation = QanBHXferMakePermutation(m_KeyText.GetText(), mcusAcross, mcuRows);
}

void QanBHJTccbWriter::PlaceMCU(int32_t& x, int32_t& y) const
{
    if (!m_pPermutation || m_MCUWidth <= 0 || m_MCUHeight <= 0 || m_MCUsAcross <= 0 || x % m_MCUWidth != 0 ||
        y % m_MCUHeight != 0)
        return;
    const int64_t i = static_cast<int64_t>(y / m_MCUHeight) * m_MCUsAcross + x / m_MCUWidth;
    if (i < 0 || i >= static_cast<int64_t>(m_MCUsAcross) * m_MCURows)
        return;
    const int32_t p = m_pPermutation[i];
    x = (p % m_MCUsAcross) * m_MCUWidth;
    y = (p / m_MCUsAcross) * m_MCUHeight;
}

void QanBHJTccbWriter::WriteArea(int32_t x, int32_t y, int32_t width, int32_t height, const int32_t* const* planes)
{
    PlaceMCU(x, y);
    const int32_t n = std::min(width, OutputWidth(m_pFrame) - x);
    const int32_t m = std::min(height, OutputHeight(m_pFrame) - y);
    if (n <= 0 || m <= 0 || x < 0 || y < 0)
        return;
    const QanZRect target(x + m_OriginX, y + m_OriginY, x + n + m_OriginX, y + m + m_OriginY);
    // The row writer locks blocks itself.
    ReleaseBlock();
    QanZTccbSequential* rows =
        m_pBitmap->OpenSequential(target, true, 0, false, QanZTccbSequential::kOpCopy, nullptr, nullptr);
    if (!rows)
        return;
    std::vector<uint8_t> line(static_cast<size_t>(n) * 4);
    for (int32_t r = 0; r < m; ++r) {
        ConvertRow<4>(m_pFrame, m_Converter, planes, static_cast<size_t>(r) * width, n, line.data());
        rows->WriteLine(line.data());
    }
    m_pBitmap->CloseSequential(rows);
    m_WrittenRect = target;
    m_pBitmap->ExtendImageRect(target);
}

void QanBHJTccbWriter::WriteRows(int32_t x, int32_t y, int32_t width, int32_t height, const int32_t* const* planes)
{
    PlaceMCU(x, y);
    const int32_t n = std::min(width, OutputWidth(m_pFrame) - x);
    const int32_t m = std::min(height, OutputHeight(m_pFrame) - y);
    if (n <= 0 || m <= 0 || x < 0 || y < 0)
        return;
    // Every block the area touches, one locked at a time; an MCU normally lies
    // in one block, which then stays locked for the next MCU.
    for (int32_t by = m_pBitmap->GetBlockRow(y); by <= m_pBitmap->GetBlockRow(y + m - 1); ++by) {
        for (int32_t bx = m_pBitmap->GetBlockColumn(x); bx <= m_pBitmap->GetBlockColumn(x + n - 1); ++bx) {
            if (m_LockedX != bx || m_LockedY != by) {
                ReleaseBlock();
                if (m_pBitmap->LockBlock(m_BlockAccess.Get(), bx, by, false) != 0)
                    continue;
                m_LockedX = bx;
                m_LockedY = by;
            }
            const int32_t left = std::max(x, bx * m_BlockWidth);
            const int32_t right = std::min(x + n, (bx + 1) * m_BlockWidth);
            const int32_t top = std::max(y, by * m_BlockHeight);
            const int32_t bottom = std::min(y + m, (by + 1) * m_BlockHeight);
            for (int32_t row = top; row < bottom; ++row) {
                uint8_t* out = m_BlockAccess.Get()->m_pData +
                               static_cast<size_t>(row - by * m_BlockHeight) * m_BlockRowSize +
                               static_cast<size_t>(left - bx * m_BlockWidth) * 4;
                const size_t offset = static_cast<size_t>(row - y) * width + (left - x);
                ConvertRow<4>(m_pFrame, m_Converter, planes, offset, right - left, out);
            }
        }
    }
    QanZRect& w = m_WrittenRect;
    if (w.right <= w.left || w.bottom <= w.top) {
        w = QanZRect(x, y, x + n, y + m);
    } else {
        w.left = std::min(w.left, x);
        w.top = std::min(w.top, y);
        w.right = std::max(w.right, x + n);
        w.bottom = std::max(w.bottom, y + m);
    }
}
