#pragma once
// A section owns a group of TCCBs that share one paged store: it creates, copies,
// lists and deletes them, forwards their block operations to the store under one
// lock, and keeps beside the store's spill files a directory file ("%s.tcs") with
// every TCCB's geometry and block table. The store itself belongs to the
// manager's memory manager (QanZTccbManager).
//
// Directory file, little-endian int32 throughout:
//   header           version 1, number of TCCBs
//   per TCCB         pixel size, block width, block height, fill block, image
//                    rectangle left, top, right, bottom, first block row, number
//                    of block rows (40 bytes)
//   per block row    first block column, number of columns, that many block
//                    numbers (-1 for none)
//
// Lock order: a TCCB's lock, then the section lock, then the store's lock, then
// the TCCB list's own lock.
#include <cstdint>
#include <string>

#include "qanbasiclibs/qanz/core/QanZList.h"
#include "qanbasiclibs/qanz/core/QanZRect.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"

class QanZFileFormat;
class QanZMemVirtual;
class QanZProgress;
class QanZTccbBlockPosMap;

class QanZTccbSection : public QanZListElement {
public:
    // Version of the directory file.
    static constexpr int32_t kDirectoryVersion = 1;
    static constexpr int32_t kDirectoryHeaderBytes = 8;
    static constexpr int32_t kDirectoryRecordBytes = 40;

    // Side data of a stored TCCB stream: the writer allocates *buffer with
    // std::malloc and sets its size; the stream writer frees it after writing.
    using StreamWriterCallback = int16_t (*)(QanZTccb* tccb, void** buffer, int64_t* size, void* userData);
    // Side data read back from a stream (freed by the reader after the call).
    using StreamReaderCallback = int16_t (*)(QanZTccb* tccb, const void* data, int64_t size, int32_t left, int32_t top,
                                             bool flag);

    // Empty list, not opened, no callbacks, statistics zero.
    explicit QanZTccbSection(QanZMemVirtual* store);
    // DeleteAll when still opened (TCCBs left otherwise are deleted too).
    ~QanZTccbSection() override;
    QanZTccbSection(const QanZTccbSection&) = delete;
    QanZTccbSection& operator=(const QanZTccbSection&) = delete;

    // --- TCCBs -------------------------------------------------------------------
    // Factory of a constructed, not yet created TCCB of this section; the system
    // layer makes its own kind. Null on failure.
    virtual QanZTccb* NewTccb(int32_t flags, const char* label);
    // A created TCCB inserted at position (-1: the end; 0: the front; beyond the
    // count: null). sharedFillBlock as QanZTccb::Create.
    QanZTccb* CreateTccb(int32_t pixelSize, const void* pattern, int32_t patternLength, int32_t position = -1,
                         int32_t flags = 0, const char* label = nullptr, int32_t sharedFillBlock = -1);
    // A full copy of source (null: the last TCCB) inserted at position; flags not
    // positive or no label: the source's flags and label. Null on failure.
    QanZTccb* DupTccb(QanZTccb* source, int32_t position = -1, int32_t flags = 0, const char* label = nullptr);
    // A copy of rect of source (QanZTccb::Dup with a rectangle).
    QanZTccb* DupTccbRect(const QanZRect& rect, QanZTccb* source, bool clear, int32_t position = -1, int32_t flags = 0,
                          const char* label = nullptr);
    // Removes and deletes the TCCB: 0, or kErrTccbNotFound.
    int16_t DeleteTccb(QanZTccb* tccb);
    // The TCCB at position (-1: the last), null when there is none.
    QanZTccb* GetTccb(int32_t position);
    int32_t GetTccbCount();
    // Asks the TCCBs with a release callback to give memory back, oldest first,
    // each once: true when all were asked, false when one refused.
    bool RequestRelease();
    int32_t CountReleaseCallbacks();

    // --- Store controls ------------------------------------------------------------
    // Up to count modified blocks written to the spill file (negative: all); the
    // number written or a negative code.
    int32_t WriteBack(int32_t count);
    // Up to count spilled blocks read back (negative: as many as there is room
    // for); the number read.
    int32_t Prefetch(int32_t count);
    // Sets the memory manager's shortage flag when fewer than blockCount blocks
    // of real memory remain beyond the modified ones; 0.
    int16_t ReserveBlocks(int64_t blockCount);
    // ReserveBlocks for width x height x pixelSize bytes.
    int16_t ReserveForRect(const QanZRect& rect, int32_t pixelSize);
    int16_t FlushFile();
    int16_t ReopenFile();
    // The store's file maintenance; -1 without store.
    int16_t MaintenanceVMFile();

    // --- Directory and lifetime -------------------------------------------------------
    // Takes the name and the directory file path + ".tcs"; opened. 0.
    int16_t Open(const char* name, const char* path);
    // Open, then reads the directory file and rebuilds its TCCBs, which take over
    // the store's block references (the store was opened with its saved blocks).
    int16_t Load(const char* name, const char* path);
    // Writes the directory file (null: the section's own) in one step: a reader
    // sees the old file or the whole new one.
    int16_t SaveDirectory(const char* fileName);
    // The directory to basePath + ".tcs" and the store's blocks under basePath.
    int16_t Save(const char* basePath);
    // The store writes every modified block, its table and flushes; then the
    // directory file. The first failure.
    int16_t Commit();
    // Commit, then every TCCB is deleted; not opened. Commit's code.
    int16_t Close();
    // Deletes every TCCB and the directory file; not opened. 0.
    int16_t DeleteAll();
    std::string GetDirectoryFileName();
    const std::string& GetName() const { return m_Name; }
    bool IsOpened() const { return m_Opened; }
    int16_t SetStreamCallbacks(StreamReaderCallback reader, StreamWriterCallback writer);
    void SetAutoMaintenance(bool on) { m_AutoMaintenance = on; }

    // --- Figures ----------------------------------------------------------------------
    // B, the store's block size in bytes (0 without store).
    int32_t GetBlockBytes();
    int32_t GetUsedBlockCount();
    int32_t GetModifiedBlockCount();
    // The memory manager's real-memory pool size and bound, in blocks.
    int32_t GetRealMemoryBlocks();
    int32_t GetRealMemoryLimit();
    // Blocks of that pool in use (by any store of the memory manager).
    int32_t GetRealMemoryUsedBlocks();
    bool HasStore();
    // Forgets the store (the manager has taken it).
    void DetachStore();
    QanZMemVirtual* GetStore() const { return m_pStore; }

    // --- Block operations of the TCCBs (the store's, under the section lock) ----------
    // New block with one reference: its number or a negative code.
    int32_t AllocBlock();
    // One more reference: the block number or a negative code.
    int32_t AddRefBlock(int32_t block);
    // One reference less; -1 without store.
    int16_t FreeBlock(int32_t block);
    // Read lock and memory; null on failure.
    uint8_t* GetBlockForRead(int32_t block);
    // Write lock and memory: the block's own when it has one holder, else a
    // private copy (its content undefined with noLoad). Null on failure.
    uint8_t* LockBlockMemory(int32_t block, bool noLoad);
    // Ends a write lock; a modified private copy becomes a new block whose number
    // replaces *block.
    int16_t WriteBackBlock(int32_t* block, void* memory, bool modified);
    // Ends a read lock.
    int16_t ReleaseBlock(int32_t block);
    // A modified block returns to the not-modified state.
    int16_t MarkBlockClean(int32_t block);
    // Whether the block is a block of the store that has references.
    bool IsBlockInUse(int32_t block);

    // Shares equal blocks of one TCCB, or between corresponding blocks of two.
    // Defined with the block deduplication.
    int16_t Optimize(QanZTccb* first, QanZTccb* second, const QanZRect* rect, bool collect, bool includeSpilled,
                     const QanZRect* target, QanZTccbBlockPosMap* map);

    // --- Streams and TCCB image files ------------------------------------------------
    // A stream is one TCCB in the open chunk of a chunked file: a 48-byte header,
    // the fill block and the pixels of the image rectangle as raw rows (type 0),
    // packed rows (1), side data and packed alpha rows (2) or packed blocks where
    // repeated blocks are referred to (3). A TCCB image file (".iif") holds the
    // image stream in chunk 1. Both directions run under the section lock.
    static constexpr int32_t kStreamVersion = 1;
    static constexpr int32_t kStreamHeaderBytes = 48;
    static constexpr uint32_t kImageChunk = 1;
    static constexpr uint32_t kThumbnailChunk = 256;

    // Writes the TCCB as a stream at the storage's position (any type other than
    // 0 to 2 is type 3). map: positions of blocks already written to this storage
    // (null: the stream's own). 0, 1 when cancelled, kErrTccbPixelSize for packed
    // rows of pixels that are not 4 bytes, else a code; a failed write leaves a
    // partial stream.
    int16_t WriteTccb(QanZTccb* tccb, QanZFileFormat* storage, int32_t storageType, QanZProgress* progress,
                      void* userData, QanZTccbBlockPosMap* map);
    // Reads a stream from the storage's position into a new TCCB inserted at
    // position; every count, size, offset and reference is checked against the
    // header and the file first. Null on any failure (no TCCB is left behind).
    QanZTccb* ReadTccb(QanZFileFormat* storage, uint8_t optimizeMode, int32_t position, int32_t flags,
                       const char* label, QanZProgress* progress, QanZTccbBlockPosMap* map);
    // The fill block raw, or packed as size and bytes. kErrTccbNoMemory when its
    // memory cannot be had.
    int16_t WriteFillBlock(QanZTccb* tccb, QanZFileFormat* storage, bool compressed);
    // Writes a TCCB image file: under a temporary name beside it, renamed over
    // the file when complete, so that a failed save keeps the old file.
    int16_t WriteTccbFile(QanZTccb* tccb, const char* fileName, int32_t storageType, QanZProgress* progress,
                          void* userData);
    // The TCCB of the file's chunk 1, or null.
    QanZTccb* ReadTccbFile(const char* fileName, uint8_t optimizeMode, int32_t position, int32_t flags,
                           const char* label, QanZProgress* progress);
    // The image rectangle of the file's chunk 1 stream: 0; QanZFileFormat::kErrRead
    // without chunk 1, kErrVersion for a stream of another version.
    int16_t GetTccbFileRect(const char* fileName, QanZRect* rect);
    // The storage type and image rectangle of the stream at the storage's
    // position, which is kept.
    int16_t ReadStreamHeader(QanZFileFormat* storage, int32_t* storageType, QanZRect* rect);
    // A stream of a 4-byte image whose data is coded already: 32 x 32 blocks, a
    // zero fill block, then the data's size, the data and an int32 0.
    int16_t WriteEncodedImage(QanZFileFormat* storage, int32_t storageType, const void* data, int64_t size,
                              int32_t width, int32_t height);

    QanZMemVirtual* m_pStore = nullptr; // owned by the manager's memory manager
    QanZListPtrMT<QanZTccb> m_Tccbs;
    bool m_Opened = false;
    std::string m_Name;
    QanZSemaphoreX m_Lock; // the section lock
    StreamReaderCallback m_pfnStreamReader = nullptr;
    StreamWriterCallback m_pfnStreamWriter = nullptr;
    std::string m_DirectoryFile;
    int32_t m_PeakUsedBlocks = 0;
    bool m_AutoMaintenance = false;

private:
    // Inserts a made TCCB at position under the lock; false (nothing inserted)
    // when the position lies beyond the count.
    bool Insert(QanZTccb* tccb, int32_t position);
    // DupTccb (no rect) and DupTccbRect in one body.
    QanZTccb* DupInto(const QanZRect* rect, bool clear, QanZTccb* source, int32_t position, int32_t flags,
                      const char* label);
    // Deletes a TCCB that is in no list.
    void Destroy(QanZTccb* tccb);
    // Deletes every TCCB of the list.
    void DeleteTccbs();
};
