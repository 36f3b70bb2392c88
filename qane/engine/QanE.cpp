#include "qane/engine/QanE.h"

#include <chrono>
#include <memory>
#include <new>

#include <unistd.h>

#include "qane/server/QanEImageInfo.h"
#include "qanbasiclibs/qanz/core/QanZCacheManKey.h"
#include "qane/server/QanEImageServerFilterBackEnd.h"
#include "qane/server/QanEImageServerTccb.h"
#include "qanbasiclibs/qany/storage/QanYStorageFile.h"
#include "qanbasiclibs/qany/storage/QanZStorageWriteBack.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
#include "qanbasiclibs/qany/storage/QanZStorageFile.h"
#include "qanbasiclibs/qany/tccb/QanYTccb.h"
#include "qanx/tccb/QanXTccbHost.h"

std::atomic<int32_t> QanE::s_ActiveSleepPercent{100};
std::atomic<int32_t> QanE::s_ActiveSleepPeriod{50000};
std::atomic<bool> QanE::s_RegionEnabled{false};
std::atomic<bool> QanE::s_CmsThreaded{false};
std::atomic<bool> QanE::s_CmsHighPrecision{false};
std::atomic<bool> QanE::s_Initialised{false};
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
    s_Initialised.store(true, std::memory_order_release);
    return 0;
}

void QanE::End()
{
    EngineState& s = State();
    QanZSemaphoreX::ScopedLock lock(&s.lock, QANZ_HERE);
    s_Initialised.store(false, std::memory_order_release);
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

void QanE::GetSessionCacheKey(QanZCacheManKey* key)
{
    if (!key)
        return;
    // Made once per process from the start time and the process id.
    static const QanZCacheManKey session = [] {
        QanZCacheManKey k;
        const int64_t now = std::chrono::system_clock::now().time_since_epoch().count();
        const int64_t steady = std::chrono::steady_clock::now().time_since_epoch().count();
        k.AddInt64(now);
        k.AddInt64(steady);
        k.AddInt(static_cast<int32_t>(getpid()));
        return k;
    }();
    key->Assign(session);
}

int32_t QanE::GetIlluminantOfLightSource(int32_t code)
{
    switch (code) {
    case 3:
    case 17:
        return 0;
    case 18:
        return 1;
    case 19:
        return 2;
    case 20:
        return 4;
    case 22:
        return 6;
    default:
        return 5;
    }
}

// --- Storage and eight-bit copies --------------------------------------------------

std::atomic<int32_t> QanE::s_ReadMode{3};
std::atomic<int32_t> QanE::s_WriteMode{1};
std::atomic<int32_t> QanE::s_DefaultProfileMode{1};

QanZStorage* QanE::CreateStorage(const char* path, bool forRead)
{
    if (!path || !*path)
        return nullptr;
    const QanZString name(path);
    const int32_t mode = forRead ? GetReadMode() : GetWriteMode();
    if (forRead ? (mode >= 1 && mode <= 3) : mode == 1)
        return new (std::nothrow) QanYStorageFile(&name);
    if (!forRead && mode == 2) {
        auto* file = new (std::nothrow) QanYStorageFile(&name);
        if (!file)
            return nullptr;
        auto* buffered = new (std::nothrow) QanZStorageWriteBack(file, true, 10485760);
        if (!buffered)
            delete file;
        return buffered;
    }
    return QanZCreateStorageFile(path);
}

QanEImageServer* QanE::MakeEightBitCopy(QanEImageServer* source, const QanZRect* area)
{
    if (!source || (source->GetBitsPerPixel() != 48 && source->GetBitsPerPixel() != 64))
        return nullptr;
    QanEImageServerFilterBackEnd backEnd;
    const _QANZPIXEL64 white{255, 255, 255, 255};
    if (backEnd.SetWorkPixelFormat(32) != 0 || backEnd.SetUniformMaxValue(&white) != 0 ||
        backEnd.SetSrc(source) != 0)
        return nullptr;
    std::unique_ptr<QanEImageServerTccb> copy(new (std::nothrow) QanEImageServerTccb);
    if (!copy)
        return nullptr;
    if (copy->CopyFromImageServer(&backEnd, area, true, nullptr, false, 1, false, nullptr) != 0)
        return nullptr;
    backEnd.SetSrc(nullptr);
    return copy.release();
}
