#pragma once
// Converter between 16-bit linear BGR pixels and the UCS working space: L* × 256
// and the CIE 1976 u'v' chromaticity relative to the white's, in 16.16. All
// per-pixel work is integer: lightness tables sized to the white level, 16.16
// matrices with per-input overflow limits. Converters are shared through one
// process-wide cache and never changed once cached.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZObjContainer.h"
#include "qanbasiclibs/qanz/core/QanZObjContents.h"
#include "qanbasiclibs/qanz/core/QanZTypes.h"
#include "qanbasiclibs/qanz/math/QanZCacheMan.h"
#include "qanbasiclibs/qanz/math/QanZFixedMatrix3.h"
#include "qanbasiclibs/qanz/math/QanZMatrix.h"

// Pixel format PF_UCS48.
struct _QANZPIXEL48UCS {
    uint16_t L; // L* × 256
    int16_t u;  // (u' - u'w) × 65536
    int16_t v;  // (v' - v'w) × 65536
};
static_assert(sizeof(_QANZPIXEL48UCS) == 6);

class QanZColorUCS : public QanZObjContents {
public:
    static constexpr int32_t kPixelFormat = 560;
    static constexpr int32_t kInverseEntries = 76800;
    static constexpr int32_t kAngleSteps = 3600;
    static constexpr int32_t kMaxCached = 8;

    // The layout the SSE2 kernel reads: per input, |coefficient| × 65536 of
    // outputs 0 and 2 in the even 32-bit lanes, the sign masks in 64-bit lanes,
    // then output 1's coefficients × 4096.
    struct alignas(16) SimdBlock {
        uint32_t abs[3][4];
        uint64_t sign[3][2];
        int32_t g[3];
    };

    // A local correction of the UCS2 filter (QanZColorUCSElem.h).
    class QanZColorUCSElem;

    QanZColorUCS();
    QanZColorUCS(const QanZColorUCS& other);
    QanZColorUCS& operator=(const QanZColorUCS&) = delete;
    ~QanZColorUCS() override;

    // The shared converter for gains (row i: linear sRGB of working primary i),
    // white level and out-of-range adjustment: 0 with out holding it, or the
    // first failure (out unchanged).
    static int16_t GetCached(QanZObjContainer<QanZColorUCS>& out, const double gains[3][3], int32_t whiteLevel,
                             int32_t a, int32_t b, int32_t c, int32_t d);

    // Primaries as x, y of red, green, blue. 0; -10101 singular; -1 when a table
    // cannot be had or the level is not above 0.
    int16_t SetPrimaries(const _QANZVECTOR2 primaries[3], int32_t whiteLevel);
    int16_t SetRGBMatrix(const double gains[3][3], int32_t whiteLevel);
    // a or b negative: off; a or b above 256: -1, nothing changed.
    int16_t SetAdjustParam(int32_t a, int32_t b, int32_t c, int32_t d);

    // Each 0, or -1 for a converter without tables (nothing written).
    int16_t BGR48ToUCS48(const _QANZPIXEL48* in, _QANZPIXEL48UCS* out, int32_t count) const;
    int16_t UCS48ToBGR48(const _QANZPIXEL48UCS* in, _QANZPIXEL48* out, int32_t count) const;
    // The product kernel: SSE2 on x86-64, its bit-exact scalar twin elsewhere or
    // when forced.
    int16_t UCS48ToBGR48_SSE2(const _QANZPIXEL48UCS* in, _QANZPIXEL48* out, int32_t count) const;
    // One element's correction, the element treated as radial: pixel i sits at
    // (x + i, y); distances gets each pixel's squared shape distance and weights
    // its weight 0..256. Pixels of weight 0 are converted plainly with convertAll
    // and left as they are without it. -1 without an element or tables.
    int16_t BGR48ToUCS48WithElem(const _QANZPIXEL48* in, _QANZPIXEL48UCS* out, int32_t count,
                                 const QanZColorUCSElem* element, int32_t x, int32_t y, bool convertAll,
                                 int32_t* distances, int32_t* weights) const;
    // Every element at once: the weighted parameters of the elements covering a
    // pixel are summed, then the pixel is converted once. The buffer's valid count
    // is the number of elements; null entries are skipped.
    int16_t ConvertHS2AddParam(const _QANZPIXEL48* in, _QANZPIXEL48UCS* out, int32_t count,
                               const QanZBuffer<const QanZColorUCSElem*>& elements, int32_t x, int32_t y) const;
    int16_t BGR48ToUCS48ViaXYZ(const _QANZPIXEL48* in, _QANZPIXEL48UCS* out, int32_t count) const;
    int16_t UCS48ToBGR48ViaXY(const _QANZPIXEL48UCS* in, _QANZPIXEL48* out, int32_t count) const;

    // Tests force the scalar twin of the SSE2 kernel.
    static void SetScalarOnly(bool scalarOnly);
    static bool IsScalarOnly();

    // sin and cos of 0.1-degree steps in 16.16, built once per process.
    static const int32_t* GetSinTable();
    static const int32_t* GetCosTable();
    static void MakeSinCosTable();

    // The process-wide cache (tests look into it).
    static QanZCacheMan<QanZColorUCS>& GetCache();

    QanZMatrix3 m_Matrix;
    double m_WhiteX = 0.3127;
    double m_WhiteY = 0.3290;
    double m_WhiteLevel = 0;
    bool m_AdjustOn = false;
    int32_t m_AdjustA = 0, m_AdjustB = 0, m_AdjustC = 256, m_AdjustD = 256;
    QanZMatrix3 m_InvMatrix;
    double m_WhiteXYZ[3] = {0, 0, 0};
    double m_WhiteUVY[3] = {0, 0, 0};
    int32_t m_WhiteU = 0;
    int32_t m_WhiteV = 0;
    int32_t m_ForwardLast = -1;
    QanZBufferINT16U m_Forward;
    int32_t m_InverseLast = -1;
    QanZBufferINT16U m_Inverse;
    QanZFixedMatrix3 m_FixRGB2XYZ;
    QanZFixedMatrix3 m_FixRGB2DUV;
    QanZFixedMatrix3 m_FixXYZ2RGB;
    SimdBlock m_SimdRGB2XYZ{};
    SimdBlock m_SimdRGB2DUV{};
    SimdBlock m_SimdXYZ2RGB{};

    // The forward conversion of one pixel (lightness code and chroma).
    void ForwardPixel(int64_t r, int64_t g, int64_t b, _QANZPIXEL48UCS& out) const;

private:
    int16_t MakeTables();
    int16_t MakeInvTables();
    void MakeFixedMatrix();
    void WhiteFromPoint();
    // Out-of-range adjustment or clamp, written B, G, R.
    void Store(int64_t r, int64_t g, int64_t b, _QANZPIXEL48& out) const;
    // X, Y, Z of a UCS pixel (step 1-3 of the inverse); false for Y = 0.
    bool ToXYZ(const _QANZPIXEL48UCS& in, int64_t* x, int64_t* y, int64_t* z) const;
};
