#pragma once
// Real-coordinate pixel sampling of four-channel image containers: bilinear from
// 2 × 2 pixels, or from 6 × 6 pixels with a six-point natural cubic spline where the
// neighbourhood has an edge (linear where every sample is within a threshold of its
// neighbours). Channel 3 is alpha: it is interpolated first, and the colour
// channels are weighted by the alpha of the two neighbours unless the alphas
// involved are all equal. Fractions are in 1/1024; the spline is evaluated in 1/128.
#include <cstdint>

class QanZTccb;

// Six-sample cubic spline in fixed point: the natural spline through six equally
// spaced samples, taken on the interval between the middle two.
class QanZRealZoom {
public:
    QanZRealZoom() = default;
    QanZRealZoom(const QanZRealZoom&) = delete;
    QanZRealZoom& operator=(const QanZRealZoom&) = delete;
    virtual ~QanZRealZoom();

    // a, b and c of the interval y2 .. y3 from the six samples m_pSamples points at.
    void CalcSpline();
    // max(0, (((a·w + b)·w) / 128 + c)·w / 2097152 + y2) for w = fraction / 8.
    int64_t Evaluate(int32_t fraction) const;

    // Work values and coefficients are 64-bit: with 16-bit samples they leave the
    // int32 range; results that fit 32 bits are the same.
    int64_t* m_pDiff = nullptr;          // 6 first differences, owned, made on first use
    int64_t* m_pWork = nullptr;          // 6 elimination values, owned, made on first use
    const int32_t* m_pSamples = nullptr; // y0 .. y5, not owned
    int64_t m_A = 0;
    int64_t m_B = 0;
    int64_t m_C = 0;
    bool m_bAllocated = false;

private:
    void Free();
};

class QanZAreaBase {
public:
    QanZAreaBase() = default;
    QanZAreaBase(const QanZAreaBase&) = delete;
    QanZAreaBase& operator=(const QanZAreaBase&) = delete;
    virtual ~QanZAreaBase() = default;

    // Spline value between samples[2] and samples[3] at fraction (1/1024), at least 0.
    int32_t RealZoom(const int32_t samples[6], int32_t fraction);

    // The pixel at (x, y): 8-byte containers go to GetRealPixel64 (out receives four
    // uint16), others are read as 4-byte pixels (out receives four bytes). mode 1 is
    // cubic, any other bilinear. 0, or 1 (out untouched) when the neighbourhood
    // cannot be read or the position has no pixel grid around it.
    static int16_t GetRealPixel(double x, double y, void* out, QanZTccb* image, int32_t mode);
    // Four 16-bit channels, full 16-bit range, spline of QanZRealZoom.
    static int16_t GetRealPixel64(double x, double y, uint16_t out[4], QanZTccb* image, int32_t mode);
    // Four 16-bit channels, full 16-bit range, the four-pivot spline.
    static int16_t GetRealPixel16(double x, double y, uint16_t out[4], QanZTccb* image, int32_t mode);

    // Fills in place one byte channel (byteOffset 0 .. 3) of a 4-byte image whose
    // values are known only on a sub-lattice of its image rectangle, each missing
    // byte from the six nearest known values two pixels apart along a row or column.
    // Patterns: 0 .. 3 the known corner of each 2 × 2 cell (top-left, bottom-right,
    // top-right, bottom-left), columns first, then rows; 4, 5 the two checkerboards,
    // rows then columns; 6, 7 the checkerboards from the mean of a row and a column
    // estimate, the row estimates kept in a work table; 10, 12, 14, 15 the patterns
    // 2, 4, 6, 7 with the interpolation point moved towards the flatter side of an
    // edge. Other codes change nothing.
    void FillLattice(QanZTccb* image, int32_t byteOffset, int32_t pattern);

    QanZRealZoom m_RealZoom;
};
