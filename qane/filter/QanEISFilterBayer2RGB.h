#pragma once
// Mosaic (PF_BAYER) to RGB without interpolation. QanEISFilterBayer2RGB puts each
// site's value into its own colour channel and leaves the others 0 (PF_BGR64 with
// a fourth word of 65535, or PF_BGR48); with the replicate flag every channel gets
// the value. QanEISDevelopBayer2RGB is the demosaic stage that gives a grey picture
// of the mosaic (each value in all three channels).
#include <cstdint>

#include "qane/demosaic/QanEISDevelopDemosaicBase.h"
#include "qane/server/QanEImageServerFilter.h"
#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"

class QanEISFilterBayer2RGB : public QanEImageServerFilter {
public:
    static constexpr int32_t kClassId = 3220;

    QanEISFilterBayer2RGB() = default;
    ~QanEISFilterBayer2RGB() override;

    int32_t GetClassID() override { return kClassId; }
    int32_t GetPixelFormat() override { return m_nOutputFormat; }
    int32_t GetBitsPerPixel() override { return 8 * GetBytesPerPixel(); }
    int32_t GetBytesPerPixel() override { return m_nOutputFormat == 64 ? 8 : 6; }
    int16_t OpenSequentialRead(const QanZRect* area, QanZProgress* progress) override;
    // One output row; a null row skips one source row.
    int16_t GetLine(void* row) override;
    int16_t CloseSequentialRead() override;
    // Class id, replicate flag and output format.
    int16_t GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* secondKey, QanZRect* rect) override;
    // None: 0 (nothing stored); a PF_BAYER source is stored; others -1.
    int16_t SetSrc(QanEImageServer* source) override;
    // 48 or 64 (-2 selects 64): 0; others -1 and the format kept.
    int16_t SetOutputPixelFormat(int32_t format);

    QanZRect m_rcArea;
    QanZBufferINT8U m_Row;
    int32_t m_nOutputFormat = 64;
    bool m_bReplicate = false;
    QanZSemaphoreX m_StageLock;

private:
    bool m_bStageOpen = false;
};

class QanEISDevelopBayer2RGB : public QanEISDevelopDemosaicBaseT<uint16_t, 17, _QANZPIXEL48, 48> {
public:
    static constexpr int32_t kClassId = 4087;

    int32_t GetClassID() override { return kClassId; }
    // Class id; an area key's area is widened by 3 on every side.
    int16_t GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* secondKey, QanZRect* rect) override;
    int32_t GetMaxPMLThreadNum() override { return 128; }
    int32_t GetMaxThreadCount() override { return 4; }
    int16_t StartDemosaic(int32_t* marginX, int32_t* marginY, int32_t width) override;
    int16_t DemosaicLine(_QANZPIXEL48* dst, SrcRows rows, int32_t width, int32_t phase, uint32_t* side,
                         int32_t index, int32_t count) override;
    int16_t EndDemosaic() override { return 0; }
};
