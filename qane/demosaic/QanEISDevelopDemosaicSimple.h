#pragma once
// The light demosaics from a Bayer mosaic straight to 48-bit BGR: bilinear (with an
// optional saturation clip that the automatic scans use), nearest neighbour from the
// 2×2 cell, and none (each site's sample in its own channel). Their output cannot be
// keyed (the filter's default key), and each line runs on the thread that asks for it.
#include <cstdint>

#include "qane/demosaic/QanEISDevelopDemosaicBase.h"

using QanEISDevelopDemosaicBayerToBGR48 = QanEISDevelopDemosaicBaseT<uint16_t, 17, _QANZPIXEL48, 48>;

class QanEISDevelopDemosaicBL : public QanEISDevelopDemosaicBayerToBGR48 {
public:
    static constexpr int32_t kClassId = 4230;

    QanEISDevelopDemosaicBL() = default;
    ~QanEISDevelopDemosaicBL() override = default;

    int32_t GetClassID() override { return kClassId; }
    // Radii 1 and 1; the clip thresholds from the maxima. -1 for a source whose
    // pattern is not a 2×2 Bayer code (0..3): the kernel has nothing to write there.
    int16_t StartDemosaic(int32_t* marginX, int32_t* marginY, int32_t width) override;
    int16_t DemosaicLine(_QANZPIXEL48* dst, SrcRows rows, int32_t width, int32_t phase, uint32_t* side, int32_t index,
                         int32_t count) override;
    int16_t EndDemosaic() override { return 0; }
    // With a pixel: the clip on, pixel and factor kept; null: the clip off. Thresholds
    // are taken at the next open.
    int16_t SetSaturationClip(const _QANZPIXEL48* pixel, double factor);

    bool m_bSaturationClip = false;
    _QANZPIXEL48 m_ClipPixel{0, 0, 0};
    double m_Factor = 1.0;
    _QANZPIXEL48 m_Threshold{0, 0, 0};
};

class QanEISDevelopDemosaicNN : public QanEISDevelopDemosaicBayerToBGR48 {
public:
    static constexpr int32_t kClassId = 4220;

    QanEISDevelopDemosaicNN() = default;
    ~QanEISDevelopDemosaicNN() override = default;

    int32_t GetClassID() override { return kClassId; }
    int16_t StartDemosaic(int32_t* marginX, int32_t* marginY, int32_t width) override;
    // Pixels of a phase other than 0..3 are black.
    int16_t DemosaicLine(_QANZPIXEL48* dst, SrcRows rows, int32_t width, int32_t phase, uint32_t* side, int32_t index,
                         int32_t count) override;
    int16_t EndDemosaic() override { return 0; }
};

class QanEISDevelopDemosaic0 : public QanEISDevelopDemosaicBayerToBGR48 {
public:
    static constexpr int32_t kClassId = 4210;

    QanEISDevelopDemosaic0() = default;
    ~QanEISDevelopDemosaic0() override = default;

    int32_t GetClassID() override { return kClassId; }
    int16_t StartDemosaic(int32_t* marginX, int32_t* marginY, int32_t width) override;
    // Pixels of a phase other than 0..3 are black.
    int16_t DemosaicLine(_QANZPIXEL48* dst, SrcRows rows, int32_t width, int32_t phase, uint32_t* side, int32_t index,
                         int32_t count) override;
    int16_t EndDemosaic() override { return 0; }
};
