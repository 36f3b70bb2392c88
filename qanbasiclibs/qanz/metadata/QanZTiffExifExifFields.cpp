// Typed access to single Exif and TIFF fields: the ISO family with the Exif 2.3
// sensitivity tags, the user comment and its character-code prefix, the CFA
// pattern, time codes and frame rate of moving-image DNG, lens make and model,
// the XMP lens name and plain text and rational getters.
#include <climits>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/core/QanZUnicode.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifXMP.h"

namespace {

constexpr uint16_t kTagArtist = 315;
constexpr uint16_t kTagXMLPacket = 700;
constexpr uint16_t kTagCopyright = 33432;
constexpr uint16_t kTagExposureTime = 33434;
constexpr uint16_t kTagSensitivityType = 34864;
constexpr uint16_t kTagStandardOutputSensitivity = 34865;
constexpr uint16_t kTagRecommendedExposureIndex = 34866;
constexpr uint16_t kTagISOSpeed = 34867;
constexpr uint16_t kTagISOSpeedRatings = 34855;
constexpr uint16_t kTagExifVersion = 36864;
constexpr uint16_t kTagDateTimeOriginal = 36867;
constexpr uint16_t kTagDateTimeDigitized = 36868;
constexpr uint16_t kTagShutterSpeedValue = 37377;
constexpr uint16_t kTagSubSecTimeOriginal = 37521;
constexpr uint16_t kTagSubSecTimeDigitized = 37522;
constexpr uint16_t kTagFocalPlaneXResolution = 41486;
constexpr uint16_t kTagFocalPlaneYResolution = 41487;
constexpr uint16_t kTagExifCFAPattern = 41730;
constexpr uint16_t kTagExposureMode = 41986;
constexpr uint16_t kTagImageUniqueID = 42016;
constexpr uint16_t kTagLensMake = 42035;
constexpr uint16_t kTagLensModel = 42036;
constexpr uint16_t kTagInteroperabilityIndex = 1;
constexpr uint16_t kTagInteroperabilityVersion = 2;
constexpr uint16_t kTagRelatedImageWidth = 4097;
constexpr uint16_t kTagRelatedImageLength = 4098;
constexpr uint16_t kTagTimeCodes = 51043;
constexpr uint16_t kTagFrameRate = 51044;

constexpr int32_t kKindNikon = 50;

// The character-code prefixes of UserComment, by code 0 (undefined) to 3.
constexpr int32_t kPrefixSize = 8;
constexpr uint8_t kPrefixes[4][kPrefixSize] = {
    {0, 0, 0, 0, 0, 0, 0, 0},
    {'A', 'S', 'C', 'I', 'I', 0, 0, 0},
    {'J', 'I', 'S', 0, 0, 0, 0, 0},
    {'U', 'N', 'I', 'C', 'O', 'D', 'E', 0},
};
constexpr int32_t kCodeUnicode = 3;
constexpr int32_t kCodeChoose = 32;

// The prefix's code, -1 for another one.
int32_t PrefixCode(const uint8_t* bytes)
{
    for (int32_t code = 0; code < 4; ++code) {
        if (std::memcmp(bytes, kPrefixes[code], kPrefixSize) == 0)
            return code;
    }
    return -1;
}

bool LibraryCodePageIsUtf8()
{
    return QanZDefaultCodePage.load(std::memory_order_relaxed) == QanZString::kCodePageUtf8;
}

// UTF-16 units of a UNICODE comment body up to its first zero unit. A byte-order
// mark decides the order and is dropped; without one the file's order holds.
std::u16string DecodeUtf16(const uint8_t* bytes, int32_t length, bool bigEndian)
{
    int32_t at = 0;
    if (length >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
        bigEndian = bytes[0] == 0xFE;
        at = 2;
    }
    std::u16string units;
    for (; at + 1 < length; at += 2) {
        const char16_t unit = bigEndian ? static_cast<char16_t>((bytes[at] << 8) | bytes[at + 1])
                                        : static_cast<char16_t>(bytes[at] | (bytes[at + 1] << 8));
        if (unit == 0)
            break;
        units.push_back(unit);
    }
    return units;
}

// A copy of the text of an ASCII tag, empty when the lookup fails.
QanZString TextOf(const QanZTiffExifTag& tag, int16_t lookup)
{
    QanZString text;
    if (lookup == 0 && tag.type == QanZTiffExifTypeDefine::kTypeASCII)
        tag.GetASCII(text);
    return text;
}

// Each byte of an UNDEFINED tag as one character.
QanZString BytesAsText(const QanZTiffExifTag& tag, int16_t lookup)
{
    QanZString text;
    if (lookup != 0 || tag.type != QanZTiffExifTypeDefine::kTypeUNDEFINED || !tag.HasData())
        return text;
    const uint8_t* bytes = tag.value.GetData();
    const int32_t n = tag.value.GetValidCount();
    for (int32_t i = 0; i < n; ++i) {
        if (bytes[i] != 0)
            text += static_cast<char>(bytes[i]);
    }
    return text;
}

} // namespace

// --- XMP ------------------------------------------------------------------------------

int16_t QanZTiffExif::GetXmpPacket(QanZBufferINT8U& packet)
{
    if (m_XmpSegment.GetData() && m_XmpSegment.GetValidCount() > 0) {
        packet = m_XmpSegment;
        return packet.GetData() ? 0 : -1;
    }
    QanZTiffExifTag tag;
    if (GetTag(&tag, 0, kTagXMLPacket, nullptr) != 0 || !tag.HasData() ||
        (tag.type != kTypeBYTE && tag.type != kTypeUNDEFINED))
        return -1;
    packet = tag.value;
    return packet.GetData() ? 0 : -1;
}

int16_t QanZTiffExif::GetXmpLens(QanZString& lens)
{
    QanZBufferINT8U packet;
    int16_t code = GetXmpPacket(packet);
    if (code != 0)
        return code;
    QanZTiffExifXMP xmp;
    code = xmp.ParseFromBuffer(packet);
    if (code != 0)
        return code;
    QanZString value;
    code = xmp.GetProperty(QanZString(QanZTiffExifXMP::kNamespaceAux), QanZString("Lens"), value);
    if (code != 0)
        return code;
    if (!value.IsEmpty()) {
        // XMP text is UTF-8.
        lens = value.ConvertCodePage(QanZDefaultCodePage.load(std::memory_order_relaxed), QanZString::kCodePageUtf8,
                                     nullptr);
    }
    return 0;
}

// --- Moving-image DNG -------------------------------------------------------------------

int16_t QanZTiffExif::GetTimeCode(int32_t* hours, int32_t* minutes, int32_t* seconds, int32_t* frames, int32_t n)
{
    if (!hours || !minutes || !seconds || !frames)
        return -1;
    QanZTiffExifTag tag;
    if (GetTag(&tag, n, kTagTimeCodes, nullptr) != 0 || tag.type != kTypeBYTE || !tag.HasData() ||
        tag.count != 8 || tag.value.GetValidCount() < 8)
        return -1;
    // Two BCD digits per byte; the masks keep the tens digit inside its field of
    // the SMPTE code (the other bits are flags).
    const uint8_t* b = tag.value.GetData();
    auto bcd = [](uint8_t v, uint8_t tensMask) { return (v & 0x0F) + 10 * ((v >> 4) & tensMask); };
    *frames = bcd(b[0], 3);
    *seconds = bcd(b[1], 7);
    *minutes = bcd(b[2], 7);
    *hours = bcd(b[3], 3);
    return 0;
}

int16_t QanZTiffExif::GetFrameRate(double* rate, int32_t n)
{
    if (!rate)
        return -1;
    QanZTiffExifTag tag;
    QanZBufferQanZTiffExifSrational values;
    if (GetTag(&tag, n, kTagFrameRate, nullptr) != 0 || tag.type != kTypeSRATIONAL || tag.count < 1 ||
        tag.GetSRATIONAL(values) != 0 || values.GetValidCount() < 1)
        return -1;
    const QanZTiffExifSrational& r = values.GetData()[0];
    *rate = r.denominator == 0 ? 0.0 : static_cast<double>(r.numerator) / static_cast<double>(r.denominator);
    return 0;
}

// --- Rationals of the Exif IFD ------------------------------------------------------------

namespace {

template <typename T, typename Buffer>
int16_t FirstRational(QanZTiffExif& model, uint16_t id, int32_t type, T* out)
{
    QanZTiffExifTag tag;
    Buffer values;
    if (!out || model.GetExifTag(&tag, 0, id, nullptr) != 0 || tag.type != type || tag.count < 1)
        return -1;
    int16_t code;
    if constexpr (std::is_same_v<T, QanZTiffExifRational>)
        code = tag.GetRATIONAL(values);
    else
        code = tag.GetSRATIONAL(values);
    if (code != 0 || values.GetValidCount() < 1)
        return -1;
    *out = values.GetData()[0];
    return 0;
}

double RationalValue(QanZTiffExif& model, uint16_t id)
{
    QanZTiffExifRational r{};
    if (FirstRational<QanZTiffExifRational, QanZBufferQanZTiffExifRational>(model, id, QanZTiffExifTypeDefine::kTypeRATIONAL,
                                                                            &r) != 0)
        return QanZTiffExifBasicFunctions::kAbsentValue;
    return r.denominator == 0 ? 0.0 : static_cast<double>(r.numerator) / static_cast<double>(r.denominator);
}

} // namespace

int16_t QanZTiffExif::GetExposureTime(QanZTiffExifRational* value)
{
    return FirstRational<QanZTiffExifRational, QanZBufferQanZTiffExifRational>(*this, kTagExposureTime,
                                                                               kTypeRATIONAL, value);
}

int16_t QanZTiffExif::GetShutterSpeedValue(QanZTiffExifSrational* value)
{
    return FirstRational<QanZTiffExifSrational, QanZBufferQanZTiffExifSrational>(*this, kTagShutterSpeedValue,
                                                                                 kTypeSRATIONAL, value);
}

int16_t QanZTiffExif::GetFocalPlaneXResolution(QanZTiffExifRational* value)
{
    return FirstRational<QanZTiffExifRational, QanZBufferQanZTiffExifRational>(*this, kTagFocalPlaneXResolution,
                                                                               kTypeRATIONAL, value);
}

double QanZTiffExif::GetFocalPlaneXResolutionValue()
{
    return RationalValue(*this, kTagFocalPlaneXResolution);
}

int16_t QanZTiffExif::GetFocalPlaneYResolution(QanZTiffExifRational* value)
{
    return FirstRational<QanZTiffExifRational, QanZBufferQanZTiffExifRational>(*this, kTagFocalPlaneYResolution,
                                                                               kTypeRATIONAL, value);
}

double QanZTiffExif::GetFocalPlaneYResolutionValue()
{
    return RationalValue(*this, kTagFocalPlaneYResolution);
}

// --- ISO ----------------------------------------------------------------------------------

uint16_t QanZTiffExif::GetSensitivityType()
{
    QanZTiffExifTag tag;
    QanZBufferINT16U values;
    if (GetExifTag(&tag, 0, kTagSensitivityType, nullptr) != 0 || tag.type != kTypeSHORT ||
        tag.GetSHORT(values) != 0 || values.GetValidCount() < 1)
        return 0;
    return values.GetData()[0];
}

namespace {

uint32_t FirstLong(QanZTiffExif& model, uint16_t id)
{
    QanZTiffExifTag tag;
    QanZBufferINT32U values;
    if (model.GetExifTag(&tag, 0, id, nullptr) != 0 || tag.GetLONG(values) != 0 || values.GetValidCount() < 1)
        return 0;
    return values.GetData()[0];
}

} // namespace

uint32_t QanZTiffExif::GetStandardOutputSensitivity()
{
    return FirstLong(*this, kTagStandardOutputSensitivity);
}

uint32_t QanZTiffExif::GetRecommendedExposureIndex()
{
    return FirstLong(*this, kTagRecommendedExposureIndex);
}

uint32_t QanZTiffExif::GetISOSpeed()
{
    return FirstLong(*this, kTagISOSpeed);
}

int32_t QanZTiffExif::GetISO()
{
    QanZTiffExif* makerNote = m_MakerNoteObject.Get();
    if (makerNote && makerNote != this && makerNote->GetKind() == kKindNikon)
        return makerNote->GetISO();
    int32_t ratings = 0;
    const bool read = GetExifTagInt(&ratings, 0, kTagISOSpeedRatings) == 0;
    if (read && ratings > 0 && ratings != 65535)
        return ratings;
    // ISOSpeedRatings 65535 means "65535 or more".
    const int32_t fallback = read && ratings == 65535 ? 65535 : INT_MIN;
    const uint16_t type = GetSensitivityType();
    const uint32_t sos = GetStandardOutputSensitivity();
    const uint32_t rei = GetRecommendedExposureIndex();
    const uint32_t iso = GetISOSpeed();
    auto asInt = [](uint32_t v) { return v > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int32_t>(v); };
    switch (type) {
    case 1:
    case 4:
    case 5:
    case 7:
        return asInt(sos);
    case 2:
    case 6:
        return asInt(rei);
    case 3:
        return asInt(iso);
    default:
        break;
    }
    if (iso != 0)
        return asInt(iso);
    if (rei != 0)
        return asInt(rei);
    if (sos != 0)
        return asInt(sos);
    return fallback;
}

int16_t QanZTiffExif::SetISO(uint32_t value, uint16_t sensitivityType)
{
    if (sensitivityType == 0 && value > 65535)
        return 0;
    QanZTiffExifTag tag;
    int16_t result = tag.SetSHORT(kTagISOSpeedRatings, static_cast<int32_t>(value > 65535 ? 65535 : value));
    if (result == 0)
        result = SetExifTag(tag, 0);
    if (result != 0)
        return result;
    // Tags each sensitivity type names, in the order they are stored.
    static constexpr uint16_t kNone[] = {0};
    static constexpr uint16_t kByType[8][3] = {
        {0, 0, 0},
        {kTagStandardOutputSensitivity, 0, 0},
        {kTagRecommendedExposureIndex, 0, 0},
        {kTagISOSpeed, 0, 0},
        {kTagStandardOutputSensitivity, kTagRecommendedExposureIndex, 0},
        {kTagStandardOutputSensitivity, kTagISOSpeed, 0},
        {kTagRecommendedExposureIndex, kTagISOSpeed, 0},
        {kTagStandardOutputSensitivity, kTagRecommendedExposureIndex, kTagISOSpeed},
    };
    const uint16_t* ids = sensitivityType < 8 ? kByType[sensitivityType] : kNone;
    for (int32_t i = 0; i < 3 && ids[i] != 0; ++i) {
        QanZTiffExifTag sensitivity;
        result = sensitivity.SetLONG(ids[i], value);
        if (result == 0)
            result = SetExifTag(sensitivity, 0);
    }
    return result;
}

// --- UserComment --------------------------------------------------------------------------

int16_t QanZTiffExif::GetUserCommentBytes(QanZBufferINT8U& comment)
{
    QanZTiffExifTag tag;
    const int16_t lookup = GetExifTag(&tag, 0, kTagUserComment, nullptr);
    if (lookup != 0)
        return lookup;
    if (tag.type != kTypeUNDEFINED || !tag.HasData())
        return -1;
    const uint8_t* bytes = tag.value.GetData();
    const int32_t length = tag.value.GetValidCount();
    const int32_t code = length > kPrefixSize ? PrefixCode(bytes) : -1;
    if (code < 0 || !LibraryCodePageIsUtf8()) {
        comment = tag.value;
        return comment.GetData() || length == 0 ? 0 : -1;
    }
    // The text behind the prefix as UTF-8, without a terminator.
    const uint8_t* body = bytes + kPrefixSize;
    const int32_t bodyLength = length - kPrefixSize;
    QanZString text;
    if (code == kCodeUnicode) {
        const std::u16string units = DecodeUtf16(body, bodyLength, m_bBigEndian);
        text = QanZString(units.c_str());
    } else {
        const QanZString ansi(reinterpret_cast<const char*>(body), bodyLength, QanZString::kCodePageAnsi);
        text = ansi.ConvertCodePage(QanZString::kCodePageUtf8, QanZString::kCodePageAnsi, nullptr);
    }
    const int32_t textLength = text.GetLength();
    QanZBufferINT8U converted;
    if (!converted.Alloc(kPrefixSize + textLength, true))
        return -1;
    std::memcpy(converted.GetData(), kPrefixes[code], kPrefixSize);
    if (textLength > 0)
        std::memcpy(converted.GetData() + kPrefixSize, text.GetText(), static_cast<size_t>(textLength));
    comment = converted;
    return comment.GetData() ? 0 : -1;
}

int16_t QanZTiffExif::GetUserCommentText(QanZString& text)
{
    QanZBufferINT8U comment;
    if (GetUserCommentBytes(comment) != 0 || !comment.GetData() || comment.GetValidCount() < kPrefixSize)
        return -1;
    const uint8_t* bytes = comment.GetData();
    const int32_t length = comment.GetValidCount();
    const int32_t code = PrefixCode(bytes);
    if (code < 0)
        return -1;
    if (length == kPrefixSize) {
        text.Empty();
        return static_cast<int16_t>(code);
    }
    if (code == kCodeUnicode && !LibraryCodePageIsUtf8()) {
        // Still UTF-16: decoded whole into the library code page. A character
        // that code page lacks becomes its replacement mark; the rest stays.
        const std::u16string units = DecodeUtf16(bytes + kPrefixSize, length - kPrefixSize, m_bBigEndian);
        QanZString converted;
        if (converted.SetUnicode(units.c_str(), false, QanZDefaultCodePage.load(std::memory_order_relaxed)) != 0)
            return -1;
        text = converted;
        return static_cast<int16_t>(code);
    }
    text.SetBuffer(bytes + kPrefixSize, length - kPrefixSize);
    return static_cast<int16_t>(code);
}

int16_t QanZTiffExif::SetUserComment(int32_t code, const char* text)
{
    if (code == kCodeChoose) {
        code = 1;
        for (const char* p = text; p && *p; ++p) {
            const auto c = static_cast<unsigned char>(*p);
            if (c < 0x20 || c > 0x7E) {
                code = 0;
                break;
            }
        }
    }
    if (code < 0 || code > 3)
        return -1;
    std::vector<uint8_t> value(kPrefixes[code], kPrefixes[code] + kPrefixSize);
    if (text && code == kCodeUnicode) {
        // UTF-16 in the order of the file, so that readers that follow the
        // standard need no byte-order mark.
        QanZUnicode unicode;
        const int32_t codePage = QanZDefaultCodePage.load(std::memory_order_relaxed);
        if (unicode.SetString(text, codePage < 0 ? QanZString::kCodePageAnsi : codePage) != 0)
            return -1;
        const char16_t* units = unicode.GetText();
        for (int32_t i = 0; units && i < unicode.GetLength(); ++i) {
            const uint8_t high = static_cast<uint8_t>(units[i] >> 8);
            const uint8_t low = static_cast<uint8_t>(units[i] & 0xFF);
            value.push_back(m_bBigEndian ? high : low);
            value.push_back(m_bBigEndian ? low : high);
        }
    } else if (text) {
        value.insert(value.end(), text, text + std::strlen(text));
    }
    if (value.size() > static_cast<size_t>(INT32_MAX))
        return -1;
    QanZTiffExifTag tag;
    if (tag.SetUNDEFINED(kTagUserComment, value.data(), static_cast<int32_t>(value.size())) != 0)
        return -1;
    return SetExifTag(tag, 0);
}

// --- CFA pattern ---------------------------------------------------------------------------

int16_t QanZTiffExif::GetCFAPattern(int32_t* columns, int32_t* rows, QanZBufferINT8U& pattern)
{
    QanZTiffExifTag tag;
    if (GetExifTag(&tag, 0, kTagExifCFAPattern, nullptr) != 0 || tag.type != kTypeUNDEFINED || !tag.HasData() ||
        tag.value.GetValidCount() < 4)
        return -1;
    const uint8_t* bytes = tag.value.GetData();
    const int32_t length = tag.value.GetValidCount();
    int32_t c = GetINT16U(bytes, m_bBigEndian);
    int32_t r = GetINT16U(bytes + 2, m_bBigEndian);
    const int64_t cells = static_cast<int64_t>(c) * r;
    if (cells > length - 4) {
        // Some writers store the two dimensions big-endian in a little-endian
        // file: 2 × 2 then reads as 512 × 512.
        if (m_bBigEndian || c != 512 || r != 512 || length != 8)
            return -1;
        c = 2;
        r = 2;
    }
    const int32_t n = c * r;
    if (n < 1 || !pattern.Alloc(n, true))
        return -1;
    std::memcpy(pattern.GetData(), bytes + 4, static_cast<size_t>(n));
    if (columns)
        *columns = c;
    if (rows)
        *rows = r;
    return 0;
}

int32_t QanZTiffExif::GetCFAPatternKind()
{
    int32_t columns = 0;
    int32_t rows = 0;
    QanZBufferINT8U pattern;
    if (GetCFAPattern(&columns, &rows, pattern) != 0 || columns != 2 || rows != 2)
        return -1;
    static constexpr uint8_t kKinds[4][4] = {{0, 1, 1, 2}, {1, 0, 2, 1}, {1, 2, 0, 1}, {2, 1, 1, 0}};
    for (int32_t kind = 0; kind < 4; ++kind) {
        if (std::memcmp(pattern.GetData(), kKinds[kind], 4) == 0)
            return kind;
    }
    return -1;
}

int32_t QanZTiffExif::GetExposureMode()
{
    QanZTiffExifTag tag;
    QanZBufferINT16U values;
    if (GetExifTag(&tag, 0, kTagExposureMode, nullptr) != 0 || tag.type != kTypeSHORT || tag.count < 1 ||
        tag.GetSHORT(values) != 0 || values.GetValidCount() < 1)
        return -1;
    const uint16_t mode = values.GetData()[0];
    return mode <= 2 ? mode : 3;
}

// --- Texts --------------------------------------------------------------------------------

int16_t QanZTiffExif::GetLensMake(QanZString& make)
{
    QanZTiffExifIFD* ifd0 = IFDAt(kListMain, 0);
    QanZTiffExifTag tag;
    if (!ifd0 || ifd0->FindTag(&tag, kTagLensMake, nullptr) != 0 || tag.type != kTypeASCII)
        return -1;
    QanZString text;
    if (tag.GetASCII(text) != 0)
        return -1;
    make = text;
    return 0;
}

QanZString QanZTiffExif::GetExifVersion()
{
    QanZTiffExifTag tag;
    const int16_t lookup = GetExifTag(&tag, 0, kTagExifVersion, nullptr);
    return BytesAsText(tag, lookup);
}

QanZString QanZTiffExif::GetDateTimeOriginal()
{
    QanZTiffExifTag tag;
    const int16_t lookup = GetExifTag(&tag, 0, kTagDateTimeOriginal, nullptr);
    return TextOf(tag, lookup);
}

QanZString QanZTiffExif::GetDateTimeDigitized()
{
    QanZTiffExifTag tag;
    const int16_t lookup = GetExifTag(&tag, 0, kTagDateTimeDigitized, nullptr);
    return TextOf(tag, lookup);
}

QanZString QanZTiffExif::GetSubSecTimeOriginal()
{
    QanZTiffExifTag tag;
    const int16_t lookup = GetExifTag(&tag, 0, kTagSubSecTimeOriginal, nullptr);
    return TextOf(tag, lookup);
}

QanZString QanZTiffExif::GetSubSecTimeDigitized()
{
    QanZTiffExifTag tag;
    const int16_t lookup = GetExifTag(&tag, 0, kTagSubSecTimeDigitized, nullptr);
    return TextOf(tag, lookup);
}

QanZString QanZTiffExif::GetArtist()
{
    QanZTiffExifTag tag;
    const int16_t lookup = GetTag(&tag, 0, kTagArtist, nullptr);
    return TextOf(tag, lookup);
}

QanZString QanZTiffExif::GetCopyright()
{
    QanZTiffExifTag tag;
    const int16_t lookup = GetTag(&tag, 0, kTagCopyright, nullptr);
    return TextOf(tag, lookup);
}

QanZString QanZTiffExif::GetInteroperabilityIndex()
{
    QanZTiffExifTag tag;
    const int16_t lookup = GetInteropTag(&tag, 0, kTagInteroperabilityIndex, nullptr);
    return TextOf(tag, lookup);
}

QanZString QanZTiffExif::GetInteroperabilityVersion()
{
    QanZTiffExifTag tag;
    const int16_t lookup = GetInteropTag(&tag, 0, kTagInteroperabilityVersion, nullptr);
    return BytesAsText(tag, lookup);
}

QanZString QanZTiffExif::GetImageUniqueID()
{
    QanZTiffExifTag tag;
    const int16_t lookup = GetExifTag(&tag, 0, kTagImageUniqueID, nullptr);
    return TextOf(tag, lookup);
}

QanZString QanZTiffExif::GetLensModel()
{
    QanZTiffExifTag tag;
    const int16_t lookup = GetExifTag(&tag, 0, kTagLensModel, nullptr);
    return TextOf(tag, lookup);
}

int32_t QanZTiffExif::GetRelatedImageWidth()
{
    return IntFieldOf(kListInterop, 0, kTagRelatedImageWidth, -1);
}

int32_t QanZTiffExif::GetRelatedImageLength()
{
    return IntFieldOf(kListInterop, 0, kTagRelatedImageLength, -1);
}

// --- MakerNote -----------------------------------------------------------------------------

int16_t QanZTiffExif::GetMakerNote(QanZBufferINT8U& bytes, uint32_t* valueOffset)
{
    QanZTiffExifTag tag;
    const int16_t lookup = GetExifTag(&tag, 0, kTagMakerNote, nullptr);
    if (lookup != 0)
        return lookup;
    if (tag.type != kTypeUNDEFINED || !tag.HasData())
        return -1;
    QanZBufferINT8U copy;
    copy = tag.value;
    if (!copy.GetData())
        return -1;
    bytes = copy;
    if (!bytes.GetData())
        return -1;
    if (valueOffset)
        *valueOffset = tag.valueOffset;
    return 0;
}
