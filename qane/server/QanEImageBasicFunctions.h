#pragma once
// Static helpers every image server inherits: the pixel-format table (name and
// fallback size of each code), the class-id registry used by dumps and chain walks,
// colour-site names, the translation into the automatic white balance's image types,
// and the row routines that rescale pixels from one maximum to another and repack
// them (front and back ends, outputs, scans).
//
// Maxima travel as one 64-bit word of four 16-bit channels: B in bits 0-15, G in
// 16-31, R in 32-47, A in 48-63. Every rescaling is the exact truncated quotient
// min(D, v × D / S) of a channel value v with source maximum S and destination
// maximum D (a source maximum of 0 counts as 1), so that full scale maps to full
// scale; the by-table routines round ((S - 1) / 2 + v × D) / S instead.
#include <cstdint>

#include "qane/server/QanEImageTypeDefine.h"
#include "qanbasiclibs/qanz/core/QanZTypes.h"

class QanEConvTable32;

// Colour-site (phase) code of the sample at (x, y) for a colour-pattern code:
// -1 for pattern -1 and 12..255; the 2×2 families 0..3, 4..7, 8..11 combine the
// code with the parity of x and y; 6×6 patterns (256 up, repeating every 36) look
// the site up in the 6×6 table. Every site code is itself the pattern whose (0, 0)
// has that site, so QanEBayerPhaseAt(x + i, y + j, p) equals
// QanEBayerPhaseAt(i, j, QanEBayerPhaseAt(x, y, p)).
int32_t QanEBayerPhaseAt(int32_t x, int32_t y, int32_t pattern);

class QanEImageBasicFunctions {
public:
    // Fallback bytes per pixel of a code; 0 for a code the table does not know.
    static int32_t PixelFormatToBytes(int32_t pixelFormat);
    // Name of a code ("PF_NODEFINE" for -2); null for a code without a name.
    static const char* PixelFormatToName(int32_t pixelFormat);
    // Class name of a registered class id; null for an id without a row.
    static const char* ClassIDToName(int32_t classId);
    // "R", "GinR", "GinB", "B", "G00" … "G25"; "UNKNOWN" for every other code.
    static const char* ColorSiteToName(int32_t site);

    // White-balance image type (bits per pixel in the high byte, 0 R-first or
    // 1 B-first in the low byte) of a pixel format; 0 for others.
    static int32_t PixelFormatToKImageType(int32_t pixelFormat);
    static int32_t KImageTypeToPixelFormat(int32_t type);
    // 0..3 and 256..273 pass, -1 otherwise.
    static int32_t BayerPatternToKImage(int32_t pattern);
    // 0..3 pass, -1 otherwise.
    static int32_t BayerPattern2x2ToKImage(int32_t pattern);

    // Packing of maxima into the 64-bit word of the row routines.
    static uint64_t PackPixel64(const _QANZPIXEL64& p)
    {
        return static_cast<uint64_t>(p.B) | static_cast<uint64_t>(p.G) << 16 | static_cast<uint64_t>(p.R) << 32 |
               static_cast<uint64_t>(p.A) << 48;
    }
    static _QANZPIXEL64 UnpackPixel64(uint64_t v)
    {
        return _QANZPIXEL64{static_cast<uint16_t>(v), static_cast<uint16_t>(v >> 16), static_cast<uint16_t>(v >> 32),
                            static_cast<uint16_t>(v >> 48)};
    }

    // Row routines: count pixels from src to dst (count <= 0 writes nothing). Formats
    // 24 (bytes B, G, R), 32 (bytes B, G, R, A), 48 (u16 B, G, R), 64 (u16 B, G, R,
    // A), "96" = PF_BGR48_AVG (12-byte records of which the first three u16 are read).
    // Where the source has no alpha, the destination alpha is its maximum's A.
    static void ScaleBGR48ToBGR32(const void* src, void* dst, int32_t count, uint64_t srcMax, uint64_t dstMax);
    static void ScaleBGR96ToBGR32(const void* src, void* dst, int32_t count, uint64_t srcMax, uint64_t dstMax);
    static void ScaleBGR64ToBGR32(const void* src, void* dst, int32_t count, uint64_t srcMax, uint64_t dstMax);
    static void ScaleBGR48ToBGR48(const void* src, void* dst, int32_t count, uint64_t srcMax, uint64_t dstMax);
    static void ScaleBGR96ToBGR48(const void* src, void* dst, int32_t count, uint64_t srcMax, uint64_t dstMax);
    static void ScaleBGR48ToBGR64(const void* src, void* dst, int32_t count, uint64_t srcMax, uint64_t dstMax);
    static void ScaleBGR96ToBGR64(const void* src, void* dst, int32_t count, uint64_t srcMax, uint64_t dstMax);
    // Source alpha dropped.
    static void ScaleBGR32ToBGR48(const void* src, void* dst, int32_t count, uint64_t srcMax, uint64_t dstMax);
    // 16-bit R, G, B records (R first), for TIFF files.
    static void ScaleBGR32ToRGB48(const void* src, void* dst, int32_t count, uint64_t srcMax, uint64_t dstMax);
    static void ScaleBGR32ToBGR64(const void* src, void* dst, int32_t count, uint64_t srcMax, uint64_t dstMax);
    static void ScaleBGR64ToBGR48(const void* src, void* dst, int32_t count, uint64_t srcMax, uint64_t dstMax);
    static void ScaleBGR64ToBGR64(const void* src, void* dst, int32_t count, uint64_t srcMax, uint64_t dstMax);
    static void ScaleBGR24ToBGR48(const void* src, void* dst, int32_t count, uint64_t srcMax, uint64_t dstMax);
    static void ScaleBGR24ToBGR64(const void* src, void* dst, int32_t count, uint64_t srcMax, uint64_t dstMax);
    // 12-bit sources through a 4096-entry table of rounded quotients (the caller's,
    // or a process-wide one per routine when table is null), rebuilt whenever the
    // maxima change; sources above 4095 are computed directly. Values above the
    // source maximum saturate.
    static void ScaleBGR48ToBGR32ByTable(const void* src, void* dst, int32_t count, uint64_t srcMax, uint64_t dstMax,
                                         QanEConvTable32* table = nullptr);
    static void ScaleBGR96ToBGR32ByTable(const void* src, void* dst, int32_t count, uint64_t srcMax, uint64_t dstMax,
                                         QanEConvTable32* table = nullptr);

    // 16-bit B, G, R records into R, G, B order; 0.
    static int16_t SwapBGR48ToRGB48(void* dst, const void* src, int32_t count);
    // R, G, B records from B, G, R ones, each channel times its gain in units of
    // 1/32768, truncated toward zero and limited to 0..65535; 0.
    static int16_t ApplyGainsBGR48ToRGB48(void* dst, const void* src, int32_t count, int32_t gainR, int32_t gainG,
                                          int32_t gainB);
};
