#include "cam3/qanbh/jpeg/QanBHJTccbReader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "cam3/qanbh/jpeg/QanBHError.h"
#include "cam3/qanbh/jpeg/QanBHJCompToRGB.h"

namespace {

// Quotient rounded toward minus infinity.
inline int32_t FloorDiv(int32_t a, int32_t b)
{
    return a >= 0 ? a / b : -static_cast<int32_t>((static_cast<int64_t>(-a) + b - 1) / b);
}

void SetComponentRecord(QanBHJComponentInfo* c, int32_t id, int32_t table, int32_t quant, int32_t ratio)
{
    c->m_Id = id;
    c->m_DCTable = table;
    c->m_ACTable = table;
    c->m_QuantTable = quant;
    c->m_HRatio = ratio;
    c->m_VRatio = ratio;
}

} // namespace

QanBHJTccbReader::QanBHJTccbReader(QanZTccb* bitmap, const QanZRect* area, bool sequential)
{
    if (!bitmap)
        QanBHError::Throw(QanBHJXERR(kJpegErrNoSource));
    // A copy sharing the blocks: the caller's bitmap may change while this reads.
    m_pBitmap = bitmap->Dup(-1, 0, nullptr);
    if (!m_pBitmap)
        QanBHError::Throw(QanBHJXERR(kJpegErrNoMemory));
    if (area) {
        m_Area = *area;
    } else {
        QanZRect image;
        bitmap->GetImageRect(&image);
        if (image.right >= image.left && image.bottom >= image.top)
            m_Area = image;
    }
    m_BlockWidth = m_pBitmap->GetBlockWidth();
    m_BlockHeight = m_pBitmap->GetBlockHeight();
    m_PixelBytes = m_pBitmap->GetPixelSize();
    m_BlockRowBytes = m_BlockWidth * m_PixelBytes;
    if (sequential) {
        m_LineReader.Reset(new (std::nothrow) QanZTccbPixelsIO);
        if (!m_LineReader.Get()) {
            m_pBitmap->DeleteSelf();
            QanBHError::Throw(QanBHJXERR(kJpegErrNoMemory));
        }
        return;
    }
    m_bAligned = m_BlockWidth % 16 == 0 && m_BlockHeight % 16 == 0 && m_Area.left % m_BlockWidth == 0 &&
                 m_Area.top % m_BlockHeight == 0;
    const int32_t entries = m_bAligned ? 4 : 8;
    if (!m_Cache.Alloc(entries, true)) {
        m_pBitmap->DeleteSelf();
        QanBHError::Throw(QanBHJXERR(kJpegErrNoMemory));
    }
    for (int32_t i = 0; i < entries; ++i)
        m_UseOrder.Add(&m_Cache.m_Data[i]);
}

QanBHJTccbReader::~QanBHJTccbReader()
{
    ReleaseBlocks();
    m_UseOrder.RemoveAll();
    if (m_pBitmap)
        m_pBitmap->DeleteSelf();
}

bool QanBHJTccbReader::GetImageInfo(QanBHJFrameInfo* frame)
{
    if (!frame)
        return false;
    frame->m_Width = m_Area.right - m_Area.left;
    frame->m_Height = m_Area.bottom - m_Area.top;
    switch (m_PixelBytes * 8) {
    case 16:
        // Each pair of neighbouring samples gives one sample of each component.
        frame->m_Width /= 2;
        frame->m_Precision = 16;
        frame->m_ComponentCount = 2;
        SetComponentRecord(&frame->m_Components[0], 1, 0, 0, 1);
        SetComponentRecord(&frame->m_Components[1], 2, 1, 0, 1);
        frame->m_ColourType = kJpegColourOther;
        break;
    case 32:
        frame->m_Precision = 8;
        frame->m_ComponentCount = 3;
        SetComponentRecord(&frame->m_Components[0], 1, 0, 0, 1);
        SetComponentRecord(&frame->m_Components[1], 2, 1, 1, 2);
        SetComponentRecord(&frame->m_Components[2], 3, 1, 1, 2);
        std::memcpy(frame->m_HeaderTables[0], QanBHJStandardQuantTable(0), sizeof frame->m_HeaderTables[0]);
        std::memcpy(frame->m_HeaderTables[1], QanBHJStandardQuantTable(1), sizeof frame->m_HeaderTables[1]);
        frame->m_ColourType = kJpegColourYCbCr;
        // The first density is the horizontal one, written first by JFIF.
        frame->m_XDensity = m_FirstDensity;
        frame->m_YDensity = m_SecondDensity;
        break;
    case 48:
        frame->m_Precision = 16;
        frame->m_ComponentCount = 3;
        SetComponentRecord(&frame->m_Components[0], 1, 0, 0, 1);
        SetComponentRecord(&frame->m_Components[1], 2, 1, 0, 1);
        SetComponentRecord(&frame->m_Components[2], 3, 2, 0, 1);
        frame->m_ColourType = kJpegColourRGB;
        break;
    default:
        break;
    }
    return true;
}

QanBHJTccbReader::QanBHJTccbReaderTccbPixelBlock* QanBHJTccbReader::FindBlock(int32_t column, int32_t row)
{
    QanZSemaphoreX::ScopedExLock lock(&m_Lock, QANZ_HERE);
    const int32_t count = m_UseOrder.GetCount();
    if (count == 0)
        return nullptr;
    // A block sits in one entry at most: the entries are searched where they
    // lie, and the use order is walked only to move a hit that is not in front.
    QanBHJTccbReaderTccbPixelBlock* entry = nullptr;
    for (int32_t i = 0; i < m_Cache.m_Count; ++i) {
        QanBHJTccbReaderTccbPixelBlock* e = &m_Cache.m_Data[i];
        if (!e->IsEmpty() && e->m_Lock.m_Column == column && e->m_Lock.m_Row == row) {
            entry = e;
            break;
        }
    }
    int32_t index = 0;
    if (entry) {
        if (entry != m_pRecent) {
            while (index < count && m_UseOrder.GetPtrAt(index) != entry)
                ++index;
        }
    } else {
        index = count - 1;
        entry = m_UseOrder.GetPtrAt(index);
        if (!entry->IsEmpty()) {
            if (entry->m_Users > 0) {
                // Wait until the entry's users are done with it.
                entry->m_BusyLock.Lock(QANZ_HERE);
                entry->m_BusyLock.Release();
            }
            m_pBitmap->UnlockBlock(&entry->m_Lock, false);
            entry->m_Lock.m_Block = -1;
            entry->m_Lock.m_pData = nullptr;
        }
        if (m_pBitmap->LockBlockRead(&entry->m_Lock, column, row) != 0) {
            entry->m_Lock.m_Block = -1;
            entry->m_Lock.m_pData = nullptr;
            return nullptr;
        }
    }
    if (index > 0 && index < count) {
        QanZListElement* element = m_UseOrder.RemoveElementAt(index);
        m_UseOrder.InsertElementAt(element, 0);
    }
    m_pRecent = entry;
    QanZSemaphoreX::ScopedExLock entryLock(&entry->m_EntryLock, QANZ_HERE);
    if (entry->m_Users++ == 0)
        entry->m_BusyLock.Lock(QANZ_HERE);
    return entry;
}

void QanBHJTccbReader::CopyBlockPixels(QanBHJTccbReaderTccbPixelBlock* entry, int32_t* out, int32_t ox, int32_t oy,
                                       int32_t realWidth, int32_t realHeight, int32_t paddedWidth,
                                       int32_t paddedHeight, int32_t stride)
{
    ConvertBlockPixels(entry, out, ox, oy, realWidth, realHeight, paddedWidth, paddedHeight, stride);
    QanZSemaphoreX::ScopedExLock lock(&m_Lock, QANZ_HERE);
    QanZSemaphoreX::ScopedExLock entryLock(&entry->m_EntryLock, QANZ_HERE);
    if (--entry->m_Users == 0)
        entry->m_BusyLock.Release();
}

void QanBHJTccbReader::ConvertBlockPixels(const QanBHJTccbReaderTccbPixelBlock* entry, int32_t* out, int32_t ox,
                                          int32_t oy, int32_t realWidth, int32_t realHeight, int32_t paddedWidth,
                                          int32_t paddedHeight, int32_t stride)
{
    const int32_t rows = std::max(0, std::min(realHeight, paddedHeight));
    const int32_t columns = std::max(0, std::min(realWidth, paddedWidth));
    if (rows > 0 && columns > 0)
        m_Converter.ConvertRows(entry->m_Lock.m_pData + static_cast<size_t>(oy) * static_cast<size_t>(m_BlockRowBytes) +
                                    static_cast<size_t>(ox) * static_cast<size_t>(m_PixelBytes),
                                m_BlockRowBytes, rows, columns, m_PixelBytes, out, stride);
    if (columns < paddedWidth) {
        for (int32_t r = 0; r < rows; ++r) {
            int32_t* o = out + static_cast<size_t>(r) * stride;
            std::fill(o + columns, o + paddedWidth, columns > 0 ? o[columns - 1] : 0);
        }
    }
    for (int32_t r = rows; r < paddedHeight; ++r) {
        int32_t* o = out + static_cast<size_t>(r) * stride;
        if (r == 0)
            std::fill(o, o + paddedWidth, 0);
        else
            std::copy(o - stride, o - stride + paddedWidth, o);
    }
}

bool QanBHJTccbReader::CopyPiece(int32_t column, int32_t row, int32_t* out, int32_t ox, int32_t oy, int32_t realWidth,
                                 int32_t realHeight, int32_t paddedWidth, int32_t paddedHeight, int32_t stride)
{
    const QanBHJTccbReaderTccbPixelBlock* recent = m_pRecent;
    if (recent && !recent->IsEmpty() && recent->m_Lock.m_Column == column && recent->m_Lock.m_Row == row) {
        // Already at the front of the use order: nothing to look up or reorder.
        ConvertBlockPixels(recent, out, ox, oy, realWidth, realHeight, paddedWidth, paddedHeight, stride);
        return true;
    }
    QanBHJTccbReaderTccbPixelBlock* entry = FindBlock(column, row);
    if (!entry)
        return false;
    CopyBlockPixels(entry, out, ox, oy, realWidth, realHeight, paddedWidth, paddedHeight, stride);
    return true;
}

void QanBHJTccbReader::ReadBlock(int32_t x, int32_t y, int32_t width, int32_t height, int32_t component, int32_t* out)
{
    const size_t total = static_cast<size_t>(width) * static_cast<size_t>(height);
    const int64_t left = static_cast<int64_t>(m_Area.left) + x;
    const int64_t top = static_cast<int64_t>(m_Area.top) + y;
    if (m_PixelBytes != 4 || m_Cache.m_Count == 0 || left >= m_Area.right || top >= m_Area.bottom ||
        left + width <= m_Area.left || top + height <= m_Area.top || width <= 0 || height <= 0) {
        std::fill(out, out + total, 0);
        return;
    }
    const int32_t X = static_cast<int32_t>(left);
    const int32_t Y = static_cast<int32_t>(top);
    const int32_t realWidth = static_cast<int32_t>(std::min<int64_t>(width, m_Area.right - left));
    const int32_t realHeight = static_cast<int32_t>(std::min<int64_t>(height, m_Area.bottom - top));
    const int32_t bx = FloorDiv(X, m_BlockWidth);
    const int32_t by = FloorDiv(Y, m_BlockHeight);
    const int32_t ox = X - bx * m_BlockWidth;
    const int32_t oy = Y - by * m_BlockHeight;
    // The converter is this reader's own and a reader serves one thread.
    m_Converter.SelectComponent(component + 1);

    // An aligned reader's requests lie in one container block; one that does
    // not (another caller's) is split like any other, never read past its block.
    if (m_bAligned && ox + realWidth <= m_BlockWidth && oy + realHeight <= m_BlockHeight) {
        if (!CopyPiece(bx, by, out, ox, oy, realWidth, realHeight, width, height, width))
            std::fill(out, out + total, 0);
        return;
    }
    // Pieces of the real area, one per container block it crosses, then the
    // padding of the whole block.
    for (int32_t py = 0, blockRow = by, offY = oy; py < realHeight; ++blockRow) {
        const int32_t pieceHeight = std::min(realHeight - py, m_BlockHeight - offY);
        for (int32_t px = 0, blockColumn = bx, offX = ox; px < realWidth; ++blockColumn) {
            const int32_t pieceWidth = std::min(realWidth - px, m_BlockWidth - offX);
            int32_t* dst = out + static_cast<size_t>(py) * width + px;
            if (!CopyPiece(blockColumn, blockRow, dst, offX, offY, pieceWidth, pieceHeight, pieceWidth, pieceHeight,
                           width)) {
                for (int32_t r = 0; r < pieceHeight; ++r)
                    std::fill(dst + static_cast<size_t>(r) * width, dst + static_cast<size_t>(r) * width + pieceWidth,
                              0);
            }
            px += pieceWidth;
            offX = 0;
        }
        py += pieceHeight;
        offY = 0;
    }
    QanBHJPadBlock(out, width, height, realWidth, realHeight);
}

int16_t QanBHJTccbReader::ReadLine(int32_t row, uint16_t* out)
{
    const int32_t height = m_Area.bottom - m_Area.top;
    if (!out || !m_LineReader.Get() || row < 0 || row >= height)
        return -1;
    if (m_bLineOpen && m_LineRow != row) {
        m_LineReader->Close();
        m_bLineOpen = false;
    }
    if (!m_bLineOpen) {
        const QanZRect rect(m_Area.left, m_Area.top + row, m_Area.right, m_Area.bottom);
        const int16_t opened = m_LineReader->Open(m_pBitmap, 1, false, &rect);
        if (opened != 0)
            return opened;
        m_bLineOpen = true;
        m_LineRow = row;
    }
    const int16_t result = m_LineReader->ReadRun(out);
    ++m_LineRow;
    return result;
}

QanBHJImageReader* QanBHJTccbReader::Clone()
{
    try {
        QanBHJTccbReader* clone = new (std::nothrow) QanBHJTccbReader(m_pBitmap, &m_Area, m_LineReader.Get() != nullptr);
        if (clone) {
            clone->m_FirstDensity = m_FirstDensity;
            clone->m_SecondDensity = m_SecondDensity;
        }
        return clone;
    } catch (const QanBHError&) {
        return nullptr;
    }
}

void QanBHJTccbReader::ReleaseBlocks()
{
    {
        QanZSemaphoreX::ScopedExLock lock(&m_Lock, QANZ_HERE);
        for (int32_t i = 0; i < m_Cache.m_Count; ++i) {
            QanBHJTccbReaderTccbPixelBlock& e = m_Cache.m_Data[i];
            if (!e.IsEmpty()) {
                m_pBitmap->UnlockBlock(&e.m_Lock, false);
                e.m_Lock.m_Block = -1;
                e.m_Lock.m_pData = nullptr;
            }
        }
    }
    if (m_LineReader.Get()) {
        if (m_bLineOpen)
            m_LineReader->Close();
        m_bLineOpen = false;
        m_LineRow = -1;
        m_LineReader.Reset(nullptr);
    }
}
