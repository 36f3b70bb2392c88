#include "qang/env/QanGStringTable.h"

const QanZKeyword QanGStringTable::kFileType[13] = {
    {"EXIF_TIFFRGB", 0},
    {"TIFFRGB8", 1},
    {"TIFFRGB16", 2},
    {"EXIF_JPEG422", 3},
    {"EXIF_JPEG420", 4},
    {"JFIF444", 5},
    {"TYPE_JPEG", 4096},
    {"TYPE_TIFF", 4097},
    {"TIFF8LZWNOPREDICTION", 6},
    {"TIFF16LZWNOPREDICTION", 7},
    {"TIFF8LZW", 8},
    {"TIFF16LZW", 9},
    {nullptr, -1},
};

const QanZKeyword QanGStringTable::kRotationType[3] = {
    {"SAVE2RVD", 0},
    {"SAVE2TAG", 1},
    {nullptr, -1},
};

const QanZKeyword QanGStringTable::kFileAccessMethod[5] = {
    {"STREAM", 0},
    {"NORMAL", 1},
    {"ASYNC", 2},
    {"MEMORYMAPPED", 3},
    {nullptr, -1},
};

const QanZKeyword QanGStringTable::kFileAccessRestrict[3] = {
    {"NONE", 0},
    {"ENABLE", 1},
    {nullptr, -1},
};

const QanZKeyword QanGStringTable::kOneClickWBType[3] = {
    {"ALL", 0},
    {"GRTADUALLY", 1},
    {nullptr, -1},
};

const QanZKeyword QanGStringTable::kFolderType[5] = {
    {"SAME", 0},
    {"RELATIVE", 1},
    {"ABSOLUTE", 2},
    {"PREVIOUS", 3},
    {nullptr, -1},
};

const QanZKeyword QanGStringTable::kPixelSizeType[3] = {
    {"DIRECT", 0},
    {"FRAME", 1},
    {nullptr, -1},
};

const QanZKeyword QanGStringTable::kResultAutoRename[5] = {
    {"AUTO_EXPAND", 0},
    {"CONFIRM", 1},
    {"OVERWRITE", 2},
    {"SKIP", 3},
    {nullptr, -1},
};

const QanZKeyword QanGStringTable::kFileDlgListType[4] = {
    {"ListTypeIcon", 0},
    {"ListTypeName", 1},
    {"ListTypeDetail", 2},
    {nullptr, -1},
};

const QanZKeyword QanGStringTable::kSaveColorSpace[5] = {
    {"ColorSpaceParam", 0},
    {"ColorSpacesRGB", 1},
    {"ColorSpaceAdobeRGB", 2},
    {"ColorSpaceICCProfile", 3},
    {nullptr, -1},
};

const QanZKeyword QanGStringTable::kViewMode[5] = {
    {"ViewMode_Undefined", -1},
    {"ViewMode_Thumbnail", 0},
    {"ViewMode_Combination", 1},
    {"ViewMode_Preview", 2},
    {nullptr, -1},
};

const QanZKeyword QanGStringTable::kToolTipType[4] = {
    {"TTT_Normal", 0},
    {"TTT_NoInfo", 1},
    {"TTT_None", 2},
    {nullptr, -1},
};

const QanZKeyword QanGStringTable::kFolderOpenDispMode[4] = {
    {"FolderOpenDispModeNoChange", 0},
    {"FolderOpenDispModeThumbnail", 1},
    {"FolderOpenDispModeCombination", 2},
    {nullptr, -1},
};

const QanZKeyword QanGStringTable::kAWBCalcType[5] = {
    {"CALC0", 0},
    {"CALC1", 1},
    {"CALC_K0", 2},
    {"SCANCALC_K0", 3},
    {nullptr, -1},
};

