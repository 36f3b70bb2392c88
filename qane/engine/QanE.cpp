#include "qane/engine/QanE.h"

#include <memory>
#include <new>

#include "qane/server/QanEImageInfo.h"
#include "qane/server/QanEImageServerFilterBackEnd.h"
#include "qane/server/QanEImageServerTccb.h"
#include "qanbasiclibs/qany/storage/QanYStorageFile.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
#include "qanbasiclibs/qany/tccb/QanYTccb.h"
#include "qanx/tccb/QanXTccbHost.h"

std::atomic<int32_t> QanE::s_ActiveSleepPercent{100};
std::atomic<int32_t> QanE::s_ActiveSleepPeriod{50000};
std::atomic<bool> QanE::s_RegionEnabled{false};
std::atomic<bool> QanE::s_CmsThreaded{false};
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

// --- Storage and eight-bit copies --------------------------------------------------

std::atomic<int32_t> QanE::s_WriteMode{1};
std::atomic<int32_t> QanE::s_DefaultProfileMode{1};

QanZStorage* QanE::CreateStorage(const char* path, bool write)
{
    if (!path || !*path)
        return nullptr;
    // One class serves both: opened for writing it writes beside the target.
    (void)write;
    const QanZString name(path);
    return new (std::nothrow) QanYStorageFile(&name);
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
