#pragma once
// Circle-average (bokeh) line filters: each routine computes one output line of
// disc means from the lines around it, for one radius per line or one per pixel.
// Radii are in sixteenths of a pixel; offset (dx, dy) lies inside radius r when
// (dx² + dy²) × 256 <= r². Small discs (r <= 80) get a soft edge; larger ones are
// hard and, where the disc tables apply, slide from pixel to pixel.
//
// Input lines are given as a pointer to the centre entry of an array of line
// pointers (entry dy is the line dy rows away, negative dy included). The caller
// provides every line and column a disc of the line can reach; nothing is clipped.
// Pixels are three 16-bit channels, or four 16-bit words for the radius-plane forms
// (the fourth holds the pixel's radius as a signed value). Output pixels always
// have three channels; a mean is (sum × floor(2^31 / n)) >> 31, which falls just
// short of the exact quotient for divisors that are not powers of two.
#include <cstdint>
#include <vector>

// One row of a disc: columns -w .. +w at row offset dy. A disc lists its non-empty
// rows in ascending dy and ends with {INT16S_MIN, INT16S_MIN}.
struct QANZFILTERCALC_CIRCLE_AVG {
    int16_t w;
    int16_t dy;
};

inline constexpr int16_t INT16S_MIN = -32768;

// The disc tables for radii 0 .. 2048: pixel counts and discs. Radii with the same
// pixel count share one disc; radii above 159 are snapped to whole pixels, so 161
// distinct discs exist.
struct QanZFilterCalcCircleTables {
    static constexpr int32_t kRadiusCount = 2049;

    int32_t s_SumCnt[kRadiusCount];
    const QANZFILTERCALC_CIRCLE_AVG* s_pCirclePos[kRadiusCount];
    // Storage of the distinct discs that s_pCirclePos points into.
    std::vector<QANZFILTERCALC_CIRCLE_AVG> m_Pool;
};

class QanZFilterCalc {
public:
    // The constant disc tables, built once on first use from the table rule.
    static const QanZFilterCalcCircleTables& GetCircleAvgTables();
    // The disc of radius r by the table rule (a = r below 160, else whole pixels),
    // written to rows (room for 2R + 2 records, terminator included); its pixel count.
    static int64_t MakeCircleDisc(int64_t r, QANZFILTERCALC_CIRCLE_AVG* rows);

    // One radius for the line (6-byte pixels); r <= 0 copies the centre line.
    static int16_t CircleAvgFixed(const uint16_t* const* lines, uint16_t* out, int32_t width, int32_t radius);
    // Radius of pixel x is radii[x] (6-byte pixels).
    static int16_t CircleAvgRadiusArray(const uint16_t* const* lines, uint16_t* out, int32_t width,
                                        int32_t maxExtent, const int32_t* radii);
    // Radius of pixel x is the fourth word of the centre-line pixel (8-byte pixels).
    static int16_t CircleAvgRadiusPlane(const uint16_t* const* lines, uint16_t* out, int32_t width,
                                        int32_t maxExtent);
    // As above; only neighbours whose fourth word is > 0 take part. A neighbourhood
    // without any such pixel copies the centre pixel.
    static int16_t CircleAvgRadiusPlaneMasked(const uint16_t* const* lines, uint16_t* out, int32_t width,
                                              int32_t maxExtent);
    // Writes both tables as source text to the standard output.
    static int16_t PrintCircleAvgTables();
};
