#include "qane/output/QanEImageOutputJpeg.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "cam3/qanbh/jpeg/QanBHJPEGEncoder.h"
#include "cam3/qanbh/jpeg/QanBHJpegTools.h"
#include "qane/server/QanEImageInfo.h"
#include "qane/server/QanEImageServer.h"
#include "qanbasiclibs/qanz/makernote/QanZTiffExifTorvex.h"
#include "qanbasiclibs/qanz/metadata/QanZJpegAppContainer.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"
#include "qanbasiclibs/qany/debug/QanYPerformanceProfiler.h"
#include "qanbasiclibs/qany/storage/QanZStorage.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"

namespace {

constexpr uint16_t kTagXmp = 700;
constexpr uint16_t kTagDateTimeOriginal = 36867;

// Encodes the bitmap behind what the memory storage holds.
int16_t Encode(QanZTccb* bitmap, QanZStorageMemoryWrite& memory, const QanBHJQuantParam& param, int32_t sampling,
               QanZJpegAppContainer* container, bool centred, bool standardTables, int32_t density)
{
    return QanBHJpegTools::EncodeBitmapWithApp(bitmap, &memory, &param, sampling, container, nullptr,
                                               QanBHJPEGEncoder::kScanSequential, 0, centred, standardTables,
                                               density);
}

struct TccbDeleter {
    void operator()(QanZTccb* tccb) const
    {
        if (tccb)
            tccb->DeleteSelf();
    }
};

} // namespace

int16_t QanEFindMpfIndex(const uint8_t* data, int64_t size, int64_t* indexStart, int32_t* indexBytes)
{
    int64_t p = 0;
    while (p + 1 < size) {
        if (data[p] != 0xFF) {
            ++p;
            continue;
        }
        const uint8_t marker = data[p + 1];
        if (marker == 0xFF) {
            ++p;
            continue;
        }
        if (marker == 0xD8) {
            p += 2;
            continue;
        }
        const bool app = marker >= 0xE0 && marker <= 0xEF;
        if (!app && marker != 0xFE)
            return -1;
        if (p + 4 > size)
            return -1;
        const int32_t length = data[p + 2] << 8 | data[p + 3];
        if (length < 2 || p + 2 + length > size)
            return -1;
        if (marker == 0xE2 && length >= 6 && std::memcmp(data + p + 4, "MPF\0", 4) == 0) {
            *indexStart = p + 8;
            *indexBytes = length - 6;
            return 0;
        }
        p += 2 + length;
    }
    return -1;
}

int16_t QanEImageOutputJpeg::SetJpegQuality(int32_t quality, int32_t mode)
{
    if (mode < 0 || mode > 2)
        return -1;
    if (mode == 2)
        return -2;
    if (static_cast<uint32_t>(quality) > 100)
        return -3;
    m_nQuality = quality;
    m_nParamMode = mode;
    return 0;
}

int16_t QanEImageOutputJpeg::SetYCbCrPositioning(int32_t positioning)
{
    m_nYCbCrPositioning = positioning;
    return 0;
}

int16_t QanEImageOutputJpeg::SetMpfMode(int32_t mode)
{
    m_nMpfMode = mode;
    return 0;
}

int32_t QanEImageOutputJpeg::SamplingCode(int32_t format, int32_t metadataMode)
{
    const bool exif = metadataMode == 2 || metadataMode == 3;
    switch (format) {
    case kFormatJpeg420:
        return exif ? QanBHJPEGEncoder::kTypeExif420 : QanBHJPEGEncoder::kType420;
    case kFormatJpeg422:
        return exif ? QanBHJPEGEncoder::kTypeExif422 : QanBHJPEGEncoder::kType422;
    case kFormatJpeg444:
        return exif ? QanBHJPEGEncoder::kTypeExif444 : QanBHJPEGEncoder::kType444;
    default:
        return QanBHJPEGEncoder::kTypeExif422;
    }
}

void QanEImageOutputJpeg::SecondImageBox(int32_t mpfMode, const QanZRect& area, int32_t* width, int32_t* height)
{
    const bool landscape = area.right - area.left > area.bottom - area.top;
    *width = landscape ? (mpfMode == kMpfLarge1920 ? 1920 : 640) : 0;
    *height = landscape ? 0 : (mpfMode == kMpfLarge1920 ? 1080 : 480);
}

int16_t QanEImageOutputJpeg::CheckOutputFormat(QanZStorage*, QanEImageServer* source, int32_t format)
{
    if (!source)
        return -1;
    if (format == kFormatFromInfo) {
        const QanEImageInfo* info = source->GetImageInfo();
        format = info ? info->GetFormatCode() : kFormatAuto;
    }
    const bool known = format == kFormatJpeg420 || format == kFormatJpeg422 || format == kFormatJpeg444 ||
                       format == kFormatAuto;
    return known && source->GetPixelFormat() == PF_BGR32 ? 0 : -1;
}

int16_t QanEImageOutputJpeg::DoOutputInternal(QanZStorage* storage, QanEImageServer* source, const QanZRect& area,
                                              int32_t format, int32_t metadataMode, int32_t thumbnailMode,
                                              QanZTccb* thumbnail, int32_t previewMode, QanZTccb* preview,
                                              const QanZRect& coveredRect, int32_t)
{
    if (!storage || !source)
        return -1;
    const int32_t width = area.right - area.left;
    const int32_t height = area.bottom - area.top;
    QanEImageInfo* info = source->GetImageInfo();
    if (format == kFormatFromInfo)
        format = info ? info->GetFormatCode() : kFormatAuto;
    QanZObjContainer<QanZTiffExif> copyHolder;
    if (SourceMetadataCopy(info, true, copyHolder, &thumbnailMode) != 0)
        return -1;
    QanZTiffExif* copy = copyHolder.Get();
    const int32_t resolution = info ? info->GetResolution() : -1;

    // Thumbnail.
    int32_t tw = 0, th = 0;
    bool thumbJpeg = false;
    QanZBufferINT8U thumbBytes;
    auto makeThumbnail = [&](bool jpeg) -> int16_t {
        thumbJpeg = jpeg;
        return ThumbnailBytes(thumbnail, jpeg, &tw, &th, thumbBytes);
    };
    int16_t r = 0;
    switch (thumbnailMode) {
    case 0:
        break;
    case 1:
        tw = th = -1;
        break;
    case 3:
        if (copy && copy->HasThumbnail())
            tw = th = -1;
        else
            r = makeThumbnail(true);
        break;
    case 2:
    case 6:
        r = makeThumbnail(true);
        break;
    case 4:
        r = makeThumbnail(false);
        break;
    default:
        return -1;
    }
    if (r != 0)
        return r;

    const int32_t sampling = SamplingCode(format, metadataMode);
    if (copy)
        ApplyOutputProfile(copy, m_bEmbedProfile);
    const int32_t colorSpace = ColorSpaceCode(info);
    QanZTiffExif::QanZTiffExifTagList tags;
    tags.MakeJpegTagList();
    if (GetWriteXmp())
        tags.Insert(kTagXmp);

    // The file's model.
    std::unique_ptr<QanZTiffExif> fresh;
    auto makeFresh = [&]() { return MakeFreshModel(info, true, m_bEmbedProfile, fresh); };
    std::unique_ptr<QanZTiffExif> model;
    auto build = [&](QanZTiffExif* from, bool exif) {
        if (from)
            model.reset(from->MakeUpForJpeg(width, height, resolution, resolution, tw, th, &thumbBytes, thumbJpeg,
                                            exif, colorSpace, m_nYCbCrPositioning, m_nExifVersion, &tags));
    };
    switch (metadataMode) {
    case 1:
        if (copy && copy->GetIFDCount() >= 1) {
            build(copy, false);
            if (!model)
                return -1;
        }
        break;
    case 2:
        build(makeFresh(), true);
        if (!model)
            return -1;
        break;
    case 3: {
        build(copy ? copy : makeFresh(), true);
        if (!model)
            return -1;
        QanZTiffExifTag original;
        const bool sourceHad = copy && copy->GetExifTag(&original, 0, kTagDateTimeOriginal, nullptr) == 0;
        if (!GetKeepDateTimeOriginal() && !sourceHad)
            model->DeleteExifTag(0, kTagDateTimeOriginal);
        break;
    }
    default:
        break;
    }

    if (source->OpenTccbRead(&area, nullptr, nullptr) != 0)
        return -1;
    struct CloseRead {
        QanEImageServer* s;
        ~CloseRead() { s->CloseTccbRead(); }
    } closeRead{source};
    QanZTccb* bitmap = source->GetTccbReadBitmap();
    if (!bitmap)
        return -1;
    QanBHJQuantParam param;
    QanBHJpegTools::SetQuality(&param, m_nQuality);
    if (m_nParamMode == 0 && info && info->GetJpegQualityRecord()->m_Mode == QanBHJQuantParam::kModeTables)
        param = *info->GetJpegQualityRecord();

    QanZStorageMemoryWrite memory;
    QanZJpegAppContainer container;
    if (model) {
        if (previewMode == 2 && preview) {
            if (QanZTiffExifTorvex* maker = QanZTiffExifTorvex::Cast(model.get())) {
                maker->SetEmbeddedPreview(nullptr, 0, 0, nullptr);
                const int32_t room = kExifBudget - (model->PrepareLinkTags() + 10);
                if (room >= kMinPreviewRoom) {
                    QanZBufferINT8U jpeg;
                    if (QanEImageOutputTools::CompressJpeg(preview, jpeg, room, 75) == 0) {
                        const QanZRect pr = QanEImageOutputTools::TccbRect(preview);
                        const int32_t covered[4] = {coveredRect.left, coveredRect.top, coveredRect.right,
                                                    coveredRect.bottom};
                        maker->SetEmbeddedPreview(&jpeg, pr.right - pr.left, pr.bottom - pr.top, covered);
                    }
                }
            }
        }
        const bool mpf = m_nMpfMode >= kMpfIndexOnly && m_nMpfMode <= kMpfLarge1920;
        r = container.AddIptc(model.get());
        if (r == 0 && mpf) {
            QanZTiffExif placeholder;
            r = placeholder.MakeUpMPF(m_nMpfMode, 0, 0, 0);
            if (r == 0)
                r = container.AddMpf(&placeholder);
        }
        if (r != 0)
            return r;
        model->SetIptc(nullptr);
        r = container.AddIccProfileFromModel(model.get());
        if (r != 0)
            return r;
        model->SetBuffer(nullptr);
        r = container.AddExifFromModel(model.get());
        if (r < 0)
            return r;
        {
            static QanYPerformanceProfiler s_Profiler(
                "QanEImageOutputJpeg::DoOutputInternal() : QanBHJpegTools::StoreJpeg2(QanZTccb *, ...) の消費時間(#1)");
            QanYPerformanceProfilerScope scope(QanYPerformanceProfiler::IsProfiling() ? &s_Profiler : nullptr);
            r = Encode(bitmap, memory, param, sampling, &container, m_nYCbCrPositioning == 1, true, 72);
        }
        if (r != 0)
            return r;
        std::vector<uint8_t> file(memory.GetBuffer(), memory.GetBuffer() + memory.GetSize());
        if (mpf)
            r = CompleteMpf(file, source, area);
        if (r == 0)
            r = WriteAll(storage, file);
        return r;
    }

    r = container.AddIptc(copy);
    if (r == 0)
        r = container.AddIccProfileFromModel(copy);
    if (r != 0)
        return r;
    {
        static QanYPerformanceProfiler s_Profiler(
            "QanEImageOutputJpeg::DoOutputInternal() : QanBHJpegTools::StoreJpeg2(QanZTccb *, ...) の消費時間(#2)");
        QanYPerformanceProfilerScope scope(QanYPerformanceProfiler::IsProfiling() ? &s_Profiler : nullptr);
        r = Encode(bitmap, memory, param, sampling, &container, true, false, resolution > 0 ? resolution : 72);
    }
    if (r != 0)
        return r;
    return storage->WriteBytes(memory.GetBuffer(), memory.GetSize());
}

int16_t QanEImageOutputJpeg::WriteAll(QanZStorage* storage, const std::vector<uint8_t>& file)
{
    if (file.size() > INT32_MAX)
        return -1;
    return storage->WriteBytes(file.data(), static_cast<int32_t>(file.size()));
}

int16_t QanEImageOutputJpeg::CompleteMpf(std::vector<uint8_t>& file, QanEImageServer* source, const QanZRect& area)
{
    const int64_t mainSize = static_cast<int64_t>(file.size());
    int64_t secondOffset = 0;
    int64_t secondSize = 0;
    if (m_nMpfMode == kMpfLarge640 || m_nMpfMode == kMpfLarge1920) {
        int32_t w = 0, h = 0;
        SecondImageBox(m_nMpfMode, area, &w, &h);
        std::unique_ptr<QanZTccb, TccbDeleter> second(MakeUpThumbnail(source, &area, w, h, nullptr, nullptr));
        if (!second)
            return -1;
        QanBHJQuantParam param;
        QanBHJpegTools::SetQuality(&param, m_nQuality);
        QanZStorageMemoryWrite memory;
        const int16_t r = Encode(second.get(), memory, param, QanBHJPEGEncoder::kType422, nullptr,
                                 m_nYCbCrPositioning == 1, true, 72);
        if (r != 0)
            return r;
        secondOffset = mainSize;
        secondSize = memory.GetSize();
        // MPF offsets and sizes are 32-bit.
        if (mainSize + secondSize > UINT32_MAX)
            return -1;
        file.insert(file.end(), memory.GetBuffer(), memory.GetBuffer() + secondSize);
    }
    int64_t indexStart = 0;
    int32_t indexBytes = 0;
    if (QanEFindMpfIndex(file.data(), mainSize, &indexStart, &indexBytes) != 0)
        return -1;
    QanZTiffExif index;
    QanZBufferINT8U bytes;
    if (index.MakeUpMPF(m_nMpfMode, static_cast<uint32_t>(mainSize), static_cast<uint32_t>(secondSize),
                        static_cast<uint32_t>(secondOffset ? secondOffset - indexStart : 0)) != 0 ||
        index.WriteToMemory(bytes) != 0 || bytes.GetValidCount() != indexBytes)
        return -1;
    std::memcpy(file.data() + indexStart, bytes.GetData(), static_cast<size_t>(indexBytes));
    return 0;
}
