#pragma once
// One TIFF field as the metadata model holds it: tag number, field type, element
// count and the value in native byte order. The file's byte order is applied only
// when an entry or an out-of-line value is read or written. Beside the value a tag
// remembers where its value lies (relative to the TIFF header) and at which index
// its entry stood in the directory it was read from.
//
// Results are 0 for success and -1 for failure; nothing is reported otherwise.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifBasicFunctions.h"

class QanZSamsungMakerNoteData;
class QanZString;

QANZ_TYPED_ALIGNED_BUFFER(QanZBufferQanZTiffExifRational, QanZTiffExifRational);
QANZ_TYPED_ALIGNED_BUFFER(QanZBufferQanZTiffExifSrational, QanZTiffExifSrational);

// One record of a tag-name table; a table ends with a record of tag number 0.
struct QanZTiffExifTagName {
    uint16_t tagNumber;
    const char* name;
};

class QanZTiffExifTag : public QanZTiffExifBasicFunctions {
public:
    QanZTiffExifTag() = default;
    QanZTiffExifTag(const QanZTiffExifTag& other);
    QanZTiffExifTag& operator=(const QanZTiffExifTag&) = delete;
    virtual ~QanZTiffExifTag() = default;

    // Id, type, count, value offset, value bytes and entry index of other.
    virtual void Copy(const QanZTiffExifTag& other);

    // True when the value bytes are loaded.
    bool HasData() const { return value.GetData() != nullptr; }
    // Element size × count in 64 bits; -1 for a type outside the table.
    int64_t GetValueSize() const;

    // --- Typed getters: the value copied, without conversion ------------------
    // Each fails (-1) without data or for another type; on a type mismatch the
    // output is untouched, when the output cannot be allocated it is left empty.
    int16_t GetBYTE(QanZBuffer<uint8_t>& out) const;
    int16_t GetUNDEFINED(QanZBuffer<uint8_t>& out) const;
    int16_t GetSBYTE(QanZBuffer<int8_t>& out) const;
    // The count bytes (up to a NUL) become the text.
    int16_t GetASCII(QanZString& out) const;
    int16_t GetSHORT(QanZBuffer<uint16_t>& out) const;
    int16_t GetSSHORT(QanZBuffer<int16_t>& out) const;
    // LONG or IFD.
    int16_t GetLONG(QanZBuffer<uint32_t>& out) const;
    int16_t GetSLONG(QanZBuffer<int32_t>& out) const;
    int16_t GetRATIONAL(QanZBuffer<QanZTiffExifRational>& out) const;
    int16_t GetSRATIONAL(QanZBuffer<QanZTiffExifSrational>& out) const;
    int16_t GetFLOAT(QanZBuffer<float>& out) const;
    int16_t GetDOUBLE(QanZBuffer<double>& out) const;

    // --- Converting getters ---------------------------------------------------
    // BYTE, SHORT, LONG and IFD, zero-extended.
    int16_t GetValuesAsLONG(QanZBuffer<uint32_t>& out) const;
    // BYTE, SHORT, LONG, IFD, RATIONAL and SRATIONAL; a zero denominator gives the
    // IEEE quotient (an infinity, or NaN for 0/0).
    int16_t GetValuesAsDouble(QanZBuffer<double>& out) const;
    // Element index as int: rationals divided (a zero denominator fails, quotients
    // saturate), reals truncated (out of range or NaN gives INT_MIN), LONG taken as
    // its 32-bit pattern. Type IFD fails. The output is written only on success.
    int16_t GetValueAsInt(int32_t* out, uint32_t index) const;
    // Element index as double: a zero denominator gives -1e10 with success, a
    // rational quotient of a billion or more saturates at ±1e9. Type IFD fails.
    int16_t GetValueAsDouble(double* out, uint32_t index) const;

    // --- Setters --------------------------------------------------------------
    // Each stores id, type and count and replaces the value. When the value cannot
    // be allocated the count becomes 0, id and type stay as they were, and the
    // result is -1. The buffer forms refuse an empty buffer (-1, tag unchanged).
    // valueOffset and entryIndex are never touched.
    int16_t SetBYTE(uint16_t id, const uint8_t* data, int32_t n);
    int16_t SetBYTE(uint16_t id, int32_t v); // low 8 bits
    int16_t SetBYTE(uint16_t id, const QanZBuffer<uint8_t>& buffer);
    int16_t SetSHORT(uint16_t id, const uint16_t* data, int32_t n);
    int16_t SetSHORT(uint16_t id, int32_t v); // low 16 bits
    int16_t SetSHORT(uint16_t id, const QanZBuffer<uint16_t>& buffer);
    int16_t SetSSHORT(uint16_t id, const int16_t* data, int32_t n);
    int16_t SetSSHORT(uint16_t id, int32_t v); // low 16 bits
    int16_t SetSSHORT(uint16_t id, const QanZBuffer<int16_t>& buffer);
    int16_t SetLONG(uint16_t id, const uint32_t* data, int32_t n);
    int16_t SetLONG(uint16_t id, uint32_t v);
    int16_t SetLONG(uint16_t id, const QanZBuffer<uint32_t>& buffer);
    int16_t SetUNDEFINED(uint16_t id, const uint8_t* data, int32_t n);
    int16_t SetUNDEFINED(uint16_t id, const QanZBuffer<uint8_t>& buffer);
    int16_t SetRATIONAL(uint16_t id, const QanZBuffer<QanZTiffExifRational>& buffer);
    int16_t SetRATIONAL(uint16_t id, uint32_t numerator, uint32_t denominator);
    int16_t SetSRATIONAL(uint16_t id, const QanZBuffer<QanZTiffExifSrational>& buffer);
    int16_t SetSRATIONAL(uint16_t id, int32_t numerator, int32_t denominator);
    // count = text length + 1; the NUL is stored. A null text fails, tag unchanged.
    int16_t SetASCII(uint16_t id, const char* text);
    // The string's text taken under its lock.
    int16_t SetASCII(uint16_t id, const QanZString& text);
    // ASCII "YYYY:MM:DD hh:mm:ss" of the current local time (count 20); -1 when
    // the time cannot be had.
    int16_t SetCurrentDateTime(uint16_t id);

    // --- Value bytes in the file's byte order ---------------------------------
    // The place of a value that is not loaded yet: offset = valueOffset, size =
    // count × element size (64-bit, so a huge count is never reduced). True then;
    // false with both outputs 0 when the type size or the count is 0; false with
    // the outputs untouched when the value is already loaded.
    bool GetDataRange(int64_t* offset, int64_t* size) const;
    // Loads the value from its file bytes, which hold count × element size bytes
    // (see GetDataRange). -1 when a value is loaded already, the type size or the
    // count is 0, or the value cannot be allocated.
    int16_t SetValueFromFile(const uint8_t* bytes, bool bigEndian);
    // The value's file bytes (with a zero pad byte for an odd length) into out, and
    // their number into *length; out may be null to learn the length. -1 for an
    // unknown type, a value that is not loaded or one too large to write.
    int16_t GetValueForFile(uint8_t* out, int32_t* length, bool bigEndian) const;

    // --- Diagnosis --------------------------------------------------------------
    // Replaces line by one line describing the tag: number, value offset, name
    // (from table, else the standard names, else "UNKNOWN"), type, count and the
    // values (at most 10, or a short hexadecimal list of at most 4096 for longer
    // integer values). Always 0.
    int16_t Dump(QanZString& line, const QanZTiffExifTagName* table) const;
    // The partner cameras' calibration block (an UNDEFINED value of at least
    // 7792 bytes signed "Samsung" at 7424); the record unchanged on failure.
    int16_t DecodeSamsungCalibration(QanZSamsungMakerNoteData& out) const;

    // --- The 12-byte directory entry ------------------------------------------
    // Fills id, type, count and valueOffset from an entry at position (relative to
    // the TIFF header). A value of at most 4 bytes is loaded from the entry and
    // valueOffset becomes position + 8; a longer one stays unloaded and valueOffset
    // keeps the stored offset. Count 0 gives 0 without a value; a type outside the
    // table gives -1. Any value held before is dropped.
    int16_t ReadEntry(const uint8_t* entry, int32_t position, bool bigEndian);
    // Writes id, type, count and either the inline value (left-aligned, rest 0) or
    // offset. -1 for count 0, a type outside the table or a value that cannot be
    // formatted.
    int16_t WriteEntry(uint8_t* entry, uint32_t offset, bool bigEndian) const;
    // True when the value needs out-of-line storage; *size receives the padded value
    // size (0 for a type outside the table).
    bool GetValueByteSize(int64_t* size) const;

    uint16_t tagId = 0;
    // Field type; 0 while unset. 16 bits in the file.
    int32_t type = 0;
    uint32_t count = 0;
    // Relative to the TIFF header: the out-of-line value, or for an inline value
    // the entry's value field (entry position + 8).
    uint32_t valueOffset = 0;
    // Index of the entry in the directory it was read from; -1 when built in memory.
    int32_t entryIndex = -1;
    // Value size bytes in native byte order.
    QanZBufferINT8U value;

private:
    // Replaces the value by n elements of elementSize bytes copied from data;
    // the setters' common path.
    int16_t SetValue(uint16_t id, int32_t newType, const void* data, int64_t n);
    // The typed getters' common path.
    template <class T>
    int16_t CopyOut(QanZBuffer<T>& out, bool typeAccepted) const;
    // The buffer setters' common path: -1 for an empty buffer.
    template <class T>
    int16_t SetFromBuffer(uint16_t id, int32_t newType, const QanZBuffer<T>& buffer);
};
