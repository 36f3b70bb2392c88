// The metadata model as text for diagnosis: one line per tag, framed by lines on
// the header, the IFD lists, an XML packet, the thumbnail and the IPTC record;
// and that text written into a file.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qany/storage/QanZStorageFile.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"

namespace {

// Names of the TIFF, Exif, DNG and Interoperability tags; the first record with a
// number wins.
const QanZTiffExifTagName kStandardTagNames[] = {
    {254, "NewSubFileType"},
    {256, "ImageWidth"},
    {257, "ImageHeight"},
    {258, "BitsPerSample"},
    {259, "Compression"},
    {262, "PhotometricInterpretation"},
    {270, "ImageDescription"},
    {271, "Make"},
    {272, "Model"},
    {273, "StripOffsets"},
    {274, "Orientation"},
    {277, "SamplesPerPixel"},
    {278, "RowsPerStrip"},
    {279, "StripByteCounts"},
    {280, "MinSampleValue"},
    {281, "MaxSampleValue"},
    {282, "XResolution"},
    {283, "YResolution"},
    {284, "PlanarConfiguration"},
    {296, "ResolutionUnit"},
    {301, "TransferFunction"},
    {305, "Software"},
    {306, "DateTime"},
    {315, "Artist"},
    {317, "Predictor"},
    {318, "WhitePoint"},
    {319, "PrimaryChromaticities"},
    {322, "TileWidth"},
    {323, "TileLength"},
    {324, "TileOffsets"},
    {325, "TileByteCounts"},
    {330, "SubIFDOffset"},
    {513, "JPEGInterchangeFormat"},
    {514, "JPEGInterchangeFormatLength"},
    {529, "YCbCrCoefficients"},
    {530, "YCbCrSubSampling"},
    {531, "YCbCrPositioning"},
    {532, "ReferenceBlackWhite"},
    {700, "XML MetaData"},
    {33723, "IPTC IIM"},
    {34310, "Leaf MakerNote"},
    {34665, "ExifIFDPointer"},
    {34675, "ICCProfile"},
    {34853, "GPSIFDPointer"},
    {50341, "PIM"},
    {33421, "CFARepeatPatternDim"},
    {33422, "CFAPattern"},
    {34857, "Interlace"},
    {37390, "FocalPlaneXResolution"},
    {37391, "FocalPlaneYResolution"},
    {37392, "FocalPlaneResolutionUnit"},
    {37397, "ExposureIndex"},
    {37398, "TIFF/EP StandardID"},
    {37399, "SensingMethod"},
    {50706, "DNG Version"},
    {50707, "DNG Backward Version"},
    {50708, "Unique Camera Model"},
    {50709, "Localized Camera Model"},
    {50710, "CFA Plane Color"},
    {50711, "CFA Layout"},
    {50712, "Linearization Table"},
    {50713, "Black Level Repeat Dim"},
    {50714, "Black Level"},
    {50715, "Black Level Delta H"},
    {50716, "Black Level Delta V"},
    {50717, "White Level"},
    {50718, "Default Scale"},
    {50780, "Best Quality Scale"},
    {50719, "Default Crop Origin"},
    {50720, "Default Crop Size"},
    {50778, "Default Calibration Illuminant 1"},
    {50779, "Default Calibration Illuminant 2"},
    {50721, "Color Matrix 1"},
    {50722, "Color Matrix 2"},
    {50723, "Camera Calibration 1"},
    {50724, "Camera Calibration 2"},
    {50725, "Reduction Matrix 1"},
    {50726, "Reduction Matrix 2"},
    {50727, "Analog Balance"},
    {50728, "As Shot Neutral"},
    {50729, "As Shot White XY"},
    {50730, "Baseline Exposure"},
    {50731, "Baseline Noise"},
    {50732, "Baseline Sharpness"},
    {50733, "Bayer Green Split"},
    {50734, "Linear Responce Limit"},
    {50735, "Camera Serial No"},
    {50736, "Lens Info"},
    {50737, "Chroma Blur Radius"},
    {50738, "Anti Alias Strength"},
    {50740, "DNG Private Data"},
    {50741, "Maker Note Safety"},
    {50739, "Shadow Scale"},
    {50781, "Raw Data Unique ID"},
    {50827, "Original Raw File Name"},
    {50828, "Original Raw File Data"},
    {50829, "Active Area"},
    {50830, "Masked Areas"},
    {50831, "As Shot ICC Profile"},
    {50832, "As Shot Pre Profile Matrix"},
    {50833, "Current ICC Profile"},
    {50834, "Current Pre Profile Matrix"},
    {51008, "Opcode List 1"},
    {51009, "Opcode List 2"},
    {51022, "Opcode List 3"},
    {51043, "TimeCodes"},
    {51044, "FrameRate"},
    {33432, "CopyRight"},
    {33434, "ExposureTime"},
    {33437, "FNumber"},
    {34850, "ExposureProgram"},
    {34852, "SpectralSensitivity"},
    {34855, "ISOSpeedRatings"},
    {34856, "OECF"},
    {36864, "ExifVersion"},
    {36867, "DateTimeOriginal"},
    {36868, "DateTimeDigitized"},
    {37121, "ComponentsConfiguration"},
    {37122, "CompressedBitsPerPixel"},
    {37377, "ShutterSpeedValue"},
    {37378, "ApertureValue"},
    {37379, "BrightnessValue"},
    {37380, "ExposureBiasValue"},
    {37381, "MaxApertureValue"},
    {37382, "SubjectDistance"},
    {37383, "MeteringMode"},
    {37384, "LightSource"},
    {37385, "Flash"},
    {37386, "FocalLength"},
    {37396, "SubjectArea"},
    {37500, "MakerNote"},
    {37510, "UserComment"},
    {37520, "SubSecTime"},
    {37521, "SubSecTimeOriginal"},
    {37522, "SubSecTimeDigitized"},
    {40960, "FlashPixVersion"},
    {40961, "ColorSpace"},
    {40962, "PixelXDimension"},
    {40963, "PixelYDimension"},
    {40964, "RelatedSoundFile"},
    {40965, "InterOperabilityIFDPointer"},
    {41483, "FlashEnergy"},
    {41484, "SpatialFrequencyResponse"},
    {41486, "FocalPlaneXResolution"},
    {41487, "FocalPlaneYResolution"},
    {41488, "FocalPlaneResolutionUnit"},
    {41492, "SubjectLocation"},
    {41493, "ExposureIndex"},
    {41495, "SensingMethod"},
    {41728, "FileSource"},
    {41729, "SceneType"},
    {41730, "CFAPattern"},
    {41985, "CustomRendered"},
    {41986, "ExposureMode"},
    {41987, "WhiteBalance"},
    {41988, "DigitalZoomRatio"},
    {41989, "FocalLength35mm"},
    {41990, "SceneCaptureType"},
    {41991, "GainControl"},
    {41992, "Contrast"},
    {41993, "Saturation"},
    {41994, "Sharpness"},
    {41995, "DeviceSettingDescription"},
    {41996, "SubjectDistanceRange"},
    {42016, "ImageUniqueID"},
    {42035, "LensMake"},
    {42036, "LensModel"},
    {42240, "Gamma"},
    {1, "InteroperabilityIndex"},
    {2, "InteroperabilityVersion"},
    {4096, "RelatedImageFileFormat"},
    {4097, "RelatedImageWidth"},
    {4098, "RelatedImageLength"},
    {0, ""},
};

// The name of a tag in a table ending with number 0 (whose own name answers 0),
// or null.
const char* FindName(const QanZTiffExifTagName* table, uint16_t id)
{
    for (const QanZTiffExifTagName* record = table; record; ++record) {
        if (record->tagNumber == id)
            return record->name ? record->name : "";
        if (record->tagNumber == 0)
            break;
    }
    return nullptr;
}

// XMLPacket of IFD 0: an XMP packet carried as a TIFF tag.
constexpr uint16_t kTagXMLPacket = 700;

// Values shown before a list is cut, and the longest short hexadecimal list.
constexpr uint32_t kShownValues = 10;
constexpr uint32_t kLongListLimit = 4096;

// A byte outside the printable ASCII range in an UNDEFINED value: the halfwidth
// middle dot.
constexpr const char* kUnprintableMark = "\xEF\xBD\xA5";

const char* TypeLabel(int32_t type)
{
    switch (type) {
    case QanZTiffExifTypeDefine::kTypeBYTE:
        return "BYTE[%d] = ";
    case QanZTiffExifTypeDefine::kTypeASCII:
        return "ASCII[%d] = ";
    case QanZTiffExifTypeDefine::kTypeSHORT:
        return "SHORT[%d] = ";
    case QanZTiffExifTypeDefine::kTypeLONG:
        return "LONG[%d] = ";
    case QanZTiffExifTypeDefine::kTypeRATIONAL:
        return "RATIONAL[%d] =";
    case QanZTiffExifTypeDefine::kTypeSBYTE:
        return "SBYTE[%d] = ";
    case QanZTiffExifTypeDefine::kTypeUNDEFINED:
        return "UNDEFINED[%d] = ";
    case QanZTiffExifTypeDefine::kTypeSSHORT:
        return "SSHORT[%d] = ";
    case QanZTiffExifTypeDefine::kTypeSLONG:
        return "SLONG[%d] = ";
    case QanZTiffExifTypeDefine::kTypeSRATIONAL:
        return "SRATIONAL[%d] =";
    case QanZTiffExifTypeDefine::kTypeFLOAT:
        return "FLOAT[%d] =";
    case QanZTiffExifTypeDefine::kTypeDOUBLE:
        return "DOUBLE[%d] =";
    case QanZTiffExifTypeDefine::kTypeIFD:
        return "IFD[%d] = ";
    default:
        return nullptr;
    }
}

// Appends one formatted item.
void AppendFormat(QanZString& line, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AppendFormat(QanZString& line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    QanZString item;
    item.FormatV(format, args);
    va_end(args);
    line += item;
}

// Appends one formatted item to a text that is copied into the line once: a
// list of thousands of values would otherwise copy the line per value.
void AppendFormat(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AppendFormat(std::string& text, const char* format, ...)
{
    char item[64];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(item, sizeof item, format, args);
    va_end(args);
    if (n > 0)
        text.append(item, static_cast<size_t>(std::min<int>(n, static_cast<int>(sizeof item) - 1)));
}

// Value i of the tag in native order; the caller keeps i below the held count.
template <class T>
T ValueAt(const QanZTiffExifTag& tag, uint32_t i)
{
    T v;
    std::memcpy(&v, tag.value.GetData() + static_cast<size_t>(i) * sizeof(T), sizeof(T));
    return v;
}

double Quotient(double numerator, double denominator)
{
    return denominator == 0.0 ? 0.0 : numerator / denominator;
}

// The line sink of DumpToFile: each text's bytes go to the storage; the first
// error stays.
struct FileSink {
    QanZStorage* storage;
    int16_t error;
};

const char* WriteToFile(const char* text, void* user)
{
    auto* sink = static_cast<FileSink*>(user);
    if (!text || sink->error != 0)
        return text;
    const int32_t length = QanZString::StrLen(text);
    if (length > 0)
        sink->error = sink->storage->WriteBytes(text, length);
    return text;
}

} // namespace

int16_t QanZTiffExifTag::Dump(QanZString& line, const QanZTiffExifTagName* table) const
{
    line.Format("(%5u)[0x%08x] ", static_cast<unsigned>(tagId), static_cast<unsigned>(valueOffset));
    const char* name = table ? FindName(table, tagId) : nullptr;
    if (!name)
        name = FindName(kStandardTagNames, tagId);
    line += name ? name : "UNKNOWN";
    line += ":";

    const char* label = TypeLabel(type);
    if (!label) {
        line += "UNKNOWN\n";
        return 0;
    }
    AppendFormat(line, label, static_cast<int32_t>(count));
    if (!HasData()) {
        line += "No Data\n";
        return 0;
    }
    if (type == kTypeASCII) {
        // The count bytes taken as a text: it ends at the first NUL.
        const size_t held = static_cast<size_t>(value.GetCount());
        const size_t n = count < held ? count : held;
        const char* p = reinterpret_cast<const char*>(value.GetData());
        std::string text(p, n);
        AppendFormat(line, "\"%s\"\n", text.c_str());
        return 0;
    }

    // Never more values than the buffer holds.
    const int32_t size = GetTypeSize(type);
    const uint32_t held = static_cast<uint32_t>(value.GetCount() / size);
    const uint32_t available = count < held ? count : held;
    const bool longList = count > kShownValues;
    const bool hasShortForm = type != kTypeRATIONAL && type != kTypeSRATIONAL && type != kTypeFLOAT &&
                              type != kTypeDOUBLE && type != kTypeIFD;
    const bool shortForm = longList && hasShortForm;
    const uint32_t limit = shortForm ? kLongListLimit : kShownValues;
    const uint32_t items = available < limit ? available : limit;
    std::string text;
    for (uint32_t i = 0; i < items; ++i) {
        switch (type) {
        case kTypeBYTE: {
            const unsigned v = ValueAt<uint8_t>(*this, i);
            shortForm ? AppendFormat(text, " %02x", v) : AppendFormat(text, " 0x%02x(%3u)", v, v);
            break;
        }
        case kTypeSHORT: {
            const unsigned v = ValueAt<uint16_t>(*this, i);
            shortForm ? AppendFormat(text, " %04x", v) : AppendFormat(text, " 0x%04x(%5u)", v, v);
            break;
        }
        case kTypeLONG: {
            const unsigned v = ValueAt<uint32_t>(*this, i);
            shortForm ? AppendFormat(text, " %08x", v) : AppendFormat(text, " 0x%08x(%10u)", v, v);
            break;
        }
        case kTypeIFD: {
            const unsigned v = ValueAt<uint32_t>(*this, i);
            AppendFormat(text, " 0x%08x(%10u)", v, v);
            break;
        }
        case kTypeRATIONAL: {
            const QanZTiffExifRational r = ValueAt<QanZTiffExifRational>(*this, i);
            AppendFormat(text, " %u/%u(%10.4f)", static_cast<unsigned>(r.numerator),
                         static_cast<unsigned>(r.denominator), Quotient(r.numerator, r.denominator));
            break;
        }
        case kTypeSBYTE: {
            // Sign-extended to 32 bits in both forms.
            const int32_t v = ValueAt<int8_t>(*this, i);
            const unsigned bits = static_cast<uint32_t>(v);
            shortForm ? AppendFormat(text, " %02x", bits) : AppendFormat(text, " 0x%02x(%4d)", bits, v);
            break;
        }
        case kTypeUNDEFINED: {
            const unsigned v = ValueAt<uint8_t>(*this, i);
            if (shortForm)
                AppendFormat(text, " %02x", v);
            else if (v >= 0x20 && v <= 0x7E)
                AppendFormat(text, " 0x%02x'%c'", v, static_cast<char>(v));
            else
                AppendFormat(text, " 0x%02x'%s'", v, kUnprintableMark);
            break;
        }
        case kTypeSSHORT: {
            const int32_t v = ValueAt<int16_t>(*this, i);
            const unsigned bits = static_cast<uint32_t>(v);
            shortForm ? AppendFormat(text, " %04x", bits) : AppendFormat(text, " 0x%04x(%6d)", bits, v);
            break;
        }
        case kTypeSLONG: {
            const int32_t v = ValueAt<int32_t>(*this, i);
            const unsigned bits = static_cast<uint32_t>(v);
            shortForm ? AppendFormat(text, " %08x", bits) : AppendFormat(text, " 0x%08x(%11d)", bits, v);
            break;
        }
        case kTypeSRATIONAL: {
            const QanZTiffExifSrational r = ValueAt<QanZTiffExifSrational>(*this, i);
            AppendFormat(text, " %d/%d(%10.4f)", r.numerator, r.denominator, Quotient(r.numerator, r.denominator));
            break;
        }
        case kTypeFLOAT:
            AppendFormat(text, " %10.4f", static_cast<double>(ValueAt<float>(*this, i)));
            break;
        case kTypeDOUBLE:
            AppendFormat(text, " %10.4f", ValueAt<double>(*this, i));
            break;
        default:
            break;
        }
    }
    text += "\n";
    line += text.c_str();
    return 0;
}

int16_t QanZTiffExif::Dump(QanZTiffExifMessageFunc callback, void* user)
{
    if (QanZTiffExif* makerNoteObject = m_MakerNoteObject.Get())
        return makerNoteObject->Dump(callback, user);

    const auto* names = static_cast<const QanZTiffExifTagName*>(m_pUserData);
    QanZString line;
    auto emit = [&](const QanZString& text) { CallMessageFunc(text.GetText(), callback, user); };
    auto emitFormat = [&](const char* format, auto... args) {
        line.Format(format, args...);
        emit(line);
    };

    emitFormat("ObjectType = %s\n", GetKindName());
    emit(QanZString(IsBigEndian() ? "Endean = Big\n" : "Endean = Little\n"));
    emit(QanZString(IsTiff() ? "JPEGorTIFF = TIFF\n" : "JPEGorTIFF = JPEG\n"));
    emitFormat("MagicNumber = %04x\n", static_cast<unsigned>(m_nMagicNumber));
    emitFormat("TIFF Header Offset = %08x\n", static_cast<unsigned>(GetTiffHeaderOffset()));

    // The tag lines of one list: a count line per IFD, then its tags.
    QanZTiffExifTag tag;
    auto dumpList = [&](int32_t listKind, const char* ifdLine) {
        for (int32_t n = 0; n < IFDCountOf(listKind); ++n) {
            const int32_t tags = TagCountOf(listKind, n);
            emitFormat(ifdLine, n, tags);
            for (int32_t i = 0; i < tags; ++i) {
                if (GetTagAtOf(listKind, tag, n, i) != 0)
                    break;
                tag.Dump(line, names);
                emit(line);
            }
        }
    };

    emitFormat("IFD Count = %d\n", GetIFDCount());
    dumpList(kListMain, "%dth IFD (Tag Count = %d)\n");

    if (GetTag(&tag, 0, kTagXMLPacket, nullptr) == 0 && tag.type == kTypeBYTE && tag.HasData()) {
        emit(QanZString("\n<<<XML MetaData>>> --  Start of XML MetaData  ------------------------\n"));
        const int32_t held = tag.value.GetCount();
        const int32_t n = tag.count < static_cast<uint32_t>(held) ? static_cast<int32_t>(tag.count) : held;
        emit(QanZString(reinterpret_cast<const char*>(tag.value.GetData()), n));
        // An ideographic space follows the second "--".
        emit(QanZString("\n<<<XML MetaData>>> --　End of XML MetaData  --------------------------\n\n"));
    }

    emitFormat(m_bHasExifIFD ? "ExifIFD Count = %d\n" : "ExifIFD(Self-Created Data) Count = %d\n",
               GetExifIFDCount());
    dumpList(kListExif, "%dth Exif IFD (Tag Count = %d)\n");
    emitFormat("InteroperabilityIFD Count = %d\n", GetInteropIFDCount());
    dumpList(kListInterop, "%dth Interoperability IFD (Tag Count = %d)\n");
    emitFormat("SubIFD Count = %d\n", GetSubIFDCount());
    dumpList(kListSub, "%dth Sub IFD (Tag Count = %d)\n");

    const int32_t thumbnailBytes = m_Thumbnail.GetCount();
    if (thumbnailBytes < 1)
        emit(QanZString(m_bThumbnailEnabled ? "IFD1 Image is not exist\n"
                                            : "IFD1 Image is not exist (may be not read)\n"));
    else if (m_bThumbnailJpeg)
        emitFormat("IFD1 Image is JPEG (%d Bytes[Encoded Bytes])\n", thumbnailBytes);
    else
        emitFormat("IFD1 Image is UNCOMPRESSED (%d Bytes[%d x %d pixels])\n", thumbnailBytes, m_nThumbnailWidth,
                   m_nThumbnailHeight);
    emit(QanZString(m_pIptc ? "IPTC info is exist\n" : "IPTC info is not exist\n"));
    return 0;
}

int16_t QanZTiffExif::DumpToFile(const char* path)
{
    QanZObjContainer<QanZStorage> holder;
    QanZStorageFile* file = QanZCreateStorageFile(path);
    if (!file)
        return -1;
    holder.Set(file, sizeof(QanZStorageFile));
    // The text goes to a file beside the path, which Close renames into place.
    int16_t code = file->CreateOpen(QanZFile4html::kModeWrite);
    if (code != 0)
        return code;
    FileSink sink{file, 0};
    const int16_t result = Dump(WriteToFile, &sink);
    if (sink.error != 0) {
        // Closing after a failed write keeps the file as it was.
        file->Close();
        return sink.error;
    }
    code = file->Close();
    return code != 0 ? code : result;
}
