// Accessors of the image-structure tags of a directory: each fixes the tag id, the
// types it accepts and the shape of its result, and answers a fixed sentinel when
// the tag is missing or unusable.
#include <climits>
#include <cstring>

#include "qanbasiclibs/qanz/metadata/QanZTiffExifIFD.h"

namespace {

constexpr double kNoRealValue = -10000000000.0;

bool IsIntegerListType(int32_t type)
{
    return type == QanZTiffExifTypeDefine::kTypeBYTE || type == QanZTiffExifTypeDefine::kTypeSHORT ||
           type == QanZTiffExifTypeDefine::kTypeLONG || type == QanZTiffExifTypeDefine::kTypeIFD;
}

bool IsOffsetType(int32_t type)
{
    return type == QanZTiffExifTypeDefine::kTypeLONG || type == QanZTiffExifTypeDefine::kTypeIFD;
}

bool IsRealListType(int32_t type)
{
    return IsIntegerListType(type) || type == QanZTiffExifTypeDefine::kTypeRATIONAL ||
           type == QanZTiffExifTypeDefine::kTypeSRATIONAL;
}

} // namespace

// --- Integer and double values ----------------------------------------------------

int32_t QanZTiffExifIFD::GetIntOr(uint16_t id, int32_t sentinel)
{
    int32_t v = 0;
    return GetTagValueAsInt(&v, id) == 0 ? v : sentinel;
}

int32_t QanZTiffExifIFD::IsReducedResolution()
{
    int32_t v = 0;
    if (GetTagValueAsInt(&v, kTagNewSubfileType) != 0)
        return -1;
    return v & 1;
}

int32_t QanZTiffExifIFD::GetImageWidth() { return GetIntOr(kTagImageWidth, INT_MIN); }
int32_t QanZTiffExifIFD::GetImageLength() { return GetIntOr(kTagImageLength, INT_MIN); }
int32_t QanZTiffExifIFD::GetBitsPerSample() { return GetIntOr(kTagBitsPerSample, INT_MIN); }
int32_t QanZTiffExifIFD::GetCompression() { return GetIntOr(kTagCompression, -1); }
int32_t QanZTiffExifIFD::GetPhotometricInterpretation() { return GetIntOr(kTagPhotometricInterpretation, -1); }
int32_t QanZTiffExifIFD::GetOrientation() { return GetIntOr(kTagOrientation, -1); }
int32_t QanZTiffExifIFD::GetSamplesPerPixel() { return GetIntOr(kTagSamplesPerPixel, INT_MIN); }
int32_t QanZTiffExifIFD::GetRowsPerStrip() { return GetIntOr(kTagRowsPerStrip, INT_MIN); }
int32_t QanZTiffExifIFD::GetResolutionUnit() { return GetIntOr(kTagResolutionUnit, -1); }
int32_t QanZTiffExifIFD::GetTileWidth() { return GetIntOr(kTagTileWidth, INT_MIN); }
int32_t QanZTiffExifIFD::GetTileLength() { return GetIntOr(kTagTileLength, INT_MIN); }
int32_t QanZTiffExifIFD::GetJPEGInterchangeFormat() { return GetIntOr(kTagJPEGInterchangeFormat, INT_MIN); }
int32_t QanZTiffExifIFD::GetJPEGInterchangeFormatLength()
{
    return GetIntOr(kTagJPEGInterchangeFormatLength, INT_MIN);
}
int32_t QanZTiffExifIFD::GetCFALayout() { return GetIntOr(kTagCFALayout, -1); }
int32_t QanZTiffExifIFD::GetCalibrationIlluminant1() { return GetIntOr(kTagCalibrationIlluminant1, -1); }
int32_t QanZTiffExifIFD::GetCalibrationIlluminant2() { return GetIntOr(kTagCalibrationIlluminant2, -1); }

double QanZTiffExifIFD::GetXResolution()
{
    double v = 0.0;
    return GetTagValueAsDouble(&v, kTagXResolution) == 0 ? v : kNoRealValue;
}

double QanZTiffExifIFD::GetYResolution()
{
    double v = 0.0;
    return GetTagValueAsDouble(&v, kTagYResolution) == 0 ? v : kNoRealValue;
}

int16_t QanZTiffExifIFD::GetBaselineExposure(double* out)
{
    return GetTagValueAsDouble(out, kTagBaselineExposure);
}

// --- Texts ------------------------------------------------------------------------

int16_t QanZTiffExifIFD::GetText(uint16_t id, QanZString& out)
{
    const QanZTiffExifTag* tag = FindFirst(id, nullptr);
    if (!tag)
        return -1;
    return tag->GetASCII(out);
}

int16_t QanZTiffExifIFD::GetMake(QanZString& out) { return GetText(kTagMake, out); }
int16_t QanZTiffExifIFD::GetModel(QanZString& out) { return GetText(kTagModel, out); }

QanZString QanZTiffExifIFD::GetSoftware()
{
    QanZString text;
    GetText(kTagSoftware, text);
    return text;
}

QanZString QanZTiffExifIFD::GetDateTime()
{
    QanZString text;
    GetText(kTagDateTime, text);
    return text;
}

// --- Value lists --------------------------------------------------------------------

int16_t QanZTiffExifIFD::GetStripOffsets(QanZBuffer<uint32_t>& out)
{
    const QanZTiffExifTag* tag = FindFirst(kTagStripOffsets, nullptr);
    return tag && IsOffsetType(tag->type) ? tag->GetLONG(out) : -1;
}

int16_t QanZTiffExifIFD::GetStripByteCounts(QanZBuffer<uint32_t>& out)
{
    const QanZTiffExifTag* tag = FindFirst(kTagStripByteCounts, nullptr);
    return tag && IsIntegerListType(tag->type) ? tag->GetValuesAsLONG(out) : -1;
}

int16_t QanZTiffExifIFD::GetMinSampleValue(QanZBuffer<uint16_t>& out)
{
    const QanZTiffExifTag* tag = FindFirst(kTagMinSampleValue, nullptr);
    return tag ? tag->GetSHORT(out) : -1;
}

int16_t QanZTiffExifIFD::GetMaxSampleValue(QanZBuffer<uint16_t>& out)
{
    const QanZTiffExifTag* tag = FindFirst(kTagMaxSampleValue, nullptr);
    return tag ? tag->GetSHORT(out) : -1;
}

int16_t QanZTiffExifIFD::GetTileOffsets(QanZBuffer<uint32_t>& out)
{
    const QanZTiffExifTag* tag = FindFirst(kTagTileOffsets, nullptr);
    return tag && IsOffsetType(tag->type) ? tag->GetLONG(out) : -1;
}

int16_t QanZTiffExifIFD::GetTileByteCounts(QanZBuffer<uint32_t>& out)
{
    const QanZTiffExifTag* tag = FindFirst(kTagTileByteCounts, nullptr);
    return tag && IsIntegerListType(tag->type) ? tag->GetValuesAsLONG(out) : -1;
}

int16_t QanZTiffExifIFD::GetReferenceBlackWhite(QanZBuffer<uint32_t>& out)
{
    const QanZTiffExifTag* tag = FindFirst(kTagReferenceBlackWhite, nullptr);
    return tag && IsOffsetType(tag->type) ? tag->GetLONG(out) : -1;
}

int16_t QanZTiffExifIFD::GetCFAPattern(QanZBuffer<uint8_t>& out)
{
    const QanZTiffExifTag* tag = FindFirst(kTagCFAPattern, nullptr);
    return tag ? tag->GetBYTE(out) : -1;
}

int16_t QanZTiffExifIFD::GetCFAPlaneColor(QanZBuffer<uint8_t>& out)
{
    const QanZTiffExifTag* tag = FindFirst(kTagCFAPlaneColor, nullptr);
    return tag ? tag->GetBYTE(out) : -1;
}

int16_t QanZTiffExifIFD::GetLinearizationTable(QanZBuffer<uint16_t>& out)
{
    const QanZTiffExifTag* tag = FindFirst(kTagLinearizationTable, nullptr);
    return tag ? tag->GetSHORT(out) : -1;
}

int16_t QanZTiffExifIFD::GetBlackLevel(QanZBuffer<double>& out)
{
    const QanZTiffExifTag* tag = FindFirst(kTagBlackLevel, nullptr);
    return tag && IsRealListType(tag->type) ? tag->GetValuesAsDouble(out) : -1;
}

int16_t QanZTiffExifIFD::GetBlackLevelDeltaColumns(QanZBuffer<double>& out)
{
    const QanZTiffExifTag* tag = FindFirst(kTagBlackLevelDeltaH, nullptr);
    return tag && IsRealListType(tag->type) ? tag->GetValuesAsDouble(out) : -1;
}

int16_t QanZTiffExifIFD::GetBlackLevelDeltaRows(QanZBuffer<double>& out)
{
    const QanZTiffExifTag* tag = FindFirst(kTagBlackLevelDeltaV, nullptr);
    return tag && IsRealListType(tag->type) ? tag->GetValuesAsDouble(out) : -1;
}

int16_t QanZTiffExifIFD::GetWhiteLevel(QanZBuffer<uint32_t>& out)
{
    const QanZTiffExifTag* tag = FindFirst(kTagWhiteLevel, nullptr);
    return tag && IsIntegerListType(tag->type) ? tag->GetValuesAsLONG(out) : -1;
}

int16_t QanZTiffExifIFD::GetAnalogBalance(QanZBuffer<double>& out)
{
    const QanZTiffExifTag* tag = FindFirst(kTagAnalogBalance, nullptr);
    return tag && IsRealListType(tag->type) ? tag->GetValuesAsDouble(out) : -1;
}

int16_t QanZTiffExifIFD::GetAsShotNeutral(QanZBuffer<double>& out)
{
    const QanZTiffExifTag* tag = FindFirst(kTagAsShotNeutral, nullptr);
    return tag && IsRealListType(tag->type) ? tag->GetValuesAsDouble(out) : -1;
}

// --- Fixed-size groups -------------------------------------------------------------

int16_t QanZTiffExifIFD::GetGroupDouble(uint16_t id, uint32_t n, double* out)
{
    const QanZTiffExifTag* tag = FindFirst(id, nullptr);
    if (!tag || tag->count != n)
        return -1;
    for (uint32_t i = 0; i < n; ++i) {
        if (tag->GetValueAsDouble(&out[i], i) != 0)
            return -1;
    }
    return 0;
}

int16_t QanZTiffExifIFD::GetCFARepeatPatternDim(int32_t* columns, int32_t* rows)
{
    const QanZTiffExifTag* tag = FindFirst(kTagCFARepeatPatternDim, nullptr);
    if (!columns || !rows || !tag || tag->count != 2 || tag->type != kTypeSHORT)
        return -1;
    int32_t v = 0;
    if (tag->GetValueAsInt(&v, 0) != 0)
        return -1;
    *rows = v;
    if (tag->GetValueAsInt(&v, 1) != 0)
        return -1;
    *columns = v;
    return 0;
}

int16_t QanZTiffExifIFD::GetBlackLevelRepeatDim(int32_t* rows, int32_t* columns)
{
    const QanZTiffExifTag* tag = FindFirst(kTagBlackLevelRepeatDim, nullptr);
    if (!tag || tag->count != 2 || tag->type != kTypeSHORT)
        return -1;
    int32_t v = 0;
    if (tag->GetValueAsInt(&v, 0) != 0)
        return -1;
    if (rows)
        *rows = v;
    if (tag->GetValueAsInt(&v, 1) != 0)
        return -1;
    if (columns)
        *columns = v;
    return 0;
}

int16_t QanZTiffExifIFD::GetDefaultScale(double* x, double* y)
{
    double v[2] = {0.0, 0.0};
    const QanZTiffExifTag* tag = FindFirst(kTagDefaultScale, nullptr);
    if (!tag || tag->count != 2)
        return -1;
    for (uint32_t i = 0; i < 2; ++i) {
        if (tag->GetValueAsDouble(&v[i], i) != 0)
            return -1;
        double* target = i == 0 ? x : y;
        if (target)
            *target = v[i];
    }
    return 0;
}

int16_t QanZTiffExifIFD::GetDefaultCropOrigin(int32_t* x, int32_t* y)
{
    const QanZTiffExifTag* tag = FindFirst(kTagDefaultCropOrigin, nullptr);
    if (!tag || tag->count != 2)
        return -1;
    for (uint32_t i = 0; i < 2; ++i) {
        int32_t v = 0;
        if (tag->GetValueAsInt(&v, i) != 0)
            return -1;
        int32_t* target = i == 0 ? x : y;
        if (target)
            *target = v;
    }
    return 0;
}

int16_t QanZTiffExifIFD::GetDefaultCropSize(int32_t* width, int32_t* height)
{
    const QanZTiffExifTag* tag = FindFirst(kTagDefaultCropSize, nullptr);
    if (!tag || tag->count != 2)
        return -1;
    for (uint32_t i = 0; i < 2; ++i) {
        int32_t v = 0;
        if (tag->GetValueAsInt(&v, i) != 0)
            return -1;
        int32_t* target = i == 0 ? width : height;
        if (target)
            *target = v;
    }
    return 0;
}

int16_t QanZTiffExifIFD::GetAsShotWhiteXY(double xy[2])
{
    if (!xy)
        return -1;
    return GetGroupDouble(kTagAsShotWhiteXY, 2, xy);
}

int16_t QanZTiffExifIFD::GetMatrix(uint16_t id, double matrix[9])
{
    const QanZTiffExifTag* tag = FindFirst(id, nullptr);
    if (!matrix || !tag || tag->count != 9)
        return -1;
    // Stored row by row, delivered column by column.
    for (uint32_t k = 0; k < 9; ++k) {
        if (tag->GetValueAsDouble(&matrix[(k % 3) * 3 + k / 3], k) != 0)
            return -1;
    }
    return 0;
}

int16_t QanZTiffExifIFD::GetColorMatrix1(double matrix[9]) { return GetMatrix(kTagColorMatrix1, matrix); }
int16_t QanZTiffExifIFD::GetColorMatrix2(double matrix[9]) { return GetMatrix(kTagColorMatrix2, matrix); }
int16_t QanZTiffExifIFD::GetCameraCalibration1(double matrix[9]) { return GetMatrix(kTagCameraCalibration1, matrix); }
int16_t QanZTiffExifIFD::GetCameraCalibration2(double matrix[9]) { return GetMatrix(kTagCameraCalibration2, matrix); }

int16_t QanZTiffExifIFD::GetActiveArea(int32_t area[4])
{
    const QanZTiffExifTag* tag = FindFirst(kTagActiveArea, nullptr);
    if (!area || !tag || tag->count != 4 || !tag->HasData())
        return -1;
    int32_t stored[4] = {0, 0, 0, 0}; // top, left, bottom, right
    if (tag->type == kTypeSHORT) {
        QanZBufferINT16U values;
        if (tag->GetSHORT(values) != 0)
            return -1;
        for (int i = 0; i < 4; ++i)
            stored[i] = values.GetData()[i];
    } else if (IsOffsetType(tag->type)) {
        QanZBufferINT32U values;
        if (tag->GetLONG(values) != 0)
            return -1;
        for (int i = 0; i < 4; ++i)
            stored[i] = static_cast<int32_t>(values.GetData()[i]);
    } else {
        return -1;
    }
    area[0] = stored[1];
    area[1] = stored[0];
    area[2] = stored[3];
    area[3] = stored[2];
    return 0;
}

int32_t QanZTiffExifIFD::GetCFAPatternCode()
{
    int32_t columns = 0;
    int32_t rows = 0;
    if (GetCFARepeatPatternDim(&columns, &rows) != 0 || columns != 2 || rows != 2)
        return -1;
    QanZBufferINT8U pattern;
    if (GetCFAPattern(pattern) != 0 || pattern.GetCount() < 4)
        return -1;
    for (int32_t code = 0; code < 12; ++code) {
        uint8_t cell[4];
        GetCFAPatternBytes(code, cell);
        if (std::memcmp(cell, pattern.GetData(), 4) == 0)
            return code;
    }
    return -1;
}
