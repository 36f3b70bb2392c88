#include "qane/input/QanEISInputBayerDNG.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>

#include "qane/input/QanEISInputTiffBase.h"
#include "qane/input/QanERawInfo.h"
#include "qane/server/QanEImageInfo.h"
#include "qanbasiclibs/qanz/core/QanZMath.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/makernote/QanZTiffExifDNG.h"
#include "qanbasiclibs/qanz/makernote/QanZTiffExifKestu.h"
#include "qanbasiclibs/qanz/makernote/QanZTiffExifLeica.h"
#include "qanbasiclibs/qanz/makernote/QanZTiffExifTorvex.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifIFD.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifTag.h"
#include "qanbasiclibs/qany/storage/QanZStorage.h"
#include "qanbtiffmono16bitread/QanBRawReadParam.h"

namespace {

constexpr uint16_t kTagNewSubfileType = 254;
constexpr uint16_t kTagDNGVersion = 50706;
constexpr uint16_t kTagUniqueCameraModel = 50708;
constexpr uint16_t kTagLossyJpeg = 34892;

// Sub-IFD n, or null.
QanZTiffExifIFD* SubIFD(QanZTiffExif* exif, int32_t n)
{
    return n < exif->GetSubIFDCount() ? exif->GetSubIFD(nullptr, n) : nullptr;
}

// NewSubfileType present with bit 0 clear: a full-resolution image.
bool IsFullResolution(QanZTiffExifIFD* ifd)
{
    int32_t type = 0;
    return ifd && ifd->GetTagValueAsInt(&type, kTagNewSubfileType) == 0 && (type & 1) == 0;
}

bool ReadLongs(QanZTiffExifIFD* ifd, uint16_t id, std::vector<uint32_t>& out)
{
    QanZTiffExifTag tag;
    QanZBuffer<uint32_t> values;
    if (ifd->FindTag(&tag, id, nullptr) != 0 || tag.GetValuesAsLONG(values) != 0 || values.GetValidCount() < 1)
        return false;
    out.assign(values.GetData(), values.GetData() + values.GetValidCount());
    return true;
}

} // namespace

QanEISInputBayerDNG::QanEISInputBayerDNG()
{
    // The storage input reads the file's metadata with the DNG model.
    const QanZTiffExifDNG prototype;
    SetAttachment(&prototype);
}

QanEISInputBayerDNG::~QanEISInputBayerDNG() = default;

QanEImageServerInput* QanEISInputBayerDNG::NewInstance()
{
    return new (std::nothrow) QanEISInputBayerDNG;
}

QanZFileFormatChecker* QanEISInputBayerDNG::NewReader()
{
    return new (std::nothrow) QanEISInputBayerDNG;
}

QanZString QanEISInputBayerDNG::GetFormatName()
{
    return QanZString("DNG");
}

bool QanEISInputBayerDNG::CheckStorage(QanZStorage* storage, int64_t* value)
{
    if (!storage)
        return false;
    QanZTiffExifDNG dng;
    int32_t size = 0;
    if (dng.ReadDng(storage, &size) != 0)
        return false;
    if (value)
        *value = size;
    return true;
}

bool QanEISInputBayerDNG::CheckHeader(const uint8_t* header)
{
    if (!header)
        return false;
    uint8_t copy[8];
    std::memcpy(copy, header, sizeof copy);
    return (copy[0] == 'I' && copy[1] == 'I' && copy[2] == '*' && copy[3] == 0) ||
           (copy[0] == 'M' && copy[1] == 'M' && copy[2] == 0 && copy[3] == '*');
}

int16_t QanEISInputBayerDNG::MakeModelName(QanZString& out, int32_t variant, const char* model)
{
    if (variant == -1)
        return -1;
    out = model;
    return 0;
}

int16_t QanEISInputBayerDNG::FindDNGRawIFD(QanZTiffExifIFD** previewIFD, QanZTiffExifIFD** rawIFD,
                                           QanZTiffExif* exif)
{
    if (!exif)
        return -1;
    QanZTiffExifIFD* ifd0 = exif->GetIFDCount() > 0 ? exif->GetIFD(nullptr, 0) : nullptr;
    QanZTiffExifIFD* preview = nullptr;
    QanZTiffExifIFD* raw = nullptr;
    const int32_t subs = exif->GetSubIFDCount();
    if (subs <= 0) {
        if (!ifd0)
            return -1;
        preview = raw = ifd0;
    } else {
        for (int32_t n = 0; n < subs && !raw; ++n) {
            QanZTiffExifIFD* sub = exif->GetSubIFD(nullptr, n);
            if (IsFullResolution(sub))
                raw = sub;
        }
        if (raw) {
            if (!ifd0)
                return -1;
            preview = ifd0;
        } else {
            if (!IsFullResolution(ifd0))
                return -1;
            raw = ifd0;
            preview = SubIFD(exif, 0);
            if (!preview)
                return -1;
        }
    }
    if (previewIFD)
        *previewIFD = preview;
    if (rawIFD)
        *rawIFD = raw;
    return 0;
}

int16_t QanEISInputBayerDNG::GetDNGRawKind(QanZTiffExif* exif, bool* linearRaw)
{
    QanZTiffExifIFD* raw = nullptr;
    if (FindDNGRawIFD(nullptr, &raw, exif) != 0 || !linearRaw)
        return -1;
    const int32_t photometric = raw->GetPhotometricInterpretation();
    if (photometric == kPhotometricCFA)
        *linearRaw = false;
    else if (photometric == kPhotometricLinearRaw)
        *linearRaw = true;
    else
        return -1;
    return 0;
}

int16_t QanEISInputBayerDNG::GetUniqueCameraModel(QanZTiffExif* exif, QanZString& out)
{
    QanZTiffExifIFD* ifd0 = exif && exif->GetIFDCount() > 0 ? exif->GetIFD(nullptr, 0) : nullptr;
    QanZTiffExifTag tag;
    if (!ifd0 || ifd0->FindTag(&tag, kTagUniqueCameraModel, nullptr) != 0)
        return -1;
    return tag.GetASCII(out);
}

int16_t QanEISInputBayerDNG::MakeUpRawInfo(QanERawInfo* record, QanZTiffExif* exif)
{
    if (!record || !exif || exif->GetKind() != QanZTiffExifDNG::kKindDNG)
        return -1;
    QanZString model;
    if (GetUniqueCameraModel(exif, model) != 0)
        return 0;
    if (model == "CASIO EX-10")
        record->m_IntC = 200;
    else if (model == "CASIO EX-100" || model == "CASIO EX-100PRO")
        record->m_IntC = 201;
    else
        record->m_IntC = -1;
    return 0;
}

QanEImageServerHolder& QanEISInputBayerDNG::ReadEmbeddedImageInternal(QanEImageServerHolder& out,
                                                                      QanZStorage* storage, QanZTiffExif* exif,
                                                                      int32_t flags, int32_t minimumSize)
{
    out.Set(nullptr, 0);
    QanZTiffExifIFD* preview = nullptr;
    if (!storage || FindDNGRawIFD(&preview, nullptr, exif) != 0)
        return out;
    int32_t orientation = exif->GetOrientation(0);
    if (orientation < 1 || orientation > 8)
        orientation = 1;
    auto tiffOn = [&](QanZTiffExifIFD* ifd) {
        QanEImageServerInputTiffBase* input = CreateTiffInputOnIFD(
            storage, orientation, ifd, exif->GetTiffHeaderOffset(), exif->IsBigEndian(), minimumSize, -2);
        if (input)
            out.Set(input, sizeof(QanEImageServerInputTiffBase));
    };
    if (flags & 0xF00F1)
        tiffOn(preview);
    if (GetRawMode() || exif->GetKind() != QanZTiffExifDNG::kKindDNG)
        return out;
    // The maker's own previews replace the preview IFD's image when they fit the request.
    std::unique_ptr<QanZTiffExifTorvex> makerNote(QanZTiffExifTorvex::CreateFromDNG(exif));
    if (makerNote) {
        QanZTiffExifTag privateData;
        const int32_t start = makerNote->GetPreviewImageStart();
        if ((flags & 0xF00700) && start >= 0 && exif->GetTag(&privateData, 0, 50740, nullptr) == 0) {
            // The preview start counts from the private data's first byte.
            const int64_t at = static_cast<int64_t>(start) + exif->GetTiffHeaderOffset() + privateData.valueOffset;
            if (at < storage->GetSize()) {
                if (QanEImageServerInputJpegBase* jpeg = CreateJpegInputAt(storage, orientation, at, minimumSize))
                    out.Set(jpeg, sizeof(QanEImageServerInputJpegBase));
            }
        } else if ((flags & 0x1000) && SubIFD(exif, 1)) {
            tiffOn(SubIFD(exif, 1));
        }
        return out;
    }
    std::unique_ptr<QanZTiffExifKestu> compact(QanZTiffExifKestu::CreateFromMakerNote(exif));
    if (compact) {
        QanZTiffExifIFD* chosen = nullptr;
        if (flags & 0x1000)
            chosen = SubIFD(exif, 2);
        else if (flags & 0xF00700)
            chosen = SubIFD(exif, 1);
        if (chosen)
            tiffOn(chosen);
    }
    return out;
}

int32_t QanEISInputBayerDNG::ShiftPattern(int32_t code, int32_t left, int32_t top)
{
    const int32_t w = ((top & 1) << 1) | (left & 1);
    if (code >= 0 && code <= 3)
        return code ^ w;
    if (code >= 4 && code <= 7)
        return 4 + ((code - 4) ^ w);
    if (code >= 8 && code <= 11)
        return 8 + ((code - 8) ^ w);
    return code;
}

int16_t QanEISInputBayerDNG::OpenInternal(QanZStorage* storage, int32_t requestedFormat, int32_t* pixelFormat,
                                          QanZRect* imageRect, uint16_t black[4], uint16_t white[4],
                                          QanEImageInfo* info)
{
    if (!info)
        return -1;
    int16_t r = QanEISInputBayerBase::OpenInternal(storage, requestedFormat == 47 ? -2 : requestedFormat,
                                                   pixelFormat, nullptr, black, white, info);
    if (r != 0)
        return r;
    // 1-2. Metadata, read as a DNG.
    QanZTiffExif* exif = info->GetTiffExif();
    if (!exif || exif->GetKind() != QanZTiffExifDNG::kKindDNG)
        return -1;
    // The maker-note view of the maker's own cameras; null for other files.
    std::unique_ptr<QanZTiffExifTorvex> makerNote(QanZTiffExifTorvex::CreateFromDNG(exif));
    m_MakerCameraType = makerNote ? makerNote->GetCameraType() : -1;
    // DateTimeOriginal belongs to the Exif IFD.
    exif->FixUpTags();
    // 3. IFDs.
    QanZTiffExifIFD* main = nullptr;
    QanZTiffExifIFD* raw = nullptr;
    if (FindDNGRawIFD(&main, &raw, exif) != 0)
        return -1;
    QanZTiffExifIFD* ifd0 = exif->GetIFD(nullptr, 0);
    if (!ifd0)
        return -1;
    // 4. UniqueCameraModel.
    QanZString unique;
    m_CameraUnit = -1;
    if (GetUniqueCameraModel(exif, unique) == 0) {
        m_CameraUnit = FindCameraUnit(unique);
        if (unique == "LEICA M10")
            main = raw;
    }
    // 5. DNGVersion: exactly four bytes.
    {
        QanZTiffExifTag tag;
        QanZBuffer<uint8_t> version;
        if (ifd0->FindTag(&tag, kTagDNGVersion, nullptr) != 0 || tag.GetBYTE(version) != 0 ||
            version.GetValidCount() != 4)
            return -1;
        if (!m_DNGVersion.Alloc(4, true))
            return -10003;
        std::memcpy(m_DNGVersion.GetData(), version.GetData(), 4);
    }
    // 6. Data kind and the served format.
    m_Compression = raw->GetCompression();
    m_Photometric = raw->GetPhotometricInterpretation();
    // One camera type stores colour-filter data under another photometric value.
    if (m_MakerCameraType == 37)
        m_Photometric = kPhotometricCFA;
    m_BitsPerSample = raw->GetBitsPerSample();
    m_SamplesPerPixel = raw->GetSamplesPerPixel();
    if (m_SamplesPerPixel == INT_MIN)
        m_SamplesPerPixel = 1;
    const int32_t width = raw->GetImageWidth();
    const int32_t height = raw->GetImageLength();
    if (width < 1 || height < 1)
        return -1;
    m_RowsPerStrip = 0;
    m_StripOffsets.clear();
    m_StripByteCounts.clear();
    m_TileOffsets.clear();
    m_TileByteCounts.clear();
    m_TileWidth = 0;
    m_TileLength = 0;
    m_bMonochrome = false;
    if (m_Compression == 1) {
        if (!ReadLongs(raw, 279, m_StripByteCounts) || !ReadLongs(raw, 273, m_StripOffsets))
            return -1;
        m_RowsPerStrip = raw->GetRowsPerStrip();
        if (m_RowsPerStrip < 1)
            m_RowsPerStrip = height;
        m_bLosslessJpeg = false;
    } else if (m_Compression == 7 || m_Compression == kTagLossyJpeg) {
        m_TileWidth = raw->GetTileWidth();
        if (m_TileWidth > 0) {
            m_TileLength = raw->GetTileLength();
            if (m_TileLength < 1 || !ReadLongs(raw, 324, m_TileOffsets) || !ReadLongs(raw, 325, m_TileByteCounts))
                return -1;
        } else {
            m_TileWidth = 0;
            m_RowsPerStrip = raw->GetRowsPerStrip();
            if (m_RowsPerStrip < 1 || !ReadLongs(raw, 279, m_StripByteCounts) || !ReadLongs(raw, 273, m_StripOffsets))
                return -1;
        }
        m_bLosslessJpeg = m_Compression == 7;
    } else {
        return -1;
    }
    const int32_t bits = m_BitsPerSample;
    const int32_t spp = m_SamplesPerPixel;
    int32_t served = -1;
    auto choose = [&](int32_t natural, std::initializer_list<int32_t> kept) {
        if (requestedFormat == PF_NODEFINE)
            return natural;
        for (int32_t k : kept)
            if (k == requestedFormat)
                return k;
        return -1;
    };
    if (m_Photometric == kPhotometricCFA) {
        // Two samples per site have no served layout: refused rather than read wrongly.
        if (spp != 1)
            return -1;
        if (m_Compression == 1 && (bits == 8 || bits == 10 || bits == 12 || bits == 14 || bits == 16))
            served = choose(PF_BAYER, {PF_BAYER, PF_GRAYSCALE16});
        else if (m_Compression == 7 && (bits == 12 || bits == 14 || bits == 16)) {
            served = choose(PF_BAYER, {PF_BAYER, PF_GRAYSCALE16});
            m_bMonochrome = true;
        }
    } else if (m_Photometric == kPhotometricLinearRaw) {
        if (spp != 3 && spp != 1)
            return -1;
        if (m_Compression == 1 && (bits == 8 || bits == 12 || bits == 16))
            served = choose(PF_BGR48, {PF_BGR48});
        else if (m_Compression == 7 && spp == 3 && (bits == 16 || bits == 12))
            served = choose(PF_BGR48, {PF_BGR48});
        else if (m_Compression == kTagLossyJpeg && spp == 3 && bits == 8)
            served = choose(PF_BGR48, {PF_BGR48});
        m_bMonochrome = spp == 1;
    }
    if (served < 0)
        return -1;
    if (CheckDataTables(storage) != 0)
        return -1;
    // 7. Pattern and byte order.
    m_BayerPattern = raw->GetCFAPatternCode();
    if (m_BayerPattern < 0)
        m_BayerPattern = 0;
    m_bSwapBytes = exif->IsBigEndian();
    // 8. Image rectangle.
    m_ImageRect = QanZRect(0, 0, width, height);
    if (imageRect)
        *imageRect = m_ImageRect;
    // 9. Active area, kept inside the image.
    m_ValidRect = m_ImageRect;
    int32_t area[4];
    bool hasArea = raw->GetActiveArea(area) == 0;
    if (!hasArea && m_MakerCameraType == 16) {
        // This camera type records no active area: its fixed sensor area.
        area[0] = 0, area[1] = 0, area[2] = 4000, area[3] = 3000;
        hasArea = true;
    }
    if (hasArea) {
        QanZRect active(area[0], area[1], area[2], area[3]);
        QanZRect inside;
        if (QanZRect::Intersect(&inside, active, m_ImageRect) && !inside.IsEmpty()) {
            m_ValidRect = inside;
            m_BayerPattern = ShiftPattern(m_BayerPattern, inside.left, inside.top);
            SetInputRect(&inside);
        }
    }
    // 10. Default scale.
    double sx = 0;
    double sy = 0;
    m_SensorSubType = raw->GetDefaultScale(&sx, &sy) == 0 && sx != 0 && QanZMath::IsNear(sy / sx, 2.0) ? 1 : 0;
    // 11. CFA layout.
    m_SensorType = 1;
    if (m_Photometric == kPhotometricCFA) {
        const int32_t layout = raw->GetCFALayout();
        if (layout != -1 && layout != 1)
            return -1;
    }
    // 12. Plane colours.
    QanZBuffer<uint8_t> planes;
    if (raw->GetCFAPlaneColor(planes) == 0) {
        static const uint8_t rgb[3] = {0, 1, 2};
        static const uint8_t cmyg[4] = {1, 4, 3, 5};
        const bool bayer = m_BayerPattern <= 3;
        const int32_t n = bayer ? 3 : 4;
        if (planes.GetValidCount() != n || std::memcmp(planes.GetData(), bayer ? rgb : cmyg, n) != 0)
            return -1;
    }
    // 13. White levels and linearisation.
    r = ReadWhiteLevels(raw, served);
    if (r != 0)
        return r;
    r = BuildLinearTables(raw, served, white);
    if (r != 0)
        return r;
    // 14. Default crop, kept inside the image.
    int32_t cw = 0;
    int32_t ch = 0;
    if (raw->GetDefaultCropSize(&cw, &ch) != 0 || cw < 1 || ch < 1) {
        cw = width;
        ch = height;
    }
    int32_t cx = 0;
    int32_t cy = 0;
    if (raw->GetDefaultCropOrigin(&cx, &cy) != 0)
        cx = cy = 0;
    const int64_t left = static_cast<int64_t>(m_ValidRect.left) + cx;
    const int64_t top = static_cast<int64_t>(m_ValidRect.top) + cy;
    const QanZRect crop(static_cast<int32_t>(std::clamp<int64_t>(left, 0, width)),
                        static_cast<int32_t>(std::clamp<int64_t>(top, 0, height)),
                        static_cast<int32_t>(std::clamp<int64_t>(left + cw, 0, width)),
                        static_cast<int32_t>(std::clamp<int64_t>(top + ch, 0, height)));
    m_DefaultCropRect = crop.IsEmpty() ? m_ValidRect : crop;
    // 15. The maker note's image and recorded areas, kept inside the image.
    if (makerNote) {
        auto fromRecord = [&](int32_t x, int32_t y, int32_t w, int32_t h, QanZRect* out) {
            const QanZRect wanted(x, y, x + w, y + h);
            QanZRect inside;
            if (QanZRect::Intersect(&inside, wanted, m_ImageRect) && !inside.IsEmpty())
                *out = inside;
        };
        QanZTiffExifTorvex::_VXR_IMAGE_AREAS areas{};
        if (makerNote->GetImageAreas(&areas) == 0)
            fromRecord(static_cast<int16_t>(areas.Area[0]), static_cast<int16_t>(areas.Area[1]),
                       static_cast<int16_t>(areas.Area[2]), static_cast<int16_t>(areas.Area[3]), &m_ValidRect);
        QanZTiffExifTorvex::_VXR_RECORDED_AREA recorded{};
        if (makerNote->GetRecordedArea(&recorded) == 0)
            fromRecord(static_cast<int16_t>(recorded.X), static_cast<int16_t>(recorded.Y),
                       static_cast<int16_t>(recorded.Width), static_cast<int16_t>(recorded.Height),
                       &m_DefaultCropRect);
    }
    // 16. The record, from the one the image information carries.
    QanERawInfo record;
    if (const QanERawInfo* carried = info->GetRawInfo())
        record = *carried;
    // 17. Camera tables and exposure.
    ApplyCameraTables(&record, exif, info);
    ComputeExposureGain(&record, exif, main, served);
    // 18. White balance, black levels, colour model.
    ReadAsShotWhiteBalance(&record, exif, main, raw);
    r = ApplyMakerNoteData(&record, exif, makerNote.get());
    if (r != 0)
        return r;
    ReadBlackLevels(&record, raw, served, white);
    r = ReadDNGColorModel(&record, main);
    if (r != 0 && main != raw)
        r = ReadDNGColorModel(&record, raw);
    if (r != 0)
        return r;
    // 19. Samsung colour space and the opcode lists.
    ReadSamsungColorSpace(&record, exif);
    ApplyOpcodeLists(&record, exif, m_ImageRect);
    // 20. Hand-over.
    info->SetRawInfo(&record);
    // 22. Row buffers.
    const int64_t samples = m_Photometric == kPhotometricLinearRaw ? spp : 1;
    m_PackedRowBytes = (static_cast<int64_t>(bits) * width * samples + 7) / 8;
    // A stored row larger than the file cannot be read: no buffer for it.
    if (m_Compression == 1 && m_PackedRowBytes > storage->GetSize())
        return -1;
    if (m_Compression == 1 && bits != 16 && !m_PackedRowBuffer.Alloc(static_cast<int32_t>(m_PackedRowBytes) + 8, true))
        return -1;
    // 23. Result.
    if (pixelFormat)
        *pixelFormat = served;
    return 0;
}

int16_t QanEISInputBayerDNG::CheckDataTables(QanZStorage* storage)
{
    // One byte count per offset; each block index and extent is checked against
    // the tables and the storage when the block is read, so that a file cut short
    // still opens and reports its geometry.
    if (!storage)
        return -1;
    if (m_TileWidth > 0)
        return m_TileOffsets.size() == m_TileByteCounts.size() ? 0 : -1;
    return m_StripOffsets.size() == m_StripByteCounts.size() ? 0 : -1;
}

int16_t QanEISInputBayerDNG::CloseInternal()
{
    for (QanZBufferINT16U& table : m_LinearTable)
        table.DeleteFunc();
    m_TileDecoders.clear();
    m_LastDecodedRow = -1;
    return 0;
}

QanZTiffExif* QanEISInputBayerDNG::AsLeicaMakerNote(QanZTiffExif* exif)
{
    return exif && exif->GetKind() == QanZTiffExifLeica::kKindLeica ? exif : nullptr;
}

int16_t QanEISInputBayerDNG::ApplyLeicaMonochromTone(QanBRawReadParam* param, QanEImageInfo*, QanZTiffExif* leica)
{
    QanZString model;
    if (!param || !leica || leica->GetModel(model, 0) != 0)
        return 0;
    if (QanZString::StrNICmpPrefix(model.GetText(), "LEICA M MONOCHROM (Typ 246)", nullptr) != 0)
        return 0;
    // The Leica maker note of this build carries no camera tone curves: the
    // record keeps its tone.
    return -1;
}

int16_t QanEISInputBayerDNG::AdjustRawReadParam(QanBRawReadParam* param)
{
    if (!param)
        return 0;
    QanEImageInfo* info = GetImageInfo();
    QanZTiffExif* exif = info ? info->GetTiffExif() : nullptr;
    if (!exif || exif->GetKind() != QanZTiffExifDNG::kKindDNG)
        return 0;
    std::unique_ptr<QanZTiffExifTorvex> makerNote(QanZTiffExifTorvex::CreateFromDNG(exif));
    if (!GetRawMode())
        return 0;
    if (makerNote) {
        // Types whose lens data the camera itself does not apply keep the distortion.
        const int32_t type = makerNote->GetCameraType();
        const bool keeps = (type >= 13 && type <= 20) || (type >= 22 && type <= 29) || (type >= 32 && type <= 35) ||
                           type == 37;
        if (type > 0 && !keeps)
            param->SetDistortionValidCamera(false);
        param->SetRBValidCamera(false);
        param->SetShadingValidCamera(false);
        return 0;
    }
    QanZObjContainer<QanZTiffExif>* held = exif->GetMakerNoteObject();
    if (QanZTiffExif* leica = AsLeicaMakerNote(held ? held->Get() : nullptr))
        ApplyLeicaMonochromTone(param, info, leica);
    return 0;
}
