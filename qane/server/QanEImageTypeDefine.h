#pragma once
// Pixel-format codes of the image servers and the pixel records whose layout the
// whole engine shares. A server's own GetBytesPerPixel decides the size of the
// records in its rows; QanEImageBasicFunctions::PixelFormatToBytes is only the
// fallback size of a code.
#include <cstdint>

class QanEImageTypeDefine {
public:
    // Named pixel-format codes. Unnamed variants (18, 25, 33, 39, 320, 576, the
    // motion-analysis records from 4210 on) are used by number.
    enum : int32_t {
        PF_NODEFINE = -2,
        PF_UNDEFINED = -1,
        PF_ERROR = 0,
        PF_GRAYSCALE8 = 8,
        PF_GRAYSCALE16 = 16,
        PF_BAYER = 17,
        PF_BGR24 = 24,
        PF_BGR32 = 32,
        PF_GRAYSCALE32 = 38,
        PF_BAYER_SR = 47,
        PF_BGR48 = 48,
        PF_BGR48S = 50,
        PF_YCC48 = 54,
        PF_BGR64 = 64,
        PF_BGR96 = 96,
        PF_LAB48 = 304,
        PF_UCS48 = 560,
        PF_MVP10 = 4000,
        PF_MVP15 = 4001,
        PF_MVP16 = 4002,
        PF_MVP16SR = 4003,
        PF_F66P = 4004,
        PF_HS2P = 4005,
        PF_HS2F = 4006,
        PF_MV1x = 4010,
        PF_MV1xSR = 4011,
        PF_SS2P = 4020,
        PF_CROMANRP = 4021,
        PF_CROMANRH = 4022,
        PF_BANDNRD200P = 4023,
        PF_SS3F = 4024,
        PF_SS3S = 4025,
        PF_CROMANRPMV1x = 4026,
        PF_CROMANRPMV1xSR = 4027,
        PF_CROMANRHMV1x = 4028,
        PF_CROMANRHMV1xSR = 4029,
        PF_GAUSSIANP = 4030,
        PF_UCS48GAUSSIANP = 4031,
        PF_BANDNRD200P48 = 4032,
        PF_DPS = 4033,
        PF_DPT = 4034,
        PF_LPFH = 4035,
        PF_BANDNRFIRST = 4036,
        PF_BANDNRSECOND = 4037,
        PF_BANDNRFIRST48 = 4038,
        PF_BANDNRSECOND48 = 4039,
        PF_WARNING48 = 4040,
        PF_FILTERDBGR48 = 4041,
        PF_BGR48_DN = 4042,
        PF_MACRODETAILP = 4043,
        PF_YCC48MACROGAUSSIANP = 4044,
        PF_NR3F_BGR48 = 4050,
        PF_NR3F_MV1x = 4051,
        PF_NR3F_MV1xSR = 4052,
        PF_NR3S_BGR48 = 4053,
        PF_NR3S_MV1x = 4054,
        PF_NR3S_MV1xSR = 4055,
        PF_NR3T_BGR48 = 4056,
        PF_NR3T_MV1x = 4057,
        PF_NR3T_MV1xSR = 4058,
        PF_NR4F_BGR48 = 4060,
        PF_NR4F_MV1x = 4061,
        PF_NR4F_MV1xSR = 4062,
        PF_NR4S_BGR48 = 4063,
        PF_NR4S_MV1x = 4064,
        PF_NR4S_MV1xSR = 4065,
        PF_NR4T_BGR48 = 4066,
        PF_NR4T_MV1x = 4067,
        PF_NR4T_MV1xSR = 4068,
        PF_KAIGAF32 = 4070,
        PF_NR5F_BGR48 = 4080,
        PF_NR5F_MV1x = 4081,
        PF_NR5F_MV1xSR = 4082,
        PF_NR5S_BGR48 = 4083,
        PF_NR5S_MV1x = 4084,
        PF_NR5S_MV1xSR = 4085,
        PF_NR5T_BGR48 = 4086,
        PF_NR5T_MV1x = 4087,
        PF_NR5T_MV1xSR = 4088,
        PF_SKINSHIMI = 4090,
        PF_ADDNOISE = 4091,
        PF_PANALC = 4100,
        PF_PANADH = 4110,
        PF_BGR48_AVG = 4150,
        PF_NR6F_BGR48 = 4200,
        PF_NR6F_MV1x = 4201,
        PF_NR6F_MV1xSR = 4202,
        PF_NR6S_BGR48 = 4203,
        PF_NR6S_MV1x = 4204,
        PF_NR6S_MV1xSR = 4205,
        PF_NR6T_BGR48 = 4206,
        PF_NR6T_MV1x = 4207,
        PF_NR6T_MV1xSR = 4208,
    };
};

// One raw sample; its colour follows from the pattern and position (QanEBayerPhaseAt).
struct _QANEPIXEL_BAYER {
    uint16_t V;
};

// A raw sample with the two values of the SR sensors.
struct _QANEPIXEL_BAYER_SR {
    uint16_t V;
    uint16_t R;
    uint16_t F;
};

// L with signed u and v.
struct _QANZPIXEL48UCS {
    uint16_t L;
    int16_t u;
    int16_t v;
};

// BGR with a warning mark.
struct _QANEWARNINGPIXEL48 {
    uint16_t B;
    uint16_t G;
    uint16_t R;
    uint8_t A;
    uint8_t reserved;
};

// BGR with the BGR before limiting and a state byte.
struct _QANEPIXEL48_DN {
    uint16_t B;
    uint16_t G;
    uint16_t R;
    uint16_t nolimitB;
    uint16_t nolimitG;
    uint16_t nolimitR;
    uint8_t S;
    uint8_t reserved;
};

// PF_BGR48_AVG: the pixel's own BGR and the average BGR around it.
struct _QANZPIXEL96AVG {
    uint16_t B;
    uint16_t G;
    uint16_t R;
    uint16_t AvgB;
    uint16_t AvgG;
    uint16_t AvgR;
};

static_assert(sizeof(_QANEPIXEL_BAYER) == 2 && sizeof(_QANEPIXEL_BAYER_SR) == 6 && sizeof(_QANZPIXEL48UCS) == 6 &&
              sizeof(_QANEWARNINGPIXEL48) == 8 && sizeof(_QANEPIXEL48_DN) == 14 && sizeof(_QANZPIXEL96AVG) == 12);
