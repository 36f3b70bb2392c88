#pragma once
// Image outputs: one object writes one image server into one file. Callers set the
// options, open the target, call DoOutput and close. QanEImageOutput holds the
// options; QanEImageOutputStorage adds the target storage and the fixed writing
// protocol (read the area into memory, render thumbnail and preview, hand
// everything to the format writer's DoOutputInternal).
//
// The target file is never changed in place: the storage files write beside the
// target and rename on close. An output whose DoOutput failed drops its temporary
// file at Close, so the user's file keeps its old bytes.
//
// Results: 0 success, -1 failure, other negative codes passed on.
#include <cstdint>
#include <memory>

#include "qane/server/QanEImageBasicFunctions.h"
#include "qane/server/QanEImageTypeDefine.h"
#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZObjContainer.h"
#include "qanbasiclibs/qanz/core/QanZObjContents.h"
#include "qanbasiclibs/qanz/core/QanZRect.h"
#include "qanbasiclibs/qany/path/QanYPathSpecA.h"

class QanEImageInfo;
class QanEImageServer;
class QanZProgress;
class QanZStorage;
class QanZTccb;
class QanZTiffExif;

class QanEImageOutput : public QanZObjContents, public QanEImageBasicFunctions, public QanEImageTypeDefine {
public:
    // Output format codes (SetOutputFormat).
    static constexpr int32_t kFormatGray16 = 16;
    static constexpr int32_t kFormatBayer16 = 17;
    static constexpr int32_t kFormatRGB24 = 25;
    static constexpr int32_t kFormatRGB48 = 49;
    static constexpr int32_t kFormatJpeg420 = 28;
    static constexpr int32_t kFormatJpeg422 = 29;
    static constexpr int32_t kFormatJpeg444 = 30;
    static constexpr int32_t kFormatAuto = -2;     // from the source's pixel format
    static constexpr int32_t kFormatFromInfo = -3; // the image information's format code
    // Exif versions 2.2, 2.21, 2.3.
    static constexpr int32_t kExif220 = 0x220;
    static constexpr int32_t kExif221 = 0x221;
    static constexpr int32_t kExif230 = 0x230;
    // Metadata flags.
    static constexpr int32_t kFlagReduceMetadata = 1;
    static constexpr int32_t kFlagNoThumbnail = 2;

    QanEImageOutput() = default;
    QanEImageOutput(const QanEImageOutput&) = delete;
    QanEImageOutput& operator=(const QanEImageOutput&) = delete;
    ~QanEImageOutput() override = default;

    // The ICC profile to embed for a metadata model (null: none). Mode 1 the
    // model's, 2 the caller's bytes, 3 the model's else the caller's.
    virtual QanZBufferINT8U* GetOutputProfile(QanZTiffExif* metadata);
    virtual int16_t SetSource(QanEImageServer* source);
    virtual int16_t SetOutputFormat(int32_t format);
    virtual int16_t SetMetadataMode(int32_t mode);
    virtual int16_t SetThumbnail(int32_t mode, int32_t width, int32_t height);
    virtual int16_t SetPreview(int32_t mode, int32_t width, int32_t height);
    // Modes 2 and 3 copy the bytes; null or a length of 0 or less empties them.
    virtual int16_t SetProfile(int32_t mode, const uint8_t* bytes, int32_t length);
    // 0x220, 0x221, 0x230; -1 for another, the version kept.
    virtual int16_t SetExifVersion(int32_t version);
    virtual int16_t SetWriteXmp(int32_t flag);
    virtual bool GetWriteXmp() { return m_bWriteXmp != 0; }
    virtual int16_t SetKeepDateTimeOriginal(int32_t flag);
    virtual bool GetKeepDateTimeOriginal() { return m_bKeepDateTimeOriginal != 0; }
    virtual int16_t Open(const char* path) = 0;
    virtual int16_t Close() = 0;
    virtual int16_t DoOutput(const QanZRect* area, QanZProgress* progress) = 0;
    virtual int16_t OpenStorage(const char* path);

    // Shares the caller's bitmap for thumbnail modes 7 and 8; -1 for an empty holder.
    int16_t SetThumbnailSource(const QanZObjContainer<QanZTccb>& bitmap);
    // Keeps a copy of the path and opens its text.
    int16_t Open(const QanYPathSpecA& path);
    // -1 for null or without a held path.
    int16_t GetOutputPath(QanYPathSpecA* path);
    int16_t SetMetadataFlags(int32_t flags);
    int32_t GetMetadataFlags() const { return m_nMetadataFlags; }
    void SetFileKind(int32_t kind) { m_nFileKind = kind; }
    int32_t GetFileKind() const { return m_nFileKind; }

    int32_t m_nProfileMode = 1;
    QanZBufferINT8U m_Profile;
    int32_t m_nMetadataFlags = 0;
    QanZObjContainer<QanZTccb> m_spThumbnailSource;
    QanEImageServer* m_pSource = nullptr;
    int32_t m_nOutputFormat = -1;
    int32_t m_nMetadataMode = 3;
    int32_t m_nThumbnailMode = 2;
    int32_t m_nThumbnailWidth = 160;
    int32_t m_nThumbnailHeight = 120;
    int32_t m_nPreviewMode = 0;
    int32_t m_nPreviewWidth = 640;
    int32_t m_nPreviewHeight = 480;
    int32_t m_nExifVersion = kExif220;
    uint8_t m_bWriteXmp = 0;
    uint8_t m_bKeepDateTimeOriginal = 1;
    int32_t m_nFileKind = 0;
    std::unique_ptr<QanYPathSpecA> m_spOutputPath;
};

// The storage output and its writing protocol; the format writers complete it.
class QanEImageOutputStorage : public QanEImageOutput {
public:
    QanEImageOutputStorage() = default;
    // Ends the output; an owned storage that was not closed drops its rewrite.
    ~QanEImageOutputStorage() override;

    // Closes first.
    bool Release() override;
    using QanEImageOutput::Open;
    // Creates the storage through QanE::CreateStorage in write mode.
    int16_t Open(const char* path) override;
    int16_t Close() override;
    int16_t DoOutput(const QanZRect* area, QanZProgress* progress) override;
    // A plain storage file.
    int16_t OpenStorage(const char* path) override;

    virtual int16_t BeginOutput(QanZStorage* storage);
    virtual int16_t EndOutput();
    // 0 when the writer can write the format from the source; else -1.
    virtual int16_t CheckOutputFormat(QanZStorage* storage, QanEImageServer* source, int32_t format) = 0;
    virtual int16_t DoOutputInternal(QanZStorage* storage, QanEImageServer* source, const QanZRect& area,
                                     int32_t format, int32_t metadataMode, int32_t thumbnailMode,
                                     QanZTccb* thumbnail, int32_t previewMode, QanZTccb* preview,
                                     const QanZRect& coveredRect, int32_t fileKind) = 0;
    virtual int16_t FinishOutput() = 0;
    // A new 32-bit bitmap of the area fitted into width × height (one of them 0 or
    // less: from the aspect ratio); coveredRect receives the part holding image,
    // orientation (in-out, -1 chooses) turns it. Null on failure; the caller
    // deletes it.
    virtual QanZTccb* MakeUpThumbnail(QanEImageServer* server, const QanZRect* area, int32_t width,
                                      int32_t height, QanZRect* coveredRect, int32_t* orientation);

    QanZStorage* m_pTargetStorage = nullptr;
    uint8_t m_bBegun = 0;
    QanZStorage* m_pOwnedStorage = nullptr;
    // A DoOutput failed since the open: Close drops the rewrite.
    bool m_bOutputFailed = false;

protected:
    // Deletes the owned storage, committing it only when commit is set.
    void DropOwnedStorage(bool commit);
    // The model's ICC profile from GetOutputProfile, or none when embed is clear.
    void ApplyOutputProfile(QanZTiffExif* model, bool embed);
    // The writers' colour-space code: 3 for profile mode 2, 2 for Adobe RGB
    // images, else 1.
    int32_t ColorSpaceCode(const QanEImageInfo* info) const;
    // The thumbnail bitmap's size and bytes (JPEG at quality 75, or raw R, G, B).
    static int16_t ThumbnailBytes(QanZTccb* thumbnail, bool jpeg, int32_t* width, int32_t* height,
                                  QanZBufferINT8U& bytes);
    // The source's metadata copy with the metadata flags applied; the
    // thumbnail mode becomes 0 with the no-thumbnail flag. -1 when the copy fails.
    int16_t SourceMetadataCopy(QanEImageInfo* info, bool jpeg, QanZObjContainer<QanZTiffExif>& copy,
                               int32_t* thumbnailMode);
    // A fresh model made by the image information (an IFD 0 without one), its
    // Exif IFDs dropped unless keepExif, with the output profile.
    QanZTiffExif* MakeFreshModel(QanEImageInfo* info, bool keepExif, bool embed, std::unique_ptr<QanZTiffExif>& holder);
};

// The source's pixels resampled into dst of a 32-bit work image: each
// destination pixel is the area average of the source pixels it covers under
// scale (destination = source × scale + offset). 0 or -1.
int16_t QanEImageOutputDrawScaled(QanZTccb* source, const QanZRect& sourceRect, QanZTccb* destination,
                                  const QanZRect& destinationRect, double scale, double offsetX, double offsetY);

// Helpers shared by the writers.
namespace QanEImageOutputTools {
// Bytes into a buffer; -1 when memory runs out.
int16_t AssignBytes(QanZBufferINT8U& out, const uint8_t* data, int32_t length);
// The image rectangle of a bitmap, the zero rectangle when it is inverted.
QanZRect TccbRect(QanZTccb* bitmap);
// 8-bit R, G, B bytes of a 32-bit bitmap's rectangle, row after row; -10409
// when a row cannot be read.
int16_t ToRawThumbnail(QanZTccb* bitmap, const QanZRect& rect, QanZBufferINT8U& out);
// A baseline JPEG of a 32-bit bitmap at a quality into out; with a size limit
// above 0 the highest quality of 90..61, then 60..1, whose stream fits.
int16_t CompressJpeg(QanZTccb* bitmap, QanZBufferINT8U& out, int32_t sizeLimit, int32_t quality);
} // namespace QanEImageOutputTools
