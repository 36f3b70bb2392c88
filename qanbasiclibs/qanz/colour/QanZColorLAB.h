#pragma once
// Converter between 16-bit linear BGR pixels and the engine's CIE 1976 L*a*b*
// pixels for one working RGB space and one white level. All per-pixel work is
// integer: the cube root and cube of the CIE formulas are tables sized to the
// white level, the matrices are 16.16 with per-input overflow limits.
// Converters are shared through one process-wide cache and never changed once
// cached.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZObjContainer.h"
#include "qanbasiclibs/qanz/core/QanZObjContents.h"
#include "qanbasiclibs/qanz/core/QanZTypes.h"
#include "qanbasiclibs/qanz/math/QanZCacheMan.h"
#include "qanbasiclibs/qanz/math/QanZFixedMatrix3.h"
#include "qanbasiclibs/qanz/math/QanZMatrix.h"
#include "qanbasiclibs/qanz/math/QanZVector.h"

// Pixel format PF_LAB48.
struct _QANZPIXEL48LAB {
    uint16_t L; // L* × 256
    int16_t a;  // a* × 128
    int16_t b;  // b* × 128
};
static_assert(sizeof(_QANZPIXEL48LAB) == 6);

class QanZColorLAB : public QanZObjContents {
public:
    static constexpr int32_t kPixelFormat = 304;
    // L* up to 300 in steps of 1/256.
    static constexpr int32_t kInverseEntries = 76800;
    static constexpr int32_t kMaxCached = 8;
    // A coefficient of a fixed matrix outside -32768..32767.
    static constexpr int16_t kErrFixedRange = -10007;

    QanZColorLAB() = default;
    // An independent deep copy (tables hold the source's valid length).
    QanZColorLAB(const QanZColorLAB& other);
    QanZColorLAB& operator=(const QanZColorLAB&) = delete;
    ~QanZColorLAB() override;

    // The shared converter for gains (row i: linear sRGB of working primary i),
    // white level and out-of-range adjustment: 0 with out holding it, or the
    // first failure (out and the cache unchanged).
    static int16_t GetCached(QanZObjContainer<QanZColorLAB>& out, const double gains[3][3], int32_t whiteLevel,
                             int32_t a, int32_t b, int32_t c, int32_t d);
    // The process-wide cache (tests look into it).
    static QanZCacheMan<QanZColorLAB>& GetCache();

    // Three RGB gain triples to primaries, then SetPrimaries.
    int16_t SetGains(const _QANZVECTOR3 gains[3], int32_t whiteLevel);
    // Primaries as x, y of red, green, blue. Rebuilds the tables when the level
    // changes and the matrices when the primaries do. 0; -10101 singular; -1 when
    // a table cannot be had or the level is not above 0; kErrFixedRange when a
    // matrix has no 16.16 form (nothing of the matrices changed).
    int16_t SetPrimaries(const _QANZVECTOR2 primaries[3], int32_t whiteLevel);
    int16_t MakeToLABTables();
    int16_t MakeFromLABTables();
    // 0, or kErrFixedRange (fixed matrices unchanged) when a coefficient has no
    // 16.16 form.
    int16_t MakeFixedMatrices();
    // p1 or p2 negative: off; p1 or p2 above 256: -1, nothing changed.
    int16_t SetColorAdjust(int32_t p1, int32_t p2, int32_t p3, int32_t p4);

    // Each 0, or -1 for a converter without tables (nothing written).
    int16_t ToLAB(const _QANZPIXEL48* in, _QANZPIXEL48LAB* out, int32_t count) const;
    int16_t FromLAB(const _QANZPIXEL48LAB* in, _QANZPIXEL48* out, int32_t count) const;

    // RGB to XYZ on one 16-bit scale, row vector: X = R m00 + G m10 + B m20.
    QanZMatrix3 m_Matrix;
    double m_WhiteX = 0.3127;
    double m_WhiteY = 0.3290;
    double m_WhiteLevel = 0;
    bool m_AdjustOn = false;
    int32_t m_AdjustA = 0, m_AdjustB = 0, m_AdjustC = 256, m_AdjustD = 256;
    QanZMatrix3 m_InvMatrix;
    double m_WhiteXYZ[3] = {0, 0, 0};
    int32_t m_ForwardLast = -1;
    QanZBufferINT16U m_LTable;  // by 4 Y: 256 L*
    QanZBufferINT32S m_FxTable; // by 4 X: 64000 f(X / Xw)
    QanZBufferINT32S m_FyTable; // by 4 Y: 64000 f(Y / Yw)
    QanZBufferINT32S m_FzTable; // by 4 Z: 64000 f(Z / Zw)
    int32_t m_InverseLast = -1;
    QanZBufferINT32U m_FyFromLTable; // by 256 L*: 64000 fy
    QanZBufferINT16U m_XTable;       // by 64000 fx: X
    QanZBufferINT16U m_YTable;       // by 256 L*: Y
    QanZBufferINT16U m_ZTable;       // by 25600 fz: Z
    QanZFixedMatrix3 m_FixRGB2XYZ;
    QanZFixedMatrix3 m_FixXYZ2RGB;
};
