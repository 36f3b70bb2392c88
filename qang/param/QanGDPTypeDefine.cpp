#include "qang/param/QanGDPTypeDefine.h"

#include <cstring>
#include <string>

#include "qanbasiclibs/qanz/core/QanZString.h"

// Tables in the order and with the words files use; see the header for the
// lookup rules.
const QanZKeyword QanGDPStringTable::kReduceMethod[11] = {
    {"AREA_AVE", 0},
    {"LANCZOS_2", 1},
    {"LANCZOS_3", 2},
    {"LANCZOS_4", 3},
    {"Weighted_3", 4},
    {"Weighted_5", 5},
    {"Weighted_7", 6},
    {"Weighted_9", 7},
    {"Weighted_11", 8},
    {"DEFAULT", 0},
    {nullptr, -1},
};

const QanZKeyword QanGDPStringTable::kUserOrientation[9] = {
    {"TOPLEFT_TO_TOPRIGHT", 1},
    {"TOPRIGHT_TO_TOPLEFT", 2},
    {"BOTTOMRIGHT_TO_BOTTOMLEFT", 3},
    {"BOTTOMLEFT_TO_BOTTOMRIGHT", 4},
    {"TOPLEFT_TO_BOTTOMLEFT", 5},
    {"TOPRIGHT_TO_BOTTOMRIGHT", 6},
    {"BOTTOMRIGHT_TO_TOPRIGHT", 7},
    {"BOTTOMLEFT_TO_TOPLEFT", 8},
    {nullptr, -1},
};

const QanZKeyword QanGDPStringTable::kRVDLocalVersion[6] = {
    {"RLV_UNDEFINED_VER", -1},
    {"RLV_INITIAL_VER", 1},
    {"RLV_20140823_VER", 2},
    {"RLV_20150203_VER", 3},
    {"RLV_LATEST_VER", 32767},
    {nullptr, -1},
};

const QanZKeyword QanGDPStringTable::kSensorRangeType[4] = {
    {"ALL", 1},
    {"RAW", 2},
    {"JPEG", 3},
    {nullptr, -1},
};

const QanZKeyword QanGDPStringTable::kParamVersion[11] = {
    {"VER10", 0},
    {"VER15", 1},
    {"VER30", 2},
    {"VER40", 3},
    {"VER50", 4},
    {"VER60", 5},
    {"VER70", 6},
    {"VER80", 7},
    {"VER90", 8},
    {"VER100", 9},
    {nullptr, -1},
};

const QanZKeyword QanGDPStringTable::kUserCommentMode[4] = {
    {"NONE", 0},
    {"COPY", 1},
    {"SET", 2},
    {nullptr, -1},
};

const QanZKeyword QanGDPStringTable::kPresetCategory[38] = {
    {"UNKNOWN", -1},
    {"BRIGHTNESS", 0},
    {"WB", 1},
    {"TONE", 2},
    {"SAT", 3},
    {"SHARP_NR", 4},
    {"DEVELOP", 5},
    {"LENS", 6},
    {"ROTAFFIN", 7},
    {"CL", 8},
    {"FCC", 9},
    {"UTONE", 10},
    {"BR_ADJUST", 11},
    {"WB_ADJUST", 12},
    {"TRIMMING", 13},
    {"MARINE", 28},
    {"ALL", 999999},
    {"BRIGHTNESSV4", 31},
    {"DODGING", 32},
    {"JPG_BRIGHTNESS", 14},
    {"JPG_WB", 15},
    {"JPG_TONE", 16},
    {"JPG_SAT", 17},
    {"JPG_SHARP_NR", 18},
    {"JPG_DEVELOP", 19},
    {"JPG_LENS", 20},
    {"JPG_ROTAFFIN", 21},
    {"JPG_CL", 22},
    {"JPG_FCC", 23},
    {"JPG_UTONE", 24},
    {"JPG_BR_ADJUST", 25},
    {"JPG_WB_ADJUST", 26},
    {"JPG_TRIMMING", 27},
    {"JPG_MARINE", 29},
    {"JPG_ALL", 999997},
    {"JPG_BRIGHTNESSV4", 33},
    {"JPG_DODGING", 34},
    {nullptr, -1},
};

const QanZKeyword QanGDPStringTable::kWBMethod[50] = {
    {"NONE", 0},
    {"CAMERA", 1},
    {"SET", 2},
    {"AUTO", 3},
    {"AUTO_CAA1", 4},
    {"MARINE_AUTO", 5},
    {"C_FINE", 6},
    {"C_CLOUDY", 7},
    {"C_SHADY", 8},
    {"C_FLUORESCENT_DAYLIGHT", 9},
    {"C_FLUORESCENT_DAYTIMEWHITE", 10},
    {"C_FLUORESCENT_WHITE", 11},
    {"C_TUNGSTEN", 12},
    {"C_FLASH", 13},
    {"C_AUTO", 14},
    {"C_GRAY", 15},
    {"C_ABSOLUTE", 16},
    {"L_FINE", 17},
    {"L_CLOUDY", 18},
    {"L_SHADY", 19},
    {"L_FLUORESCENT_DAYLIGHT", 20},
    {"L_FLUORESCENT_WHITE", 22},
    {"L_FLUORESCENT_DAYTIMEWHITE", 21},
    {"L_TUNGSTEN", 23},
    {"L_FLASH", 24},
    {"K_FINE_AFTERNOON", 25},
    {"K_FINE", 26},
    {"K_FINE_CLOUDY", 27},
    {"K_CLOUDY", 28},
    {"K_SHADY", 29},
    {"K_SHADY_FINE", 30},
    {"K_TWILIGHT", 31},
    {"K_FLUORESCENT_DAYLIGHT", 32},
    {"K_FLUORESCENT_DAYTIMEWHITE", 33},
    {"K_FLUORESCENT_WHITE", 34},
    {"K_FLUORESCENT_WARMWHITE", 35},
    {"K_FLUORESCENT_LUMP", 36},
    {"K_FL3_DAYLIGHT", 37},
    {"K_FL3_DAYTIMEWHITE", 38},
    {"K_FL3_WHITE1", 39},
    {"K_FL3_WHITE2", 40},
    {"K_FL3_WARMWHITE", 41},
    {"K_FL3_LUMP1", 42},
    {"K_FL3_LUMP2", 43},
    {"K_TUNGSTEN", 44},
    {"K_FLASH", 45},
    {"K_FLASH2", 46},
    {"K_FLASH3", 47},
    {"JPEG_SET", 48},
    {nullptr, -1},
};

const QanZKeyword QanGDPStringTable::kAvgSharpMode[5] = {
    {"NONE", 0},
    {"RGB121", 1},
    {"RGB14641", 2},
    {"RGB_G7", 3},
    {nullptr, -1},
};

const QanZKeyword QanGDPStringTable::kSharpMethod[22] = {
    {"NONE", 0},
    {"AUTO", 1},
    {"MANUAL", 2},
    {"CAMERA", 3},
    {"GI_MANUAL", 4},
    {"S_USM_MANUAL", 5},
    {"S_SMARTUSM_MANUAL", 6},
    {"S_MACRODETAIL_MANUAL", 7},
    {"PNONE", 8},
    {"LOWLOW", 9},
    {"LOW", 10},
    {"LOWMID", 11},
    {"MID", 12},
    {"HIGHMID", 13},
    {"HIGH", 14},
    {"HIGHHIGH", 15},
    {"JPEG_MANUAL", 16},
    {"JPEG_GI_MANUAL", 17},
    {"JPEG_S_USM_MANUAL", 18},
    {"JPEG_S_SMARTUSM_MANUAL", 20},
    {"JPEG_S_MACRODETAIL_MANUAL", 19},
    {nullptr, -1},
};

const QanZKeyword QanGDPStringTable::kToneBaseCurve[5] = {
    {"NONE", 0},
    {"CAMERA", 1},
    {"ITU_R_BT709", 2},
    {"CS_CURVE", 3},
    {nullptr, -1},
};

const QanZKeyword QanGDPStringTable::kAvgToneMode[3] = {
    {"NONE", 0},
    {"FIR121", 1},
    {nullptr, -1},
};

const QanZKeyword QanGDPStringTable::kToneMethod[23] = {
    {"NONE", 0},
    {"CAMERA", 1},
    {"SET", 2},
    {"CAMERA_PRESET_LOWLOW", 3},
    {"CAMERA_PRESET_LOW", 4},
    {"CAMERA_PRESET_LOWMID", 5},
    {"CAMERA_PRESET_MID", 6},
    {"CAMERA_PRESET_HIGHMID", 7},
    {"CAMERA_PRESET_HIGH", 8},
    {"CAMERA_PRESET_HIGHHIGH", 9},
    {"CAMERA_PRESET_LOWKEY", 10},
    {"CAMERA_PRESET_HIGHKEY", 11},
    {"PRESET_LOWLOW", 12},
    {"PRESET_LOW", 13},
    {"PRESET_LOWMID", 14},
    {"PRESET_MID", 15},
    {"PRESET_HIGHMID", 16},
    {"PRESET_HIGH", 17},
    {"PRESET_HIGHHIGH", 18},
    {"PRESET_LOWKEY", 19},
    {"PRESET_HIGHKEY", 20},
    {"PRESET_STANDARD", 21},
    {nullptr, -1},
};

const QanZKeyword QanGDPStringTable::kFCCMethod[3] = {
    {"NONE", 0},
    {"MANUAL", 1},
    {nullptr, -1},
};

const QanZKeyword QanGDPStringTable::kCCTMode[3] = {
    {"CCT_MODE_GRADATION", 1},
    {"CCT_MODE_EXPANSION", 0},
    {nullptr, -1},
};

const QanZKeyword QanGDPStringTable::kCCTMethod[3] = {
    {"NONE", 0},
    {"MANUAL", 1},
    {nullptr, -1},
};

const QanZKeyword QanGDPStringTable::kLEMethod[3] = {
    {"NONE", 0},
    {"MANUAL", 1},
    {nullptr, -1},
};

const QanZKeyword QanGDPStringTable::kColorSpace[6] = {
    {"UNDEFINED", -1},
    {"sRGB", 0},
    {"adobeRGB", 1},
    {"KodakProphotoRGB", 2},
    {"EmbededICCProfile", 100},
    {nullptr, -1},
};

const QanZKeyword QanGDPStringTable::kID3D[34] = {
    {"NONE", 0},
    {"FC2_QANRGB", 210},
    {"SK2_QANRGB", 220},
    {"SK3_QANRGB", 221},
    {"FMV1_QANRGB", 230},
    {"FMP_QANRGB", 231},
    {"FMA_QANRGB", 232},
    {"FMK_QANRGB", 233},
    {"FMV2_QANRGB", 234},
    {"CAM_SD9_A_QANRGB", 1000},
    {"CAM_SD9_D_QANRGB", 1001},
    {"CAM_SD10_A_QANRGB", 1010},
    {"CAM_SD10_D_QANRGB", 1011},
    {"CAM_SD14_A_QANRGB", 1020},
    {"CAM_SD14_D_QANRGB", 1021},
    {"CAM_SD15_A_QANRGB", 1030},
    {"CAM_SD15_D_QANRGB", 1031},
    {"CAM_DP1_A_QANRGB", 1100},
    {"CAM_DP1_D_QANRGB", 1101},
    {"CAM_VO2_A_QANRGB", 1110},
    {"CAM_VO2_D_QANRGB", 1111},
    {"CAM_DP1S_A_QANRGB", 1120},
    {"CAM_DP1S_D_QANRGB", 1121},
    {"CAM_VO2S_A_QANRGB", 1130},
    {"CAM_VO2S_D_QANRGB", 1131},
    {"CAM_DP1X_A_QANRGB", 1140},
    {"CAM_DP1X_D_QANRGB", 1141},
    {"CAM_VO2X_A_QANRGB", 1150},
    {"CAM_VO2X_D_QANRGB", 1151},
    {"CAM_SD1_A_QANRGB", 1160},
    {"CAM_SD1_D_QANRGB", 1161},
    {"CAM_CANON_40D_A_QANRGB", 2000},
    {"CAM_CANON_40D_D_QANRGB", 2001},
    {nullptr, -1},
};

const QanZKeyword QanGDPStringTable::kToneSpace[4] = {
    {"TARGETRGB", 0},
    {"QANUCS", 1},
    {"HYBRID", 10},
    {nullptr, -1},
};

const QanZKeyword QanGDPStringTable::kCMMethod[128] = {
    {"NONE", 0},
    {"CAMERA", 1},
    {"SET", 2},
    {"PRESET_sRGB", 3},
    {"PRESET_sRGB_FC1", 4},
    {"PRESET_sRGB_SK1", 6},
    {"PRESET_adobeRGB", 9},
    {"PRESET_adobeRGB_FC1", 10},
    {"PRESET_adobeRGB_SK1", 12},
    {"PRESET_KodakProphotoRGB", 15},
    {"PRESET_sRGB_3D_FC2", 5},
    {"PRESET_sRGB_3D_SK2", 7},
    {"PRESET_sRGB_3D_SK3", 8},
    {"PRESET_sRGB_3D_FMV", 16},
    {"PRESET_sRGB_3D_FMV2", 17},
    {"PRESET_sRGB_3D_FMP", 18},
    {"PRESET_sRGB_3D_FMA", 19},
    {"PRESET_sRGB_3D_FMK", 20},
    {"PRESET_adobeRGB_3D_FC2", 11},
    {"PRESET_adobeRGB_3D_SK2", 13},
    {"PRESET_adobeRGB_3D_SK3", 14},
    {"PRESET_adobeRGB_3D_FMV", 21},
    {"PRESET_adobeRGB_3D_FMV2", 22},
    {"PRESET_adobeRGB_3D_FMP", 23},
    {"PRESET_adobeRGB_3D_FMA", 24},
    {"PRESET_adobeRGB_3D_FMK", 25},
    {"PRESET_sRGB_T", 26},
    {"PRESET_sRGB_FC1_T", 27},
    {"PRESET_sRGB_SK1_T", 29},
    {"PRESET_sRGB_3D_FC2_T", 28},
    {"PRESET_sRGB_3D_SK2_T", 30},
    {"PRESET_sRGB_3D_SK3_T", 31},
    {"PRESET_sRGB_3D_FMV_T", 32},
    {"PRESET_sRGB_3D_FMV2_T", 33},
    {"PRESET_sRGB_3D_FMP_T", 34},
    {"PRESET_sRGB_3D_FMA_T", 35},
    {"PRESET_sRGB_3D_FMK_T", 36},
    {"PRESET_adobeRGB_T", 37},
    {"PRESET_adobeRGB_FC1_T", 38},
    {"PRESET_adobeRGB_SK1_T", 40},
    {"PRESET_adobeRGB_3D_FC2_T", 39},
    {"PRESET_adobeRGB_3D_SK2_T", 41},
    {"PRESET_adobeRGB_3D_SK3_T", 42},
    {"PRESET_adobeRGB_3D_FMV_T", 43},
    {"PRESET_adobeRGB_3D_FMV2_T", 44},
    {"PRESET_adobeRGB_3D_FMP_T", 45},
    {"PRESET_adobeRGB_3D_FMA_T", 46},
    {"PRESET_adobeRGB_3D_FMK_T", 47},
    {"PRESET_sRGB_T2", 48},
    {"PRESET_sRGB_FC1_T2", 49},
    {"PRESET_sRGB_SK1_T2", 51},
    {"PRESET_sRGB_3D_FC2_T2", 50},
    {"PRESET_sRGB_3D_SK2_T2", 52},
    {"PRESET_sRGB_3D_SK3_T2", 53},
    {"PRESET_sRGB_3D_FMV_T2", 54},
    {"PRESET_sRGB_3D_FMV2_T2", 55},
    {"PRESET_sRGB_3D_FMP_T2", 56},
    {"PRESET_sRGB_3D_FMA_T2", 57},
    {"PRESET_sRGB_3D_FMK_T2", 58},
    {"PRESET_adobeRGB_T2", 59},
    {"PRESET_adobeRGB_FC1_T2", 60},
    {"PRESET_adobeRGB_SK1_T2", 62},
    {"PRESET_adobeRGB_3D_FC2_T2", 61},
    {"PRESET_adobeRGB_3D_SK2_T2", 63},
    {"PRESET_adobeRGB_3D_SK3_T2", 64},
    {"PRESET_adobeRGB_3D_FMV_T2", 65},
    {"PRESET_adobeRGB_3D_FMV2_T2", 66},
    {"PRESET_adobeRGB_3D_FMP_T2", 67},
    {"PRESET_adobeRGB_3D_FMA_T2", 68},
    {"PRESET_adobeRGB_3D_FMK_T2", 69},
    {"CAMERA_sRGB", 70},
    {"CAMERA_adobeRGB", 71},
    {"CAMERA_KodakProphotoRGB", 72},
    {"PANA_ASSHOT_sRGB", 73},
    {"PANA_STD_sRGB", 74},
    {"PANA_VIVD_sRGB", 75},
    {"PANA_NAT_sRGB", 76},
    {"PANA_MONO_sRGB", 77},
    {"PANA_SCNY_sRGB", 80},
    {"PANA_PORT_sRGB", 81},
    {"PANA_CUST_sRGB", 88},
    {"PANA_ASSHOT_adobeRGB", 89},
    {"PANA_STD_adobeRGB", 90},
    {"PANA_VIVD_adobeRGB", 91},
    {"PANA_NAT_adobeRGB", 92},
    {"PANA_MONO_adobeRGB", 93},
    {"PANA_SCNY_adobeRGB", 96},
    {"PANA_PORT_adobeRGB", 97},
    {"PANA_CUST_adobeRGB", 104},
    {"PANA_LMONO_sRGB", 78},
    {"PANA_LMONO_adobeRGB", 94},
    {"PANA_CINELIKED_sRGB", 82},
    {"PANA_CINELIKED_adobeRGB", 98},
    {"PANA_CINELIKEV_sRGB", 83},
    {"PANA_CINELIKEV_adobeRGB", 99},
    {"PANA_709L_sRGB", 84},
    {"PANA_709L_adobeRGB", 100},
    {"PANA_VLOGL_sRGB", 85},
    {"PANA_VLOGL_adobeRGB", 101},
    {"PANA_LMONOD_sRGB", 79},
    {"PANA_LMONOD_adobeRGB", 95},
    {"PANA_FLAT_sRGB", 86},
    {"PANA_FLAT_adobeRGB", 102},
    {"PANA_VLOG_sRGB", 87},
    {"PANA_VLOG_adobeRGB", 103},
    {"DNG_sRGB", 105},
    {"DNG_sRGB_FC1", 106},
    {"DNG_sRGB_SK1", 108},
    {"DNG_adobeRGB", 111},
    {"DNG_adobeRGB_FC1", 112},
    {"DNG_adobeRGB_SK1", 114},
    {"DNG_sRGB_3D_FC2", 107},
    {"DNG_sRGB_3D_SK2", 109},
    {"DNG_sRGB_3D_SK3", 110},
    {"DNG_sRGB_3D_FMV", 117},
    {"DNG_sRGB_3D_FMV2", 118},
    {"DNG_sRGB_3D_FMP", 119},
    {"DNG_sRGB_3D_FMA", 120},
    {"DNG_sRGB_3D_FMK", 121},
    {"DNG_adobeRGB_3D_FC2", 113},
    {"DNG_adobeRGB_3D_SK2", 115},
    {"DNG_adobeRGB_3D_SK3", 116},
    {"DNG_adobeRGB_3D_FMV", 122},
    {"DNG_adobeRGB_3D_FMV2", 123},
    {"DNG_adobeRGB_3D_FMP", 124},
    {"DNG_adobeRGB_3D_FMA", 125},
    {"DNG_adobeRGB_3D_FMK", 126},
    {nullptr, -1},
};

const QanZKeyword QanGDPStringTable::kEffectMethod[3] = {
    {"EFFECT_NONE", 0},
    {"EFFECT_MANUAL", 1},
    {nullptr, -1},
};

const QanZKeyword QanGDPStringTable::kMethodDOVAN[3] = {
    {"BR_DOVAN_DLL", 0},
    {"BR_DOVAN_QAN", 1},
    {nullptr, -1},
};

const QanZKeyword QanGDPStringTable::kModeDOVAN[4] = {
    {"BR_DOVAN_MODE_ALL", 0},
    {"BR_DOVAN_MODE_DODGE", 1},
    {"BR_DOVAN_MODE_BURN", 2},
    {nullptr, -1},
};

const QanZKeyword QanGDPStringTable::kBrightnessMethod[3] = {
    {"RELATIVE_CAMERA", 0},
    {"RELATIVE_CAMERA_AUTO", 1},
    {nullptr, -1},
};

const QanZKeyword QanGDPStringTable::kLDMode[3] = {
    {"LDMode_AUTO", -1},
    {"LDMode_SELECT", 1},
    {nullptr, -1},
};

const QanZKeyword QanGDPStringTable::kLPDModel[7] = {
    {"LPDModel_UNDEFINED", -1},
    {"LPDModel_NONE", 0},
    {"LPDModel_PTLENS", 1},
    {"LPDModel_POLY3", 2},
    {"LPDModel_POLY5", 3},
    {"LPDModel_TAMRON", 4},
    {nullptr, -1},
};

const QanZKeyword QanGDPStringTable::kLensProfileMethod[3] = {
    {"NONE", 0},
    {"MANUAL", 1},
    {nullptr, -1},
};

const QanZKeyword QanGDPStringTable::kLensInfoMethod[3] = {
    {"NONE", 0},
    {"MANUAL", 1},
    {nullptr, -1},
};

const QanZKeyword QanGDPStringTable::kOFMethod[8] = {
    {"NONE", 0},
    {"RETRO_SEPIA", 1},
    {"GREEN_ENHANCER", 2},
    {"FANTASY_MOONLIGHTBLUE", 3},
    {"EURO_SEPIA", 4},
    {"TWILIGHT_BLUE", 5},
    {"TWILIGHT_RED", 6},
    {nullptr, -1},
};

const QanZKeyword QanGDPStringTable::kMarineMethod[4] = {
    {"NONE", 0},
    {"SET", 1},
    {"WB_AUTO", 2},
    {nullptr, -1},
};

const QanZKeyword QanGDPStringTable::kUSMMethod[3] = {
    {"NONE", 0},
    {"MANUAL", 1},
    {nullptr, -1},
};

const QanZKeyword QanGDPStringTable::kRotAffineMethod[3] = {
    {"NONE", 0},
    {"MANUAL", 1},
    {nullptr, -1},
};

const QanZKeyword QanGDPStringTable::kHotPixelMethod[8] = {
    {"NONE", 0},
    {"L11", 1},
    {"L12", 2},
    {"L22", 3},
    {"L23", 4},
    {"L33", 5},
    {"CAMERA", 6},
    {nullptr, -1},
};

const QanZKeyword QanGDPStringTable::kCShadMethod[4] = {
    {"NONE", 0},
    {"MANUAL", 2},
    {"AUTO", 1},
    {nullptr, -1},
};

const QanZKeyword QanGDPStringTable::kRBMethod[5] = {
    {"NONE", 0},
    {"CAMERA", 1},
    {"MANUAL", 2},
    {"LINEAR", 3},
    {nullptr, -1},
};

const QanZKeyword QanGDPStringTable::kCLMethod[6] = {
    {"NONE", 0},
    {"SET", 1},
    {"PRESET_HUESAVE_LOW", 2},
    {"PRESET_HUESAVE_MID", 3},
    {"PRESET_HUESAVE_HIGH", 4},
    {nullptr, -1},
};

const QanZKeyword QanGDPStringTable::kBkMode[3] = {
    {"VER23", 0},
    {"VER4", 1},
    {nullptr, -1},
};

const QanZKeyword QanGDPStringTable::kUserToneMethod[3] = {
    {"NONE", 0},
    {"MANUAL", 1},
    {nullptr, -1},
};

const QanZKeyword QanGDPStringTable::kDistMethod[5] = {
    {"NONE", 0},
    {"MANUAL", 2},
    {"CAMERA", 1},
    {"POW3", 3},
    {nullptr, -1},
};

const QanZKeyword QanGDPStringTable::kShadCenterTarget[4] = {
    {"NONE", 0},
    {"IMAGERECT", 1},
    {"VALIDRECT", 2},
    {nullptr, -1},
};

const QanZKeyword QanGDPStringTable::kShadMethod[6] = {
    {"NONE", 0},
    {"MANUAL", 2},
    {"CAMERA", 1},
    {"SET", 3},
    {"COS4ANG", 4},
    {nullptr, -1},
};

const QanZKeyword QanGDPStringTable::kSatMethod[14] = {
    {"NONE", 0},
    {"CAMERA", 1},
    {"SET_MATRIX", 2},
    {"MANUAL", 3},
    {"MONO", 4},
    {"MONO2", 5},
    {"PRESET_LOWLOW", 6},
    {"PRESET_LOW", 7},
    {"PRESET_LOWMID", 8},
    {"PRESET_MID", 9},
    {"PRESET_HIGHMID", 10},
    {"PRESET_HIGH", 11},
    {"PRESET_HIGHHIGH", 12},
    {nullptr, -1},
};

const QanZKeyword QanGDPStringTable::kNLMethod[3] = {
    {"NONE", 0},
    {"SET", 1},
    {nullptr, -1},
};

const QanZKeyword QanGDPStringTable::kDCMethod[5] = {
    {"NONE", 0},
    {"AVG", 1},
    {"FIXAVG", 2},
    {"FIX", 3},
    {nullptr, -1},
};

const QanZKeyword QanGDPStringTable::kDAMethod[12] = {
    {"BAYER", 0},
    {"NEAREST", 1},
    {"BILINEAR", 2},
    {"LOWPASS", 3},
    {"MORVALEX10", 4},
    {"MORVALEX15", 5},
    {"MORVALEX16", 6},
    {"MORVALEX17", 7},
    {"MORVALEX18", 8},
    {"MORVALEX20", 9},
    {"JPEG", 10},
    {nullptr, -1},
};

const QanZKeyword QanGDPStringTable::kTmcMethod[5] = {
    {"NONE", 0},
    {"DEFAULT", 1},
    {"CAMERA", 2},
    {"SET", 3},
    {nullptr, -1},
};

namespace {

bool EqualNoCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        unsigned char ca = static_cast<unsigned char>(*a);
        unsigned char cb = static_cast<unsigned char>(*b);
        if (ca >= 'a' && ca <= 'z')
            ca = static_cast<unsigned char>(ca - 'a' + 'A');
        if (cb >= 'a' && cb <= 'z')
            cb = static_cast<unsigned char>(cb - 'a' + 'A');
        if (ca != cb)
            return false;
        if (ca == 0)
            return true;
    }
}

} // namespace

int16_t QanGDPFindKeyword(const QanZKeyword* table, const char* word, int32_t* value)
{
    if (!table || !word)
        return -1;
    for (const QanZKeyword* e = table; e->m_Name; ++e) {
        if (EqualNoCase(e->m_Name, word)) {
            if (value)
                *value = e->m_Value;
            return 0;
        }
    }
    return -1;
}

const char* QanGDPFindKeywordName(const QanZKeyword* table, int32_t value)
{
    if (!table)
        return nullptr;
    for (const QanZKeyword* e = table; e->m_Name; ++e) {
        if (e->m_Value == value)
            return e->m_Name;
    }
    return nullptr;
}

int16_t QanGDPReadKeyword(QanZIniFileIOSection* section, const char* key, int32_t* value, const QanZKeyword* table)
{
    if (!section || !key)
        return -1;
    QanZString text;
    int32_t index = -1;
    const int16_t r = section->FindKey(key, &text, &index);
    if (r != 0)
        return r;
    text.Trim();
    return QanGDPFindKeyword(table, text.GetText(), value);
}

int16_t QanGDPWriteKeywordList(QanZIniFileIOSection* section, const char* key, const int32_t* values, int32_t count,
                               const QanZKeyword* table, int32_t mode)
{
    if (!section || !key || !values || count <= 0)
        return -1;
    std::string text;
    for (int32_t i = 0; i < count; ++i) {
        const char* name = QanGDPFindKeywordName(table, values[i]);
        if (!name)
            return -1;
        if (i)
            text += ',';
        text += name;
    }
    return section->SetValue(key, text.c_str(), -1, true, mode);
}

int32_t QanGDPReadValueList(QanZIniFileIOSection* section, const char* key, int32_t* values, const QanZKeyword* table,
                            int32_t capacity)
{
    if (!section || !key || !values || capacity <= 0)
        return 0;
    QanZString text;
    int32_t index = -1;
    if (section->FindKey(key, &text, &index) != 0)
        return 0;
    const char* p = text.GetText();
    int32_t n = 0;
    std::string token;
    while (*p && n < capacity) {
        while (*p == ' ' || *p == '\t' || *p == ',')
            ++p;
        if (!*p)
            break;
        token.clear();
        while (*p && *p != ' ' && *p != '\t' && *p != ',')
            token += *p++;
        int32_t v = 0;
        if (QanGDPFindKeyword(table, token.c_str(), &v) != 0)
            break;
        values[n++] = v;
    }
    return n;
}

bool QanGDPIsStringTableKey(const char* text)
{
    if (!text)
        return false;
    if (std::strncmp(text, "KRS_G_", 6) == 0)
        return true;
    return std::strncmp(text, "<@KRS_G_", 8) == 0;
}

int16_t QanGDPReadTitle(QanZIniFileIO* file, const char* sectionName, QanZString* title)
{
    if (!file || !sectionName || !title)
        return -1;
    QanZIniFileIOSection* section = file->GetSection(sectionName, nullptr, false, true);
    if (!section)
        return -1;
    QanZString text;
    int32_t index = -1;
    if (section->FindKey("Title", &text, &index) != 0)
        return -1;
    *title = text;
    return 0;
}
