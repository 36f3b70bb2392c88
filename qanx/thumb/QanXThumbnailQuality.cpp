#include "qanx/thumb/QanXThumbnailQuality.h"

int32_t QanXQualityToZoomMode(int32_t quality)
{
    switch (quality) {
    case 16:
        return 0;
    case 128:
        return 2;
    default:
        return 1;
    }
}
