#pragma once
// Marks the blown-out parts of a RAW image: blocks of 4 columns × 2 rows in which
// every colour has reached its clipping level under the current white balance.
// The first open makes the caching base hold the whole image, scans it once and
// builds the saturation map (255 saturated, 0 not, one byte per block); later
// opens only serve the cache. The develop manager writes the gains and black
// levels directly after construction.
#include <cstdint>

#include "qane/scan/QanEBlendMapTccb.h"
#include "qane/server/QanEImageServerFilterCache.h"

class QanEISFilterScanSaturation : public QanEImageServerFilterCache {
public:
    static constexpr int32_t kClassId = 3839;
    static constexpr int32_t kBlockWidth = 4;
    static constexpr int32_t kBlockHeight = 2;

    QanEISFilterScanSaturation();
    ~QanEISFilterScanSaturation() override = default;

    int32_t GetClassID() override { return kClassId; }
    int32_t GetPixelFormat() override { return m_nSrcPixelFormat; }
    int32_t GetBitsPerPixel() override { return GetBytesPerPixel() * 8; }
    int32_t GetBytesPerPixel() override { return PixelFormatToBytes(m_nSrcPixelFormat); }
    // The first open builds the map; the stream then stays open on the cache.
    int16_t OpenSequentialRead(const QanZRect* area, QanZProgress* progress) override;
    int16_t CloseSequentialRead() override;
    bool IsSequentialOnly() override;
    // Records the source's format; only PF_BAYER and PF_BGR48 sources are taken.
    int16_t SetSrc(QanEImageServer* source) override;

    static QanEISFilterScanSaturation* Cast(QanEImageServer* server)
    {
        return server && server->GetClassID() == kClassId ? static_cast<QanEISFilterScanSaturation*>(server)
                                                          : nullptr;
    }

    QanZObjContainer<QanEBlendMapTccb> m_spSaturationMap;
    int32_t m_nThresholdR = 0;
    int32_t m_nThresholdG = 0;
    int32_t m_nThresholdB = 0;
    double m_GainR = 0.0;
    double m_GainB = 0.0;
    int32_t m_nBlackR = 0;
    int32_t m_nBlackG = 0;
    int32_t m_nBlackB = 0;
    bool m_bDone = false;
    int32_t m_nSrcPixelFormat = 0;
    QanZSemaphoreX m_ReadLock;

private:
    int16_t Scan(QanZTccb* image, QanZProgress* progress);
};
