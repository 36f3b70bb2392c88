#pragma once
// Engine-wide state the image servers read: the prototype image information and
// Exif object every server starts from, the software name written into outputs,
// the processor throttle settings, the region and colour-transform threading
// switches, and the creation of image containers in the global TCCB manager's
// default section (QanXTccbHost).
#include <atomic>
#include <cstdint>

class QanEImageInfo;
class QanZCacheManKey;
class QanEImageServer;
class QanZStorage;
class QanZCnvPolyLine;
class QanZString;
class QanZTccb;
class QanZTiffExif;
class QanZRect;

class QanE {
public:
    // Bytes of the engine fill pixel of 4-byte containers: B, G, R 255, A 0.
    static constexpr uint8_t kFillPixel32[4] = {0xFF, 0xFF, 0xFF, 0x00};

    // Registers clones of info and exif as the prototypes, or new default objects
    // when none is given and none exists yet; 0, -1 when a clone fails.
    static int16_t Init(const QanEImageInfo* info, const QanZTiffExif* exif);
    // Deletes the prototypes.
    static void End();
    // Between a successful Init and End.
    static bool IsInitialised() { return s_Initialised.load(std::memory_order_acquire); }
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

    // A key that differs from one program run to the next and stays the same within
    // one: it stands in for file identity where the content gives none.
    static void GetSessionCacheKey(QanZCacheManKey* key);

    // The CIE standard illuminant (index into A, B, C, D50, D55, D65, D75) an Exif
    // light-source code names: 3 and 17 A, 18 B, 19 C, 20 D55, 22 D75, any other
    // code D65.
    static int32_t GetIlluminantOfLightSource(int32_t code);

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
    // A standard encoding curve into curve: index 0 the sRGB transfer curve, 1 the
    // gamma curve y = x^(1/2.2) on 0..1, each built once. -1, curve unchanged, for
    // another index or a null curve.
    static int16_t GetStandardToneCurve(QanZCnvPolyLine* curve, int32_t index);

    static void SetTileRounding(bool on) { s_TileRounding.store(on, std::memory_order_relaxed); }
    static bool IsTileRounding() { return s_TileRounding.load(std::memory_order_relaxed); }

    // A new, unopened storage for the file at path, owned by the caller; null when
    // none can be made. Reading (forRead): a storage file under read modes 1-3.
    // Writing: write mode 1 a storage file, 2 the same behind a 10 MiB write-back
    // buffer, any other a plain file storage. Every one writes beside the target
    // and renames it into place on close.
    static QanZStorage* CreateStorage(const char* path, bool forRead);
    static void SetReadMode(int32_t mode) { s_ReadMode.store(mode, std::memory_order_relaxed); }
    static int32_t GetReadMode() { return s_ReadMode.load(std::memory_order_relaxed); }
    // Global write mode (see CreateStorage); under 2 writers leave the storage at
    // the end of the file after in-place updates. 1 initially.
    static void SetWriteMode(int32_t mode) { s_WriteMode.store(mode, std::memory_order_relaxed); }
    static int32_t GetWriteMode() { return s_WriteMode.load(std::memory_order_relaxed); }
    // The profile mode of outputs given no profile; 1 initially.
    static void SetDefaultProfileMode(int32_t mode) { s_DefaultProfileMode.store(mode, std::memory_order_relaxed); }
    static int32_t GetDefaultProfileMode() { return s_DefaultProfileMode.load(std::memory_order_relaxed); }
    // A new in-memory server of pixel format 32 (white 255 in every channel) over
    // area (null: the valid rectangle) of a server of 48 or 64 bits per pixel,
    // through a back end; null on failure. The caller deletes it.
    static QanEImageServer* MakeEightBitCopy(QanEImageServer* source, const QanZRect* area);

private:
    static std::atomic<int32_t> s_ReadMode;
    static std::atomic<int32_t> s_WriteMode;
    static std::atomic<int32_t> s_DefaultProfileMode;
    static std::atomic<bool> s_Initialised;
    static std::atomic<bool> s_TileRounding;
    static std::atomic<int32_t> s_ActiveSleepPercent;
    static std::atomic<int32_t> s_ActiveSleepPeriod;
    static std::atomic<bool> s_RegionEnabled;
    static std::atomic<bool> s_CmsThreaded;
    static std::atomic<bool> s_CmsHighPrecision;
};
