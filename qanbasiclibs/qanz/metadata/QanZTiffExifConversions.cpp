// APEX conversions of exposure time and film speed, the point mapping of the
// eight Exif orientations, and the removal of the DNG tags from an IFD.
#include <cmath>

#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"

namespace {

// The DNG-specific tags, in the order of the DNG tag list.
constexpr uint16_t kDngTags[] = {50706, 50707, 50708, 50709, 50710, 50711, 50712, 50713, 50714, 50715, 50716,
                                 50717, 50718, 50780, 50719, 50720, 50778, 50779, 50721, 50722, 50723, 50724,
                                 50725, 50726, 50727, 50728, 50729, 50730, 50731, 50732, 50733, 50734, 50735,
                                 50736, 50737, 50738, 50740, 50741, 50739, 50781, 50827, 50828, 50829, 50830,
                                 50831, 50832, 50833, 50834, 51008, 51009, 51022};
static_assert(sizeof(kDngTags) / sizeof(kDngTags[0]) == 51, "the DNG tag list has 51 tags");

} // namespace

double QanZTiffExifBasicFunctions::ApexToExposureTime(const double* tv)
{
    if (!tv || *tv == kAbsentValue)
        return kAbsentValue;
    return std::pow(2.0, -*tv);
}

double QanZTiffExifBasicFunctions::ISOToApex(const double* iso)
{
    // The logarithm of a speed that is not above 0 does not exist.
    if (!iso || *iso == kAbsentValue || !(*iso > 0.0))
        return kAbsentValue;
    return std::log2(*iso / 3.125);
}

double QanZTiffExifBasicFunctions::ApexToISO(const double* sv)
{
    if (!sv || *sv == kAbsentValue)
        return kAbsentValue;
    return std::pow(2.0, *sv) * 3.125;
}

QanZPoint* QanZTiffExifBasicFunctions::TransformByOrientation(QanZPoint* out, const QanZRect& rect,
                                                              const QanZPoint& point, int32_t v,
                                                              const QanZPoint& offset)
{
    if (!out)
        return out;
    const int32_t dx = point.x - rect.left;
    const int32_t dy = point.y - rect.top;
    const int32_t fx = rect.right - point.x - 1;
    const int32_t fy = rect.bottom - point.y - 1;
    int32_t x = dx;
    int32_t y = dy;
    switch (v) {
    case 2: x = fx; y = dy; break;
    case 3: x = fx; y = fy; break;
    case 4: x = dx; y = fy; break;
    case 5: x = dy; y = dx; break;
    case 6: x = fy; y = dx; break;
    case 7: x = fy; y = fx; break;
    case 8: x = dy; y = fx; break;
    default: break;
    }
    out->x = x + offset.x;
    out->y = y + offset.y;
    return out;
}

int16_t QanZTiffExif::DeleteDngTags(int32_t n)
{
    for (uint16_t id : kDngTags)
        DeleteTag(n, id);
    return 0;
}
