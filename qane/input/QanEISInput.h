#pragma once
// The first servers of every chain: inputs that produce pixels from an image file.
//
// QanEImageServerInput fixes the operations every input answers (open and close by
// path, path specification or storage; embedded thumbnails and previews; an input
// rectangle; format hooks the base answers neutrally). QanEImageServerInputStorage
// implements, once for all file formats, everything that is not format parsing:
// opening on a storage, the image's identity key for the engine caches, the
// sequential read (area clipped to the image, zeros outside, progress, read lock),
// closing and the embedded images. A format class supplies OpenInternal,
// GetLineInternal, CloseInternal and NewInstance.
#include <cstdint>

#include "qane/server/QanEImageServer.h"
#include "qanbasiclibs/qanz/core/QanZCacheManKey.h"
#include "qanbasiclibs/qanz/core/QanZObjContainer.h"
#include "qanbasiclibs/qanz/core/QanZRect.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qanz/core/QanZStDeleter.h"

class QanBRawReadParam;
class QanEImageInfo;
class QanEImageServerInputJpegBase;
class QanEImageServerInputTiffBase;
class QanYPathSpecA;
class QanZCnvPolyLine;
class QanZStorage;
class QanZString;
class QanZTiffExif;
class QanZTiffExifIFD;

using QanEImageServerHolder = QanZObjContainer<QanEImageServer>;

class QanEImageServerInput : public QanEImageServer {
public:
    QanEImageServerInput();
    ~QanEImageServerInput() override;

    // An input builds its own information while it opens: -1. Derived code that must
    // set it calls QanEImageServer::SetImageInfo.
    int16_t SetImageInfo(const QanEImageInfo* info) override;
    bool IsSequentialOnly() override { return true; }

    virtual int32_t GetLastErrorCode() { return 0; }
    // 1.0 and false: no scale known.
    virtual bool GetWhiteLevelScale(double* out);
    virtual QanEImageServerInput* NewInstance() = 0;
    virtual QanEImageServerHolder& ReadEmbeddedImageByPathSpec(QanEImageServerHolder& out, const QanYPathSpecA& path,
                                                              int32_t flags, int32_t minimumSize);
    // Opens the file, reads its embedded image, closes it.
    virtual QanEImageServerHolder& ReadEmbeddedImageByPath(QanEImageServerHolder& out, const char* path,
                                                          int32_t flags, int32_t minimumSize);
    virtual QanEImageServerHolder& ReadEmbeddedImage(QanEImageServerHolder& out, int32_t flags, int32_t minimumSize);
    // Keeps a copy of the specification, then OpenFile on its path.
    virtual int16_t SetPathSpec(const QanYPathSpecA& path, int32_t pixelFormat);
    virtual int16_t OpenFile(const char* path, int32_t pixelFormat) = 0;
    virtual int16_t OpenFileByPathSpec(const QanYPathSpecA& path, int32_t pixelFormat);
    virtual int16_t CloseFile() = 0;
    virtual void ReservedHook() {}
    virtual int16_t ReadConvertedImageByPathSpec(QanEImageServerHolder& out, const QanYPathSpecA& path, int32_t flags,
                                                 int32_t minimumSize, bool useEmbeddedOrientation,
                                                 int32_t orientation);
    virtual int16_t ReadConvertedImageByPath(QanEImageServerHolder& out, const char* path, int32_t flags,
                                             int32_t minimumSize, bool useEmbeddedOrientation, int32_t orientation);
    // out becomes in turned upright by the combination of the embedded orientation
    // (when asked for) and orientation; in itself for the identity. -1 when in is
    // empty (out untouched) or the turned image cannot be made.
    virtual int16_t ConvertEmbeddedImage(QanEImageServerHolder& out, QanEImageServerHolder& in,
                                         bool useEmbeddedOrientation, int32_t orientation);
    virtual int16_t OpenImage(QanZStorage* storage, int32_t pixelFormat);
    virtual int16_t CloseImage();
    virtual QanZStorage* GetStorage() { return nullptr; }
    virtual int16_t OpenImageHolder(QanZObjContainer<QanZStorage>& holder, int32_t pixelFormat);
    virtual int16_t GetInputToneCurve(QanZCnvPolyLine* curve, int32_t* kind);
    virtual int16_t Reserved84() { return -1; }
    // Half the diagonal of size, scaled by the rectangle's diagonal over full size's
    // unless full size holds -1.
    virtual int16_t CalcImageCircleRadius(double* out, const QanZRect& rect, const double size[2],
                                          const double fullSize[2]);
    virtual int16_t SetMultiFrameMode(bool) { return 0; }
    virtual int16_t ReadConvertedImage(QanEImageServerHolder& out, QanZStorage* source, int32_t flags,
                                       int32_t minimumSize, bool useEmbeddedOrientation, int32_t orientation);
    virtual int16_t SetReadMode(int32_t mode) { return mode == 0 ? 0 : -1; }
    virtual int32_t GetReadModeForFlags(int32_t) { return -1; }
    virtual int16_t ReadSubImage() { return -1; }
    // The input rectangle when both sides are positive, else GetImageRect.
    virtual QanZRect GetInputRect();
    virtual int16_t AdjustRawReadParam(QanBRawReadParam*) { return 0; }
    virtual int16_t SetOption64(uint64_t value);
    virtual int16_t AdjustOutputRect(QanZRect*) { return -1; }
    virtual bool IsMultiFrame() { return false; }
    virtual int16_t SelectFrame(int32_t) { return 0; }
    virtual void SetOptionFlag(int32_t) {}

    // Null clears the input rectangle; 0.
    int16_t SetInputRect(const QanZRect* rect);
    // -1 when out is null or no set specification is held.
    int16_t GetPathSpec(QanYPathSpecA* out);
    bool GetRawMode() const { return m_bRawMode; }
    void SetRawMode(bool on) { m_bRawMode = on; }
    uint64_t GetOption64() const { return m_Option64; }

    bool m_bRawMode = false;
    QanZRect m_InputRect;
    QanZObjContainer<QanYPathSpecA> m_spPathSpec;
    uint64_t m_Option64 = 0;
    int32_t m_nReaderState = -1;
};

// The server when its class id lies in 1000..2999, else null.
QanEImageServer* AsImageServerInput(QanEImageServer* server);
// Item 1 or 0x7FFF: text into out, 0; any other item -1.
int16_t GetFormatText(QanZString* out, int32_t item, const char* text);

class QanEImageServerInputStorage : public QanEImageServerInput {
public:
    static constexpr int32_t kClassId = 1010;
    // Embedded-image flags.
    static constexpr int32_t kEmbedThumbnail = 0x1;
    static constexpr int32_t kEmbedMakerThumbnail = 0xF0;
    static constexpr int32_t kEmbedPreview = 0x700;
    static constexpr int32_t kEmbedIFD2 = 0x1000;

    QanEImageServerInputStorage();
    ~QanEImageServerInputStorage() override;

    bool Release() override;
    int32_t GetClassID() override { return kClassId; }
    QanZRect GetImageRect() override { return m_rcImage; }
    int32_t GetPixelFormat() override { return m_nPixelFormat; }
    int32_t GetBitsPerPixel() override { return GetBytesPerPixel() * 8; }
    int32_t GetBytesPerPixel() override;
    _QANZPIXEL64 GetPixelMinValue() override;
    _QANZPIXEL64 GetPixelMaxValue() override;
    int16_t OpenSequentialRead(const QanZRect* area, QanZProgress* progress) override;
    int16_t GetLine(void* row) override;
    int16_t CloseSequentialRead() override;
    int16_t SetReduction(int32_t factor) override;
    int16_t GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* secondKey, QanZRect* rect) override;

    QanEImageServerHolder& ReadEmbeddedImageByPath(QanEImageServerHolder& out, const char* path, int32_t flags,
                                                  int32_t minimumSize) override;
    QanEImageServerHolder& ReadEmbeddedImage(QanEImageServerHolder& out, int32_t flags, int32_t minimumSize) override;
    int16_t OpenFile(const char* path, int32_t pixelFormat) override;
    int16_t CloseFile() override;
    int16_t OpenImage(QanZStorage* storage, int32_t pixelFormat) override;
    int16_t CloseImage() override;
    QanZStorage* GetStorage() override { return m_pStorage; }
    int16_t OpenImageHolder(QanZObjContainer<QanZStorage>& holder, int32_t pixelFormat) override;
    int16_t ReadConvertedImage(QanEImageServerHolder& out, QanZStorage* source, int32_t flags, int32_t minimumSize,
                               bool useEmbeddedOrientation, int32_t orientation) override;

    virtual int16_t SetPixelMaxValue(uint16_t v0, uint16_t v1, uint16_t v2, uint16_t v3);
    virtual int16_t UpdateInfoFromTiffExif(QanEImageInfo* info);
    virtual QanEImageServerHolder& ReadEmbeddedImageFromStorage(QanEImageServerHolder& out, QanZStorage* storage,
                                                               int32_t flags, int32_t minimumSize);
    virtual int16_t OpenInternal(QanZStorage* storage, int32_t requestedFormat, int32_t* pixelFormat,
                                 QanZRect* imageRect, uint16_t black[4], uint16_t white[4], QanEImageInfo* info) = 0;
    // Writes row `row` from clip.left to clip.right (exclusive) at destination.
    virtual int16_t GetLineInternal(QanZStorage* storage, void* destination, int32_t pixelFormat,
                                    const QanZRect* imageRect, const QanZRect* clip, const uint16_t black[4],
                                    const uint16_t white[4], int32_t row) = 0;
    virtual int16_t CloseInternal() = 0;
    virtual QanEImageServerHolder& ReadEmbeddedImageInternal(QanEImageServerHolder& out, QanZStorage* storage,
                                                            QanZTiffExif* exif, int32_t flags, int32_t minimumSize);
    virtual int16_t MakeCameraCacheKey(QanZCacheManKey* key, bool* sufficient, QanZTiffExif* exif, int32_t fileSize);
    virtual QanZStorage* GetStorageChecked(int16_t* status);

    // Replaces the pixel format of the open image (one frame 17, composite 48).
    int16_t SetPixelFormatValue(int32_t pixelFormat);
    // Null clears the extra key.
    void SetExtraCacheKey(const QanZCacheManKey* key);
    bool IsOpened() const { return m_bOpened; }

    // Embedded-image inputs over a storage; null on any failure.
    static QanEImageServerInputTiffBase* CreateTiffInputOnIFD(QanZStorage* storage, int32_t orientation,
                                                             QanZTiffExifIFD* ifd, int32_t headerOffset,
                                                             bool bigEndian, int32_t minimumSize,
                                                             int32_t pixelFormat);
    static QanEImageServerInputJpegBase* CreateJpegInputAt(QanZStorage* storage, int32_t orientation, int64_t offset,
                                                          int32_t minimumSize);

    QanZRect m_rcImage;
    QanZRect m_rcClip;
    QanZRect m_rcRequested;
    int32_t m_nPixelFormat = -1;
    uint16_t m_PixelMin[4] = {0, 0, 0, 0};
    uint16_t m_PixelMax[4] = {0, 0, 0, 0};
    int32_t m_nCurrentRow = 0;
    QanZStorage* m_pStorage = nullptr;
    bool m_bOpened = false;
    QanZStorage* m_pFileStorage = nullptr;
    QanZStDeleter<QanZStorage> m_StorageDeleter;
    QanZObjContainer<QanZStorage> m_spStorage;
    QanZSemaphoreX m_ReadLock;
    QanZCacheManKey m_ImageKey;
    QanZCacheManKey m_ExtraKey;

private:
    void ComputeImageKey(QanEImageInfo* info);
    bool m_bDestroying = false;
};
