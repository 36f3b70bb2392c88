#pragma once
// Layout helpers shared by the TIFF LZW decoder and encoder.
#include <cstdint>

#include "qanbasiclibs/qanz/metadata/QanZTiffExifIFD.h"

namespace QanZLZWTiffLayout {

// Element 0 of the tag, or absent when the directory lacks it.
inline int32_t TagOr(QanZTiffExifIFD& ifd, uint16_t id, int32_t absent)
{
    int32_t v = 0;
    return ifd.GetTagValueAsInt(&v, id) == 0 ? v : absent;
}

// (count × bits × samples + 7) / 8 in 64 bits; 0 for values that give no size.
inline int64_t RowBytes(int32_t count, int32_t bits, int32_t samples)
{
    if (count <= 0 || bits <= 0 || samples <= 0)
        return 0;
    return (static_cast<int64_t>(count) * bits * samples + 7) / 8;
}

} // namespace QanZLZWTiffLayout
