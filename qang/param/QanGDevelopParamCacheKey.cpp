#include "qang/param/QanGDevelopParamCacheKey.h"

void QanGDevelopParamCacheKey::Clear()
{
    for (int32_t i = 0; i <= kToneOS; ++i)
        m_Keys[i] = QanZCacheManKey();
    m_Keys[kLensInfo] = QanZCacheManKey();
    m_Keys[kPCParamList] = QanZCacheManKey();
    m_Keys[kLensProfile] = QanZCacheManKey();
    m_bValid = false;
}
