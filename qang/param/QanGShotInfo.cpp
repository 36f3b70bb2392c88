#include "qang/param/QanGShotInfo.h"

#include <cmath>

double QanGShotInfo::GetDRFactor() const
{
    return bDRFactor && std::isfinite(DRFactor) && DRFactor > 0.0 ? DRFactor : 1.0;
}
