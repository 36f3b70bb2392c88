// The maker's metadata model: construction, recognition of the maker-note
// header, reading from files, DNG private data and JPEG APP7 segments, the RAW
// file checks and the tag helpers the decoders share.
#include "qanbasiclibs/qanz/makernote/QanZTiffExifTorvex.h"
#include "qanbasiclibs/qanz/makernote/QanZTiffExifTorvexData.h"

#include <climits>
#include <cstring>

#include "qanbasiclibs/qanz/colour/QanZColorProfile.h"
#include "qanbasiclibs/qanz/math/QanZCnvPolyLine.h"
#include "qanbasiclibs/qany/storage/QanZStorage.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"

using namespace QanZTiffExifTorvexData;

namespace {

constexpr uint8_t kShortSignature[4] = {'K', 'V', 'T', 0};
constexpr uint8_t kLongSignature[8] = {'T', 'O', 'R', 'V', 'E', 'X', ' ', 0};
constexpr uint8_t kPartnerSignature[8] = {'S', 'A', 'M', 'S', 'U', 'N', 'G', 0};
constexpr uint8_t kPartnerMisspelt[8] = {'S', 'A', 'M', 'A', 'U', 'N', 'G', 0};
// The version "0100" of the 20-byte partner header, as a 32-bit value in the
// order of its TIFF signature.
constexpr uint32_t kPartnerLongVersion = 0x30313030;

constexpr uint16_t kTagToneTable = 1026;

// Names that dumps print for the maker-note tags; the spelling is the cameras'.
const QanZTiffExifTagName kTagNames[] = {
    {2, "EmbeddingImageXYSize"},
    {3, "EmbeddingImageCodeSize"},
    {4, "EmbeddingImageOffset"},
    {5, "RU DiradOZedad"},
    {6, "Image Make YMD"},
    {7, "Image Make HMS"},
    {8, "ImagQuality"},
    {9, "ImageResolution"},
    {10, "ColorMode"},
    {11, "TakeModeKind"},
    {12, "StrobeSetting"},
    {13, "AF Setting"},
    {14, "AF Area"},
    {18, "ExposureTime"},
    {19, "FNumber"},
    {20, "ISO SpeedRatings"},
    {22, "ExposureBiasValue"},
    {23, "MeteringMode"},
    {24, "Bracket"},
    {25, "UserSet Light"},
    {29, "FocusDistance"},
    {31, "Saturation"},
    {32, "Contrast"},
    {33, "Sharpness"},
    {51, "ExposureSetting"},
    {52, "DriveSetting"},
    {53, "SensorSize"},
    {55, "ColorSpaceUserSelect"},
    {56, "RawValidImageTopLeft"},
    {57, "RawValidImageXYSize"},
    {58, "Gamma"},
    {59, "NoLevelCorrect"},
    {61, "DevelopGain"},
    {62, "EmbeddingImagePadding"},
    {63, "35mmLensInfo"},
    {64, "DevelopedGain SoftWare"},
    {77, "Strobe Correction"},
    {79, "Completion Portrait"},
    {80, "Setting ColorTemp"},
    {81, "WB Shift"},
    {82, "CC Shift"},
    {83, "WBTARGET(Fine)"},
    {84, "WBTARGET(Shady)"},
    {85, "WBTARGET(Cloudy)"},
    {86, "WBTARGET(Tungsten)"},
    {87, "WBTARGET(FluorescentDayLight)"},
    {88, "WBTARGET(FluorescentDayTimeWhite)"},
    {89, "WBTARGET(FluorescentWhite)"},
    {90, "WBTARGET(Flash)"},
    {91, "SoftwareImageQualityMode"},
    {92, "VibrationInfo"},
    {103, "CameraHue"},
    {105, "D RangeExpansion"},
    {107, "WorldTimeInfo"},
    {108, "Key"},
    {109, "ContrastHilightCorrect"},
    {110, "ContrastShadowCorrect"},
    {111, "ContrastEnhanceSetting"},
    {112, "SuperSharpness"},
    {113, "Highsens NR"},
    {115, "FilterEffect"},
    {116, "TuneColor"},
    {121, "ShadowCorrect"},
    {123, "CrossProcess"},
    {126, "WhiteLevel"},
    {145, "Smart Effect Setting"},
    {505, "Body Blur Correct"},
    {512, "OB Correct"},
    {513, "WB Gain"},
    {514, "NoiseLevel"},
    {515, "ColorMatrix for sRGB"},
    {516, "ColorMatrix for adobeRGB"},
    {525, "WB(Fine)"},
    {526, "WB(Shady)"},
    {527, "WB(Cloudy)"},
    {528, "WB(Tungsten)"},
    {529, "WB(FluorescentDayLight)"},
    {530, "WB(FluorescentDayTimeWhite)"},
    {531, "WB(FluorescentWhite)"},
    {532, "WB(Flash)"},
    {538, "Mode Parameter"},
    {539, "Color Matrix List"},
    {540, "sRGB to adobeRGB Factor"},
    {541, "Sensor to sRGB Factor"},
    {542, "WB(Analog)"},
    {544, "RAW CompTable"},
    {545, "ColortempGainTable"},
    {546, "WB Adjustment"},
    {547, "FineColorControl"},
    {554, "DigitalFilterHist"},
    {556, "PresetWBTargetList"},
    {557, "PresetWBGainList"},
    {558, "ArtistMovie"},
    {559, "CopyrightMovie"},
    {560, "SoftwareMovie"},
    {579, "VQS Information"},
    {1023, "SamsungPrivateData"},
    {1024, "PixelDefects(White)"},
    {1025, "PixelDefects(Black)"},
    {1026, "ToneTbl"},
    {1027, "ToneTbl(Vivid)"},
    {1028, "CompressToneTbl"},
    {1030, "ShadowCorrectFact"},
    {1033, "VQS Replacement Map Info"},
    {0, "MakerNoteVersion"},
    {0, ""},
};

bool StartsWith(const uint8_t* data, int32_t length, const uint8_t* signature, int32_t n)
{
    return length >= n && std::memcmp(data, signature, static_cast<size_t>(n)) == 0;
}

bool IsLongHeader(const uint8_t* data, int32_t length)
{
    return length >= 10 && StartsWith(data, length, kLongSignature, 8);
}

} // namespace

// --- Construction ----------------------------------------------------------------------

QanZTiffExifTorvex::QanZTiffExifTorvex()
{
    m_MakerNoteTagNames = kTagNames;
}

QanZTiffExifTorvex::QanZTiffExifTorvex(const QanZTiffExif& source) : QanZTiffExifWithMakerNote(source)
{
    m_MakerNoteTagNames = kTagNames;
}

QanZTiffExifTorvex::QanZTiffExifTorvex(const QanZTiffExifTorvex& other)
    : QanZTiffExifWithMakerNote(other), m_PreviewImage(other.m_PreviewImage), m_PreviewArea(other.m_PreviewArea),
      m_PreviewImageArea(other.m_PreviewImageArea), m_PreviewLength(other.m_PreviewLength),
      m_PreviewStart(other.m_PreviewStart), m_PreviewLocationKnown(other.m_PreviewLocationKnown)
{
}

QanZTiffExifTorvex::~QanZTiffExifTorvex() = default;

QanZTiffExif* QanZTiffExifTorvex::Clone() const
{
    return new (std::nothrow) QanZTiffExifTorvex(*this);
}

int32_t QanZTiffExifTorvex::GetKind()
{
    return kKindTorvex;
}

QanZTiffExifTorvex* QanZTiffExifTorvex::Cast(QanZTiffExif* model)
{
    return model && model->GetKind() == kKindTorvex ? static_cast<QanZTiffExifTorvex*>(model) : nullptr;
}

void QanZTiffExifTorvex::InvalidateDecodings()
{
    m_Block583Decoded = false;
    m_Block591Decoded = false;
    m_AFPointInfoDecoded = false;
    m_ModeParameterSetsDecoded = false;
    m_ModeParameterSets.DeleteFunc();
    for (bool& has : m_HasModeParameter)
        has = false;
}

int16_t QanZTiffExifTorvex::CopyMakerNoteDataFrom(const QanZTiffExifTorvex& other)
{
    CopyMakerNoteValues(other);
    m_PreviewImage = other.m_PreviewImage;
    m_PreviewArea = other.m_PreviewArea;
    m_PreviewImageArea = other.m_PreviewImageArea;
    m_PreviewLength = other.m_PreviewLength;
    m_PreviewStart = other.m_PreviewStart;
    m_PreviewLocationKnown = other.m_PreviewLocationKnown;
    InvalidateDecodings();
    return 0;
}

int16_t QanZTiffExifTorvex::SetMakerNoteIFD(const QanZTiffExifIFD& ifd, const bool* bigEndian)
{
    if (bigEndian)
        m_bMakerNoteBigEndian = *bigEndian;
    m_MakerNoteIFD.Copy(ifd);
    InvalidateDecodings();
    return 0;
}

int16_t QanZTiffExifTorvex::SetMakerNoteTagNames(const QanZTiffExifTagName* table)
{
    m_MakerNoteTagNames = table ? table : kTagNames;
    return 0;
}

const QanZTiffExifTagName* QanZTiffExifTorvex::GetDefaultMakerNoteTagNames()
{
    return kTagNames;
}

int16_t QanZTiffExifTorvex::SetMakerNoteTag(const QanZTiffExifTag& tag, int32_t n)
{
    InvalidateDecodings();
    return QanZTiffExifWithMakerNote::SetMakerNoteTag(tag, n);
}

int16_t QanZTiffExifTorvex::DeleteMakerNoteTag(int32_t n, uint16_t id)
{
    InvalidateDecodings();
    return QanZTiffExifWithMakerNote::DeleteMakerNoteTag(n, id);
}

int16_t QanZTiffExifTorvex::DeleteAllMakerNoteTags()
{
    InvalidateDecodings();
    return QanZTiffExifWithMakerNote::DeleteAllMakerNoteTags();
}

// --- Headers ---------------------------------------------------------------------------

int32_t QanZTiffExifTorvex::CheckMakerNoteHeader(const uint8_t* data, int32_t length, uint8_t* bigEndian)
{
    if (!data)
        return -1;
    int32_t size = 0;
    bool longForm = false;
    if (StartsWith(data, length, kShortSignature, 4) && length >= 6) {
        size = 6;
    } else if (length < 10) {
        return -1;
    } else if (StartsWith(data, length, kLongSignature, 8)) {
        size = 10;
    } else if (StartsWith(data, length, kPartnerSignature, 8) || StartsWith(data, length, kPartnerMisspelt, 8)) {
        size = 10;
        if (length >= 20) {
            const bool little = data[8] == 0x49 && data[9] == 0x49 && data[10] == 0x2A && data[11] == 0x00;
            const bool big = data[8] == 0x4D && data[9] == 0x4D && data[10] == 0x00 && data[11] == 0x2A;
            if (little || big)
                longForm = GetINT32U(data + 16, big) == kPartnerLongVersion;
        }
    } else {
        return -1;
    }
    const uint8_t a = data[size - 2];
    const uint8_t b = data[size - 1];
    if (a == 'I' && b == 'I') {
        if (bigEndian)
            *bigEndian = 0;
    } else if (a == 'M' && b == 'M') {
        if (bigEndian)
            *bigEndian = 1;
    } else {
        return -1;
    }
    return longForm ? 20 : size;
}

int32_t QanZTiffExifTorvex::IsMakerNoteHeader(const uint8_t* bytes, int32_t length)
{
    return CheckMakerNoteHeader(bytes, length, nullptr);
}

int32_t QanZTiffExifTorvex::GetMakerNoteHeaderSize()
{
    return m_UseLongHeader ? 10 : 6;
}

int16_t QanZTiffExifTorvex::WriteMakerNoteHeader(uint8_t* destination)
{
    if (!destination)
        return -1;
    const uint8_t mark = m_bMakerNoteBigEndian ? 'M' : 'I';
    if (m_UseLongHeader) {
        std::memcpy(destination, kLongSignature, 8);
        destination[8] = mark;
        destination[9] = mark;
    } else {
        std::memcpy(destination, kShortSignature, 4);
        destination[4] = mark;
        destination[5] = mark;
    }
    return 0;
}

int32_t QanZTiffExifTorvex::GetMakerNoteOffset(int32_t tiffHeaderOffset, int32_t makerNoteValueOffset)
{
    // A maker note written with the long header counts from its own first byte.
    if (m_UseLongHeader) {
        const int64_t own = static_cast<int64_t>(tiffHeaderOffset) + makerNoteValueOffset;
        if (FitsInt32(own))
            return static_cast<int32_t>(own);
    }
    QanZTiffExifTag tag;
    if (GetFileKind() == kFileKindDng && GetTag(&tag, 0, kTagDNGPrivateData, nullptr) == 0) {
        const int64_t base = static_cast<int64_t>(tiffHeaderOffset) + tag.valueOffset;
        if (FitsInt32(base))
            return static_cast<int32_t>(base);
    }
    return tiffHeaderOffset;
}

bool QanZTiffExifTorvex::HasDNGPrivateData()
{
    return GetTag(nullptr, 0, kTagDNGPrivateData, nullptr) == 0;
}

// --- Reading ---------------------------------------------------------------------------

int16_t QanZTiffExifTorvex::ReadMakerNote(QanZStorage* storage)
{
    InvalidateDecodings();
    m_bMakerNoteBigEndian = IsBigEndian();
    int16_t result = -1;
    QanZTiffExifTag tag;
    for (int32_t n = 0; n < GetExifIFDCount(); ++n) {
        if (GetExifTag(&tag, n, kTagMakerNote, nullptr) != 0 || !tag.HasData() || tag.type != kTypeUNDEFINED)
            continue;
        const uint8_t* bytes = tag.value.GetData();
        const int32_t length = tag.value.GetValidCount();
        uint8_t mark = 0;
        const int32_t header = CheckMakerNoteHeader(bytes, length, &mark);
        if (header < 0)
            continue;
        const int64_t at = static_cast<int64_t>(m_nTiffHeaderOffset) + tag.valueOffset;
        if (!storage || !FitsInt32(at + header)) {
            result = -1;
            break;
        }
        result = storage->Seek(static_cast<int32_t>(at + header), QanZStorage::kSeekBegin);
        if (result != 0)
            break;
        m_nMakerNoteOffset = IsLongHeader(bytes, length)
                                 ? static_cast<int32_t>(at)
                                 : GetMakerNoteOffset(m_nTiffHeaderOffset, static_cast<int32_t>(tag.valueOffset));
        // The header's own byte-order mark tells how the IFD is stored.
        m_bMakerNoteBigEndian = mark != 0;
        PrepareIFDRead(&m_MakerNoteIFD, 0, kListMakerNote);
        result = m_MakerNoteIFD.Read(storage, m_bMakerNoteBigEndian, m_nMakerNoteOffset, true, 0, true, INT_MAX, false);
        if (result == 0)
            return 0;
        break;
    }
    m_MakerNoteIFD.DeleteAllTags();
    return result;
}

int16_t QanZTiffExifTorvex::Read(QanZStorage* storage)
{
    const int16_t code = QanZTiffExifWithMakerNote::Read(storage);
    if (code != 0)
        return code;
    QanZBufferINT8U table;
    if (table.Alloc(4096, true) && GetToneCurveTable(table.GetData()) == 0) {
        QanZBuffer<_QANZVECTOR2> points;
        if (points.Alloc(4096, true)) {
            for (int32_t i = 0; i < 4096; ++i)
                points.GetData()[i] = {i / 4095.0, table.GetData()[i] / 255.0};
            QanZCnvPolyLine curve;
            if (curve.SetPoints(points.GetData(), 4096, false) == 0) {
                m_ColorProfile.SetToneCurve(&curve);
                const double gamma = 1.0;
                m_ColorProfile.SetGammaValue(&gamma);
            }
        }
    }
    double values[9];
    if (GetColorMatrix(values) == 0) {
        QanZMatrix3 matrix;
        for (int32_t k = 0; k < 9; ++k)
            matrix.m[k / 3][k % 3] = values[k];
        m_ColorProfile.SetMatrix(nullptr, &matrix);
    }
    return code;
}

int16_t QanZTiffExifTorvex::ReadMakerNoteInBlock(const uint8_t* block, int32_t length, int32_t headerSize,
                                                 int64_t blockPosition, int64_t base, bool bigEndian)
{
    if (!block || headerSize < 0 || headerSize >= length)
        return -1;
    const int64_t bias = -(blockPosition + headerSize);
    if (!FitsInt32(bias) || !FitsInt32(base))
        return -1;
    QanZStorageMemBrowse storage(block + headerSize, static_cast<uint32_t>(length - headerSize));
    InvalidateDecodings();
    return ReadMakerNoteIFD(&storage, bigEndian, static_cast<int32_t>(base), false, static_cast<int32_t>(bias),
                            true);
}

QanZTiffExifTorvex* QanZTiffExifTorvex::CreateFromDNG(QanZTiffExif* source)
{
    if (!source)
        return nullptr;
    const int64_t tiffHeader = source->GetTiffHeaderOffset();
    QanZTiffExifTag privateData;
    QanZBufferINT8U bytes;
    int32_t header = 0;
    int64_t blockPosition = 0;
    int64_t base = 0;
    bool big = true;
    bool fromMakerNote = false;
    if (source->GetTag(&privateData, 0, kTagDNGPrivateData, nullptr) == 0) {
        if (privateData.GetBYTE(bytes) != 0)
            return nullptr;
        const int32_t n = bytes.GetValidCount();
        if (n < 10 || std::memcmp(bytes.GetData(), kLongSignature, 6) != 0)
            return nullptr;
        header = 10;
        big = !(bytes.GetData()[8] == 'I' && bytes.GetData()[9] == 'I');
        blockPosition = tiffHeader + privateData.valueOffset;
        base = blockPosition;
    } else {
        uint32_t valueOffset = 0;
        if (source->GetMakerNote(bytes, &valueOffset) != 0)
            return nullptr;
        uint8_t mark = 0;
        header = CheckMakerNoteHeader(bytes.GetData(), bytes.GetValidCount(), &mark);
        if (header < 3)
            return nullptr;
        big = mark != 0;
        blockPosition = tiffHeader + valueOffset;
        base = IsLongHeader(bytes.GetData(), bytes.GetValidCount()) ? blockPosition : tiffHeader;
        fromMakerNote = true;
    }
    auto* model = new (std::nothrow) QanZTiffExifTorvex();
    if (!model)
        return nullptr;
    if (model->CopyValues(*source) != 0 ||
        model->ReadMakerNoteInBlock(bytes.GetData(), bytes.GetValidCount(), header, blockPosition, base, big) != 0) {
        delete model;
        return nullptr;
    }
    model->m_PreviewArea = QanZRect(0, 0, 0, 0);
    model->m_PreviewImageArea = QanZRect(0, 0, 0, 0);
    if (fromMakerNote && IsOlderCameraType(model->GetCameraType()))
        model->m_bMakerNoteBigEndian = true;
    return model;
}

int16_t QanZTiffExifTorvex::ReadApp7Segment(QanZStorage* storage, const uint8_t*)
{
    m_PreviewLocationKnown = false;
    if (!storage)
        return -1;
    int32_t back = 0;
    const int32_t p0 = storage->GetPos();
    uint8_t signature[8];
    uint8_t order[2];
    if (p0 >= 0 && storage->ReadBytes(signature, 8) == 0 && std::memcmp(signature, kLongSignature, 8) == 0) {
        const int32_t p1 = storage->GetPos();
        if (p1 > 0) {
            back = p1;
            if (storage->ReadBytes(order, 2) == 0 && order[0] == order[1] && (order[0] == 'I' || order[0] == 'M')) {
                QanZTiffExifIFD ifd;
                if (ifd.Read(storage, order[0] == 'M', p1, true, 0, true, INT_MAX, false) == 0) {
                    int32_t value = 0;
                    const bool hasLength = ifd.GetTagValueAsInt(&value, kTagEmbeddingImageCodeSize) == 0;
                    if (hasLength)
                        m_PreviewLength = value;
                    const bool hasStart = ifd.GetTagValueAsInt(&value, kTagEmbeddingImageOffset) == 0 &&
                                          FitsInt32(static_cast<int64_t>(value) + p0);
                    if (hasStart)
                        m_PreviewStart = value + p0;
                    m_PreviewLocationKnown = hasLength && hasStart;
                }
            }
        }
    }
    return storage->Seek(back, QanZStorage::kSeekBegin);
}

int32_t QanZTiffExifTorvex::GetPreviewImageStart()
{
    if (m_PreviewLocationKnown)
        return m_PreviewStart - m_nTiffHeaderOffset;
    int32_t start = 0;
    if (GetMakerNoteTagInt(&start, 0, kTagEmbeddingImageOffset) != 0)
        return -1;
    // The offset counts from the maker note's base; the answer counts from the
    // TIFF header (a DNG's private-data base is left to the caller).
    if (!HasDNGPrivateData()) {
        const int64_t shifted = static_cast<int64_t>(start) + m_nMakerNoteOffset - m_nTiffHeaderOffset;
        return FitsInt32(shifted) ? static_cast<int32_t>(shifted) : -1;
    }
    return start;
}

int32_t QanZTiffExifTorvex::GetPreviewImageLength()
{
    if (m_PreviewLocationKnown)
        return m_PreviewLength;
    int32_t length = 0;
    return GetMakerNoteTagInt(&length, 0, kTagEmbeddingImageCodeSize) == 0 ? length : -1;
}

bool QanZTiffExifTorvex::IsMultiShotImage()
{
    int32_t kind = 0;
    _VXR_VQS_INFO info{};
    if (GetVQSInformation(&kind, &info) != 0 || kind != 1 || info.Variant == 2)
        return false;
    if (HasDNGPrivateData())
        return GetIFDCount() > 3;
    QanZTiffExifTag tag;
    return GetTag(&tag, 0, kTagSubIFDs, nullptr) == 0 && tag.count > 2;
}

// --- RAW file checks -------------------------------------------------------------------

int16_t QanZTiffExifTorvex::CheckRawHeader(const QanZBufferINT8U& head)
{
    static const char* const kNames[] = {"TORVEX Corporation", "SAMSUNG TECHWIN", "TORVEX"};
    const int32_t n = head.GetValidCount();
    const uint8_t* data = head.GetData();
    if (!data || n < 512 || data[0] != 'M' || data[1] != 'M')
        return -1;
    for (int32_t start = 2; start < 494; ++start) {
        for (const char* name : kNames) {
            const size_t length = std::strlen(name);
            if (std::memcmp(data + start, name, length) == 0)
                return 0;
        }
    }
    return -1;
}

int16_t QanZTiffExifTorvex::CheckRawFile(QanZStorage* storage, int32_t* end)
{
    if (!storage)
        return -1;
    const int32_t p = storage->GetPos();
    if (p < 0)
        return -1;
    int16_t code = Read(storage);
    if (code != 0)
        return code;
    QanZString make;
    if (GetMake(make, 0) != 0)
        return -1;
    if (QanZString::StrNICmp(make.GetText(), "TORVEX", 5) != 0 &&
        QanZString::StrNICmp(make.GetText(), "SAMSUNG", 6) != 0)
        return -1;
    uint16_t a = 0;
    uint16_t b = 0;
    code = GetRawValidImageTopLeft(&a, &b);
    if (code == 0)
        code = GetRawValidImageXYSize(&a, &b);
    if (code != 0)
        return code;
    QanZTiffExifTag strips;
    QanZBuffer<uint32_t> offsets;
    code = GetTag(&strips, 0, kTagStripOffsets, nullptr);
    if (code == 0)
        code = strips.GetLONG(offsets);
    if (code != 0)
        return code;
    QanZTiffExifIFD preview;
    code = CopyIFD(preview, 2);
    if (code != 0)
        return code;
    const int32_t o = preview.GetJPEGInterchangeFormat();
    const int32_t s = preview.GetJPEGInterchangeFormatLength();
    if (o > 0 && s > 0) {
        const int64_t first = static_cast<int64_t>(p) + o;
        const int64_t last = first + s - 2;
        if (!FitsInt32(last) || s < 2)
            return -1;
        uint8_t marker[2];
        code = storage->Seek(static_cast<int32_t>(first), QanZStorage::kSeekBegin);
        if (code == 0)
            code = storage->ReadBytes(marker, 2);
        if (code != 0)
            return code;
        if (marker[0] != 0xFF || marker[1] != 0xD8)
            return -1;
        code = storage->Seek(static_cast<int32_t>(last), QanZStorage::kSeekBegin);
        if (code == 0)
            code = storage->ReadBytes(marker, 2);
        if (code != 0)
            return code;
        if (marker[0] == 0xFF && marker[1] == 0xD9 && end && FitsInt32(static_cast<int64_t>(o) + s))
            *end = o + s;
    }
    return 0;
}

int16_t QanZTiffExifTorvex::ReadBytesAt(QanZStorage* storage, QanZBufferINT8U* buffer, int32_t offset, int32_t size,
                                        int32_t base)
{
    if (!storage || !buffer || size < 0)
        return -1;
    const int64_t at = static_cast<int64_t>(offset) + base;
    if (at < 0 || !FitsInt32(at))
        return -1;
    // A length beyond the storage is refused before anything is allocated.
    const int32_t total = storage->GetSize();
    if (total >= 0 && at + size > total)
        return -1;
    int16_t code = storage->Seek(static_cast<int32_t>(at), QanZStorage::kSeekBegin);
    if (code != 0)
        return code;
    if (size == 0) {
        buffer->DeleteFunc();
        return 0;
    }
    if (!buffer->Alloc(size, true))
        return -1;
    return storage->ReadBytes(buffer->GetData(), size);
}

// --- Tag helpers -----------------------------------------------------------------------

int16_t QanZTiffExifTorvex::FetchBytes(uint16_t id, int32_t type, QanZBufferINT8U& out)
{
    QanZTiffExifTag tag;
    const int16_t code = GetMakerNoteTag(&tag, id);
    if (code != 0)
        return code;
    return type == kTypeBYTE ? tag.GetBYTE(out) : tag.GetUNDEFINED(out);
}

namespace {

// The tag's values through the getter of their type; the lookup's code first.
template <class V>
int16_t FetchAs(QanZTiffExifTorvex& model, uint16_t id, QanZBuffer<V>& out,
                int16_t (QanZTiffExifTag::*get)(QanZBuffer<V>&) const)
{
    QanZTiffExifTag tag;
    const int16_t code = model.GetMakerNoteTag(&tag, id);
    return code != 0 ? code : (tag.*get)(out);
}

} // namespace

int16_t QanZTiffExifTorvex::FetchShorts(uint16_t id, QanZBuffer<uint16_t>& out)
{
    return FetchAs(*this, id, out, &QanZTiffExifTag::GetSHORT);
}

int16_t QanZTiffExifTorvex::FetchSShorts(uint16_t id, QanZBuffer<int16_t>& out)
{
    return FetchAs(*this, id, out, &QanZTiffExifTag::GetSSHORT);
}

int16_t QanZTiffExifTorvex::FetchLongs(uint16_t id, QanZBuffer<uint32_t>& out)
{
    return FetchAs(*this, id, out, &QanZTiffExifTag::GetLONG);
}

int16_t QanZTiffExifTorvex::FetchSLongs(uint16_t id, QanZBuffer<int32_t>& out)
{
    return FetchAs(*this, id, out, &QanZTiffExifTag::GetSLONG);
}

int16_t QanZTiffExifTorvex::FetchSBytes(uint16_t id, QanZBuffer<int8_t>& out)
{
    return FetchAs(*this, id, out, &QanZTiffExifTag::GetSBYTE);
}

QanZString QanZTiffExifTorvex::FetchText(uint16_t id)
{
    QanZString text;
    QanZTiffExifTag tag;
    if (GetMakerNoteTag(&tag, id) == 0 && tag.type == kTypeASCII)
        tag.GetASCII(text);
    return text;
}

uint16_t QanZTiffExifTorvex::U16(const uint8_t* p) const
{
    return GetINT16U(p, m_bMakerNoteBigEndian);
}

int16_t QanZTiffExifTorvex::S16(const uint8_t* p) const
{
    return static_cast<int16_t>(GetINT16U(p, m_bMakerNoteBigEndian));
}

uint32_t QanZTiffExifTorvex::U32(const uint8_t* p) const
{
    return GetINT32U(p, m_bMakerNoteBigEndian);
}
