#include "qanbasiclibs/qanz/colour/QanZColorMatch.h"

#include <cmath>
#include <new>
#include <vector>

#include "qanbasiclibs/qanz/colour/QanZColorChart.h"
#include "qanbasiclibs/qanz/colour/QanZColorNonlinear.h"
#include "qanbasiclibs/qanz/colour/QanZColorProfile.h"

namespace {

constexpr double kEpsilon = 1e-10;

bool NearZero(double v)
{
    return std::fabs(v) <= kEpsilon;
}

// Index of the entry with the largest (or smallest) green scan value; the
// first wins ties. skip: an entry left out; positiveOnly: only values above 0.
int32_t Extreme(const std::vector<_QANZCOLORMATRIX_COLORS>& list, bool largest, int32_t skip, bool positiveOnly)
{
    int32_t best = -1;
    for (int32_t i = 0; i < static_cast<int32_t>(list.size()); ++i) {
        const double g = list[i].ScanColor[1];
        if (i == skip || (positiveOnly && !(g > 0.0)))
            continue;
        if (best < 0 || (largest ? g > list[best].ScanColor[1] : g < list[best].ScanColor[1]))
            best = i;
    }
    return best;
}

} // namespace

QanZColorMatchContext::QanZColorMatchContext() : ColorMatrix(new (std::nothrow) QanZColorMatrix()) {}

QanZColorMatchContext::~QanZColorMatchContext()
{
    delete ColorMatrix;
}

namespace QanZColorMatch {

int16_t CalcProfileFromChart(QanZColorMatchContext* context, QanZColorProfile* profile, QanZColorChart* chart,
                             bool bUseNonLinear, double fullScale, double iso, bool bBlackLevelCorrect,
                             int32_t estimator)
{
    if (!context || !context->ColorMatrix || !profile || !chart)
        return -1;
    if (iso <= 0.0)
        iso = 100.0;
    const int32_t records = chart->GetScanCount();
    if (records < 1)
        return -1;
    std::vector<_QANZCOLORMATRIX_COLORS> greys, colours;
    try {
        greys.reserve(static_cast<size_t>(records));
        colours.reserve(static_cast<size_t>(records));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    for (int32_t i = 0; i < records; ++i) {
        QanZColorPatchScan scan;
        chart->GetScan(&scan, i);
        _QANZCOLORMATRIX_COLORS entry{};
        if (scan.EstimateColor(estimator, entry.ScanColor) != 0 || !(scan.Patch.Fact > 0.0))
            continue;
        for (int32_t c = 0; c < 3; ++c)
            entry.TargetColor[c] = scan.Patch.TargetColor[c];
        entry.Fact = scan.Patch.Fact;
        (scan.Patch.Gray ? greys : colours).push_back(entry);
    }

    // Grey analysis: the gains of the brightest grey but one (the brightest
    // may be clipped).
    const auto m = static_cast<int32_t>(greys.size());
    const int32_t f = Extreme(greys, true, -1, false);
    int32_t e = Extreme(greys, true, f, true);
    if (e < 0)
        e = 0;
    double u = 1.0, t = 1.0, o = 1.0;
    if (m > 0) {
        const _QANZCOLORMATRIX_COLORS& ref = greys[static_cast<size_t>(e)];
        if (ref.ScanColor[0] >= 1.0 && ref.ScanColor[1] >= 1.0 && ref.ScanColor[2] >= 1.0) {
            const double gain = ref.TargetColor[1] / ref.ScanColor[1];
            // A reference grey targeted at black gives no gains.
            if (gain > 0.0 && std::isfinite(gain)) {
                u = gain;
                t = ref.TargetColor[2] / ref.ScanColor[2] / u;
                o = ref.TargetColor[0] / ref.ScanColor[0] / u;
            }
        }
    }
    // Black level: the gain and offset through the darkest grey and the
    // reference grey; it needs two greys and two distinct levels.
    double black = 0.0;
    if (bBlackLevelCorrect && !bUseNonLinear && m >= 2) {
        const _QANZCOLORMATRIX_COLORS& dark = greys[static_cast<size_t>(Extreme(greys, false, -1, false))];
        const _QANZCOLORMATRIX_COLORS& ref = greys[static_cast<size_t>(e)];
        const double a = (dark.TargetColor[0] + dark.TargetColor[1] + dark.TargetColor[2]) / 3.0;
        const double b = (o * dark.ScanColor[0] + dark.ScanColor[1] + t * dark.ScanColor[2]) / 3.0;
        const double span = b - ref.ScanColor[1];
        if (!NearZero(span)) {
            u = (a - ref.TargetColor[1]) / span;
            black = b * u - a;
        }
    }

    QanZColorNonlinear curves;
    curves.ISOASA = iso;
    curves.PointxMax = fullScale;
    if (bUseNonLinear && m >= 2) {
        std::vector<_QANZVECTOR2> points[3];
        try {
            for (int32_t c = 0; c < 3; ++c) {
                points[c].reserve(static_cast<size_t>(m) + 1);
                points[c].push_back(_QANZVECTOR2{0.0, 0.0});
                for (const auto& g : greys)
                    points[c].push_back(_QANZVECTOR2{g.ScanColor[c], g.TargetColor[c]});
            }
        } catch (const std::bad_alloc&) {
            return -1;
        }
        double g1[3], g2[3];
        curves.Convert(greys[static_cast<size_t>(e)].ScanColor, g1);
        const int16_t ret = curves.SetCurves(points[0].data(), m + 1, points[1].data(), m + 1, points[2].data(), m + 1);
        if (ret != 0)
            return ret;
        curves.Convert(greys[static_cast<size_t>(e)].ScanColor, g2);
        // The reference grey keeps its green level after the curves.
        if (!NearZero(g2[1]))
            u = u * g1[1] / g2[1];
    }

    QanZMatrix3 matrix = QanZMatrix3::Unit();
    const auto n = static_cast<int32_t>(colours.size());
    if (n > 0 && n < 3)
        return -1;
    if (n >= 3) {
        for (auto& entry : colours) {
            double c[3];
            curves.Convert(entry.ScanColor, c);
            entry.ScanColor[0] = o * c[0] * u - black;
            entry.ScanColor[1] = u * c[1] - black;
            entry.ScanColor[2] = t * c[2] * u - black;
        }
        for (int32_t i = 0; i < records; ++i) {
            QanZColorPatchScan scan;
            chart->GetScan(&scan, i);
            double estimate[3];
            if (scan.EstimateColor(estimator, estimate) != 0)
                continue;
            curves.Convert(estimate, scan.CorrectColor);
            chart->SetScan(scan, i);
        }
        QanZColorMatrix* fit = context->ColorMatrix;
        int16_t ret = fit->SetColors(colours.data(), n);
        if (ret != 0)
            return ret;
        const _QANZVECTOR2 white{context->WhiteXY[0], context->WhiteXY[1]};
        const bool ownWhite = NearZero(std::hypot(white.x, white.y));
        _QANZMATRIX3 fitted;
        ret = fit->GetMatrix(&fitted, &context->EstimateVal, chart->GetWhite(), chart->GetToXYZ(),
                             context->bUsePrimaries ? context->Primaries : nullptr, ownWhite ? nullptr : &white);
        if (ret != 0)
            return ret;
        static_cast<_QANZMATRIX3&>(matrix) = fitted;
    }

    // Balance (o u, u, t u) in blue, green, red order, applied before the matrix.
    int16_t ret = profile->SetMatrixAndBalance(&matrix, &t, &o, &u);
    if (ret == 0)
        ret = profile->SetNonlinearPre(&curves);
    if (ret != 0)
        return ret;
    if (black > 0.0 && !NearZero(black)) {
        QanZColorNonlinear offset;
        offset.ISOASA = iso;
        offset.PointxMax = fullScale;
        const _QANZVECTOR2 points[3] = {{0.0, 0.0}, {black, 0.0}, {fullScale, fullScale}};
        ret = offset.SetCurves(points, 3, points, 3, points, 3);
        if (ret == 0)
            ret = profile->SetNonlinearPost(&offset);
        if (ret != 0)
            return ret;
    }
    return 0;
}

int16_t CalcProfileFromChartPair(QanZColorMatchContext* context, QanZColorProfile* profile,
                                 const QanZColorChart* chart, const QanZColorChart* reference, bool bUseNonLinear,
                                 double fullScale, double iso, bool bBlackLevelCorrect, int32_t estimator)
{
    if (!chart || !reference)
        return -1;
    QanZColorChart copy(*chart);
    const int32_t n = copy.GetScanCount();
    if (n < 1)
        return -1;
    for (int32_t i = 0; i < n; ++i) {
        QanZColorPatchScan ref, scan;
        if (reference->GetScan(&ref, i) != 0)
            return -1;
        copy.GetScan(&scan, i);
        if (ref.Count > 0) {
            for (int32_t c = 0; c < 3; ++c)
                scan.Patch.TargetColor[c] = ref.Sum[c] / ref.Count;
        } else {
            scan.Count = 0;
            scan.Patch.Fact = 0.0;
        }
        copy.SetScan(scan, i);
    }
    return CalcProfileFromChart(context, profile, &copy, bUseNonLinear, fullScale, iso, bBlackLevelCorrect, estimator);
}

} // namespace QanZColorMatch
