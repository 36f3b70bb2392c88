#pragma once
// Measures how the noise of raw Bayer data grows with the level. Lines arrive
// one by one into a five-line window; every site whose same-colour, direct and
// diagonal neighbours are flat and unsaturated adds its deviation from the mean
// of its same-colour neighbours to a cell of its plane, binned by level (128
// rows) and by local flatness (16 columns). At the end each plane becomes a noise
// curve: level above black -> standard deviation, both in raw units.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZBuffer2D.h"
#include "qanbasiclibs/qanz/core/QanZObjContainer.h"
#include "qanbasiclibs/qanz/math/QanZCnvPolyLine.h"

class QanZColorLCC;

// One statistics cell.
struct QanZNoiseScanElement {
    int64_t m_LevelSum;  // sum of (value - black)
    int64_t m_DevSum;    // sum of (value - local mean)
    int64_t m_DevSqSum;  // sum of (value - local mean)^2
    int32_t m_Count;
    int32_t m_Filler;
};

class QanZNoiseScanResult {
public:
    QanZNoiseScanResult() = default;
    QanZNoiseScanResult(const QanZNoiseScanResult& other) { *this = other; }
    // Kind, white level and every curve's points (unsorted) and both keys.
    QanZNoiseScanResult& operator=(const QanZNoiseScanResult& other);

    int32_t m_Kind = 0;
    int32_t m_WhiteLevel = 0;
    // Planes 0 (the chroma colour phase 0 puts at even positions), 1 (green), 2
    // (the other chroma colour) and 3 (luminance).
    QanZCnvPolyLine m_Curves[4];
};

class QanZNoiseScan {
public:
    static constexpr int32_t kLevelBins = 128;
    static constexpr int32_t kFlatBins = 16;
    // Samples a cell square must hold before it gives a curve point.
    static constexpr int32_t kMinimumSamples = 1024;

    using Plane = QanZBuffer2D<QanZNoiseScanElement>;

    QanZNoiseScan() = default;
    QanZNoiseScan(const QanZNoiseScan&) = delete;
    QanZNoiseScan& operator=(const QanZNoiseScan&) = delete;
    ~QanZNoiseScan() = default;

    // Tables, planes and the line window. white: three 16-bit white levels;
    // black: of plane-0 sites, greens on plane-0 rows, greens on plane-2 rows,
    // plane-2 sites. A converter switches to luminance mode (plane 3 only). 0, -1
    // without buffer, or the code of a failed plane allocation.
    int16_t Open(int32_t width, int32_t sampleSize, const uint16_t white[3], const int32_t black[4], int32_t kind,
                 const QanZColorLCC* converter, int32_t patternCode);
    // Takes the next raw line of width 16-bit samples. 0; -1 for a null line, a
    // sample size other than 2, missing tables or a colour phase other than 0..3.
    int16_t ScanLineBayer(const uint16_t* line);
    // Turns the planes into the result's curves and frees the window and planes.
    // 0, -1 without planes, or the first failing curve build's code (every good
    // curve is kept).
    int16_t MakeResult();
    // Copies the result into *out (nothing for null): 0, or -1 when no curve has 2
    // points or more.
    int16_t GetResult(QanZNoiseScanResult* out) const;

    // Accumulates squares of cells from each level row, flattest first, until they
    // hold minimum samples, and sets curve to the (mean level, sigma) points.
    static int16_t MakeNoiseCurve(QanZCnvPolyLine* curve, Plane& plane, int32_t minimum);
    // One site whose own colour lies two samples away (cross) or at the diagonals
    // (green), at x of the line in centre[0]; centre[-2] .. centre[2] are the
    // window's lines.
    static void AddSiteCross(Plane& plane, int32_t x, const uint16_t* const* centre, const uint8_t* flatTable,
                             int32_t flatLength, const uint16_t* levelTable, int32_t levelLength, int32_t threshold,
                             int32_t black);
    static void AddSiteDiagonal(Plane& plane, int32_t x, const uint16_t* const* centre, const uint8_t* flatTable,
                                int32_t flatLength, const uint16_t* levelTable, int32_t levelLength, int32_t threshold,
                                int32_t black);

    int32_t GetLineCount() const { return m_LineCounter; }
    int32_t GetWhiteLevel() const { return m_WhiteLevel; }
    int32_t GetSaturationThreshold() const { return m_Threshold; }
    const QanZBufferINT8U& GetFlatTable() const { return m_FlatTable; }
    const QanZBufferINT16U& GetLevelTable() const { return m_LevelTable; }
    Plane& GetPlane(int32_t k) { return m_Planes[k]; }
    const QanZNoiseScanResult& Result() const { return m_Result; }

private:
    int32_t m_Width = 0;
    int32_t m_SampleSize = 0;
    int32_t m_WhiteLevel = 0;
    int32_t m_Threshold = 0;
    int32_t m_Black[4] = {};
    QanZObjContainer<QanZColorLCC> m_Converter;
    int32_t m_PatternCode = -1;
    int32_t m_LineCounter = 0;
    QanZBufferINT8U m_LineBuffer;
    uint16_t* m_Slots[5] = {};
    QanZBufferINT8U m_FlatTable;
    QanZBufferINT16U m_LevelTable;
    Plane m_Planes[4];
    QanZNoiseScanResult m_Result;
};
