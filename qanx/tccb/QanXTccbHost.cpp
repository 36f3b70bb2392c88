#include "qanx/tccb/QanXTccbHost.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <new>

#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/MessageBox.h"
#include "platform/ReplaceFile.h"
#include "qanbasiclibs/qanz/core/QanZBase.h"
#include "qanbasiclibs/qanz/core/QanZList.h"
#include "qanbasiclibs/qanz/core/QanZRandom.h"
#include "qanbasiclibs/qanz/core/QanZResultCodes.h"
#include "qanbasiclibs/qanz/core/QanZThreadService.h"
#include "qanbasiclibs/qanz/core/QanZTime.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbSequential.h"
#include "qanbasiclibs/qany/path/QanYPathSpecFile.h"
#include "qanbasiclibs/qany/path/QanYPathSpecUtil.h"
#include "qanbasiclibs/qany/system/QanYMemoryStatus.h"
#include "qanbasiclibs/qany/thread/QanYThreadBase.h"
#include "qanbasiclibs/qany/thread/QanYThreadService.h"
#include "qanx/debug/QanXDebug.h"

namespace {

using HandlerHolder = QanZObjContainer<QanXTccbSectionHandler>;

constexpr int64_t kMiB = QanXTccbHost::kMiB;
// Working set of the process while the host runs.
constexpr int64_t kWorkingSetMinimum = 0xC800000;
// Kept for the system beside the TCCB memory when the ceiling is computed.
constexpr int64_t kSystemShare = 32 * kMiB;
constexpr int64_t kCeilingReserve = 200 * kMiB;
constexpr int64_t kCeilingThirdsFrom = 50 * kMiB;
// Free-space warning levels.
constexpr int64_t kWarnLevels[4] = {10 * kMiB, 30 * kMiB, 50 * kMiB, 100 * kMiB};

struct HostState {
    std::atomic<bool> started{false};
    std::atomic<QanYTccbSection*> defaultSection{nullptr};
    std::atomic<int64_t> ceiling{0};
    std::atomic<int32_t> budget{0};
    std::atomic<int32_t> mode{0};
    std::atomic<int32_t> secondMode{0};
    std::atomic<bool> stressCheck{false};
    std::atomic<bool> showMessages{true};
    std::atomic<QanXTccbHost::MsgBoxFuncs*> hook{nullptr};
    std::atomic<bool> multiThreaded{false};
    std::atomic<bool> jobActive{false};
    bool timerRaised = false;
    QanZThreadService::JobHolder job;
    QanZObjContainer<QanZThreadService> service;
    QanYPathSpecDirA folder;
    QanYPathSpecA lockPath;
    QanZStDeleter<platform::LockFile> lockFile;
    std::atomic<int32_t> writeBackRate{0};
    // Milliseconds: the last check of the idle step without a job and with a full
    // check, and the last write-back.
    std::atomic<int64_t> lastCheck[2] = {0, 0};
    std::atomic<int64_t> lastWriteBack{0};
    std::atomic<uint32_t> stressTurn{0};
    std::atomic<bool> checkingSpace{false};
    int32_t warnCount[4] = {0, 0, 0, 0};
    int64_t lastLowWarning = 0;
    QanZListTemplate<HandlerHolder> handlers;
    QanXTccbHost::SystemFigures figures;
};

HostState& State()
{
    static HostState state;
    return state;
}

int64_t NowMs()
{
    const int64_t injected = State().figures.nowMs;
    if (injected >= 0)
        return injected;
    return platform::ticksToMicroseconds(platform::performanceCounter(), platform::performanceFrequency()) / 1000;
}

int32_t ClampToInt32(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

int64_t TotalPhysMemory()
{
    const int64_t injected = State().figures.physicalMemory;
    return injected >= 0 ? injected : QanYGetTotalPhysMemory();
}

int64_t TotalPhysMemoryCapped()
{
    const int64_t injected = State().figures.physicalMemory;
    return injected >= 0 ? injected : QanYGetTotalPhysMemoryCapped();
}

int64_t AvailablePhysMemory()
{
    const int64_t injected = State().figures.availableMemory;
    return injected >= 0 ? injected : QanYGetAvailablePhysMemory();
}

int64_t AvailableImageMemory()
{
    const int64_t injected = State().figures.availableMemory;
    return injected >= 0 ? injected : QanYGetAvailableMemory();
}

QanZString SectionName(int32_t number)
{
    QanZString name;
    name.Format(QanXTccbHost::kSectionNameFormat, QanXTccbHost::kSectionBaseName, static_cast<int>(number));
    return name;
}

// A file of the temporary folder named after a section.
QanYPathSpecA SectionFile(const QanZString& name, const char* extension)
{
    QanZString file(name);
    file += extension;
    return State().folder.MakeFilePath(QanYPathSpecFile(file));
}

// Removes the files that crashed runs left for the first section numbers. A lock
// file that a live process holds keeps its files; one that nobody holds goes
// with them, as do section files without a lock file.
void RemoveStaleSectionFiles()
{
    for (int32_t i = 0; i < QanXTccbHost::kCleanUpNumbers; ++i) {
        const QanZString name = SectionName(i);
        const QanYPathSpecA lock = SectionFile(name, QanXTccbHost::kLockExtension);
        if (!lock.IsSet())
            return;
        platform::LockFile probe;
        const platform::LockFile::TakeOver found = probe.takeOver(lock.GetSystemPath().c_str());
        if (found == platform::LockFile::TakeOver::Live || found == platform::LockFile::TakeOver::Failed)
            continue;
        for (const char* extension : {".vm0", ".vm1", ".tcs"}) {
            const QanYPathSpecA file = SectionFile(name, extension);
            if (file.IsFileExist())
                QanYPathSpecUtil::DeleteFile(file);
        }
        // The name goes before the lock, so nobody meets it unlocked.
        probe.removeAndClose();
    }
}

// Whether free space F allows extra on top of the drive's reserve.
bool EnoughSpace(int64_t freeBytes, uint64_t extra)
{
    return freeBytes > QanXTccbHost::kDiskReserve &&
           static_cast<uint64_t>(freeBytes - QanXTccbHost::kDiskReserve) >= extra;
}

// Undoes what a failed start made: the sections, the memory set-up, the lock file.
void AbandonStart()
{
    HostState& s = State();
    QanYTccbManager& manager = QanYTccbManager::GetGlobal();
    if (QanYTccbSection* section = s.defaultSection.exchange(nullptr))
        manager.DeleteSection(section);
    manager.DeleteAllSections();
    if (s.lockFile.Get())
        s.lockFile->removeAndClose();
    s.lockFile.Reset(nullptr);
    s.lockPath.Clear();
}

// The image rectangle of a TCCB whose lock is free now; false when it is busy.
// Called under the section lock, which must never wait for a TCCB's lock.
bool ImageRectNoWait(QanZTccb* tccb, QanZRect* out)
{
    if (!tccb || !tccb->m_TccbLock.TryExLock(QANZ_HERE))
        return false;
    const QanZRect r = tccb->m_ImageRect;
    tccb->m_TccbLock.ExUnlock();
    if (r.right <= r.left || r.bottom <= r.top)
        return false;
    *out = r;
    return true;
}

// A random index of count (at least 2) TCCBs, in the range of the classic generator.
int32_t RandomIndex(int32_t count)
{
    return static_cast<int32_t>(static_cast<int64_t>(QanZRand()) * (count - 1) / kQanZRandMax);
}

// Start and length of a random piece of at most limit of [start, start + length).
void RandomSpan(int64_t start, int64_t length, int64_t limit, int64_t* pieceStart, int64_t* pieceLength)
{
    const int64_t most = std::min(length, limit);
    *pieceLength = 1 + static_cast<int64_t>(QanZRand()) * (most - 1) / kQanZRandMax;
    *pieceStart = start + static_cast<int64_t>(QanZRand()) * (length - *pieceLength) / kQanZRandMax;
}

// The stress check of the idle step: block deduplication on a random part of a
// random TCCB, or on a random pair of TCCBs with the same image rectangle. The
// section lock held throughout keeps the TCCBs from being deleted meanwhile.
void StressCheck(QanYTccbSection* section)
{
    constexpr int64_t kMaxSide = 640;
    QanZSemaphoreX::ScopedExLock lock(&section->QanZTccbSection::m_Lock, QANZ_HERE);
    const int32_t count = section->GetTccbCount();
    if (count <= 1)
        return;
    const uint32_t turn = State().stressTurn.fetch_add(1);
    const int32_t index = RandomIndex(count);
    QanZTccb* first = section->QanZTccbSection::GetTccb(index);
    QanZRect image;
    if (!ImageRectNoWait(first, &image))
        return;
    if (turn % 2 == 0) {
        int64_t left = 0, width = 0, top = 0, height = 0;
        RandomSpan(image.left, static_cast<int64_t>(image.right) - image.left, kMaxSide, &left, &width);
        RandomSpan(image.top, static_cast<int64_t>(image.bottom) - image.top, kMaxSide, &top, &height);
        const QanZRect part(static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(left + width),
                            static_cast<int32_t>(top + height));
        section->Optimize(first, nullptr, &part, true, false, nullptr, nullptr);
        return;
    }
    const int32_t start = RandomIndex(count);
    for (int32_t k = 0; k < count; ++k) {
        const int32_t j = (start + k) % count;
        if (j == index)
            continue;
        QanZTccb* second = section->QanZTccbSection::GetTccb(j);
        QanZRect other;
        if (!ImageRectNoWait(second, &other) || other.left != image.left || other.top != image.top ||
            other.right != image.right || other.bottom != image.bottom)
            continue;
        // Positions correspond only between TCCBs of one geometry.
        if (second->GetPixelSize() != first->GetPixelSize() || second->GetBlockWidth() != first->GetBlockWidth())
            continue;
        section->Optimize(first, second, &image, false, false, nullptr, nullptr);
        return;
    }
}

int16_t MaintenanceJobFunc(void*, int32_t)
{
    return QanXTccbHost::MaintenanceJob();
}

std::u16string ToUtf16(const std::string& text)
{
    std::u16string wide;
    platform::codepage::toUtf16(platform::codepage::kUtf8, text.data(), text.size(), &wide, 0);
    return wide;
}

std::string ToUtf8(const std::u16string& text)
{
    std::string narrow;
    platform::codepage::fromUtf16(platform::codepage::kUtf8, text.data(), text.size(), &narrow, nullptr, 0);
    return narrow;
}

// Free-space warnings. The drive letter of the texts is the folder here.
constexpr const char* kLowSpace10 =
    "%s の空き容量が10Mバイトを下回りました。\nすぐに %s の容量を確保するか、プログラムを終了してください。";
constexpr const char* kLowSpaceStop =
    "今すぐ %s の容量を確保しないと、プログラムが停止します。\nすぐにプログラムを終了してください。";
constexpr const char* kLowSpace30 = "%s の空き容量が30Mバイトを下回りました。\n%s の容量を確保してください。";
constexpr const char* kLowSpace50 =
    "%s の空き容量が50Mバイトを下回りました。\n大きな映像を編集するなら %s の容量を確保してください。";
constexpr const char* kLowSpace100 =
    "%s の空き容量が100Mバイトを下回りました。\n%s の容量を確保することをお薦めします。";
// Times each level above the lowest is shown before free space recovers.
constexpr int32_t kWarnRepeats[4] = {0, 2, 1, 1};
const char* const kWarnTexts[4] = {kLowSpace10, kLowSpace30, kLowSpace50, kLowSpace100};

} // namespace

// --- Section handlers ----------------------------------------------------------------

QanXTccbSectionHandler::~QanXTccbSectionHandler()
{
    // The manager owns the section; the container only pointed at it.
    m_Section.Detach(nullptr);
}

QanXTccbSectionHandler* QanXTccbSectionHandler::Create(uint64_t minFree, int32_t units)
{
    if (!EnoughSpace(QanXTccbHost::GetTempFreeBytes(), minFree))
        return nullptr;
    int64_t limit = QanXTccbHost::kMaximumSizeLimit;
    if (units < 66)
        limit = QanXTccbHost::kMinimumSizeLimit;
    else if (units < 41944)
        limit = static_cast<int64_t>(units) * QanXTccbHost::kSizeLimitUnit;
    auto* handler = new (std::nothrow) QanXTccbSectionHandler;
    if (!handler)
        return nullptr;
    if (QanYTccbSection* section =
            QanXTccbHost::OpenNumberedSection(handler->m_LockPath, handler->m_LockFile, minFree, limit))
        handler->m_Section.Set(section, 0);
    return handler;
}

int16_t QanXTccbSectionHandler::Close(QanZTccbManager* manager)
{
    QanYTccbSection* section = m_Section.Detach(nullptr);
    int16_t result = 1;
    if (section)
        result = manager->DeleteSection(section);
    if (m_LockFile.Get())
        m_LockFile->removeAndClose();
    m_LockFile.Reset(nullptr);
    m_LockPath.Clear();
    return result;
}

// --- Messages ------------------------------------------------------------------------

int32_t QanXTccbHost::MsgBoxFuncs::Show(const char16_t*, int32_t, int32_t)
{
    return 0;
}

void QanXTccbHost::ShowMessage(const std::u16string& text, int32_t style, int32_t sizeThreshold,
                               int32_t repeatCount, const QanZString& drivePath, int32_t helpId)
{
    HostState& s = State();
    if (MsgBoxFuncs* hook = s.hook.load()) {
        hook->m_RepeatCount = repeatCount;
        hook->m_SizeThreshold = sizeThreshold;
        hook->m_DrivePath = drivePath;
        hook->Show(text.c_str(), style, helpId);
        return;
    }
    if (s.showMessages.load())
        platform::showMessageBox(ToUtf8(text).c_str(), style);
}

void QanXTccbHost::SetMsgBoxFuncs(MsgBoxFuncs* hook)
{
    State().hook.store(hook);
}

void QanXTccbHost::SetShowMessages(bool on)
{
    State().showMessages.store(on);
}

// --- State ---------------------------------------------------------------------------

bool QanXTccbHost::IsStarted()
{
    return State().started.load();
}

QanYTccbSection* QanXTccbHost::GetDefaultSection()
{
    return State().defaultSection.load();
}

const QanYPathSpecDirA& QanXTccbHost::GetTempFolder()
{
    return State().folder;
}

const QanYPathSpecA& QanXTccbHost::GetLockPath()
{
    return State().lockPath;
}

int32_t QanXTccbHost::GetWriteBackRate()
{
    return State().writeBackRate.load();
}

void QanXTccbHost::SetMultiThreaded(bool on)
{
    State().multiThreaded.store(on);
}

bool QanXTccbHost::IsMaintenanceJobActive()
{
    return State().jobActive.load();
}

void QanXTccbHost::SetSystemFiguresForTesting(const SystemFigures& figures)
{
    State().figures = figures;
}

int64_t QanXTccbHost::GetElapsedMicroseconds()
{
    static const int64_t start = platform::performanceCounter();
    return platform::ticksToMicroseconds(platform::performanceCounter() - start, platform::performanceFrequency());
}

// --- Settings and trimming -----------------------------------------------------------

int16_t QanXTccbHost::SetMemorySettings(int32_t mode, int32_t secondMode, int32_t budget)
{
    HostState& s = State();
    s.mode.store(mode);
    s.secondMode.store(secondMode);
    if (budget > 0) {
        int64_t value = budget < kMinimumBudget ? kMinimumBudget : budget;
        // Before the start there is no ceiling yet.
        const int64_t ceiling = s.ceiling.load();
        if (ceiling > 0 && value > kMinimumBudget)
            value = std::min(value, ceiling);
        s.budget.store(ClampToInt32(value));
    }
    TrimMemory();
    return 0;
}

int16_t QanXTccbHost::GetMemorySettings(int32_t* mode, int32_t* secondMode, int32_t* budget)
{
    HostState& s = State();
    if (mode)
        *mode = s.mode.load();
    if (secondMode)
        *secondMode = s.secondMode.load();
    if (budget)
        *budget = s.budget.load();
    return 0;
}

int16_t QanXTccbHost::SetStressCheck(bool on)
{
    State().stressCheck.store(on);
    return 0;
}

bool QanXTccbHost::GetStressCheck()
{
    return State().stressCheck.load();
}

void QanXTccbHost::TrimMemory()
{
    HostState& s = State();
    QanYTccbSection* section = s.defaultSection.load();
    if (!section)
        return;
    const int64_t blockBytes = section->GetBlockBytes();
    const int64_t pool = section->GetRealMemoryBlocks();
    if (blockBytes <= 0 || pool <= 0)
        return;
    const int64_t used = section->GetUsedBlockCount();
    const int64_t budgetBlocks = s.budget.load() / blockBytes;
    const int64_t physical = TotalPhysMemoryCapped() / blockBytes;
    const int64_t available = AvailableImageMemory() / blockBytes;
    const bool pressure = (s.secondMode.load() != 0 && pool < used + 128) || pool < budgetBlocks;
    if (available >= std::min<int64_t>(physical / 32, 512) || !pressure)
        return;
    if (section->GetRealMemoryUsedBlocks() != pool)
        return;
    if (static_cast<int64_t>(section->GetModifiedBlockCount()) * 100 / pool > 45)
        section->RequestRelease();
}

int64_t QanXTccbHost::GetTempFreeBytes()
{
    const int64_t injected = State().figures.tempFreeBytes;
    if (injected >= 0)
        return injected;
    const int64_t free = State().folder.GetFreeSpace();
    return free < 0 ? 0 : free;
}

QanYTccbSection* QanXTccbHost::OpenNumberedSection(QanYPathSpecA& lockPath,
                                                   QanZStDeleter<platform::LockFile>& lockFile,
                                                   uint64_t initialBytes, int64_t sizeLimit)
{
    HostState& s = State();
    const int64_t initial = initialBytes > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX
                                                                             : static_cast<int64_t>(initialBytes);
    for (int32_t n = 0; n < kSectionNumbers; ++n) {
        const QanZString name = SectionName(n);
        lockPath = SectionFile(name, kLockExtension);
        if (!lockPath.IsSet())
            return nullptr;
        lockFile.Reset(new (std::nothrow) platform::LockFile);
        if (!lockFile.Get())
            return nullptr;
        // A number whose lock file exists belongs to another process, or to a
        // crashed run the next start clears away.
        if (!lockFile->create(lockPath.GetSystemPath().c_str()))
            continue;
        if (QanYTccbSection* section =
                QanYTccbManager::GetGlobal().AddSectionInDir(initial, name, s.folder, nullptr, sizeLimit))
            return section;
        lockFile->removeAndClose();
    }
    return nullptr;
}

// --- Stream callbacks ----------------------------------------------------------------

int16_t QanXTccbHost::StreamReadCallback(QanZTccb*, const void*, int64_t, int32_t, int32_t, bool)
{
    return kErrNoImageReader;
}

int16_t QanXTccbHost::StreamWriteCallback(QanZTccb*, void**, int64_t*, void*)
{
    return kErrNoImageWriter;
}

// --- Raw container files ----------------------------------------------------------

namespace {

// The extension of the file name of path, lower case, with its dot; empty
// without one.
std::string ExtensionOf(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    const char* dot = std::strrchr(name, '.');
    if (!dot || dot == name)
        return {};
    std::string ext(dot);
    for (char& c : ext)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return ext;
}

// The rows of rect, cells back to back, into a rewrite of path.
int16_t WriteRawRows(QanZTccb* bitmap, const char* path, const QanZRect& rect)
{
    std::string temporary, target;
    int fd = platform::openRewrite(path, false, false, &temporary, &target);
    if (fd < 0)
        fd = platform::openRewrite(path, true, false, &temporary, &target);
    if (fd < 0)
        return -1;
    QanZTccbSequential* rows =
        bitmap->OpenSequential(rect, false, 0, false, QanZTccbSequential::kOpCopy, nullptr, nullptr);
    bool ok = rows != nullptr;
    for (int32_t y = rect.top; ok && y < rect.bottom; ++y) {
        const uint8_t* row = rows->ReadLine();
        ok = row && platform::writeAll(fd, row, static_cast<size_t>(rows->GetLineBytes()));
    }
    if (rows)
        bitmap->CloseSequential(rows);
    if (!ok) {
        platform::abandonRewrite(fd, temporary);
        return -1;
    }
    return platform::commitRewrite(fd, temporary, target, false) == 0 ? 0 : -1;
}

} // namespace

int16_t QanXTccbHost::SaveTccbFile(QanZTccb* bitmap, const char* path, const QanZRect* area, QanZProgress* progress,
                                   int32_t)
{
    if (!bitmap || !path || !*path)
        return -1;
    const std::string ext = ExtensionOf(path);
    if (ext != ".iif" && ext != ".rgb" && ext != ".ipr")
        return kErrNoImageWriter;
    struct stat st;
    if (::stat(path, &st) == 0 && !S_ISREG(st.st_mode))
        return kErrTargetAttributes;
    QanZRect rect(0, 0, 0, 0);
    bitmap->GetImageRect(&rect);
    if (area) {
        QanZRect cut;
        if (!QanZRect::Intersect(&cut, rect, *area))
            return -1;
        rect = cut;
    }
    if (rect.IsEmpty())
        return -1;
    if (ext == ".iif") {
        QanZTccbSection* section = bitmap->GetSection();
        if (!section)
            return -1;
        if (!area)
            return section->WriteTccbFile(bitmap, path, 0, progress, nullptr);
        QanZTccb* part = bitmap->DupRct(rect);
        if (!part)
            return -1;
        const int16_t r = section->WriteTccbFile(part, path, 0, progress, nullptr);
        part->DeleteSelf();
        return r;
    }
    return WriteRawRows(bitmap, path, rect);
}

// --- Lifecycle -----------------------------------------------------------------------

int16_t QanXTccbHost::Init(int32_t budget, uint64_t minFree, const char* folder, bool, bool, int64_t memoryRequest,
                           int32_t blockSize, int64_t sizeLimit)
{
    HostState& s = State();
    // The running host's memory is set up already.
    if (s.started.load())
        return kErrVmInitialized;
    // No new-handler is installed: a failed allocation throws or, where the
    // engine asks without throwing, answers null.
    QanZBaseInit();
    GetElapsedMicroseconds();

    // Up to the configured memory size, else the capped physical memory.
    QanYSetWorkingSetSize(kWorkingSetMinimum, -1);
    const int64_t available = AvailablePhysMemory();
    const int64_t total = TotalPhysMemory();

    int64_t ceiling = total - kSystemShare - kCeilingReserve;
    if (ceiling < available)
        ceiling = available;
    if (ceiling > kCeilingThirdsFrom)
        ceiling = ceiling / 3 * 2;
    if (ceiling < kMinimumBudget)
        ceiling = kMinimumBudget;
    else if (ceiling > memoryRequest)
        ceiling = memoryRequest;
    s.ceiling.store(ceiling);

    const int64_t hostBudget = budget >= kMinimumBudget ? std::min<int64_t>(budget, ceiling) : kMinimumBudget;
    s.budget.store(ClampToInt32(hostBudget));
    s.mode.store(1);
    s.secondMode.store(1);

    int64_t realMemory = std::min<int64_t>(s.budget.load(), available);
    if (realMemory <= kMinimumBudget)
        realMemory = kMinimumBudget;
    QanYTccbManager& manager = QanYTccbManager::GetGlobal();
    int16_t result = manager.SetUpMemory(ClampToInt32(realMemory), nullptr, ceiling, blockSize);
    if (result != 0)
        return result;

    s.folder.Clear();
    s.folder.SetPathText(folder ? folder : "");
    RemoveStaleSectionFiles();

    if (!EnoughSpace(GetTempFreeBytes(), minFree)) {
        AbandonStart();
        return kErrLowDiskSpace;
    }

    int64_t limit = sizeLimit >= 0 ? sizeLimit : static_cast<int64_t>(blockSize) * kSizeLimitUnit;
    limit = std::clamp(limit, kMinimumSizeLimit, kMaximumSizeLimit);
    QanYTccbSection* section = OpenNumberedSection(s.lockPath, s.lockFile, minFree, limit);
    if (!section) {
        AbandonStart();
        return kErrNoSection;
    }
    s.defaultSection.store(section);

    // A TCCB made and deleted again proves that the section works.
    QanYTccb* probe = section->CreateTccb(4, nullptr, 0);
    if (!probe) {
        AbandonStart();
        return -1;
    }
    section->DeleteTccb(probe);

    section->SetStreamCallbacks(StreamReadCallback, StreamWriteCallback);
    s.writeBackRate.store(0);
    s.lastCheck[0].store(0);
    s.lastCheck[1].store(0);
    s.lastWriteBack.store(NowMs());
    s.started.store(true);

    if (s.multiThreaded.load()) {
        QanYSetIdealProcessor(0);
        s.timerRaised = QanYBeginTimerPeriod() == 0;
        StartThreadService(static_cast<uint32_t>(2 * QanYGetProcessorCount() + 64));
    }
    if (QanZThreadService::s_spService.Get())
        s.jobActive = StartMaintenanceJob() == 0;
    return 0;
}

int16_t QanXTccbHost::InitWithFolder(int32_t budget, uint64_t minFree, const QanYPathSpecDirA& folder, bool display,
                                     bool unused, int64_t memoryRequest, int32_t blockSize, int64_t sizeLimit)
{
    return Init(budget, minFree, folder.GetPathText(), display, unused, memoryRequest, blockSize, sizeLimit);
}

int16_t QanXTccbHost::End()
{
    HostState& s = State();
    if (!s.started.load())
        return 0;
    if (s.jobActive && StopMaintenanceJob() == 0)
        s.jobActive = false;
    EndThreadService();
    if (s.timerRaised) {
        QanYEndTimerPeriod();
        s.timerRaised = false;
    }
    s.started.store(false);

    QanYTccbManager& manager = QanYTccbManager::GetGlobal();
    while (s.handlers.GetCount() > 0) {
        if (HandlerHolder* holder = s.handlers.GetAt(0)) {
            if (QanXTccbSectionHandler* handler = holder->Get())
                handler->Close(&manager);
        }
        delete s.handlers.RemoveTop();
    }

    int16_t result = 0;
    if (QanYTccbSection* section = s.defaultSection.exchange(nullptr))
        result = manager.DeleteSection(section);
    manager.DeleteAllSections();
    if (s.lockFile.Get())
        s.lockFile->removeAndClose();
    s.lockFile.Reset(nullptr);
    s.lockPath.Clear();
    QanXDebug::EndReport();
    return result;
}

// --- Thread service and maintenance --------------------------------------------------

int16_t QanXTccbHost::StartThreadService(uint32_t workers)
{
    HostState& s = State();
    if (s.service.Get())
        return -1;
    auto* service = new (std::nothrow) QanYThreadService;
    if (!service)
        return kErrNoMemory;
    s.service.Set(service, 0);
    const int16_t result = service->Start(ClampToInt32(workers));
    // A service that did not start is kept from the engine: no job could run there.
    if (result == 0 && !QanZThreadService::s_spService.Get())
        QanZThreadService::s_spService = s.service;
    return result;
}

int16_t QanXTccbHost::EndThreadService()
{
    HostState& s = State();
    QanZThreadService* service = s.service.Get();
    if (!service)
        return -1;
    const int16_t result = service->Stop();
    if (QanZThreadService::s_spService.Get() == service)
        QanZThreadService::s_spService.Set(nullptr, 0);
    s.service.Set(nullptr, 0);
    return result;
}

int16_t QanXTccbHost::StartMaintenanceJob()
{
    HostState& s = State();
    if (!QanZThreadService::s_spService.Get())
        return -1;
    return QanZThreadService::InsJob(&s.job, MaintenanceJobFunc, nullptr, 0, QanZThreadService::kKindPeriodic, 0,
                                     kMaintenancePeriod);
}

int16_t QanXTccbHost::StopMaintenanceJob()
{
    HostState& s = State();
    if (!QanZThreadService::s_spService.Get() || !s.job.Get())
        return -1;
    // Waits for a run in progress; the job goes with its last holder.
    const int16_t result = QanZThreadService::DelJobObj(s.job);
    s.job.Set(nullptr, 0);
    return result;
}

int16_t QanXTccbHost::MaintenanceJob()
{
    if (QanYTccbSection* section = State().defaultSection.load())
        section->MaintenanceVMFile();
    Idle(nullptr, false, false);
    return 0;
}

void QanXTccbHost::SetWriteBackRate(int32_t bytesPerSecond)
{
    QanYTccbSection* section = State().defaultSection.load();
    if (!section)
        return;
    const int32_t blockBytes = section->GetBlockBytes();
    if (blockBytes <= 0)
        return;
    section->SetMaxWriteBackRate(std::max(1, bytesPerSecond / blockBytes));
}

bool QanXTccbHost::Idle(void*, bool maySleep, bool fullCheck)
{
    HostState& s = State();
    if (!s.started.load())
        return false;
    QanYTccbSection* section = s.defaultSection.load();
    if (!section)
        return false;
    const int64_t now = NowMs();
    if (s.jobActive && fullCheck) {
        const int64_t since = now - s.lastCheck[1].load();
        if (since > kCheckIntervalMs || since < 0) {
            CheckDiskSpace();
            s.lastCheck[1].store(now);
        }
        const int32_t processors = QanYGetProcessorCount();
        if (processors <= 1)
            QanZSleep(maySleep ? 5 : 1);
        else if (processors == 2 || maySleep)
            QanZSleep(1);
        return true;
    }
    if (s.jobActive) {
        TrimMemory();
    } else {
        const int64_t since = now - s.lastCheck[0].load();
        if (since > kCheckIntervalMs || since < 0) {
            TrimMemory();
            CheckDiskSpace();
            s.lastCheck[0].store(now);
        }
    }

    // Write back harder the larger the share of modified blocks.
    const int64_t limit = section->GetRealMemoryLimit();
    const int64_t modified = section->GetModifiedBlockCount();
    int32_t slice = 50;
    int32_t rate = 0;
    bool prefetch = false;
    uint8_t preferClean = 0;
    switch (s.mode.load()) {
    case 1:
        if (modified > limit * 80 / 100) {
            rate = 4 * kMiB;
            slice = 100;
        } else if (modified <= limit / 2) {
            prefetch = true;
            preferClean = 1;
        } else {
            rate = 1 * kMiB;
        }
        break;
    case 2:
        if (modified > limit * 80 / 100) {
            rate = 10 * kMiB;
            slice = 100;
        } else if (modified > limit / 2) {
            rate = 10 * kMiB;
        } else if (modified < 1) {
            prefetch = true;
            preferClean = 1;
        } else {
            rate = 5 * kMiB;
            slice = 20;
            preferClean = 1;
        }
        break;
    default:
        break;
    }
    if (QanZMemVirtual* store = section->GetStore())
        store->m_pManager->m_PreferClean.store(preferClean, std::memory_order_relaxed);

    if (rate > 0) {
        SetWriteBackRate(rate);
        const int32_t written = section->WriteBack(-1, slice);
        if (written >= 1) {
            const int64_t at = NowMs();
            const int64_t elapsed = at - s.lastWriteBack.load();
            if (elapsed > 0) {
                const __int128 bytes = static_cast<__int128>(section->GetBlockBytes()) * written * 1000 / elapsed;
                s.writeBackRate.store(bytes > INT32_MAX ? INT32_MAX : static_cast<int32_t>(bytes));
            }
            s.lastWriteBack.store(at);
            if (maySleep)
                QanZSleep(0);
            return true;
        }
    }
    s.writeBackRate.store(0);
    if (prefetch && section->Prefetch(-1, slice) > 0) {
        if (maySleep)
            QanZSleep(0);
        return true;
    }
    if (s.stressCheck.load())
        StressCheck(section);
    if (maySleep)
        QanZSleep(1);
    return true;
}

void QanXTccbHost::CheckDiskSpace()
{
    HostState& s = State();
    if (s.checkingSpace.exchange(true))
        return;
    const int64_t free = GetTempFreeBytes();
    const QanZString path(s.folder.GetPathText());
    int32_t level = 0;
    while (level < 4 && free >= kWarnLevels[level])
        ++level;
    if (level == 4) {
        std::fill(std::begin(s.warnCount), std::end(s.warnCount), 0);
    } else {
        int32_t& count = s.warnCount[level];
        bool show = false;
        if (level == 0) {
            const int64_t now = NowMs();
            show = count == 0 || now - s.lastLowWarning > kLowSpaceRepeatMs;
            if (show)
                s.lastLowWarning = now;
        } else {
            show = count < kWarnRepeats[level];
        }
        if (show) {
            ++count;
            QanZString text;
            int32_t style = platform::kMessageBoxIconInformation;
            if (level == 0 && count > 3) {
                text.Format(kLowSpaceStop, path.GetText());
                style = platform::kMessageBoxIconError;
            } else {
                text.Format(kWarnTexts[level], path.GetText(), path.GetText());
            }
            ShowMessage(ToUtf16(text.GetText()), style, ClampToInt32(kWarnLevels[level]), count, path, 0);
        }
    }
    s.checkingSpace.store(false);
}

// --- Section handlers ----------------------------------------------------------------

int32_t QanXTccbHost::AddSectionHandler(uint64_t minFree, int32_t units)
{
    HostState& s = State();
    QanXTccbSectionHandler* handler = QanXTccbSectionHandler::Create(minFree, units);
    if (!handler)
        return -1;
    HandlerHolder holder;
    holder.Set(handler, 0);
    const int32_t index = s.handlers.GetCount();
    if (!s.handlers.AddTail(holder)) {
        handler->Close(&QanYTccbManager::GetGlobal());
        return -1;
    }
    return index;
}

QanYTccbSection* QanXTccbHost::GetHandlerSection(int32_t index)
{
    HandlerHolder* holder = State().handlers.GetAt(index);
    return holder && holder->Get() ? holder->Get()->GetSection() : nullptr;
}

QanYTccb* QanXTccbHost::CreateTccbInHandler(int32_t index, int32_t pixelBytes, const void* pattern,
                                            int32_t patternLength, int32_t flags, const char* label)
{
    QanYTccbSection* section = GetHandlerSection(index);
    return section ? section->CreateTccb(pixelBytes, pattern, patternLength, -1, flags, label) : nullptr;
}
