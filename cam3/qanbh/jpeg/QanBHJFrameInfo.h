#pragma once
// The frame record shared by the JPEG decoder, encoder, transcoder and lossless
// decoder, and the small records that travel with it. QANBHJIMAGEINFO is the
// header part of the frame record, which the decoder also hands out on its own.
#include <cstdint>

// Colour type codes.
inline constexpr int32_t kJpegColourUnknown = 0;
inline constexpr int32_t kJpegColourYCbCr = 1;
inline constexpr int32_t kJpegColourGrey = 2;
inline constexpr int32_t kJpegColourRGB = 3;
inline constexpr int32_t kJpegColourCMYK = 4;
inline constexpr int32_t kJpegColourOther = 5;
inline constexpr int32_t kJpegColourYCCK = 6;

// Largest component count and table number + 1 that the record holds.
inline constexpr int32_t kJpegMaxComponents = 4;
inline constexpr int32_t kJpegMaxTables = 4;

struct QanBHJComponentInfo {
    int32_t m_Id;
    int32_t m_DCTable;
    int32_t m_ACTable;
    int32_t m_QuantTable;
    // Hmax / H and Vmax / V: image pixels covered by one sample.
    int32_t m_HRatio;
    int32_t m_VRatio;
};

// The header part of the frame record.
struct QANBHJIMAGEINFO {
    int32_t m_Precision;
    int32_t m_Width;
    int32_t m_Height;
    // Dots per inch.
    int32_t m_XDensity;
    int32_t m_YDensity;
    int32_t m_ComponentCount;
    QanBHJComponentInfo m_Components[kJpegMaxComponents];
    // Natural order; filled only in a header record, on request.
    int16_t m_HeaderTables[kJpegMaxTables][64];
    int32_t m_ColourType;
    int32_t m_FrameMarker;
    int32_t m_OutputWidth;
    int32_t m_OutputHeight;
};

// One DHT table: code counts for lengths 1..16 and the symbols in code order.
struct QanBHJHuffmanSpec {
    // Copies the 16 counts and the symbols they cover, at most 256 (further
    // symbols are dropped).
    void Set(const int32_t* counts, const uint8_t* symbols)
    {
        int32_t total = 0;
        for (int32_t i = 0; i < 16; ++i) {
            m_Counts[i] = counts[i];
            if (counts[i] > 0)
                total += counts[i];
        }
        if (total > 256)
            total = 256;
        for (int32_t i = 0; i < total; ++i)
            m_Symbols[i] = symbols[i];
    }

    int32_t m_Counts[16];
    uint8_t m_Symbols[256];
};

// One block of quantised DCT coefficients, natural (row-major) order.
struct QANBHJCOEFBLOCK {
    int16_t m_Coef[64];
};

struct QanBHJMCUGeometry {
    int32_t m_BlocksPerMCU;
    int32_t m_HMax;
    int32_t m_VMax;
    // H x V of components 0..3.
    int32_t m_Blocks[kJpegMaxComponents];
    int32_t m_H[kJpegMaxComponents];
    int32_t m_V[kJpegMaxComponents];
    int32_t m_MCUsAcross;
    int32_t m_MCURows;
};

struct QanBHJScanHeader {
    int32_t m_Ss;
    int32_t m_Se;
    int32_t m_Ah;
    int32_t m_Al;
    // Bit i set when frame component i takes part.
    int32_t m_ComponentMask;
};

// One entry of the encoder's scan script.
struct QanBHJScanInfo {
    int32_t m_Ss;
    int32_t m_Se;
    int32_t m_Ah;
    int32_t m_Al;
    int32_t m_Component;
};

struct QanBHJFrameInfo : QANBHJIMAGEINFO {
    static constexpr int32_t kMaxScans = 256;

    QanBHJHuffmanSpec m_DCSpecs[kJpegMaxTables];
    QanBHJHuffmanSpec m_ACSpecs[kJpegMaxTables];
    // Natural order; the tables DQT defined.
    int16_t m_QuantTables[kJpegMaxTables][64];
    // In MCUs; 0 = none.
    int32_t m_RestartInterval;
    int32_t m_ScanCount;
    QanBHJMCUGeometry m_Geometry;
    QanBHJScanInfo m_ScanScript[kMaxScans];
    // Quantisation tables referenced (highest number + 1), DC and AC tables
    // defined (highest number + 1; 0 = none yet).
    int32_t m_QuantTableCount;
    int32_t m_DCTableCount;
    int32_t m_ACTableCount;
};
