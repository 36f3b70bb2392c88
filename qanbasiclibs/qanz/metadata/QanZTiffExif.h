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

#include "qanbasiclibs/qanz/colour/QanZColorProfile.h"
#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZList.h"
#include "qanbasiclibs/qanz/core/QanZObjContainer.h"
#include "qanbasiclibs/qanz/core/QanZObjContents.h"
#include "qanbasiclibs/qanz/core/QanZRect.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifBasicFunctions.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifIFD.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifTag.h"

class QanZIptcRecord;
class QanZMapAnalizeList;
class QanZTiffExifDNGWriteInfo;
class QanZStorage;
class QanZString;
class QanZTiffExif;

using QanZTiffExifIFDList = QanZListTemplate<QanZTiffExifIFD>;

// Receives each line of a text dump with the caller's pointer; its answer is
// handed back by CallMessageFunc.
using QanZTiffExifMessageFunc = const char* (*)(const char* text, void* user);

// The maker-name matching: from the source's Make and MakerNote, builds the
// maker-specific metadata object for the storage into the container; 0 when an
// object was built, else an error with the container left empty. The maker-note
// classes register it; until then plain objects get no maker-note object.
using QanZMakerNoteFactoryFunc = int16_t (*)(QanZTiffExif& source, QanZStorage* storage,
                                             QanZObjContainer<QanZTiffExif>& out);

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

        // Keep lists of IFD0 for output files; each empties the list first and
        // answers the number of ids. The basic IFD0 set minus removal plus
        // addition (both optional).
        int32_t MakeTagList(const QanZTiffExifTagList* removal, const QanZTiffExifTagList* addition);
        int32_t MakeJpegTagList();
        int32_t MakeTiffTagList();
        // MakeTiffTagList and the DNG tags.
        int32_t MakeTiffTagListWithDNG();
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

    // Object kinds (GetKind).
    static constexpr int32_t kKindBase = 0;
    static constexpr int32_t kKindWithMakerNote = 10;

    // IFD list kinds, as PrepareIFDRead receives them.
    static constexpr int32_t kListMain = 0;
    static constexpr int32_t kListExif = 1;
    static constexpr int32_t kListInterop = 2;
    static constexpr int32_t kListSub = 3;
    static constexpr int32_t kListGPS = 4;
    static constexpr int32_t kListMakerNote = 5;

    // Tags the model reads or links beside those of the type definitions.
    static constexpr uint16_t kTagPlanarConfiguration = 284;
    static constexpr uint16_t kTagYCbCrCoefficients = 529;
    static constexpr uint16_t kTagYCbCrSubSampling = 530;
    static constexpr uint16_t kTagYCbCrPositioning = 531;
    static constexpr uint16_t kTagMakerNote = 37500;
    static constexpr uint16_t kTagUserComment = 37510;
    static constexpr uint16_t kTagGPSLatitude = 2;
    static constexpr uint16_t kTagGPSLongitude = 4;

    // --- Hooks and object identity ----------------------------------------------
    // Calls the callback with (text, user) and returns its answer; without a
    // callback, returns the text.
    virtual const char* CallMessageFunc(const char* text, QanZTiffExifMessageFunc callback, void* user);
    // Called by Read for each APP3 and APP7 segment of a JPEG file, positioned
    // behind the segment's length field; header holds the 0xFF, the marker and
    // the two length bytes. Read skips the segment afterwards. Base: 0.
    virtual int16_t ReadApp3Segment(QanZStorage* storage, const uint8_t* header);
    virtual int16_t ReadApp7Segment(QanZStorage* storage, const uint8_t* header);
    // Called for each IFD after it was placed, still empty, in its list and
    // before its entries are read, so that a maker class can set its reading
    // limits (list kinds 0 to 4, 5 for a maker-note IFD). Base: 0.
    virtual int16_t PrepareIFDRead(QanZTiffExifIFD* ifd, int32_t index, int32_t listKind);
    virtual int32_t GetKind();
    // The kind's name; "UNKNOWN" for a number without a name of its own.
    virtual const char* GetKindName();
    virtual int16_t SetThumbnailEnabled(bool enabled);
    virtual int16_t SetUserData(void* user);
    virtual void* GetUserData();

    // --- Reading and writing ------------------------------------------------------
    // Read's answer when it kept what it could read and left out a damaged part
    // (a directory, the thumbnail, the rest of a JPEG file).
    static constexpr int16_t kReadIncomplete = 1;
    // Read's answer for a TIFF structure of a kind the model cannot hold (BigTIFF).
    static constexpr int16_t kErrUnsupportedFormat = -10006;
    // The magic number of BigTIFF.
    static constexpr uint16_t kMagicBigTiff = 43;
    // Parses a TIFF structure or a JPEG file from the storage's position into an
    // emptied model (ClearReadData). 0 for a clean read; kReadIncomplete when a
    // damaged part was left out and the rest kept; a failure (negative) only
    // when nothing usable was found, kErrUnsupportedFormat for BigTIFF.
    virtual int16_t Read(QanZStorage* storage);
    // Empties everything a read fills or an output set: the five lists, the data
    // blocks, the maker-note object, file and maker-data kind, the header and
    // JPEG positions and the lens range. The reading switches and the colour
    // profile's settings stay (Read sets its gamma and white level).
    // Maker classes extend it with their own read state.
    virtual void ClearReadData();
    // The bytes Write produces, in the caller's buffer.
    virtual int16_t WriteToMemory(QanZBufferINT8U& out);
    // Writes the TIFF structure at the storage's position. The whole structure
    // is built in memory first: a failure writes nothing and leaves the model's
    // IFDs (link tags, value offsets) as they were.
    virtual int16_t Write(QanZStorage* storage);
    // Opens the file for reading and calls Read.
    virtual int16_t ReadFile(const char* path);
    // Sets or removes the link tags and returns the byte count Write will
    // produce; negative on failure.
    virtual int32_t PrepareLinkTags();
    // Rewrites, in the file the object was read from (or last written to), the
    // value of the tag with the given tag's id in IFD n of the main, sub-IFD or
    // Exif list, then replaces the tag in the object. The type and count must
    // equal the stored tag's, and the entry on disk must be the one the object
    // recorded; otherwise -1 and nothing is written.
    virtual int16_t UpdateTagInFile(QanZStorage* storage, const QanZTiffExifTag& tag, int32_t n);
    virtual int16_t UpdateSubIFDTagInFile(QanZStorage* storage, const QanZTiffExifTag& tag, int32_t n);
    virtual int16_t UpdateExifTagInFile(QanZStorage* storage, const QanZTiffExifTag& tag, int32_t n);
    // Rewrites Orientation (274) of IFD 0; with combine, the stored orientation
    // followed by the given one (an undefined composition writes nothing, -1).
    // A value outside 1 to 8 writes nothing (-1). The value written goes to
    // *result.
    virtual int16_t UpdateOrientationInFile(QanZStorage* storage, int32_t orientation, bool combine,
                                            int32_t* result);

    // --- Thumbnail ----------------------------------------------------------------
    virtual int16_t GetJpegThumbnail(QanZBufferINT8U& out);
    // Stores a JPEG thumbnail in IFD 1 (made when only IFD 0 exists) with its
    // tags; null or empty bytes only empty the thumbnail buffer.
    virtual int16_t SetThumbnail(const QanZBufferINT8U* jpeg, int32_t xResolution, int32_t yResolution);
    virtual int16_t GetTiffThumbnail(QanZBufferINT8U& out, int32_t* width, int32_t* height);
    // Stores an uncompressed 8-bit RGB thumbnail, one strip per row; negative
    // resolutions keep the IFD's own (or 72 dpi when it lacks one of them).
    virtual int16_t SetTiffThumbnail(const QanZBufferINT8U* rgb, int32_t width, int32_t height,
                                     int32_t xResolution, int32_t yResolution);
    virtual int32_t GetThumbnailSize();
    virtual bool HasThumbnail();
    virtual bool HasJpegThumbnail();
    virtual bool HasTiffThumbnail();

    // --- IPTC and ICC ---------------------------------------------------------------
    // A new copy owned by the caller, or null.
    virtual QanZIptcRecord* GetIptc();
    // Holds a copy of the record, or none for null; -1 when the copy fails.
    virtual int16_t SetIptc(const QanZIptcRecord* record);
    virtual bool IsIptcAsLong();
    virtual int16_t SetIptcAsLong(bool asLong);
    // The ICC profile bytes, or null when empty.
    virtual QanZBufferINT8U* GetBuffer();
    virtual int16_t SetBuffer(const QanZBufferINT8U* profile);
    virtual int16_t SetBuffer(const void* data, int32_t length);
    // The colour profile that holds the file's gamma, white level and the
    // camera's tone curve.
    virtual QanZColorProfile* GetToneCurve();
    // A copy of profile, or the settings of a new profile for null; 0.
    virtual int16_t SetToneCurve(const QanZColorProfile* profile);

    // --- IFD lists: pointer, delete ----------------------------------------------
    // IFD n inside the list, or null; *headerOffset receives m_nTiffHeaderOffset.
    virtual QanZTiffExifIFD* GetIFD(int32_t* headerOffset, int32_t n);
    virtual int16_t DeleteIFD(int32_t n);
    virtual int16_t DeleteAllIFDs();
    virtual QanZTiffExifIFD* GetExifIFD(int32_t* headerOffset, int32_t n);
    virtual int16_t DeleteExifIFD(int32_t n);
    virtual int16_t DeleteAllExifIFDs();
    virtual QanZTiffExifIFD* GetInteropIFD(int32_t* headerOffset, int32_t n);
    virtual int16_t DeleteInteropIFD(int32_t n);
    virtual int16_t DeleteAllInteropIFDs();
    virtual QanZTiffExifIFD* GetSubIFD(int32_t* headerOffset, int32_t n);
    virtual int16_t DeleteSubIFD(int32_t n);
    virtual int16_t DeleteAllSubIFDs();
    virtual QanZTiffExifIFD* GetGPSIFD(int32_t* headerOffset, int32_t n);
    virtual int16_t DeleteGPSIFD(int32_t n);
    virtual int16_t DeleteAllGPSIFDs();
    // Empties the five lists (main, Exif, Interoperability, sub-IFD, GPS).
    virtual int16_t DeleteAll();

    // --- Header -----------------------------------------------------------------------
    virtual bool IsBigEndian();
    // Sets the byte order of Write and the in-place rewrite; on a change, the
    // UTF-16 units of a UNICODE UserComment are swapped to the new order.
    virtual int16_t SetBigEndian(bool bigEndian);
    virtual bool IsTiff();
    virtual int16_t SetTiff(bool tiff);
    virtual uint16_t GetMagicNumber();
    virtual int16_t SetMagicNumber(uint16_t magic);
    virtual int32_t GetTiffHeaderOffset();

    // --- Tags, per list -----------------------------------------------------------------
    // Counts: the list's IFD count; an IFD's tag count (-1 for a bad IFD index).
    // At/Tag forms copy tags in and out; Set replaces the tag of the same id or
    // inserts in id order, Add inserts only when the id is absent; DeleteTag
    // answers the IFD's 1 for an absent id. A bad IFD or tag index gives -1.
    virtual int32_t GetIFDCount();
    virtual int32_t GetTagCount(int32_t n);
    virtual int16_t GetTagAt(QanZTiffExifTag& out, int32_t n, int32_t i);
    virtual int16_t SetTagAt(const QanZTiffExifTag& tag, int32_t n, int32_t i);
    virtual int16_t GetTag(QanZTiffExifTag* out, int32_t n, uint16_t id, int32_t* index);
    virtual int16_t SetTag(const QanZTiffExifTag& tag, int32_t n);
    virtual int16_t AddTag(const QanZTiffExifTag& tag, int32_t n);
    virtual int16_t DeleteTagAt(int32_t n, int32_t i);
    virtual int16_t DeleteTag(int32_t n, uint16_t id);
    virtual int32_t GetExifIFDCount();
    virtual int32_t GetExifTagCount(int32_t n);
    virtual int16_t GetExifTagAt(QanZTiffExifTag& out, int32_t n, int32_t i);
    virtual int16_t SetExifTagAt(const QanZTiffExifTag& tag, int32_t n, int32_t i);
    virtual int16_t GetExifTag(QanZTiffExifTag* out, int32_t n, uint16_t id, int32_t* index);
    virtual int16_t SetExifTag(const QanZTiffExifTag& tag, int32_t n);
    virtual int16_t AddExifTag(const QanZTiffExifTag& tag, int32_t n);
    virtual int16_t DeleteExifTagAt(int32_t n, int32_t i);
    virtual int16_t DeleteExifTag(int32_t n, uint16_t id);
    virtual int32_t GetInteropIFDCount();
    virtual int32_t GetInteropTagCount(int32_t n);
    virtual int16_t GetInteropTagAt(QanZTiffExifTag& out, int32_t n, int32_t i);
    virtual int16_t SetInteropTagAt(const QanZTiffExifTag& tag, int32_t n, int32_t i);
    virtual int16_t GetInteropTag(QanZTiffExifTag* out, int32_t n, uint16_t id, int32_t* index);
    virtual int16_t SetInteropTag(const QanZTiffExifTag& tag, int32_t n);
    virtual int16_t DeleteInteropTagAt(int32_t n, int32_t i);
    virtual int16_t DeleteInteropTag(int32_t n, uint16_t id);
    virtual int32_t GetSubIFDCount();
    virtual int32_t GetSubIFDTagCount(int32_t n);
    virtual int16_t GetSubIFDTagAt(QanZTiffExifTag& out, int32_t n, int32_t i);
    virtual int16_t SetSubIFDTagAt(const QanZTiffExifTag& tag, int32_t n, int32_t i);
    virtual int16_t GetSubIFDTag(QanZTiffExifTag* out, int32_t n, uint16_t id, int32_t* index);
    virtual int16_t SetSubIFDTag(const QanZTiffExifTag& tag, int32_t n);
    virtual int16_t DeleteSubIFDTagAt(int32_t n, int32_t i);
    virtual int16_t DeleteSubIFDTag(int32_t n, uint16_t id);
    virtual int32_t GetGPSIFDCount();
    virtual int32_t GetGPSTagCount(int32_t n);
    virtual int16_t GetGPSTagAt(QanZTiffExifTag& out, int32_t n, int32_t i);
    virtual int16_t SetGPSTagAt(const QanZTiffExifTag& tag, int32_t n, int32_t i);
    virtual int16_t GetGPSTag(QanZTiffExifTag* out, int32_t n, uint16_t id, int32_t* index);
    virtual int16_t SetGPSTag(const QanZTiffExifTag& tag, int32_t n);
    virtual int16_t DeleteGPSTagAt(int32_t n, int32_t i);
    virtual int16_t DeleteGPSTag(int32_t n, uint16_t id);

    // First value of tag id of IFD n, converted by the tag's double or int
    // conversion; -1 when the tag is absent.
    virtual int16_t GetTagDouble(double* value, int32_t n, uint16_t id);
    virtual int16_t GetTagInt(int32_t* value, int32_t n, uint16_t id);
    virtual int16_t GetExifTagDouble(double* value, int32_t n, uint16_t id);
    virtual int16_t GetExifTagInt(int32_t* value, int32_t n, uint16_t id);

    // GPSLatitude / GPSLongitude of GPS IFD 0: three RATIONALs, as rationals or
    // as degrees, minutes and seconds (0 for a zero denominator); -1 when absent,
    // not RATIONAL or shorter than three values.
    virtual int16_t GetGPSLatitudeRational(QanZBuffer<QanZTiffExifRational>& out);
    virtual int16_t GetGPSLatitude(double* degrees, double* minutes, double* seconds);
    virtual int16_t GetGPSLongitudeRational(QanZBuffer<QanZTiffExifRational>& out);
    virtual int16_t GetGPSLongitude(double* degrees, double* minutes, double* seconds);

    // --- Typed fields -------------------------------------------------------------
    // Element 0 of a tag of sub-IFD n, converted; -1 when the tag is absent.
    virtual int16_t GetSubIFDTagDouble(double* value, int32_t n, uint16_t id);
    virtual int16_t GetSubIFDTagInt(int32_t* value, int32_t n, uint16_t id);

    // Fields of main IFD n (element 0). Absent integers give -1 or INT_MIN, absent
    // reals kAbsentValue, as noted per field.
    virtual int32_t GetNewSubfileType(int32_t n); // bit 0; -1
    // Of sub-IFD n with subIFD; when absent, the JPEG frame's size of a model read
    // from a JPEG stream, else INT_MIN.
    virtual int32_t GetImageWidth(int32_t n, bool subIFD);
    virtual int32_t GetImageLength(int32_t n, bool subIFD);
    virtual int32_t GetBitsPerSample(int32_t n);             // INT_MIN
    virtual int32_t GetCompression(int32_t n);               // -1
    virtual int32_t GetPredictor(int32_t n);                 // -1
    virtual int32_t GetPhotometricInterpretation(int32_t n); // -1
    // The orientation as a rotation in degrees and a mirror flag; -1 with the
    // outputs untouched when it is absent or not 1..8.
    virtual int16_t GetRotation(int32_t* angle, bool* mirror, int32_t n);
    // The static mapping of an orientation value stays callable beside it.
    using QanZTiffExifBasicFunctions::GetRotation;
    virtual int32_t GetOrientation(int32_t n);                   // -1
    virtual int32_t GetSamplesPerPixel(int32_t n);               // INT_MIN
    virtual int32_t GetRowsPerStrip(int32_t n);                  // INT_MIN
    virtual double GetXResolution(int32_t n);
    virtual double GetYResolution(int32_t n);
    virtual int32_t GetResolutionUnit(int32_t n);                // -1
    virtual int32_t GetJPEGInterchangeFormat(int32_t n);         // INT_MIN
    virtual int32_t GetJPEGInterchangeFormatLength(int32_t n);   // INT_MIN
    virtual int32_t GetExifIFDOffset(int32_t n);                 // INT_MIN
    // Of Exif IFD n; -1.
    virtual int32_t GetWhiteBalance(int32_t n);
    // Fields of Exif IFD 0. Times in seconds, distances in metres, lengths in mm,
    // APEX values as stored.
    virtual double GetExposureTime();
    virtual double GetFNumber();
    virtual int32_t GetExposureProgram(); // -1
    virtual int32_t GetPixelXDimension(); // INT_MIN
    virtual int32_t GetPixelYDimension(); // INT_MIN
    // The ISO sensitivity (GetISO).
    virtual int32_t GetISOSpeedRatings();
    virtual double GetShutterSpeedValue();
    virtual double GetApertureValue();
    virtual double GetBrightnessValue();
    virtual double GetExposureBiasValue();
    virtual double GetSubjectDistance();
    virtual int32_t GetMeteringMode(); // -1
    // Bits 0 to 2 of Flash (fired, return light); -1 when absent. The optional
    // outputs receive bits 3-4 (mode), bit 5 (no flash function) and bit 6
    // (red-eye reduction).
    virtual int32_t GetFlash(int32_t* mode = nullptr, bool* noFlashFunction = nullptr, bool* redEye = nullptr);
    virtual int32_t GetColorSpace(); // -1
    virtual double GetFocalLength();
    virtual int32_t GetFocalPlaneResolutionUnit(); // -1
    // ExposureTime within 1e-5 to 10000 s, else 2^-ShutterSpeedValue within that
    // range, else kAbsentValue.
    virtual double GetExposureTimeSeconds();
    // FNumber within 0.1 to 100, else the F-number of ApertureValue within that
    // range, else kAbsentValue.
    virtual double GetFNumberValue();
    // Fields of sub-IFD n.
    virtual int32_t GetSubIFDNewSubfileType(int32_t n);           // bit 0; -1
    virtual int32_t GetSubIFDImageWidth(int32_t n);               // INT_MIN
    virtual int32_t GetSubIFDImageLength(int32_t n);              // INT_MIN
    virtual int32_t GetSubIFDBitsPerSample(int32_t n);            // INT_MIN
    virtual int32_t GetSubIFDCompression(int32_t n);              // -1
    virtual int32_t GetSubIFDPhotometricInterpretation(int32_t n); // -1
    virtual int32_t GetSubIFDSamplesPerPixel(int32_t n);          // INT_MIN
    virtual int32_t GetSubIFDRowsPerStrip(int32_t n);             // INT_MIN
    virtual int32_t GetSubIFDOrientation(int32_t n);              // -1
    virtual int32_t GetSubIFDJPEGInterchangeFormat(int32_t n);    // INT_MIN

    // Texts and value lists, 0 or -1; on failure the output is left as it was.
    // The type of the stored tag decides, as noted.
    virtual int16_t GetMake(QanZString& out, int32_t n);  // ASCII
    virtual int16_t GetModel(QanZString& out, int32_t n); // ASCII
    virtual int16_t GetStripOffsets(QanZBuffer<uint32_t>& out, int32_t n);    // LONG, IFD; SHORT widened
    virtual int16_t GetStripByteCounts(QanZBuffer<uint32_t>& out, int32_t n); // BYTE, SHORT, LONG, IFD
    virtual int16_t GetMinSampleValue(QanZBuffer<uint16_t>& out, int32_t n);  // SHORT
    virtual int16_t GetMaxSampleValue(QanZBuffer<uint16_t>& out, int32_t n);  // SHORT
    // ASCII texts; empty when absent or of another type.
    virtual QanZString GetSoftware(int32_t n);
    virtual QanZString GetDateTime(int32_t n);
    virtual int16_t GetReferenceBlackWhite(QanZBuffer<uint32_t>& out, int32_t n);    // LONG, IFD
    virtual int16_t GetSubIFDStripOffsets(QanZBuffer<uint32_t>& out, int32_t n);     // LONG, IFD
    virtual int16_t GetSubIFDStripByteCounts(QanZBuffer<uint32_t>& out, int32_t n);  // LONG, IFD
    // CFARepeatPatternDim of sub-IFD n: SHORT with exactly two values, stored rows
    // first.
    virtual int16_t GetCFARepeatPatternDim(int32_t* columns, int32_t* rows, int32_t n);
    // CFAPattern (33422) of sub-IFD n, BYTE.
    virtual int16_t GetSubIFDCFAPattern(QanZBufferINT8U& out, int32_t n);
    // The 2x2 layout of sub-IFD n: 0 RGGB, 1 GRBG, 2 GBRG, 3 BGGR; -1 otherwise.
    virtual int32_t GetSubIFDCFAPatternInfo(int32_t n);

    // Replaces an existing Orientation of IFD n by one SHORT; 1 when there is none
    // (nothing added).
    virtual int16_t SetOrientation(uint16_t value, int32_t n);
    // Software (305) of IFD n, replaced or added; -1 for a null text.
    virtual int16_t SetSoftware(const char* text, int32_t n);
    // DateTime (306) of IFD n; null sets the current local time.
    virtual int16_t SetDateTime(const char* text, int32_t n);
    // The lens as a focal-length and aperture range: the maker-note object's
    // text when it has one, else the range SetLensSpec stored; -1 when none was.
    virtual int16_t GetLensSpecText(QanZString& out, bool flag);
    // APEX aperture, time, speed, brightness and exposure values (each output
    // optional; kAbsentValue when it cannot be had). Av and Tv fall back on
    // FNumber and ExposureTime; Bv and EV on a typical aperture for the shutter
    // speed when there is none, and Bv on ISO 100 when the ISO is missing.
    void CalcExposureApex(double* av, double* tv, double* sv, double* bv, double* ev);
    // Shortest and longest focal length and the F-numbers at each; a longest
    // focal length or F-number not above 0 takes the shortest's.
    virtual void SetLensSpec(double shortestFocal, double longestFocal, double fNumberShortest,
                             double fNumberLongest);
    virtual bool HasCamYYSegment();
    virtual bool HasCamCCSegment();
    // The integer mean of the CamYY map over rows top..bottom-1 and columns
    // left..right-1 (top-down image rows); -1 for an empty rectangle, one outside
    // the map, or no map.
    virtual int16_t GetCamYYAverage(int32_t* average, const QanZRect& rect);

    // --- Display texts ----------------------------------------------------------------
    // Each returns a new text, empty when the value is absent. english selects
    // English, else Japanese; exposure-time styles 1 to 5 are compact, F-number
    // style 0 padded and 1 compact.
    virtual QanZString GetExposureTimeText(int32_t style);
    virtual QanZString GetFNumberText(bool english, int32_t style);
    virtual QanZString GetExposureProgramText(bool english);
    virtual QanZString GetISOSpeedText();
    virtual QanZString GetShutterSpeedText(int32_t style);
    virtual QanZString GetApertureValueText(bool english, int32_t style);
    virtual QanZString GetExposureBiasText(bool english);
    virtual QanZString GetSubjectDistText();
    virtual QanZString GetMeteringModeText(bool english);
    virtual QanZString GetFlashText(bool english);
    virtual QanZString GetFocalLengthText();
    virtual QanZString GetExposureTimeSecondsText(int32_t style);
    virtual QanZString GetFNumberValueText(bool english, int32_t style);
    // "YYYY/MM/DD HH:MM:SS" with ".subseconds" when the camera gave them.
    virtual QanZString GetDateTimeOriginalText();
    virtual QanZString GetDateTimeDigitizedText();
    // F-number and exposure time in fixed columns.
    virtual QanZString GetExposureText(int32_t style);
    // Program abbreviation and exposure bias in fixed columns.
    virtual QanZString GetProgramAndBiasText(bool english);
    virtual QanZString GetShootingDateText();
    // Make and Model, the Model alone when it already names the maker.
    virtual QanZString GetCameraNameText();
    // Six-column flash status, and its user-interface key.
    virtual QanZString GetFlashStatusText(bool english);
    virtual QanZString GetFlashStatusKey();
    virtual QanZString GetFocalLengthDisplayText();

    // --- GPS fields (GPS IFD 0) -------------------------------------------------------
    // GPSVersionID: BYTE with at least four values.
    virtual int16_t GetGPSVersionID(uint8_t version[4]);
    virtual QanZString GetGPSVersionIDText();
    virtual int16_t GetGPSLatitudeRef(QanZString& out);
    // 0 north, 1 south, -1 otherwise.
    virtual int32_t GetGPSLatitudeRefText();
    virtual QanZString GetGPSLatitudeText(bool english);
    virtual int16_t GetGPSLongitudeRef(QanZString& out);
    // 0 east, 1 west, -1 otherwise.
    virtual int32_t GetGPSLongitudeRefText();
    virtual QanZString GetGPSLongitudeText(bool english);
    // 0 above sea level; -1 below, absent or of another type.
    virtual int32_t GetGPSAltitudeRef();
    // Metres; kAbsentValue when absent (a zero denominator gives 0).
    virtual double GetGPSAltitude();
    virtual QanZString GetGPSAltitudeText(bool english);
    // 0 true north, 1 magnetic north, -1 otherwise.
    virtual int32_t GetGPSImgDirectionRef();
    // Degrees; kAbsentValue when absent.
    virtual double GetGPSImgDirection();

    // --- Text dump ----------------------------------------------------------------------
    // Describes the model line by line (header fields, every tag of the main,
    // Exif, Interoperability and sub-IFD lists, an XML packet of IFD 0, thumbnail
    // and IPTC) through CallMessageFunc; a maker-note object describes itself
    // instead. Tag names come from the table in m_pUserData, else the standard
    // names. Always 0.
    virtual int16_t Dump(QanZTiffExifMessageFunc callback, void* user);
    // Adds to the list the byte ranges the TIFF structure claims: the header, each
    // IFD of the main, Exif, Interoperability and sub-IFD lists with its entries
    // and values, and the strips and JPEG streams. A maker class adds its maker
    // note's. 0.
    virtual int16_t DumpHeader(QanZMapAnalizeList& list);
    // The byte map of the file the model was read from, line by line through
    // CallMessageFunc: every claimed range, overlaps, unclaimed bytes (their first
    // 16 and any whole JPEG stream in them) and, for a JPEG file, the marker
    // segments behind the Exif segment; a maker-note object maps instead.
    // Without a storage only the claimed ranges and the gaps between them. The
    // storage is only read. DumpHeader's result.
    virtual int16_t DumpJpegMap(QanZTiffExifMessageFunc callback, void* user, QanZStorage* storage);
    // The text of Dump in a new file (written beside it and renamed into place);
    // the storage's code when the file cannot be opened, written or closed.
    virtual int16_t DumpToFile(const char* path);

    // Reads a TIFF header at the storage's position and its main IFD chain (and
    // the Exif IFDs with readExif); offsets count from the present
    // m_nTiffHeaderOffset. defaultOrder (0 little, 1 big) applies to a header
    // that is neither "II" nor "MM".
    virtual int16_t ReadTiffStructure(QanZStorage* storage, int32_t defaultOrder, bool readExif);

    // --- Blocks beside the IFDs -------------------------------------------------------
    // End of the TIFF structure: the largest data end over all IFDs of the five
    // lists; -1 when an IFD cannot answer, -2 when there is none.
    virtual int16_t CalcDataSize(int32_t* end);
    // Hook applied after reading; base: 0.
    virtual int16_t FixUpTags();
    // Builds the maker-specific object of a plain JPEG or TIFF file through the
    // registered maker-name matching; always 0.
    virtual int16_t ReadMakerNote(QanZStorage* storage);
    virtual QanZBufferINT8U& SetXmpSegment(const QanZBufferINT8U& packet);
    virtual bool HasXmpSegment();
    virtual int16_t GetCamYYSegment(QanZBufferINT8U* out);
    virtual int16_t GetCamCCSegment(QanZBufferINT8U* out);
    // Sets UserComment (37510) of Exif IFD 0 to "UNICODE", a NUL, the mark FF FE
    // and the text as little-endian UTF-16 with a terminating unit.
    virtual int16_t SetUserCommentUnicode(const QanZString& text);

    // --- Exif field accessors ------------------------------------------------------
    // Each looks its tag up in a fixed IFD (IFD0, Exif IFD 0 or Interoperability
    // IFD 0), checks the type and converts. Getters never change the model; an
    // absent tag, a tag of another type and a value that cannot be copied give
    // the same answer: -1 for the code forms, an empty string for the text forms,
    // the sentinel named for the others.
    // Lens (namespace of the Exif auxiliary schema) of the XMP packet; lens is
    // left as it was for an empty property.
    virtual int16_t GetXmpLens(QanZString& lens);
    // The XMP segment of a JPEG file when there is one, else XMLPacket (700,
    // BYTE or UNDEFINED) of IFD0.
    virtual int16_t GetXmpPacket(QanZBufferINT8U& packet);
    // TimeCodes (51043) of main IFD n: one SMPTE code of 8 BYTEs in BCD; the
    // outputs are written only on success (all four required).
    virtual int16_t GetTimeCode(int32_t* hours, int32_t* minutes, int32_t* seconds, int32_t* frames, int32_t n);
    // FrameRate (51044, SRATIONAL) of main IFD n; 0.0 for a zero denominator.
    virtual int16_t GetFrameRate(double* rate, int32_t n);
    // ExposureTime (33434) as stored; value untouched on failure.
    virtual int16_t GetExposureTime(QanZTiffExifRational* value);
    // The ISO sensitivity: ISOSpeedRatings (34855) when usable, else the Exif 2.3
    // sensitivity tags chosen by SensitivityType; INT_MIN when nothing gives one,
    // 65535 when ISOSpeedRatings said "65535 or more" and nothing else does.
    virtual int32_t GetISO();
    // ExifVersion (36864, UNDEFINED): each byte one character.
    virtual QanZString GetExifVersion();
    virtual QanZString GetDateTimeOriginal();
    virtual QanZString GetDateTimeDigitized();
    // ShutterSpeedValue (37377) as stored; value untouched on failure.
    virtual int16_t GetShutterSpeedValue(QanZTiffExifSrational* value);
    // UserComment (37510): its 8-byte character-code prefix and the text. With a
    // UTF-8 library code page the text behind a known prefix is delivered as
    // UTF-8 (a UNICODE comment decoded from UTF-16 whole), without a terminator.
    virtual int16_t GetUserCommentBytes(QanZBufferINT8U& comment);
    // The text of the comment (up to its first NUL) and the prefix's code: 0
    // undefined, 1 ASCII, 2 JIS, 3 UNICODE; -1 for another prefix or a value
    // shorter than 8 bytes.
    virtual int16_t GetUserCommentText(QanZString& text);
    // Stores the prefix of code (0 to 3; 32 chooses ASCII for printable ASCII
    // text, else undefined) and the text's bytes. For UNICODE the text (in the
    // library code page) is stored as UTF-16 in the model's byte order.
    virtual int16_t SetUserComment(int32_t code, const char* text);
    virtual QanZString GetSubSecTimeOriginal();
    virtual QanZString GetSubSecTimeDigitized();
    // Exif CFAPattern (41730): columns, rows and columns × rows colour codes.
    virtual int16_t GetCFAPattern(int32_t* columns, int32_t* rows, QanZBufferINT8U& pattern);
    // 0 RGGB, 1 GRBG, 2 GBRG, 3 BGGR for a 2 × 2 pattern; -1 otherwise.
    virtual int32_t GetCFAPatternKind();
    // ExposureMode (41986): 0, 1, 2 as stored, 3 for any other value; -1.
    virtual int32_t GetExposureMode();
    virtual int16_t GetFocalPlaneXResolution(QanZTiffExifRational* value);
    // Numerator / denominator; 0.0 for a zero denominator; -1e10 when absent.
    virtual double GetFocalPlaneXResolutionValue();
    virtual int16_t GetFocalPlaneYResolution(QanZTiffExifRational* value);
    virtual double GetFocalPlaneYResolutionValue();
    // LensMake (42035) of IFD0 (not of the Exif IFD); make untouched on failure.
    virtual int16_t GetLensMake(QanZString& make);
    virtual QanZString GetArtist();
    virtual QanZString GetCopyright();
    virtual QanZString GetInteroperabilityIndex();
    virtual QanZString GetInteroperabilityVersion();
    // RelatedImageWidth / RelatedImageLength (4097 / 4098) of the
    // Interoperability IFD; -1.
    virtual int32_t GetRelatedImageWidth();
    virtual int32_t GetRelatedImageLength();
    // The Exif 2.3 sensitivity tags (34864 to 34867); 0 when absent.
    virtual uint16_t GetSensitivityType();
    virtual uint32_t GetStandardOutputSensitivity();
    virtual uint32_t GetRecommendedExposureIndex();
    virtual uint32_t GetISOSpeed();
    // ISOSpeedRatings (65535 for a value above it) and the LONG tags that the
    // sensitivity type names; type 0 with a value above 65535 changes nothing.
    // The last store's result.
    virtual int16_t SetISO(uint32_t value, uint16_t sensitivityType);
    // MakerNote (37500, UNDEFINED): its bytes and the value offset as read.
    int16_t GetMakerNote(QanZBufferINT8U& bytes, uint32_t* valueOffset);
    QanZString GetImageUniqueID();
    QanZString GetLensModel();

    // --- Colour space -----------------------------------------------------------------
    // 1 sRGB (InteroperabilityIndex "R98" of a JPEG, or ColorSpace 1), 2 Adobe RGB
    // ("R03" of a JPEG, or the D65 white point with the Adobe RGB primaries, each
    // within 1 %), -1 undetermined.
    virtual int32_t DetectColorSpace();
    // The colour space of the pixels as the image inputs take it; here
    // DetectColorSpace.
    virtual int32_t GetColorSpaceKind();
    // Make (271) / Model (272) of main IFD n as ASCII with its NUL counted,
    // replacing the present tag or inserted in id order; SetTag's code, -1 for a
    // null text or no memory.
    virtual int16_t SetMake(const char* text, int32_t n);
    virtual int16_t SetModel(const char* text, int32_t n);
    // Orientation (274) of main IFD n as one SHORT of the value's low 16 bits,
    // added when absent (unlike SetOrientation).
    int16_t SetOrientationTag(uint16_t value, int32_t n);

    // --- Keep lists and reductions for output files ----------------------------------
    // Deletes from main IFD n every tag whose id keep does not hold; -99 when a
    // tag cannot be copied.
    int16_t KeepListedTags(const QanZTiffExifTagList& keep, int32_t n);
    // Cuts the model to IFD0, IFD1 and Exif IFD 0 without GPS, sub-IFDs, IPTC
    // record and empty tags; the first failed deletion.
    virtual int16_t ReduceToBasicTags();
    // ReduceToBasicTags, then only the minimal IFD0 and Exif tag sets of a JPEG
    // or TIFF output survive.
    virtual int16_t KeepMinimalJpegTags();
    virtual int16_t KeepMinimalTiffTags();
    // Reads the storage; 0 and the even data size when it holds a TIFF with the
    // plain uncompressed layout of the TIFF output.
    virtual int16_t ReadAndCheckImageTags(QanZStorage* storage, int32_t* dataSize);

    // --- Output tag sets -------------------------------------------------------------
    // New models, owned by the caller, with the tag set of an uncompressed TIFF
    // output or of the Exif APP1 of a JPEG output; the source is not changed.
    // Negative sizes take the source's; negative resolutions keep its resolution
    // tags. Levels are three values in blue, green, red order (null: none).
    // Colour-space kind 2 is Adobe RGB, 3 another non-sRGB space; exifVersion
    // holds the version as four hexadecimal digits (0x0230 for 2.30).
    virtual QanZTiffExif* MakeUpForTiff(int32_t width, int32_t height, int32_t bitsPerSample,
                                        int32_t samplesPerPixel, const uint16_t* blackLevel,
                                        const uint16_t* whiteLevel, int32_t xResolution, int32_t yResolution,
                                        int32_t thumbnailWidth, int32_t thumbnailHeight,
                                        const QanZBufferINT8U* thumbnail, bool thumbnailJpeg, bool exifMode,
                                        int32_t colorSpaceKind, int32_t exifVersion, bool removeDNGTags,
                                        const QanZTiffExifTagList* keep);
    virtual QanZTiffExif* MakeUpForJpeg(int32_t width, int32_t height, int32_t xResolution, int32_t yResolution,
                                        int32_t thumbnailWidth, int32_t thumbnailHeight,
                                        const QanZBufferINT8U* thumbnail, bool thumbnailJpeg, bool exifMode,
                                        int32_t colorSpaceKind, int32_t yCbCrPositioning, int32_t exifVersion,
                                        const QanZTiffExifTagList* keep);
    // A new model, owned by the caller, with the tag set of a DNG output: the
    // TIFF make-up (arguments 1 to 14 and keep, colour space sRGB, the source's
    // DNG tags kept), its thumbnail IFD made IFD 0 with the preview as its image
    // data and the camera-wide DNG tags, its main IFD made sub-IFD 0 with the raw
    // image's DNG tags, and the second sub-IFD image of this model as sub-IFD 1.
    // Levels come blue, green, red. A null description takes a default one. The
    // raw rows are placed behind the structure. Null on failure; this model is
    // never changed.
    virtual QanZTiffExif* MakeUpWithThumbnail(int32_t width, int32_t height, int32_t bitsPerSample, int32_t samples,
                                              const uint16_t* black, const uint16_t* white, int32_t xResolution,
                                              int32_t yResolution, int32_t previewWidth, int32_t previewHeight,
                                              const QanZBufferINT8U* preview, bool previewJpeg, bool exifMode,
                                              int32_t exifVersion, const QanZTiffExifDNGWriteInfo* info,
                                              const QanZTiffExifTagList* keep);
    // Replaces the whole model by the Multi-Picture index IFD of a primary image
    // (size1) and, for n 1 or 2, a large thumbnail (size2 bytes at offset2 from
    // the MPF header); -1 for another n, the model unchanged.
    virtual int16_t MakeUpMPF(int32_t n, uint32_t size1, uint32_t size2, uint32_t offset2);

    // --- Non-virtual helpers --------------------------------------------------------
    // Twins of the virtual accessors, used inside the reader.
    QanZTiffExifIFD* GetIFDInternal(int32_t n) { return IFDAt(kListMain, n); }
    QanZTiffExifIFD* GetExifIFDInternal(int32_t n) { return IFDAt(kListExif, n); }
    QanZTiffExifIFD* GetInteropIFDInternal(int32_t n) { return IFDAt(kListInterop, n); }
    QanZTiffExifIFD* GetSubIFDInternal(int32_t n) { return IFDAt(kListSub, n); }
    QanZTiffExifIFD* GetGPSIFDInternal(int32_t n) { return IFDAt(kListGPS, n); }

    // Delete every IFD without tags, from the last to the first; the number
    // deleted.
    int32_t DeleteEmptyIFDs() { return DeleteEmptyIFDsOf(kListMain); }
    int32_t DeleteEmptyExifIFDs() { return DeleteEmptyIFDsOf(kListExif); }
    int32_t DeleteEmptyInteropIFDs() { return DeleteEmptyIFDsOf(kListInterop); }
    int32_t DeleteEmptySubIFDs() { return DeleteEmptyIFDsOf(kListSub); }
    int32_t DeleteEmptyGPSIFDs() { return DeleteEmptyIFDsOf(kListGPS); }
    int32_t DeleteAllEmptyIFDs();
    // Delete every tag of count 0 from IFD n (or from every IFD of the list);
    // the number deleted.
    int32_t DeleteEmptyTags(int32_t n) { return DeleteEmptyTagsOf(kListMain, n); }
    int32_t DeleteEmptyExifTags(int32_t n) { return DeleteEmptyTagsOf(kListExif, n); }
    int32_t DeleteEmptyInteropTags(int32_t n) { return DeleteEmptyTagsOf(kListInterop, n); }
    int32_t DeleteEmptyGPSTags(int32_t n) { return DeleteEmptyTagsOf(kListGPS, n); }
    int32_t DeleteAllEmptyTags() { return DeleteAllEmptyTagsOf(kListMain); }
    int32_t DeleteAllEmptyExifTags() { return DeleteAllEmptyTagsOf(kListExif); }
    int32_t DeleteAllEmptyInteropTags() { return DeleteAllEmptyTagsOf(kListInterop); }
    int32_t DeleteAllEmptyGPSTags() { return DeleteAllEmptyTagsOf(kListGPS); }

    // Removes every DNG-specific tag (the 51 ids of the DNG tag list) from main
    // IFD n; absent tags are no error; 0.
    int16_t DeleteDngTags(int32_t n);

    // FocalLengthIn35mmFilm (41989) of Exif IFD 0; -1e10 when absent.
    double GetFocalLengthIn35mmFilm();
    // JPEGInterchangeFormatLength (514) of sub-IFD n; INT_MIN when absent.
    int32_t GetSubIFDJPEGInterchangeFormatLength(int32_t n);

    // The maker-name matching that ReadMakerNote uses; null removes it.
    static void SetMakerNoteFactory(QanZMakerNoteFactoryFunc factory);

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
    // Gamma and white level of the file; maker-note readers put the camera's tone
    // curve here.
    QanZColorProfile m_ColorProfile;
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
    // An ASCII tag of the text (its NUL counted) set in main IFD n; -1 for a null
    // text or no memory, else SetTag's code.
    int16_t SetTextTag(uint16_t id, const char* text, int32_t n);
    // The members that the copy constructor and CopyValues share; -1 when an IFD or
    // the IPTC record could not be copied.
    int16_t CopyCommon(const QanZTiffExif& source);

    // The list of a kind (0 to 4), or null; the IFD at n, or null.
    QanZTiffExifIFDList* ListOf(int32_t listKind);
    QanZTiffExifIFD* IFDAt(int32_t listKind, int32_t n);
    // The IFD at n with the TIFF header offset stored into headerOffset when given.
    QanZTiffExifIFD* IFDWithHeaderOffsetOf(int32_t listKind, int32_t* headerOffset, int32_t n);
    // op applied to the IFD at n of the list; -1 when there is none.
    template <typename R, typename Op>
    R OnIFDOf(int32_t listKind, int32_t n, Op op);
    int32_t IFDCountOf(int32_t listKind);
    int16_t DeleteIFDOf(int32_t listKind, int32_t n);
    int16_t DeleteAllIFDsOf(int32_t listKind);
    int32_t TagCountOf(int32_t listKind, int32_t n);
    int16_t GetTagAtOf(int32_t listKind, QanZTiffExifTag& out, int32_t n, int32_t i);
    int16_t SetTagAtOf(int32_t listKind, const QanZTiffExifTag& tag, int32_t n, int32_t i);
    int16_t GetTagOf(int32_t listKind, QanZTiffExifTag* out, int32_t n, uint16_t id, int32_t* index);
    int16_t SetTagOf(int32_t listKind, const QanZTiffExifTag& tag, int32_t n);
    int16_t AddTagOf(int32_t listKind, const QanZTiffExifTag& tag, int32_t n);
    int16_t DeleteTagAtOf(int32_t listKind, int32_t n, int32_t i);
    int16_t DeleteTagOf(int32_t listKind, int32_t n, uint16_t id);
    int16_t GetTagNumberOf(int32_t listKind, double* doubleValue, int32_t* intValue, int32_t n, uint16_t id);
    int32_t DeleteEmptyIFDsOf(int32_t listKind);
    int32_t DeleteEmptyTagsOf(int32_t listKind, int32_t n);
    int32_t DeleteAllEmptyTagsOf(int32_t listKind);
    // The display form of an Exif date with the original's or the digitized
    // date's sub-second text.
    QanZString DateText(const QanZString& date, bool original);
    // Element 0 of tag id of IFD n of the list, or the absent value.
    int32_t IntFieldOf(int32_t listKind, int32_t n, uint16_t id, int32_t absent);
    double DoubleFieldOf(int32_t listKind, int32_t n, uint16_t id);
    // A copy of tag id of IFD n that holds values; -1 when absent or empty.
    int16_t TypedTagOf(int32_t listKind, int32_t n, uint16_t id, QanZTiffExifTag& tag);
    // The text of ASCII tag id of IFD n; -1 when absent, empty or of another type.
    int16_t TextFieldOf(int32_t listKind, int32_t n, uint16_t id, QanZString& out);
    int16_t GetGPSRational(uint16_t id, QanZBuffer<QanZTiffExifRational>& out);
    // The first rational of GPS tag id as a quotient (0 for a zero denominator);
    // kAbsentValue when absent or not RATIONAL.
    double GetGPSQuotient(uint16_t id);
    int16_t GetGPSPosition(uint16_t id, double* degrees, double* minutes, double* seconds);

    // The shared body of the three in-place updates.
    int16_t UpdateListTagInFile(int32_t listKind, QanZStorage* storage, const QanZTiffExifTag& tag, int32_t n);
    // Where Write puts each block; PrepareLinkTags' total is its end.
    struct Layout;
    // Sets or removes the link tags (placeholders) and plans the layout.
    int16_t PlanLayout(Layout& layout);
    // Write's body: the structure into a memory storage whose first byte is the
    // header, every offset relative to it.
    int16_t WriteStructure(QanZStorage* memory);
    // What one reading may take from a storage: in a well-formed structure the
    // entry tables and the values of all IFDs are separate parts of it, so
    // together they cannot be larger than it. A structure that points many times
    // at the same bytes fails instead of growing without bound.
    struct ReadBudget {
        int64_t entries = INT64_MAX;
        int64_t valueBytes = INT64_MAX;
    };
    static ReadBudget BudgetOf(QanZStorage* storage);
    // The steps of Read.
    int16_t ReadJpegSegments(QanZStorage* storage, bool* exifFound, int32_t* tiffHeader);
    // The ICC profile of the APP2 chunks (number and count in front of each
    // chunk's data), or none when they do not form one whole profile.
    int16_t AssembleIccProfile(QanZListTemplate<QanZBufferINT8U>& chunks);
    void ReadPhotoshopIptc(const uint8_t* data, int32_t size);
    // Reads the chain from its first IFD. With incomplete, an IFD after the first
    // that cannot be read ends the chain and sets *incomplete; without it (or
    // for the first IFD) its code is the answer.
    int16_t ReadMainChain(QanZStorage* storage, uint32_t firstOffset, bool withHooks, ReadBudget& budget,
                          bool* incomplete);
    // The Exif, Interoperability, sub-IFD and GPS lists; a directory that cannot
    // be read is left out and sets *incomplete.
    void ReadLinkedIFDs(QanZStorage* storage, ReadBudget& budget, bool* incomplete);
    // The 8-byte TIFF header at the storage's position: byte order ("II", "MM",
    // else defaultOrder 0 little or 1 big, else -1), magic number (BigTIFF:
    // kErrUnsupportedFormat) and the first IFD's offset.
    int16_t ReadTiffHeader(QanZStorage* storage, int32_t defaultOrder, uint32_t* firstOffset);
    // The TIFF header at the storage's position, the IFD lists, the thumbnail and
    // the TIFF blocks; 0 once IFD 0 was read (damage beyond it sets *incomplete),
    // else the failing step's code.
    int16_t ReadTiffParts(QanZStorage* storage, bool* incomplete);
    // True when a read found anything: an IFD or a data block.
    bool HoldsReadData();
    int16_t ReadThumbnail(QanZStorage* storage);
    int16_t ReadTiffBlocks();
    // Appends an empty IFD to a list, calls PrepareIFDRead (withHook), seeks to
    // the TIFF header + offset and reads the IFD, charging it to the budget;
    // removes it again on failure.
    int16_t ReadListIFD(QanZStorage* storage, int32_t listKind, int64_t offset, bool withHook, ReadBudget& budget);
};
