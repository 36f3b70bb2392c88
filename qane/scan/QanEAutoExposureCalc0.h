#pragma once
// The automatic exposure: the exposure correction in EV that brings the cells of
// an automatic scan to a target grey. Every valid cell contributes its mean colour
// weighted by its texture; per channel, EV histograms give three corrections that
// move the weighted mean brightness to the target and three that move the
// brightest saturated colours to a highlight level. The answer is the mean of the
// second and third smallest of the six, limited to the caller's range.
#include <cstdint>

#include "qane/server/QanEImageTypeDefine.h"
#include "qanbasiclibs/qanz/core/QanZObjContents.h"

class QanEISScanAutoResult;
class QanZProgress;

struct QanEAutoExposureDetail {
    double m_MeanEV[3] = {0, 0, 0};       // B, G, R
    double m_HighlightEV[3] = {0, 0, 0};  // B, G, R
    double m_Correction = 0.0;            // before limiting
    uint8_t m_bFilled = 0;
};

class QanEAutoExposureCalc0 : public QanEImageTypeDefine, public QanZObjContents {
public:
    QanEAutoExposureCalc0();
    ~QanEAutoExposureCalc0() override = default;

    // The white-balance gains of R and B and the colour matrix applied to (B, G, R)
    // as a row vector, stored row by row (null: identity). 0.
    int16_t SetParam(double gainR, double gainB, const double* matrix);
    // The correction into *ev: 0, or -1 (nothing written) for a Bayer result, a
    // full scale that is not positive, an allocation failure or a cancel.
    int16_t CalcAE(double* ev, const QanEISScanAutoResult* result, QanEAutoExposureDetail* detail, double lower,
                   double upper, QanZProgress* progress);

    double m_TargetLevel = 0.13;
    int32_t m_LowPercent = 0;
    int32_t m_HighPercent = 99;
    double m_HighlightLevel = 0.85;
    int32_t m_HighlightPercent = 88;
    int32_t m_HalfBins = 64;
    double m_ContrastFloor = 0.01;
    double m_GainR = 1.0;
    double m_GainB = 1.0;
    double m_Matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};
