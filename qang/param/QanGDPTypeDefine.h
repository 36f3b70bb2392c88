#pragma once
// The mix-in bases of every develop-parameter class: the keyword tables that
// give each enumerator its word in parameter files (QanGDPStringTable), the
// method enumerations of the parameter groups (QanGDPTypeDefine) and the
// shared helpers (QanGDPBasicFunctions). None holds data.
//
// A keyword table ends at the entry whose name is null (value -1). Reading a
// word takes the first entry whose name equals it without regard to ASCII case;
// writing a value takes the first entry holding it, so a value listed twice
// reads both words and writes the first.
#include <cstdint>

#include "qanbasiclibs/qany/storage/QanZIniFileIO.h"

class QanGDPStringTable {
public:
    static const QanZKeyword kReduceMethod[11];
    static const QanZKeyword kUserOrientation[9];
    static const QanZKeyword kRVDLocalVersion[6];
    static const QanZKeyword kSensorRangeType[4];
    static const QanZKeyword kParamVersion[11];
    static const QanZKeyword kUserCommentMode[4];
    static const QanZKeyword kPresetCategory[38];
    static const QanZKeyword kWBMethod[50];
    static const QanZKeyword kAvgSharpMode[5];
    static const QanZKeyword kSharpMethod[22];
    static const QanZKeyword kToneBaseCurve[5];
    static const QanZKeyword kAvgToneMode[3];
    static const QanZKeyword kToneMethod[23];
    static const QanZKeyword kFCCMethod[3];
    static const QanZKeyword kCCTMode[3];
    static const QanZKeyword kCCTMethod[3];
    static const QanZKeyword kLEMethod[3];
    static const QanZKeyword kColorSpace[6];
    static const QanZKeyword kID3D[34];
    static const QanZKeyword kToneSpace[4];
    static const QanZKeyword kCMMethod[128];
    static const QanZKeyword kEffectMethod[3];
    static const QanZKeyword kMethodDOVAN[3];
    static const QanZKeyword kModeDOVAN[4];
    static const QanZKeyword kBrightnessMethod[3];
    static const QanZKeyword kLDMode[3];
    static const QanZKeyword kLPDModel[7];
    static const QanZKeyword kLensProfileMethod[3];
    static const QanZKeyword kLensInfoMethod[3];
    static const QanZKeyword kOFMethod[8];
    static const QanZKeyword kMarineMethod[4];
    static const QanZKeyword kUSMMethod[3];
    static const QanZKeyword kRotAffineMethod[3];
    static const QanZKeyword kHotPixelMethod[8];
    static const QanZKeyword kCShadMethod[4];
    static const QanZKeyword kRBMethod[5];
    static const QanZKeyword kCLMethod[6];
    static const QanZKeyword kBkMode[3];
    static const QanZKeyword kUserToneMethod[3];
    static const QanZKeyword kDistMethod[5];
    static const QanZKeyword kShadCenterTarget[4];
    static const QanZKeyword kShadMethod[6];
    static const QanZKeyword kSatMethod[14];
    static const QanZKeyword kNLMethod[3];
    static const QanZKeyword kDCMethod[5];
    static const QanZKeyword kDAMethod[12];
    static const QanZKeyword kTmcMethod[5];
};

class QanGDPTypeDefine : public QanGDPStringTable {
public:
    enum _WB_METHOD : int32_t {
        WB_NONE = 0,
        WB_CAMERA = 1,
        WB_SET = 2,
        WB_AUTO = 3,
        WB_AUTO_CAA1 = 4,
        WB_MARINE_AUTO = 5,
        WB_C_FINE = 6,
        WB_C_CLOUDY = 7,
        WB_C_SHADY = 8,
        WB_C_FLUORESCENT_DAYLIGHT = 9,
        WB_C_FLUORESCENT_DAYTIMEWHITE = 10,
        WB_C_FLUORESCENT_WHITE = 11,
        WB_C_TUNGSTEN = 12,
        WB_C_FLASH = 13,
        WB_C_AUTO = 14,
        WB_C_GRAY = 15,
        WB_C_ABSOLUTE = 16,
        WB_L_FINE = 17,
        WB_L_CLOUDY = 18,
        WB_L_SHADY = 19,
        WB_L_FLUORESCENT_DAYLIGHT = 20,
        WB_L_FLUORESCENT_DAYTIMEWHITE = 21,
        WB_L_FLUORESCENT_WHITE = 22,
        WB_L_TUNGSTEN = 23,
        WB_L_FLASH = 24,
        WB_K_FINE_AFTERNOON = 25,
        WB_K_FINE = 26,
        WB_K_FINE_CLOUDY = 27,
        WB_K_CLOUDY = 28,
        WB_K_SHADY = 29,
        WB_K_SHADY_FINE = 30,
        WB_K_TWILIGHT = 31,
        WB_K_FLUORESCENT_DAYLIGHT = 32,
        WB_K_FLUORESCENT_DAYTIMEWHITE = 33,
        WB_K_FLUORESCENT_WHITE = 34,
        WB_K_FLUORESCENT_WARMWHITE = 35,
        WB_K_FLUORESCENT_LUMP = 36,
        WB_K_FL3_DAYLIGHT = 37,
        WB_K_FL3_DAYTIMEWHITE = 38,
        WB_K_FL3_WHITE1 = 39,
        WB_K_FL3_WHITE2 = 40,
        WB_K_FL3_WARMWHITE = 41,
        WB_K_FL3_LUMP1 = 42,
        WB_K_FL3_LUMP2 = 43,
        WB_K_TUNGSTEN = 44,
        WB_K_FLASH = 45,
        WB_K_FLASH2 = 46,
        WB_K_FLASH3 = 47,
        WB_JPEG_SET = 48,
    };
    enum _SHARP_METHOD : int32_t {
        SHARP_NONE = 0,
        SHARP_AUTO = 1,
        SHARP_MANUAL = 2,
        SHARP_CAMERA = 3,
        SHARP_GI_MANUAL = 4,
        SHARP_S_USM_MANUAL = 5,
        SHARP_S_SMARTUSM_MANUAL = 6,
        SHARP_S_MACRODETAIL_MANUAL = 7,
        SHARP_PNONE = 8,
        SHARP_LOWLOW = 9,
        SHARP_LOW = 10,
        SHARP_LOWMID = 11,
        SHARP_MID = 12,
        SHARP_HIGHMID = 13,
        SHARP_HIGH = 14,
        SHARP_HIGHHIGH = 15,
        SHARP_JPEG_MANUAL = 16,
        SHARP_JPEG_GI_MANUAL = 17,
        SHARP_JPEG_S_USM_MANUAL = 18,
        SHARP_JPEG_S_MACRODETAIL_MANUAL = 19,
        SHARP_JPEG_S_SMARTUSM_MANUAL = 20,
    };
    enum _TONE_METHOD : int32_t {
        TONE_NONE = 0,
        TONE_CAMERA = 1,
        TONE_SET = 2,
        TONE_CAMERA_PRESET_LOWLOW = 3,
        TONE_CAMERA_PRESET_LOW = 4,
        TONE_CAMERA_PRESET_LOWMID = 5,
        TONE_CAMERA_PRESET_MID = 6,
        TONE_CAMERA_PRESET_HIGHMID = 7,
        TONE_CAMERA_PRESET_HIGH = 8,
        TONE_CAMERA_PRESET_HIGHHIGH = 9,
        TONE_CAMERA_PRESET_LOWKEY = 10,
        TONE_CAMERA_PRESET_HIGHKEY = 11,
        TONE_PRESET_LOWLOW = 12,
        TONE_PRESET_LOW = 13,
        TONE_PRESET_LOWMID = 14,
        TONE_PRESET_MID = 15,
        TONE_PRESET_HIGHMID = 16,
        TONE_PRESET_HIGH = 17,
        TONE_PRESET_HIGHHIGH = 18,
        TONE_PRESET_LOWKEY = 19,
        TONE_PRESET_HIGHKEY = 20,
        TONE_PRESET_STANDARD = 21,
    };
    enum _FINECOLORCONTROL_METHOD : int32_t {
        FCC_NONE = 0,
        FCC_MANUAL = 1,
    };
    enum _COLOR_CONVERSION_TOOL_METHOD : int32_t {
        CCT_NONE = 0,
        CCT_MANUAL = 1,
    };
    enum _LUMINANCEEQUALIZER_METHOD : int32_t {
        LE_NONE = 0,
        LE_MANUAL = 1,
    };
    enum _CM_METHOD : int32_t {
        CM_NONE = 0,
        CM_CAMERA = 1,
        CM_SET = 2,
        CM_PRESET_sRGB = 3,
        CM_PRESET_sRGB_FC1 = 4,
        CM_PRESET_sRGB_3D_FC2 = 5,
        CM_PRESET_sRGB_SK1 = 6,
        CM_PRESET_sRGB_3D_SK2 = 7,
        CM_PRESET_sRGB_3D_SK3 = 8,
        CM_PRESET_adobeRGB = 9,
        CM_PRESET_adobeRGB_FC1 = 10,
        CM_PRESET_adobeRGB_3D_FC2 = 11,
        CM_PRESET_adobeRGB_SK1 = 12,
        CM_PRESET_adobeRGB_3D_SK2 = 13,
        CM_PRESET_adobeRGB_3D_SK3 = 14,
        CM_PRESET_KodakProphotoRGB = 15,
        CM_PRESET_sRGB_3D_FMV = 16,
        CM_PRESET_sRGB_3D_FMV2 = 17,
        CM_PRESET_sRGB_3D_FMP = 18,
        CM_PRESET_sRGB_3D_FMA = 19,
        CM_PRESET_sRGB_3D_FMK = 20,
        CM_PRESET_adobeRGB_3D_FMV = 21,
        CM_PRESET_adobeRGB_3D_FMV2 = 22,
        CM_PRESET_adobeRGB_3D_FMP = 23,
        CM_PRESET_adobeRGB_3D_FMA = 24,
        CM_PRESET_adobeRGB_3D_FMK = 25,
        CM_PRESET_sRGB_T = 26,
        CM_PRESET_sRGB_FC1_T = 27,
        CM_PRESET_sRGB_3D_FC2_T = 28,
        CM_PRESET_sRGB_SK1_T = 29,
        CM_PRESET_sRGB_3D_SK2_T = 30,
        CM_PRESET_sRGB_3D_SK3_T = 31,
        CM_PRESET_sRGB_3D_FMV_T = 32,
        CM_PRESET_sRGB_3D_FMV2_T = 33,
        CM_PRESET_sRGB_3D_FMP_T = 34,
        CM_PRESET_sRGB_3D_FMA_T = 35,
        CM_PRESET_sRGB_3D_FMK_T = 36,
        CM_PRESET_adobeRGB_T = 37,
        CM_PRESET_adobeRGB_FC1_T = 38,
        CM_PRESET_adobeRGB_3D_FC2_T = 39,
        CM_PRESET_adobeRGB_SK1_T = 40,
        CM_PRESET_adobeRGB_3D_SK2_T = 41,
        CM_PRESET_adobeRGB_3D_SK3_T = 42,
        CM_PRESET_adobeRGB_3D_FMV_T = 43,
        CM_PRESET_adobeRGB_3D_FMV2_T = 44,
        CM_PRESET_adobeRGB_3D_FMP_T = 45,
        CM_PRESET_adobeRGB_3D_FMA_T = 46,
        CM_PRESET_adobeRGB_3D_FMK_T = 47,
        CM_PRESET_sRGB_T2 = 48,
        CM_PRESET_sRGB_FC1_T2 = 49,
        CM_PRESET_sRGB_3D_FC2_T2 = 50,
        CM_PRESET_sRGB_SK1_T2 = 51,
        CM_PRESET_sRGB_3D_SK2_T2 = 52,
        CM_PRESET_sRGB_3D_SK3_T2 = 53,
        CM_PRESET_sRGB_3D_FMV_T2 = 54,
        CM_PRESET_sRGB_3D_FMV2_T2 = 55,
        CM_PRESET_sRGB_3D_FMP_T2 = 56,
        CM_PRESET_sRGB_3D_FMA_T2 = 57,
        CM_PRESET_sRGB_3D_FMK_T2 = 58,
        CM_PRESET_adobeRGB_T2 = 59,
        CM_PRESET_adobeRGB_FC1_T2 = 60,
        CM_PRESET_adobeRGB_3D_FC2_T2 = 61,
        CM_PRESET_adobeRGB_SK1_T2 = 62,
        CM_PRESET_adobeRGB_3D_SK2_T2 = 63,
        CM_PRESET_adobeRGB_3D_SK3_T2 = 64,
        CM_PRESET_adobeRGB_3D_FMV_T2 = 65,
        CM_PRESET_adobeRGB_3D_FMV2_T2 = 66,
        CM_PRESET_adobeRGB_3D_FMP_T2 = 67,
        CM_PRESET_adobeRGB_3D_FMA_T2 = 68,
        CM_PRESET_adobeRGB_3D_FMK_T2 = 69,
        CM_CAMERA_sRGB = 70,
        CM_CAMERA_adobeRGB = 71,
        CM_CAMERA_KodakProphotoRGB = 72,
        CM_PANA_ASSHOT_sRGB = 73,
        CM_PANA_STD_sRGB = 74,
        CM_PANA_VIVD_sRGB = 75,
        CM_PANA_NAT_sRGB = 76,
        CM_PANA_MONO_sRGB = 77,
        CM_PANA_LMONO_sRGB = 78,
        CM_PANA_LMONOD_sRGB = 79,
        CM_PANA_SCNY_sRGB = 80,
        CM_PANA_PORT_sRGB = 81,
        CM_PANA_CINELIKED_sRGB = 82,
        CM_PANA_CINELIKEV_sRGB = 83,
        CM_PANA_709L_sRGB = 84,
        CM_PANA_VLOGL_sRGB = 85,
        CM_PANA_FLAT_sRGB = 86,
        CM_PANA_VLOG_sRGB = 87,
        CM_PANA_CUST_sRGB = 88,
        CM_PANA_ASSHOT_adobeRGB = 89,
        CM_PANA_STD_adobeRGB = 90,
        CM_PANA_VIVD_adobeRGB = 91,
        CM_PANA_NAT_adobeRGB = 92,
        CM_PANA_MONO_adobeRGB = 93,
        CM_PANA_LMONO_adobeRGB = 94,
        CM_PANA_LMONOD_adobeRGB = 95,
        CM_PANA_SCNY_adobeRGB = 96,
        CM_PANA_PORT_adobeRGB = 97,
        CM_PANA_CINELIKED_adobeRGB = 98,
        CM_PANA_CINELIKEV_adobeRGB = 99,
        CM_PANA_709L_adobeRGB = 100,
        CM_PANA_VLOGL_adobeRGB = 101,
        CM_PANA_FLAT_adobeRGB = 102,
        CM_PANA_VLOG_adobeRGB = 103,
        CM_PANA_CUST_adobeRGB = 104,
        CM_DNG_sRGB = 105,
        CM_DNG_sRGB_FC1 = 106,
        CM_DNG_sRGB_3D_FC2 = 107,
        CM_DNG_sRGB_SK1 = 108,
        CM_DNG_sRGB_3D_SK2 = 109,
        CM_DNG_sRGB_3D_SK3 = 110,
        CM_DNG_adobeRGB = 111,
        CM_DNG_adobeRGB_FC1 = 112,
        CM_DNG_adobeRGB_3D_FC2 = 113,
        CM_DNG_adobeRGB_SK1 = 114,
        CM_DNG_adobeRGB_3D_SK2 = 115,
        CM_DNG_adobeRGB_3D_SK3 = 116,
        CM_DNG_sRGB_3D_FMV = 117,
        CM_DNG_sRGB_3D_FMV2 = 118,
        CM_DNG_sRGB_3D_FMP = 119,
        CM_DNG_sRGB_3D_FMA = 120,
        CM_DNG_sRGB_3D_FMK = 121,
        CM_DNG_adobeRGB_3D_FMV = 122,
        CM_DNG_adobeRGB_3D_FMV2 = 123,
        CM_DNG_adobeRGB_3D_FMP = 124,
        CM_DNG_adobeRGB_3D_FMA = 125,
        CM_DNG_adobeRGB_3D_FMK = 126,
    };
    enum _EFFECT_METHOD : int32_t {
        EFFECT_NONE = 0,
        EFFECT_MANUAL = 1,
    };
    enum _BRIGHTNESS_METHOD : int32_t {
        DG_RELATIVE_CAMERA = 0,
        DG_RELATIVE_CAMERA_AUTO = 1,
    };
    enum _LENSPROFILE_METHOD : int32_t {
        LENSPROFILE_NONE = 0,
        LENSPROFILE_MANUAL = 1,
    };
    enum LENSINFO_METHOD : int32_t {
        LENSINFO_NONE = 0,
        LENSINFO_MANUAL = 1,
    };
    enum _OF_METHOD : int32_t {
        OF_NONE = 0,
        OF_RETRO_SEPIA = 1,
        OF_GREEN_ENHANCER = 2,
        OF_FANTASY_MOONLIGHTBLUE = 3,
        OF_EURO_SEPIA = 4,
        OF_TWILIGHT_BLUE = 5,
        OF_TWILIGHT_RED = 6,
    };
    enum _MARINE_METHOD : int32_t {
        MARINE_NONE = 0,
        MARINE_SET = 1,
        MARINE_WB_AUTO = 2,
    };
    enum _USM_METHOD : int32_t {
        USM_NONE = 0,
        USM_MANUAL = 1,
    };
    enum _ROTAFFINE_METHOD : int32_t {
        ROTAFFINE_NONE = 0,
        ROTAFFINE_MANUAL = 1,
    };
    enum _HOTPIXEL_METHOD : int32_t {
        HOTPIXEL_NONE = 0,
        HOTPIXEL_L11 = 1,
        HOTPIXEL_L12 = 2,
        HOTPIXEL_L22 = 3,
        HOTPIXEL_L23 = 4,
        HOTPIXEL_L33 = 5,
        HOTPIXEL_CAMERA = 6,
    };
    enum _CSHAD_METHOD : int32_t {
        CSHAD_NONE = 0,
        CSHAD_AUTO = 1,
        CSHAD_MANUAL = 2,
    };
    enum _RB_METHOD : int32_t {
        RB_NONE = 0,
        RB_CAMERA = 1,
        RB_MANUAL = 2,
        RB_LINEAR = 3,
    };
    enum _CL_METHOD : int32_t {
        CL_NONE = 0,
        CL_SET = 1,
        CL_PRESET_HUESAVE_LOW = 2,
        CL_PRESET_HUESAVE_MID = 3,
        CL_PRESET_HUESAVE_HIGH = 4,
    };
    enum _USERTONE_METHOD : int32_t {
        UTONE_NONE = 0,
        UTONE_MANUAL = 1,
    };
    enum _DISTORTION_METHOD : int32_t {
        DIST_NONE = 0,
        DIST_CAMERA = 1,
        DIST_MANUAL = 2,
        DIST_POW3 = 3,
    };
    enum _SHADING_METHOD : int32_t {
        SHAD_NONE = 0,
        SHAD_CAMERA = 1,
        SHAD_MANUAL = 2,
        SHAD_SET = 3,
        SHAD_COS4ANG = 4,
    };
    enum _SAT_METHOD : int32_t {
        SAT_NONE = 0,
        SAT_CAMERA = 1,
        SAT_SET_MATRIX = 2,
        SAT_MANUAL = 3,
        SAT_MONO = 4,
        SAT_MONO2 = 5,
        SAT_PRESET_LOWLOW = 6,
        SAT_PRESET_LOW = 7,
        SAT_PRESET_LOWMID = 8,
        SAT_PRESET_MID = 9,
        SAT_PRESET_HIGHMID = 10,
        SAT_PRESET_HIGH = 11,
        SAT_PRESET_HIGHHIGH = 12,
    };
    enum _NL_METHOD : int32_t {
        NL_NONE = 0,
        NL_SET = 1,
    };
    enum _DC_METHOD : int32_t {
        ZC_NONE = 0,
        ZC_AVG = 1,
        ZC_FIXAVG = 2,
        ZC_FIX = 3,
    };
    enum _DA_METHOD : int32_t {
        DA_BAYER = 0,
        DA_NEAREST = 1,
        DA_BILINEAR = 2,
        DA_LOWPASS = 3,
        DA_MORVALEX10 = 4,
        DA_MORVALEX15 = 5,
        DA_MORVALEX16 = 6,
        DA_MORVALEX17 = 7,
        DA_MORVALEX18 = 8,
        DA_MORVALEX20 = 9,
        DA_JPEG = 10,
    };
    enum _TMC_METHOD : int32_t {
        TMC_NONE = 0,
        TMC_DEFAULT = 1,
        TMC_CAMERA = 2,
        TMC_SET = 3,
    };
};

class QanGDPBasicFunctions : public QanGDPTypeDefine {};

// Result codes of the parameter groups.
inline constexpr int16_t kQanGDPMethodOutOfRange = -25001; // 0x9E57
inline constexpr int16_t kQanGDPNotInFile = -25002;        // 0x9E56

// The value of word in table (first match, ASCII case ignored): 0, or -1 when
// the word or the table is null or no entry holds the word (value untouched).
int16_t QanGDPFindKeyword(const QanZKeyword* table, const char* word, int32_t* value);
// The word of value (first entry holding it); null when no entry holds it.
const char* QanGDPFindKeywordName(const QanZKeyword* table, int32_t value);

// Reads the key's text and looks it up: 0 and the value on a match, -1 when the
// text matches no entry (value untouched), the section's code when the key
// cannot be read.
int16_t QanGDPReadKeyword(QanZIniFileIOSection* section, const char* key, int32_t* value, const QanZKeyword* table);
// Writes the words of count values joined by "," as the key's text: -1 without
// writing when count is not positive or a value has no word; else the
// section's code. mode goes to the section's writer as its code page.
int16_t QanGDPWriteKeywordList(QanZIniFileIOSection* section, const char* key, const int32_t* values, int32_t count,
                               const QanZKeyword* table, int32_t mode = QanZString::kCodePageDefault);
// Splits the key's text at blanks, tabs and commas and looks each token up; the
// first token without an entry ends the list. The number of values read (0
// when the key is missing), at most capacity.
int32_t QanGDPReadValueList(QanZIniFileIOSection* section, const char* key, int32_t* values, const QanZKeyword* table,
                            int32_t capacity);
// True for a text beginning "KRS_G_", or "<@KRS_G_".
bool QanGDPIsStringTableKey(const char* text);

// The key "Title" of the named section into title; 0, or -1 when the section or
// the key is missing (title untouched).
int16_t QanGDPReadTitle(QanZIniFileIO* file, const char* sectionName, QanZString* title);
