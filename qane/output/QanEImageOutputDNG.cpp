#include "qane/output/QanEImageOutputDNG.h"

int16_t QanEImageOutputDNG::SetDNGWriteInfo(const QanZTiffExifDNGWriteInfo* info)
{
    if (!info)
        return -1;
    if (info != &m_DNGWriteInfo)
        m_DNGWriteInfo = *info;
    return 0;
}
