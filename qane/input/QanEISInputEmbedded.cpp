// Embedded images of the storage input: the Exif thumbnail (JPEG or uncompressed),
// IFD 1 and IFD 2 as TIFF inputs; every result is served from memory.
#include <new>

#include "qane/input/QanEISInput.h"
#include "qane/input/QanEISInputJpegBase.h"
#include "qane/input/QanEISInputTiffBase.h"
#include "qane/server/QanEImageInfo.h"
#include "qane/server/QanEImageServerTccb.h"
#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"

QanEImageServerInputTiffBase* QanEImageServerInputStorage::CreateTiffInputOnIFD(QanZStorage* storage,
                                                                                int32_t orientation,
                                                                                QanZTiffExifIFD* ifd,
                                                                                int32_t headerOffset, bool bigEndian,
                                                                                int32_t minimumSize,
                                                                                int32_t pixelFormat)
{
    if (!storage || !ifd)
        return nullptr;
    QanEImageServerInputTiffBase* input = new (std::nothrow) QanEImageServerInputTiffBase;
    if (!input)
        return nullptr;
    input->SetMinReducedSize(minimumSize);
    if (input->AnalyzeIFD(ifd, headerOffset, bigEndian) != 0 || input->SetAcceptAnyColorModel(true) != 0 ||
        input->OpenImage(storage, pixelFormat) != 0) {
        delete input;
        return nullptr;
    }
    if (input->GetImageInfo())
        input->GetImageInfo()->SetOrientation(orientation);
    return input;
}

QanEImageServerInputJpegBase* QanEImageServerInputStorage::CreateJpegInputAt(QanZStorage* storage,
                                                                             int32_t orientation, int64_t offset,
                                                                             int32_t minimumSize)
{
    if (!storage || offset < 0 || offset > INT32_MAX ||
        storage->Seek(static_cast<int32_t>(offset), QanZStorage::kSeekBegin) != 0)
        return nullptr;
    QanEImageServerInputJpegBase* input = new (std::nothrow) QanEImageServerInputJpegBase;
    if (!input)
        return nullptr;
    input->SetMinReducedSize(minimumSize);
    input->SetAcceptAnyColorModel(true);
    if (input->OpenImage(storage, PF_NODEFINE) != 0) {
        delete input;
        return nullptr;
    }
    if (input->GetImageInfo())
        input->GetImageInfo()->SetOrientation(orientation);
    return input;
}

QanEImageServerHolder& QanEImageServerInputStorage::ReadEmbeddedImageInternal(QanEImageServerHolder& out,
                                                                             QanZStorage* storage, QanZTiffExif* exif,
                                                                             int32_t flags, int32_t minimumSize)
{
    out.Set(nullptr, 0);
    if (!storage || !exif)
        return out;
    int32_t orientation = exif->GetOrientation(0);
    if (orientation < 1 || orientation > 8)
        orientation = 1;
    if (flags & kEmbedThumbnail) {
        QanZBufferINT8U bytes;
        int32_t width = 0;
        int32_t height = 0;
        bool jpeg = false;
        bool found = false;
        if (exif->GetJpegThumbnail(bytes) == 0 && bytes.GetData() && bytes.GetValidCount() > 0) {
            jpeg = true;
            found = true;
        } else if (exif->GetTiffThumbnail(bytes, &width, &height) == 0 && bytes.GetData() && width > 0 &&
                   height > 0 && static_cast<int64_t>(width) * height * 3 <= bytes.GetValidCount()) {
            found = true;
        }
        if (found) {
            QanZStorageMemBrowse memory(bytes.GetData(), static_cast<uint32_t>(bytes.GetValidCount()));
            QanZCacheManKey key;
            if (storage->GetCacheManKey(&key) == 0)
                memory.m_Key.Assign(key);
            QanEImageServerInputJpegBase* input = nullptr;
            if (jpeg) {
                input = CreateJpegInputAt(&memory, orientation, 0, minimumSize);
            } else {
                QanEImageServerInputTiffBase* tiff = new (std::nothrow) QanEImageServerInputTiffBase;
                if (tiff) {
                    const QanZRect rect(0, 0, width, height);
                    const uint16_t black[4] = {0, 0, 0, 0};
                    const uint16_t white[4] = {255, 255, 255, 255};
                    tiff->SetMinReducedSize(minimumSize);
                    tiff->SetStripLayout(PF_BGR32, QanEImageServerInputTiffBase::kLayoutRGB8, &rect, black, white,
                                         height, {0}, 1, 2, exif->IsBigEndian(), nullptr);
                    tiff->SetAcceptAnyColorModel(true);
                    if (tiff->OpenImage(&memory, PF_NODEFINE) == 0) {
                        if (tiff->GetImageInfo())
                            tiff->GetImageInfo()->SetOrientation(orientation);
                        input = tiff;
                    } else {
                        delete tiff;
                    }
                }
            }
            if (input) {
                QanEImageServerTccb* copy = new (std::nothrow) QanEImageServerTccb;
                if (copy && copy->CopyFromImageServer(input, nullptr, true, nullptr, false, 1, false, nullptr) == 0)
                    out.Set(copy, sizeof(QanEImageServerTccb));
                else
                    delete copy;
                input->CloseImage();
                delete input;
            }
            if (out.Get())
                return out;
        }
    }
    int32_t headerOffset = 0;
    if ((flags & kEmbedThumbnail) && exif->GetIFDCount() > 1) {
        QanZTiffExifIFD* ifd = exif->GetIFD(&headerOffset, 1);
        QanEImageServerInputTiffBase* input = CreateTiffInputOnIFD(
            storage, orientation, ifd, exif->GetTiffHeaderOffset(), exif->IsBigEndian(), minimumSize, PF_NODEFINE);
        if (input) {
            out.Set(input, sizeof(QanEImageServerInputTiffBase));
            return out;
        }
    }
    if ((flags & kEmbedIFD2) && exif->GetIFDCount() > 2) {
        QanZTiffExifIFD* ifd = exif->GetIFD(&headerOffset, 2);
        QanEImageServerInputTiffBase* input = CreateTiffInputOnIFD(
            storage, orientation, ifd, exif->GetTiffHeaderOffset(), exif->IsBigEndian(), minimumSize, PF_NODEFINE);
        if (input)
            out.Set(input, sizeof(QanEImageServerInputTiffBase));
    }
    return out;
}
