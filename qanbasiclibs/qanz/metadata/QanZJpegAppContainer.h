#pragma once
// The application segments (APP0 to APP15) of one JPEG file as byte blocks,
// grouped by marker: the hand-over between the metadata model and the JPEG codec.
// The JPEG output fills one from a model (IPTC in APP13, the MPF index and the
// ICC profile in APP2, Exif and XMP in APP1) for the encoder, which writes the
// segments behind SOI marker by marker and within a marker in list order, each
// as FF, E0 + n, the length (payload + 2, big-endian) and the payload. The
// decoder keeps the segments of a file it reads in one.
//
// A payload is the bytes behind a segment's length field, identifier included;
// it holds at most 65531 bytes (a segment length of at most 65533). Adding an
// empty block of one kind removes the segments of that kind only, never those
// of another kind that share the marker. One thread uses a container at a time.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZList.h"
#include "qanbasiclibs/qanz/core/QanZObjContents.h"

class QanZTiffExif;

class QanZJpegAppContainer : public QanZObjContents {
public:
    static constexpr int32_t kMarkers = 16;
    // Largest payload of one segment.
    static constexpr int32_t kMaxPayload = 65531;
    // Largest Exif TIFF structure: the payload less the "Exif" 00 00 header.
    static constexpr int32_t kMaxExif = 65525;
    // Profile bytes per ICC chunk: the payload less "ICC_PROFILE", NUL, number
    // and count.
    static constexpr int32_t kIccChunkData = 65517;
    // Data bytes per chunk of the private blocks.
    static constexpr int32_t kCamYYChunkData = 65465;
    static constexpr int32_t kCamCCChunkData = 65473;

    // A success with something left out to make the data fit (positive).
    static constexpr int16_t kReduced = 1;

    QanZJpegAppContainer() = default;
    QanZJpegAppContainer(const QanZJpegAppContainer&) = delete;
    QanZJpegAppContainer& operator=(const QanZJpegAppContainer&) = delete;
    ~QanZJpegAppContainer() override = default;

    // Number of payloads of APPn; -1 for n outside 0 to 15.
    int32_t GetSegmentCount(int32_t n);
    // A copy of payload i of APPn; 1 for i outside the list; -1 for n outside 0
    // to 15 or a payload of 65532 bytes or more.
    int16_t GetSegment(int32_t n, QanZBufferINT8U& out, int32_t i);
    // Removes payload i of APPn, or every payload for i = -1; -3 for n outside 0
    // to 15, -2 for i outside the list.
    int16_t DeleteSegment(int32_t n, int32_t i);
    // Appends header (when given) + data as one payload of APPn. Null data or a
    // length of 0 or less empties APPn. -1 for n outside 0 to 15, a payload that
    // would exceed 65531 bytes (nothing changed) or no memory.
    int16_t AddSegment(int32_t n, const uint8_t* data, int32_t length, const QanZBufferINT8U* header);

    // APP1 "Exif" 00 00 + a TIFF structure. Null data removes the Exif segments;
    // more than 65525 bytes removes them too and gives -1.
    int16_t AddExif(const uint8_t* data, int32_t length);
    // APP1 XMP namespace signature + packet; an empty packet removes the XMP
    // segments.
    int16_t AddXmp(const QanZBufferINT8U& packet);
    // APP2 ICC chunks of at most 65517 profile bytes, numbered from 1. Null data
    // removes the ICC chunks; a profile of more than 255 chunks gives -1. A
    // failure leaves APP2 as it was.
    int16_t AddIccProfile(const uint8_t* data, int32_t length);
    int16_t AddIccProfile(const QanZBufferINT8U* profile);
    // The model's ICC profile; without a model or profile the ICC chunks go.
    int16_t AddIccProfileFromModel(QanZTiffExif* model);
    // The private "QANRAWCAMYY" and "QANRAWCAMCC" blocks in APP2, each height
    // rows of its stride. Arguments that describe no data remove both blocks
    // (0); a failure leaves APP2 as it was.
    int16_t AddRawCamBlocks(int32_t width, int32_t height, int32_t extra1, int32_t extra2, const uint8_t* yyData,
                            int32_t yyStride, const uint8_t* ccData, int32_t ccStride);
    // APP2 "MPF" NUL + the model written as a TIFF structure (a copy is written,
    // the model stays as it is); null removes the MPF segments.
    int16_t AddMpf(QanZTiffExif* model);
    // APP13 "Photoshop 3.0" segment holding the model's IPTC record as resource
    // 1028; without a model or record APP13 is emptied.
    int16_t AddIptc(QanZTiffExif* model);
    // APP0 JFIF, version 1.1, 96 dots per inch, no thumbnail.
    int16_t AddJfif();
    // APP1 Exif of a copy of the model without its XMLPacket (700), then, when
    // that tag was BYTE, its bytes as the XMP segment. Null empties APP1. A
    // structure too large for one segment first loses its largest blocks (the
    // thumbnail, large tag values) until it fits, each named in the debug log;
    // the answer is then kReduced.
    int16_t AddExifFromModel(QanZTiffExif* model);

private:
    using SegmentList = QanZListTemplate<QanZBufferINT8U>;

    SegmentList* ListOf(int32_t n);
    // Removes the payloads of APPn that start with the signature.
    void DeleteSignature(int32_t n, const uint8_t* signature, int32_t size);
    // Removes the payloads of APPn added after the list held count of them.
    void TruncateTo(int32_t n, int32_t count);
    // Appends a block cut into chunks, each behind header (its number byte at
    // numberAt changed per chunk), the first behind firstHeader; on failure the
    // chunks added go again.
    int16_t AddChunks(int32_t n, const uint8_t* data, int64_t length, int32_t chunkData,
                      QanZBufferINT8U& firstHeader, int32_t laterHeaderSize, int32_t numberAt);

    SegmentList m_Segments[kMarkers];
};
