#pragma once
// JPEG-compression preview: a caching stage whose freshly filled tiles are
// encoded to quantised DCT coefficients (sub-sampling, quality and chroma
// method of the file to be saved) and decoded straight back in place, so that
// block and ringing artefacts show. Tiles are aligned to the 16-pixel MCU grid
// through the grid origin, so that blocks sit where the saved file has them.
// Only PF_BGR32 tiles are processed.
#include <cstdint>

#include "qane/server/QanEImageServerFilterCache.h"
#include "qanbasiclibs/qanz/core/QanZRect.h"

class QanEISFilterJPEG : public QanEImageServerFilterCache {
public:
    static constexpr int32_t kClassId = 3820;
    // Sub-sampling codes: MCU of 2 × 2 luminance blocks with both chroma halved,
    // 2 × 1 with chroma halved across, and none.
    static constexpr int32_t kSub420 = 28;
    static constexpr int32_t kSub422 = 29;
    static constexpr int32_t kSub444 = 30;
    // Chroma method that picks one sample per sub-sampled block (else average).
    static constexpr int32_t kChromaPick = 2;

    QanEISFilterJPEG() = default;
    ~QanEISFilterJPEG() override = default;

    int32_t GetClassID() override { return kClassId; }
    // Class id, sub-sampling, quality, chroma method and grid origin; the area is
    // widened to the MCU-aligned area its pixels depend on.
    int16_t GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* secondKey, QanZRect* rect) override;
    bool NeedProcessCache() override { return true; }
    // 0 done, 1 cancelled, -1 refused (not 8-bit four-byte pixels, no valid
    // sub-sampling, or the codec failed) with the tile unchanged.
    int16_t ProcessCache(QanZTccb* bitmap, const QanZRect& area, QanZProgress* progress) override;
    // Aligns the area outward to the MCU grid through the origin, the widening
    // held inside the image rectangle: 0.
    int16_t AdjustCacheArea(QanZRect* area) override;

    // Sub-sampling 28, 29 or 30 and quality 1 … 100: 0; others -1, all kept.
    int16_t SetJpegParam(int32_t subSampling, int32_t quality, int32_t chromaMethod);
    int16_t SetGridOrigin(const _QANZPOINT& origin);

    int32_t m_nSubSampling = 0;
    int32_t m_nQuality = 75;
    int32_t m_nChromaMethod = kChromaPick;
    int32_t m_nGridOriginX = 0;
    int32_t m_nGridOriginY = 0;
};
