#pragma once
// The sharpening family of a raw-read parameter record as one value, for the
// readers that read it, change a few values and store it back (SetSharp resets
// every value it is not given).
#include <cstdint>

#include "qanbtiffmono16bitread/QanBRawReadParam.h"

struct QanBRawReadSharp {
    explicit QanBRawReadSharp(const QanBRawReadParam& p)
    {
        method = p.GetSharp(&factor, &filterSize, &minLevel, &maxLevel, &factorNR, &factorHigh, &dotRemoveLevel,
                            &autoNoiseLevel, &factorForMinus, &antiCromaLevel, &step, &dotRemove, &usmFactor,
                            &usmSigma, &usmDiffThreshold, &macroFactor, &macroRingingCtrl, &macroPerUSM);
    }

    // SetSharp with the method and every value.
    int16_t Store(QanBRawReadParam& p) const
    {
        return p.SetSharp(method, &factor, &filterSize, &minLevel, &maxLevel, &factorNR, &factorHigh, &dotRemoveLevel,
                          &autoNoiseLevel, &factorForMinus, &antiCromaLevel, &step, &dotRemove, &usmFactor, &usmSigma,
                          &usmDiffThreshold, &macroFactor, &macroRingingCtrl, &macroPerUSM);
    }

    int32_t method = 0;
    int32_t factor = 0;
    int32_t filterSize = 0;
    int32_t minLevel = 0;
    int32_t maxLevel = 0;
    int32_t factorNR = 0;
    int32_t factorHigh = 0;
    int32_t dotRemoveLevel = 0;
    bool autoNoiseLevel = false;
    int32_t factorForMinus = 0;
    int32_t antiCromaLevel = 0;
    int32_t step = 0;
    bool dotRemove = false;
    int32_t usmFactor = 0;
    double usmSigma = 0.0;
    double usmDiffThreshold = 0.0;
    int32_t macroFactor = 0;
    int32_t macroRingingCtrl = 0;
    int32_t macroPerUSM = 0;
};
