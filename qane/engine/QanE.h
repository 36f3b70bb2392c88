#pragma once
// Engine-wide state the image servers read: the prototype image information and
// Exif object every server starts from, the software name written into outputs,
// the processor throttle settings, the region and colour-transform threading
// switches, and the creation of image containers in the global TCCB manager's
// default section (QanXTccbHost).
#include <atomic>
#include <cstdint>

class QanEImageInfo;
class QanZString;
class QanZTccb;
class QanZTiffExif;

class QanE {
public:
    // Bytes of the engine fill pixel of 4-byte containers: B, G, R 255, A 0.
    static constexpr uint8_t kFillPixel32[4] = {0xFF, 0xFF, 0xFF, 0x00};

    // Registers clones of info and exif as the prototypes, or new default objects
    // when none is given and none exists yet; 0, -1 when a clone fails.
    static int16_t Init(const QanEImageInfo* info, const QanZTiffExif* exif);
    // Deletes the prototypes.
    static void End();
    // A clone of the prototype, null when none is registered.
    static QanEImageInfo* CloneImageInfoPrototype();
    static QanZTiffExif* CloneTiffExifPrototype();

    // The software name, null when its text is empty.
    static const QanZString* GetSoftwareName();
    static void SetSoftwareName(const char* name);

    // A new empty container of the given cell size in the default section, unwritten
    // pixels reading as pattern when one is given; null when the host is not started
    // or the container cannot be made.
    static QanZTccb* CreateTccb(int32_t pixelSize, const void* pattern, int32_t patternLength);
    // A work container: 4-byte cells get the engine fill pixel, others no pattern.
    static QanZTccb* CreateWorkTccb(int32_t bytesPerPixel);

    // Processor share in percent and period in microseconds of the throttles made
    // for long reads; shares outside 10..100 make none.
    static void SetActiveSleep(int32_t percent, int32_t periodMicroseconds);
    static int32_t GetActiveSleepPercent() { return s_ActiveSleepPercent.load(std::memory_order_relaxed); }
    static int32_t GetActiveSleepPeriod() { return s_ActiveSleepPeriod.load(std::memory_order_relaxed); }

    // Region processing; off unless the feature set-up turns it on.
    static void SetRegionEnabled(bool on) { s_RegionEnabled.store(on, std::memory_order_relaxed); }
    static bool IsRegionEnabled() { return s_RegionEnabled.load(std::memory_order_relaxed); }
    // Threaded colour transforms of drawing surfaces; off by default.
    static void SetCmsTransformThreaded(bool on) { s_CmsThreaded.store(on, std::memory_order_relaxed); }
    static bool IsCmsTransformThreaded() { return s_CmsThreaded.load(std::memory_order_relaxed); }
    // Colour-management stages convert 8-bit rows through 16-bit samples; off by
    // default, a stage copies it when built.
    static void SetCmsHighPrecision(bool on) { s_CmsHighPrecision.store(on, std::memory_order_relaxed); }
    static bool IsCmsHighPrecision() { return s_CmsHighPrecision.load(std::memory_order_relaxed); }

    // Caching stages widen reads narrower or lower than a tile to whole tiles; off
    // unless the command-line tool turns it on.
    static void SetTileRounding(bool on) { s_TileRounding.store(on, std::memory_order_relaxed); }
    static bool IsTileRounding() { return s_TileRounding.load(std::memory_order_relaxed); }

private:
    static std::atomic<bool> s_TileRounding;
    static std::atomic<int32_t> s_ActiveSleepPercent;
    static std::atomic<int32_t> s_ActiveSleepPeriod;
    static std::atomic<bool> s_RegionEnabled;
    static std::atomic<bool> s_CmsThreaded;
    static std::atomic<bool> s_CmsHighPrecision;
};
