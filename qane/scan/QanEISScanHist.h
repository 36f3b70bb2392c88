#pragma once
// The histogram scan: one histogram per colour channel (Bayer: per colour of
// site), optionally a luminance and a perceptual lightness histogram, the value
// range per slot and the set of distinct values of each channel. The result is
// shared with the caller through a holder and not changed after its scan.
#include <cstdint>

#include "qane/scan/QanEISScan.h"
#include "qanbasiclibs/qanz/core/QanZBitFlags.h"
#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZObjContainer.h"
#include "qanbasiclibs/qanz/core/QanZObjContents.h"
#include "qanbasiclibs/qanz/math/QanZCnvPolyLine.h"

class QanEISScanHistResult : public QanZObjContents {
public:
    QanEISScanHistResult() = default;
    ~QanEISScanHistResult() override = default;

    bool IsEqual(const QanEISScanHistResult& other) const;

    // Histograms 0, 1, 2: blue, green, red (Bayer: blue, both greens, red sites).
    int32_t m_nCount[3] = {0, 0, 0};
    QanZBuffer<uint32_t> m_Hist[3];
    // Range per slot: 0 blue, 1 green (Bayer: green on blue rows), 2 red, 3 green
    // on red rows (Bayer only).
    int32_t m_Min[4] = {0, 0, 0, INT32_MAX};
    int32_t m_Max[4] = {0, 0, 0, INT32_MAX};
    // The source's maximum per channel (B, G, R, fourth) at the scan.
    uint16_t m_MaxValue[4] = {0, 0, 0, 65535};
    int32_t m_nLumCount = 0;
    QanZBuffer<uint32_t> m_LumHist;
    int32_t m_nLumMin = INT32_MAX;
    int32_t m_nLumMax = INT32_MIN;
    int32_t m_nLightCount = 0;
    QanZBuffer<uint32_t> m_LightHist;
    int32_t m_nLightMin = INT32_MAX;
    int32_t m_nLightMax = INT32_MIN;
    QanZBitFlags m_Values[3];
};

class QanEISScanHist : public QanEISScan {
public:
    // Modes: 0 colour channels; 1 luminance only; 2 channels and luminance; 3 also
    // the lightness histogram.
    static constexpr int32_t kModeChannels = 0;
    static constexpr int32_t kModeLuminance = 1;
    static constexpr int32_t kModeChannelsLuminance = 2;
    static constexpr int32_t kModeLightness = 3;

    QanEISScanHist() = default;
    ~QanEISScanHist() override = default;

    int32_t GetClassID() override { return kClassIdScanHist; }
    int16_t StartScanning(const QanZRect& area, int32_t pixelFormat) override;
    int16_t ScanningLine(const void* line, const QanZRect& area, int32_t y, int32_t pixelFormat) override;
    int16_t EndScanning(const QanZRect&, int32_t) override { return 0; }
    int16_t DoScan(const QanZRect* area, QanZProgress* progress) override;

    // Replaces the result by one built from three given histograms (each count the
    // sum, minimum and maximum the smallest and largest entry). 1, nothing
    // replaced, when the progress object cancels.
    virtual int16_t SetHistograms(const QanZBuffer<uint32_t>& hist0, const QanZBuffer<uint32_t>& hist1,
                                  const QanZBuffer<uint32_t>& hist2, QanZProgress* progress);
    // -1 for a count below 2 (the old count kept).
    virtual int16_t SetBinCount(int32_t count);
    // Shares the last result into holder: 0, or -1 before any scan.
    virtual int16_t GetResult(QanZObjContainer<QanEISScanHistResult>& holder);
    int16_t SetCollectValues(bool collect)
    {
        m_bCollectValues = collect;
        return 0;
    }

    // A new result into target with 256-bin channel histograms: each source bin j
    // of n moves to bin floor(256 · curve(j / n) + 0.5) limited to 0..255 (the
    // curve skipped when it has fewer than two points). Counts, ranges, maximum
    // values and value sets are copied; luminance and lightness stay empty.
    static int16_t RemapResult(const QanEISScanHistResult* source, QanZObjContainer<QanEISScanHistResult>& target,
                               const QanZCnvPolyLine* curve0, const QanZCnvPolyLine* curve1,
                               const QanZCnvPolyLine* curve2);
    // Bin of v in a histogram of bins entries with reference maximum: the last bin
    // for v >= maximum, else floor((bins - 1) · v / maximum).
    static int32_t BinOf(int64_t v, int32_t bins, int32_t maximum)
    {
        if (v >= maximum)
            return bins - 1;
        if (v <= 0)
            return 0;
        return static_cast<int32_t>(static_cast<int64_t>(bins - 1) * v / maximum);
    }

    int32_t m_nBinCount = 256;
    bool m_bCollectValues = true;
    int32_t m_nMode = kModeChannels;
    // Colour space of the lightness histogram: 0 sRGB, 1 gamma 2.2, -1 none.
    int32_t m_nCurveIndex = -1;
    QanZCnvPolyLine m_DecodeCurve;
    QanZCnvPolyLine m_LightnessCurve;
    double m_WeightR = 0.0;
    double m_WeightG = 0.0;
    double m_WeightB = 0.0;
    QanZObjContainer<QanEISScanHistResult> m_spResult;

private:
    template <int Format>
    int16_t ScanRGB(const uint8_t* line, int32_t width, int32_t maximum);
    int16_t ScanBayer(const uint16_t* line, int32_t width, int32_t phase, int32_t maximum);
    int16_t ScanLuminanceOnly(const QanZRect* area, QanZProgress* progress);
};
