#include "qanx/cms/QanXcmsTransform.h"

#include "qanbasiclibs/qanz/icc/QanZcmsProfile.h"
#include "qanbasiclibs/qanz/icc/QanZcmsProfileData.h"

namespace {

// The system's LCS_GM_* intents to ICC intents.
bool IccIntent(uint32_t options, uint32_t* intent)
{
    switch (options) {
    case 0:
    case 4:
        *intent = platform::IccTransform::kPerceptual;
        return true;
    case 1:
        *intent = platform::IccTransform::kSaturation;
        return true;
    case 2:
        *intent = platform::IccTransform::kRelativeColorimetric;
        return true;
    case 8:
        *intent = platform::IccTransform::kAbsoluteColorimetric;
        return true;
    default:
        return false;
    }
}

const uint8_t* ProfileBytes(QanZcmsProfile* profile, uint32_t* size)
{
    *size = 0;
    const QanZcmsProfileData* data = profile ? profile->GetData() : nullptr;
    return data ? data->GetBytes(size) : nullptr;
}

} // namespace

int16_t QanXcmsTransform::Create(QanZcmsProfile* source, QanZcmsProfile* destination, uint32_t options)
{
    Discard();
    uint32_t intent = 0;
    uint32_t sourceSize = 0;
    uint32_t destinationSize = 0;
    const uint8_t* sourceBytes = ProfileBytes(source, &sourceSize);
    const uint8_t* destinationBytes = ProfileBytes(destination, &destinationSize);
    if (!IccIntent(options, &intent) || !destinationBytes || (source && !sourceBytes))
        return -1;
    m_Transform = platform::IccTransform::Create(sourceBytes, sourceSize, destinationBytes, destinationSize, intent);
    return m_Transform ? 0 : -1;
}

bool QanXcmsTransform::Run(platform::IccTransform::Line line, const void* source, void* destination, uint32_t count)
{
    return m_Transform && m_Transform->Transform(line, source, destination, count);
}

bool QanXcmsTransform::TransformLine48To48(const uint16_t* source, uint16_t* destination, uint32_t count)
{
    return Run(platform::IccTransform::Line::k48To48, source, destination, count);
}

bool QanXcmsTransform::TransformLine48To32(const uint16_t* source, uint8_t* destination, uint32_t count)
{
    return Run(platform::IccTransform::Line::k48To32, source, destination, count);
}

bool QanXcmsTransform::TransformLine32To32(const uint8_t* source, uint8_t* destination, uint32_t count)
{
    return Run(platform::IccTransform::Line::k32To32, source, destination, count);
}

bool QanXcmsTransform::TransformLine24To24(const uint8_t* source, uint8_t* destination, uint32_t count)
{
    return Run(platform::IccTransform::Line::k24To24, source, destination, count);
}

int16_t QanXcmsTransform::GetCacheManKey(QanZCacheManKey* key)
{
    if (!key || !m_Key)
        return -1;
    key->AddInt(static_cast<int32_t>(m_Key->m_Low.m_State));
    key->AddInt(static_cast<int32_t>(m_Key->m_High.m_State));
    return 0;
}
