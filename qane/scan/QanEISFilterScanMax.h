#pragma once
// The scan-max stage: a caching stage right behind the RAW reader that measures
// the sensor data once per develop state, before any demosaic or tone step: the
// maximum level of each colour (the practical saturation point, also applied as
// a clip to the lines it delivers), the dark-shield black levels and read noise,
// and the noise model of Bayer data. Later stages of the chain find it by class id
// and read a result group after checking its validity flag.
//
// Results are shared between chains through two process-wide caches keyed by the
// stage's cache key: the first stage that misses a key claims a new element and
// fills it at the end of its pass; stages that reach the same key meanwhile wait
// for the claim to end (without holding any cache lock) and copy the results.
//
// m_ScanLock is taken by OpenSequentialRead and, on success, held until
// CloseSequentialRead; a failed open releases it.
#include <cstdint>

#include "qane/scan/QanEScanCacheElement.h"
#include "qane/server/QanEImageServerFilterCache.h"
#include "qanbasiclibs/qanz/core/QanZRectList.h"
#include "qanbasiclibs/qanz/math/QanZNoiseCalc.h"
#include "qanbasiclibs/qanz/math/QanZNoiseScan.h"

class QanZTccb;

// One entry of the process-wide scan-max cache.
class QanEGlobalScanMaxCacheElement : public QanEScanCacheElement {
public:
    QanEGlobalScanMaxCacheElement() = default;
    ~QanEGlobalScanMaxCacheElement() override = default;

    uint16_t m_ScanMax[4] = {0, 0, 0, 65535};
    bool m_bScanMaxValid = false;
    bool m_bSRSensValid = false;
    double m_SRSens[3] = {-1.0, -1.0, -1.0};
    int16_t m_SRLevel[4] = {0, 0, 0, -1};
    bool m_bDarkShieldValid = false;
    double m_DarkShield[8] = {0, 0, 0, 0, 0, 0, 0, 0};
};

// One entry of the process-wide noise cache.
class QanEGlobalScanNoiseCacheElement2 : public QanEScanCacheElement {
public:
    QanEGlobalScanNoiseCacheElement2() { m_NoiseCalc.Init(); }
    ~QanEGlobalScanNoiseCacheElement2() override = default;

    bool m_bScanNoiseValid = false;
    QanZNoiseCalc m_NoiseCalc;
};

class QanEISFilterScanMax : public QanEImageServerFilterCache {
public:
    static constexpr int32_t kClassId = 3830;

    // Colour sums of one block: B, G, R and the count.
    struct BlockSums {
        uint32_t sumB;
        uint32_t sumG;
        uint32_t sumR;
        uint32_t count;
    };

    QanEISFilterScanMax();
    ~QanEISFilterScanMax() override;

    int32_t GetClassID() override { return kClassId; }
    // The inherited maximum with B, G and R raised to the scanned level (scaled by
    // m_MaxScale) when the maximum is known.
    _QANZPIXEL64 GetPixelMaxValue() override;
    // The scanning pass, then the cached read.
    int16_t OpenSequentialRead(const QanZRect* area, QanZProgress* progress) override;
    // The inherited line, each sample clipped to the level of its colour.
    int16_t GetLine(void* line) override;
    int16_t CloseSequentialRead() override;
    // Takes over the valid result groups of another scan-max stage that this one
    // lacks, then the cache base's inheritance.
    int16_t InheritCache(QanEImageServer* other, bool flag) override;

    // The server as a scan-max stage, or null.
    static QanEISFilterScanMax* FromImageServer(QanEImageServer* server)
    {
        return server && server->GetClassID() == kClassId ? static_cast<QanEISFilterScanMax*>(server) : nullptr;
    }

    // The three S-R sensitivity results: 0, or -1 (nothing written) before they are
    // known.
    int16_t GetSRSensitivity(double* first, double* second, double* third) const
    {
        if (!m_bSRSensValid)
            return -1;
        *first = m_SRSens[0];
        *second = m_SRSens[1];
        *third = m_SRSens[2];
        return 0;
    }

    // Looks the stage's key up in the global caches: valid groups are copied, or
    // the element is claimed for this stage to fill. 1 when a wait was cancelled,
    // otherwise 0 (failures are only logged).
    int16_t GetScanMaxFromGlobalCache(QanZProgress* progress);
    int16_t GetScanNoiseFromGlobalCache(QanZProgress* progress);
    // Copies the groups this stage holds and the claimed element lacks into it.
    void StoreScanMaxToGlobalCache();
    void StoreScanNoiseToGlobalCache();

    // Dark-shield statistics: per colour (R, G, G2, B) the mean and the standard
    // deviation of a normal fitted to the histogram of all rectangles, into out (the
    // four means, then the four deviations). maximum is B, G, R; cached, when
    // given, must hold every rectangle. The fit errors are optional. 0, 1
    // cancelled, -1 or the failing step's code.
    static int16_t ScanDarkShields(double out[8], QanZTccb* image, const uint16_t maximum[3], QanZRectList& rects,
                                   int32_t pixelFormat, int32_t pattern, QanZRectList* cached,
                                   QanZProgress* progress, double* errorR, double* errorG, double* errorG2,
                                   double* errorB);
    // The normal through the 20 % and 80 % points of a histogram of bins entries
    // holding total samples; error (optional) receives the fit's deviation.
    static int16_t FitDarkShieldHistogram(double* mean, double* deviation, const int32_t* histogram, int32_t bins,
                                          int64_t total, double* error);
    // The noise model fitted to the green curve of the measured curves.
    static int16_t SetApproximate(QanZNoiseCalc& calc, const QanZNoiseScanResult& scan);

    static BlockSums* AddBlockSums(const BlockSums& a, const BlockSums& b, BlockSums* out);
    static double* GetBlockMean(double out[3], const BlockSums& sums);
    static void DestroyNoiseCurves(QanZNoiseScanResult& curves);

    uint16_t m_ScanMax[4] = {0, 0, 0, 65535};
    bool m_bScanMaxValid = false;
    bool m_bSRSensValid = false;
    double m_SRSens[3] = {-1.0, -1.0, -1.0};
    int16_t m_SRLevel[4] = {0, 0, 0, -1};
    double m_MaxScale = 1.0;
    bool m_bClipToMax = true;
    uint16_t m_ClipValue[4] = {0, 0, 0, 65535};
    QanZRect m_ReadRect;
    int32_t m_ReadPixelFormat = -1;
    QanZSemaphoreX m_ScanLock;
    QanZObjContainer<QanEGlobalScanMaxCacheElement> m_spMaxCacheElement;
    QanZCacheMan<QanEGlobalScanMaxCacheElement>* m_pScanMaxCache = nullptr;
    bool m_bReadThroughWhenIdle = false;
    bool m_bScanMaxRequested = true;
    bool m_bSRSensRequested = true;
    QanZRectList m_DarkShieldRects;
    bool m_bDarkShieldValid = false;
    double m_DarkShield[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    QanZNoiseScanResult m_NoiseScan;
    QanZNoiseCalc m_NoiseCalc;
    bool m_bScanNoise = false;
    bool m_bScanNoiseValid = false;
    QanZObjContainer<QanEGlobalScanNoiseCacheElement2> m_spNoiseCacheElement;
    QanZCacheMan<QanEGlobalScanNoiseCacheElement2>* m_pScanNoiseCache = nullptr;

private:
    int16_t ScanMaxAndNoise(QanZTccb* image, QanZRectList& cached, int32_t pixelFormat, int32_t pattern,
                            bool maxWanted, bool noiseWanted, QanZProgress* progress);
    void ReleaseCacheElements();
};
