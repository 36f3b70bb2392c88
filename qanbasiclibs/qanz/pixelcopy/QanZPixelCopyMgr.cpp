#include "qanbasiclibs/qanz/pixelcopy/QanZPixelCopyMgr.h"

#include <cstring>
#include <new>

uint8_t* QanZPixelCopyMgr::QanZPixelCopyFastAccess::AllocateBlock(int32_t size)
{
    if (!m_packed.Get()) {
        auto* block = new (std::nothrow) QanZPixelCopyFastAccessElm;
        if (!block)
            return nullptr;
        m_packed.Set(block, sizeof *block);
    }
    return m_packed.Get()->Alloc(size, true);
}

int32_t* QanZPixelCopyMgr::QanZPixelCopyFastAccess::CreateAccessTable(TableHolder* holder, int32_t entries,
                                                                     bool owned)
{
    if (!holder)
        return nullptr;
    auto* table = new (std::nothrow) QanZPixelCopyAccessTableElm;
    if (!table)
        return nullptr;
    int32_t* data = table->Alloc(entries, owned);
    if (!data) {
        delete table;
        return nullptr;
    }
    // Every byte 0xFF: every entry -1.
    std::memset(data, 0xFF, sizeof(int32_t) * static_cast<size_t>(entries));
    holder->Set(table, sizeof *table);
    return data;
}

int16_t QanZPixelCopyMgr::QanZPixelCopyFastAccess::SetAccessData(uint64_t gridSize, TableHolder* table,
                                                                int32_t groupCount, const QanZCacheManKey& key,
                                                                uint64_t lowestCell)
{
    if (table) {
        m_index = *table;
        table->Set(nullptr, 0);
    }
    m_nBlockCols = static_cast<int32_t>(gridSize & 0xFFFFFFFFu);
    m_nBlockRows = static_cast<int32_t>(gridSize >> 32);
    m_nBlocks = groupCount;
    m_key = key;
    m_nFirstBlockCol = static_cast<int32_t>(lowestCell & 0xFFFFFFFFu);
    m_nFirstBlockRow = static_cast<int32_t>(lowestCell >> 32);
    m_rcChanged = QanZRect();
    m_keyChangedRef = QanZCacheManKey();
    return 0;
}
