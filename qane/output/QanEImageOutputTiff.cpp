#include "qane/output/QanEImageOutputTiff.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "cam3/qanbh/jpeg/QanBHJpegTools.h"
#include "qane/engine/QanE.h"
#include "qane/server/QanEImageInfo.h"
#include "qane/server/QanEImageServer.h"
#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qanz/lzw/QanZEncoderLZWTiff.h"
#include "qanbasiclibs/qanz/makernote/QanZTiffExifTorvex.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifDNGWriteInfo.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbPixelsIO.h"
#include "qanbasiclibs/qany/storage/QanZStorage.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"

namespace {

constexpr uint16_t kTagCompression = 259;
constexpr uint16_t kTagStripOffsets = 273;
constexpr uint16_t kTagRowsPerStrip = 278;
constexpr uint16_t kTagStripByteCounts = 279;
constexpr uint16_t kTagPredictor = 317;
constexpr uint16_t kTagTileWidth = 322;
constexpr uint16_t kTagTileLength = 323;
constexpr uint16_t kTagTileOffsets = 324;
constexpr uint16_t kTagTileByteCounts = 325;
constexpr uint16_t kTagXmp = 700;
constexpr uint32_t kMaxOffset = UINT32_MAX;

// Writes n zero bytes; the storage's code.
int16_t WriteZeros(QanZStorage* storage, int64_t n)
{
    static const uint8_t zeros[256] = {};
    while (n > 0) {
        const int32_t chunk = static_cast<int32_t>(std::min<int64_t>(n, sizeof zeros));
        const int16_t r = storage->WriteBytes(zeros, chunk);
        if (r != 0)
            return r;
        n -= chunk;
    }
    return 0;
}

// A value scaled from one maximum to another, limited to the new maximum.
inline uint16_t Rescale(uint32_t v, uint32_t from, uint32_t to)
{
    if (from == to)
        return static_cast<uint16_t>(std::min(v, to));
    const uint32_t f = from ? from : 1;
    return static_cast<uint16_t>(std::min<uint64_t>(to, static_cast<uint64_t>(v) * to / f));
}

// The pixel that padding position p (at or past the size n) repeats: one of the
// last two, so that the colour-filter phase goes on.
inline int32_t PaddingSource(int32_t p, int32_t n)
{
    return n >= 2 ? n - 2 + ((p - n) & 1) : n - 1;
}

inline void PutLE16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

} // namespace

int32_t QanEImageOutputTiff::ResolveFormat(QanEImageServer* source, int32_t format)
{
    if (format == kFormatFromInfo) {
        const QanEImageInfo* info = source ? source->GetImageInfo() : nullptr;
        format = info ? info->GetFormatCode() : kFormatAuto;
    }
    return format;
}

int32_t QanEImageOutputTiff::BitsPerSample(int32_t format, int32_t pf)
{
    switch (format) {
    case kFormatGray16:
    case kFormatBayer16:
        return pf == PF_GRAYSCALE16 || pf == PF_BAYER ? 16 : -1;
    case kFormatRGB24:
        return pf == PF_BGR24 || pf == PF_BGR32 ? 8 : -1;
    case kFormatRGB48:
        return pf == PF_BGR48 || pf == PF_BGR64 || pf == PF_BGR32 ? 16 : -1;
    case kFormatAuto:
        if (pf == PF_GRAYSCALE16 || pf == PF_BAYER || pf == PF_BGR48 || pf == PF_BGR64)
            return 16;
        return pf == PF_BGR32 ? 8 : -1;
    default:
        return -1;
    }
}

int32_t QanEImageOutputTiff::SamplesPerPixel(int32_t format, int32_t pf)
{
    // A 16-bit grey or mosaic source has one sample per pixel whatever its code
    // says: three samples would make strips longer than the rows written.
    if ((pf == PF_GRAYSCALE16 || pf == PF_BAYER) && BitsPerSample(format, pf) == 16)
        return 1;
    return 3;
}

int16_t QanEImageOutputTiff::CheckOutputFormat(QanZStorage*, QanEImageServer* source, int32_t format)
{
    if (!source)
        return -1;
    const int32_t bits = BitsPerSample(ResolveFormat(source, format), source->GetPixelFormat());
    return bits == 8 || bits == 16 ? 0 : -1;
}

int16_t QanEImageOutputTiff::DoOutputInternal(QanZStorage* storage, QanEImageServer* source, const QanZRect& area,
                                              int32_t format, int32_t metadataMode, int32_t thumbnailMode,
                                              QanZTccb* thumbnail, int32_t previewMode, QanZTccb* preview,
                                              const QanZRect& coveredRect, int32_t fileKind)
{
    if (!storage || !source)
        return -1;
    const bool dng = IsDNGKind(fileKind);
    if (fileKind == kKindDNGRefused)
        return -1;
    const int32_t width = area.right - area.left;
    const int32_t height = area.bottom - area.top;
    if (width <= 0 || height <= 0)
        return -1;
    QanEImageInfo* info = source->GetImageInfo();
    QanZObjContainer<QanZTiffExif> copyHolder;
    if (SourceMetadataCopy(info, false, copyHolder, &thumbnailMode) != 0)
        return -1;
    QanZTiffExif* copy = copyHolder.Get();
    const int32_t resolution = info ? info->GetResolution() : -1;
    const int32_t pf = source->GetPixelFormat();
    format = ResolveFormat(source, format);
    const int32_t bits = BitsPerSample(format, pf);
    if (bits != 8 && bits != 16)
        return -1;
    int32_t samples = SamplesPerPixel(format, pf);
    if (dng) {
        samples = fileKind == kKindDNGRGB ? 3 : 1;
        // A three-sample DNG needs colour pixels, a mosaic DNG one sample.
        if ((samples == 3) != (pf != PF_GRAYSCALE16 && pf != PF_BAYER) || bits != 16)
            return -1;
    }
    _QANZPIXEL64 minimum = source->GetPixelMinValue();
    _QANZPIXEL64 maximum = source->GetPixelMaxValue();
    const _QANZPIXEL64 sourceMax = maximum;
    if (bits == 16 && pf != PF_GRAYSCALE16 && pf != PF_BAYER && pf != PF_BGR48 && pf != PF_BGR64) {
        minimum = {0, 0, 0, 0};
        maximum = {65535, 65535, 65535, 65535};
    }
    const uint16_t levelsMin[3] = {minimum.B, minimum.G, minimum.R};
    const uint16_t levelsMax[3] = {maximum.B, maximum.G, maximum.R};

    // Thumbnail.
    int32_t tw = 0, th = 0;
    bool thumbJpeg = false;
    QanZBufferINT8U thumbBytes;
    int16_t r = 0;
    switch (thumbnailMode) {
    case 0:
        break;
    case 1:
        tw = th = -1;
        break;
    case 3:
        if (copy && copy->HasTiffThumbnail())
            tw = th = -1;
        else
            r = ThumbnailBytes(thumbnail, false, &tw, &th, thumbBytes);
        break;
    case 2:
    case 4:
    case 7:
        r = ThumbnailBytes(thumbnail, false, &tw, &th, thumbBytes);
        break;
    case 6:
    case 8:
        thumbJpeg = true;
        r = ThumbnailBytes(thumbnail, true, &tw, &th, thumbBytes);
        break;
    default:
        return -1;
    }
    if (r != 0)
        return r;

    // Profile and the maker note's preview.
    if (copy) {
        ApplyOutputProfile(copy, m_bEmbedProfile);
        if (previewMode == 2 && preview) {
            if (QanZTiffExifTorvex* maker = QanZTiffExifTorvex::Cast(copy)) {
                QanZBufferINT8U jpeg;
                if (QanEImageOutputTools::CompressJpeg(preview, jpeg, 40960, 75) == 0) {
                    const QanZRect pr = QanEImageOutputTools::TccbRect(preview);
                    const int32_t covered[4] = {coveredRect.left, coveredRect.top, coveredRect.right,
                                                coveredRect.bottom};
                    maker->SetEmbeddedPreview(&jpeg, pr.right - pr.left, pr.bottom - pr.top, covered);
                }
            }
        }
    }
    const int32_t colorSpace = ColorSpaceCode(info);

    QanZTiffExif::QanZTiffExifTagList tags;
    if (dng)
        tags.MakeTiffTagListWithDNG();
    else
        tags.MakeTiffTagList();
    if (GetWriteXmp())
        tags.Insert(kTagXmp);

    // The model to write.
    std::unique_ptr<QanZTiffExif> fresh;
    auto makeFresh = [&](bool keepExif) { return MakeFreshModel(info, keepExif, m_bEmbedProfile, fresh); };
    QanZTiffExif* base = nullptr;
    bool exifSwitch = false;
    switch (metadataMode) {
    case 0:
        base = makeFresh(false);
        break;
    case 1:
        base = copy ? copy : makeFresh(false);
        break;
    case 2:
        base = makeFresh(true);
        exifSwitch = true;
        break;
    case 3:
        base = copy ? copy : makeFresh(true);
        exifSwitch = true;
        break;
    default:
        return -1;
    }
    if (!base)
        return -1;
    std::unique_ptr<QanZTiffExif> model;
    {
        QanZDebugTimeRecoder timer("QanEImageOutputTiff::DoOutputInternal() [Prepare EXIF info]", 0, 0);
        if (dng) {
            const bool rgbKind = fileKind == kKindDNGRGB;
            // Kind 130 writes with modes 0 and 3 (1 without a source model);
            // the mosaic kinds with mode 3 only.
            const bool writes = metadataMode == 3 || (rgbKind && (metadataMode == 0 || (metadataMode == 1 && !copy)));
            if (!writes)
                return -1;
            model.reset(base->MakeUpWithThumbnail(width, height, bits, samples, levelsMin, levelsMax, resolution,
                                                  resolution, tw, th, &thumbBytes, thumbJpeg,
                                                  metadataMode == 3, m_nExifVersion, GetDNGWriteInfo(), &tags));
        } else {
            model.reset(base->MakeUpForTiff(width, height, bits, samples, levelsMin, levelsMax, resolution,
                                            resolution, tw, th, &thumbBytes, thumbJpeg, exifSwitch, colorSpace,
                                            m_nExifVersion, true, &tags));
        }
    }
    if (!model)
        return -1;

    QanZDebugTimeRecoder timer("QanEImageOutputTiff::DoOutputInternal() [Write TIFF File]", 0, 0);
    model->SetBigEndian(false);
    QanZBufferINT32U counts, offsets;
    const bool tiles = fileKind == kKindDNGTiles && pf == PF_BAYER;
    int32_t tileColumns = 0, tileRows = 0;
    if (tiles) {
        // Tiles of a fixed side that is a multiple of 16; the edge tiles are
        // padded so that every pixel lies in a tile.
        tileColumns = (width + kDNGTileSize - 1) / kDNGTileSize;
        tileRows = (height + kDNGTileSize - 1) / kDNGTileSize;
        const int32_t n = tileColumns * tileRows;
        if (!counts.Alloc(n, true) || !offsets.Alloc(n, true))
            return -1;
        std::fill(counts.GetData(), counts.GetData() + n, 0u);
        std::fill(offsets.GetData(), offsets.GetData() + n, 0u);
        QanZTiffExifTag tag;
        tag.SetSHORT(kTagCompression, 7);
        model->SetSubIFDTag(tag, 0);
        tag.SetLONG(kTagTileWidth, static_cast<uint32_t>(kDNGTileSize));
        model->SetSubIFDTag(tag, 0);
        tag.SetLONG(kTagTileLength, static_cast<uint32_t>(kDNGTileSize));
        model->SetSubIFDTag(tag, 0);
        tag.SetLONG(kTagTileOffsets, offsets);
        model->SetSubIFDTag(tag, 0);
        tag.SetLONG(kTagTileByteCounts, counts);
        model->SetSubIFDTag(tag, 0);
        model->DeleteSubIFDTag(0, kTagStripByteCounts);
        model->DeleteSubIFDTag(0, kTagStripOffsets);
        model->DeleteSubIFDTag(0, kTagRowsPerStrip);
    } else {
        r = dng ? model->GetSubIFDStripByteCounts(counts, 0) : model->GetStripByteCounts(counts, 0);
        if (r != 0)
            return r;
        r = dng ? model->GetSubIFDStripOffsets(offsets, 0) : model->GetStripOffsets(offsets, 0);
        if (r != 0)
            return r;
        if (counts.GetValidCount() != height || offsets.GetValidCount() != height)
            return -1;
    }

    std::unique_ptr<QanZEncoderLZWTiff> encoder;
    if (!dng && (fileKind == kKindTiffLZW || fileKind == kKindTiffLZWPredictor)) {
        encoder.reset(new (std::nothrow) QanZEncoderLZWTiff);
        if (!encoder)
            return -1;
        QanZTiffExifTag tag;
        tag.SetSHORT(kTagCompression, 5);
        model->SetTag(tag, 0);
        if (fileKind == kKindTiffLZWPredictor) {
            tag.SetSHORT(kTagPredictor, 2);
            model->SetTag(tag, 0);
        }
        QanZTiffExifIFD ifd0;
        if (model->CopyIFD(ifd0, 0) != 0)
            return -1;
        r = encoder->SetupFromIFD(ifd0, false);
        if (r != 0)
            return r;
    }

    r = storage->Seek(0, QanZStorage::kSeekBegin);
    if (r == 0)
        r = model->Write(storage);
    if (r != 0)
        return r;
    if (tiles)
        r = WriteTiles(storage, source, area, tileColumns, tileRows, offsets, counts);
    else
        r = WriteRows(storage, source, area, bits, samples, sourceMax, maximum, encoder.get(), offsets, counts);
    if (r != 0)
        return r;
    const int64_t end = storage->GetPos64();
    if (encoder || tiles) {
        QanZTiffExifTag tag;
        if (tiles) {
            tag.SetLONG(kTagTileOffsets, offsets);
            r = model->UpdateSubIFDTagInFile(storage, tag, 0);
            if (r == 0) {
                tag.SetLONG(kTagTileByteCounts, counts);
                r = model->UpdateSubIFDTagInFile(storage, tag, 0);
            }
        } else {
            tag.SetLONG(kTagStripOffsets, offsets);
            r = model->UpdateTagInFile(storage, tag, 0);
            if (r == 0) {
                tag.SetLONG(kTagStripByteCounts, counts);
                r = model->UpdateTagInFile(storage, tag, 0);
            }
        }
        if (r != 0)
            return r;
        // The storage is left at the end of the data.
        r = storage->Seek64(end, QanZStorage::kSeekBegin);
    } else if (QanE::GetWriteMode() == 2) {
        r = storage->Seek64(end, QanZStorage::kSeekBegin);
    }
    return r;
}

int16_t QanEImageOutputTiff::WriteRows(QanZStorage* storage, QanEImageServer* source, const QanZRect& area,
                                       int32_t bits, int32_t samples, const _QANZPIXEL64& sourceMax,
                                       const _QANZPIXEL64& outMax, QanZEncoderLZWTiff* encoder,
                                       QanZBufferINT32U& offsets, QanZBufferINT32U& counts)
{
    const int32_t width = area.right - area.left;
    const int32_t height = area.bottom - area.top;
    const int32_t pf = source->GetPixelFormat();
    const int32_t inBytes = source->GetBytesPerPixel();
    const int64_t outRow = (static_cast<int64_t>(width) * bits * samples + 7) / 8;
    if (inBytes <= 0 || outRow > INT32_MAX)
        return -1;
    std::vector<uint8_t> in(static_cast<size_t>(width) * inBytes);
    std::vector<uint8_t> out(static_cast<size_t>(outRow));
    QanZDebugTimeRecoder timer(bits == 8 ? "QanEImageOutputTiff::DoOutputInternal() [Write 8bit TIFF data]"
                                         : "QanEImageOutputTiff::DoOutputInternal() [Write 16bit TIFF data]",
                               0, 0);
    int16_t r = source->OpenSequentialRead(&area, nullptr);
    if (r != 0)
        return r;
    for (int32_t y = 0; y < height && r == 0; ++y) {
        r = source->GetLine(in.data());
        if (r != 0)
            break;
        uint8_t* o = out.data();
        const uint8_t* p = in.data();
        if (bits == 8) {
            if (pf != PF_BGR24 && pf != PF_BGR32) {
                r = -1;
                break;
            }
            for (int32_t x = 0; x < width; ++x, p += inBytes) {
                *o++ = p[2];
                *o++ = p[1];
                *o++ = p[0];
            }
        } else if (pf == PF_GRAYSCALE16 || pf == PF_BAYER) {
            for (int32_t x = 0; x < width; ++x, p += 2) {
                uint16_t v;
                std::memcpy(&v, p, 2);
                PutLE16(o, v);
                o += 2;
            }
        } else if (pf == PF_BGR32) {
            for (int32_t x = 0; x < width; ++x, p += 4) {
                PutLE16(o, Rescale(p[2], sourceMax.R, outMax.R));
                PutLE16(o + 2, Rescale(p[1], sourceMax.G, outMax.G));
                PutLE16(o + 4, Rescale(p[0], sourceMax.B, outMax.B));
                o += 6;
            }
        } else if (pf == PF_BGR48 || pf == PF_BGR64) {
            for (int32_t x = 0; x < width; ++x, p += inBytes) {
                uint16_t bgr[3];
                std::memcpy(bgr, p, 6);
                PutLE16(o, bgr[2]);
                PutLE16(o + 2, bgr[1]);
                PutLE16(o + 4, bgr[0]);
                o += 6;
            }
        } else {
            r = -1;
            break;
        }

        if (encoder) {
            r = encoder->EncodeStrip(out.data(), static_cast<int32_t>(outRow));
            if (r != 0)
                break;
            const int64_t at = storage->GetPos64();
            const int32_t n = encoder->GetEncodedSize();
            if (at < 0 || at > kMaxOffset) {
                r = -1;
                break;
            }
            offsets.GetData()[y] = static_cast<uint32_t>(at);
            counts.GetData()[y] = static_cast<uint32_t>(n);
            r = storage->WriteBytes(encoder->GetEncodedData(), n);
            if (r == 0 && (n & 1))
                r = WriteZeros(storage, 1);
        } else {
            const uint32_t n = counts.GetData()[y];
            if (n != static_cast<uint32_t>(outRow)) {
                r = -1;
                break;
            }
            r = storage->WriteBytes(out.data(), static_cast<int32_t>(n));
            if (r != 0)
                break;
            if (y + 1 < height) {
                const int64_t at = storage->GetPos64();
                const int64_t next = offsets.GetData()[y + 1];
                if (at > next) {
                    r = -1;
                    break;
                }
                r = WriteZeros(storage, next - at);
            } else if (n & 1) {
                r = WriteZeros(storage, 1);
            }
        }
    }
    source->CloseSequentialRead();
    return r;
}

int16_t QanEImageOutputTiff::WriteTiles(QanZStorage* storage, QanEImageServer* source, const QanZRect& area,
                                        int32_t columns, int32_t rows, QanZBufferINT32U& offsets,
                                        QanZBufferINT32U& counts)
{
    QanZDebugTimeRecoder timer("QanEImageOutputTiff::DoOutputInternal() [Write 16bit TIFF data]", 0, 0);
    if (source->OpenTccbRead(&area, nullptr, nullptr) != 0)
        return -1;
    QanZTccb* bitmap = source->GetTccbReadBitmap();
    int16_t r = bitmap && bitmap->GetPixelSize() == 2 ? 0 : -1;
    QanZTccb* tile = r == 0 ? QanE::CreateTccb(2, nullptr, 0) : nullptr;
    if (r == 0 && !tile)
        r = -1;
    const int32_t side = kDNGTileSize;
    std::vector<uint16_t> run(static_cast<size_t>(side));
    for (int32_t ty = 0; ty < rows && r == 0; ++ty) {
        for (int32_t tx = 0; tx < columns && r == 0; ++tx) {
            const int32_t x0 = area.left + tx * side;
            const int32_t y0 = area.top + ty * side;
            const int32_t w = std::min(side, area.right - x0);
            const int32_t h = std::min(side, area.bottom - y0);
            // The tile's pixels, its edge row and column repeated into the padding
            // (in steps of two, keeping the colour-filter phase).
            QanZTccbPixelsIO reader;
            QanZTccbPixelsIO writer;
            const QanZRect in(x0, y0, x0 + w, y0 + h);
            const QanZRect outRect(0, 0, side, side);
            if (reader.Open(bitmap, 1, false, &in) != 0 || writer.Open(tile, 1, true, &outRect) != 0) {
                r = -1;
                break;
            }
            std::vector<std::vector<uint16_t>> kept;
            for (int32_t y = 0; y < side && r == 0; ++y) {
                if (y < h) {
                    r = reader.ReadRun(run.data());
                    for (int32_t x = w; x < side; ++x)
                        run[static_cast<size_t>(x)] = run[static_cast<size_t>(PaddingSource(x, w))];
                    if (y >= h - 2)
                        kept.push_back(run);
                } else {
                    run = kept[static_cast<size_t>(PaddingSource(y, h) - (h - static_cast<int32_t>(kept.size())))];
                }
                if (r == 0)
                    r = writer.WriteRun(run.data());
            }
            reader.Close(nullptr);
            writer.Close(nullptr);
            if (r != 0)
                break;
            QanZStorageMemoryWrite memory;
            if (QanBHJpegTools::EncodeLosslessBitmap(tile, &memory, &outRect) != 0) {
                r = -1;
                break;
            }
            const int64_t at = storage->GetPos64();
            const int32_t n = memory.GetSize();
            if (at < 0 || at + n > kMaxOffset) {
                r = -1;
                break;
            }
            const int32_t index = ty * columns + tx;
            offsets.GetData()[index] = static_cast<uint32_t>(at);
            counts.GetData()[index] = static_cast<uint32_t>(n);
            r = storage->WriteBytes(memory.GetBuffer(), n);
            if (r == 0 && (n & 1))
                r = WriteZeros(storage, 1);
        }
    }
    if (tile)
        tile->DeleteSelf();
    source->CloseTccbRead();
    return r;
}
