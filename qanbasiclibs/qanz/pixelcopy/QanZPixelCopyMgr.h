#pragma once
// Pixel-copy (retouch) data in packed form and the manager that applies it.
//
// The destination image is cut into blocks of 48 x 85 pixels (block (c, r)
// covers x 48c..48c+47, y 85r..85r+84). A data set (QanZPixelCopyFastAccess,
// kept by the develop parameters as QanZPixelCopyParam) holds, for every block
// the retouch touches, a packed run of records in a byte buffer, and an index
// table from block index (column + columns x row) to the byte offset of the
// block, -1 where there is none. Packed block, little-endian:
//
//   0  int32  record count
//   4  int32  block size in bytes, header included
//   8  uint32 block key, first half (the key's low state)
//  12  uint32 block key, second half
//  16  records: int16 x, y, n, then n times int16 source x, y, weight (1/4096)
//
// A block of 16 bytes or less holds no record: in a patch it erases the base's
// block. The record count of a block read from the compressed form counts the
// elements without sources too, so walkers go by the block size, never by the
// count alone. A block key is fed with every record value (sign-extended), the
// set key with the two halves of each block key in packed order.
//
// A set is never written while others share its buffers: every operation that
// changes one builds new buffers and swaps them in at the end, so a failure
// leaves the set as it was.
#include <bit>
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZCacheManKey.h"
#include "qanbasiclibs/qanz/core/QanZList.h"
#include "qanbasiclibs/qanz/core/QanZObjContainer.h"
#include "qanbasiclibs/qanz/core/QanZObjContents.h"
#include "qanbasiclibs/qanz/core/QanZRect.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qanz/tccb/QanZBSBlockAccess.h"

class QanZPixelCopyElmList;
class QanZProgress;
class QanZStorage;
class QanZTccb;

// Records are read in place as native 16-bit values.
static_assert(std::endian::native == std::endian::little, "the packed form is little-endian");

class QanZPixelCopyMgr : public QanZObjContents {
public:
    // Pixels of a block (and of a source tile).
    static constexpr int32_t kCellWidth = 48;
    static constexpr int32_t kCellHeight = 85;
    // Bytes of a block header, of a record head and of one source.
    static constexpr int32_t kGroupHeaderBytes = 16;
    static constexpr int32_t kRecordBytes = 6;
    // Source blocks kept locked while a block is applied.
    static constexpr int32_t kCacheAccessCount = 5;
    // Tile-map byte of a tile not yet produced.
    static constexpr uint8_t kTileNotProduced = 255;
    // The manager's iteration failures.
    static constexpr int16_t kErrIteration = -2;
    static constexpr int16_t kErrNoBlock = -997;
    static constexpr int16_t kErrBadHeader = -998;
    static constexpr int16_t kErrNoRecords = -999;

    // One source of a packed record.
    struct _QANZPIXELCOPY_SRC {
        int16_t x;
        int16_t y;
        int16_t weight;
    };

    // A packed record head; its n sources follow it in the buffer.
    struct _QANZPIXELCOPY_PACK {
        int16_t x;
        int16_t y;
        int16_t n;

        const _QANZPIXELCOPY_SRC* GetSources() const { return reinterpret_cast<const _QANZPIXELCOPY_SRC*>(this + 1); }
    };
    static_assert(sizeof(_QANZPIXELCOPY_SRC) == 6 && sizeof(_QANZPIXELCOPY_PACK) == 6);

    // The packed buffer: a growable byte buffer that containers can share.
    class QanZPixelCopyFastAccessElm : public QanZBufferRealloc<uint8_t>, public QanZObjContents {
    public:
        QanZPixelCopyFastAccessElm() = default;
        ~QanZPixelCopyFastAccessElm() override = default;

        // Resizes this buffer to the source's byte count (keeping its own-flag)
        // and copies the bytes; nothing for the same object. 0, or kErrNoMemory.
        int16_t CopyFrom(const QanZPixelCopyFastAccessElm& source);
    };

    // The index table: one signed 32-bit entry per block, -1 or the byte offset
    // of the block in the packed buffer.
    class QanZPixelCopyAccessTableElm : public QanZBufferINT32S, public QanZObjContents {
    public:
        QanZPixelCopyAccessTableElm() = default;
        ~QanZPixelCopyAccessTableElm() override = default;

        // The entry at index; -2 outside the table.
        int32_t GetAt(int32_t index) const
        {
            return index >= 0 && index < m_Count && m_Data ? m_Data[index] : -2;
        }
    };

    // One destination block handed in by the retouch tools: 12-byte pixel
    // entries {int16 x, int16 y, address of the pixel's source list} in the byte
    // buffer, then the block's rectangle. The source lists stay the caller's.
    class QanZPixelCopyInterface : public QanZPixelCopyFastAccessElm, public QanZListElement {
    public:
        using SourceList = QanZListTemplate<_QANZPIXELCOPY_SRC>;
        static constexpr int32_t kEntryBytes = 12;

        QanZPixelCopyInterface() = default;
        explicit QanZPixelCopyInterface(const QanZRect& rect) : m_Rect(rect) {}
        ~QanZPixelCopyInterface() override = default;

        // Appends an entry; 0, or kErrNoMemory.
        int16_t AddPixel(int16_t x, int16_t y, SourceList* sources);
        int32_t GetEntryCount() const { return GetValidCount() / kEntryBytes; }
        // Entry index: its position and source list (null outside the entries).
        SourceList* GetEntry(int32_t index, int16_t* x, int16_t* y) const;

        QanZRect m_Rect;
    };

    using BlockHolder = QanZObjContainer<QanZPixelCopyFastAccessElm>;
    using TableHolder = QanZObjContainer<QanZPixelCopyAccessTableElm>;
    using InterfaceList = QanZListPtr<QanZPixelCopyInterface>;

    // One pixel-copy data set in packed form.
    class QanZPixelCopyFastAccess : public QanZObjContents {
    public:
        using Holder = QanZObjContainer<QanZPixelCopyFastAccess>;

        explicit QanZPixelCopyFastAccess(bool patch = false) : m_bPatch(patch) {}
        // Shares the other set's buffers and copies its numbers, key, changed
        // rectangle and patch flag; the changed rectangle's reference key starts
        // empty. patch other than -1 sets the patch flag to (patch == 1).
        QanZPixelCopyFastAccess(const QanZPixelCopyFastAccess& other, int32_t patch = -1);
        QanZPixelCopyFastAccess& operator=(const QanZPixelCopyFastAccess&) = delete;
        // Releases both holders; the buffers go with their last holder.
        ~QanZPixelCopyFastAccess() override = default;

        // --- Buffers --------------------------------------------------------------
        // A packed buffer of size bytes, made afresh when the set has none or
        // shares it (earlier contents are not kept); null when it cannot be had.
        uint8_t* AllocateBlock(int32_t size);
        // A new index table of entries entries, all -1, put into the holder; its
        // entries, or null when it cannot be made.
        static int32_t* CreateAccessTable(TableHolder* holder, int32_t entries, bool owned);
        // Installs a table built for the packed buffer: grid size (columns in the
        // low 32 bits, rows in the high), the table (this set takes a share and the
        // given holder is emptied), block count, key and lowest block (column low,
        // row high). The remembered changed rectangle no longer applies. 0.
        int16_t SetAccessData(uint64_t gridSize, TableHolder* table, int32_t groupCount, const QanZCacheManKey& key,
                              uint64_t lowestCell);
        // Copies the other set (deep: new copies of its buffers, else shares them)
        // with its numbers, key, patch flag and changed rectangle, then scales it
        // down by scale when that is 2 or more. 0, or ScaleDown's result, or
        // kErrNoMemory for a failed deep copy.
        int16_t CopyFrom(const QanZPixelCopyFastAccess& other, int32_t scale, QanZProgress* progress, bool deep);

        QanZPixelCopyFastAccessElm* GetBlock() const { return m_packed.Get(); }
        QanZPixelCopyAccessTableElm* GetAccessTable() const { return m_index.Get(); }
        // Bytes of the packed buffer, 0 without one.
        int32_t GetPackedSize() const;
        // The address of a byte offset of the packed buffer; null for a negative
        // offset, no buffer or an offset beyond it.
        const uint8_t* GetBlockAddress(int32_t offset) const;
        // The offset of block (column, row), -1 when the set has none there.
        int32_t GetBlockOffset(int32_t column, int32_t row) const;
        // Whether the set has anything to apply or write: a patch, or a grid,
        // blocks, records, a packed buffer and a table.
        bool HasData() const;
        // Structural check of the packed buffer and the table as read from
        // outside: every table entry -1 or a block that lies wholly in the buffer
        // and whose records exactly fill it, record counts not below the records
        // held, keys matching the records and the grid inside the table. 0 or -1.
        int16_t Verify() const;

        // --- Building and changing --------------------------------------------------
        // Packs a block-grouped element list into this set; elements without
        // sources open their block but write nothing. -1 for a missing element, a
        // block that comes again after another, or a value that does not fit the
        // 16-bit fields (positions 0..32767, source values and counts within
        // int16); 1 when the progress object cancels; the set is unchanged then.
        // Scaled down by scale when that is 2 or more.
        int16_t Build(QanZPixelCopyElmList* list, int32_t scale, QanZProgress* progress, bool patch);
        // Each listed block replaces the block at its position, or removes it when
        // it has no entries. The listed blocks must come in row-major order of
        // their positions, each once; -1 otherwise, with the set unchanged.
        int16_t MergeBlocks(InterfaceList* blocks);
        // Rebuilds the set for an image reduced by factor: per reduced pixel the
        // first record in block order wins, sources divided by the factor, equal
        // neighbouring sources merged (weights saturated to 16 bits). -1 for a
        // factor below 2 or a failed allocation, 1 when cancelled; the set is
        // unchanged then.
        int16_t ScaleDown(int32_t factor, QanZProgress* progress);
        // Applies other onto this set: a full set replaces it (sharing buffers); a
        // patch replaces the blocks it lists and removes those it erases. 0, or -1
        // (this set unchanged).
        int16_t ApplyPatch(const QanZPixelCopyFastAccess* other);
        // A new patch that turns base into this set (blocks compared byte for
        // byte), or null for no base, different patch flags or no memory.
        QanZPixelCopyFastAccess* MakePatch(const QanZPixelCopyFastAccess* base) const;
        // A new deep copy without the changed rectangle, or null.
        QanZPixelCopyFastAccess* Clone() const;
        // The same set without blocks of 16 bytes or less (sharing the buffers when
        // it has none); null without memory.
        QanZPixelCopyFastAccess* CloneWithoutEmptyBlocks() const;

        // --- Text form ("PIXELCOPYDATA") ------------------------------------------------
        // Reads the text form and builds the set from it with scale. 0, 1
        // (cancelled) or -1 (the set unchanged).
        int16_t ReadText(QanZStorage* storage, int32_t scale, QanZProgress* progress);
        // Parses the text form into list. 0, or -1 for malformed text: a byte other
        // than a digit, ',', ' ' or a line end, an empty or too large value, a line
        // of the wrong shape for its place, counts that do not match the lines that
        // follow, or text that does not end with a line end. continueFlag is set
        // false when reading stopped on an error; patch receives the header's flag.
        static int16_t ParseText(QanZStorage* storage, QanZPixelCopyElmList* list, bool* continueFlag, bool* patch);
        // Writes the text form. -1 without a storage or when the set is neither a
        // patch nor holds a block; 1 when the progress object cancels; else 0 or
        // the first storage code.
        int16_t WriteText(QanZStorage* storage, QanZProgress* progress) const;

        // --- Comparison ---------------------------------------------------------------------
        // 0 when both sets have the same key, patch flag and packed bytes; -1
        // otherwise.
        int16_t Compare(const QanZPixelCopyFastAccess& other) const;
        // The pixel rectangle that changes between this set and other: without
        // other, the set's grid from its first block; the remembered changed
        // rectangle when it refers to the other set; else the bounding rectangle
        // of the blocks that differ (all zero when none). Returns out.
        QanZRect* GetChangedRect(QanZRect* out, const QanZPixelCopyFastAccess* other) const;

        // --- Operations on parameter containers -----------------------------------------
        // Whether two holders hold different sets: both empty no, one empty yes,
        // else Compare's answer.
        static bool IsDifferent(const Holder& a, const Holder& b);
        // Turns self's set into a patch against base's set when that is smaller.
        // 0, or -1 when the patch cannot be made.
        static int16_t MakeDifference(Holder* self, Holder* base);
        // Gives self a deep copy of its set. 0, or kErrNoMemory.
        static int16_t MakeUnique(Holder* self);
        // Adds other's set to self's: none releases self's set; into an empty
        // self a full copy without erase markers; else other is applied onto a
        // copy of self's set. 0, or ApplyPatch's failure.
        static int16_t Add(Holder* self, Holder* other);

        BlockHolder m_packed;
        TableHolder m_index;
        int32_t m_nBlockCols = 0;
        int32_t m_nBlockRows = 0;
        int32_t m_nFirstBlockCol = 0;
        int32_t m_nFirstBlockRow = 0;
        // Blocks in the packed buffer.
        int32_t m_nBlocks = 0;
        // Sum of the record-count fields of all blocks.
        int32_t m_nRecords = 0;
        QanZCacheManKey m_key;
        QanZRect m_rcChanged;
        QanZCacheManKey m_keyChangedRef;
        bool m_bPatch = false;

    private:
        friend class QanZPixelCopyMgr;
        struct Packed;
        // Build with the choice of writing records without sources (the
        // manager's preparation from an element list keeps them).
        int16_t BuildPacked(QanZPixelCopyElmList* list, QanZProgress* progress, bool patch, bool keepEmptyRecords);
        // Empties the set: no buffers, grid, counts or key.
        void MakeEmpty();
        // Takes over a newly built packed buffer, table and numbers.
        void Install(Packed& packed);
    };

    using ParamHolder = QanZPixelCopyFastAccess::Holder;

    // The source tiles one destination block reads, as (column, row), no
    // repeats, in first-use order.
    class QanZPixelCopySrcBlock : public QanZListTemplate<QanZPoint> {
    public:
        explicit QanZPixelCopySrcBlock(int32_t blockIndex = -1) : m_nBlockIndex(blockIndex) {}
        QanZPixelCopySrcBlock(const QanZPixelCopySrcBlock& other);
        ~QanZPixelCopySrcBlock() override = default;

        // The tile at index, read under the block's lock; null outside the list.
        QanZPoint* GetAtLocked(int32_t index);
        // Appends the tile unless the list holds it already.
        void AddTile(const QanZPoint& tile);

        int32_t m_nBlockIndex;
        QanZSemaphoreX m_SrcLock;
    };

    // A block accessor over the source image with the tile it was last given.
    class QanZPixelCopyCacheAccess : public QanZBSBlockAccess {
    public:
        QanZPixelCopyCacheAccess() = default;
        // Releases the held block and points the accessor at image (null: none).
        void Reset(QanZTccb* image);

        int32_t m_nTile = -1;
    };

    QanZPixelCopyMgr() = default;
    ~QanZPixelCopyMgr() override;
    QanZPixelCopyMgr(const QanZPixelCopyMgr&) = delete;
    QanZPixelCopyMgr& operator=(const QanZPixelCopyMgr&) = delete;

    // --- Inputs --------------------------------------------------------------------
    // The data set (and the given data set) take param's set; 0.
    int16_t SetParam(const ParamHolder& param, int32_t scale);
    // The element list replaces the data set as input; 0.
    int16_t SetElmList(QanZObjContainer<QanZPixelCopyElmList> list, int32_t scale);
    // A container holding the data set as it was handed in.
    ParamHolder GetParam() const { return m_GivenParam; }
    // Holds an empty duplicate of image for the source tiles and sets up the
    // cache accessors. The duplicate stays while the same image is given again;
    // another image replaces it and marks every tile not produced. 0, or -1 when
    // no duplicate is held afterwards.
    int16_t SetSourceImage(QanZTccb* image);

    // --- Preparation ---------------------------------------------------------------
    // From the element list when one is held (packed first unless the scale is
    // 1), else from the data set. 0, -1 or 1 (cancelled).
    int16_t Prepare(QanZProgress* progress);
    int16_t PrepareFromElmList(QanZProgress* progress);
    int16_t PrepareFromParam(QanZProgress* progress);

    // --- Block and tile grid ---------------------------------------------------------
    // column + columns x row, or -1 outside the grid.
    int32_t GetCellIndex(int32_t column, int32_t row) const;
    static QanZPoint ToCell(int32_t x, int32_t y) { return QanZPoint(x / kCellWidth, y / kCellHeight); }
    static QanZRect GetCellRect(int32_t column, int32_t row)
    {
        return QanZRect(kCellWidth * column, kCellHeight * row, kCellWidth * (column + 1), kCellHeight * (row + 1));
    }
    // The source tiles of a block index; null outside the table or for a block
    // without records.
    QanZPixelCopySrcBlock* GetCellElements(int32_t index) const;
    // Whether source tile (column, row) has been produced.
    bool HasSource(int32_t column, int32_t row) const;
    // Marks tile (column, row) produced: 0, or -1 when it was already or lies
    // outside the map.
    int16_t EnableCell(int32_t column, int32_t row);

    // --- Applying one block -------------------------------------------------------------
    // Starts the walk of block index (count receives its record count). -2 when
    // a block is being walked, -1 outside the table or without a source image,
    // -997 no block there, -998 a block that does not lie in the buffer, -999 no
    // records; no block is left in progress after a failure.
    int16_t BeginElement(int32_t element, int32_t* count);
    // The next record of the block being walked; null when none is, when no
    // records are left or when the record would reach past the block.
    const _QANZPIXELCOPY_PACK* NextRecord();
    // Ends the walk and empties the cache accessors: 0, or -2 without a walk.
    int16_t EndElement();
    // Copies the source image's pixel at (x, y) into out through the cache
    // accessors. -1 when its tile lies outside the map or has not been produced,
    // or the block cannot be locked.
    int16_t GetSourcePixel(int16_t x, int16_t y, void* out);
    // Points every accessor at the source image, holding no block: 0, or -1
    // without a source image.
    int16_t ResetSlots();
    // Releases every accessor's block; they hold nothing afterwards. 0.
    int16_t ClearSlots();
    static int16_t GetIterationError() { return kErrIteration; }

    // --- State -------------------------------------------------------------------------
    int32_t m_nPrepared = 0;
    QanZPixelCopyFastAccess m_Work;
    int32_t m_nBlockCols = 0;
    int32_t m_nBlockRows = 0;
    TableHolder m_Index;
    int32_t m_nCurrentBlock = -1;
    int32_t m_nCurrentPos = -1;
    int32_t m_nRecordsLeft = -1;
    int32_t m_nCurrentEnd = -1; // end offset of the block being walked
    QanZListTemplate<QanZPixelCopySrcBlock> m_SrcBlocks;
    QanZBuffer<QanZPixelCopySrcBlock*> m_SrcBlockTable;
    QanZObjContainer<QanZTccb> m_SourceImage;
    QanZBufferINT8U m_TileMap;
    int32_t m_nTileCols = 0;
    int32_t m_nTileRows = 0;
    QanZBuffer<QanZPixelCopyCacheAccess> m_CacheAccess;
    QanZBuffer<QanZPixelCopyCacheAccess*> m_AccessOrder;
    QanZObjContainer<QanZPixelCopyElmList> m_ElmList;
    ParamHolder m_Param;
    ParamHolder m_GivenParam;
    int32_t m_nScale = -1;

private:
    // The tables after the working set was made with result; the state of a
    // failed or cancelled preparation.
    int16_t FinishPreparation(int16_t result);
    // Tile map and source blocks of the working set; 0 or -1.
    int16_t MakeSourceTables();
    int16_t BuildSrcBlockTable();
    void ResetIteration();
    // Every tile map byte that names an accessor back to 0.
    void ForgetAccessorTiles();
    // The image the source duplicate was made from, to know when it changes.
    QanZTccb* m_pSourceOrigin = nullptr;
    int32_t m_nSourceOriginId = -1;
};

// The pixel-copy data of a develop-parameter set.
using QanZPixelCopyParam = QanZPixelCopyMgr::QanZPixelCopyFastAccess;
