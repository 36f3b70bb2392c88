#pragma once
// Pixel-copy (retouch) data in the compact form that is applied to image tiles:
// a byte block of element groups, one group per grid cell of 48 x 85 pixels,
// a grid access table from cell to group, and a content key. The block and the
// table are engine objects of their own, shared through containers, so that
// several accessors and caches can hold them.
//
// A group is a 16-byte header {element count, group size in bytes including
// the header, key first half, key second half} (32-bit each, native order)
// followed by element records {x, y, n} and their n sub-point records
// {x, y, value} (16-bit each).
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZCacheManKey.h"
#include "qanbasiclibs/qanz/core/QanZObjContainer.h"
#include "qanbasiclibs/qanz/core/QanZObjContents.h"
#include "qanbasiclibs/qanz/core/QanZRect.h"

class QanZPixelCopyMgr {
public:
    // Pixels of a grid cell.
    static constexpr int32_t kCellWidth = 48;
    static constexpr int32_t kCellHeight = 85;
    // Bytes of a group header, of an element record and of a sub-point record.
    static constexpr int32_t kGroupHeaderBytes = 16;
    static constexpr int32_t kRecordBytes = 6;

    // The element block: a growable byte buffer that containers can share.
    class QanZPixelCopyFastAccessElm : public QanZBufferRealloc<uint8_t>, public QanZObjContents {
    public:
        QanZPixelCopyFastAccessElm() = default;
        ~QanZPixelCopyFastAccessElm() override = default;
    };

    // The access table: one signed 32-bit entry per grid cell, -1 or the byte
    // offset of the cell's group in the block.
    class QanZPixelCopyAccessTableElm : public QanZBufferINT32S, public QanZObjContents {
    public:
        QanZPixelCopyAccessTableElm() = default;
        ~QanZPixelCopyAccessTableElm() override = default;
    };

    using BlockHolder = QanZObjContainer<QanZPixelCopyFastAccessElm>;
    using TableHolder = QanZObjContainer<QanZPixelCopyAccessTableElm>;

    // One pixel-copy data set in compact form.
    class QanZPixelCopyFastAccess : public QanZObjContents {
    public:
        explicit QanZPixelCopyFastAccess(bool patch = false) : m_bPatch(patch) {}
        // Releases both holders; block and table go with their last holder.
        ~QanZPixelCopyFastAccess() override = default;
        QanZPixelCopyFastAccess(const QanZPixelCopyFastAccess&) = delete;
        QanZPixelCopyFastAccess& operator=(const QanZPixelCopyFastAccess&) = delete;

        // A block of size bytes (owned by the block element, made when there is
        // none; earlier contents are not kept); null when it cannot be had.
        uint8_t* AllocateBlock(int32_t size);
        // A new access table of entries entries, all -1, put into the holder; its
        // entries, or null when it cannot be made.
        static int32_t* CreateAccessTable(TableHolder* holder, int32_t entries, bool owned);
        // Installs a table built for the block: grid size (columns in the low 32
        // bits, rows in the high), the table (this accessor takes a share and the
        // given holder is emptied), group count, key and lowest cell (column low,
        // row high). The remembered change rectangle no longer applies. 0.
        int16_t SetAccessData(uint64_t gridSize, TableHolder* table, int32_t groupCount, const QanZCacheManKey& key,
                              uint64_t lowestCell);

        // The block, null without one.
        QanZPixelCopyFastAccessElm* GetBlock() const { return m_packed.Get(); }
        // The access table, null without one.
        QanZPixelCopyAccessTableElm* GetAccessTable() const { return m_index.Get(); }

        BlockHolder m_packed;
        TableHolder m_index;
        int32_t m_nBlockCols = 0;
        int32_t m_nBlockRows = 0;
        int32_t m_nFirstBlockCol = 0;
        int32_t m_nFirstBlockRow = 0;
        // Groups in the block.
        int32_t m_nBlocks = 0;
        // Elements of all groups.
        int32_t m_nRecords = 0;
        QanZCacheManKey m_key;
        QanZRect m_rcChanged;
        QanZCacheManKey m_keyChangedRef;
        bool m_bPatch = false;
    };
};
