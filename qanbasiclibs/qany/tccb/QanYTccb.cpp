#include "qanbasiclibs/qany/tccb/QanYTccb.h"

#include <algorithm>
#include <new>
#include <string>

#include "platform/Clock.h"
#include "platform/FileInfo.h"
#include "qanbasiclibs/qany/path/QanYPathSpecA.h"
#include "qanbasiclibs/qany/path/QanYPathSpecDirA.h"
#include "qanbasiclibs/qany/path/QanYPathSpecFile.h"
#include "qanbasiclibs/qany/system/QanYMemoryStatus.h"

namespace {

// Milliseconds of the performance counter.
int64_t Milliseconds()
{
    return platform::ticksToMicroseconds(platform::performanceCounter(), platform::performanceFrequency()) / 1000;
}

int32_t ClampToInt32(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

} // namespace

// --- QanYTccb -------------------------------------------------------------------------

QanYTccb::~QanYTccb() = default;

QanZRect* QanYTccb::GetImageRect(QanZRect* first, QanZRect* second)
{
    GetImageRect(first);
    if (second)
        *second = *first;
    return first;
}

// --- QanYTccbSection ------------------------------------------------------------------

QanYTccbSection::QanYTccbSection(QanZMemVirtual* store) : QanZObjContents(), QanZTccbSection(store) {}

QanYTccbSection::~QanYTccbSection()
{
    delete m_pFileIO;
    m_pFileIO = nullptr;
}

QanZTccb* QanYTccbSection::NewTccb(int32_t flags, const char* label)
{
    return new (std::nothrow) QanYTccb(this, flags, label);
}

void QanYTccbSection::SetFileIO(QanYTccbFileIO* fileIO)
{
    m_pFileIO = fileIO;
}

// Every TCCB of this section was made by NewTccb, so each is a QanYTccb.
QanYTccb* QanYTccbSection::CreateTccb(int32_t pixelSize, const void* pattern, int32_t patternLength,
                                      int32_t position, int32_t flags, const char* label)
{
    return static_cast<QanYTccb*>(
        QanZTccbSection::CreateTccb(pixelSize, pattern, patternLength, position, flags, label, -1));
}

QanYTccb* QanYTccbSection::DupTccb(QanZTccb* source, int32_t position, int32_t flags, const char* label)
{
    return static_cast<QanYTccb*>(QanZTccbSection::DupTccb(source, position, flags, label));
}

QanYTccb* QanYTccbSection::GetTccb(int32_t position)
{
    return static_cast<QanYTccb*>(QanZTccbSection::GetTccb(position));
}

QanYTccb* QanYTccbSection::ReadTccb(QanZFileFormat* storage, uint8_t optimizeMode, int32_t position, int32_t flags,
                                    const char* label, QanZProgress* progress)
{
    return static_cast<QanYTccb*>(
        QanZTccbSection::ReadTccb(storage, optimizeMode, position, flags, label, progress, nullptr));
}

QanYTccb* QanYTccbSection::ReadTccbFile(const char* fileName, uint8_t optimizeMode, int32_t position, int32_t flags,
                                        const char* label, QanZProgress* progress)
{
    return static_cast<QanYTccb*>(
        QanZTccbSection::ReadTccbFile(fileName, optimizeMode, position, flags, label, progress));
}

int32_t QanYTccbSection::WriteBack(int32_t count, int32_t budgetMs)
{
    if (count >= 0 || budgetMs < 0)
        return QanZTccbSection::WriteBack(count);
    if (budgetMs == 0)
        return 0;
    const int64_t limit = std::max<int64_t>(static_cast<int64_t>(budgetMs) * GetMaxWriteBackRate() / 1000, 1);
    const int64_t budgetUs = static_cast<int64_t>(budgetMs) * 1000;
    const int64_t frequency = platform::performanceFrequency();
    const int64_t start = platform::performanceCounter();
    int64_t written = 0;
    for (;;) {
        const int32_t n = QanZTccbSection::WriteBack(1);
        if (n < 0 && written == 0)
            return n;
        if (n != 1)
            break;
        // The page is written: it counts even when it used up the budget.
        ++written;
        const int64_t elapsed = platform::ticksToMicroseconds(platform::performanceCounter() - start, frequency);
        if (elapsed < 0 || elapsed >= budgetUs || written >= limit)
            break;
    }
    const int64_t elapsed = platform::ticksToMicroseconds(platform::performanceCounter() - start, frequency);
    if (elapsed > 0)
        m_WriteBackRate.store(ClampToInt32(written * 1000000 / elapsed), std::memory_order_relaxed);
    return static_cast<int32_t>(written);
}

int32_t QanYTccbSection::Prefetch(int32_t count, int32_t budgetMs)
{
    if (count >= 0 || budgetMs < 0)
        return QanZTccbSection::Prefetch(count);
    const int64_t start = Milliseconds();
    int64_t sum = 0;
    for (;;) {
        const int32_t n = QanZTccbSection::Prefetch(1);
        if (n < 0)
            return n;
        if (n == 0)
            break;
        sum += n;
        if (Milliseconds() - start >= budgetMs)
            break;
    }
    return ClampToInt32(sum);
}

// --- QanYTccbManager ------------------------------------------------------------------

QanYTccbManager::~QanYTccbManager()
{
    // The pool goes back through m_Allocator, which is destroyed before the base.
    DeleteAllSections();
}

QanYTccbManager& QanYTccbManager::GetGlobal()
{
    static QanYTccbManager manager;
    return manager;
}

QanZTccbSection* QanYTccbManager::NewSection(QanZMemVirtual* store)
{
    return new (std::nothrow) QanYTccbSection(store);
}

int64_t QanYTccbManager::AvailableImageMemory()
{
    return QanYGetAvailableMemory();
}

int64_t QanYTccbManager::TotalPhysMemoryCapped()
{
    return QanYGetTotalPhysMemoryCapped();
}

int16_t QanYTccbManager::SetUpMemory(int64_t memoryBytes, QanZMemAlloc* allocator, int64_t allocatorValue,
                                     int32_t pageBytes)
{
    const int64_t available = AvailableImageMemory();
    int64_t request = memoryBytes;
    if (request < 0)
        request += available;
    else if (request > available)
        request = (TotalPhysMemoryCapped() - kReservedMemory) / 2;
    if (request < kMinimumMemory)
        request = kMinimumMemory;
    if (!allocator) {
        m_Allocator.SetReserveParameters(-1.0, allocatorValue < 0 ? 0 : static_cast<uint64_t>(allocatorValue));
        allocator = &m_Allocator;
    }
    return InitMemory(request, allocator, pageBytes);
}

QanYTccbSection* QanYTccbManager::Adopt(QanZTccbSection* section, QanYTccbFileIO* made)
{
    auto* ySection = static_cast<QanYTccbSection*>(section);
    if (!ySection) {
        delete made;
        return nullptr;
    }
    if (made)
        ySection->SetFileIO(made);
    return ySection;
}

QanYTccbSection* QanYTccbManager::AddSection(int64_t initialBytes, const char* name, const char* folder,
                                             QanZMemVirtualFileIO* io, int64_t maxBytes)
{
    QanYTccbFileIO* made = nullptr;
    if (!io) {
        made = new (std::nothrow) QanYTccbFileIO;
        if (!made)
            return nullptr;
    }
    return Adopt(QanZTccbManager::AddSection(initialBytes, name, folder, made ? made : io, maxBytes), made);
}

QanYTccbSection* QanYTccbManager::AddSectionInDir(int64_t initialBytes, const QanZString& name,
                                                  const QanYPathSpecDirA& folder, QanZMemVirtualFileIO* io,
                                                  int64_t maxBytes)
{
    // The folder makes the path; a name that is no plain file name makes none.
    const QanYPathSpecA path = folder.MakeFilePath(QanYPathSpecFile(name));
    if (!path.IsSet())
        return nullptr;
    const QanZString directory = path.GetDirectoryText();
    return AddSection(initialBytes, name.GetText(), directory.GetText(), io, maxBytes);
}

QanYTccbSection* QanYTccbManager::OpenSection(const char* name, const char* folder, QanZMemVirtualFileIO* io,
                                              int64_t maxBytes)
{
    std::string absolute;
    if (!platform::fullPathName(folder && *folder ? folder : ".", &absolute))
        return nullptr;
    if (absolute.size() > 1 && absolute.back() == '/')
        absolute.pop_back();
    QanYTccbFileIO* made = nullptr;
    if (!io) {
        made = new (std::nothrow) QanYTccbFileIO;
        if (!made)
            return nullptr;
    }
    return Adopt(QanZTccbManager::OpenSection(name, absolute.c_str(), made ? made : io, maxBytes), made);
}

QanYTccbSection* QanYTccbManager::GetSection(int32_t position)
{
    return static_cast<QanYTccbSection*>(QanZTccbManager::GetSection(position));
}

QanYTccbSection* QanYTccbManager::FindSection(const char* name)
{
    return static_cast<QanYTccbSection*>(QanZTccbManager::FindSection(name));
}

int32_t QanYTccbManager::WriteBack(int32_t count, int32_t budgetMs)
{
    if (count >= 0 || budgetMs < 0)
        return QanZTccbManager::WriteBack(count);
    if (budgetMs == 0)
        return 0;
    const int64_t rate = std::min(m_WriteBackRate.load(std::memory_order_relaxed),
                                  m_MaxWriteBackRate.load(std::memory_order_relaxed));
    const int32_t pages = ClampToInt32(std::max<int64_t>(static_cast<int64_t>(budgetMs) * rate / 1000, 1));
    const int64_t start = Milliseconds();
    const int32_t written = QanZTccbManager::WriteBack(pages);
    if (written <= 0)
        return written;
    const int16_t flushed = FlushFiles();
    const int64_t elapsed = Milliseconds() - start;
    if (elapsed > 0)
        m_WriteBackRate.store(ClampToInt32(static_cast<int64_t>(written) * 1000 / elapsed), std::memory_order_relaxed);
    // Pages that may not have reached the disk are not reported as written.
    return flushed != 0 ? flushed : written;
}

int32_t QanYTccbManager::Prefetch(int32_t count, int32_t budgetMs)
{
    if (count >= 0 || budgetMs < 0)
        return QanZTccbManager::Prefetch(count);
    if (budgetMs == 0)
        return 0;
    const int32_t step = ClampToInt32(std::max<int64_t>(static_cast<int64_t>(budgetMs) * 100 / 1000, 1));
    const int64_t start = Milliseconds();
    int64_t sum = 0;
    do {
        const int32_t n = QanZTccbManager::Prefetch(step);
        if (n < 0)
            return n;
        if (n == 0)
            break;
        sum += n;
    } while (Milliseconds() - start < budgetMs);
    return ClampToInt32(sum);
}
