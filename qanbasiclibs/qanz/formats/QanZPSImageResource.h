#pragma once
// Photoshop image-resource blocks ("8BIM"), as a PSD file's resource section and
// the APP13 segment of a JPEG file hold them. Their main job here is carrying the
// IPTC record set (resource 1028) in and out of those places. A block on file,
// all numbers big-endian:
//   "8BIM" | id (2) | name as a Pascal string padded to an even size (N bytes)
//   | data size S (4) | data, padded with one zero byte to an even size
// so a block occupies (N + S + 11) rounded down to even bytes. The APP13 form is
// "Photoshop 3.0" with its NUL (14 bytes) followed directly by blocks.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/formats/QanZContainer.h"

class QanZIptcRecord;

// One resource block; the container's bytes are its data.
class QanZPSImageResourceElem : public QanZContainer {
public:
    QanZPSImageResourceElem() = default;
    QanZPSImageResourceElem(const QanZPSImageResourceElem& other);
    ~QanZPSImageResourceElem() override = default;

    QanZContainer* Clone() const override;
    // The bytes the block occupies on file.
    int32_t GetSize() const override;

    // Name, id and data of other.
    int16_t Assign(const QanZPSImageResourceElem& other);
    // Reads one block from at most available bytes; the bytes it occupies, or 0
    // when the bytes do not hold a whole block.
    int32_t Parse(const uint8_t* bytes, int32_t available);
    // Writes the block when GetSize bytes are available; 0, else -1 and nothing
    // written.
    int16_t Write(uint8_t* buffer, int32_t available) const;

    QanZString name;
    uint16_t id = 0;
};

// The resource blocks in file order.
class QanZPSImageResource : public QanZContainerHolder {
public:
    // The resource that carries an IPTC record set.
    static constexpr uint16_t kIptcResource = 1028;

    QanZPSImageResource() = default;
    ~QanZPSImageResource() override = default;

    // Replaces the list with the blocks parsed from the bytes. A block that
    // cannot be parsed ends the list: -1 when it is the first, else 0.
    int16_t SetFromBytes(const uint8_t* bytes, int32_t count);
    // The sum of the blocks' sizes.
    int32_t GetByteSize() const;
    // Writes the blocks one after the other into count bytes; 0 or the first
    // failure.
    int16_t WriteBytes(uint8_t* buffer, int32_t count) const;
    // The APP13 payload: "Photoshop 3.0", NUL, the blocks. -1 (nothing
    // allocated) for an empty list or one of 0 bytes, or when the buffer cannot
    // be allocated; a write failure frees the buffer again.
    int16_t WriteToSegmentBuffer(QanZBufferINT8U& out) const;
    // The blocks without the prefix; otherwise as WriteToSegmentBuffer.
    int16_t WriteToBuffer(QanZBufferINT8U& out) const;

    // The first index after start (from 0 when start < 0) of a block with the id;
    // -1 when none.
    int32_t FindIndex(uint16_t id, int32_t start) const;
    QanZPSImageResourceElem* Find(uint16_t id);
    QanZPSImageResourceElem* GetAt(int32_t index);
    const QanZPSImageResourceElem* GetAt(int32_t index) const;

    // A new record (the caller owns it) parsed from the first block 1028; null
    // when there is none. A malformed record gives an empty or partial one.
    QanZIptcRecord* GetIptcRecord() const;
    // Removes the first block 1028 and, for a record, appends a new one holding
    // the record's byte stream. 0; -1 when the block cannot be made.
    int16_t SetIptcRecord(const QanZIptcRecord* record);

private:
    int16_t WriteWithPrefix(QanZBufferINT8U& out, const uint8_t* prefix, int32_t prefixSize) const;
};
