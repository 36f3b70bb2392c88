#pragma once
// Turns MV1x records into 48-bit BGR where nothing else in the chain has: blue,
// green and red are copied bit for bit and the side information is dropped.
#include <cstdint>

#include "qane/demosaic/QanEISDevelopDemosaicBase.h"
#include "qane/demosaic/QanEMVPixels.h"

class QanEISDevelopDemosaicMV1xBackEnd : public QanEISDevelopDemosaicBaseT<_QANEMV1xPIXEL, 4010, _QANZPIXEL48, 48> {
public:
    static constexpr int32_t kClassId = 4300;

    QanEISDevelopDemosaicMV1xBackEnd() = default;
    ~QanEISDevelopDemosaicMV1xBackEnd() override = default;

    int32_t GetClassID() override { return kClassId; }
    // The source's key with the class id folded in; the area stays as the source left it.
    int16_t GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* areaKey, QanZRect* rect) override;
    int16_t StartDemosaic(int32_t* marginX, int32_t* marginY, int32_t width) override;
    int16_t DemosaicLine(_QANZPIXEL48* dst, SrcRows rows, int32_t width, int32_t phase, uint32_t* side, int32_t index,
                         int32_t count) override;
    int16_t EndDemosaic() override { return 0; }
};
