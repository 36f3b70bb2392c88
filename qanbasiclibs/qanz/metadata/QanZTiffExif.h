#pragma once
// The in-memory model of the metadata of one TIFF-structured or JPEG file: the byte
// order and magic number of the TIFF header, five lists of IFDs, and the data that
// a file carries beside its IFDs (thumbnail, image data of IFD 0 for output, IPTC
// record, ICC profile, XMP packet, the two private APP segments of JPEG files).
// The root of the family of per-maker models; one thread uses a model at a time.
//
// The five IFD lists, in this order everywhere (list kinds): main IFD chain (0),
// Exif (1), Interoperability (2), sub-IFD (3), GPS (4). Each list keeps its count
// (the list's own element count). All offsets kept in IFDs and tags count from the
// TIFF header, which lies at m_nTiffHeaderOffset in the storage.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZList.h"
#include "qanbasiclibs/qanz/core/QanZObjContainer.h"
#include "qanbasiclibs/qanz/core/QanZObjContents.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifBasicFunctions.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifIFD.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifTag.h"

class QanZIptcRecord;

using QanZTiffExifIFDList = QanZListTemplate<QanZTiffExifIFD>;

class QanZTiffExif : public QanZTiffExifBasicFunctions, public QanZObjContents {
public:
    // A set of tag ids in strictly ascending order, with binary search. Used to
    // decide which tags an output file carries over. The list's own append and
    // insert operations bypass the order; use the set operations.
    class QanZTiffExifTagList : public QanZListTemplate<int32_t> {
    public:
        // The index of id; -1 when absent, with the index at which it would be
        // inserted in *insertIndex (optional).
        int32_t Find(int32_t id, int32_t* insertIndex);
        // Inserts an absent id at its place and answers that index; -1 when present.
        int32_t Insert(int32_t id);
        // True when the id was present and is removed.
        bool Remove(int32_t id);
        // Insert / Remove of every id in order; the number of ids afterwards.
        int32_t AddAll(const QanZTiffExifTagList& other);
        int32_t AddAll(const int32_t* ids, int32_t n);
        int32_t RemoveAll(const QanZTiffExifTagList& other);
        int32_t RemoveAll(const int32_t* ids, int32_t n);
    };

    // Kinds of the maker data (GetMakerDataKind).
    static constexpr int32_t kMakerDataVxr = 242;       // the maker's RAW format
    static constexpr int32_t kMakerDataDngTorvex = 243; // DNG whose private data starts "TORVEX "
    static constexpr int32_t kMakerDataDngSamsung = 383; // DNG with "SAMSUNG" or "SAMAUNG" private data

    QanZTiffExif();
    // A copy of the whole state (see CopyValues); file kind and maker-data kind
    // are copied too, the members CopyValues leaves alone take their defaults.
    QanZTiffExif(const QanZTiffExif& other);
    QanZTiffExif& operator=(const QanZTiffExif&) = delete;
    ~QanZTiffExif() override;

    // --- Copies -----------------------------------------------------------------
    // Copies the source's content into this model: the image data and thumbnail
    // blocks, a clone of the IPTC record, the byte buffers, header and JPEG
    // positions, the five lists (every IFD copied), the reading switches, the
    // second sub-IFD data and the maker-note object (shared). File kind and
    // maker-data kind become -1 (unset). 0; -1 when memory ran out for an IFD or
    // the IPTC record.
    virtual int16_t CopyValues(const QanZTiffExif& source);
    // A new heap copy of this model's class, owned by the caller; null when memory
    // runs out.
    virtual QanZTiffExif* Clone() const;

    // --- IFD lists: copy out, replace, insert ---------------------------------
    // Copy-out and replace: -1 for an index outside 0..count-1. Insert: index -1
    // appends; -1 for an index below -1 or above the count. Each works on copies.
    virtual int16_t CopyIFD(QanZTiffExifIFD& destination, int32_t index);
    virtual int16_t SetIFD(const QanZTiffExifIFD& source, int32_t index);
    virtual int16_t InsertIFD(const QanZTiffExifIFD& source, int32_t index);
    virtual int16_t CopyExifIFD(QanZTiffExifIFD& destination, int32_t index);
    virtual int16_t SetExifIFD(const QanZTiffExifIFD& source, int32_t index);
    virtual int16_t InsertExifIFD(const QanZTiffExifIFD& source, int32_t index);
    virtual int16_t CopyInteroperabilityIFD(QanZTiffExifIFD& destination, int32_t index);
    virtual int16_t SetInteroperabilityIFD(const QanZTiffExifIFD& source, int32_t index);
    virtual int16_t InsertInteroperabilityIFD(const QanZTiffExifIFD& source, int32_t index);
    virtual int16_t CopySubIFD(QanZTiffExifIFD& destination, int32_t index);
    virtual int16_t SetSubIFD(const QanZTiffExifIFD& source, int32_t index);
    virtual int16_t InsertSubIFD(const QanZTiffExifIFD& source, int32_t index);
    virtual int16_t CopyGPSIFD(QanZTiffExifIFD& destination, int32_t index);
    virtual int16_t SetGPSIFD(const QanZTiffExifIFD& source, int32_t index);
    virtual int16_t InsertGPSIFD(const QanZTiffExifIFD& source, int32_t index);

    // --- Model attributes -------------------------------------------------------
    // With the flag and two or more sub-IFDs the writer puts a second sub-IFD and
    // its image bytes behind sub-IFD 0.
    virtual bool HasSecondSubIFDData();
    // Stores the flag, a copy of the bytes and a copy of the IFD; 0.
    virtual int16_t SetSecondSubIFDData(bool flag, const QanZBufferINT8U& data, const QanZTiffExifIFD& ifd);
    // Shares the other container's maker-note object.
    virtual void SetMakerNoteObject(const QanZObjContainer<QanZTiffExif>& object);
    virtual QanZObjContainer<QanZTiffExif>* GetMakerNoteObject();
    virtual const QanZObjContainer<QanZTiffExif>* GetMakerNoteObject() const;
    // File-kind id of the file read (100 TIFF, 101 JPEG, 120 DNG, 242 VXR, ...); -1.
    virtual void SetFileKind(int32_t kind);
    virtual int32_t GetFileKind();
    // Where the maker data came from (kMakerData...); -1 unset.
    virtual void SetMakerDataKind(int32_t kind);
    virtual int32_t GetMakerDataKind();
    // Whether Read itself reads the maker note after the TIFF structure.
    virtual void SetMakerNotePass(bool pass);
    virtual bool GetMakerNotePass();

    // --- Image size tags ----------------------------------------------------------
    // Sets ImageWidth (256) / ImageLength (257) of main IFD n, or of sub-IFD n, to
    // one value v > 0: a SHORT tag stays SHORT while v fits 16 bits and becomes LONG
    // otherwise (never v modulo 65536), a LONG or IFD tag becomes LONG, an absent
    // tag is added as LONG. -1 for v <= 0, a bad index, a tag of another type or
    // without values, or a value that cannot be stored.
    virtual int16_t SetImageWidth(int32_t v, int32_t n, bool subIFD);
    virtual int16_t SetImageLength(int32_t v, int32_t n, bool subIFD);

    // --- Members ----------------------------------------------------------------
    // Image data of IFD 0 for output: a JPEG stream or uncompressed 8-bit RGB rows
    // (one strip per row).
    bool m_bHasImageData = false;
    bool m_bImageDataJpeg = false;
    int32_t m_nImageDataWidth = 0;
    int32_t m_nImageDataHeight = 0;
    QanZBufferINT8U m_ImageData;
    // Thumbnail (the data of IFD 1): a JPEG stream or uncompressed 8-bit RGB.
    bool m_bThumbnailEnabled = false;
    bool m_bThumbnailJpeg = false;
    int32_t m_nThumbnailWidth = 0;
    int32_t m_nThumbnailHeight = 0;
    QanZBufferINT8U m_Thumbnail;
    // Owned; null when the file has none.
    QanZIptcRecord* m_pIptc = nullptr;
    // Tag 33723 written as LONG words instead of BYTEs.
    bool m_bIptcAsLong = false;
    QanZBufferINT8U m_IccProfile;
    // Payload of the XMP APP1 segment of a JPEG file.
    QanZBufferINT8U m_XmpSegment;
    // Payloads of the private "QANRAWCAMYY" and "QANRAWCAMCC" APP segments.
    QanZBufferINT8U m_CamYYSegment;
    QanZBufferINT8U m_CamCCSegment;
    bool m_bReadInteropIFDs = true;
    bool m_bReadSubIFDs = true;
    // The caller's value; not owned.
    void* m_pUserData = nullptr;
    // Maker-specific model built from the maker note; shared.
    QanZObjContainer<QanZTiffExif> m_MakerNoteObject;
    int32_t m_nFileKind = -1;
    // Kind of the maker data (GetMakerDataKind).
    int32_t m_nRawFileKind = -1;
    // Read ends by reading the maker note (GetMakerNotePass).
    bool m_bReadMakerNoteObject = true;
    bool m_bHasExifIFD = false;
    // Shortest and longest focal length (mm), F-number at each.
    double m_LensSpec[4] = {0.0, 0.0, 0.0, 0.0};
    // "MM" when true, "II" when false.
    bool m_bBigEndian = true;
    // A bare TIFF structure (true) or a JPEG file (false).
    bool m_bTiff = true;
    uint16_t m_nMagicNumber = 42;
    // JPEG positions in the storage; -1 for a TIFF file.
    int32_t m_nJpegStart = -1;
    int32_t m_nExifSegmentLength = -1;
    int32_t m_nExifSegmentStart = -1;
    int32_t m_nJpegWidth = 0;
    int32_t m_nJpegHeight = 0;
    QanZTiffExifIFDList m_MainIFDs;
    QanZTiffExifIFDList m_ExifIFDs;
    QanZTiffExifIFDList m_InteropIFDs;
    QanZTiffExifIFDList m_SubIFDs;
    QanZTiffExifIFDList m_GPSIFDs;
    int32_t m_nTiffHeaderOffset = 0;
    // Second sub-IFD with its own image data, held for output.
    bool m_bHasSubIFDImage = false;
    QanZBufferINT8U m_SubIFDImage;
    QanZTiffExifIFD m_SubIFDImageIFD;

protected:
    // The list operations shared by the five lists.
    static int16_t CopyIFDFrom(QanZTiffExifIFDList& list, QanZTiffExifIFD& destination, int32_t index);
    static int16_t SetIFDIn(QanZTiffExifIFDList& list, const QanZTiffExifIFD& source, int32_t index);
    static int16_t InsertIFDIn(QanZTiffExifIFDList& list, const QanZTiffExifIFD& source, int32_t index);
    // Empties list and fills it with copies of source's IFDs; -1 when an IFD cannot
    // be allocated.
    static int16_t CopyIFDList(QanZTiffExifIFDList& list, const QanZTiffExifIFDList& source);
    int16_t SetImageSizeTag(uint16_t id, int32_t v, int32_t n, bool subIFD);
    // The members that the copy constructor and CopyValues share; -1 when an IFD or
    // the IPTC record could not be copied.
    int16_t CopyCommon(const QanZTiffExif& source);
};
