// Typed field getters and setters of the metadata object: one Exif or TIFF field
// each, read from a fixed IFD list with its absent value, and the accessors of the
// lens specification and the camera segment payloads.
#include <climits>
#include <cmath>
#include <cstring>

#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"

namespace {

constexpr double kAbsent = QanZTiffExifBasicFunctions::kAbsentValue;

constexpr uint16_t kTagPredictor = 317;
constexpr uint16_t kTagExposureTime = 33434;
constexpr uint16_t kTagFNumber = 33437;
constexpr uint16_t kTagExposureProgram = 34850;
constexpr uint16_t kTagShutterSpeedValue = 37377;
constexpr uint16_t kTagApertureValue = 37378;
constexpr uint16_t kTagBrightnessValue = 37379;
constexpr uint16_t kTagExposureBiasValue = 37380;
constexpr uint16_t kTagSubjectDistance = 37382;
constexpr uint16_t kTagMeteringMode = 37383;
constexpr uint16_t kTagFlash = 37385;
constexpr uint16_t kTagFocalLength = 37386;
constexpr uint16_t kTagColorSpace = 40961;
constexpr uint16_t kTagPixelXDimension = 40962;
constexpr uint16_t kTagPixelYDimension = 40963;
constexpr uint16_t kTagFocalPlaneResolutionUnit = 41488;
constexpr uint16_t kTagWhiteBalance = 41987;

// The camera map payload: a 52-byte header whose little-endian fields at 28 and
// 32 give the row count and the row stride, then one byte per sample, the
// bottom image row first.
constexpr int32_t kCamYYHeaderSize = 52;
constexpr int32_t kCamYYRowsField = 28;
constexpr int32_t kCamYYStrideField = 32;

// Usable exposure times (seconds) and F-numbers.
constexpr double kShortestTime = 1e-5;
constexpr double kLongestTime = 10000.0;
constexpr double kSmallestFNumber = 0.1;
constexpr double kLargestFNumber = 100.0;

// The 2x2 colour-filter layouts that GetSubIFDCFAPatternInfo names, row by row.
constexpr uint8_t kCFALayouts[4][4] = {{0, 1, 1, 2}, {1, 0, 2, 1}, {1, 2, 0, 1}, {2, 1, 1, 0}};

bool HasBytes(const QanZBufferINT8U& buffer)
{
    return buffer.GetData() && buffer.GetCount() > 0;
}

} // namespace

// --- Tag values of one list ----------------------------------------------------------

int16_t QanZTiffExif::GetSubIFDTagDouble(double* value, int32_t n, uint16_t id)
{
    return GetTagNumberOf(kListSub, value, nullptr, n, id);
}

int16_t QanZTiffExif::GetSubIFDTagInt(int32_t* value, int32_t n, uint16_t id)
{
    return GetTagNumberOf(kListSub, nullptr, value, n, id);
}

int32_t QanZTiffExif::IntFieldOf(int32_t listKind, int32_t n, uint16_t id, int32_t absent)
{
    int32_t v = 0;
    return GetTagNumberOf(listKind, nullptr, &v, n, id) == 0 ? v : absent;
}

double QanZTiffExif::DoubleFieldOf(int32_t listKind, int32_t n, uint16_t id)
{
    double v = 0.0;
    return GetTagNumberOf(listKind, &v, nullptr, n, id) == 0 ? v : kAbsent;
}

int16_t QanZTiffExif::TypedTagOf(int32_t listKind, int32_t n, uint16_t id, QanZTiffExifTag& tag)
{
    if (GetTagOf(listKind, &tag, n, id, nullptr) != 0 || !tag.HasData() || tag.count == 0)
        return -1;
    return 0;
}

int16_t QanZTiffExif::TextFieldOf(int32_t listKind, int32_t n, uint16_t id, QanZString& out)
{
    QanZTiffExifTag tag;
    if (TypedTagOf(listKind, n, id, tag) != 0)
        return -1;
    return tag.GetASCII(out);
}

// --- Main IFD n ------------------------------------------------------------------------

int32_t QanZTiffExif::GetNewSubfileType(int32_t n)
{
    const int32_t v = IntFieldOf(kListMain, n, kTagNewSubfileType, -1);
    return v == -1 ? -1 : (v & 1);
}

int32_t QanZTiffExif::GetImageWidth(int32_t n, bool subIFD)
{
    const int32_t v = IntFieldOf(subIFD ? kListSub : kListMain, n, kTagImageWidth, INT_MIN);
    if (v != INT_MIN)
        return v;
    // A JPEG stream's frame header knows the size when the tags do not.
    return m_nJpegStart >= 0 ? m_nJpegWidth : INT_MIN;
}

int32_t QanZTiffExif::GetImageLength(int32_t n, bool subIFD)
{
    const int32_t v = IntFieldOf(subIFD ? kListSub : kListMain, n, kTagImageLength, INT_MIN);
    if (v != INT_MIN)
        return v;
    return m_nJpegStart >= 0 ? m_nJpegHeight : INT_MIN;
}

int32_t QanZTiffExif::GetBitsPerSample(int32_t n)
{
    return IntFieldOf(kListMain, n, kTagBitsPerSample, INT_MIN);
}

int32_t QanZTiffExif::GetCompression(int32_t n)
{
    return IntFieldOf(kListMain, n, kTagCompression, -1);
}

int32_t QanZTiffExif::GetPredictor(int32_t n)
{
    return IntFieldOf(kListMain, n, kTagPredictor, -1);
}

int32_t QanZTiffExif::GetPhotometricInterpretation(int32_t n)
{
    return IntFieldOf(kListMain, n, kTagPhotometricInterpretation, -1);
}

int16_t QanZTiffExif::GetRotation(int32_t* angle, bool* mirror, int32_t n)
{
    return QanZTiffExifBasicFunctions::GetRotation(GetOrientation(n), angle, mirror);
}

int32_t QanZTiffExif::GetOrientation(int32_t n)
{
    return IntFieldOf(kListMain, n, kTagOrientation, -1);
}

int32_t QanZTiffExif::GetSamplesPerPixel(int32_t n)
{
    return IntFieldOf(kListMain, n, kTagSamplesPerPixel, INT_MIN);
}

int32_t QanZTiffExif::GetRowsPerStrip(int32_t n)
{
    return IntFieldOf(kListMain, n, kTagRowsPerStrip, INT_MIN);
}

double QanZTiffExif::GetXResolution(int32_t n)
{
    return DoubleFieldOf(kListMain, n, kTagXResolution);
}

double QanZTiffExif::GetYResolution(int32_t n)
{
    return DoubleFieldOf(kListMain, n, kTagYResolution);
}

int32_t QanZTiffExif::GetResolutionUnit(int32_t n)
{
    return IntFieldOf(kListMain, n, kTagResolutionUnit, -1);
}

int32_t QanZTiffExif::GetJPEGInterchangeFormat(int32_t n)
{
    return IntFieldOf(kListMain, n, kTagJPEGInterchangeFormat, INT_MIN);
}

int32_t QanZTiffExif::GetJPEGInterchangeFormatLength(int32_t n)
{
    return IntFieldOf(kListMain, n, kTagJPEGInterchangeFormatLength, INT_MIN);
}

int32_t QanZTiffExif::GetExifIFDOffset(int32_t n)
{
    return IntFieldOf(kListMain, n, kTagExifIFD, INT_MIN);
}

int32_t QanZTiffExif::GetWhiteBalance(int32_t n)
{
    return IntFieldOf(kListExif, n, kTagWhiteBalance, -1);
}

// --- Exif IFD 0 ----------------------------------------------------------------------------

double QanZTiffExif::GetExposureTime()
{
    return DoubleFieldOf(kListExif, 0, kTagExposureTime);
}

double QanZTiffExif::GetFNumber()
{
    return DoubleFieldOf(kListExif, 0, kTagFNumber);
}

int32_t QanZTiffExif::GetExposureProgram()
{
    return IntFieldOf(kListExif, 0, kTagExposureProgram, -1);
}

int32_t QanZTiffExif::GetPixelXDimension()
{
    return IntFieldOf(kListExif, 0, kTagPixelXDimension, INT_MIN);
}

int32_t QanZTiffExif::GetPixelYDimension()
{
    return IntFieldOf(kListExif, 0, kTagPixelYDimension, INT_MIN);
}

int32_t QanZTiffExif::GetISOSpeedRatings()
{
    return GetISO();
}

double QanZTiffExif::GetShutterSpeedValue()
{
    return DoubleFieldOf(kListExif, 0, kTagShutterSpeedValue);
}

double QanZTiffExif::GetApertureValue()
{
    return DoubleFieldOf(kListExif, 0, kTagApertureValue);
}

double QanZTiffExif::GetBrightnessValue()
{
    return DoubleFieldOf(kListExif, 0, kTagBrightnessValue);
}

double QanZTiffExif::GetExposureBiasValue()
{
    return DoubleFieldOf(kListExif, 0, kTagExposureBiasValue);
}

double QanZTiffExif::GetSubjectDistance()
{
    return DoubleFieldOf(kListExif, 0, kTagSubjectDistance);
}

int32_t QanZTiffExif::GetMeteringMode()
{
    return IntFieldOf(kListExif, 0, kTagMeteringMode, -1);
}

int32_t QanZTiffExif::GetFlash(int32_t* mode, bool* noFlashFunction, bool* redEye)
{
    int32_t v = 0;
    if (GetTagNumberOf(kListExif, nullptr, &v, 0, kTagFlash) != 0)
        return -1;
    if (mode)
        *mode = (v >> 3) & 3;
    if (noFlashFunction)
        *noFlashFunction = ((v >> 5) & 1) != 0;
    if (redEye)
        *redEye = ((v >> 6) & 1) != 0;
    return v & 7;
}

int32_t QanZTiffExif::GetColorSpace()
{
    return IntFieldOf(kListExif, 0, kTagColorSpace, -1);
}

double QanZTiffExif::GetFocalLength()
{
    return DoubleFieldOf(kListExif, 0, kTagFocalLength);
}

int32_t QanZTiffExif::GetFocalPlaneResolutionUnit()
{
    return IntFieldOf(kListExif, 0, kTagFocalPlaneResolutionUnit, -1);
}

double QanZTiffExif::GetExposureTimeSeconds()
{
    const double t = GetExposureTime();
    if (t != kAbsent && t >= kShortestTime && t <= kLongestTime)
        return t;
    const double v = GetShutterSpeedValue();
    if (v == kAbsent)
        return kAbsent;
    const double fromApex = std::pow(2.0, -v);
    return fromApex >= kShortestTime && fromApex <= kLongestTime ? fromApex : kAbsent;
}

double QanZTiffExif::GetFNumberValue()
{
    const double f = GetFNumber();
    if (f != kAbsent && f >= kSmallestFNumber && f <= kLargestFNumber)
        return f;
    const double av = GetApertureValue();
    const double fromApex = ApexToFNumber(&av);
    return fromApex >= kSmallestFNumber && fromApex <= kLargestFNumber ? fromApex : kAbsent;
}

// --- Sub-IFD n -----------------------------------------------------------------------------

int32_t QanZTiffExif::GetSubIFDNewSubfileType(int32_t n)
{
    const int32_t v = IntFieldOf(kListSub, n, kTagNewSubfileType, -1);
    return v == -1 ? -1 : (v & 1);
}

int32_t QanZTiffExif::GetSubIFDImageWidth(int32_t n)
{
    return IntFieldOf(kListSub, n, kTagImageWidth, INT_MIN);
}

int32_t QanZTiffExif::GetSubIFDImageLength(int32_t n)
{
    return IntFieldOf(kListSub, n, kTagImageLength, INT_MIN);
}

int32_t QanZTiffExif::GetSubIFDBitsPerSample(int32_t n)
{
    return IntFieldOf(kListSub, n, kTagBitsPerSample, INT_MIN);
}

int32_t QanZTiffExif::GetSubIFDCompression(int32_t n)
{
    return IntFieldOf(kListSub, n, kTagCompression, -1);
}

int32_t QanZTiffExif::GetSubIFDPhotometricInterpretation(int32_t n)
{
    return IntFieldOf(kListSub, n, kTagPhotometricInterpretation, -1);
}

int32_t QanZTiffExif::GetSubIFDSamplesPerPixel(int32_t n)
{
    return IntFieldOf(kListSub, n, kTagSamplesPerPixel, INT_MIN);
}

int32_t QanZTiffExif::GetSubIFDRowsPerStrip(int32_t n)
{
    return IntFieldOf(kListSub, n, kTagRowsPerStrip, INT_MIN);
}

int32_t QanZTiffExif::GetSubIFDOrientation(int32_t n)
{
    return IntFieldOf(kListSub, n, kTagOrientation, -1);
}

int32_t QanZTiffExif::GetSubIFDJPEGInterchangeFormat(int32_t n)
{
    return IntFieldOf(kListSub, n, kTagJPEGInterchangeFormat, INT_MIN);
}

// --- Texts and value lists -----------------------------------------------------------------

int16_t QanZTiffExif::GetMake(QanZString& out, int32_t n)
{
    return TextFieldOf(kListMain, n, kTagMake, out);
}

int16_t QanZTiffExif::GetModel(QanZString& out, int32_t n)
{
    return TextFieldOf(kListMain, n, kTagModel, out);
}

int16_t QanZTiffExif::GetStripOffsets(QanZBuffer<uint32_t>& out, int32_t n)
{
    QanZTiffExifTag tag;
    if (TypedTagOf(kListMain, n, kTagStripOffsets, tag) != 0)
        return -1;
    if (tag.type == kTypeLONG || tag.type == kTypeIFD)
        return tag.GetLONG(out);
    if (tag.type == kTypeSHORT)
        return tag.GetValuesAsLONG(out);
    return -1;
}

int16_t QanZTiffExif::GetStripByteCounts(QanZBuffer<uint32_t>& out, int32_t n)
{
    QanZTiffExifTag tag;
    if (TypedTagOf(kListMain, n, kTagStripByteCounts, tag) != 0)
        return -1;
    return tag.GetValuesAsLONG(out); // BYTE, SHORT, LONG and IFD; other types fail
}

int16_t QanZTiffExif::GetMinSampleValue(QanZBuffer<uint16_t>& out, int32_t n)
{
    QanZTiffExifTag tag;
    if (TypedTagOf(kListMain, n, kTagMinSampleValue, tag) != 0)
        return -1;
    return tag.GetSHORT(out);
}

int16_t QanZTiffExif::GetMaxSampleValue(QanZBuffer<uint16_t>& out, int32_t n)
{
    QanZTiffExifTag tag;
    if (TypedTagOf(kListMain, n, kTagMaxSampleValue, tag) != 0)
        return -1;
    return tag.GetSHORT(out);
}

QanZString QanZTiffExif::GetSoftware(int32_t n)
{
    QanZString text;
    TextFieldOf(kListMain, n, kTagSoftware, text);
    return text;
}

QanZString QanZTiffExif::GetDateTime(int32_t n)
{
    QanZString text;
    TextFieldOf(kListMain, n, kTagDateTime, text);
    return text;
}

int16_t QanZTiffExif::GetReferenceBlackWhite(QanZBuffer<uint32_t>& out, int32_t n)
{
    QanZTiffExifTag tag;
    if (TypedTagOf(kListMain, n, kTagReferenceBlackWhite, tag) != 0)
        return -1;
    return tag.GetLONG(out); // LONG or IFD only
}

int16_t QanZTiffExif::GetSubIFDStripOffsets(QanZBuffer<uint32_t>& out, int32_t n)
{
    QanZTiffExifTag tag;
    if (TypedTagOf(kListSub, n, kTagStripOffsets, tag) != 0)
        return -1;
    return tag.GetLONG(out);
}

int16_t QanZTiffExif::GetSubIFDStripByteCounts(QanZBuffer<uint32_t>& out, int32_t n)
{
    QanZTiffExifTag tag;
    if (TypedTagOf(kListSub, n, kTagStripByteCounts, tag) != 0)
        return -1;
    return tag.GetLONG(out);
}

int16_t QanZTiffExif::GetCFARepeatPatternDim(int32_t* columns, int32_t* rows, int32_t n)
{
    QanZTiffExifTag tag;
    QanZBufferINT16U values;
    if (TypedTagOf(kListSub, n, kTagCFARepeatPatternDim, tag) != 0 || tag.count != 2 || tag.GetSHORT(values) != 0 ||
        values.GetCount() < 2)
        return -1;
    if (columns)
        *columns = values.GetData()[1];
    if (rows)
        *rows = values.GetData()[0];
    return 0;
}

int16_t QanZTiffExif::GetSubIFDCFAPattern(QanZBufferINT8U& out, int32_t n)
{
    QanZTiffExifTag tag;
    if (TypedTagOf(kListSub, n, kTagCFAPattern, tag) != 0)
        return -1;
    return tag.GetBYTE(out);
}

int32_t QanZTiffExif::GetSubIFDCFAPatternInfo(int32_t n)
{
    int32_t columns = 0;
    int32_t rows = 0;
    QanZBufferINT8U pattern;
    if (GetCFARepeatPatternDim(&columns, &rows, n) != 0 || columns != 2 || rows != 2 ||
        GetSubIFDCFAPattern(pattern, n) != 0 || pattern.GetCount() < 4)
        return -1;
    for (int32_t layout = 0; layout < 4; ++layout) {
        if (std::memcmp(pattern.GetData(), kCFALayouts[layout], 4) == 0)
            return layout;
    }
    return -1;
}

// --- Setters and the data beside the IFDs ----------------------------------------------------

int16_t QanZTiffExif::SetOrientation(uint16_t value, int32_t n)
{
    QanZTiffExifIFD* ifd = IFDAt(kListMain, n);
    if (!ifd)
        return -1;
    return ifd->SetOrientation(value);
}

int16_t QanZTiffExif::SetTextTag(uint16_t id, const char* text, int32_t n)
{
    QanZTiffExifTag tag;
    if (!text || tag.SetASCII(id, text) != 0)
        return -1;
    return SetTag(tag, n);
}

int16_t QanZTiffExif::SetSoftware(const char* text, int32_t n)
{
    return SetTextTag(kTagSoftware, text, n);
}

int16_t QanZTiffExif::SetDateTime(const char* text, int32_t n)
{
    QanZTiffExifTag tag;
    const int16_t code = text ? tag.SetASCII(kTagDateTime, text) : tag.SetCurrentDateTime(kTagDateTime);
    if (code != 0)
        return code;
    return SetTag(tag, n);
}

void QanZTiffExif::SetLensSpec(double shortestFocal, double longestFocal, double fNumberShortest,
                               double fNumberLongest)
{
    m_LensSpec[0] = shortestFocal;
    m_LensSpec[1] = longestFocal > 0.0 ? longestFocal : shortestFocal;
    m_LensSpec[2] = fNumberShortest;
    m_LensSpec[3] = fNumberLongest > 0.0 ? fNumberLongest : fNumberShortest;
}

bool QanZTiffExif::HasCamYYSegment()
{
    return HasBytes(m_CamYYSegment);
}

bool QanZTiffExif::HasCamCCSegment()
{
    return HasBytes(m_CamCCSegment);
}

int16_t QanZTiffExif::GetCamYYAverage(int32_t* average, const QanZRect& rect)
{
    if (!average || !HasBytes(m_CamYYSegment) || rect.right <= rect.left || rect.bottom <= rect.top)
        return -1;
    const uint8_t* bytes = m_CamYYSegment.GetData();
    const int64_t size = m_CamYYSegment.GetCount();
    if (size < kCamYYHeaderSize)
        return -1;
    const int64_t rows = static_cast<int32_t>(GetINT32U(bytes + kCamYYRowsField, false));
    const int64_t stride = static_cast<int32_t>(GetINT32U(bytes + kCamYYStrideField, false));
    // The map's width is not stored: a row ends at its stride. The rectangle must
    // lie inside the map and the map inside the payload.
    if (rows < 1 || stride < 1 || kCamYYHeaderSize + rows * stride > size || rect.top < 0 || rect.left < 0 ||
        rect.bottom > rows || rect.right > stride)
        return -1;
    int64_t sum = 0;
    int64_t count = 0;
    for (int64_t y = rect.bottom - 1; y >= rect.top; --y) {
        const uint8_t* row = bytes + kCamYYHeaderSize + (rows - 1 - y) * stride;
        for (int32_t x = rect.left; x < rect.right; ++x)
            sum += row[x];
        count += rect.right - rect.left;
    }
    *average = static_cast<int32_t>(sum / count);
    return 0;
}
