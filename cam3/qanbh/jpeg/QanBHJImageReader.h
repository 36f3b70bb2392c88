#pragma once
// The pixel source of the JPEG encoders and the transcoder. A reader describes
// its image by filling the codec's frame record, hands out blocks of one colour
// component as level-shifted Y, Cb or Cr in fixed point, hands out raw pixel
// rows for the lossless encoder, and clones itself so that worker jobs can read
// in parallel (a reader serves one thread; parallel work uses clones).
//
// Block samples of 8-bit images have 8 fractional bits and are centred on zero:
// component 0 gives (Y - 128) x 256, components 1 and 2 give Cb x 256 and
// Cr x 256 (ITU-R BT.601). The forward DCT relies on this scale.
#include <cstdint>

#include "platform/BitmapInfoHeader.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "cam3/qanbh/jpeg/QanBHJFrameInfo.h"

class QanBHJImageReader {
public:
    static constexpr int32_t kDefaultDensity = 72;

    QanBHJImageReader() = default;
    virtual ~QanBHJImageReader() = default;
    QanBHJImageReader(const QanBHJImageReader&) = delete;
    QanBHJImageReader& operator=(const QanBHJImageReader&) = delete;

    // width x height samples of one component, row after row (stride = width),
    // of the block whose top-left pixel is (x, y) of the image area.
    virtual void ReadBlock(int32_t x, int32_t y, int32_t width, int32_t height, int32_t component,
                           int32_t* out) = 0;
    // Fills the image description of the frame record; false for a null frame or
    // when no image can be described.
    virtual bool GetImageInfo(QanBHJFrameInfo* frame) = 0;
    // Horizontal (first) and vertical (second) density in dots per inch.
    virtual void SetDensity(int32_t first, int32_t second)
    {
        m_FirstDensity = first;
        m_SecondDensity = second;
    }
    // One whole pixel row as 16-bit values; 0, or -1 when not supported.
    virtual int16_t ReadLine(int32_t /*row*/, uint16_t* /*out*/) { return -1; }
    // A new reader over the same pixels and area, owned by the caller; null when
    // it cannot be made.
    virtual QanBHJImageReader* Clone() = 0;

    int32_t m_FirstDensity = kDefaultDensity;
    int32_t m_SecondDensity = kDefaultDensity;
};

// RGB to level-shifted YCbCr in 8-bit fixed point through three tables of 256
// entries: value = R table[R] + G table[G] + B table[B] + offset.
class QanBHJImageConverter {
public:
    // Builds the process-wide tables on first use.
    QanBHJImageConverter();
    QanBHJImageConverter(const QanBHJImageConverter&) = delete;
    QanBHJImageConverter& operator=(const QanBHJImageConverter&) = delete;

    // 2 selects Cb, 3 Cr, anything else Y (with the -128 x 256 level shift).
    void SetComponent(int32_t n);
    int32_t Convert(int32_t red, int32_t green, int32_t blue) const
    {
        return m_pRed[red] + m_pGreen[green] + m_pBlue[blue] + m_Offset;
    }

    // The eight tables: 0.299, 0.587, 0.114, -0.16874, -0.33126, 0.5, -0.41869,
    // -0.08131 (as single-precision values), entry v = floor(c x v x 256 + 0.5).
    static const int32_t (&GetTables())[8][256];

    const int32_t* m_pRed = nullptr;
    const int32_t* m_pGreen = nullptr;
    const int32_t* m_pBlue = nullptr;
    int32_t m_Offset = 0;
    QanZSemaphoreX m_Lock;
};

// A reader over an uncompressed 24-, 32- or 48-bit device-independent bitmap.
// The header and the bits stay the caller's.
class QanBHJDIBReader : public QanBHJImageReader {
public:
    // Throws error 4096 for a null header or bits, 4097 for a compressed bitmap
    // or another depth. sixteenBit describes the bitmap as three 16-bit
    // components for the lossless encoder.
    QanBHJDIBReader(const platform::BitmapInfoHeader* header, const uint8_t* bits, bool sixteenBit);
    ~QanBHJDIBReader() override = default;

    void ReadBlock(int32_t x, int32_t y, int32_t width, int32_t height, int32_t component, int32_t* out) override;
    bool GetImageInfo(QanBHJFrameInfo* frame) override;
    // 24 bits: B, G, R of each pixel as 16-bit values; 48 bits: the row's bytes.
    int16_t ReadLine(int32_t row, uint16_t* out) override;
    // Always in 8-bit mode.
    QanBHJImageReader* Clone() override;

    // Start of image row r (0 = top).
    const uint8_t* Row(int32_t r) const
    {
        return m_Stride > 0 ? m_pBits + static_cast<int64_t>(m_Height - 1 - r) * m_Stride
                            : m_pBits + static_cast<int64_t>(r) * -static_cast<int64_t>(m_Stride);
    }

    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_BitsPerPixel = 0;
    // Bytes from one row to the next in memory order; negative for top-down bits.
    int32_t m_Stride = 0;
    const uint8_t* m_pBits = nullptr;
    const platform::BitmapInfoHeader* m_pHeader = nullptr;
    bool m_bSixteenBit = false;
    QanBHJImageConverter m_Converter;
};

// Describes nothing and reads nothing, for a lossless stream fed from elsewhere.
class QanBHJImageReaderDummy : public QanBHJImageReader {
public:
    void ReadBlock(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t*) override {}
    bool GetImageInfo(QanBHJFrameInfo*) override { return false; }
    int16_t ReadLine(int32_t, uint16_t*) override { return -1; }
    QanBHJImageReader* Clone() override { return nullptr; }
};

// Fills rows and columns of a block beyond the real ones: each row's missing
// entries repeat its last value (0 when it has none), missing rows repeat the
// row above (zeros when there is none).
void QanBHJPadBlock(int32_t* out, int32_t width, int32_t height, int32_t realWidth, int32_t realHeight);
