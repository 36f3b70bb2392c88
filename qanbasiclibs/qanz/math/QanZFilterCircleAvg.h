#pragma once
// Row deltas of a moving disc sum over 8-bit lines: the inner loop of the
// circle-average filters. delta[x] is the change of the disc sum when the centre
// moves from x - 1 to x: over every row r of the disc, the column x + w_r entering
// on the right minus the column x - w_r - 1 leaving on the left. The vector forms
// take 16 columns per step with SSE2; the C forms one column, and give the same
// values.
//
// Deltas are 32-bit: a row contributes up to ±255, so discs of more than 128 rows
// leave the 16-bit range.
#include <cstdint>

#include "qanbasiclibs/qanz/math/QanZFilterObject.h"

// Disc of a circle-average filter: rows -radius .. +radius (rowCount = 2 × radius
// + 1), the disc covering columns x - halfWidth[r] .. x + halfWidth[r] on row
// r - radius.
struct QanZFilterCircleAvgDisc {
    int32_t rowCount;
    int32_t radius;
    const int16_t* halfWidth;
};

// Line pointers for the deltas point at the centre entry of an array indexed from
// -radius to +radius (the largest radius for the three-disc forms); every row is
// readable from column -(w_max + 1) to the last column + w_max. Deltas are written
// for x = 1 .. width - 1; out[0] is left alone.
class QanZFilterCircleAvg : public QanZFilterObjectBasicFunctions {
public:
    static void CalcRowDelta(const QanZFilterCircleAvgDisc& disc, const uint8_t* const* lines, int32_t* out,
                             int32_t width);
    static void CalcRowDeltaC(const QanZFilterCircleAvgDisc& disc, const uint8_t* const* lines, int32_t* out,
                              int32_t width);
};

// The three-disc filter (small, medium, large): one pass over the rows writes the
// deltas of all three discs.
class QanZFilterCircleAvg3 : public QanZFilterObjectBasicFunctions {
public:
    static void CalcRowDelta3(const QanZFilterCircleAvgDisc discs[3], int32_t* const out[3],
                              const uint8_t* const* lines, int32_t width);
    static void CalcRowDelta3C(const QanZFilterCircleAvgDisc discs[3], int32_t* const out[3],
                               const uint8_t* const* lines, int32_t width);
};
