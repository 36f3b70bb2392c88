#pragma once
// Holder of one device-independent bitmap in packed form: the 40-byte bitmap
// header, the three colour masks when the pixels are bit fields, the colour
// table and the pixel rows (each a stride of bytes, padded to 4), bottom-up for
// a positive height and top-down for a negative one. Beyond the bitmap file's
// depths it carries 48- and 64-bit pixels (16-bit channels of 12-bit samples).
// Coordinates have row 0 at the top whatever the row order in memory.
//
// A colour value is the 32-bit form in which one pixel is read and written:
// byte 0 blue, 1 green, 2 red, 3 the fourth (alpha or reserved) byte.
#include <cstdint>

#include "platform/BitmapInfoHeader.h"

class QanZStorage;
class QanZRect;

class QanZDIB {
public:
    // Bit count flag: 32-bit pixels without bit-field masks.
    static constexpr int32_t kNoBitFields = 0x8000;
    // Pixels per metre of a new bitmap (96 dots per inch).
    static constexpr int32_t kDefaultResolution = 3780;

    QanZDIB() = default;
    // Create with the spare capacity kept behind the bitmap.
    QanZDIB(int32_t width, int32_t height, int32_t bitCount, int32_t spare = 0);
    virtual ~QanZDIB();
    QanZDIB(const QanZDIB&) = delete;
    QanZDIB& operator=(const QanZDIB&) = delete;

    // A new bitmap of all colours with uninitialised pixels: false (holder
    // empty) for an unsupported depth, a 16-bit request without masks or no
    // memory.
    virtual bool Create(int32_t width, int32_t height, int32_t bitCount);
    // Row y (0 at the top), null outside the bitmap.
    virtual uint8_t* GetLine(int32_t y);

    void Free();
    bool IsEmpty() const { return m_pBlock == nullptr; }
    bool IsValid() const { return m_pHeader != nullptr; }

    int32_t GetWidth() const { return m_pHeader ? m_pHeader->biWidth : 0; }
    int32_t GetHeight() const { return m_pHeader ? m_pHeader->biHeight : 0; }
    int32_t GetAbsHeight() const { return m_pHeader ? (m_pHeader->biHeight < 0 ? -m_pHeader->biHeight : m_pHeader->biHeight) : 0; }
    int32_t GetBitCount() const { return m_pHeader ? m_pHeader->biBitCount : 0; }
    int32_t GetStride() const { return m_Stride; }
    int64_t GetImageSize() const { return m_ImageSize; }
    int32_t GetColorCount() const { return m_ColorCount; }
    const platform::BitmapInfoHeader* GetHeader() const { return m_pHeader; }
    uint8_t* GetBits() const { return m_pBits; }

    // The pixel's first byte (the byte holding it at sub-byte depths); null
    // outside the bitmap.
    uint8_t* GetPixelAddress(int32_t x, int32_t y);
    // The stored value: 1 byte for 1, 4 and 8 bits, else bits / 8 bytes.
    bool GetPixelRaw(int32_t x, int32_t y, void* out);
    // Depths of 8 bits and more copy bits / 8 bytes; at 4 bits the low nibble
    // of the first byte replaces the pixel's; 1-bit pixels are not writable.
    bool SetPixelRaw(int32_t x, int32_t y, const void* bytes);
    // The pixel as a colour value: palette entry, bit fields (5-bit channels
    // read 0..248), 24 and 32 bits as stored, 48 and 64 bits as s >> 4 (255 at
    // 4096 and above).
    bool GetPixel(int32_t x, int32_t y, uint32_t* colour);
    // Writes a colour value at 16 (5-6-5), 24, 32, 48 and 64 bits (byte << 4).
    bool SetPixel(int32_t x, int32_t y, uint32_t colour);
    bool GetPaletteEntry(int32_t index, uint32_t* colour) const;
    bool SetPaletteEntry(int32_t index, uint32_t colour);

    // Bit-field mask of red (0), green (1) or blue (2); 0 without masks.
    uint32_t GetMask(int32_t index) const;
    // Sets one mask and re-derives the channel layout; false without masks.
    bool SetMask(int32_t index, uint32_t mask);

    // Whole-image operations. Colour bytes 0, 1, 2 are the channels in storage
    // order, byte 3 of a 32-bit pixel alpha. A channel mask selects byte k by a
    // non-zero byte k, and alpha by a value of 0x1000000 or more. Results: 0;
    // kNoImage without a source image; kBadDepth for a depth the operation does
    // not take or different sizes; kBadFile for a malformed bitmap file;
    // kNoMemory when memory or an image cannot be had. A destination without an
    // image is created like the source; 24- and 32-bit images mix (colour bytes
    // converted, alpha not transferred).
    static constexpr int16_t kNoImage = -10001;
    static constexpr int16_t kBadDepth = -10002;
    static constexpr int16_t kBadFile = -10005;
    static constexpr int16_t kNoMemory = -10316;

    // Size of the image turned by angle (1/65536 turn, low 16 bits).
    static void GetRotatedSize(int32_t width, int32_t height, int32_t angle, int32_t* outWidth, int32_t* outHeight);
    // Turns source about its centre (nearest pixel) into destination (8, 16, 24
    // or 32 bits); positions outside the source take the background bytes.
    static int16_t Rotate(QanZDIB* destination, QanZDIB* source, const uint8_t background[4], int32_t angle);
    // Gamma per channel byte (alpha not written); table entry i is
    // (i / 255)^gamma x 255, truncated.
    static int16_t ApplyGamma(QanZDIB* destination, QanZDIB* source, double gamma0, double gamma1, double gamma2);
    static int16_t ApplyGamma(QanZDIB* image, double gamma0, double gamma1, double gamma2);
    static int16_t ApplyGammaMasked(QanZDIB* destination, QanZDIB* source, double gamma, uint32_t mask);
    static int16_t ApplyGammaMasked(QanZDIB* image, double gamma, uint32_t mask);
    // Gamma on the 8-bit hue, saturation and value.
    static int16_t ApplyGammaHSV(QanZDIB* destination, QanZDIB* source, double gammaH, double gammaS, double gammaV);
    static int16_t ApplyGammaHSV(QanZDIB* image, double gammaH, double gammaS, double gammaV);
    // gamma on H (mask byte 0), S (byte 1), V (byte 2), 1.0 on the others.
    static int16_t ApplyGammaHSVMasked(QanZDIB* destination, QanZDIB* source, double gamma, uint32_t mask);
    static int16_t ApplyGammaHSVMasked(QanZDIB* image, double gamma, uint32_t mask);
    // 3 x 3 filters; edge rows repeat, the first and last pixel of a row are
    // copied, alpha is not written.
    static int16_t Blur3x3(QanZDIB* destination, QanZDIB* source, uint32_t mask);
    static int16_t Blur3x3(QanZDIB* image, uint32_t mask);
    static int16_t Sharpen3x3(QanZDIB* destination, QanZDIB* source, uint32_t mask);
    static int16_t Sharpen3x3(QanZDIB* image, uint32_t mask);
    static int16_t Relief3x3(QanZDIB* image, uint32_t mask);
    static int16_t Invert(QanZDIB* destination, QanZDIB* source, uint32_t mask);
    static int16_t Invert(QanZDIB* image, uint32_t mask);
    static int16_t CopyChannels(QanZDIB* destination, QanZDIB* source, uint32_t mask);
    static int16_t Fill(QanZDIB* image, const uint8_t colour[4], uint32_t mask);
    // Fill inside the rectangle clipped to the image.
    static int16_t FillRect(QanZDIB* image, const QanZRect& rect, const uint8_t colour[4], uint32_t mask);
    // 8, 16, 24 bits; every other depth counts as 4 bytes a pixel.
    static int16_t MirrorHorizontal(QanZDIB* image);
    static int16_t FlipVertical(QanZDIB* image);
    // Each channel byte through its 256-entry table; a null table leaves it.
    static int16_t ApplyTables(QanZDIB* image, const uint8_t* table0, const uint8_t* table1, const uint8_t* table2);
    static int16_t ApplyTableMasked(QanZDIB* image, const uint8_t* table, uint32_t mask);
    // A Windows bitmap file (1 to 48 bits, RLE4 and RLE8 included); every size
    // and offset is checked against the file.
    static int16_t ReadBMP(QanZDIB* image, QanZStorage* storage);
    // The bitmap as a Windows bitmap file; the storage's write result.
    static int16_t WriteBMP(QanZDIB* image, QanZStorage* storage);
    // The 40-byte header between file (little-endian) and host order.
    static void SwapHeaderByteOrder(platform::BitmapInfoHeader* header);

    // ((width x bits + 31) / 32) x 4.
    static int64_t CalcStride(int32_t width, int32_t bits);
    // 2, 16 and 256 colours for 1, 4 and 8 bits, 0 for 16 to 64 bits, -1 for
    // other depths (the no-bit-fields flag ignored).
    static int32_t GetMaxColorCount(int32_t bits);

private:
    void DeriveChannels();

    uint8_t* m_pBlock = nullptr; // owned packed bitmap
    platform::BitmapInfoHeader* m_pHeader = nullptr;
    uint32_t* m_pMasks = nullptr;
    uint8_t* m_pColorTable = nullptr;
    uint8_t* m_pBits = nullptr;
    int32_t m_Stride = 0;
    int64_t m_ImageSize = 0;
    int32_t m_ColorCount = 0;
    int32_t m_Spare = 0;
    // Width and position of the red, green, blue and alpha fields.
    int32_t m_ChannelWidth[4] = {};
    int32_t m_ChannelShift[4] = {};
};
