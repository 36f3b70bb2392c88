#pragma once
// Zoom descriptor: relates two pixel grids by a uniform scale and an offset,
// display = source × scale + offset, and keeps rounded integer offsets and a 16.16
// fixed-point scale with its inverse for per-pixel integer code. Image servers
// compose descriptors down their chains; surfaces map rectangles through them in
// both directions; dialogs and print layout fit images into boxes with them.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZRect.h"
#include "qanbasiclibs/qanz/math/QanZVector.h"

class QanZFileFormat;

class QanZZoomParam {
public:
    static constexpr int16_t kErrScale = -10002;     // resulting scale not above 0
    static constexpr int16_t kErrEmptyRect = -10101; // a rectangle without area
    static constexpr int16_t kErrRecord = -10707;    // a stored record that does not fit its data
    static constexpr int32_t kRecordSize = 32;

    // The unit descriptor: scale 1, offsets 0, fixed scale and inverse 65536.
    QanZZoomParam();

    // Fixed scale and fixed inverse from scale x (scale y is not read).
    void SetScale();
    // Integer offsets from the real offsets.
    void SetOffset();

    // Scale for both axes and integer offsets; a scale not above 0 gives the unit
    // descriptor (offsets 0 too). Returns this.
    QanZZoomParam& Init(double scale, int32_t offsetX, int32_t offsetY);
    // Scale for both axes and the offsets; kErrScale and no change for scale <= 0.
    int16_t Set(double scale, const _QANZVECTOR2& offset);

    // Source coordinate to display coordinate. The bias of 0.01 lets values a
    // hair below an integer land on it.
    int32_t MapX(int32_t x) const;
    int32_t MapY(int32_t y) const;
    // Source rectangle to display rectangle. When shrinking (or keeping size) the
    // last source pixel is mapped and one added, so no source pixel is lost.
    QanZRect* MapRect(QanZRect* out, const QanZRect& source) const;
    // Display rectangle back to source coordinates, by the mirror rule.
    QanZRect* ConvertRect(QanZRect* out, const QanZRect& display) const;
    // Real rectangles both ways: display = source x scale + offset (x and y
    // both use the x scale), and back.
    QanZRectW* ConvertRectW(QanZRectW* out, const QanZRectW& source) const;
    QanZRectW* MapRectToSource(QanZRectW* out, const QanZRectW& display) const;
    // out = the zoom from b's display space into a's: scale a / b, offsets
    // a.offset - b.offset x a / b; the unit descriptor when that scale is not
    // above 0.
    static QanZZoomParam* Relative(QanZZoomParam* out, const QanZZoomParam& a, const QanZZoomParam& b);
    // out = this, then second: mapping through out equals mapping through this and
    // then through second. A product scale not above 0 gives the unit descriptor.
    // out may be this or second.
    QanZZoomParam* Compose(QanZZoomParam* out, const QanZZoomParam& second) const;

    // Scales source to fit inside destination (the smaller of the two axis ratios)
    // and centres it. A requested scale above that ratio is used as is; otherwise
    // the ratio, limited by maximum. kErrEmptyRect or kErrScale leave the
    // descriptor unchanged.
    int16_t FitRect(const QanZRect& source, const QanZRect& destination, double requested, double maximum);
    // As FitRect with the larger ratio: the scaled source covers the destination.
    int16_t CoverRect(const QanZRect& source, const QanZRect& destination, double requested, double maximum);
    // Fits source into destination, rounds its image to whole display pixels and
    // sets this to cover that pixel rectangle, so no row or column of it stays
    // uncovered. On failure (FitRect's code) this is unchanged.
    int16_t FitAndMap(const QanZRect& source, const QanZRect& destination, double requested, double maximum);

    // The stored record, written into the file's open chunk at its position:
    // version 0 and the record size (32), then scale, offset x and offset y as
    // doubles. 0, or the first failing code of the file.
    int16_t WriteTo(QanZFileFormat* file) const;
    // Reads a record at the file's position and moves past it by its size, so
    // that later versions may append fields. A version-0 record with a scale
    // above 0 sets the descriptor; other versions and scales leave it unchanged.
    // The file's code of a failing read or seek; kErrRecord, with the descriptor
    // unchanged, for a record size below the fields or beyond the chunk's data.
    int16_t ReadFrom(QanZFileFormat* file);

    // Tables of last - first + 1 entries; entry k belongs to coordinate first + k.
    // 0, or -1 (the buffer untouched) for a count not above 0 or beyond int32,
    // or -1 when the buffer cannot be allocated. The forward tables equal MapX
    // and MapY; the inverse ones map display coordinates back to source.
    int16_t MakeTableX(QanZBuffer<int32_t>& table, int32_t first, int32_t last) const;
    int16_t MakeTableY(QanZBuffer<int32_t>& table, int32_t first, int32_t last) const;
    int16_t MakeInverseTableX(QanZBuffer<int32_t>& table, int32_t first, int32_t last) const;
    int16_t MakeInverseTableY(QanZBuffer<int32_t>& table, int32_t first, int32_t last) const;

    double m_ScaleX = 1.0;
    double m_ScaleY = 1.0;
    double m_OffsetX = 0.0;
    double m_OffsetY = 0.0;
    int32_t m_IntOffsetX = 0;
    int32_t m_IntOffsetY = 0;
    int32_t m_FixedScale = 65536;   // 16.16: 65536 = 1.0
    int32_t m_FixedInverse = 65536; // 16.16 of 1 / scale x

private:
    // FitRect (cover false) and CoverRect (cover true).
    int16_t PlaceRect(const QanZRect& source, const QanZRect& destination, double requested, double maximum,
                      bool cover);
    // Fills last - first + 1 entries with map(first + k).
    template <class Map>
    static int16_t MakeTable(QanZBuffer<int32_t>& table, int32_t first, int32_t last, Map map);
};
