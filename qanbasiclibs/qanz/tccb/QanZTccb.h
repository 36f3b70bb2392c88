#pragma once
// The image container (TCCB): an unbounded plane of pixels of a fixed size in
// bytes, cut into blocks of a power-of-two width. The blocks are numbered blocks
// of the owning section's paged store; the TCCB holds only a table of their
// numbers, its geometry and its bookkeeping, and pixels are reached by locking one
// block at a time. Copies share blocks through the store's reference counts until
// one side writes (copy on write). Positions never written read as the fill block;
// the image rectangle is the extent of everything written.
//
// The container does not interpret pixels. By convention pixels of 8 and 16 bits
// per channel lie as blue, green, red, then alpha.
//
// Lock order: TCCB lock, then section lock, then the store's lock. Pixel bytes
// are touched between a block lock and its unlock without the TCCB lock, so that
// threads can work on different blocks of one TCCB at once.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZList.h"
#include "qanbasiclibs/qanz/core/QanZObjContents.h"
#include "qanbasiclibs/qanz/core/QanZRect.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qanz/core/QanZString.h"

class QanZMemVirtual;
class QanZTccb;
class QanZTccbSection;
class QanZTccbSequential;
class QanZFileFormat;
class QanZLookUpTable;
class QanZTccbBlockPosMap;
class QanZProgress;
class QanZTccbConvertParam;
class QanZPenSegment;
class QanZDecolor;

// The record through which one block is locked. Callers own it (often in arrays).
struct QanZTccbPixelBlock {
    int32_t m_Block = -1;       // store block number while locked, -1 when not locked
    uint8_t* m_pData = nullptr; // block width x block height x pixel size bytes, row-major
    int32_t m_Column = 0;       // block column
    int32_t m_Row = 0;          // block row
    bool m_ForWriting = false;  // set by LockBlock, cleared by LockBlockRead
    bool m_FromFill = false;    // the position had no block of its own: a copy of the fill block
};

// One row of the block table: the block numbers of columns m_FirstColumn onwards.
struct QanZTccbBlockRow {
    int32_t m_FirstColumn = 0;
    std::vector<int32_t> m_Blocks; // -1: no block of its own

    int32_t GetColumnCount() const { return static_cast<int32_t>(m_Blocks.size()); }
};

// Sparse two-level table of block numbers. It grows on demand and never shrinks;
// a position outside it, or an entry of -1, has no block of its own.
class QanZTccbBlock {
public:
    QanZTccbBlock() = default;
    QanZTccbBlock(const QanZTccbBlock&) = delete;
    QanZTccbBlock& operator=(const QanZTccbBlock&) = delete;

    // The entry at (column, row), -1 when there is none.
    int32_t GetBlock(int32_t column, int32_t row) const;
    // Stores the entry, growing the table to cover it: 0, or kErrNoMemory when it
    // cannot grow (the table is unchanged then).
    int16_t SetBlock(int32_t column, int32_t row, int32_t block);
    // Copies the source's table into this empty one, adding one store reference
    // per block: 0 or the store's code (the rows copied so far stay). Throws
    // std::bad_alloc when the table cannot be allocated.
    int16_t Dup(QanZMemVirtual* store, const QanZTccbBlock& source);
    // The same for the rows and columns inside a block rectangle.
    int16_t Dup(QanZMemVirtual* store, const QanZTccbBlock& source, const QanZRect& blockRect);
    // Drops every row (no store references are touched).
    void ClearTable();

    int32_t GetFirstRow() const { return m_FirstRow; }
    int32_t GetRowCount() const { return static_cast<int32_t>(m_Rows.size()); }
    // Row index 0..GetRowCount()-1, i.e. block row GetFirstRow() + index.
    const QanZTccbBlockRow& GetRowAt(int32_t index) const { return m_Rows[static_cast<size_t>(index)]; }

    int32_t m_FirstRow = 0;
    std::vector<QanZTccbBlockRow> m_Rows;
};

class QanZTccb : public QanZListElement, public QanZTccbBlock, public QanZObjContents {
public:
    // Pixel sizes in bytes of the engine's pixel layouts.
    static constexpr int32_t kPixelBytes8 = 1;      // one 8-bit channel
    static constexpr int32_t kPixelBytes16 = 2;     // one 16-bit channel
    static constexpr int32_t kPixelBytesBGR24 = 3;  // blue, green, red, 8 bits each
    static constexpr int32_t kPixelBytesBGRA32 = 4; // blue, green, red, alpha, 8 bits each
    static constexpr int32_t kPixelBytesBGR48 = 6;  // three 16-bit words
    static constexpr int32_t kPixelBytesBGRA64 = 8; // four 16-bit words
    // Block coordinates that name the fill block itself (read only).
    static constexpr int32_t kFillBlockCoordinate = INT32_MIN;
    // Image rectangle of a created TCCB that holds nothing yet (right < left).
    static constexpr int32_t kEmptyRectLow = INT32_MAX;
    static constexpr int32_t kEmptyRectHigh = INT32_MIN;

    // Asked by the section to give memory back; 0 refuses.
    using ReleaseCallback = int32_t (*)(void* userData, QanZTccb* tccb);

    // Constructed by its section (QanZTccbSection::NewTccb): empty table, no fill
    // block, image rectangle (0, 0, 0, 0), the next id, empty name.
    QanZTccb(QanZTccbSection* section, int32_t flags, const char* label);
    // Frees every block of the table and the fill block in the store, when the
    // section still has one.
    ~QanZTccb() override;
    QanZTccb(const QanZTccb&) = delete;
    QanZTccb& operator=(const QanZTccb&) = delete;

    // Deletes the TCCB through its section and answers false, so that the generic
    // release path does not delete it again.
    bool Release() override;

    // --- Creation and copies -----------------------------------------------------
    // Geometry from the section's block size B and pixel size P (1 <= P <= B) and
    // a fill block: sharedFillBlock with one more reference, or (-1) a new block
    // filled with the pattern repeated from its first byte (zeros without one).
    // kErrTccbPixelSize for a pixel size outside 1..B; -1 without a store or when
    // the TCCB was made usable already; else a store code.
    int16_t Create(int32_t pixelSize, const void* pattern, int32_t patternLength, int32_t sharedFillBlock = -1);
    // Makes this fresh TCCB a copy of the source sharing its blocks: 0, a store
    // code, or -1 after an exception.
    int16_t Dup(QanZTccb* source);
    // A copy of the source's blocks that the rectangle touches; the image
    // rectangle is the source's cut to rect. clearOutside: pixels of the copied
    // edge blocks outside rect read the fill value.
    int16_t Dup(QanZTccb* source, const QanZRect& rect, bool clearOutside);
    // A full copy made by the section, inserted at position (-1: the end), named
    // "<name>-Dup" when this TCCB has a name; flags not positive or no label: this
    // TCCB's. Null on failure.
    QanZTccb* Dup(int32_t position = -1, int32_t flags = 0, const char* label = nullptr);
    // An empty TCCB of the same pixel size, geometry and fill block, named
    // "<name>-Cct" likewise. Null on failure.
    QanZTccb* DupCct(int32_t position = -1, int32_t flags = 0, const char* label = nullptr);
    // Deletes this TCCB through its section; the section's code (-1 without one).
    int16_t DeleteSelf();

    // --- Blocks ------------------------------------------------------------------
    // Locks the block at (column, row) for writing. A position without a block of
    // its own gets a private copy of the fill block (m_FromFill). The page is
    // always filled with the block's content, also with noLoad (which says that the
    // caller means to overwrite the whole block), so that a writer that stops
    // early never commits undefined bytes. -1 at the fill block's own coordinates,
    // kErrTccbNoMemory when the store gives no memory, else a store code.
    int16_t LockBlock(QanZTccbPixelBlock* record, int32_t column, int32_t row, bool noLoad);
    // Locks the block for reading; (kFillBlockCoordinate, kFillBlockCoordinate)
    // and positions without a block of their own read the fill block. 0 or
    // kErrTccbNoMemory.
    int16_t LockBlockRead(QanZTccbPixelBlock* record, int32_t column, int32_t row);
    // Ends a lock. A modified write lock of a shared block or of the fill block
    // puts the new block number into the table. kErrTccbNotLocked when the record
    // holds no locked block; a failed write-back leaves the position unchanged.
    int16_t UnlockBlock(QanZTccbPixelBlock* record, bool modified);
    // The block number at (column, row), or the fill block's when there is none.
    int32_t GetBlockId(int32_t column, int32_t row);
    // Block rectangle covering a pixel rectangle.
    QanZRect GetBlockRect(const QanZRect& rect) const;
    // Block rectangle of the blocks wholly inside a pixel rectangle.
    QanZRect GetInnerBlockRect(const QanZRect& rect) const;
    // Block coordinate of a pixel coordinate (floor quotient).
    int32_t GetBlockColumn(int32_t x) const;
    int32_t GetBlockRow(int32_t y) const;

    // --- Pixels and rectangles -----------------------------------------------------
    // Writes one pixel (pixel-size bytes): bytes are compared first, so that an
    // unchanged pixel leaves the block unmodified; the image rectangle widens in
    // any case.
    int16_t PutPixel(int32_t x, int32_t y, const void* pixel);
    int16_t GetPixel(int32_t x, int32_t y, void* pixel);
    // PutPixel / GetPixel for each point, the pixel pointer advancing by the pixel
    // size; 0 (single results are not collected).
    int16_t PutPixels(const QanZPoint* points, int32_t count, const void* pixels);
    int16_t GetPixels(const QanZPoint* points, int32_t count, void* pixels);
    // Copies bufferRect of a caller's plane of bufferWidth x bufferHeight 4-byte
    // pixels (rows contiguous) to tccbRect. kErrTccbRectSize when the rectangles
    // differ in size, kErrTccbPixelSize unless the pixel size is 4.
    int16_t WriteRect(const QanZRect& tccbRect, const QanZRect& bufferRect, const void* buffer, int32_t bufferWidth,
                      int32_t bufferHeight);
    // Copies tccbRect into bufferRect of the caller's plane; 4- and 8-byte pixels.
    int16_t ReadRect(const QanZRect& tccbRect, const QanZRect& bufferRect, void* buffer, int32_t bufferWidth,
                     int32_t bufferHeight);
    // Converts rect of a source of 8-byte pixels into the same place of a
    // destination of 4-byte pixels, row by row through the parameter; out receives
    // rect. -1 unless the pixel sizes fit and rect is not empty; -10409 when a row
    // reader or writer cannot be opened. Defined with the depth conversion
    // (qanz/math/QanZTccbConvert).
    static int16_t Convert64to32(QanZTccb* destination, QanZTccb* source, const QanZRect& rect,
                                 const QanZTccbConvertParam* param, QanZRect* out);
    // Fills rect (nothing for an empty one) with the pixel value through a row
    // writer: 0, -1 without a row buffer or writer, else the writer's code.
    int16_t FillRect(const QanZRect& rect, const void* pixel);
    // A copy of the blocks that rect touches, appended to the section at
    // position (-1: the end) and named "<name>-DupRct". Null on failure.
    QanZTccb* DupRct(const QanZRect& rect, int32_t position = -1, int32_t flags = 0, const char* label = nullptr);

    // --- Pen dabs and palette reduction -----------------------------------------------
    // Paints one round-capped stretch of a stroke into 4- or 8-byte pixels: the
    // pixels around (x, y) within half the width of the segment, anti-aliased by
    // their covered area, blended by the colour's opacity (byte or word 3).
    // Pixels of the previous dab's square (previous centre given) are skipped;
    // a width below 1 paints nothing. 0 or the first lock or unlock code.
    int16_t PaintPenDab(int32_t x, int32_t y, QanZPenSegment& segment, const void* colour, double width,
                        const QanZPoint* previous);
    // Callbacks of the palette passes: stage 0 histogram, 1 scan, 2 mapping.
    using DecolorProgress = void (*)(int32_t stage, int32_t percent);
    using DecolorProgress2 = int32_t (*)(int32_t stage, int32_t percent);
    // The quantiser's histogram and palette passes over (x, y, width, height)
    // of this TCCB's image (width or height negative or past the image: to its
    // edge). -10806 for a channel count other than 3 or 4, -10807 for a start
    // outside the image; else the quantiser's result. One pass at a time in
    // the process.
    int16_t DecolorScanHist(QanZDecolor* decolor, DecolorProgress progress, int32_t value, int32_t x, int32_t y,
                            int32_t width, int32_t height, int32_t channels);
    int16_t DecolorScan(QanZDecolor* decolor, DecolorProgress progress, int32_t value, int32_t x, int32_t y,
                        int32_t width, int32_t height, int32_t channels);
    // Maps the source's area to palette indexes written into this 1-byte TCCB at
    // (destX, destY); -10807 also when that area does not fit this image.
    int16_t Decolor(QanZDecolor* decolor, QanZTccb* source, DecolorProgress progress, int32_t channels, int32_t value,
                    int32_t x, int32_t y, int32_t width, int32_t height, int32_t value2, int32_t destX, int32_t destY);
    // The same with a progress callback whose negative answer aborts the pass;
    // transparent: pixels of alpha 0 (4 channels) read as transparent.
    int16_t DecolorScanHist2(QanZDecolor* decolor, DecolorProgress2 progress, int32_t value, int32_t x, int32_t y,
                             int32_t width, int32_t height, int32_t channels, bool transparent);
    int16_t DecolorScan2(QanZDecolor* decolor, DecolorProgress2 progress, int32_t value, int32_t x, int32_t y,
                         int32_t width, int32_t height, int32_t channels, bool transparent);
    int16_t Decolor2(QanZDecolor* decolor, QanZTccb* source, DecolorProgress2 progress, int32_t channels,
                     int32_t value, int32_t x, int32_t y, int32_t width, int32_t height, int32_t value2, int32_t destX,
                     int32_t destY, bool transparent);

    // Widen the image rectangle (the point form by the one pixel).
    void ExtendImageRect(const QanZRect& rect);
    void ExtendImageRect(int32_t x, int32_t y);
    void ExtendImageRect(int32_t left, int32_t top, int32_t right, int32_t bottom);

    // --- Rows, reservation, optimisation, clean marks ---------------------------------
    // A row reader or writer over rect (null for an empty rectangle); a writer
    // first reserves memory for the rectangle. Defined with the row access.
    QanZTccbSequential* OpenSequential(const QanZRect& rect, bool write, uint8_t optimizeMode, bool compare,
                                       int32_t writeOperation, const void* pattern, QanZLookUpTable* converter);
    // Deletes the row object (a writer flushes and optimises first); 0. Defined
    // with the row access.
    int16_t CloseSequential(QanZTccbSequential* sequential);
    // Under the TCCB lock, QanZTccbSection::ReserveForRect.
    int16_t PrepareWrite(const QanZRect& rect, int32_t pixelSize);
    // Under the TCCB lock, QanZTccbSection::ReserveBlocks.
    int16_t ReserveBlocks(int64_t blockCount);
    // Under the TCCB lock, shares equal blocks of the rectangle. Defined with the
    // block deduplication.
    int16_t OptimizeRect(const QanZRect& rect, bool includeSpilled, QanZProgress* progress);
    // Under the TCCB's lock, writes this TCCB as a stream into the open chunk of
    // the storage (QanZTccbSection::WriteTccb).
    int16_t WriteStream(QanZFileFormat* storage, int32_t storageType, QanZProgress* progress, void* userData,
                        QanZTccbBlockPosMap* map);
    // Returns the blocks of the rectangle (null: the image rectangle) to the
    // store's not-modified state: partial, every block position it touches; else
    // only those wholly inside. 0.
    int16_t MarkBlocksClean(const QanZRect* rect, bool partial);
    // Whether byte 3 of each of width x height 4-byte pixels is 255 / 0.
    static bool IsBlockOpaque(const void* data, int32_t width, int32_t height);
    static bool IsBlockTransparent(const void* data, int32_t width, int32_t height);

    // --- Properties ------------------------------------------------------------------
    int32_t GetPixelSize() const { return m_PixelSize; }
    int32_t GetBlockWidth() const { return m_BlockWidth; }
    int32_t GetBlockHeight() const { return m_BlockHeight; }
    int32_t GetFillBlock() const { return m_FillBlock; }
    QanZTccbSection* GetSection() const { return m_pSection; }
    int32_t GetId() const { return m_Id; }
    int32_t GetFlags() const { return m_Flags; }
    // The creation label, null when none.
    const char* GetLabel() const { return m_Label ? m_Label->c_str() : nullptr; }
    // The image rectangle, or (0, 0, 0, 0) when it is empty; returns out.
    QanZRect* GetImageRect(QanZRect* out);
    // The name, null when it is empty.
    const char* GetName();
    // A non-empty text replaces the name; null or empty clears it.
    void SetName(const char* name);
    // Registers the callback the section calls to ask for memory (null: none).
    void SetReleaseCallback(ReleaseCallback callback, void* userData);

    // Geometry of a pixel size in a store of blockBytes bytes per block: false when
    // the pixel size is outside 1..blockBytes.
    static bool ComputeGeometry(int32_t blockBytes, int32_t pixelSize, int32_t* blockWidth, int32_t* blockHeight);

    QanZTccbSection* m_pSection = nullptr; // not owned
    int32_t m_PixelSize = 0;
    int32_t m_BlockWidth = 0;
    int32_t m_BlockHeight = 0;
    int32_t m_FillBlock = -1;
    QanZRect m_ImageRect;
    ReleaseCallback m_pfnRelease = nullptr;
    void* m_pReleaseUserData = nullptr;
    int32_t m_Id = 0;
    int32_t m_Flags = 0;
    std::optional<std::string> m_Label;
    QanZString m_Name;
    QanZSemaphoreX m_TccbLock; // the TCCB's own lock; every operation takes it

private:
    // Pixel origin of a block position, 64-bit: a block's origin may lie outside
    // the 32-bit range near its ends.
    int64_t BlockLeft(int32_t column) const { return static_cast<int64_t>(column) * m_BlockWidth; }
    int64_t BlockTop(int32_t row) const { return static_cast<int64_t>(row) * m_BlockHeight; }
    size_t BlockBytesUsed() const;
    // The copy operations' fill of a fresh TCCB from a source.
    QanZTccb* NamedCopy(QanZTccb* copy, const char* suffix);
    int16_t ClearOutside(const QanZRect& rect, const QanZRect& blockRect);
    int16_t CopyBlockRange(int32_t column, int32_t row, const uint8_t* fill, int32_t firstRow, int32_t rowCount,
                           int32_t firstPixel, int32_t pixelCount);
};

// Process-wide creation counter of TCCB ids.
extern std::atomic<int32_t> QanZTccbIdCounter;
