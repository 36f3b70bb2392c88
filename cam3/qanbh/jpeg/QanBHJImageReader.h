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
#include <cstddef>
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

// One converter table in multiply form, for the vector kernels:
// table[v] = m_Whole x v + ((v + m_Addend) x m_Fraction >> 16) - m_Constant
// for every v in 0..255, with the product of the second term taken unsigned in 32
// bits (what a 16-bit multiply-high gives).
struct QanBHJTableMultiplier {
    int32_t m_Whole = 0;
    uint32_t m_Fraction = 0;
    uint32_t m_Addend = 0;
    int32_t m_Constant = 0;

    int32_t Apply(int32_t v) const
    {
        const uint32_t x = static_cast<uint32_t>(v) + m_Addend;
        return m_Whole * v + static_cast<int32_t>((x * m_Fraction) >> 16) - m_Constant;
    }
};

// Finds the multiply form of a 256-entry table whose entries grow by about
// slope per step (the table's coefficient x 256); false when none reproduces
// every entry. Each term stays within 16 bits: m_Whole in int16,
// m_Fraction, 255 + m_Addend in uint16.
bool QanBHJFindTableMultiplier(const int32_t (&table)[256], double slope, QanBHJTableMultiplier* out);

// RGB to level-shifted YCbCr in 8-bit fixed point through three tables of 256
// entries: value = R table[R] + G table[G] + B table[B] + offset.
class QanBHJImageConverter {
public:
    // The pixel kernels, in order of preference: the tables one pixel at a
    // time, SSE2 over 8 pixels, AVX2 over 16. All give the same values.
    static constexpr int32_t kKernelScalar = 0;
    static constexpr int32_t kKernelSse2 = 1;
    static constexpr int32_t kKernelAvx2 = 2;

    // The tables and offset of one component, and the same mapping in multiply
    // form when every table has one (every sum fits 16 bits, so the vector
    // kernels may add modulo 2^16).
    struct Selection {
        const int32_t* m_pRed = nullptr;
        const int32_t* m_pGreen = nullptr;
        const int32_t* m_pBlue = nullptr;
        int32_t m_Offset = 0;
        bool m_bMultiply = false;
        // Red, green, blue.
        QanBHJTableMultiplier m_Multipliers[3];
    };

    // Builds the process-wide tables on first use.
    QanBHJImageConverter();
    QanBHJImageConverter(const QanBHJImageConverter&) = delete;
    QanBHJImageConverter& operator=(const QanBHJImageConverter&) = delete;

    // 2 selects Cb, 3 Cr, anything else Y (with the -128 x 256 level shift).
    void SetComponent(int32_t n);
    // As SetComponent, without the lock: for a converter that only its owner's
    // thread touches, as a reader's own converter is.
    void SelectComponent(int32_t n);
    int32_t Convert(int32_t red, int32_t green, int32_t blue) const
    {
        return m_pRed[red] + m_pGreen[green] + m_pBlue[blue] + m_Offset;
    }
    // Converts rows x columns pixels of pixelBytes bytes (3 or 4, blue, green,
    // red first) to the selected component (Y before any selection) through
    // the kernel the readers use: row i starts at first + i x rowStep, its
    // values go to out + i x outStride. The same values as Convert.
    void ConvertRows(const uint8_t* first, ptrdiff_t rowStep, int32_t rows, int32_t columns, int32_t pixelBytes,
                     int32_t* out, int32_t outStride) const;

    // The eight tables: 0.299, 0.587, 0.114, -0.16874, -0.33126, 0.5, -0.41869,
    // -0.08131 (as single-precision values), entry v = floor(c x v x 256 + 0.5).
    static const int32_t (&GetTables())[8][256];
    // The process-wide selection of component n (numbered as for SetComponent).
    static const Selection& GetSelection(int32_t n);

    // The kernel the readers use: the best the processor offers, at most the
    // limit. Lowering the limit (tests compare the kernels) holds for the whole
    // process.
    static int32_t GetKernel();
    static void SetKernelLimit(int32_t limit);

    const int32_t* m_pRed = nullptr;
    const int32_t* m_pGreen = nullptr;
    const int32_t* m_pBlue = nullptr;
    int32_t m_Offset = 0;
    QanZSemaphoreX m_Lock;
    // The selection the table pointers came from.
    const Selection* m_pSelection = nullptr;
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
