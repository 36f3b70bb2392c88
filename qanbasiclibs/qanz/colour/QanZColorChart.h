#pragma once
// A colour test chart as photographed and the measurements taken from it. The
// definition (a small text) gives the chart rectangle in its own coordinates, a
// grid of patches with centres and sizes and, per patch, a target colour, a
// weight and whether it is grey; targets given as CIE xyY are normalised against
// a white taken from the grey patches. Scanning an image of the chart (four
// corner points, a projective mapping, lines fed in one by one) fills one
// QanZColorPatchScan per patch with pixel sums and five brightness clusters.
// Colours are three reals in the order blue, green, red.
#include <cstdint>

#include "qanbasiclibs/qanz/colour/QanZColorProfile.h"
#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/core/QanZTypes.h"
#include "qanbasiclibs/qanz/math/QanZMatrix.h"
#include "qanbasiclibs/qanz/math/QanZVector.h"

class QanZIniFileIOSection;
class QanZStorage;
class QanZTccb;
class QanZColorSpectreLight;
class QanZColorSpectreObject;

struct QanZColorRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// One patch.
struct QanZColorPatch {
    double TargetColor[3] = {0, 0, 0};
    // Weight; a patch of weight 0 or less takes no part in the matching.
    double Fact = 0.0;
    bool Gray = false;
    // Chart coordinates after a definition is read; image coordinates inside a
    // scan record. Right and bottom exclusive.
    QanZColorRect Rect;
};

// The scan record of one patch.
struct QanZColorPatchScan {
    static constexpr int32_t kBins = 5;

    QanZColorPatch Patch;
    double Sum[3] = {0, 0, 0};
    int32_t Count = 0;
    // Pixels with a channel at or above the clip level.
    int32_t OverCount = 0;
    // The patch colour after the matching's curves; -1 first: not computed.
    double CorrectColor[3] = {-1.0, 0, 0};
    double BinSum[kBins][3] = {};
    int32_t BinCount[kBins] = {};

    void ClearResults();
    // One accepted pixel into the five brightness clusters, kept ordered by
    // their mean brightness c0 + c1 + c2.
    void AddToBins(double c0, double c1, double c2);
    // Mean colour of the most populated cluster; -1 without valid pixels.
    int16_t GetModeColor(double out[3]) const;
    // The cluster at which the running pixel count passes half the count.
    int16_t GetMedianColor(double out[3]) const;
    int16_t GetMeanColor(double out[3]) const;
    // Estimator 1 median, 2 mode, any other value the mean.
    int16_t EstimateColor(int32_t estimator, double out[3]) const;
    // Entry "Count, OverCount, Sum0, Sum1, Sum2". Read with useAsTargets takes
    // Sum / Count as the patch's target instead (-1 for a count below 1).
    int16_t WriteIni(QanZIniFileIOSection* section, const char* key) const;
    int16_t ReadIni(QanZIniFileIOSection* section, const char* key, bool useAsTargets);

private:
    double MeanBrightness(int32_t bin) const;
};

class QanZColorChart {
public:
    // Limits on what a definition or a scan-result file may ask for.
    static constexpr int32_t kMaxPatches = 10000;
    static constexpr int32_t kPixelFormat32 = 32;
    static constexpr int32_t kPixelFormat64 = 64;

    QanZColorChart();
    QanZColorChart(const QanZColorChart& other);
    QanZColorChart& operator=(const QanZColorChart&) = delete;

    // --- Virtual operations, in slot order --------------------------------------
    virtual ~QanZColorChart();
    virtual int16_t CopyFrom(const QanZColorChart& other);

    // --- Definition and scan results ---------------------------------------------
    // The definition text from the storage. -1 for no line, an incomplete header,
    // a grid above kMaxPatches, a patch not given, or (xyY targets) no usable
    // white; the chart may then hold a partly read definition.
    int16_t ReadDefinition(QanZStorage* storage);
    // The "SCANRESULT" section as a complete INI document.
    int16_t WriteScanResult(QanZStorage* storage) const;
    // Reads "SCANRESULT" (or its UTF-8 twin); 0 and nothing changed when there is
    // none. useAsTargets: the measured means become the patches' targets.
    int16_t ReadScanResult(QanZStorage* storage, bool useAsTargets);

    int32_t GetPatchCount() const;
    int32_t GetScanCount() const;
    int32_t GetPatch(QanZColorPatch* out, int32_t index) const;
    int32_t SetPatch(const QanZColorPatch& patch, int32_t index);
    int16_t SetPatches(const QanZColorPatch* patches, int32_t count);
    int16_t GetScan(QanZColorPatchScan* out, int32_t index) const;
    int16_t SetScan(const QanZColorPatchScan& scan, int32_t index);
    int16_t SetScans(const QanZColorPatchScan* scans, int32_t count);
    // WhiteXYZ, when the targets are normalised xyY and it is not zero.
    const _QANZVECTOR3* GetWhite() const;
    // ToXYZ, when the targets are normalised xyY and it is not all zero.
    const QanZMatrix3* GetToXYZ() const;

    // --- Scanning ----------------------------------------------------------------
    // Format 32 (8-bit B, G, R, x) or 64 (16-bit). The profile's copy, without
    // its matrix, gains and first set, converts every pixel (null: a new
    // profile). Corners: top-left, top-right, bottom-right, bottom-left of the
    // chart rectangle in the image.
    int16_t PrepareScan(const QanZColorRect& imageRect, const _QANZVECTOR2 corners[4], int32_t pixelFormat,
                        const QanZColorProfile* profile);
    // One image row, from the image rectangle's left edge; rows top to bottom.
    int16_t ScanLine(const void* line);
    // Patches with less than 90 % valid pixels lose their count.
    int16_t FinishScan();
    // Prepare, every row of the TCCB's image rectangle, finish.
    int16_t ScanBitmap(QanZTccb* bitmap, const _QANZVECTOR2 corners[4], const QanZColorProfile* profile);
    // The scan records' image areas again from ScanArea and their chart areas.
    int16_t RecalcScanAreas();

    // --- Spectral synthesis --------------------------------------------------------
    // The 24 patches of the colour checker lit by the illuminant. adjustments:
    // four reals per patch 0..17 (du, dv, dY in CIE 1960 uvY and a weight
    // factor), or null.
    int16_t MakeMacbeth(const QanZColorSpectreLight& illuminant, bool adapt, bool firstWeights,
                        const double* adjustments, double skinBlend, double skinSaturation, double skinLuminance,
                        double skinWeight);
    // A columns x rows chart of the given objects; kinds 0 colour, 1 skin, 2 grey.
    int16_t MakeFromSpectra(const QanZColorSpectreObject* objects, const QanZColorSpectreLight& illuminant,
                            const double* weights, const QanZColorSpectreObject& white, bool adapt,
                            const double* adjustments, double skinBlend, double skinSaturation,
                            double skinLuminance, double skinWeight, int32_t columns, int32_t rows,
                            const int32_t* kinds);

    QanZString ChartName;
    QanZColorRect ChartRect;
    bool bCIExyY = false;
    _QANZVECTOR3 WhiteXYZ = {0, 0, 0};
    QanZMatrix3 ToXYZ;
    int32_t PixelFormat = 0;
    QanZColorProfile Profile;
    int32_t CurrentLine = 0;
    QanZColorRect ImageRect;
    _QANZVECTOR2 ScanArea[4] = {};

private:
    struct SpectralChart;
    int16_t Synthesise(const SpectralChart& spec);
    // The image area of a chart rectangle under the chart-to-image mapping.
    int16_t MapAreas(bool fromPatches);

    QanZBuffer<QanZColorPatch> m_Patches;
    QanZBuffer<QanZColorPatchScan> m_Scans;
};
