#include "qane/engine/QanE.h"

#include <new>

#include "qane/server/QanEImageInfo.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
#include "qanbasiclibs/qany/tccb/QanYTccb.h"
#include "qanx/tccb/QanXTccbHost.h"

std::atomic<int32_t> QanE::s_ActiveSleepPercent{100};
std::atomic<int32_t> QanE::s_ActiveSleepPeriod{50000};
std::atomic<bool> QanE::s_RegionEnabled{false};
std::atomic<bool> QanE::s_CmsThreaded{false};
std::atomic<bool> QanE::s_CmsHighPrecision{false};
std::atomic<bool> QanE::s_TileRounding{false};

namespace {

// The prototypes and the software name, under one lock: servers clone the
// prototypes on any thread.
struct EngineState {
    QanZSemaphoreX lock;
    QanEImageInfo* info = nullptr;
    QanZTiffExif* exif = nullptr;
    QanZString software;
};

EngineState& State()
{
    static EngineState state;
    return state;
}

} // namespace

int16_t QanE::Init(const QanEImageInfo* info, const QanZTiffExif* exif)
{
    EngineState& s = State();
    QanZSemaphoreX::ScopedLock lock(&s.lock, QANZ_HERE);
    if (info || !s.info) {
        QanEImageInfo* made = info ? info->Clone() : new (std::nothrow) QanEImageInfo;
        if (!made)
            return -1;
        delete s.info;
        s.info = made;
    }
    if (exif || !s.exif) {
        QanZTiffExif* made = exif ? exif->Clone() : new (std::nothrow) QanZTiffExif;
        if (!made)
            return -1;
        delete s.exif;
        s.exif = made;
    }
    return 0;
}

void QanE::End()
{
    EngineState& s = State();
    QanZSemaphoreX::ScopedLock lock(&s.lock, QANZ_HERE);
    delete s.info;
    delete s.exif;
    s.info = nullptr;
    s.exif = nullptr;
}

QanEImageInfo* QanE::CloneImageInfoPrototype()
{
    EngineState& s = State();
    QanZSemaphoreX::ScopedLock lock(&s.lock, QANZ_HERE);
    return s.info ? s.info->Clone() : nullptr;
}

QanZTiffExif* QanE::CloneTiffExifPrototype()
{
    EngineState& s = State();
    QanZSemaphoreX::ScopedLock lock(&s.lock, QANZ_HERE);
    return s.exif ? s.exif->Clone() : nullptr;
}

const QanZString* QanE::GetSoftwareName()
{
    const QanZString& name = State().software;
    return name.IsEmpty() ? nullptr : &name;
}

void QanE::SetSoftwareName(const char* name)
{
    State().software = name ? name : "";
}

QanZTccb* QanE::CreateTccb(int32_t pixelSize, const void* pattern, int32_t patternLength)
{
    QanYTccbSection* section = QanXTccbHost::GetDefaultSection();
    return section ? section->CreateTccb(pixelSize, pattern, pattern ? patternLength : 0) : nullptr;
}

QanZTccb* QanE::CreateWorkTccb(int32_t bytesPerPixel)
{
    return bytesPerPixel == 4 ? CreateTccb(4, kFillPixel32, 4) : CreateTccb(bytesPerPixel, nullptr, 0);
}

void QanE::SetActiveSleep(int32_t percent, int32_t periodMicroseconds)
{
    s_ActiveSleepPercent.store(percent, std::memory_order_relaxed);
    s_ActiveSleepPeriod.store(periodMicroseconds, std::memory_order_relaxed);
}
