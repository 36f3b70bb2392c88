#pragma once
// One image file directory (IFD0, Exif, GPS, Interoperability, sub-IFD, maker
// note): its tags in ascending id order (equal ids in insertion order), the
// position it had or will have in the file, and the reader's settings. On file:
// a 2-byte entry count, 12-byte entries, a 4-byte next-IFD offset, then the
// out-of-line values each padded to an even length, all in the file's byte order
// and with offsets relative to the TIFF header.
//
// Results are 16-bit codes, 0 for success and -1 for failure, unless stated.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZList.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifTag.h"

class QanZStorage;

// One record of a DNG opcode list, as stored: its id, the DNG version it needs,
// its flags and its parameter bytes (big-endian, as the file holds them).
struct QanZTiffExifDNGOpcode {
    uint32_t id = 0;
    uint32_t version = 0;
    uint32_t flags = 0;
    QanZBufferINT8U parameters;
};

class QanZTiffExifIFD : public QanZTiffExifBasicFunctions {
public:
    // A directory holds at most this many tags (the entry count has 16 bits).
    static constexpr int32_t kMaxEntries = 65535;
    // maxValueSize meaning "no limit".
    static constexpr int32_t kNoValueSizeLimit = 2147483647;

    QanZTiffExifIFD() = default;
    // Every member, the tags one by one and extraBytes included.
    QanZTiffExifIFD(const QanZTiffExifIFD& other);
    QanZTiffExifIFD& operator=(const QanZTiffExifIFD&) = delete;
    virtual ~QanZTiffExifIFD() = default;

    // Every member but extraBytes: the tags and the no-load ids are replaced by
    // copies of the source's.
    void Copy(const QanZTiffExifIFD& source);

    // --- Tags by id and by index ----------------------------------------------
    // The first tag with the id copied into *out and its index into *index (both
    // optional); -1 when absent, outputs untouched.
    int16_t FindTag(QanZTiffExifTag* out, uint16_t id, int32_t* index);
    int16_t GetTagAt(QanZTiffExifTag& out, int32_t index);
    // Copies tag over the tag at index (id included; the list is not re-sorted).
    int16_t SetTagAt(const QanZTiffExifTag& tag, int32_t index);
    // Removes the first tag with the id; 1 (not -1) when there is none.
    int16_t DeleteTag(uint16_t id);
    int16_t DeleteTagAt(int32_t index);
    // Always 0.
    int16_t DeleteAllTags();
    // Element 0 of the first tag with the id, converted; -1 when absent, else the
    // conversion's result.
    int16_t GetTagValueAsInt(int32_t* out, uint16_t id);
    int16_t GetTagValueAsDouble(double* out, uint16_t id);

    // --- Insertion in id order ------------------------------------------------
    // Inserts a copy whose entryIndex is the given one. position -2: behind the
    // last tag whose id is not greater (from the end); -1: at the end; 0..count: at
    // that index; anything else, or a full directory, gives -1.
    int16_t InsertTag(const QanZTiffExifTag& tag, int32_t position, int32_t entryIndex);
    // Copies tag over the first tag with its id, else inserts it in id order with
    // entry index -1.
    int16_t SetTag(const QanZTiffExifTag& tag);
    // Inserts in id order with entry index -1 only when the id is absent; 0 when
    // present.
    int16_t AddTag(const QanZTiffExifTag& tag);

    // --- The file reader ------------------------------------------------------
    // Reads the directory at the storage's position: offset and headerOffset,
    // the declared entry count (above maxEntries: -1), the entries in id order
    // with their entry index, and with loadValues every out-of-line value that
    // ShouldReadValue accepts, from headerPosition + valueOffset + valueBias.
    // Entries of an unknown type above 13 fail the read; entries that cannot be
    // decoded (type 0, or a value size beyond 32 bits) are left out with
    // skipBadEntries and fail it otherwise. A value that does not lie inside the
    // storage fails like a short read, before anything is allocated for it.
    // Without continueOnValueError the first value that cannot be read ends the
    // read with its code. The storage is left on the next-IFD field.
    int16_t Read(QanZStorage* storage, bool bigEndian, int32_t headerPosition, bool skipBadEntries,
                 int32_t valueBias, bool loadValues, int32_t maxEntries, bool continueOnValueError);
    // The same through 64-bit storage positions; a header or directory position
    // beyond 32 bits fails; stops at the first value that cannot be read.
    int16_t Read64(QanZStorage* storage, bool bigEndian, int64_t headerPosition, bool skipBadEntries,
                   int32_t valueBias, bool loadValues, int32_t maxEntries);

    // --- Text tags of output files ---------------------------------------------
    // Software (305), ASCII; -1 when the value cannot be allocated.
    int16_t SetSoftware(const char* text);
    // DateTime (306), ASCII: the text, or the current local date and time for null.
    int16_t SetDateTime(const char* text);

    // --- Reading and layout ---------------------------------------------------
    // The reader's filter: false for ids in skipValueIds; otherwise true unless the
    // value is not loaded and larger than maxValueSize.
    bool ShouldReadValue(const QanZTiffExifTag& tag) const;
    // Bytes the directory takes when written: 6 + 12 × count + the padded values
    // longer than 4 bytes; -1 when that does not fit in 32 bits.
    int32_t GetSize();
    // Lays the directory out as if written at offset o (relative to the header):
    // out-of-line values behind the next-IFD field, inline ones at their entry's
    // value field. Always 0.
    int16_t AssignValueOffsets(int32_t o);
    // Writes the directory and its out-of-line values at the storage's position;
    // headerPosition is the storage position of the TIFF header, from which every
    // offset counts. The next-IFD field is 0 when last, else the end of the values
    // plus gap. The whole directory is formatted before anything is written, and
    // the tags' valueOffset members change only when the write succeeded: an
    // in-place update later patches exactly the bytes written. -1 without tags,
    // for a tag that cannot be entered, for positions outside 32 bits or a negative
    // storage position; the storage's code when its write fails.
    int16_t Write(QanZStorage* storage, bool bigEndian, int32_t headerPosition, bool last, int32_t gap);
    // The same into a byte buffer whose first byte has storage position 0.
    int16_t WriteToBuffer(QanZBufferINT8U& out, bool bigEndian, int32_t headerPosition, bool last, int32_t gap);
    // End offset (relative to the header) of the directory's data: entries, values,
    // strips, the JPEG interchange stream and tiles. -2 for an empty directory at
    // offset 0; -1 for strip or tile lists that cannot be read or do not pair up.
    virtual int16_t CalcDataSize(int32_t* end);
    // The count of the SubIFDs tag; 0 without one.
    int32_t GetSubIFDOffsetCount();
    // Replaces an existing Orientation by a SHORT of the value's low 16 bits
    // (keeping its valueOffset and entryIndex); 1 when there is none (nothing
    // added); -1 when the value cannot be stored.
    int16_t SetOrientation(int32_t value);

    // --- Accessors of the image-structure tags --------------------------------
    // Integer values (element 0) with their sentinel for a missing or unusable tag.
    int32_t IsReducedResolution();          // bit 0 of NewSubfileType; -1
    int32_t GetImageWidth();                // INT_MIN
    int32_t GetImageLength();               // INT_MIN
    int32_t GetBitsPerSample();             // INT_MIN
    int32_t GetCompression();               // -1
    int32_t GetPhotometricInterpretation(); // -1
    int32_t GetOrientation();               // -1
    int32_t GetSamplesPerPixel();           // INT_MIN
    int32_t GetRowsPerStrip();              // INT_MIN
    int32_t GetResolutionUnit();            // -1
    int32_t GetTileWidth();                 // INT_MIN
    int32_t GetTileLength();                // INT_MIN
    int32_t GetJPEGInterchangeFormat();     // INT_MIN
    int32_t GetJPEGInterchangeFormatLength(); // INT_MIN
    int32_t GetCFALayout();                 // -1
    int32_t GetCalibrationIlluminant1();    // -1
    int32_t GetCalibrationIlluminant2();    // -1
    // -1e10 when missing or not convertible.
    double GetXResolution();
    double GetYResolution();
    int16_t GetBaselineExposure(double* out);

    // ASCII texts: the count bytes into the string; -1 with it untouched otherwise.
    int16_t GetMake(QanZString& out);
    int16_t GetModel(QanZString& out);
    // A new string, empty when the tag is missing, has no data or is not ASCII.
    QanZString GetSoftware();
    QanZString GetDateTime();

    // Value lists: -1 with the buffer untouched for a missing tag or another type.
    int16_t GetStripOffsets(QanZBuffer<uint32_t>& out);    // LONG, IFD
    int16_t GetStripByteCounts(QanZBuffer<uint32_t>& out); // BYTE, SHORT, LONG, IFD, widened
    int16_t GetMinSampleValue(QanZBuffer<uint16_t>& out);
    int16_t GetMaxSampleValue(QanZBuffer<uint16_t>& out);
    int16_t GetTileOffsets(QanZBuffer<uint32_t>& out);
    int16_t GetTileByteCounts(QanZBuffer<uint32_t>& out);
    int16_t GetReferenceBlackWhite(QanZBuffer<uint32_t>& out); // LONG, IFD only
    int16_t GetCFAPattern(QanZBuffer<uint8_t>& out);
    int16_t GetCFAPlaneColor(QanZBuffer<uint8_t>& out);
    int16_t GetLinearizationTable(QanZBuffer<uint16_t>& out);
    // Integer and rational types as doubles.
    int16_t GetBlackLevel(QanZBuffer<double>& out);
    int16_t GetBlackLevelDeltaColumns(QanZBuffer<double>& out);
    int16_t GetBlackLevelDeltaRows(QanZBuffer<double>& out);
    int16_t GetWhiteLevel(QanZBuffer<uint32_t>& out);
    int16_t GetAnalogBalance(QanZBuffer<double>& out);
    int16_t GetAsShotNeutral(QanZBuffer<double>& out);

    // Fixed-size groups: the count must be exactly the size; the first failing
    // element ends with -1, the elements before it already written.
    // SHORT 2: columns = element 1, rows = element 0 (both outputs required).
    int16_t GetCFARepeatPatternDim(int32_t* columns, int32_t* rows);
    // SHORT 2: rows = element 0, columns = element 1 (each optional).
    int16_t GetBlackLevelRepeatDim(int32_t* rows, int32_t* columns);
    int16_t GetDefaultScale(double* x, double* y);
    int16_t GetDefaultCropOrigin(int32_t* x, int32_t* y);
    int16_t GetDefaultCropSize(int32_t* width, int32_t* height);
    int16_t GetAsShotWhiteXY(double xy[2]);
    // Nine values stored row by row, delivered column by column.
    int16_t GetColorMatrix1(double matrix[9]);
    int16_t GetColorMatrix2(double matrix[9]);
    int16_t GetCameraCalibration1(double matrix[9]);
    int16_t GetCameraCalibration2(double matrix[9]);
    // Stored top, left, bottom, right; delivered left, top, right, bottom.
    int16_t GetActiveArea(int32_t area[4]);
    // The 2x2 colour filter arrangement 0..11 (see GetCFAPatternBytes); -1.
    int32_t GetCFAPatternCode();

    // --- DNG opcode lists ---------------------------------------------------------
    // List number 1, 2 or 3 selects OpcodeList1 (51008), 2 (51009) or 3 (51022).
    // The list's bytes are read as stored, always big-endian: a count, then per
    // opcode its id, version, flags, parameter byte count P and P bytes. A list
    // whose count or records do not fit inside its value gives kErrOpcodeList
    // from every operation, nothing read beyond the value.
    static constexpr int16_t kErrOpcodeList = -6;
    // The ids of the list in order. -1 for another list number, no such tag or
    // a null output; -2 for a tag without value bytes; -3 when the ids get no
    // storage (also for a list of no opcodes).
    int16_t GetOpcodeIds(int32_t listNumber, QanZBuffer<QanZTiffExifTypeDefine::_DNG_OPCODE_ID>* out);
    // The parameter blocks of every opcode with the id, in list order, one byte
    // buffer each. -1 another list number or no tag; -2 no value bytes or no
    // opcodes; -3 no opcode with the id; -4 no storage for the output; -5 a
    // block left empty (one of 0 bytes, or without storage).
    int16_t GetOpcodes(QanZBuffer<QanZBufferINT8U>& out, int32_t listNumber,
                       QanZTiffExifTypeDefine::_DNG_OPCODE_ID id);
    // The first WarpRectilinear: its plane count and the doubles behind it (per
    // plane kr0..kr3, kt0, kt1, then cx, cy for a well-formed block; as many as
    // the block holds). -1 for a null output or a block shorter than the count;
    // else the code of GetOpcodes.
    int16_t GetWarpRectilinear(int32_t* planes, QanZBufferFLT64* coefficients, int32_t listNumber);
    // The first FixVignetteRadial: k0..k4 and the centre cx, cy. -1 null output;
    // -2 empty block or no output storage; -3 a block shorter than 56 bytes; else
    // the code of GetOpcodes.
    int16_t GetFixVignetteRadial(QanZBufferFLT64* k, QanZBufferFLT64* centre, int32_t listNumber);
    // Every record of the list in order; the same codes as GetOpcodeIds (a list
    // of no opcodes gives 0 and an empty out).
    int16_t GetOpcodeList(int32_t listNumber, QanZListTemplate<QanZTiffExifDNGOpcode>& out);
    // Replaces the list's tag by one (UNDEFINED) holding the records in order, so
    // that a list read with GetOpcodeList comes back byte for byte; an empty list
    // removes the tag. -1 for another list number or a list too large for one
    // value.
    int16_t SetOpcodeList(int32_t listNumber, QanZListTemplate<QanZTiffExifDNGOpcode>& list);

    // Number of tags; kept equal to the length of tags.
    uint16_t entryCount = 0;
    QanZListTemplate<QanZTiffExifTag> tags;
    // Offset of the count word relative to the TIFF header.
    int32_t offset = 0;
    // Storage position of the TIFF header the directory was read from.
    int32_t headerOffset = 0;
    // The reader keeps these tags' entries but does not load their values.
    QanZListTemplate<uint16_t> skipValueIds;
    // The reader loads no value larger than this; kNoValueSizeLimit: no limit.
    int32_t maxValueSize = kNoValueSizeLimit;
    // Entry count declared in the file; -1 when not read from a file. The next-IFD
    // field of a read directory lies at offset + 2 + 12 × storedEntryCount.
    int32_t storedEntryCount = -1;
    // Bytes the owner keeps with the directory.
    QanZBufferINT8U extraBytes;

private:
    // The tag at index, or null.
    QanZTiffExifTag* TagAt(int32_t index) { return tags.GetAt(index); }
    // The first tag with the id, or null.
    QanZTiffExifTag* FindFirst(uint16_t id, int32_t* index);
    // Integer accessor with its sentinel.
    int32_t GetIntOr(uint16_t id, int32_t sentinel);
    // ASCII accessor.
    int16_t GetText(uint16_t id, QanZString& out);
    // Fixed-size group of count elements converted to double.
    int16_t GetGroupDouble(uint16_t id, uint32_t count, double* out);
    int16_t GetMatrix(uint16_t id, double matrix[9]);
    // Formats the whole directory for the count word at relative offset
    // ifdOffset; offsets receives each tag's new valueOffset.
    int16_t Format(QanZBufferINT8U& out, QanZBuffer<uint32_t>& offsets, int64_t ifdOffset, bool bigEndian,
                   bool last, int32_t gap);
    // Stores the offsets Format computed into the tags.
    void CommitValueOffsets(const QanZBuffer<uint32_t>& offsets);
    // Read's body for both position widths.
    int16_t ReadAt(QanZStorage* storage, bool use64, bool bigEndian, int64_t headerPosition, bool skipBadEntries,
                   int32_t valueBias, bool loadValues, int32_t maxEntries, bool continueOnValueError);
};
