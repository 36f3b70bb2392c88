#include "qang/env/QanGEnvironment.h"

#include <cstring>

int16_t QanGEnvironment::GetLensInfoList(QanZListTemplate<QanGEnvLensInfo>* out) const
{
    if (!out)
        return -1;
    *out = m_LensInfoList;
    return 0;
}

const QanGEnvironment::LensObjectDistance* QanGEnvironment::FindLensObjectDistance(const char* name) const
{
    if (!name)
        return nullptr;
    for (const LensObjectDistance& lens : m_LensObjectDistances) {
        if (std::strcmp(lens.m_LensName.GetText(), name) == 0)
            return &lens;
    }
    return nullptr;
}
