#pragma once
// Turns a 2×2 mosaic with a fourth kind of site (pattern codes 4 to 11) into a plain
// Bayer mosaic: the value of that site is re-estimated from its four diagonal
// neighbours, weighted against edges along either diagonal; the other sites pass
// unchanged, and the stage reports the matching code 0 to 3.
#include <cstdint>

#include "qane/demosaic/QanEISDevelopDemosaicBase.h"

class QanEISDevelopDemosaic43A : public QanEISDevelopDemosaicBaseT<uint16_t, 17, uint16_t, 17> {
public:
    static constexpr int32_t kClassId = 4600;

    QanEISDevelopDemosaic43A() = default;
    ~QanEISDevelopDemosaic43A() override = default;

    int32_t GetClassID() override { return kClassId; }
    // The source's code 4..11 mapped to 0..3; -1 for any other.
    int32_t GetBayerPattern() override;
    int32_t GetMaxPMLThreadNum() override { return 128; }
    int32_t GetMaxThreadCount() override { return 8; }
    // Radii 2 and 2; -1 for a source whose code is not 4..11.
    int16_t StartDemosaic(int32_t* marginX, int32_t* marginY, int32_t width) override;
    int16_t DemosaicLine(uint16_t* dst, SrcRows rows, int32_t width, int32_t phase, uint32_t* side, int32_t index,
                         int32_t count) override;
    int16_t EndDemosaic() override { return 0; }
};
