// The stored hue/saturation/value map read by QanZCnvLookupHSVMap8: two planes
// of 32 hue x 16 saturation x 16 value cells, hue step fastest, then
// saturation, then value; the second plane follows the first.
//
// The cell values of the original map are not available to this project; the
// table stays zero until they are filled in here (16,384 bytes, the first
// plane first). Nothing else depends on its contents.
#include "qanbasiclibs/qanz/colour/QanZColorTables.h"

extern const uint8_t kQanZHSVMap8[kQanZHSVMap8Size];
const uint8_t kQanZHSVMap8[kQanZHSVMap8Size] = {};
