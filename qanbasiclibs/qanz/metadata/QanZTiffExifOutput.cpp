// The tag sets of developed output files: a copy of the source's model whose
// image-structure tags describe the new pixels, without what only made sense in
// the source (its thumbnail pointers, tiles, sub-IFDs, DNG tags, private blocks),
// and whose Exif IFD names the Exif and Flashpix versions and the colour space.
// Also the Multi-Picture index of a JPEG output with a large thumbnail.
#include <climits>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>

#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"

namespace {

constexpr uint16_t kTagImageDescription = 270;
constexpr uint16_t kTagWhitePoint = 318;
constexpr uint16_t kTagPrimaryChromaticities = 319;
constexpr uint16_t kTagSensitivityType = 34864;
constexpr uint16_t kTagExifVersion = 36864;
constexpr uint16_t kTagDateTimeOriginal = 36867;
constexpr uint16_t kTagDateTimeDigitized = 36868;
constexpr uint16_t kTagComponentsConfiguration = 37121;
constexpr uint16_t kTagFlashpixVersion = 40960;
constexpr uint16_t kTagColorSpace = 40961;
constexpr uint16_t kTagPixelXDimension = 40962;
constexpr uint16_t kTagPixelYDimension = 40963;
constexpr uint16_t kTagGamma = 42240;
constexpr uint16_t kTagInteroperabilityIndex = 1;
constexpr uint16_t kTagInteroperabilityVersion = 2;
constexpr uint16_t kTagRelatedImageWidth = 4097;
constexpr uint16_t kTagRelatedImageLength = 4098;
constexpr uint16_t kTagMPFVersion = 45056;
constexpr uint16_t kTagNumberOfImages = 45057;
constexpr uint16_t kTagMPEntry = 45058;

constexpr int32_t kColorSpaceAdobeRGB = 2;
constexpr int32_t kColorSpaceOther = 3;
// ExifVersion as four hexadecimal digits.
constexpr int32_t kExif221 = 0x0220; // above: 2.21 or later
constexpr int32_t kExif230 = 0x0230;
constexpr uint16_t kUncalibrated = 0xFFFF;

// IFD0 tags of the source that an output never takes over.
constexpr uint16_t kTiffRemoval[] = {254, 513, 514, 529, 530, 531, 330, 46273, 34310, 700, 322, 323, 324, 325, 50341};
constexpr uint16_t kJpegRemoval[] = {254, 256, 257, 258, 259, 262, 273, 277, 278, 279, 284, 513, 514,
                                     530, 532, 33723, 34675, 330, 46273, 34310, 700, 322, 323, 324, 325, 50341};
// Every tag that only DNG defines, of DNG 1.0 to 1.7: a developed image is
// described by none of them (the profile tables of the later versions alone can
// outgrow a JPEG's Exif segment).
constexpr uint16_t kDngRemoval[] = {
    // 1.0 and 1.1
    50706, 50707, 50708, 50709, 50710, 50711, 50712, 50713, 50714, 50715, 50716, 50717, 50718, 50719, 50720, 50721,
    50722, 50723, 50724, 50725, 50726, 50727, 50728, 50729, 50730, 50731, 50732, 50733, 50734, 50735, 50736, 50737,
    50738, 50739, 50740, 50741, 50778, 50779, 50780, 50781, 50827, 50828, 50829, 50830, 50831, 50832, 50833, 50834,
    // 1.2
    50879, 50931, 50932, 50933, 50934, 50935, 50936, 50937, 50938, 50939, 50940, 50941, 50942, 50964, 50965, 50966,
    50967, 50968, 50969, 50970, 50971, 50972, 50973, 50974, 50975, 50981, 50982,
    // 1.3
    51008, 51009, 51022, 51041,
    // 1.4
    51089, 51090, 51091, 51107, 51108, 51109, 51110, 51111, 51112, 51125,
    // 1.5
    51157, 51158, 51159, 51160, 51161, 51162,
    // 1.6 and 1.7
    52525, 52526, 52528, 52529, 52530, 52531, 52532, 52533, 52534, 52535, 52536, 52537, 52538, 52543, 52544, 52547,
    52548, 52550, 52551, 52552, 52553, 52554, 52555};
constexpr uint16_t kIFD1Removal[] = {254, 330};
constexpr uint16_t kTiffExifRemoval[] = {37121, 37122, 40962, 40963, 40965, 41730, 42240};
constexpr uint16_t kJpegExifRemoval[] = {41730, 42240};

template <size_t N>
void DeleteIds(QanZTiffExifIFD* ifd, const uint16_t (&ids)[N])
{
    if (!ifd)
        return;
    for (uint16_t id : ids) {
        while (ifd->DeleteTag(id) == 0) {
        }
    }
}

void DeleteLowIds(QanZTiffExifIFD* ifd)
{
    QanZTiffExifTag tag;
    for (int32_t i = ifd ? ifd->entryCount - 1 : -1; i >= 0; --i) {
        if (ifd->GetTagAt(tag, i) == 0 && tag.tagId >= 1 && tag.tagId <= 253)
            ifd->DeleteTagAt(i);
    }
}

// Tag makers whose results the builders store without looking: a value that
// cannot be allocated leaves a tag of count 0, which Write refuses.
QanZTiffExifTag ShortTag(uint16_t id, int32_t v)
{
    QanZTiffExifTag tag;
    tag.SetSHORT(id, v);
    return tag;
}

QanZTiffExifTag LongTag(uint16_t id, uint32_t v)
{
    QanZTiffExifTag tag;
    tag.SetLONG(id, v);
    return tag;
}

QanZTiffExifTag RationalTag(uint16_t id, const uint32_t* pairs, int32_t n)
{
    QanZBufferQanZTiffExifRational values;
    QanZTiffExifTag tag;
    if (values.Alloc(n, true)) {
        for (int32_t i = 0; i < n; ++i)
            values.GetData()[i] = {pairs[2 * i], pairs[2 * i + 1]};
        tag.SetRATIONAL(id, values);
    }
    return tag;
}

QanZTiffExifTag UndefinedTag(uint16_t id, const void* bytes, int32_t n)
{
    QanZTiffExifTag tag;
    tag.SetUNDEFINED(id, static_cast<const uint8_t*>(bytes), n);
    return tag;
}

QanZTiffExifTag AsciiTag(uint16_t id, const char* text)
{
    QanZTiffExifTag tag;
    tag.SetASCII(id, text);
    return tag;
}

// ExifVersion: the first four characters of the version in "%04x".
QanZTiffExifTag ExifVersionTag(int32_t version)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04x", static_cast<unsigned>(version));
    return UndefinedTag(kTagExifVersion, text, 4);
}

// The source's image width or length (for a JPEG source the frame size); 0 when
// it has none.
int32_t SourceImageSize(QanZTiffExif& model, bool width)
{
    const int32_t v = width ? model.GetImageWidth(0, false) : model.GetImageLength(0, false);
    return v < 0 ? 0 : v;
}

} // namespace

// --- The steps both builders share --------------------------------------------------

namespace {

// The copy with the source's empty tags and IFDs, its foreign IFD0 tags, IFD1's
// sub-IFD link and the sub-IFDs removed. Null when the copy cannot be made.
QanZTiffExif* CommonStart(QanZTiffExif& source, const QanZTiffExif::QanZTiffExifTagList* keep, bool jpeg,
                          bool removeDNGTags)
{
    QanZTiffExif* copy = source.Clone();
    if (!copy)
        return nullptr;
    copy->DeleteAllEmptyTags();
    copy->DeleteAllEmptyExifTags();
    copy->DeleteAllEmptyInteropTags();
    copy->DeleteAllEmptyGPSTags();
    copy->DeleteAllEmptyIFDs();
    QanZTiffExifIFD* ifd0 = copy->GetIFDInternal(0);
    if (keep) {
        copy->KeepListedTags(*keep, 0);
    } else {
        DeleteLowIds(ifd0);
        if (jpeg)
            DeleteIds(ifd0, kJpegRemoval);
        else
            DeleteIds(ifd0, kTiffRemoval);
    }
    if (jpeg || removeDNGTags)
        DeleteIds(ifd0, kDngRemoval);
    DeleteIds(copy->GetIFDInternal(1), kIFD1Removal);
    copy->DeleteAllSubIFDs();
    return copy;
}

// The main IFDs behind IFD0 describe images of the source: IFD1 its thumbnail,
// later ones its other images. The output carries at most a thumbnail in IFD1;
// the others would point into the source file, so they go.
void DropForeignImages(QanZTiffExif& copy)
{
    for (int32_t i = copy.GetIFDCount() - 1; i >= 2; --i)
        copy.DeleteIFD(i);
    if (copy.GetIFDCount() == 2 && !copy.HasThumbnail())
        copy.DeleteIFD(1);
}

void SetResolution(QanZTiffExif& copy, int32_t xResolution, int32_t yResolution)
{
    QanZTiffExifIFD* ifd0 = copy.GetIFDInternal(0);
    if (xResolution < 0 || yResolution < 0) {
        if (ifd0 && ifd0->FindTag(nullptr, QanZTiffExif::kTagXResolution, nullptr) == 0 &&
            ifd0->FindTag(nullptr, QanZTiffExif::kTagYResolution, nullptr) == 0 &&
            ifd0->FindTag(nullptr, QanZTiffExif::kTagResolutionUnit, nullptr) == 0)
            return;
        xResolution = 72;
        yResolution = 72;
    }
    const uint32_t x[2] = {static_cast<uint32_t>(xResolution), 1};
    const uint32_t y[2] = {static_cast<uint32_t>(yResolution), 1};
    copy.SetTag(RationalTag(QanZTiffExif::kTagXResolution, x, 1), 0);
    copy.SetTag(RationalTag(QanZTiffExif::kTagYResolution, y, 1), 0);
    copy.SetTag(ShortTag(QanZTiffExif::kTagResolutionUnit, 2), 0);
}

void SetThumbnailOf(QanZTiffExif& copy, int32_t width, int32_t height, const QanZBufferINT8U* thumbnail, bool jpeg)
{
    if (width == 0 || height == 0) {
        copy.SetThumbnailEnabled(false);
        return;
    }
    if (width < 0 || height < 0 || !thumbnail || !thumbnail->GetData() || thumbnail->GetValidCount() < 1)
        return;
    if (copy.GetIFDCount() < 2)
        copy.InsertIFD(QanZTiffExifIFD(), -1);
    copy.SetThumbnailEnabled(true);
    if (jpeg)
        copy.SetThumbnail(thumbnail, 72, 72);
    else
        copy.SetTiffThumbnail(thumbnail, width, height, 72, 72);
}

void SetAdobeRGBChromaticities(QanZTiffExif& copy, int32_t colorSpaceKind, int32_t exifVersion, bool withYCbCr)
{
    if (colorSpaceKind != kColorSpaceAdobeRGB || exifVersion <= kExif221)
        return;
    static constexpr uint32_t kWhite[] = {313, 1000, 329, 1000};
    static constexpr uint32_t kPrimaries[] = {64, 100, 33, 100, 21, 100, 71, 100, 15, 100, 6, 100};
    static constexpr uint32_t kCoefficients[] = {299, 1000, 587, 1000, 114, 1000};
    copy.SetTag(RationalTag(kTagWhitePoint, kWhite, 2), 0);
    copy.SetTag(RationalTag(kTagPrimaryChromaticities, kPrimaries, 6), 0);
    if (withYCbCr)
        copy.SetTag(RationalTag(QanZTiffExif::kTagYCbCrCoefficients, kCoefficients, 3), 0);
}

// ISO speeds above 65535 need the Exif 2.3 sensitivity tags.
void SetHighISO(QanZTiffExif& copy, int32_t exifVersion)
{
    if (exifVersion < kExif230)
        return;
    const int32_t iso = copy.GetISO();
    if (iso <= 65535)
        return;
    uint16_t type = copy.GetSensitivityType();
    if (type == 0) {
        copy.SetExifTag(ShortTag(kTagSensitivityType, 1), 0);
        type = 1;
    }
    copy.SetISO(static_cast<uint32_t>(iso), type);
}

} // namespace

// --- TIFF ----------------------------------------------------------------------------

QanZTiffExif* QanZTiffExif::MakeUpForTiff(int32_t width, int32_t height, int32_t bitsPerSample,
                                          int32_t samplesPerPixel, const uint16_t* blackLevel,
                                          const uint16_t* whiteLevel, int32_t xResolution, int32_t yResolution,
                                          int32_t thumbnailWidth, int32_t thumbnailHeight,
                                          const QanZBufferINT8U* thumbnail, bool thumbnailJpeg, bool exifMode,
                                          int32_t colorSpaceKind, int32_t exifVersion, bool removeDNGTags,
                                          const QanZTiffExifTagList* keep)
{
    std::unique_ptr<QanZTiffExif> copy(CommonStart(*this, keep, false, removeDNGTags));
    if (!copy)
        return nullptr;
    if (width < 0)
        width = SourceImageSize(*this, true);
    if (height < 0)
        height = SourceImageSize(*this, false);

    QanZTiffExifIFD* ifd0 = copy->GetIFDInternal(0);
    int32_t bits = bitsPerSample;
    if (bits < 0) {
        bits = ifd0 ? ifd0->GetBitsPerSample() : INT_MIN;
        if (bits == INT_MIN)
            bits = 8;
    }
    int32_t samples = samplesPerPixel;
    if (samples < 0) {
        samples = ifd0 ? ifd0->GetSamplesPerPixel() : INT_MIN;
        if (samples == INT_MIN)
            samples = 3;
    }
    // The largest sample value of the depth.
    const uint32_t maxSample = bits >= 0 && bits < 16 ? (1u << bits) - 1 : 65535u;

    // Strips: one per row, the rows back to back behind the structure.
    const int64_t rowBytes = (static_cast<int64_t>(width) * bits * samples + 7) / 8;
    QanZBufferINT32U offsets;
    QanZBufferINT32U counts;
    QanZBufferINT16U bitsValues;
    if (height < 1 || samples < 1 || samples > 65535 || bits < 1 || bits > 65535 || rowBytes < 0 ||
        rowBytes > UINT32_MAX || rowBytes * height > UINT32_MAX || !offsets.Alloc(height, true) ||
        !counts.Alloc(height, true) || !bitsValues.Alloc(samples, true))
        return nullptr;
    for (int32_t i = 0; i < height; ++i) {
        offsets.GetData()[i] = 0;
        counts.GetData()[i] = static_cast<uint32_t>(rowBytes);
    }
    for (int32_t i = 0; i < samples; ++i)
        bitsValues.GetData()[i] = static_cast<uint16_t>(bits);

    copy->SetMagicNumber(42);
    copy->SetTiff(true);
    if (copy->GetIFDCount() < 1)
        copy->InsertIFD(QanZTiffExifIFD(), -1);
    QanZTiffExifTag tag;
    copy->SetTag(LongTag(kTagImageWidth, static_cast<uint32_t>(width)), 0);
    copy->SetTag(LongTag(kTagImageLength, static_cast<uint32_t>(height)), 0);
    tag.SetSHORT(kTagBitsPerSample, bitsValues);
    copy->SetTag(tag, 0);
    copy->SetTag(ShortTag(kTagCompression, 1), 0);
    copy->SetTag(ShortTag(kTagPhotometricInterpretation, samples == 1 ? 1 : 2), 0);
    QanZTiffExifTag strips;
    strips.SetLONG(kTagStripOffsets, offsets);
    copy->SetTag(strips, 0);
    copy->AddTag(ShortTag(kTagOrientation, 1), 0);
    copy->SetTag(ShortTag(kTagSamplesPerPixel, samples), 0);
    copy->SetTag(LongTag(kTagRowsPerStrip, 1), 0);
    QanZTiffExifTag stripCounts;
    stripCounts.SetLONG(kTagStripByteCounts, counts);
    copy->SetTag(stripCounts, 0);
    copy->SetTag(ShortTag(kTagPlanarConfiguration, 1), 0);

    // Levels arrive blue, green, red; the tags list red, green, blue.
    auto allEqual = [](const uint16_t* v, uint32_t x) { return v[0] == x && v[1] == x && v[2] == x; };
    if (!exifMode) {
        if (blackLevel && !allEqual(blackLevel, 0) && samples == 3) {
            const uint16_t values[3] = {blackLevel[2], blackLevel[1], blackLevel[0]};
            tag.SetSHORT(kTagMinSampleValue, values, 3);
            copy->SetTag(tag, 0);
        } else {
            copy->DeleteTag(0, kTagMinSampleValue);
        }
        if (whiteLevel && !allEqual(whiteLevel, maxSample) && samples == 3) {
            const uint16_t values[3] = {whiteLevel[2], whiteLevel[1], whiteLevel[0]};
            tag.SetSHORT(kTagMaxSampleValue, values, 3);
            copy->SetTag(tag, 0);
        } else {
            copy->DeleteTag(0, kTagMaxSampleValue);
        }
        copy->DeleteTag(0, kTagReferenceBlackWhite);
    } else {
        copy->DeleteTag(0, kTagMinSampleValue);
        copy->DeleteTag(0, kTagMaxSampleValue);
        if (samples == 3 && blackLevel && whiteLevel &&
            (!allEqual(blackLevel, 0) || !allEqual(whiteLevel, maxSample))) {
            const uint32_t values[6] = {blackLevel[2], whiteLevel[2], blackLevel[1],
                                        whiteLevel[1], blackLevel[0], whiteLevel[0]};
            tag.SetLONG(kTagReferenceBlackWhite, values, 6);
            copy->SetTag(tag, 0);
        } else {
            copy->DeleteTag(0, kTagReferenceBlackWhite);
        }
    }

    SetResolution(*copy, xResolution, yResolution);
    SetThumbnailOf(*copy, thumbnailWidth, thumbnailHeight, thumbnail, thumbnailJpeg);
    SetAdobeRGBChromaticities(*copy, colorSpaceKind, exifVersion, false);

    if (exifMode) {
        if (copy->GetExifIFDCount() < 1)
            copy->InsertExifIFD(QanZTiffExifIFD(), -1);
        DeleteIds(copy->GetExifIFDInternal(0), kTiffExifRemoval);
        copy->DeleteAllInteropIFDs();
        copy->SetExifTag(ExifVersionTag(exifVersion), 0);
        copy->SetExifTag(UndefinedTag(kTagFlashpixVersion, "0100", 4), 0);
        const bool uncalibrated = colorSpaceKind == kColorSpaceAdobeRGB || colorSpaceKind == kColorSpaceOther;
        copy->SetExifTag(ShortTag(kTagColorSpace, uncalibrated ? kUncalibrated : 1), 0);
        if (colorSpaceKind == kColorSpaceAdobeRGB && exifVersion > kExif221) {
            static constexpr uint32_t kGamma[] = {22, 10};
            copy->SetExifTag(RationalTag(kTagGamma, kGamma, 1), 0);
        }
    }
    copy->DeleteAllInteropIFDs();
    DropForeignImages(*copy);
    // Before the size of the structure is taken: the sensitivity tags it may
    // add are part of it.
    SetHighISO(*copy, exifVersion);

    // The rows follow the structure without gaps.
    const int32_t structure = copy->PrepareLinkTags();
    if (structure < 0)
        return copy.release();
    uint32_t at = static_cast<uint32_t>(structure);
    if (static_cast<int64_t>(structure) + rowBytes * height > UINT32_MAX)
        return nullptr;
    for (int32_t i = 0; i < height; ++i) {
        offsets.GetData()[i] = at;
        at += counts.GetData()[i];
    }
    strips.SetLONG(kTagStripOffsets, offsets);
    copy->SetTag(strips, 0);
    return copy.release();
}

// --- JPEG ----------------------------------------------------------------------------

QanZTiffExif* QanZTiffExif::MakeUpForJpeg(int32_t width, int32_t height, int32_t xResolution, int32_t yResolution,
                                          int32_t thumbnailWidth, int32_t thumbnailHeight,
                                          const QanZBufferINT8U* thumbnail, bool thumbnailJpeg, bool exifMode,
                                          int32_t colorSpaceKind, int32_t yCbCrPositioning, int32_t exifVersion,
                                          const QanZTiffExifTagList* keep)
{
    QanZTiffExif* copy = CommonStart(*this, keep, true, true);
    if (!copy)
        return nullptr;
    if (width < 0)
        width = SourceImageSize(*this, true);
    if (height < 0)
        height = SourceImageSize(*this, false);

    copy->SetMagicNumber(42);
    copy->SetTiff(false);
    if (copy->GetIFDCount() < 1)
        copy->InsertIFD(QanZTiffExifIFD(), -1);
    copy->AddTag(ShortTag(kTagOrientation, 1), 0);
    copy->AddTag(AsciiTag(kTagMake, " "), 0);
    copy->AddTag(AsciiTag(kTagModel, " "), 0);

    SetResolution(*copy, xResolution, yResolution);
    copy->SetTag(ShortTag(kTagYCbCrPositioning, yCbCrPositioning), 0);
    SetThumbnailOf(*copy, thumbnailWidth, thumbnailHeight, thumbnail, thumbnailJpeg);
    SetAdobeRGBChromaticities(*copy, colorSpaceKind, exifVersion, true);

    if (exifMode) {
        if (copy->GetExifIFDCount() < 1)
            copy->InsertExifIFD(QanZTiffExifIFD(), -1);
        DeleteIds(copy->GetExifIFDInternal(0), kJpegExifRemoval);
        QanZTiffExifTag now;
        now.SetCurrentDateTime(kTagDateTimeOriginal);
        copy->AddExifTag(now, 0);
        now.SetCurrentDateTime(kTagDateTimeDigitized);
        copy->AddExifTag(now, 0);
        copy->SetExifTag(ExifVersionTag(exifVersion), 0);
        copy->SetExifTag(UndefinedTag(kTagFlashpixVersion, "0100", 4), 0);
        static constexpr uint8_t kComponents[4] = {1, 2, 3, 0}; // Y, Cb, Cr
        copy->SetExifTag(UndefinedTag(kTagComponentsConfiguration, kComponents, 4), 0);
        copy->SetExifTag(LongTag(kTagPixelXDimension, static_cast<uint32_t>(width)), 0);
        copy->SetExifTag(LongTag(kTagPixelYDimension, static_cast<uint32_t>(height)), 0);
        QanZTiffExifIFD* sourceInterop = GetInteropIFDInternal(0);
        if (sourceInterop && sourceInterop->FindTag(nullptr, kTagRelatedImageWidth, nullptr) == 0) {
            copy->SetInteropTag(ShortTag(kTagRelatedImageWidth, width & 0xFFFF), 0);
            copy->SetInteropTag(ShortTag(kTagRelatedImageLength, height & 0xFFFF), 0);
        }
        auto setInterop = [&copy](const char* index) {
            if (copy->GetInteropIFDCount() < 1)
                copy->InsertInteroperabilityIFD(QanZTiffExifIFD(), -1);
            copy->SetInteropTag(AsciiTag(kTagInteroperabilityIndex, index), 0);
            copy->SetInteropTag(UndefinedTag(kTagInteroperabilityVersion, "0100", 4), 0);
        };
        if (colorSpaceKind == kColorSpaceAdobeRGB) {
            copy->SetExifTag(ShortTag(kTagColorSpace, kUncalibrated), 0);
            if (exifVersion <= kExif221) {
                copy->DeleteAllInteropIFDs();
            } else {
                static constexpr uint32_t kGamma[] = {22, 10};
                copy->SetExifTag(RationalTag(kTagGamma, kGamma, 1), 0);
                setInterop("R03");
            }
        } else if (colorSpaceKind == kColorSpaceOther) {
            copy->SetExifTag(ShortTag(kTagColorSpace, kUncalibrated), 0);
            copy->DeleteAllInteropIFDs();
        } else {
            copy->SetExifTag(ShortTag(kTagColorSpace, 1), 0);
            setInterop("R98");
        }
    }
    DropForeignImages(*copy);
    SetHighISO(*copy, exifVersion);
    return copy;
}

// --- Multi-Picture index ----------------------------------------------------------------

int16_t QanZTiffExif::MakeUpMPF(int32_t n, uint32_t size1, uint32_t size2, uint32_t offset2)
{
    if (n < 0 || n > 2)
        return -1;
    // The entries: attribute, size, offset, two dependent entry numbers; every
    // field in the model's byte order, the order of the written MPF structure.
    struct Entry {
        uint32_t attribute;
        uint32_t size;
        uint32_t offset;
        uint16_t dependent1;
        uint16_t dependent2;
    };
    Entry entries[2];
    int32_t count = 0;
    if (n == 0) {
        entries[count++] = {0x20030000u, size1, 0, 0, 0}; // representative, baseline MP primary
    } else {
        entries[count++] = {0xA0030000u, size1, 0, 2, 0}; // dependent parent of entry 2
        // Dependent child: a large thumbnail of VGA (1) or full-HD (2) class.
        entries[count++] = {n == 1 ? 0x40010001u : 0x40010002u, size2, offset2, 0, 0};
    }
    uint8_t bytes[32];
    for (int32_t i = 0; i < count; ++i) {
        uint8_t* e = bytes + 16 * i;
        SetINT32U(e, entries[i].attribute, m_bBigEndian);
        SetINT32U(e + 4, entries[i].size, m_bBigEndian);
        SetINT32U(e + 8, entries[i].offset, m_bBigEndian);
        SetINT16U(e + 12, entries[i].dependent1, m_bBigEndian);
        SetINT16U(e + 14, entries[i].dependent2, m_bBigEndian);
    }
    QanZTiffExifTag version;
    QanZTiffExifTag images;
    QanZTiffExifTag mpEntry;
    if (version.SetUNDEFINED(kTagMPFVersion, reinterpret_cast<const uint8_t*>("0100"), 4) != 0 ||
        images.SetLONG(kTagNumberOfImages, static_cast<uint32_t>(count)) != 0 ||
        mpEntry.SetUNDEFINED(kTagMPEntry, bytes, 16 * count) != 0)
        return -1;
    DeleteAll();
    QanZTiffExifIFD ifd;
    if (ifd.InsertTag(version, -2, -1) != 0 || ifd.InsertTag(images, -2, -1) != 0 ||
        ifd.InsertTag(mpEntry, -2, -1) != 0)
        return -1;
    return InsertIFD(ifd, 0);
}
