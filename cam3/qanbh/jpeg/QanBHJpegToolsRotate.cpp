// Lossless rotation of JPEG files with the rebuilt thumbnail, and the fitted
// encoding the thumbnail goes through.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "cam3/qanbh/jpeg/QanBHError.h"
#include "cam3/qanbh/jpeg/QanBHJImageWriter.h"
#include "cam3/qanbh/jpeg/QanBHJpegReadStorage.h"
#include "cam3/qanbh/jpeg/QanBHJpegTools.h"
#include "cam3/qanbh/jpeg/QanBHJpegXferStorage.h"
#include "qanbasiclibs/qanz/core/QanZStDeleter.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"

namespace {

constexpr int32_t kCopyChunk = 65536;

// Storages seek with 32-bit positions; the JPEG tools keep that range.
bool SeekTo(QanZStorage* storage, int32_t position)
{
    return storage->Seek(position, QanZStorage::kSeekBegin) == 0;
}

// A TCCB made by a section, deleted with the object.
struct OwnedBitmap {
    QanZTccb* tccb = nullptr;
    ~OwnedBitmap()
    {
        if (tccb)
            tccb->DeleteSelf();
    }
};

// A new bitmap holding the area of the source turned clockwise by angle, at the
// origin; null when it cannot be made.
QanZTccb* TurnedCopy(QanZTccb* source, const QanZRect& area, int32_t angle)
{
    const int32_t w = area.right - area.left;
    const int32_t h = area.bottom - area.top;
    if (w < 1 || h < 1)
        return nullptr;
    std::vector<uint32_t> in;
    std::vector<uint32_t> out;
    try {
        in.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
        out.resize(in.size());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (source->ReadRect(area, QanZRect(0, 0, w, h), in.data(), w, h) != 0)
        return nullptr;
    const bool quarter = angle == 90 || angle == 270;
    const int32_t ow = quarter ? h : w;
    const int32_t oh = quarter ? w : h;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            int32_t tx = x, ty = y;
            if (angle == 90) {
                tx = h - 1 - y;
                ty = x;
            } else if (angle == 180) {
                tx = w - 1 - x;
                ty = h - 1 - y;
            } else if (angle == 270) {
                tx = y;
                ty = w - 1 - x;
            }
            out[static_cast<size_t>(ty) * ow + tx] = in[static_cast<size_t>(y) * w + x];
        }
    QanZTccb* turned = source->DupCct();
    if (!turned)
        return nullptr;
    if (turned->WriteRect(QanZRect(0, 0, ow, oh), QanZRect(0, 0, ow, oh), out.data(), ow, oh) != 0) {
        turned->DeleteSelf();
        return nullptr;
    }
    turned->ExtendImageRect(QanZRect(0, 0, ow, oh));
    return turned;
}

// Copies a memory storage from its start into a storage.
int16_t CopyAll(QanZStorageMemoryWrite& from, QanZStorage* to)
{
    if (from.Seek(0, QanZStorage::kSeekBegin) != 0)
        return -1;
    return QanZStorage::CopyFromStorage(&from, to, from.GetSize(), kCopyChunk);
}

// Decodes a YCbCr JPEG held in memory into the bitmap when one is given; its size.
bool DecodeThumbnailBytes(const uint8_t* data, int32_t length, QanZTccb* bitmap, QanBHJpegTools::Size* size)
{
    if (!data || length < 4)
        return false;
    QanZStorageMemBrowse storage(data, static_cast<uint32_t>(length));
    const QanBHJpegTools::Size found = QanBHJpegTools::GetJpegSize(&storage);
    if (found.m_Width < 1 || found.m_Height < 1)
        return false;
    if (bitmap && (storage.Seek(0, QanZStorage::kSeekBegin) != 0 ||
                   QanBHJpegTools::DecodeToBitmap(&storage, bitmap, false, 0, nullptr) != 0))
        return false;
    if (size)
        *size = found;
    return true;
}

} // namespace

int16_t QanBHJpegTools::EncodeFitted(QanZTccb* bitmap, QanZStorage* storage, int32_t angle, const Size* fitBox,
                                     int32_t targetBytes, int32_t qualityLow, int32_t qualityHigh, bool averageChroma,
                                     bool standardTables, int32_t firstDensity, int32_t secondDensity,
                                     int32_t quality)
{
    if (!bitmap || !storage || bitmap->GetPixelSize() != QanZTccb::kPixelBytesBGRA32)
        return -1;
    QanZRect area;
    bitmap->GetImageRect(&area);
    const int32_t w = area.right - area.left;
    const int32_t h = area.bottom - area.top;
    if (w < 1 || h < 1)
        return -1;
    Size box = fitBox ? *fitBox : (w >= h ? Size{200, 150} : Size{150, 200});
    if (box.m_Width < 1 || box.m_Height < 1)
        return -1;
    // The scale that fits the picture into the box; a smaller picture is not
    // enlarged. Making a picture smaller needs the resampling of the drawing
    // surfaces.
    const double scale = std::min({static_cast<double>(box.m_Width) / w, static_cast<double>(box.m_Height) / h, 16.0});
    if (scale < 1.0)
        return -1;
    if (angle != 0 && angle != 90 && angle != 180 && angle != 270)
        return -1;
    OwnedBitmap turned;
    QanZTccb* picture = bitmap;
    if (angle != 0) {
        turned.tccb = TurnedCopy(bitmap, area, angle);
        if (!turned.tccb)
            return -1;
        picture = turned.tccb;
    }
    if (targetBytes <= 0)
        return EncodeBitmap(picture, storage, quality, averageChroma, standardTables, firstDensity, secondDensity);

    // The highest quality whose stream fits the byte target.
    int32_t lo = qualityLow;
    int32_t hi = qualityHigh;
    int64_t over = 1;
    QanZStDeleter<QanZStorageMemoryWrite> last;
    while (lo < hi) {
        const int32_t q = lo + (hi - lo) / 2;
        auto* attempt = new (std::nothrow) QanZStorageMemoryWrite;
        if (!attempt)
            return -1;
        last.Reset(attempt);
        const int16_t result =
            EncodeBitmap(picture, attempt, q, averageChroma, standardTables, firstDensity, secondDensity);
        if (result != 0)
            return result;
        over = static_cast<int64_t>(attempt->GetSize()) - targetBytes;
        if (over == 0)
            break;
        if (over > 0)
            hi = q;
        else
            lo = q + 1;
    }
    if (over > 0) {
        if (lo <= qualityLow)
            return -2;
        return EncodeBitmap(picture, storage, lo - 1, averageChroma, standardTables, firstDensity, secondDensity);
    }
    return last.Get() ? CopyAll(*last.Get(), storage) : static_cast<int16_t>(-1);
}

int16_t QanBHJpegTools::ReadThumbnail(QanZStorage* source, QanZTccb* bitmap, Size* size)
{
    if (!source)
        return -1;
    const int32_t position = source->GetPos();
    bool found = false;
    {
        QanZTiffExif exif;
        QanZBufferINT8U bytes;
        exif.SetThumbnailEnabled(true);
        if (exif.Read(source) == 0 && exif.GetJpegThumbnail(bytes) == 0)
            found = DecodeThumbnailBytes(bytes.m_Data, bytes.GetValidCount(), bitmap, size);
    }
    if (!found && SeekTo(source, position)) {
        QanBHJpegReadStorage decoder;
        QanZBufferINT8U segment;
        if (decoder.Open(source, 1) && decoder.ExtractSegment(0xE0, segment, "JFXX") &&
            segment.GetValidCount() >= 7 && segment.m_Data[5] == 0x10)
            found = DecodeThumbnailBytes(segment.m_Data + 6, segment.GetValidCount() - 6, bitmap, size);
        decoder.Close();
    }
    SeekTo(source, position);
    return found ? 0 : -1;
}

int16_t QanBHJpegTools::MakeRotatedThumbnail(QanZStorage* source, QanZBufferINT8U& out, int32_t angle,
                                             int32_t thumbFlags, QanZTccb* bitmap)
{
    out.DeleteFunc();
    if (!source || !bitmap)
        return kRotateNoBitmap;
    const int32_t position = source->GetPos();
    const bool fromMain = thumbFlags & kThumbFromMainImage;
    OwnedBitmap picture;
    if (!fromMain) {
        picture.tccb = bitmap->DupCct();
        if (!picture.tccb)
            return kRotateThumbnailEncode;
    }
    Size size{0, 0};
    const int16_t read = ReadThumbnail(source, picture.tccb, &size);
    SeekTo(source, position);
    if (read != 0)
        return 0;
    if (fromMain) {
        QanBHJpegReadStorage decoder;
        if (!decoder.Open(source, 1))
            return kRotateBadAngle;
        QANBHJIMAGEINFO header{};
        const bool usable = decoder.ReadHeader(&header, false) && header.m_ColourType == kJpegColourYCbCr;
        decoder.Close();
        SeekTo(source, position);
        if (!usable)
            return 0;
        picture.tccb = bitmap->DupCct();
        if (!picture.tccb)
            return kRotateBadAngle;
        const bool reduced = header.m_Width >= size.m_Width && header.m_Height >= size.m_Height;
        const int16_t decoded = DecodeToBitmap(source, picture.tccb, reduced, 0, nullptr);
        SeekTo(source, position);
        if (decoded != 0)
            return kRotateBadAngle;
    }
    // The box the picture is fitted into before it is turned: the old
    // thumbnail's own size, so that the turned thumbnail has the old one's
    // width and height exchanged (or, keeping the size, a letterboxed picture).
    Size box = size;
    const bool quarter = angle == 90 || angle == 270;
    if (quarter && (thumbFlags & kThumbKeepSize) && size.m_Width > 0 && size.m_Height > 0) {
        const int32_t W = size.m_Width;
        const int32_t H = size.m_Height;
        QanZRect rect(0, 0, W, H);
        if (W > H) {
            const int32_t m = static_cast<int32_t>(std::trunc(W / (static_cast<double>(H) / W)));
            const int32_t t = -((m - H) / 2);
            rect = QanZRect(0, t, W, t + m);
        } else if (W < H) {
            const int32_t u = static_cast<int32_t>(std::trunc(H * (static_cast<double>(H) / W)));
            const int32_t o = -((u - W) / 2);
            rect = QanZRect(o, 0, o + u, H);
        }
        picture.tccb->ExtendImageRect(rect);
        box = Size{H, W};
    }
    QanZStorageMemoryWrite encoded;
    if (EncodeFitted(picture.tccb, &encoded, angle, &box, 0, 1, 100, true, false, 72, 72, 75) != 0)
        return kRotateThumbnailEncode;
    const int32_t n = encoded.GetSize();
    if (n < 1 || !out.Alloc(n, true) || encoded.Seek(0, QanZStorage::kSeekBegin) != 0 ||
        encoded.ReadBytes(out.m_Data, n) != 0) {
        out.DeleteFunc();
        return kRotateThumbnailCopy;
    }
    return 0;
}

int16_t QanBHJpegTools::RotateJpeg(QanZStorage* source, QanZStorage* destination, int32_t angle, QanZTccb* bitmap,
                                   bool allowCrop, Size* sizeBefore, Size* sizeAfter, bool useExifOrientation,
                                   bool rebuildThumbnail, int32_t thumbFlags)
{
    if (!source || !destination)
        return kRotateAttach;
    const int32_t position = source->GetPos();
    int32_t total = angle;
    if (useExifOrientation) {
        QanZTiffExif exif;
        int32_t exifAngle = 0;
        bool mirror = false;
        if (exif.Read(source) == 0 && exif.GetRotation(&exifAngle, &mirror, 0) == 0 && !mirror)
            total += exifAngle;
        SeekTo(source, position);
        while (total < 0)
            total += 360;
        while (total >= 360)
            total -= 360;
    }
    int32_t type;
    switch (total) {
    case 0: return kRotateNothingToDo;
    case 90: type = QanBHJpegXferBase::kTypeRotate90; break;
    case 180: type = QanBHJpegXferBase::kTypeRotate180; break;
    case 270: type = QanBHJpegXferBase::kTypeRotate270; break;
    default: return kRotateBadAngle;
    }
    QANBHJIMAGEINFO before{};
    QANBHJIMAGEINFO after{};
    auto baselineYCbCr = [&](QanBHJpegXferStorage& xfer) {
        const bool read = xfer.ReadHeaderInfo(&before, &after, type);
        xfer.Rewind();
        return read && before.m_FrameMarker == 0xC0 && before.m_ColourType == kJpegColourYCbCr;
    };
    auto report = [&]() {
        if (sizeBefore)
            *sizeBefore = Size{before.m_Width, before.m_Height};
        if (sizeAfter)
            *sizeAfter = Size{after.m_Width, after.m_Height};
    };
    if (!allowCrop) {
        QanBHJpegXferStorage check;
        if (!check.Attach(source))
            return kRotateCheckAttach;
        if (!baselineYCbCr(check))
            return kRotateNotBaseline;
        const bool quarter = type != QanBHJpegXferBase::kTypeRotate180;
        const bool kept = quarter ? after.m_Width == before.m_Height && after.m_Height == before.m_Width
                                  : after.m_Width == before.m_Width && after.m_Height == before.m_Height;
        if (!kept) {
            report();
            return kRotateWouldCrop;
        }
    }
    QanZBufferINT8U thumbnail;
    if (rebuildThumbnail) {
        if (!bitmap)
            return kRotateNoBitmap;
        const int16_t made = MakeRotatedThumbnail(source, thumbnail, total, thumbFlags, bitmap);
        if (made != 0)
            return made;
    }
    QanZStDeleter<QanBHJpegXferStorage> xfer;
    if (!xfer.Reset(new (std::nothrow) QanBHJpegXferStorage))
        return kRotateNoMemory;
    SeekTo(source, position);
    if (!xfer->Attach(source))
        return kRotateAttach;
    if (!baselineYCbCr(*xfer.Get()))
        return kRotateTranscode;
    // The picture as shown turns by the requested angle, whatever turn of the
    // pixels the Exif orientation added.
    xfer->m_ShownTurn = ((angle % 360) + 360) % 360;
    QanBHJDummyWriter writer;
    const bool done = xfer->Transfer(&writer, nullptr, true, destination, type,
                                     thumbnail.m_Data ? &thumbnail : nullptr, rebuildThumbnail);
    if (!done)
        return kRotateTranscode;
    report();
    return kRotateDone;
}
