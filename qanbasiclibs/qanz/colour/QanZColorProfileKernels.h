#pragma once
// Integer steps shared by the profile's line conversions, and the clip kernel of
// the output stage (out-matrix, oversampling 16, clip handling) in an SSE2 form
// and a scalar twin that give the same bytes.
#include <algorithm>
#include <cstdint>

#include "qanbasiclibs/qanz/colour/QanZColorAdjust.h"
#include "qanbasiclibs/qanz/colour/QanZColorProfile.h"

namespace QanZColorProfileKernels {

// One fixed-point matrix row applied to three channels, in 64 bits.
inline int64_t Dot(const int32_t* row, int64_t b, int64_t g, int64_t r)
{
    return row[0] * b + row[1] * g + row[2] * r;
}

// A matrix result as a table index: negative is 0, above top is top.
inline int32_t Limit(int64_t v, int32_t top)
{
    return v < 0 ? 0 : (v > top ? top : static_cast<int32_t>(v));
}

// A matrix result handed to a clip routine, kept where the routines' sums and
// differences stay within 32 bits.
inline int32_t ToClipRange(int64_t v)
{
    constexpr int64_t kBound = (int64_t{1} << 30) - 1;
    return static_cast<int32_t>(std::clamp(v, -kBound, kBound));
}

// The clip routine of the profile: the colour limit, or with extended the
// hue-restoring adjustment; the result is kept within 0..limit.
struct ClipSettings {
    bool m_bExtended;
    int32_t m_Factor1;
    int32_t m_Factor2;
    int32_t m_Factor3;
    int32_t m_Factor4;

    void Apply(int32_t v[3], int32_t limit) const
    {
        if (m_bExtended)
            QanZColorAdjustPixel(v[0], v[1], v[2], limit, m_Factor1, m_Factor2, 0, m_Factor3, m_Factor4);
        else
            QanZColorLimitPixel(v[0], v[1], v[2], limit, m_Factor1, m_Factor2);
        for (int32_t c = 0; c < 3; ++c)
            v[c] = std::clamp(v[c], 0, limit);
    }
};

// Rows B and R of the out-matrix are summed as three products each truncated on
// its own, row G truncated once; the divisor is 1024 / the cache's step. Then
// the clip step at limit h x step, and the oversampled and final tables.
void ClipKernel(const QanZColorProfile::Cache& cache, uint16_t* line, int32_t stride, int32_t count, uint32_t row,
                int32_t column, const ClipSettings& clip, int32_t h, bool vector);

// The out-matrix rows of one pixel as the clip kernel forms them (B, G, R), by
// the SSE2 form or the scalar twin.
void ClipKernelMatrix(const int32_t matrix[9], int32_t shift, const uint16_t* pixel, int64_t out[3], bool vector);

} // namespace QanZColorProfileKernels
