#pragma once
// The facts of one shot that the develop parameters read from the RAW
// information of its file: the dynamic-range factor, sensor kind and geometry,
// camera overrides, the camera's colour space, white balance, comment and
// colour matrices. Each optional fact carries a present flag.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZRect.h"
#include "qanbasiclibs/qanz/core/QanZString.h"

struct QanGShotInfo {
    // Dynamic-range (digital gain) factor of the shot; 1.0 means none.
    bool bDRFactor = false;
    double DRFactor = 1.0;
    // Three-layer sensor (one pixel holds three colours).
    bool bThreeLayerSensor = false;
    // Read at half resolution.
    bool bHalfResolution = false;
    // The camera's black-level and demosaic-precision overrides.
    bool bBlackLevel = false;
    int32_t BlackLevel = 0;
    bool bDemosaicPrecision = false;
    int32_t DemosaicPrecision = 0;
    // The camera vetoes dynamic-range expansion.
    bool bNoDRExpansion = false;
    // Valid pixel rectangle in sensor pixels.
    QanZRect ValidRect;
    // Sensor size in millimetres.
    bool bSensorSize = false;
    double SensorSize[2] = {0.0, 0.0};
    // The camera's colour-space setting (0 sRGB, 1 Adobe RGB, 2 ProPhoto).
    bool bColorSpace = false;
    int32_t ColorSpace = -1;
    // The camera's low-pass filter level.
    bool bLPFLevel = false;
    int32_t LPFLevel = 0;
    // 1 when the camera stored a user comment.
    int32_t CommentStatus = 0;
    QanZString Comment;
    // The camera's white-balance gains (R, B).
    bool bCameraWB = false;
    double CameraWB[2] = {1.0, 1.0};
    // Camera colour matrices for the camera sRGB, Adobe RGB and ProPhoto looks,
    // stored row-major.
    bool bCameraMatrix[3] = {false, false, false};
    double CameraMatrix[3][9] = {};

    // The dynamic-range factor, 1 when absent or not a positive finite number.
    double GetDRFactor() const;
};
