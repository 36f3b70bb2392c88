#pragma once
// The IPTC-NAA metadata of an image (Information Interchange Model) as a list of
// datasets in file order. A dataset on file: 0x1C, record number, dataset number,
// a 2-byte big-endian length L (bit 15 clear), then L data bytes; for L > 32767
// the length word has bit 15 set and gives the number n of big-endian length
// bytes that follow. The record set's stream is the datasets back to back. It
// travels in TIFF tag 33723 and in the Photoshop image resource 1028.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/formats/QanZContainer.h"

class QanZIptcElem : public QanZContainer {
public:
    QanZIptcElem() = default;
    QanZIptcElem(const QanZIptcElem& other);
    ~QanZIptcElem() override = default;

    // Serialised size: 5 + L, plus the length bytes of an extended dataset.
    int32_t GetSize() const override;

    // Record, dataset and data of other.
    int16_t Assign(const QanZIptcElem& other);
    // The text's bytes without terminator become the data.
    int16_t SetText(const char* text);
    // The value as 2 bytes, big-endian.
    int16_t SetUInt16(uint16_t value);
    // 0 for L <= 32767, else the number of significant bytes of L.
    int32_t GetLengthFieldSize() const;
    // Reads one dataset from at most available bytes; the bytes it occupies, or 0
    // when the first byte is not 0x1C or the dataset would run past available.
    int32_t Parse(const uint8_t* bytes, int32_t available);
    // Writes the dataset when it fits in available bytes and answers GetSize; -1
    // and nothing written otherwise.
    int32_t Write(uint8_t* buffer, int32_t available) const;

    uint8_t record = 0;  // IIM record number (2 = application record)
    uint8_t dataset = 0; // dataset number within the record
};

class QanZIptcRecord : public QanZContainerHolder {
public:
    QanZIptcRecord() = default;
    QanZIptcRecord(const QanZIptcRecord& other);
    ~QanZIptcRecord() override = default;

    // A new heap record holding copies of all datasets; null when memory runs out.
    virtual QanZIptcRecord* Clone() const;

    QanZIptcElem* GetAt(int32_t index);
    const QanZIptcElem* GetAt(int32_t index) const;
    // The first index above start (from 0 when start < 0) of a dataset with that
    // record and dataset number; -1 when none.
    int32_t FindIndex(uint8_t record, uint8_t dataset, int32_t start) const;
    QanZIptcElem* Find(uint8_t record, uint8_t dataset);
    const QanZIptcElem* Find(uint8_t record, uint8_t dataset) const;

    // Replaces the list with the datasets parsed from the bytes. -1 when the
    // stream does not begin with a dataset (the list stays empty); a later part
    // that is not a dataset ends the list with 0.
    int16_t SetFromBytes(const uint8_t* bytes, int32_t count);
    // SetFromBytes over the buffer's valid elements, counted in bytes.
    int16_t SetFromBuffer(const QanZBuffer<uint8_t>& buffer);
    int16_t SetFromBuffer(const QanZBuffer<uint32_t>& buffer);
    // The sum of the datasets' sizes.
    int32_t GetByteSize() const;
    // Serialises every dataset into count bytes; -1 when they do not all fit.
    int16_t WriteBytes(uint8_t* buffer, int32_t count) const;
    // Allocates GetByteSize bytes (or whole 32-bit words, the last one filled up
    // with zero bytes) and writes the stream; WriteBytes's result, -1 when the
    // buffer cannot be allocated.
    int16_t WriteToBuffer(QanZBuffer<uint8_t>& buffer) const;
    int16_t WriteToBuffer(QanZBuffer<uint32_t>& buffer) const;
    // Removes all datasets, then adds a copy of each of other's.
    int16_t CopyFrom(const QanZIptcRecord& other);
};
