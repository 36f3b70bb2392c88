#pragma once
// Turns a scanned colour chart into a colour-conversion profile: white-balance
// gains and an exposure gain from the grey patches, optionally per-channel tone
// curves or a black level, and the colour matrix fitted to the colour patches,
// optionally followed by the conversion from the chart's XYZ into an output RGB
// space.
#include <cstdint>

#include "qanbasiclibs/qanz/colour/QanZColorMatrix.h"

class QanZColorChart;
class QanZColorProfile;

struct QanZColorMatchContext {
    QanZColorMatchContext();
    ~QanZColorMatchContext();
    QanZColorMatchContext(const QanZColorMatchContext&) = delete;
    QanZColorMatchContext& operator=(const QanZColorMatchContext&) = delete;

    // The fitter, with its estimate method and weights set by the caller; owned.
    QanZColorMatrix* ColorMatrix;
    // Out: the root-mean error of the fitted matrix.
    double EstimateVal = 0.0;
    // Output primaries x, y of red, green and blue, used with bUsePrimaries.
    double Primaries[6] = {0, 0, 0, 0, 0, 0};
    bool bUsePrimaries = false;
    // Output white; (0, 0): the chart's own white.
    double WhiteXY[2] = {0, 0};
};

namespace QanZColorMatch {

// Estimator 1 median cluster, 2 mode cluster, otherwise the mean; an ISO value
// of 0 or less stands for 100. Writes the matrix, the gains, the first set (the
// tone curves) and, for a black level, the second set of the profile, and each
// scan record's CorrectColor.
int16_t CalcProfileFromChart(QanZColorMatchContext* context, QanZColorProfile* profile, QanZColorChart* chart,
                             bool bUseNonLinear, double fullScale, double iso, bool bBlackLevelCorrect,
                             int32_t estimator);
// The reference chart's measured means become the targets: the chart's camera
// is matched to the reference's camera.
int16_t CalcProfileFromChartPair(QanZColorMatchContext* context, QanZColorProfile* profile,
                                 const QanZColorChart* chart, const QanZColorChart* reference, bool bUseNonLinear,
                                 double fullScale, double iso, bool bBlackLevelCorrect, int32_t estimator);

} // namespace QanZColorMatch
