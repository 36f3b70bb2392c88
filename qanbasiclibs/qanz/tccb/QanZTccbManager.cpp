#include "qanbasiclibs/qanz/tccb/QanZTccbManager.h"

#include <algorithm>
#include <new>
#include <string>

#include "qanbasiclibs/qanz/core/QanZResultCodes.h"

namespace {

// Blocks of B bytes that hold bytes (negative sizes count as 0); false beyond
// the store's 32-bit block numbers.
bool BlocksFor(int64_t bytes, int32_t blockBytes, int32_t* blocks)
{
    const int64_t b = blockBytes;
    const int64_t n = bytes <= 0 ? 0 : bytes / b + (bytes % b != 0 ? 1 : 0);
    if (n > QanZTccbManager::kMaxStoreBlocks)
        return false;
    *blocks = static_cast<int32_t>(n);
    return true;
}

// Growth step of a store of maxBlocks blocks: 1/64 of it, 1 to 1024.
int32_t GrowStep(int32_t maxBlocks)
{
    return std::clamp(maxBlocks / QanZTccbManager::kGrowStepDivisor, 1, QanZTccbManager::kMaxGrowStep);
}

} // namespace

QanZTccbManager::~QanZTccbManager()
{
    DeleteAllSections();
}

QanZTccbSection* QanZTccbManager::NewSection(QanZMemVirtual* store)
{
    return new (std::nothrow) QanZTccbSection(store);
}

int16_t QanZTccbManager::InitMemory(int64_t realBytes, QanZMemAlloc* allocator, int32_t blockBytes)
{
    if (blockBytes <= 0)
        return kErrVmSetup;
    const int64_t b = blockBytes;
    // A negative size goes on, rounded towards zero, for the memory manager to judge.
    const int64_t blocks = realBytes < 0 ? realBytes / b : realBytes / b + (realBytes % b != 0 ? 1 : 0);
    if (blocks > INT32_MAX || blocks < INT32_MIN)
        return kErrVmSetup;
    return m_MemoryManager.Init(blockBytes, static_cast<int32_t>(blocks), allocator);
}

int32_t QanZTccbManager::GetSectionCount()
{
    return m_Sections.GetCount();
}

void QanZTccbManager::AppendSection(QanZTccbSection* section)
{
    m_Sections.InsBottom(section);
}

void QanZTccbManager::DestroySection(QanZListElement* section)
{
    delete section;
}

QanZTccbSection* QanZTccbManager::AddSection(int64_t initialBytes, const char* name, const char* folder,
                                             QanZMemVirtualFileIO* io, int64_t maxBytes)
{
    const int32_t blockBytes = m_MemoryManager.GetBlockSize();
    if (blockBytes <= 0 || !name)
        return nullptr;
    std::string path = folder ? folder : "";
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += name;
    int32_t maxBlocks = 0;
    int32_t initialBlocks = 0;
    if (!BlocksFor(maxBytes, blockBytes, &maxBlocks) || !BlocksFor(initialBytes, blockBytes, &initialBlocks))
        return nullptr;
    QanZMemVirtual* store = m_MemoryManager.NewVirtual(initialBlocks, path.c_str(), io, GrowStep(maxBlocks), maxBlocks);
    if (!store)
        return nullptr;
    QanZTccbSection* section = NewSection(store);
    if (!section) {
        m_MemoryManager.DeleteVirtual(store);
        return nullptr;
    }
    if (section->Open(name, path.c_str()) != 0) {
        section->DetachStore();
        DestroySection(section);
        m_MemoryManager.DeleteVirtual(store);
        return nullptr;
    }
    AppendSection(section);
    return section;
}

QanZTccbSection* QanZTccbManager::OpenSection(const char* name, const char* folder, QanZMemVirtualFileIO* io,
                                              int64_t maxBytes)
{
    const int32_t blockBytes = m_MemoryManager.GetBlockSize();
    if (blockBytes <= 0 || !name)
        return nullptr;
    // The separator is always inserted; a doubled one names the same file.
    const std::string path = std::string(folder ? folder : "") + "/" + name;
    int32_t maxBlocks = 0;
    if (!BlocksFor(maxBytes, blockBytes, &maxBlocks))
        return nullptr;
    QanZMemVirtual* store = m_MemoryManager.OpenVirtual(path.c_str(), io, GrowStep(maxBlocks), maxBlocks);
    if (!store)
        return nullptr;
    QanZTccbSection* section = NewSection(store);
    if (section && section->Load(name, path.c_str()) == 0) {
        AppendSection(section);
        return section;
    }
    // The saved files stay as they were; the store only lets go of them.
    if (section) {
        section->DetachStore();
        DestroySection(section);
    }
    m_MemoryManager.CloseVirtual(store);
    return nullptr;
}

QanZTccbSection* QanZTccbManager::GetSection(int32_t position)
{
    const int32_t count = m_Sections.GetCount();
    if (position == -1)
        position = count - 1;
    if (position < 0 || position >= count)
        return nullptr;
    return m_Sections.GetAt(position);
}

QanZTccbSection* QanZTccbManager::FindSection(const char* name)
{
    if (!name)
        return nullptr;
    const int32_t count = m_Sections.GetCount();
    for (int32_t i = 0; i < count; ++i) {
        QanZTccbSection* section = m_Sections.GetAt(i);
        if (section && section->GetName() == name)
            return section;
    }
    return nullptr;
}

int32_t QanZTccbManager::WriteBack(int32_t count)
{
    return EachSection(&QanZTccbSection::WriteBack, count);
}

int32_t QanZTccbManager::Prefetch(int32_t count)
{
    return EachSection(&QanZTccbSection::Prefetch, count);
}

int32_t QanZTccbManager::EachSection(int32_t (QanZTccbSection::*step)(int32_t), int32_t count)
{
    int32_t total = 0;
    for (int32_t i = m_Sections.GetCount() - 1; i >= 0; --i) {
        if (count >= 0 && total >= count)
            break;
        QanZTccbSection* section = m_Sections.GetAt(i);
        if (!section)
            continue;
        const int32_t n = (section->*step)(count < 0 ? -1 : count - total);
        if (n < 0)
            return n;
        total += n;
    }
    return total;
}

int16_t QanZTccbManager::FlushFiles()
{
    int16_t result = 0;
    for (int32_t i = m_Sections.GetCount() - 1; i >= 0 && result == 0; --i) {
        if (QanZTccbSection* section = m_Sections.GetAt(i))
            result = section->FlushFile();
    }
    return result;
}

bool QanZTccbManager::Unlink(QanZTccbSection* section)
{
    return m_Sections.RemoveIfListed(section);
}

int16_t QanZTccbManager::DeleteSection(QanZTccbSection* section)
{
    if (!section || !Unlink(section))
        return kErrTccbNotFound;
    const int16_t result = section->DeleteAll();
    if (QanZMemVirtual* store = section->GetStore()) {
        section->DetachStore();
        m_MemoryManager.DeleteVirtual(store);
    }
    DestroySection(section);
    return result;
}

int16_t QanZTccbManager::CloseSection(QanZTccbSection* section)
{
    if (!section || !Unlink(section))
        return kErrTccbNotFound;
    int16_t stored = 0;
    if (QanZMemVirtual* store = section->GetStore())
        stored = m_MemoryManager.CloseVirtual(store);
    // The store is gone with its references intact; the TCCBs are deleted
    // without touching them.
    section->DetachStore();
    const int16_t closed = section->Close();
    DestroySection(section);
    return stored != 0 ? stored : closed;
}

void QanZTccbManager::DeleteAllSections()
{
    for (int32_t n = m_Sections.GetCount(); n > 0; --n)
        DeleteSection(GetSection(0));
    // -10306 when it was never set up: nothing to end then.
    m_MemoryManager.Term();
}
