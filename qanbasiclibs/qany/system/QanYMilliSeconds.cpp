#include "qanbasiclibs/qany/system/QanYMilliSeconds.h"

#include "platform/Clock.h"

uint32_t QanYGetMilliSeconds()
{
    const int64_t frequency = platform::performanceFrequency();
    if (frequency <= 0)
        return platform::tickCount32();
    return static_cast<uint32_t>(platform::ticksToMicroseconds(platform::performanceCounter(), frequency) / 1000);
}
