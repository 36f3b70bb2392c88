#include "qanbasiclibs/qanz/jpeg/QanBHJImageWriter.h"

#include <algorithm>
#include <cstring>

#include "qanbasiclibs/qanz/jpeg/QanBHError.h"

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

} // namespace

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
    const bool ycc = m_pFrame->m_ColourType == kJpegColourYCbCr;
    const QanBHJCompToRGB::Tables& t = QanBHJCompToRGB::GetTables();
    for (int32_t r = 0; r < m; ++r) {
        uint8_t* out = m_RowBuffer.m_Data + static_cast<size_t>(r) * m_RowStride + 3 * static_cast<size_t>(x);
        const size_t offset = static_cast<size_t>(r) * width;
        if (ycc) {
            const int32_t* ys = planes[0] + offset;
            const int32_t* cbs = planes[1] + offset;
            const int32_t* crs = planes[2] + offset;
            for (int32_t i = 0; i < n; ++i) {
                const int32_t yv = t.m_Y[QanBHJCompToRGB::Index(ys[i])];
                const int32_t cb = QanBHJCompToRGB::Index(cbs[i]);
                const int32_t cr = QanBHJCompToRGB::Index(crs[i]);
                out[0] = static_cast<uint8_t>(QanBHJCompToRGB::Clamp(yv + t.m_CbBlue[cb]));
                out[1] = static_cast<uint8_t>(QanBHJCompToRGB::Clamp(yv + t.m_CbGreen[cb] + t.m_CrGreen[cr]));
                out[2] = static_cast<uint8_t>(QanBHJCompToRGB::Clamp(yv + t.m_CrRed[cr]));
                out += 3;
            }
        } else {
            const int32_t* samples[3] = {planes[0] + offset, planes[1] + offset, planes[2] + offset};
            QanBHJCompToRGB::Pixel pixel;
            for (int32_t i = 0; i < n; ++i) {
                m_Converter.Convert(&pixel, samples);
                out[0] = static_cast<uint8_t>(pixel.m_Blue);
                out[1] = static_cast<uint8_t>(pixel.m_Green);
                out[2] = static_cast<uint8_t>(pixel.m_Red);
                out += 3;
            }
        }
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
