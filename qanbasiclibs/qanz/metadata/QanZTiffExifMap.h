#pragma once
// The byte map of a file for diagnosis: the byte ranges its TIFF structure
// claims (header, IFD entries, out-of-line values, strips, JPEG streams), kept
// as a list of regions sorted by their first byte. QanZTiffExif::DumpHeader
// fills one; QanZTiffExif::DumpJpegMap walks it against the file.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZList.h"
#include "qanbasiclibs/qanz/core/QanZString.h"

class QanZTiffExifIFD;
struct QanZTiffExifTagName;

// One claimed range: absolute storage position, byte count and a description
// that ends with a line break.
struct QanZMapAnalizeElement {
    int32_t offset = 0;
    int32_t size = 0;
    QanZString text;
};

class QanZMapAnalizeList : public QanZListTemplate<QanZMapAnalizeElement> {
public:
    // Inserts a region before the first one whose offset is greater: the list
    // stays sorted, regions of one offset in the order they came. Overlaps are
    // allowed. -1 when memory runs out.
    int16_t AddRegion(int32_t offset, int32_t size, const QanZString& text);
    // Removes the first region with the offset (and the size, when it is 0 or
    // more); 1 when there is none.
    int16_t RemoveRegion(int32_t offset, int32_t size);
};

// The regions of one IFD read at base (the storage position its offsets count
// from): its entry count, each entry (the tag's dump line as text), the
// next-IFD field and each value longer than 4 bytes. Always 0.
int16_t QanZTiffExifMapIFD(QanZMapAnalizeList& list, QanZTiffExifIFD& ifd, const char* label, int32_t base,
                           const QanZTiffExifTagName* names);
// The strips (StripOffsets and StripByteCounts) and the JPEG stream
// (JPEGInterchangeFormat and its length) of one IFD. Always 0.
int16_t QanZTiffExifMapImageData(QanZMapAnalizeList& list, QanZTiffExifIFD& ifd, const char* label, int32_t base);
