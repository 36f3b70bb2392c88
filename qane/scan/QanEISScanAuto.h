#pragma once
// The automatic scan: the image is divided into a grid of up to 160 × 160 square
// cells; per cell it gathers colour sums, sums of squares, counts and a brightness
// histogram whose bins keep the colour sums of their pixels. GetResult turns them
// into a QanEISScanAutoResult for a grid of the requested size, with the mid-tone
// and brightest-pixel means per cell and the exposure data of the image, on which
// the automatic exposure and white-balance calculators work.
#include <cstdint>

#include "qane/scan/QanEISScan.h"
#include "qane/server/QanEImageTypeDefine.h"
#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZObjContainer.h"
#include "qanbasiclibs/qanz/core/QanZObjContents.h"
#include "qanbasiclibs/qanz/math/QanZHistScan.h"

// Working statistics of one scan.
class QanEISScanAutoTmp : public QanZObjContents {
public:
    static constexpr int32_t kGrid = 160;

    QanEISScanAutoTmp() = default;
    ~QanEISScanAutoTmp() override = default;

    QanZHistScan& Cell(int32_t x, int32_t y) { return m_Cells[y * kGrid + x]; }

    uint16_t m_MaxValue[4] = {0, 0, 0, 65535};
    double m_RawGain = 1.0;
    uint16_t m_ClipLevel[3] = {0, 0, 0};
    uint16_t m_BlackLevel[3] = {0, 0, 0};
    uint16_t m_RawBlackLevel[4] = {0, 0, 0, 65535};
    uint8_t m_RawFlag = 0;
    // APEX aperture, time, speed and brightness values and subject distance;
    // -1e10 unavailable.
    double m_Av = -1e10;
    double m_Tv = -1e10;
    double m_Sv = -1e10;
    double m_Bv = -1e10;
    double m_SubjectDistance = -1e10;
    int32_t m_Flash = -1;
    QanZHistScan m_Cells[kGrid * kGrid];
};

struct QanEISScanAutoCell {
    // Per colour slot (0 blue, 1 green, 2 red, 3 green on red rows of Bayer data).
    int64_t m_Sum[4];
    int32_t m_Count[4];
    double m_StdDev[3];
    // Mean B, G, R of the pixels within the brightness bounds, and its luminance.
    int32_t m_MidMean[4];
    uint8_t m_bMidValid;
    // Means (B, G, R, luminance) of the brightest, the next and the third group.
    double m_Bright1[4];
    double m_Bright2[4];
    uint8_t m_bBrightValid;
    double m_Bright3[4];
    uint8_t m_bBright3Valid;
};

class QanEISScanAutoResult : public QanZObjContents, public QanEImageTypeDefine {
public:
    static constexpr int32_t kGrid = 160;

    QanEISScanAutoResult();
    ~QanEISScanAutoResult() override = default;

    const QanEISScanAutoCell& Cell(int32_t x, int32_t y) const { return m_Cells[y * kGrid + x]; }
    QanEISScanAutoCell& Cell(int32_t x, int32_t y) { return m_Cells[y * kGrid + x]; }

    int32_t m_PixelFormat = 0;
    uint16_t m_MaxValue[4] = {0, 0, 0, 65535};
    double m_RawGain = 1.0;
    // B, G, R and their weighted luminance.
    int32_t m_ClipLevel[4] = {0, 0, 0, INT32_MAX};
    int32_t m_BlackLevel[4] = {0, 0, 0, INT32_MAX};
    int32_t m_RawBlackLevel[4] = {0, 0, 0, INT32_MAX};
    uint8_t m_RawFlag = 0;
    double m_Av = -1e10;
    double m_Tv = -1e10;
    double m_Sv = -1e10;
    double m_Bv = -1e10;
    double m_SubjectDistance = -1e10;
    int32_t m_Flash = -1;
    // Cells of the result grid that were filled; a grid of size n uses the
    // top-left n × n part.
    QanZRect m_CellRect;
    QanEISScanAutoCell m_Cells[kGrid * kGrid];
};

class QanEISScanAuto : public QanEISScan {
public:
    static constexpr int32_t kBins = 64;

    QanEISScanAuto() = default;
    ~QanEISScanAuto() override = default;

    int32_t GetClassID() override { return kClassIdScanAuto; }
    int16_t StartScanning(const QanZRect& area, int32_t pixelFormat) override;
    int16_t ScanningLine(const void* line, const QanZRect& area, int32_t y, int32_t pixelFormat) override;
    int16_t EndScanning(const QanZRect& area, int32_t pixelFormat) override;

    // Luminance weights in 1/4096 from relative weights; 0.
    int16_t SetWeights(double blue, double green, double red);
    // The result for a grid of gridSize × gridSize cells (4..160) with the bright
    // groups of percent of the pixels each: 0, or -1 without a scan or for a grid
    // size outside 4..160 (holder untouched).
    int16_t GetResult(QanZObjContainer<QanEISScanAutoResult>& holder, double percent, int32_t gridSize);

    int32_t Luminance(int64_t b, int64_t g, int64_t r) const
    {
        return static_cast<int32_t>((m_WeightB * b + m_WeightG * g + m_WeightR * r) / 4096);
    }

    // White levels B, G, R (the fourth unused); 0 in the first: the source's maximum.
    uint16_t m_ClipLevel[4] = {0, 0, 0, 0};
    int32_t m_WeightB = 1365;
    int32_t m_WeightG = 1366;
    int32_t m_WeightR = 1365;
    QanZObjContainer<QanEISScanAutoTmp> m_spTmp;
    QanZRect m_rcCells;
    int32_t m_nLastPixelFormat = 0;
    QanZBuffer<int32_t> m_ColumnMap;
    QanZBuffer<int32_t> m_RowMap;

private:
    int32_t m_nLower = 0;
    int32_t m_nUpper = 0;
    void FillCell(QanEISScanAutoCell& out, const QanZHistScan& cell, double percent) const;
};
