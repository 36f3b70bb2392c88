#pragma once
// Separable low-pass of a 2×2 Bayer mosaic before demosaic. LPFH filters each row
// into PF_LPFH pixels (the unfiltered sample, the same-colour low-pass at red and
// blue sites, the green low-pass or green interpolation); LPFV filters those
// vertically, limits the change to ±m_Limit and blends it with the unfiltered
// sample by m_LPFLevel / 256. One 9-tap kernel whose even taps (same colour) and
// odd taps (other colour) each sum to 4096.
#include <cstdint>

#include "qane/develop/QanEISDevelopBase.h"
#include "qane/server/QanEISFilterNxNBase.h"

// PF_LPFH: three 16-bit samples.
struct _QANEPIXEL_LPFH {
    uint16_t V;  // unfiltered Bayer sample
    uint16_t RB; // red and blue sites: same-colour low-pass; green sites: 0
    uint16_t G;  // green sites: green low-pass; red and blue sites: green interpolation
};
static_assert(sizeof(_QANEPIXEL_LPFH) == 6);

class QanEISDevelopLPFH : public QanEISDevelopBaseT<QanEISFilterNxNBase, 17, 4035, 6> {
public:
    static constexpr int32_t kClassId = 4085;
    static constexpr int32_t kTaps[5] = {1635, 2306, 567, -258, -154};

    int32_t GetClassID() override { return kClassId; }
    int16_t GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* secondKey, QanZRect* rect) override;
    bool SupportsRegion() override { return true; }
    int16_t StartFiltering(int32_t* rx, int32_t* ry, int32_t width) override;
    int16_t FilteringLine(uint8_t* dst, RowTable rows, int32_t width, int32_t* side, int32_t worker, int32_t count,
                          const QanEFilterPosition& position) override;
    int16_t EndFiltering() override { return 0; }
    int32_t GetMaxThreadNum() override { return 128; }
    int32_t GetMaxThreadCount() override { return 4; }
};

class QanEISDevelopLPFV : public QanEISDevelopBaseT<QanEISFilterNxNBase, 4035, 17, 2> {
public:
    static constexpr int32_t kClassId = 4086;

    int32_t GetClassID() override { return kClassId; }
    // Opens the neighbourhood base, then fixes m_Limit from the source's maxima.
    int16_t OpenSequentialRead(const QanZRect* area, QanZProgress* progress) override;
    // Class id, level and the limit the next open will use.
    int16_t GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* secondKey, QanZRect* rect) override;
    bool SupportsRegion() override { return true; }
    int16_t StartFiltering(int32_t* rx, int32_t* ry, int32_t width) override;
    int16_t FilteringLine(uint8_t* dst, RowTable rows, int32_t width, int32_t* side, int32_t worker, int32_t count,
                          const QanEFilterPosition& position) override;
    int16_t EndFiltering() override { return 0; }
    int32_t GetMaxThreadNum() override { return 128; }
    int32_t GetMaxThreadCount() override { return 4; }
    // level clamped to 0..256; ratio when not negative, else level × 0.05 / 256.
    int16_t SetLevel(int32_t level, double ratio);
    // floor(smallest channel maximum × ratio + 0.5), limited to -32768..32767.
    int32_t CalcLimit();

    int32_t m_LPFLevel = 256;
    int32_t m_Limit = 65535;
    double m_LimitRatio = 1.0;
};
