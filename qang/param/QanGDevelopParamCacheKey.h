#pragma once
// The key under which a developed image is cached: one key per develop stage
// and per set item, the orientation, mark and half-resolution factor, and a
// valid flag that the conversion into the raw-read record sets once it has
// filled the key.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZCacheManKey.h"
#include "qanbasiclibs/qanz/core/QanZObjContents.h"
#include "qang/param/QanGDPTypeDefine.h"

class QanGDevelopParamCacheKey : public QanZObjContents, public QanGDPTypeDefine {
public:
    // The stage keys in order.
    enum Stage : int32_t {
        kTmc,
        kDA,
        kDC,
        kNonLinear,
        kBrightness,
        kWB,
        kSharp,
        kTone,
        kCM,
        kSat,
        kShad,
        kDist,
        kUserTone,
        kCL,
        kRB,
        kCShad,
        kHotPixel,
        kRotAffine,
        kFineColorControl,
        kColorConversionTool,
        kLuminanceEqualizer,
        kUSM,
        kMarine,
        kOF,
        kOutputRect,
        kOutputSize,
        kImageRect,
        kReduceMethod,
        kToneOS,
        kPixelCopy,
        kLensInfo,
        kRectList,
        kPCParamList,
        kLensProfile,
        kEffect,
        kStageCount
    };

    // Zeroes the stage keys up to the tone-OS key and the lens-information,
    // PC-parameter and lens-profile keys, and clears the valid flag.
    void Clear();

    QanZCacheManKey m_Keys[kStageCount];
    int32_t m_UserOrientation = 1;
    int32_t m_UserMark = 0;
    int32_t m_HalfResolutionFact = 1;
    bool m_bValid = false;
};
