#pragma once
// One element of a global TCCB cache: the content of a caching stage (the
// rectangles of its bitmap that hold valid pixels, the bitmap, the source's
// pixel maximum), and its disk form, a ".icf" file in the engine's
// "Multi purpose file format." container: a 76-byte header, an attribute chunk
// (tag 310) and one area chunk (tag 311) per rectangle, each chunk behind a
// 20-byte chunk header. Integers are written little-endian; a reader also takes
// the reversed order when the header's byte-order marker says so.
//
// The reader trusts nothing in the file: bytes per pixel, counts, rectangles and
// chunk sizes must agree with each other and with the bytes the file holds, and
// rectangles may not overlap; a file that fails anywhere gives no element.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZObjContainer.h"
#include "qanbasiclibs/qanz/core/QanZObjContents.h"
#include "qanbasiclibs/qanz/core/QanZRectList.h"
#include "qanbasiclibs/qanz/core/QanZTypes.h"

class QanYPathSpecA;
class QanZStorage;
class QanZTccb;

class QanEGlobalTccbCacheElement : public QanZObjContents {
public:
    static constexpr int32_t kHeaderSize = 76;
    static constexpr int32_t kChunkHeaderSize = 20;
    static constexpr int32_t kTagAttributes = 310;
    static constexpr int32_t kTagArea = 311;
    // Largest bytes per pixel and image extent a file may name.
    static constexpr int32_t kMaxBytesPerPixel = 64;
    static constexpr int32_t kMaxExtent = 1 << 17;
    static constexpr int32_t kMaxCoordinate = 1 << 24;
    // Most rectangles of one element; a stage's list is normalised and short.
    static constexpr int32_t kMaxRectangles = 4096;

    QanEGlobalTccbCacheElement() = default;
    ~QanEGlobalTccbCacheElement() override = default;

    // Stores element in the file of path, through a temporary file renamed into
    // place. -1 for a null element, one without bitmap, or an area too large for
    // the format; else the storage's or reader's code.
    static int16_t Write(const QanYPathSpecA& path, QanEGlobalTccbCacheElement* element);
    // A new element from the file into holder. A null holder only asks whether the
    // file exists (0 or -1). On failure the holder stays as it was.
    static int16_t Read(const QanYPathSpecA& path, QanZObjContainer<QanEGlobalTccbCacheElement>* holder);
    // The same on an open storage, from its current position.
    static int16_t WriteTo(QanZStorage* storage, QanEGlobalTccbCacheElement* element);
    static int16_t ReadFrom(QanZStorage* storage, QanZObjContainer<QanEGlobalTccbCacheElement>* holder);

    QanZRectList m_RectList;
    QanZObjContainer<QanZTccb> m_spTccb;
    _QANZPIXEL64 m_PixelMaxValue{0, 0, 0, 0xFFFF};
};
