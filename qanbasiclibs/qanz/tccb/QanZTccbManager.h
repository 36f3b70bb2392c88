#pragma once
// The sections of a process and the memory manager of their paged stores, which
// owns the stores, gives all of them the block size B and shares the real memory
// among them. A section's store and spill files lie at "<folder>/<name>" with
// ".vm0" and ".vm1" added, its directory file with ".tcs".
//
// The manager takes no lock of its own: the section list has its own lock and the
// memory manager guards its store list.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZList.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbSection.h"
#include "qanbasiclibs/qanz/vm/QanZMemVirtualManager.h"

class QanZMemAlloc;
class QanZMemVirtualFileIO;

class QanZTccbManager {
public:
    // Largest number of store blocks a section's sizes may ask for.
    static constexpr int64_t kMaxStoreBlocks = INT32_MAX;
    // Bounds of the growth step of a store, in blocks.
    static constexpr int32_t kMaxGrowStep = 1024;
    // The growth step is this fraction of the maximum blocks.
    static constexpr int32_t kGrowStepDivisor = 64;

    QanZTccbManager() = default;
    // DeleteAllSections, then the memory manager ends.
    virtual ~QanZTccbManager();
    QanZTccbManager(const QanZTccbManager&) = delete;
    QanZTccbManager& operator=(const QanZTccbManager&) = delete;

    // Factory of a section over a store; the system layer makes its own kind.
    virtual QanZTccbSection* NewSection(QanZMemVirtual* store);

    // Sets up the memory manager with block size B and ceil(realBytes / B) blocks
    // of real memory (a negative size is passed on as realBytes / B). The memory
    // manager's code (-10305 when set up already); -10301 for a block count
    // beyond 32 bits.
    int16_t InitMemory(int64_t realBytes, QanZMemAlloc* allocator, int32_t blockBytes);
    int32_t GetSectionCount();
    void AppendSection(QanZTccbSection* section);
    // Deletes a section (or another list element) through its deleting destructor.
    void DestroySection(QanZListElement* section);
    // A new section with a new store and spill files at folder + "/" + name
    // (one "/" only when the folder ends in one), appended; null on failure.
    QanZTccbSection* AddSection(int64_t initialBytes, const char* name, const char* folder, QanZMemVirtualFileIO* io,
                                int64_t maxBytes);
    // A section over the store and directory file saved at folder + "/" + name,
    // appended; null on failure (the store is then closed again, its files kept).
    QanZTccbSection* OpenSection(const char* name, const char* folder, QanZMemVirtualFileIO* io, int64_t maxBytes);
    // The section at position (-1: the last), null when none.
    QanZTccbSection* GetSection(int32_t position);
    // The first section of that name (byte-wise), null when none.
    QanZTccbSection* FindSection(const char* name);
    // Sections from the last to the first, each asked for the rest still missing,
    // until count (negative: all) is reached; the total or the first negative code.
    int32_t WriteBack(int32_t count);
    int32_t Prefetch(int32_t count);
    // FlushFile of the sections from the last to the first while they succeed;
    // the last result (0 without sections).
    int16_t FlushFiles();
    // Removes the section, DeleteAll, deletes its store and files, deletes it:
    // DeleteAll's code, or kErrTccbNotFound.
    int16_t DeleteSection(QanZTccbSection* section);
    // Removes the section, closes its store (writing it), Close, deletes it: the
    // store's close code, else Close's; kErrTccbNotFound.
    int16_t CloseSection(QanZTccbSection* section);
    // DeleteSection of every section, then the memory manager ends.
    void DeleteAllSections();

    QanZMemVirtualManager m_MemoryManager;
    QanZListPtrMT<QanZTccbSection> m_Sections;

private:
    bool Unlink(QanZTccbSection* section);
    // The one body of WriteBack and Prefetch; step is the section's own.
    int32_t EachSection(int32_t (QanZTccbSection::*step)(int32_t), int32_t count);
};
