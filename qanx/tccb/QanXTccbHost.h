#pragma once
// The process-wide host of the engine's image memory. The engine start calls
// Init, which sizes the TCCB memory of the global manager, clears what crashed
// runs left in the temporary folder, creates the default section under its own
// lock file ("DefaultTCCBSection" with "%s00%02d" and a number, plus ".lck"),
// and, when the engine runs multi-threaded, starts the thread service and a
// repeating maintenance job (trimming, time-sliced write-back or prefetch,
// free-space warnings). End takes all of it down again. Further sections can be
// added, each under a numbered lock file of its own (section handlers).
//
// Lock files are held with an flock for the section's life, so that a start
// tells the files of a live peer (left alone) from those of a crashed run
// (removed). The spill files themselves are temporaries without a name.
//
// The host state has no lock: Init and End run on the engine's start and end
// threads while no job is registered; the maintenance path and the settings
// calls touch only atomic fields.
#include <atomic>
#include <cstdint>
#include <string>

#include "platform/LockFile.h"
#include "qanbasiclibs/qanz/core/QanZObjContainer.h"
#include "qanbasiclibs/qanz/core/QanZObjContents.h"
#include "qanbasiclibs/qanz/core/QanZStDeleter.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qany/path/QanYPathSpecA.h"
#include "qanbasiclibs/qany/path/QanYPathSpecDirA.h"
#include "qanbasiclibs/qany/tccb/QanYTccb.h"

class QanZTccbManager;

// An extra section of the host with its numbered lock file.
class QanXTccbSectionHandler : public QanZObjContents {
public:
    QanXTccbSectionHandler() = default;
    // The section stays with its manager; the lock file goes when owned.
    ~QanXTccbSectionHandler() override;

    // A handler whose section is opened in the host's temporary folder, or null
    // when the temporary drive has 10 MiB or less free, or less than that plus
    // minFree. The size limit is 32 MiB below 66 units of 512,000 bytes, 20 GiB
    // from 41,944 units on.
    static QanXTccbSectionHandler* Create(uint64_t minFree, int32_t units);
    // Deletes the section from the manager, then removes the lock file: 1 when
    // there was no section, else the deletion's code.
    int16_t Close(QanZTccbManager* manager);
    // The section, null when none was opened.
    QanYTccbSection* GetSection() const { return m_Section.Get(); }

    QanYPathSpecA m_LockPath;
    QanZStDeleter<platform::LockFile> m_LockFile;
    QanZObjContainer<QanYTccbSection> m_Section;
};

class QanXTccbHost {
public:
    static constexpr int16_t kErrNoSection = -26001;
    static constexpr int16_t kErrLowDiskSpace = -26002;
    static constexpr int16_t kErrNoImageReader = -26005;
    static constexpr int16_t kErrNoImageWriter = -26006;
    static constexpr int16_t kErrTargetAttributes = -26007;

    static constexpr int64_t kMiB = 1024 * 1024;
    static constexpr int64_t kMinimumBudget = 32 * kMiB;
    // Free space the temporary drive keeps beyond what callers ask for.
    static constexpr int64_t kDiskReserve = 10 * kMiB;
    static constexpr int64_t kMinimumSizeLimit = 32 * kMiB;
    static constexpr int64_t kMaximumSizeLimit = 0x500000000; // 20 GiB
    static constexpr int64_t kSizeLimitUnit = 512000;
    static constexpr const char* kSectionBaseName = "DefaultTCCBSection";
    static constexpr const char* kSectionNameFormat = "%s00%02d";
    static constexpr const char* kLockExtension = ".lck";
    // Numbers of the default and numbered sections; the clean-up looks at the first ones.
    static constexpr int32_t kSectionNumbers = 9999;
    static constexpr int32_t kCleanUpNumbers = 99;
    // Period of the maintenance job, microseconds.
    static constexpr int64_t kMaintenancePeriod = 1000000;
    static constexpr int32_t kCheckIntervalMs = 300;
    static constexpr int32_t kLowSpaceRepeatMs = 60000;

    // Receives the host's messages in place of the message box.
    class MsgBoxFuncs {
    public:
        MsgBoxFuncs() = default;
        virtual ~MsgBoxFuncs() = default;
        // The answer; the base answers 0.
        virtual int32_t Show(const char16_t* text, int32_t style, int32_t helpId);

        int32_t m_SizeThreshold = 0; // bytes of the free-space warning
        QanZString m_DrivePath;      // folder of the temporary files
        int32_t m_RepeatCount = 0;   // how often the warning was given
    };

    // Testing seam: figures the host uses in place of the system's; a negative
    // value asks the system.
    struct SystemFigures {
        int64_t tempFreeBytes = -1;
        int64_t physicalMemory = -1;  // total, and capped total
        int64_t availableMemory = -1; // physical, and free for image work
        int64_t nowMs = -1;           // the host's clock
    };

    // --- Lifecycle ------------------------------------------------------------------
    // Starts the host: 0, kErrNoSection, kErrLowDiskSpace, -1 when no TCCB can be
    // made in the new section, or the memory set-up's code. A failed start leaves
    // nothing behind, so that it can be tried again. sizeLimit < 0: blockSize x
    // 512,000 bytes; held to 32 MiB .. 20 GiB.
    static int16_t Init(int32_t budget, uint64_t minFree, const char* folder, bool display, bool unused,
                        int64_t memoryRequest, int32_t blockSize, int64_t sizeLimit);
    static int16_t InitWithFolder(int32_t budget, uint64_t minFree, const QanYPathSpecDirA& folder, bool display,
                                  bool unused, int64_t memoryRequest, int32_t blockSize, int64_t sizeLimit);
    // Ends the host: 0 when it was not started, else the code of removing the
    // default section.
    static int16_t End();
    // One maintenance step; false when not started.
    static bool Idle(void* unused, bool maySleep, bool fullCheck);
    // The body of the repeating job; 0.
    static int16_t MaintenanceJob();
    static int16_t StartMaintenanceJob();
    static int16_t StopMaintenanceJob();
    // -1 when the host's service exists already; the start's code. A started
    // service becomes the process-wide one when there is none.
    static int16_t StartThreadService(uint32_t workers);
    static int16_t EndThreadService();
    // Warns, at most once per level (the lowest once a minute), about low free
    // space in the temporary folder.
    static void CheckDiskSpace();
    // Maximum write-back rate of the default section: max(1, bytes / block size)
    // pages per second.
    static void SetWriteBackRate(int32_t bytesPerSecond);
    // Microseconds since the first call.
    static int64_t GetElapsedMicroseconds();

    // --- Section handlers ---------------------------------------------------------
    // The new handler's index, or -1.
    static int32_t AddSectionHandler(uint64_t minFree, int32_t units);
    static QanYTccbSection* GetHandlerSection(int32_t index);
    static QanYTccb* CreateTccbInHandler(int32_t index, int32_t pixelBytes, const void* pattern, int32_t patternLength,
                                         int32_t flags, const char* label);

    // --- Settings and trimming -----------------------------------------------------
    // Stores the modes and (budget > 0) the budget, at least 32 MiB and at most
    // the ceiling; then TrimMemory. 0.
    static int16_t SetMemorySettings(int32_t mode, int32_t secondMode, int32_t budget);
    // Each output that is not null; 0.
    static int16_t GetMemorySettings(int32_t* mode, int32_t* secondMode, int32_t* budget);
    static int16_t SetStressCheck(bool on);
    static bool GetStressCheck();
    // Asks the default section's TCCBs to give memory back when memory is short
    // and the real-memory pool is full and mostly modified.
    static void TrimMemory();
    // Free bytes of the temporary folder's volume; 0 when unknown.
    static int64_t GetTempFreeBytes();
    // A section under the first free numbered lock file in the temporary folder
    // (path and holder receive the lock file, which stays held); null after 9999
    // numbers.
    static QanYTccbSection* OpenNumberedSection(QanYPathSpecA& lockPath, QanZStDeleter<platform::LockFile>& lockFile,
                                                uint64_t initialBytes, int64_t sizeLimit);

    // --- Messages -----------------------------------------------------------------
    // Through the hook when one is installed, else a message box when messages
    // are shown.
    static void ShowMessage(const std::u16string& text, int32_t style, int32_t sizeThreshold, int32_t repeatCount,
                            const QanZString& drivePath, int32_t helpId);
    // Not owned; null removes it.
    static void SetMsgBoxFuncs(MsgBoxFuncs* hook);
    static void SetShowMessages(bool on);

    // --- Stream callbacks of the default section (no image codec is installed) ----
    static int16_t StreamReadCallback(QanZTccb* tccb, const void* data, int64_t size, int32_t left, int32_t top,
                                      bool flag);
    // Writes a bitmap's area (null: its image rectangle) to a raw container file
    // chosen by the target's extension: ".iif" the section's image file, ".rgb"
    // and ".ipr" the area's rows of cells back to back. Written beside the
    // target and renamed into place. kErrNoImageWriter for a name without a
    // known extension, kErrTargetAttributes when the target is a folder or
    // another non-regular file; else 0 or the writer's code.
    static int16_t SaveTccbFile(QanZTccb* bitmap, const char* path, const QanZRect* area, QanZProgress* progress,
                                int32_t options);
    static int16_t StreamWriteCallback(QanZTccb* tccb, void** buffer, int64_t* size, void* userData);

    // --- State --------------------------------------------------------------------
    static bool IsStarted();
    static QanYTccbSection* GetDefaultSection();
    static const QanYPathSpecDirA& GetTempFolder();
    static const QanYPathSpecA& GetLockPath();
    // Bytes per second written by the last maintenance step; 0 when it wrote nothing.
    static int32_t GetWriteBackRate();
    // Whether Init starts the thread service and the maintenance job; set by the
    // engine start before Init.
    static void SetMultiThreaded(bool on);
    static bool IsMaintenanceJobActive();

    static void SetSystemFiguresForTesting(const SystemFigures& figures);
};
