#include "qanf/develop/QanFBase.h"

void QanFInitImageInfo(_QanFImageInfo* info)
{
    if (info)
        *info = _QanFImageInfo();
}
