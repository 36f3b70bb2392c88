#pragma once
// Shared holder of one image of the drawing surfaces and image bodies, which
// remembers where the image came from (a JPEG file, an image file or a session of a
// saved document) so that the image can be left on disk, saved again without
// encoding and shared by reference count. This file holds the element's data, its
// construction and release, its in-memory bookkeeping and the file helpers that
// read a session back from an unchanged file.
#include <cstdint>
#include <sys/stat.h>

#include "qanbasiclibs/qanz/core/QanZRect.h"
#include "qanbasiclibs/qanz/core/QanZRectList.h"
#include "qanbasiclibs/qanz/core/QanZString.h"

class QanZStorage;
class QanZTccb;
class QanZTccbConvertBase;

// Counted holder of one converter, shared by elements; the last release deletes
// the converter and the holder.
struct QanZTccbConvertHolder {
    explicit QanZTccbConvertHolder(QanZTccbConvertBase* converter) : m_pConverter(converter) {}
    QanZTccbConvertHolder* AddRef()
    {
        ++m_nCount;
        return this;
    }
    void Release();
    QanZTccbConvertBase* GetConverter() const { return m_pConverter; }

    int32_t m_nCount = 1;
    QanZTccbConvertBase* m_pConverter; // owned
};

class QanZTccbElement {
public:
    // Session kinds.
    static constexpr uint32_t kKindTccb = 1;   // written by the TCCB writer
    static constexpr uint32_t kKindEncoded = 2; // an encoded stream
    // A stamp that accepts any file.
    static constexpr uint32_t kAnyStamp = 0xFFFFFFFF;

    // Takes the image; one owner.
    explicit QanZTccbElement(QanZTccb* image);
    QanZTccbElement(const QanZTccbElement&) = delete;
    QanZTccbElement& operator=(const QanZTccbElement&) = delete;

    QanZTccbElement* AddRef();
    // Two or more owners: one fewer; the last: the element is deleted; none: -1.
    int16_t Release();
    // One owner, the image, encoded type 1 and quality 75, needs encoding, other
    // flags clear, no source session, no encoded data, descriptor or second image.
    void Init(QanZTccb* image);
    void FreeEncoded();
    bool GetNeedsEncoding() const { return m_bDetached != 0; }
    int16_t SetNeedsEncoding(bool needs)
    {
        m_bDetached = needs ? 1 : 0;
        return 0;
    }
    // The pixels are in memory: not lazy, or loaded.
    bool HasImage() const { return m_bLazy == 0 || m_bLoaded != 0; }
    int16_t ClearReusable()
    {
        m_bWritten = 0;
        return 0;
    }
    // Progress units of writing the element: the encoded size / 4096 when it can be
    // copied, else the image's rows; 0 without image.
    int32_t GetMemoryUnits();
    // Releases the held descriptor; a new one gets a fresh holder. Returns 0, or -1
    // (no descriptor held) when the holder cannot be allocated.
    int16_t SetDescriptor(QanZTccbConvertBase* descriptor);
    QanZTccbConvertBase* GetDescriptorInfo() const;
    // No second image: 1. With a rectangle: cut out of the redraw list, 1 while
    // any remains. Otherwise the list is emptied and the second image deleted
    // through its section: the section's code.
    int16_t DropSecondImage(const QanZRect* rect);
    // Reads an encoded session of size bytes at offset of a saved file whose stamp
    // matches (kAnyStamp: any) into memory as the element's encoded data: 0; 1 when
    // the session there is not an encoded stream; else the failing code (the old
    // encoded data kept).
    int16_t ReadEncodedImage(const char* path, uint32_t offset, int32_t size, uint32_t stamp);

    int32_t m_nRefCount = 1;
    QanZTccb* m_pTccb = nullptr; // owned
    QanZString m_strSource;
    uint32_t m_nStamp = kAnyStamp;
    uint32_t m_nLocation = 0;
    int32_t m_nBytes = 0;
    uint32_t m_nKind = kKindTccb;
    uint8_t* m_pImageOnMemory = nullptr; // m_nBytes encoded bytes, owned
    int32_t m_nFirstPos = 0;
    int32_t m_nFirstBytes = 0;
    uint8_t m_bFirstEncoded = 0;
    uint32_t m_nFirstType = 1;
    uint32_t m_nJpegQuality = 75;
    uint8_t m_bWritten = 0;  // the encoded data was written once in the current save
    uint8_t m_bDetached = 1; // the pixels need encoding: they may differ from the source
    uint8_t m_bLazy = 0;
    uint8_t m_bLoaded = 0;
    QanZRect m_rcSession;
    QanZTccbConvertHolder* m_pConverter = nullptr; // shared
    QanZTccb* m_pConverted = nullptr;              // owned
    QanZRectList m_ConvertedAreas;

private:
    // Deletes the images through their sections and frees what the element owns.
    ~QanZTccbElement();
};

// The C library's status of the file: 0 or its error (-1).
int32_t GetFileStat(const char* path, struct stat* record);
// The low 32 bits of the file's modification time: 0, or -1.
int16_t GetFileStamp(const char* path, uint32_t* stamp);
// True when the text from the path's last "." equals one of the extensions
// (letter case ignored); the list ends with null.
bool IsExtensionIn(const char* path, ...) __attribute__((sentinel));
// Copies size bytes from offset of a file whose stamp matches into the storage, in
// pieces of at most 65536 bytes: 0, or -1.
int16_t CopyFileRange(const char* path, uint32_t offset, int32_t size, QanZStorage* storage, uint32_t stamp);
// Copies the data of the first chunk of id 1 of a chunked file whose stamp
// matches into the storage in pieces of at most 65536 bytes; *size receives its
// length. 0, -1 for another stamp, the open's code, or -10707 without such a chunk
// or when a piece fails.
int16_t CopyFirstImageChunk(const char* path, QanZStorage* storage, uint32_t stamp, int32_t* size);
