#pragma once
// The system layer's TCCB classes. QanYTccbManager is the process-wide TCCB
// manager (GetGlobal); it sizes the real memory of all sections from the
// machine's memory and makes QanYTccbSection objects, which make QanYTccb
// objects and own the QanYTccbFileIO behind their store, so that every spill
// file of a section is a temporary that goes with its handle. Sections and the
// manager add write-back and prefetch of pages within a time budget, for
// idle-time maintenance from any thread.
#include <atomic>
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZObjContents.h"
#include "qanbasiclibs/qanz/core/QanZRect.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbManager.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbSection.h"
#include "qanbasiclibs/qany/storage/QanYMemAlloc.h"
#include "qanbasiclibs/qany/tccb/QanYTccbFileIO.h"

class QanYPathSpecDirA;
class QanZFileFormat;
class QanZProgress;

class QanYTccb : public QanZTccb {
public:
    QanYTccb(QanZTccbSection* section, int32_t flags, const char* label) : QanZTccb(section, flags, label) {}
    ~QanYTccb() override;

    using QanZTccb::GetImageRect;
    // The image rectangle, or (0, 0, 0, 0) when it is inverted, into first and,
    // when given, second; returns first.
    QanZRect* GetImageRect(QanZRect* first, QanZRect* second);
};

class QanYTccbSection : public QanZObjContents, public QanZTccbSection {
public:
    // Pages per second of the time-budgeted write-back.
    static constexpr int32_t kInitialWriteBackRate = 100;
    static constexpr int32_t kInitialMaxWriteBackRate = 500;

    // No file object; the rates at their initial values.
    explicit QanYTccbSection(QanZMemVirtual* store);
    // The owned file object goes first (the manager has closed the store by then).
    ~QanYTccbSection() override;

    // A new QanYTccb of this section; null on failure.
    QanZTccb* NewTccb(int32_t flags, const char* label) override;
    // The section owns fileIO from now on.
    void SetFileIO(QanYTccbFileIO* fileIO);
    QanYTccbFileIO* GetFileIO() const { return m_pFileIO; }

    // A new TCCB with its own fill block inserted at position; null on failure.
    QanYTccb* CreateTccb(int32_t pixelSize, const void* pattern, int32_t patternLength, int32_t position = -1,
                         int32_t flags = 0, const char* label = nullptr);
    QanYTccb* DupTccb(QanZTccb* source, int32_t position = -1, int32_t flags = 0, const char* label = nullptr);
    QanYTccb* GetTccb(int32_t position);
    // A TCCB read from the stream at the chunked file's position (no position
    // map), or from chunk 1 of a TCCB image file; null on failure.
    QanYTccb* ReadTccb(QanZFileFormat* storage, uint8_t optimizeMode, int32_t position, int32_t flags,
                       const char* label, QanZProgress* progress);
    QanYTccb* ReadTccbFile(const char* fileName, uint8_t optimizeMode, int32_t position, int32_t flags,
                           const char* label, QanZProgress* progress);

    using QanZTccbSection::Prefetch;
    using QanZTccbSection::WriteBack;
    // count >= 0 or budget < 0: the section's plain write-back of count pages.
    // Otherwise pages one at a time until none is left, budgetMs has passed or
    // max(budgetMs x maximum rate / 1000, 1) pages were written; the measured rate
    // is updated. The pages written, or a negative code.
    int32_t WriteBack(int32_t count, int32_t budgetMs);
    // count >= 0 or budget < 0: the plain prefetch of count pages. Otherwise one
    // page at a time until none is read or budgetMs has passed (a budget of 0
    // reads at most one). The pages read, or a negative code.
    int32_t Prefetch(int32_t count, int32_t budgetMs);

    int32_t GetWriteBackRate() const { return m_WriteBackRate.load(std::memory_order_relaxed); }
    int32_t GetMaxWriteBackRate() const { return m_MaxWriteBackRate.load(std::memory_order_relaxed); }
    void SetMaxWriteBackRate(int32_t pagesPerSecond) { m_MaxWriteBackRate.store(pagesPerSecond, std::memory_order_relaxed); }

    QanYTccbFileIO* m_pFileIO = nullptr; // owned; null when the caller owns the file object
    // Written by whichever thread runs the maintenance; a reader may see an older value.
    std::atomic<int32_t> m_WriteBackRate{kInitialWriteBackRate};
    std::atomic<int32_t> m_MaxWriteBackRate{kInitialMaxWriteBackRate};
};

class QanYTccbManager : public QanZTccbManager {
public:
    static constexpr int64_t kMinimumMemory = 32 * 1024 * 1024;
    // Kept back from the physical memory when a request exceeds the available memory.
    static constexpr int64_t kReservedMemory = 24 * 1024 * 1024;

    QanYTccbManager() = default;
    // Every section, then the memory manager ends, before the allocator goes.
    ~QanYTccbManager() override;

    // The process-wide manager: made on first use, destroyed at exit.
    static QanYTccbManager& GetGlobal();

    // A new QanYTccbSection over the store; null on failure.
    QanZTccbSection* NewSection(QanZMemVirtual* store) override;

    // Sizes the real memory of all sections. A negative request is all available
    // memory less that amount; a request above the available memory becomes
    // (total physical memory - 24 MiB) / 2; at least 32 MiB. Without an
    // allocator the manager's own, with reserve parameters (-1, allocatorValue).
    // The memory manager's code (-10305 when it is set up already).
    int16_t SetUpMemory(int64_t memoryBytes, QanZMemAlloc* allocator, int64_t allocatorValue, int32_t pageBytes);

    // Sections with spill files under folder/name. Without a file object the
    // section gets a new QanYTccbFileIO of its own; a given one stays the
    // caller's. Null on failure, with nothing left behind.
    QanYTccbSection* AddSection(int64_t initialBytes, const char* name, const char* folder, QanZMemVirtualFileIO* io,
                                int64_t maxBytes);
    // The same with the path that the folder specification makes for the name
    // (null for a name that is no plain file name).
    QanYTccbSection* AddSectionInDir(int64_t initialBytes, const QanZString& name, const QanYPathSpecDirA& folder,
                                     QanZMemVirtualFileIO* io, int64_t maxBytes);
    // A section saved before under folder/name; the folder (null: the current
    // one) is made absolute first.
    QanYTccbSection* OpenSection(const char* name, const char* folder, QanZMemVirtualFileIO* io, int64_t maxBytes);
    QanYTccbSection* GetSection(int32_t position);
    QanYTccbSection* FindSection(const char* name);

    using QanZTccbManager::Prefetch;
    using QanZTccbManager::WriteBack;
    // As the section's: count >= 0 or budget < 0 the plain operation; budget 0
    // nothing. Write-back is sized by the measured rate and followed by a flush
    // of the spill files (a failed flush is the result); prefetch runs in steps
    // of a tenth of the budget in pages while time is left.
    int32_t WriteBack(int32_t count, int32_t budgetMs);
    int32_t Prefetch(int32_t count, int32_t budgetMs);

    QanYMemAllocReal m_Allocator;
    std::atomic<int32_t> m_WriteBackRate{QanYTccbSection::kInitialWriteBackRate};
    std::atomic<int32_t> m_MaxWriteBackRate{QanYTccbSection::kInitialMaxWriteBackRate};

protected:
    // The machine's figures (overridden by tests): memory free for image work
    // and the capped total physical memory.
    virtual int64_t AvailableImageMemory();
    virtual int64_t TotalPhysMemoryCapped();

private:
    // Gives a new section its file object, or deletes the one made for it.
    QanYTccbSection* Adopt(QanZTccbSection* section, QanYTccbFileIO* made);
};
