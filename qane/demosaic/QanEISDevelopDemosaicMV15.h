#pragma once
// The MV15 demosaic pair.
// - The preprocess stage (class id 4260) classifies every Bayer site from its 3 × 3
//   neighbourhood: flat sites get their missing colours at once, the others a
//   structure strength and two direction scores (PF_MVP15 records).
// - The main stage (class id 4270) fills the missing colours of the other sites from
//   trimmed means of colour differences over a 5 × 5 window, blended between a
//   horizontal and a vertical estimate; with a noise level it first smooths each
//   site's own sample against its same-colour neighbours.
// Setters store their values as given; a ratio floor below 1 counts as 1. Neither
// stage keys its output (the filter's default key). A source whose pattern is not a
// 2×2 Bayer code fails the open.
#include <cstdint>

#include "qane/demosaic/QanEISDevelopDemosaicBase.h"
#include "qane/demosaic/QanEMVPixels.h"

class QanEISDevelopDemosaicMV15Preprocess : public QanEISDevelopDemosaicBaseT<uint16_t, 17, _QANEMV15PPIXEL, 4001> {
public:
    static constexpr int32_t kClassId = 4260;

    int32_t GetClassID() override { return kClassId; }
    // Radii 1 and 1.
    int16_t StartDemosaic(int32_t* marginX, int32_t* marginY, int32_t width) override;
    int16_t DemosaicLine(_QANEMV15PPIXEL* dst, SrcRows rows, int32_t width, int32_t phase, uint32_t* side,
                         int32_t index, int32_t count) override;
    int16_t EndDemosaic() override { return 0; }
    int16_t SetFlatThreshold(int32_t level)
    {
        m_FlatThreshold = level;
        return 0;
    }

    int32_t m_FlatThreshold = 150;
};

class QanEISDevelopDemosaicMV15 : public QanEISDevelopDemosaicBaseT<_QANEMV15PPIXEL, 4001, _QANEMV1xPIXEL, 4010> {
public:
    static constexpr int32_t kClassId = 4270;

    int32_t GetClassID() override { return kClassId; }
    // Radii 2 and 2.
    int16_t StartDemosaic(int32_t* marginX, int32_t* marginY, int32_t width) override;
    int16_t DemosaicLine(_QANEMV1xPIXEL* dst, SrcRows rows, int32_t width, int32_t phase, uint32_t* side,
                         int32_t index, int32_t count) override;
    int16_t EndDemosaic() override { return 0; }
    int32_t GetMaxThreadCount() override { return 2; }
    int16_t SetThresholds(int32_t diffThreshold, int32_t ratioFloor, int32_t noiseThreshold)
    {
        m_DiffThreshold = diffThreshold;
        m_RatioFloor = ratioFloor;
        m_NoiseThreshold = noiseThreshold;
        return 0;
    }

    int32_t m_DiffThreshold = 200;
    int32_t m_RatioFloor = 256;
    // 0 or less: no own-colour smoothing and no flat-area refinement.
    int32_t m_NoiseThreshold = 0;
};

namespace QanEMV15Kernels {

// One preprocess record from the 3 × 3 samples around column x.
_QANEMV15PPIXEL Preprocess(const uint16_t* const* rows, int32_t x, int32_t phase, int32_t flatThreshold);
// One demosaiced record from the 5 × 5 records around column x.
_QANEMV1xPIXEL Main(const _QANEMV15PPIXEL* const* rows, int32_t x, int32_t phase, int32_t diffThreshold,
                    int32_t ratioFloor, int32_t noiseThreshold);

} // namespace QanEMV15Kernels
