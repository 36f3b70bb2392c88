#include "cam3/qanbh/jpeg/QanBHJImageReader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "cam3/qanbh/jpeg/QanBHError.h"
#include "cam3/qanbh/jpeg/QanBHJCompToRGB.h"

namespace {

using Tables = int32_t[8][256];

const Tables& BuildTables()
{
    // The coefficients as single-precision values, widened.
    static const float kCoefficients[8] = {0.299f, 0.587f, 0.114f, -0.16874f, -0.33126f, 0.5f, -0.41869f, -0.08131f};
    static Tables tables;
    for (int32_t t = 0; t < 8; ++t)
        for (int32_t v = 0; v < 256; ++v)
            tables[t][v] = static_cast<int32_t>(std::floor(static_cast<double>(kCoefficients[t]) * v * 256.0 + 0.5));
    return tables;
}

// Pixels per metre to dots per inch (1665 / 65536 is 0.0254 in 16.16).
int32_t DotsPerInch(int32_t pixelsPerMetre)
{
    return static_cast<int32_t>((static_cast<int64_t>(pixelsPerMetre) * 1665 + 32768) / 65536);
}

void SetComponentRecord(QanBHJComponentInfo* c, int32_t id, int32_t dc, int32_t ac, int32_t quant, int32_t hr,
                        int32_t vr)
{
    c->m_Id = id;
    c->m_DCTable = dc;
    c->m_ACTable = ac;
    c->m_QuantTable = quant;
    c->m_HRatio = hr;
    c->m_VRatio = vr;
}

} // namespace

void QanBHJPadBlock(int32_t* out, int32_t width, int32_t height, int32_t realWidth, int32_t realHeight)
{
    if (realWidth < 0)
        realWidth = 0;
    if (realHeight < 0)
        realHeight = 0;
    if (realWidth > width)
        realWidth = width;
    if (realHeight > height)
        realHeight = height;
    for (int32_t r = 0; r < realHeight; ++r) {
        int32_t* row = out + static_cast<size_t>(r) * width;
        const int32_t last = realWidth > 0 ? row[realWidth - 1] : 0;
        for (int32_t c = realWidth; c < width; ++c)
            row[c] = last;
    }
    for (int32_t r = realHeight; r < height; ++r) {
        int32_t* row = out + static_cast<size_t>(r) * width;
        if (r == 0)
            std::memset(row, 0, sizeof(int32_t) * static_cast<size_t>(width));
        else
            std::memcpy(row, row - width, sizeof(int32_t) * static_cast<size_t>(width));
    }
}

// --- QanBHJImageConverter ----------------------------------------------------------

QanBHJImageConverter::QanBHJImageConverter()
{
    GetTables();
}

const int32_t (&QanBHJImageConverter::GetTables())[8][256]
{
    static const Tables& tables = BuildTables();
    return tables;
}

void QanBHJImageConverter::SetComponent(int32_t n)
{
    const Tables& t = GetTables();
    QanZSemaphoreX::ScopedExLock lock(&m_Lock, QANZ_HERE);
    if (n == 2) {
        m_pRed = t[3];
        m_pGreen = t[4];
        m_pBlue = t[5];
        m_Offset = 0;
    } else if (n == 3) {
        m_pRed = t[5];
        m_pGreen = t[6];
        m_pBlue = t[7];
        m_Offset = 0;
    } else {
        m_pRed = t[0];
        m_pGreen = t[1];
        m_pBlue = t[2];
        m_Offset = -32768;
    }
}

// --- QanBHJDIBReader -----------------------------------------------------------------

QanBHJDIBReader::QanBHJDIBReader(const platform::BitmapInfoHeader* header, const uint8_t* bits, bool sixteenBit)
    : m_pBits(bits), m_pHeader(header), m_bSixteenBit(sixteenBit)
{
    if (!header || !bits)
        QanBHError::Throw(QanBHJXERR(kJpegErrNoSource));
    m_Width = header->biWidth;
    m_Height = header->biHeight == INT32_MIN ? INT32_MAX : std::abs(header->biHeight);
    m_BitsPerPixel = header->biBitCount;
    if (header->biCompression != 0 || m_Width < 0)
        QanBHError::Throw(QanBHJXERR(kJpegErrFrame));
    int64_t stride = 0;
    if (m_BitsPerPixel == 24)
        stride = (3 * static_cast<int64_t>(m_Width) + 3) & ~int64_t(3);
    else if (m_BitsPerPixel == 32)
        stride = 4 * static_cast<int64_t>(m_Width);
    else if (m_BitsPerPixel == 48)
        stride = (6 * static_cast<int64_t>(m_Width) + 3) & ~int64_t(3);
    else
        QanBHError::Throw(QanBHJXERR(kJpegErrFrame));
    if (stride > INT32_MAX)
        QanBHError::Throw(QanBHJXERR(kJpegErrFrame));
    m_Stride = static_cast<int32_t>(stride);
    if (header->biHeight < 0)
        m_Stride = -m_Stride;
}

bool QanBHJDIBReader::GetImageInfo(QanBHJFrameInfo* frame)
{
    if (!frame)
        return false;
    frame->m_Width = m_Width;
    frame->m_Height = m_Height;
    frame->m_ComponentCount = 3;
    if (!m_bSixteenBit) {
        frame->m_Precision = 8;
        SetComponentRecord(&frame->m_Components[0], 1, 0, 0, 0, 1, 1);
        SetComponentRecord(&frame->m_Components[1], 2, 1, 1, 1, 2, 2);
        SetComponentRecord(&frame->m_Components[2], 3, 1, 1, 1, 2, 2);
        std::memcpy(frame->m_HeaderTables[0], QanBHJStandardQuantTable(0), sizeof frame->m_HeaderTables[0]);
        std::memcpy(frame->m_HeaderTables[1], QanBHJStandardQuantTable(1), sizeof frame->m_HeaderTables[1]);
        frame->m_ColourType = kJpegColourYCbCr;
    } else {
        frame->m_Precision = 16;
        SetComponentRecord(&frame->m_Components[0], 1, 0, 0, 0, 1, 1);
        SetComponentRecord(&frame->m_Components[1], 2, 1, 1, 0, 1, 1);
        SetComponentRecord(&frame->m_Components[2], 3, 2, 2, 0, 1, 1);
        frame->m_ColourType = kJpegColourRGB;
    }
    // The horizontal resolution is the X density, which JFIF writes first.
    frame->m_XDensity = DotsPerInch(m_pHeader->biXPelsPerMeter);
    frame->m_YDensity = DotsPerInch(m_pHeader->biYPelsPerMeter);
    return true;
}

void QanBHJDIBReader::ReadBlock(int32_t x, int32_t y, int32_t width, int32_t height, int32_t component, int32_t* out)
{
    m_Converter.SetComponent(component + 1);
    const int32_t rows = std::max(0, std::min(height, m_Height - y));
    const int32_t columns = std::max(0, std::min(width, m_Width - x));
    const int32_t pixelBytes = m_BitsPerPixel / 8;
    for (int32_t i = 0; i < rows && columns > 0; ++i) {
        const uint8_t* p = Row(y + i) + static_cast<int64_t>(x) * pixelBytes;
        int32_t* o = out + static_cast<size_t>(i) * width;
        if (m_BitsPerPixel == 48) {
            // Only rows are meant to be read from these; blocks take the high bytes.
            for (int32_t c = 0; c < columns; ++c, p += 6)
                o[c] = m_Converter.Convert(p[5], p[3], p[1]);
        } else {
            for (int32_t c = 0; c < columns; ++c, p += pixelBytes)
                o[c] = m_Converter.Convert(p[2], p[1], p[0]);
        }
    }
    QanBHJPadBlock(out, width, height, columns > 0 ? columns : 0, columns > 0 ? rows : 0);
}

int16_t QanBHJDIBReader::ReadLine(int32_t row, uint16_t* out)
{
    if (!out || row < 0 || row >= m_Height)
        return -1;
    const uint8_t* p = Row(row);
    if (m_BitsPerPixel == 24) {
        for (int32_t i = 0; i < m_Width * 3; ++i)
            out[i] = p[i];
        return 0;
    }
    if (m_BitsPerPixel == 48) {
        std::memcpy(out, p, static_cast<size_t>(m_Width) * 6);
        return 0;
    }
    return -1;
}

QanBHJImageReader* QanBHJDIBReader::Clone()
{
    try {
        return new (std::nothrow) QanBHJDIBReader(m_pHeader, m_pBits, false);
    } catch (const QanBHError&) {
        return nullptr;
    }
}
