// The code tables of the image servers: pixel formats, class ids, colour sites and
// the automatic white balance's image types. Pure look-ups over sorted constant
// tables.
#include "qane/server/QanEImageBasicFunctions.h"

#include <algorithm>

namespace {

struct PixelFormatRow {
    int32_t code;
    const char* name;
    int32_t bytes;
};

// Sorted by code. PF_BGR48_AVG (4150) has no name row.
constexpr PixelFormatRow kPixelFormats[] = {
    {-2, "PF_NODEFINE", 0},
    {-1, "PF_UNDEFINED", 0},
    {0, "PF_ERROR", 0},
    {8, "PF_GRAYSCALE8", 1},
    {16, "PF_GRAYSCALE16", 2},
    {17, "PF_BAYER", 2},
    {18, nullptr, 2},
    {24, "PF_BGR24", 3},
    {25, nullptr, 0},
    {32, "PF_BGR32", 4},
    {33, nullptr, 4},
    {38, "PF_GRAYSCALE32", 0},
    {39, nullptr, 4},
    {47, "PF_BAYER_SR", 6},
    {48, "PF_BGR48", 6},
    {50, "PF_BGR48S", 6},
    {54, "PF_YCC48", 6},
    {64, "PF_BGR64", 8},
    {96, "PF_BGR96", 0},
    {304, "PF_LAB48", 6},
    {320, nullptr, 8},
    {560, "PF_UCS48", 6},
    {576, nullptr, 8},
    {4000, "PF_MVP10", 6},
    {4001, "PF_MVP15", 10},
    {4002, "PF_MVP16", 16},
    {4003, "PF_MVP16SR", 20},
    {4004, "PF_F66P", 0},
    {4005, "PF_HS2P", 0},
    {4006, "PF_HS2F", 0},
    {4010, "PF_MV1x", 32},
    {4011, "PF_MV1xSR", 36},
    {4012, nullptr, 0},
    {4020, "PF_SS2P", 0},
    {4021, "PF_CROMANRP", 14},
    {4022, "PF_CROMANRH", 8},
    {4023, "PF_BANDNRD200P", 0},
    {4024, "PF_SS3F", 0},
    {4025, "PF_SS3S", 0},
    {4026, "PF_CROMANRPMV1x", 40},
    {4027, "PF_CROMANRPMV1xSR", 44},
    {4028, "PF_CROMANRHMV1x", 36},
    {4029, "PF_CROMANRHMV1xSR", 40},
    {4030, "PF_GAUSSIANP", 0},
    {4031, "PF_UCS48GAUSSIANP", 0},
    {4032, "PF_BANDNRD200P48", 0},
    {4033, "PF_DPS", 2},
    {4034, "PF_DPT", 16},
    {4035, "PF_LPFH", 0},
    {4036, "PF_BANDNRFIRST", 0},
    {4037, "PF_BANDNRSECOND", 0},
    {4038, "PF_BANDNRFIRST48", 0},
    {4039, "PF_BANDNRSECOND48", 0},
    {4040, "PF_WARNING48", 8},
    {4041, "PF_FILTERDBGR48", 0},
    {4042, "PF_BGR48_DN", 14},
    {4043, "PF_MACRODETAILP", 0},
    {4044, "PF_YCC48MACROGAUSSIANP", 0},
    {4045, nullptr, 0},
    {4046, nullptr, 0},
    {4050, "PF_NR3F_BGR48", 28},
    {4051, "PF_NR3F_MV1x", 60},
    {4052, "PF_NR3F_MV1xSR", 64},
    {4053, "PF_NR3S_BGR48", 20},
    {4054, "PF_NR3S_MV1x", 52},
    {4055, "PF_NR3S_MV1xSR", 56},
    {4056, "PF_NR3T_BGR48", 16},
    {4057, "PF_NR3T_MV1x", 48},
    {4058, "PF_NR3T_MV1xSR", 52},
    {4060, "PF_NR4F_BGR48", 28},
    {4061, "PF_NR4F_MV1x", 60},
    {4062, "PF_NR4F_MV1xSR", 64},
    {4063, "PF_NR4S_BGR48", 20},
    {4064, "PF_NR4S_MV1x", 52},
    {4065, "PF_NR4S_MV1xSR", 56},
    {4066, "PF_NR4T_BGR48", 16},
    {4067, "PF_NR4T_MV1x", 48},
    {4068, "PF_NR4T_MV1xSR", 52},
    {4070, "PF_KAIGAF32", 4},
    {4071, nullptr, 4},
    {4080, "PF_NR5F_BGR48", 32},
    {4081, "PF_NR5F_MV1x", 64},
    {4082, "PF_NR5F_MV1xSR", 68},
    {4083, "PF_NR5S_BGR48", 24},
    {4084, "PF_NR5S_MV1x", 56},
    {4085, "PF_NR5S_MV1xSR", 60},
    {4086, "PF_NR5T_BGR48", 20},
    {4087, "PF_NR5T_MV1x", 52},
    {4088, "PF_NR5T_MV1xSR", 56},
    {4090, "PF_SKINSHIMI", 14},
    {4091, "PF_ADDNOISE", 0},
    {4095, "QANEYGAUSSIANPIXEL", 0},
    {4100, "PF_PANALC", 0},
    {4110, "PF_PANADH", 0},
    {4150, nullptr, 0},
    {4200, "PF_NR6F_BGR48", 32},
    {4201, "PF_NR6F_MV1x", 64},
    {4202, "PF_NR6F_MV1xSR", 68},
    {4203, "PF_NR6S_BGR48", 24},
    {4204, "PF_NR6S_MV1x", 56},
    {4205, "PF_NR6S_MV1xSR", 60},
    {4206, "PF_NR6T_BGR48", 20},
    {4207, "PF_NR6T_MV1x", 52},
    {4208, "PF_NR6T_MV1xSR", 56},
    {4210, nullptr, 1},
    {4211, nullptr, 1},
    {4214, nullptr, 1},
    {4215, nullptr, 1},
    {4218, nullptr, 1},
    {4219, nullptr, 1},
    {4300, nullptr, 5},
    {4301, nullptr, 10},
    {4400, nullptr, 1},
    {4401, nullptr, 6},
    {4410, nullptr, 3},
    {4411, nullptr, 2},
    {4412, nullptr, 4},
    {4415, nullptr, 3},
    {4416, nullptr, 2},
    {4417, nullptr, 4},
    {4418, nullptr, 32},
    {4419, nullptr, 36},
    {4420, nullptr, 36},
    {4422, nullptr, 2},
    {4423, nullptr, 2},
    {4424, nullptr, 2},
    {4431, nullptr, 4},
    {4432, nullptr, 2},
    {4433, nullptr, 8},
    {4448, nullptr, 12},
    {4449, nullptr, 12},
    {4450, nullptr, 12},
    {4456, nullptr, 6},
};

struct ClassRow {
    int32_t id;
    const char* name;
};

// Sorted by id. Several classes answer the id of a related class and take its name.
constexpr ClassRow kClasses[] = {
    {110, "QanEImageServerDIB"},
    {120, "QanEImageServerTccb"},
    {130, "QanEISKImage"},
    {1010, "QanEImageServerInputStorage"},
    {1100, "QanEImageServerInputTiffBase"},
    {1110, "QanEImageServerInputTiff"},
    {1200, "QanEImageServerInputJpegBase"},
    {1210, "QanEImageServerInputJpeg"},
    {1300, "QanEImageServerInputPSD"},
    {1400, "QanEImageServerInputQSF\t(未実装:Qan image Server File)"},
    {1500, "QanEImageServerInputTccbBase"},
    {1510, "QanEImageServerInputX"},
    {1520, "QanEImageServerInputTccbJpeg"},
    {1600, "QanEImageServerInputRawDevelop"},
    {1610, "QanEImageServerInputORF"},
    {1620, "QanEImageServerInputVXR"},
    {1630, "QanEImageServerInputNEF"},
    {1640, "QanEImageServerInputMRW"},
    {1650, "QanEImageServerInputRAF"},
    {1660, "QanEImageServerInputCRW"},
    {1670, "QanEImageServerInputMEF"},
    {1680, "QanEImageServerInputDCR"},
    {1690, "QanEImageServerInputCanonRawTiff"},
    {1700, "QanEImageServerInputCR2"},
    {1710, "QanEImageServerInputPanaRAW"},
    {1720, "QanEISInputBayerKDC"},
    {1730, "QanEImageServerInputSR2"},
    {1740, "QanEImageServerInputARW"},
    {1750, "QanEImageServerInputX3F"},
    {1760, "QanEImageServerInputMOS"},
    {1770, "QanEImageServerInputFFF"},
    {1780, "QanEImageServerInput3FR"},
    {1800, "QanEOlympusImageServerInputORF"},
    {1810, "QanEOlympusImageServerInputTIFF"},
    {1820, "QanEOlympusImageServerInputJpeg"},
    {1830, "QanEKonicaMinortaImageServerInputMRW"},
    {1900, "QanEImageServerInputQRF\t(未実装:Qan Raw image File)"},
    {1910, "QanEImageServerInputKyoceraRaw (未実装)"},
    {1920, "QanEImageServerInputCheezRaw (未実装)"},
    {1930, "QanEImageServerInputGenericRaw (未実装)"},
    {2010, "QanEISInputBayerVXR"},
    {2020, "QanEISInputBayerORF"},
    {2030, "QanEISInputBayerCRW"},
    {2040, "QanEISInputBayerMRW"},
    {2050, "QanEISInputBayerCanonRawTiff"},
    {2060, "QanEISInputBayerNEF"},
    {2070, "QanEISInputBayerRAF"},
    {2080, "QanEISInputBayerERF"},
    {2090, "QanEISInputBayerDCR"},
    {2100, "QanEISInputBayerMEF"},
    {2110, "QanEISInputBayerPanaRAW"},
    {2120, "QanEISInputBayerCR2"},
    {2130, "QanEISInputBayerSR2"},
    {2140, "QanEISInputBayerARW"},
    {2150, "QanEISInputBayerPhaseOne"},
    {2160, "QanEISInputBayerX3F"},
    {2170, "QanEISInputBayerMOS"},
    {2180, "QanEISInputBayerSRW"},
    {2190, "QanEISInputBayerPGM"},
    {2220, "QanEISInputBayerFFF"},
    {2230, "QanEISInputBayer3FR"},
    {2300, "QanEISInputBayerDNG"},
    {2310, "QanEISInputTiff4Develop"},
    {2320, "QanEISInputJpeg4Develop"},
    {2330, "QanEISInputJpegYCCRAW4Develop"},
    {2400, "QanEISInputBayerGP"},
    {2401, "QanEISInputBayerMORVALEXRAW"},
    {2500, "QanEISInputBayerFilter"},
    {3010, "QanEImageServerFilterFrontEnd"},
    {3020, "QanEImageServerFilterBackEnd"},
    {3030, "QanEImageServerFilterColorProfile"},
    {3040, "QanEImageServerFilterColor"},
    {3050, "QanEImageServerFilterExposureBias"},
    {3060, "QanEImageServerFilterF"},
    {3070, "QanEImageServerFilterHSV"},
    {3080, "QanEImageServerFilterHueRotate"},
    {3090, "QanEImageServerFilterMono"},
    {3100, "QanEImageServerFilterSaturation"},
    {3110, "QanEImageServerFilterSepia"},
    {3120, "QanEImageServerFilterWhiteBalance"},
    {3130, "QanEImageServerFilterColorBalance"},
    {3160, "QanEISFilterCmsTransform"},
    {3170, "QanEISFilter3DCM"},
    {3180, "QanEISFilterLAB"},
    {3190, "QanEISFilterLABTransform"},
    {3200, "QanEISFilterUCS"},
    {3210, "QanEISFilterBayerEffect"},
    {3220, "QanEISFilterBayer2RGB"},
    {3230, "QanEISFilterDOVAN"},
    {3240, "QanEISFilterPixelExposure"},
    {3241, "QanEISFilterYCbCr"},
    {3242, "QanEISFilterAdjustSaturation"},
    {3250, "QanEISFilterUCS2"},
    {3251, "QanEISFilterKaigaFirst"},
    {3252, "QanEISFilterKaigaSecond"},
    {3300, "QanEImageServerFilterSmartSharp"},
    {3310, "QanEISFilterSmartSharp2Proprocess"},
    {3320, "QanEISFilterSmartSharp2"},
    {3330, "QanEISFilterSmartSharp3First"},
    {3340, "QanEISFilterSmartSharp3Second"},
    {3350, "QanEISFilterSmartSharp3"},
    {3351, "QanEISFilterSmartSharp3After"},
    {3352, "QanEISFilterSmartSharp3After4TORVEX"},
    {3360, "QanEISFilterGaussianPreprocess"},
    {3370, "QanEISFilterGaussian"},
    {3380, "QanEISFilter1D"},
    {3390, "QanEISFilterUnSharpMask"},
    {3391, "QanEISFilterTORVEXDiffraction"},
    {3392, "QanEISFilterMacroDetail"},
    {3393, "QanEISFilterMacroDetailPreprocess"},
    {3394, "QanEISFilterMacroDetailPreprocess2"},
    {3395, "QanEISFilterMacroDetailPreprocess3"},
    {3396, "QanEISFilterMacroDetailColorConversion"},
    {3400, "QanEImageServerFilterNoiseCut"},
    {3410, "QanEISFilterCromaNRPreprocess"},
    {3420, "QanEISFilterCromaNR"},
    {3430, "QanEISFilterCromaNRH"},
    {3440, "QanEISFilterCromaNRV"},
    {3450, "QanEISFilterCromaNRPreprocess2"},
    {3460, "QanEISFilterCromaNR2"},
    {3470, "QanEISFilterCromaNRH2"},
    {3480, "QanEISFilterCromaNRV2"},
    {3490, "QanEISFilterInterGrad"},
    {3500, "QanEISFilterFZoom"},
    {3510, "QanEImageServerFilterDSI"},
    {3520, "QanEImageServerFilterRotateMirror"},
    {3530, "QanEISFilter2xV"},
    {3531, "QanEISFilter2xH"},
    {3540, "QanEISFilterPyramid"},
    {3550, "QanEISFilterDistortion"},
    {3560, "QanEISFilterRB"},
    {3570, "QanEISFilterLanczosHorizon"},
    {3580, "QanEISFilterLanczosVertical"},
    {3590, "QanEISFilterSumH"},
    {3591, "QanEISFilterSumV"},
    {3600, "QanEISThread"},
    {3610, "QanEISFilterFullSize"},
    {3615, "QanEISFilterNop"},
    {3617, "QanEISFilterFillRegion"},
    {3620, "QanEISFilterImageRect"},
    {3640, "QanEISFilterWarning"},
    {3650, "QanEISFilterAppendDefects"},
    {3660, "QanEISFilterShading"},
    {3665, "QanEISFilterSpatialGain"},
    {3670, "QanEISFilterBandNRD200Preprocess"},
    {3680, "QanEISFilterBandNRD200"},
    {3682, "QanEISFilterBandNRFirst"},
    {3684, "QanEISFilterBandNRSecond"},
    {3686, "QanEISFilterBandNR"},
    {3690, "QanEISPanaRemoveBlack"},
    {3696, "QanEISFilterSkinShimiPreprocess"},
    {3697, "QanEISFilterSkinShimi"},
    {3698, "QanEISFilterAddNoise"},
    {3699, "QanEISFilterBackEndPreprocess"},
    {3700, "QanEISFilterH2S45"},
    {3710, "QanEISFilterS452S"},
    {3720, "QanEISFilterS452SSecond"},
    {3730, "QanEISFilterS452SBackEnd"},
    {3800, "QanEImageServerFilterCache"},
    {3810, "QanEISFilterMultiplexer"},
    {3820, "QanEISFilterJPEG"},
    {3830, "QanEISFilterScanMax"},
    {3836, "QanEISFilterScanYCbCr"},
    {3837, "QanEISFilterScanFringe"},
    {3838, "QanEISFilterScanLowLuminance"},
    {3839, "QanEISFilterScanSaturation"},
    {3840, "QanEISFilterCopyPenBase"},
    {3850, "QanEISFilterLayerComposite"},
    {3860, "QanEISFilterGrayAxis"},
    {3890, "QanEISFilterShadowCorrect"},
    {4010, "QanEISDevelopDefects"},
    {4020, "QanEISDevelopTMC"},
    {4030, "QanEISDevelopTMC2"},
    {4040, "QanEISDevelopBFH"},
    {4050, "QanEISDevelopBFV"},
    {4060, "QanEISDevelopNR"},
    {4062, "QanEISDevelopNR2"},
    {4070, "QanEISDevelopSR2Bayer"},
    {4080, "QanEISDevelopNonlinear"},
    {4082, "QanEISDevelopOBSubtracter"},
    {4085, "QanEISDevelopLPFH"},
    {4086, "QanEISDevelopLPFV"},
    {4087, "QanEISDevelopBayer2RGB"},
    {4110, "QanEISDevelopDemosaicHalfNN"},
    {4120, "QanEISDevelopDemosaicHalfBL"},
    {4210, "QanEISDevelopDemosaic0"},
    {4220, "QanEISDevelopDemosaicNN"},
    {4230, "QanEISDevelopDemosaicBL"},
    {4240, "QanEISDevelopDemosaicMV10Preprocess"},
    {4250, "QanEISDevelopDemosaicMV10"},
    {4260, "QanEISDevelopDemosaicMV15Preprocess"},
    {4270, "QanEISDevelopDemosaicMV15"},
    {4280, "QanEISDevelopDemosaicMV16Preprocess"},
    {4290, "QanEISDevelopDemosaicMV16"},
    {4300, "QanEISDevelopDemosaicMV1xBackEnd"},
    {4310, "QanEISDevelopDemosaicHS1"},
    {4320, "QanEISDevelopDemosaicHS2Preprocess"},
    {4325, "QanEISDevelopDemosaicHS2First"},
    {4330, "QanEISDevelopDemosaicHS2Second"},
    {4400, "QanEISDevelopDemosaicMV20"},
    {4410, "QanVEISDevelopDemosaicMV30"},
    {4500, "QanEISDevelopDCPreprocess"},
    {4510, "QanEISDevelopDC"},
    {4520, "QanEISDevelopRemoveIsolated"},
    {4600, "QanEISDevelopDemosaic43A"},
    {4610, "QanEISDevelopDemosaicPanaLC"},
    {4620, "QanEISDevelopDemosaicPanaDH"},
    {4630, "QanEISDevelopDemosaicPanaCA"},
    {4640, "QanEISDevelopDemosaicF66Preprocess"},
    {4641, "QanEISDevelopDemosaicF66First"},
    {4642, "QanEISDevelopDemosaicF66First2"},
    {4643, "QanEISDevelopDemosaicF66Second"},
    {4644, "QanEISDevelopDemosaicF66Third"},
    {4645, "QanEISDevelopDemosaicF66Fourth"},
    {4650, "QanEISFilterDPFirst"},
    {4651, "QanEISFilterDPFirstV"},
    {4652, "QanEISFilterDPSecond"},
    {4653, "QanEISFilterDPThird"},
    {4660, "QanEISFilterVO2First"},
    {4661, "QanEISFilterVO2Second"},
    {4662, "QanEISFilterVO2Third"},
    {4663, "QanEISFilterVO2ConvPixelFormat"},
    {4670, "QanEISFilterDP3FirstH"},
    {4671, "QanEISFilterDP3FirstV"},
    {4672, "QanEISFilterDP3Second"},
    {4673, "QanEISFilterDP3Third"},
    {4674, "QanEISFilterDP3ConvPixelFormat"},
    {4680, "QanEISFilterDP5FirstH"},
    {4681, "QanEISFilterDP5FirstV"},
    {4682, "QanEISFilterDP5Second"},
    {4683, "QanEISFilterDP5Third"},
    {4684, "QanEISFilterDP5ConvPixelFormat"},
    {4690, "QanEISFilterDP6FirstH"},
    {4691, "QanEISFilterDP6FirstV"},
    {4692, "QanEISFilterDP6Second"},
    {4693, "QanEISFilterDP6Third"},
    {4694, "QanEISFilterDP6ConvPixelFormat"},
    {4701, "QanEISFilterNR3First"},
    {4702, "QanEISFilterNR3Second"},
    {4703, "QanEISFilterNR3Third"},
    {4704, "QanEISFilterNR3Fourth"},
    {4705, "QanEISFilterNR3Fifth"},
    {4708, "QanEISFilterNR3SecondHLPF"},
    {4709, "QanEISFilterNR3BackEnd"},
    {4723, "QanCLISFilterNR3Third"},
    {4724, "QanCLISFilterNR3Fourth"},
    {4731, "QanEISFilterNR4First"},
    {4732, "QanEISFilterNR4Second"},
    {4733, "QanEISFilterNR4Third"},
    {4734, "QanEISFilterNR4Fourth"},
    {4735, "QanEISFilterNR4Fifth"},
    {4738, "QanEISFilterNR4SecondHLPF"},
    {4739, "QanEISFilterNR4BackEnd"},
    {4741, "QanEISFilterNR5First"},
    {4742, "QanEISFilterNR5Second"},
    {4743, "QanEISFilterNR5Third"},
    {4744, "QanEISFilterNR5Fourth"},
    {4745, "QanEISFilterNR5Fifth"},
    {4748, "QanEISFilterNR5SecondHLPF"},
    {4749, "QanEISFilterNR5BackEnd"},
    {4751, "QanEISFilterNR6First"},
    {4752, "QanEISFilterNR6Second"},
    {4753, "QanEISFilterNR6Third"},
    {4754, "QanEISFilterNR6Fourth"},
    {4755, "QanEISFilterNR6Fifth"},
    {4758, "QanEISFilterNR6SecondHLPF"},
    {4759, "QanEISFilterNR6BackEnd"},
    {4900, "QanEISFilterAddNoisePreprocess"},
    {4971, "QanEISFilterMultiBlend"},
    {4972, "QanEISFilterFringeMaskLPF"},
    {4973, "QanEISFilterFringeMaskHPF"},
    {4974, "QanEISFilterFringeMaskLaplacian"},
    {4975, "QanEISFilterFringeMaskNOP"},
    {4976, "QanEISFilterInterpolationForZaroduz"},
    {4977, "QanEISFilterNRForZaroduzHighlightPixels"},
    {5010, "QanEISScanF"},
    {5020, "QanEISScanHist"},
    {5030, "QanEISScanAuto"},
    {5040, "QanEISScanSR"},
    {5050, "QanEISScanChromaticAberration"},
    {6010, "QanEISGenerate"},
    {6020, "QanEISGenerateXYZ"},
    {6030, "QanEISGenerateColorBar"},
    {6040, "QanEISGenerateColorCircle"},
    {6060, "QanEISGenerateMesh"},
    {7010, "QanEISComposite"},
    {7020, "QanEISCompositeMedian"},
};

template <class Row, size_t N>
const Row* Find(const Row (&table)[N], int32_t Row::*key, int32_t value)
{
    const Row* end = table + N;
    const Row* it = std::lower_bound(table, end, value, [key](const Row& row, int32_t v) { return row.*key < v; });
    return it != end && (*it).*key == value ? it : nullptr;
}

// 6×6 site table, row after row: the lower three rows repeat the upper three
// shifted by three columns.
constexpr int32_t kSites6x6[36] = {256, 257, 258, 259, 260, 261, 262, 263, 264, 265, 266, 267,
                                   268, 269, 270, 271, 272, 273, 259, 260, 261, 256, 257, 258,
                                   265, 266, 267, 262, 263, 264, 271, 272, 273, 268, 269, 270};

constexpr const char* kSiteNames6x6[18] = {"G00", "B01", "G02", "G03", "R04", "G05", "R10", "G11", "R12",
                                            "B13", "G14", "B15", "G20", "B21", "G22", "G23", "R24", "G25"};

int32_t Mod6(int32_t v)
{
    const int32_t m = v % 6;
    return m < 0 ? m + 6 : m;
}

} // namespace

int32_t QanEBayerPhaseAt(int32_t x, int32_t y, int32_t pattern)
{
    const int32_t parity = ((y & 1) << 1) | (x & 1);
    if (pattern < 0)
        return -1;
    if (pattern <= 3)
        return parity ^ pattern;
    if (pattern <= 7)
        return (parity ^ (pattern - 4)) + 4;
    if (pattern <= 11)
        return (parity ^ (pattern - 8)) + 8;
    if (pattern < 256)
        return -1;
    const int32_t c = (pattern - 256) % 36;
    const int32_t column = Mod6(c % 6 + Mod6(x));
    const int32_t row = Mod6(c / 6 + Mod6(y));
    return kSites6x6[row * 6 + column];
}

int32_t QanEImageBasicFunctions::PixelFormatToBytes(int32_t pixelFormat)
{
    const PixelFormatRow* row = Find(kPixelFormats, &PixelFormatRow::code, pixelFormat);
    return row ? row->bytes : 0;
}

const char* QanEImageBasicFunctions::PixelFormatToName(int32_t pixelFormat)
{
    const PixelFormatRow* row = Find(kPixelFormats, &PixelFormatRow::code, pixelFormat);
    return row ? row->name : nullptr;
}

const char* QanEImageBasicFunctions::ClassIDToName(int32_t classId)
{
    const ClassRow* row = Find(kClasses, &ClassRow::id, classId);
    return row ? row->name : nullptr;
}

const char* QanEImageBasicFunctions::ColorSiteToName(int32_t site)
{
    static constexpr const char* kBayer[4] = {"R", "GinR", "GinB", "B"};
    if (site >= 0 && site <= 3)
        return kBayer[site];
    if (site >= 256 && site <= 273)
        return kSiteNames6x6[site - 256];
    return "UNKNOWN";
}

int32_t QanEImageBasicFunctions::PixelFormatToKImageType(int32_t pixelFormat)
{
    switch (pixelFormat) {
    case 8: return 0x801;
    case 17: return 0x1000;
    case 18: return 0x1003;
    case 24: return 0x1801;
    case 25: return 0x1800;
    case 32: return 0x2001;
    case 33: return 0x2000;
    case 39: return 0x2002;
    case 48: return 0x3000;
    case 4070: return 0x2003;
    case 4071: return 0x2004;
    default: return 0;
    }
}

int32_t QanEImageBasicFunctions::KImageTypeToPixelFormat(int32_t type)
{
    switch (type) {
    case 0x801: return 8;
    case 0x1003: return 18;
    case 0x1800: return 25;
    case 0x1801: return 24;
    case 0x2000: return 33;
    case 0x2001: return 32;
    case 0x2002: return 39;
    case 0x2003: return 4070;
    case 0x2004: return 4071;
    default: return 0;
    }
}

int32_t QanEImageBasicFunctions::BayerPatternToKImage(int32_t pattern)
{
    return (pattern >= 0 && pattern <= 3) || (pattern >= 256 && pattern <= 273) ? pattern : -1;
}

int32_t QanEImageBasicFunctions::BayerPattern2x2ToKImage(int32_t pattern)
{
    return pattern >= 0 && pattern <= 3 ? pattern : -1;
}
