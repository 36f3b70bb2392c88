#pragma once
// Colour conversion of decoded samples, and the standard quantisation tables of
// T.81 Annex K. Samples carry two fractional bits and no level shift: a sample
// is 4 x (pixel - 128). The YCbCr conversion runs through five process-wide
// tables of 16.16 fixed-point entries indexed by the sample's low 12 bits; the
// fast decoder's colour kernels read them directly.
#include <atomic>
#include <cstdint>

#include "cam3/qanbh/jpeg/QanBHJFrameInfo.h"

class QanBHJCompToRGB {
public:
    struct Pixel {
        int32_t m_Red;
        int32_t m_Blue;
        int32_t m_Green;
    };
    // Reads one sample from each plane it uses and advances the pointers. The
    // cursor holds a pointer per plane; the fourth is read only by the
    // conversions of four-component frames.
    using ConvertFunc = void (*)(Pixel* pixel, const int32_t** samples);

    // The five tables, in this order in one block of 4096-entry tables.
    struct Tables {
        int32_t m_Y[4096];
        int32_t m_CbGreen[4096];
        int32_t m_CrGreen[4096];
        int32_t m_CrRed[4096];
        int32_t m_CbBlue[4096];
    };

    QanBHJCompToRGB() = default;
    virtual ~QanBHJCompToRGB() = default;

    // Settles an unknown colour type in the frame record (1 component: grey; 3
    // with ids R, G, B: RGB; other 3: YCbCr) and picks the conversion: YCbCr,
    // RGB, CMYK and YCCK of four components, or grey from the first plane for
    // every other type.
    void Setup(QANBHJIMAGEINFO* frame);
    void Convert(Pixel* pixel, const int32_t** samples) const { m_pfnConvert(pixel, samples); }

    static void ConvertYCbCr(Pixel* pixel, const int32_t** samples);
    static void ConvertRgb(Pixel* pixel, const int32_t** samples);
    static void ConvertGrey(Pixel* pixel, const int32_t** samples);
    // Adobe CMYK, stored inverted (255 = no ink): red = C x K / 255, and so on.
    static void ConvertCmyk(Pixel* pixel, const int32_t** samples);
    // YCCK: Y, Cb, Cr give the inverted C, M, Y (255 minus their RGB), then as CMYK.
    static void ConvertYcck(Pixel* pixel, const int32_t** samples);

    // The tables, built on first use.
    static const Tables& GetTables();
    static void BuildTables() { GetTables(); }

    // 16.16 table sum to a byte: 0 at or below 0, 255 from 0x1000000 on.
    static int32_t Clamp(int32_t s) { return s <= 0 ? 0 : (s < 0x1000000 ? s >> 16 : 255); }
    // Samples of pixel 0 and 255. Each component is limited to the pixel range
    // before the conversion, as T.81 does: a luma overshoot must not lift the
    // colour of a clipped highlight.
    static constexpr int32_t kSampleMin = -512;
    static constexpr int32_t kSampleMax = 508;
    // A sample, limited to the pixel range, as a table index.
    static int32_t Index(int32_t sample)
    {
        return (sample < kSampleMin ? kSampleMin : (sample > kSampleMax ? kSampleMax : sample)) & 0xFFF;
    }

    // n pixels of YCbCr samples into B, G, R (pixelBytes 3) or B, G, R, 255
    // (pixelBytes 4), by the rule of ConvertYCbCr: sixteen pixels at a time
    // with AVX2 where the processor has it and s_bUseAvx2 is set, else eight
    // at a time with SSE2, the rest through the scalar twin. With tailRoom the
    // byte after a 3-byte row may be overwritten (the SSE2 form takes 4-byte
    // stores to the end).
    static void ConvertYCbCrRow(const int32_t* y, const int32_t* cb, const int32_t* cr, int32_t n, uint8_t* out,
                                int32_t pixelBytes, bool tailRoom = false);
    static void ConvertYCbCrRowSse2(const int32_t* y, const int32_t* cb, const int32_t* cr, int32_t n, uint8_t* out,
                                    int32_t pixelBytes, bool tailRoom = false);
    // Writes no byte outside the row; processors with AVX2 only.
    static void ConvertYCbCrRowAvx2(const int32_t* y, const int32_t* cb, const int32_t* cr, int32_t n, uint8_t* out,
                                    int32_t pixelBytes);
    static void ConvertYCbCrRowScalar(const int32_t* y, const int32_t* cb, const int32_t* cr, int32_t n,
                                      uint8_t* out, int32_t pixelBytes);

    // True when the processor has AVX2 and s_bUseAvx2 is set.
    static bool UseAvx2();
    // False keeps the row conversion to SSE2 on processors with AVX2. For
    // comparison tests and measurements.
    static std::atomic<bool> s_bUseAvx2;

    ConvertFunc m_pfnConvert = ConvertGrey;
};

// Index 0: luminance (T.81 K.1), 1: chrominance (K.2), natural order; else null.
const int16_t* QanBHJStandardQuantTable(int32_t index);
