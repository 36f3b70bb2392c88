#include "qang/param/QanGPresetCategory.h"

int16_t QanGPresetCategoryToMask(int32_t category, int32_t* mask)
{
    if (!mask)
        return -1;
    int32_t bits;
    if (category == 0 || category == 14)
        bits = 0x1800000;
    else if (category >= 1 && category <= 13)
        bits = 1 << category;
    else if (category >= 15 && category <= 27)
        bits = 1 << (category - 14);
    else if (category == 28 || category == 29)
        bits = 0x80000;
    else if (category == 30)
        bits = 0x200000;
    else if (category == 31 || category == 33)
        bits = 0x1000000;
    else if (category == 32 || category == 34)
        bits = 0x800000;
    else if (category == 35 || category == 36)
        bits = 0x4000000;
    else if (category == 37 || category == 38)
        bits = 0x8000000;
    else if (category == 999997 || category == 999999)
        bits = 0x1881FFE;
    else if (category == 999998)
        bits = 0x1883FFE;
    else if (category == -1)
        bits = -1;
    else
        return -1;
    *mask = bits;
    return 0;
}
