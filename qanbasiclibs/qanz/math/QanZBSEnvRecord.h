#pragma once
// Environment record of a drawing surface or layer: six private cube-map face
// images and a table of 48-byte entries, shared by reference count. A holder that
// is given a record takes a reference (++m_RefCount) and gives it back with Release.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"

class QanZTccb;

struct QanZBSEnvRecord {
    static constexpr int32_t kEntryBytes = 48;
    // Face order of m_pFaces and SetFaces.
    enum Face { kMinusY, kMinusX, kPlusZ, kPlusX, kPlusY, kMinusZ, kFaceCount };

    // A record with one holder, no faces and no entries.
    QanZBSEnvRecord() = default;
    // Deletes the face copies and frees the entries.
    ~QanZBSEnvRecord();
    QanZBSEnvRecord(const QanZBSEnvRecord&) = delete;
    QanZBSEnvRecord& operator=(const QanZBSEnvRecord&) = delete;

    // Two or more holders: one fewer, 0. The last holder: the record is deleted,
    // 0. No holder left: -1 and nothing else.
    int16_t Release();
    // Deletes the old face copies (each through its section) and keeps copies of
    // the given images (null: no face). Returns 0.
    int16_t SetFaces(QanZTccb* const faces[kFaceCount]);
    // Frees the old table; count < 1 leaves none, else copies count × 48 bytes.
    // Returns 0, or -1 (no table) when the copy cannot be allocated.
    int16_t SetEntries(const void* entries, int32_t count);
    // Colour (0 .. 1 from the first three bytes of the pixel) seen in direction
    // (x, y, z) through the cube map; the -y face gives the face size. 0, or -1 when
    // the needed face is missing, the direction is zero or the pixel cannot be read.
    int16_t GetColor(double x, double y, double z, double rgb[3]) const;

    int32_t m_RefCount = 1;
    QanZTccb* m_pFaces[kFaceCount] = {};
    int32_t m_EntryCount = 0;
    const uint8_t* m_pEntries = nullptr; // m_EntryCount × 48 bytes in m_Buffers, null when none
    QanZBufferINT8U m_Buffers;

private:
    void DeleteFaces();
};
