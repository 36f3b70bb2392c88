#pragma once
// Fills the zero samples of a Bayer mosaic (sites a sensor reports as 0) with an
// edge-directed mean of their non-zero same-colour neighbours two sites away,
// falling back to those four sites away where two near ones are 0 as well. Every
// other sample passes unchanged. The chain runs two in a row, the second filling
// what the first could not.
#include <cstdint>

#include "qane/demosaic/QanEISDevelopDemosaicBase.h"

// Mean of the non-zero values among a, d (the vertical pair) and b, c (the
// horizontal pair): one or two by their mean, three weighted by the spread of the
// other two, four weighted toward the pair that agrees better.
uint16_t QanEMeanOfNonZero4(int32_t a, int32_t b, int32_t c, int32_t d);

class QanEISPanaRemoveBlack : public QanEISDevelopDemosaicBaseT<uint16_t, 17, uint16_t, 17> {
public:
    static constexpr int32_t kClassId = 3690;

    QanEISPanaRemoveBlack() = default;
    ~QanEISPanaRemoveBlack() override = default;

    int32_t GetClassID() override { return kClassId; }
    int16_t GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* secondKey, QanZRect* rect) override;
    int32_t GetMaxPMLThreadNum() override { return 128; }
    int32_t GetMaxThreadCount() override { return 8; }
    int16_t StartDemosaic(int32_t* marginX, int32_t* marginY, int32_t width) override;
    int16_t DemosaicLine(uint16_t* dst, SrcRows rows, int32_t width, int32_t phase, uint32_t* side, int32_t index,
                         int32_t count) override;
    int16_t EndDemosaic() override { return 0; }
};
