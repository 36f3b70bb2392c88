#pragma once
// The MV10 demosaic pair.
// - The preprocess stage (class id 4240) records, next to every Bayer sample, an
//   edge strength and two direction indicators from its 3 × 3 neighbourhood
//   (PF_MVP10 records).
// - The main stage (class id 4250) smooths the indicators and estimates the two
//   missing colours of every site from colour differences in a 5 × 5 window: a
//   direction-weighted mean blended with the weighted middle four of the sixteen
//   differences, or the mean alone where the differences are flat.
// Both run on the calling thread; neither keys its output. A source whose pattern
// is not a 2×2 Bayer code fails the open.
#include <cstdint>

#include "qane/demosaic/QanEISDevelopDemosaicBase.h"
#include "qane/demosaic/QanEMVPixels.h"
#include "qanbasiclibs/qanz/core/QanZBuffer.h"

class QanEISDevelopDemosaicMV10Preprocess : public QanEISDevelopDemosaicBaseT<uint16_t, 17, _QANEMV10PPIXEL, 4000> {
public:
    static constexpr int32_t kClassId = 4240;

    int32_t GetClassID() override { return kClassId; }
    // Radii 1 and 1.
    int16_t StartDemosaic(int32_t* marginX, int32_t* marginY, int32_t width) override;
    int16_t DemosaicLine(_QANEMV10PPIXEL* dst, SrcRows rows, int32_t width, int32_t phase, uint32_t* side,
                         int32_t index, int32_t count) override;
    int16_t EndDemosaic() override { return 0; }
};

class QanEISDevelopDemosaicMV10 : public QanEISDevelopDemosaicBaseT<_QANEMV10PPIXEL, 4000, _QANEMV1xPIXEL, 4010> {
public:
    static constexpr int32_t kClassId = 4250;

    int32_t GetClassID() override { return kClassId; }
    // Radii 2 and 2; the window of width + 25 samples (-1 when it cannot be had).
    int16_t StartDemosaic(int32_t* marginX, int32_t* marginY, int32_t width) override;
    // Lines run one at a time on the calling thread: the window slides along the row.
    int16_t DemosaicLine(_QANEMV1xPIXEL* dst, SrcRows rows, int32_t width, int32_t phase, uint32_t* side,
                         int32_t index, int32_t count) override;
    int16_t EndDemosaic() override;
    int16_t SetRDParam(int32_t level, bool colorDiffScale)
    {
        m_RDLevel = level;
        m_ColorDiffScale = colorDiffScale;
        return 0;
    }

    // Differences spreading less than this give the plain mean estimate.
    int32_t m_RDLevel = 100;
    // Scale each difference by the base value over its reference sample.
    bool m_ColorDiffScale = false;
    QanZBufferINT16U m_Window;
};

namespace QanEMV10Kernels {

_QANEMV10PPIXEL Preprocess(const uint16_t* const* rows, int32_t x, int32_t site);
// One row of MV1x records; window holds width + 25 samples.
void Main(_QANEMV1xPIXEL* dst, const _QANEMV10PPIXEL* const* rows, int32_t width, int32_t phase, int32_t level,
          bool colorDiffScale, uint16_t* window);

} // namespace QanEMV10Kernels
