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

// A list tag read through one of the tag's getters, when the accessor takes its type
// (no type test when accepts is null).
template <typename T>
int16_t ReadList(const QanZTiffExifTag* tag, bool (*accepts)(int32_t),
                 int16_t (QanZTiffExifTag::*get)(QanZBuffer<T>&) const, QanZBuffer<T>& out)
{
    return tag && (!accepts || accepts(tag->type)) ? (tag->*get)(out) : -1;
}

int16_t ValueAt(const QanZTiffExifTag& tag, int32_t* out, uint32_t i) { return tag.GetValueAsInt(out, i); }
int16_t ValueAt(const QanZTiffExifTag& tag, double* out, uint32_t i) { return tag.GetValueAsDouble(out, i); }

// A two-value tag; each value is stored as soon as it is read, into the targets given.
template <typename T>
int16_t ReadPair(const QanZTiffExifTag* tag, T* first, T* second)
{
    if (!tag || tag->count != 2)
        return -1;
    for (uint32_t i = 0; i < 2; ++i) {
        T v{};
        if (ValueAt(*tag, &v, i) != 0)
            return -1;
        T* target = i == 0 ? first : second;
        if (target)
            *target = v;
    }
    return 0;
}

double DoubleOr(QanZTiffExifIFD& ifd, uint16_t id)
{
    double v = 0.0;
    return ifd.GetTagValueAsDouble(&v, id) == 0 ? v : kNoRealValue;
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

double QanZTiffExifIFD::GetXResolution() { return DoubleOr(*this, kTagXResolution); }

double QanZTiffExifIFD::GetYResolution() { return DoubleOr(*this, kTagYResolution); }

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
    return ReadList(FindFirst(kTagStripOffsets, nullptr), IsOffsetType, &QanZTiffExifTag::GetLONG, out);
}

int16_t QanZTiffExifIFD::GetStripByteCounts(QanZBuffer<uint32_t>& out)
{
    return ReadList(FindFirst(kTagStripByteCounts, nullptr), IsIntegerListType, &QanZTiffExifTag::GetValuesAsLONG, out);
}

int16_t QanZTiffExifIFD::GetMinSampleValue(QanZBuffer<uint16_t>& out)
{
    return ReadList(FindFirst(kTagMinSampleValue, nullptr), nullptr, &QanZTiffExifTag::GetSHORT, out);
}

int16_t QanZTiffExifIFD::GetMaxSampleValue(QanZBuffer<uint16_t>& out)
{
    return ReadList(FindFirst(kTagMaxSampleValue, nullptr), nullptr, &QanZTiffExifTag::GetSHORT, out);
}

int16_t QanZTiffExifIFD::GetTileOffsets(QanZBuffer<uint32_t>& out)
{
    return ReadList(FindFirst(kTagTileOffsets, nullptr), IsOffsetType, &QanZTiffExifTag::GetLONG, out);
}

int16_t QanZTiffExifIFD::GetTileByteCounts(QanZBuffer<uint32_t>& out)
{
    return ReadList(FindFirst(kTagTileByteCounts, nullptr), IsIntegerListType, &QanZTiffExifTag::GetValuesAsLONG, out);
}

int16_t QanZTiffExifIFD::GetReferenceBlackWhite(QanZBuffer<uint32_t>& out)
{
    return ReadList(FindFirst(kTagReferenceBlackWhite, nullptr), IsOffsetType, &QanZTiffExifTag::GetLONG, out);
}

int16_t QanZTiffExifIFD::GetCFAPattern(QanZBuffer<uint8_t>& out)
{
    return ReadList(FindFirst(kTagCFAPattern, nullptr), nullptr, &QanZTiffExifTag::GetBYTE, out);
}

int16_t QanZTiffExifIFD::GetCFAPlaneColor(QanZBuffer<uint8_t>& out)
{
    return ReadList(FindFirst(kTagCFAPlaneColor, nullptr), nullptr, &QanZTiffExifTag::GetBYTE, out);
}

int16_t QanZTiffExifIFD::GetLinearizationTable(QanZBuffer<uint16_t>& out)
{
    return ReadList(FindFirst(kTagLinearizationTable, nullptr), nullptr, &QanZTiffExifTag::GetSHORT, out);
}

int16_t QanZTiffExifIFD::GetBlackLevel(QanZBuffer<double>& out)
{
    return ReadList(FindFirst(kTagBlackLevel, nullptr), IsRealListType, &QanZTiffExifTag::GetValuesAsDouble, out);
}

int16_t QanZTiffExifIFD::GetBlackLevelDeltaColumns(QanZBuffer<double>& out)
{
    return ReadList(FindFirst(kTagBlackLevelDeltaH, nullptr), IsRealListType, &QanZTiffExifTag::GetValuesAsDouble, out);
}

int16_t QanZTiffExifIFD::GetBlackLevelDeltaRows(QanZBuffer<double>& out)
{
    return ReadList(FindFirst(kTagBlackLevelDeltaV, nullptr), IsRealListType, &QanZTiffExifTag::GetValuesAsDouble, out);
}

int16_t QanZTiffExifIFD::GetWhiteLevel(QanZBuffer<uint32_t>& out)
{
    return ReadList(FindFirst(kTagWhiteLevel, nullptr), IsIntegerListType, &QanZTiffExifTag::GetValuesAsLONG, out);
}

int16_t QanZTiffExifIFD::GetAnalogBalance(QanZBuffer<double>& out)
{
    return ReadList(FindFirst(kTagAnalogBalance, nullptr), IsRealListType, &QanZTiffExifTag::GetValuesAsDouble, out);
}

int16_t QanZTiffExifIFD::GetAsShotNeutral(QanZBuffer<double>& out)
{
    return ReadList(FindFirst(kTagAsShotNeutral, nullptr), IsRealListType, &QanZTiffExifTag::GetValuesAsDouble, out);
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
    return ReadPair(FindFirst(kTagDefaultScale, nullptr), x, y);
}

int16_t QanZTiffExifIFD::GetDefaultCropOrigin(int32_t* x, int32_t* y)
{
    return ReadPair(FindFirst(kTagDefaultCropOrigin, nullptr), x, y);
}

int16_t QanZTiffExifIFD::GetDefaultCropSize(int32_t* width, int32_t* height)
{
    return ReadPair(FindFirst(kTagDefaultCropSize, nullptr), width, height);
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
