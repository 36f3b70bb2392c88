#include "qane/input/QanEISInput.h"

QanEImageServerHolder& QanEImageServerInputStorage::ReadEmbeddedImageInternal(QanEImageServerHolder& out,
                                                                             QanZStorage*, QanZTiffExif*, int32_t,
                                                                             int32_t)
{
    out.Set(nullptr, 0);
    return out;
}
