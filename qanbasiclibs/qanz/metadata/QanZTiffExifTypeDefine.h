#pragma once
// Type-definition base of the TIFF/Exif classes: the field-type codes of TIFF 6.0
// (with the IFD type of the TIFF extension) and the ids of the tags that the model
// itself handles. No data, no virtual operation.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZPathSpecTypeDefine.h"

// One element of a RATIONAL value: the same 8-byte layout, so values are copied
// between the two whole.
struct QanZTiffExifRational {
    uint32_t numerator;
    uint32_t denominator;
};

// One element of an SRATIONAL value.
struct QanZTiffExifSrational {
    int32_t numerator;
    int32_t denominator;
};

class QanZTiffExifTypeDefine : public QanZPathSpecTypeDefine {
public:
    // Field types.
    static constexpr int32_t kTypeBYTE = 1;
    static constexpr int32_t kTypeASCII = 2; // the count includes the terminating NUL
    static constexpr int32_t kTypeSHORT = 3;
    static constexpr int32_t kTypeLONG = 4;
    static constexpr int32_t kTypeRATIONAL = 5;
    static constexpr int32_t kTypeSBYTE = 6;
    static constexpr int32_t kTypeUNDEFINED = 7;
    static constexpr int32_t kTypeSSHORT = 8;
    static constexpr int32_t kTypeSLONG = 9;
    static constexpr int32_t kTypeSRATIONAL = 10;
    static constexpr int32_t kTypeFLOAT = 11;
    static constexpr int32_t kTypeDOUBLE = 12;
    static constexpr int32_t kTypeIFD = 13;

    // A directory entry: id (2), type (2), count (4), value or offset (4).
    static constexpr int32_t kEntrySize = 12;
    // A value of at most this many padded bytes sits inside its entry.
    static constexpr int32_t kInlineValueSize = 4;

    // Tags of the image structure (TIFF 6.0, TIFF/EP, DNG).
    static constexpr uint16_t kTagNewSubfileType = 254;
    static constexpr uint16_t kTagImageWidth = 256;
    static constexpr uint16_t kTagImageLength = 257;
    static constexpr uint16_t kTagBitsPerSample = 258;
    static constexpr uint16_t kTagCompression = 259;
    static constexpr uint16_t kTagPhotometricInterpretation = 262;
    static constexpr uint16_t kTagMake = 271;
    static constexpr uint16_t kTagModel = 272;
    static constexpr uint16_t kTagStripOffsets = 273;
    static constexpr uint16_t kTagOrientation = 274;
    static constexpr uint16_t kTagSamplesPerPixel = 277;
    static constexpr uint16_t kTagRowsPerStrip = 278;
    static constexpr uint16_t kTagStripByteCounts = 279;
    static constexpr uint16_t kTagMinSampleValue = 280;
    static constexpr uint16_t kTagMaxSampleValue = 281;
    static constexpr uint16_t kTagXResolution = 282;
    static constexpr uint16_t kTagYResolution = 283;
    static constexpr uint16_t kTagResolutionUnit = 296;
    static constexpr uint16_t kTagSoftware = 305;
    static constexpr uint16_t kTagDateTime = 306;
    static constexpr uint16_t kTagTileWidth = 322;
    static constexpr uint16_t kTagTileLength = 323;
    static constexpr uint16_t kTagTileOffsets = 324;
    static constexpr uint16_t kTagTileByteCounts = 325;
    static constexpr uint16_t kTagSubIFDs = 330;
    static constexpr uint16_t kTagJPEGInterchangeFormat = 513;
    static constexpr uint16_t kTagJPEGInterchangeFormatLength = 514;
    static constexpr uint16_t kTagReferenceBlackWhite = 532;
    static constexpr uint16_t kTagCFARepeatPatternDim = 33421;
    static constexpr uint16_t kTagCFAPattern = 33422;
    // IPTC-NAA: its value is the record's byte stream, never byte-swapped.
    static constexpr uint16_t kTagIPTC = 33723;
    static constexpr uint16_t kTagExifIFD = 34665;
    static constexpr uint16_t kTagICCProfile = 34675;
    static constexpr uint16_t kTagGPSInfo = 34853;
    static constexpr uint16_t kTagInteroperabilityIFD = 40965;
    static constexpr uint16_t kTagCFAPlaneColor = 50710;
    static constexpr uint16_t kTagCFALayout = 50711;
    static constexpr uint16_t kTagLinearizationTable = 50712;
    static constexpr uint16_t kTagBlackLevelRepeatDim = 50713;
    static constexpr uint16_t kTagBlackLevel = 50714;
    static constexpr uint16_t kTagBlackLevelDeltaH = 50715;
    static constexpr uint16_t kTagBlackLevelDeltaV = 50716;
    static constexpr uint16_t kTagWhiteLevel = 50717;
    static constexpr uint16_t kTagDefaultScale = 50718;
    static constexpr uint16_t kTagDefaultCropOrigin = 50719;
    static constexpr uint16_t kTagDefaultCropSize = 50720;
    static constexpr uint16_t kTagColorMatrix1 = 50721;
    static constexpr uint16_t kTagColorMatrix2 = 50722;
    static constexpr uint16_t kTagCameraCalibration1 = 50723;
    static constexpr uint16_t kTagCameraCalibration2 = 50724;
    static constexpr uint16_t kTagAnalogBalance = 50727;
    static constexpr uint16_t kTagAsShotNeutral = 50728;
    static constexpr uint16_t kTagAsShotWhiteXY = 50729;
    static constexpr uint16_t kTagBaselineExposure = 50730;
    static constexpr uint16_t kTagDNGPrivateData = 50740;
    static constexpr uint16_t kTagCalibrationIlluminant1 = 50778;
    static constexpr uint16_t kTagCalibrationIlluminant2 = 50779;
    static constexpr uint16_t kTagActiveArea = 50829;
    // The three stages of DNG processing steps (big-endian opcode lists).
    static constexpr uint16_t kTagOpcodeList1 = 51008;
    static constexpr uint16_t kTagOpcodeList2 = 51009;
    static constexpr uint16_t kTagOpcodeList3 = 51022;

    // Opcode ids of the DNG specification; an id read from a file may be any
    // 32-bit value.
    enum _DNG_OPCODE_ID : uint32_t {
        kOpcodeWarpRectilinear = 1,
        kOpcodeWarpFisheye = 2,
        kOpcodeFixVignetteRadial = 3,
        kOpcodeFixBadPixelsConstant = 4,
        kOpcodeFixBadPixelsList = 5,
        kOpcodeTrimBounds = 6,
        kOpcodeMapTable = 7,
        kOpcodeMapPolynomial = 8,
        kOpcodeGainMap = 9,
        kOpcodeDeltaPerRow = 10,
        kOpcodeDeltaPerColumn = 11,
        kOpcodeScalePerRow = 12,
        kOpcodeScalePerColumn = 13,
        kOpcodeWarpRectilinear2 = 14,
    };
};
