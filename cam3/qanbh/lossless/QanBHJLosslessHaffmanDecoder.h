#pragma once
// The entropy stream of the lossless JPEG decoder: where the compressed bytes
// come from (QanBHJReadBufferCache, blocks of 1024 bytes taken from the codec's
// read buffer), the 64-bit bit buffer with the JPEG rules (byte stuffing,
// markers) and the headerless rules (neither), the Huffman table of every
// component, the predictor and point transform of the scan, the line buffers of
// the rows being reconstructed, the restart bookkeeping and the error code.
// One stream lives for one open of the decoder; the decode loops of
// QanBHJLossLessDecoder work directly on its members.
//
// Errors never leave the bit reader: they become the stream's error code, and
// the decode loops stop at their next check of it.
#include <cstdint>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZObjContents.h"
#include "qanbasiclibs/qanz/core/QanZStDeleter.h"
#include "cam3/qanbh/jpeg/QanBHJFrameInfo.h"
#include "cam3/qanbh/jpeg/QanBHJHuffDTable.h"
#include "cam3/qanbh/jpeg/QanBHJReadBuffer.h"
#include "qanbasiclibs/qanz/pixelcopy/QanZPixelCopyMgr.h"

// Hands out the bytes of a read buffer in blocks, so that the bit reader can
// look at four bytes at once.
class QanBHJReadBufferCache : public QanZObjContents {
public:
    static constexpr int32_t kBlockSize = 1024;
    // A restart marker search gives up after this many bytes.
    static constexpr int32_t kMarkerSearchLimit = 100;

    // The area is allocated here; IsReady tells whether that worked.
    explicit QanBHJReadBufferCache(QanBHJReadBuffer* source, int32_t blockSize = kBlockSize);
    ~QanBHJReadBufferCache() override = default;
    QanBHJReadBufferCache(const QanBHJReadBufferCache&) = delete;
    QanBHJReadBufferCache& operator=(const QanBHJReadBufferCache&) = delete;

    bool IsReady() const { return m_Area.m_Data != nullptr; }
    // Reads up to a block from the source; true when bytes came. The source's
    // status is kept unless bytes came and it only says that the data ended.
    bool Fill();
    // The next byte, filling when the area is used up; -1 when nothing is left.
    int32_t NextByte() { return m_Pos < m_End ? m_Area.m_Data[m_Pos++] : FillAndGet(); }
    // Bytes left in the area (no fill).
    int32_t Remaining() const { return m_End - m_Pos; }
    const uint8_t* Current() const { return m_Area.m_Data + m_Pos; }
    void Skip(int32_t n) { m_Pos += n; }
    // The code after the next 0xFF that is neither stuffing (00) nor a fill
    // byte (FF); -1 after more than 100 bytes or at the end of the data.
    int32_t FindMarker();

    // Not owned.
    QanBHJReadBuffer* m_pSource;
    // A marker code the bit reader met and nobody has handled yet; 0 = none.
    uint8_t m_PendingMarker = 0;
    int32_t m_BlockSize;
    QanZBufferINT8U m_Area;
    int32_t m_End = 0;
    int32_t m_Pos = 0;
    // Storage result of the fills: 0, or -10605 once the data has ended.
    int16_t m_Status = 0;
    // The last fill brought nothing: the source is not asked again (a read past
    // the end costs an exception inside the read buffer).
    bool m_bExhausted = false;

private:
    int32_t FillAndGet();
};

class QanBHJLosslessHaffmanDecoder {
public:
    // Initial prediction meaning "2^(P - Pt - 1)".
    static constexpr int32_t kDefaultPrediction = 0x7FFFFFFF;
    // The bit count is not driven below this; far below zero every refill would
    // only skip bytes.
    static constexpr int32_t kMinBitCount = -1024;

    QanBHJLosslessHaffmanDecoder();
    virtual ~QanBHJLosslessHaffmanDecoder();
    QanBHJLosslessHaffmanDecoder(const QanBHJLosslessHaffmanDecoder&) = delete;
    QanBHJLosslessHaffmanDecoder& operator=(const QanBHJLosslessHaffmanDecoder&) = delete;

    // Bytes read from the storage and not consumed: what the cache and the read
    // buffer still hold.
    virtual int32_t GetBufferedCount();

    // Binds the stream: a new cache on the reader, the scan header (null for the
    // headerless modes) and the frame record; with a table array, the DC table
    // of every frame component. False for a predictor outside 1..7, a point
    // transform above 15, more than four components, a component the scan
    // leaves out or an undefined table number.
    bool Init(QanBHJReadBuffer* reader, QanBHJScanHeader* scan, QanBHJFrameInfo* frame, QanBHJHuffDTable* tables,
              const int32_t* initialPrediction);

    // n (0..32) bits of JPEG-coded data; a marker error becomes the error code
    // and zero bits are returned for the missing ones.
    uint32_t GetBits(int32_t n);
    // n (0..32) bits of headerless data; bytes past the end read as ones.
    uint32_t GetRawBits(int32_t n);
    // The restart step at a restart point (T.81 RSTm): empties the bit buffer,
    // sets the first-sample flag, forgets the previous rows and takes the next
    // marker; false when it is no restart marker (which stays pending).
    bool ProcessRestart(int64_t& mcuIndex, int64_t totalMCUs, int32_t** previousLines, bool& firstSample,
                        int32_t& restartCount, int64_t& nextRestart, int64_t& cycleBase);

    // The elements of a pixel-copy stream (the frame's height x 65536 + width of
    // them) into the accessor's compact form: a block of blockBytes bytes, one
    // group per count of the list, a grid of columns x rows cells. False, with
    // the accessor keeping whatever block it got and no access data, when the
    // data run out or do not fit the block, the grid or the group counts.
    bool DecodePixelCopyElements(QanZPixelCopyMgr::QanZPixelCopyFastAccess* access, int64_t blockBytes,
                                 int32_t columns, int32_t rows, const std::vector<int32_t>& groupCounts);

    // --- Helpers of the decode loops -----------------------------------------------
    // Refills with the JPEG rules (nothing while a marker is pending).
    void FillBits();
    // Refills with the headerless rules.
    void FillRawBits();
    // The top n (1..32) bits without consuming them.
    uint32_t PeekBits(int32_t n) const { return static_cast<uint32_t>(m_BitBuffer >> (64 - n)); }
    void DropBits(int32_t n);
    // A difference of JPEG-coded data through the combined lookup of the table.
    int32_t DecodeDifference(const QanBHJHuffDTable& table);
    // A difference of headerless data through the symbol lookup of the table.
    int32_t DecodeRawDifference(const QanBHJHuffDTable& table);
    // The storage result of the cache (0 without one).
    int16_t GetCacheStatus() const { return m_Cache.Get() ? m_Cache->m_Status : 0; }
    // The check after a sample: 0 and the end of the data go on; any other
    // storage result becomes the error code (false).
    bool CheckStorage();
    // The check before an MCU of the JPEG modes: false when the error code or
    // the storage result is set (the end of the data included), or when more
    // bits were taken than came before a marker: the coded data of the scan or
    // interval has run out, and decoding on would only read zero bits (the
    // marker becomes the error code).
    bool CanDecode();
    // Two zeroed line buffers of slots per component, no previous rows, restart
    // state and row counter reset; allocated once per stream, a later request
    // for more throws the codec's layout error.
    void PrepareLines(int32_t slots, int32_t components);
    // After a row: the decoder's line pointers take the current lines, the
    // previous lines take them too (unless a restart has just cleared them),
    // the other buffers become current and the row counter grows by rows.
    void FinishRow(int32_t components, int32_t** decoderLines, int32_t rows = 1);
    // The table of each of count components; each must have its lookups
    // (combined: the JPEG modes), else the problem "table not defined" is thrown.
    void CheckTables(int32_t count, bool combined) const;
    // 2^(P - Pt - 1) for precisions 2..16; the codec's layout error otherwise.
    int32_t FirstPrediction() const;
    int32_t GetMCUsAcross() const { return m_pFrame->m_Geometry.m_MCUsAcross; }
    int32_t GetMCURows() const { return m_pFrame->m_Geometry.m_MCURows; }

    QanZStDeleter<QanBHJReadBufferCache> m_Cache;
    // Null for the headerless modes.
    QanBHJScanHeader* m_pScan = nullptr;
    QanBHJHuffDTable* m_pTables[kJpegMaxComponents] = {};
    // Valid bits left-aligned: the next bit is bit 63.
    uint64_t m_BitBuffer = 0;
    // Below zero when more bits were consumed than there were (past a marker).
    int32_t m_BitCount = 0;
    uint8_t m_PendingMarker = 0;
    QanBHJFrameInfo* m_pFrame = nullptr;
    // Ss (1..7) and Al (0..15) of the scan.
    int32_t m_Predictor = 1;
    int32_t m_PointTransform = 0;
    // Category 16 reads 16 value bits instead of meaning 32768.
    bool m_bSixteenBitDiff = false;
    int16_t m_ErrorCode = 0;
    bool m_bLinesNotAllocated = true;
    // Restart bookkeeping; MCU indices count over the whole scan.
    int64_t m_NextRestart = -1;
    int32_t m_RestartCount = 0;
    int64_t m_CycleBase = 0;
    bool m_bFirstSample = true;
    // Two per component: current and alternate.
    QanZBufferINT32S m_Lines[2 * kJpegMaxComponents];
    int32_t* m_pCurrent[kJpegMaxComponents] = {};
    // Null: no previous row (first row of the scan or of a restart interval).
    int32_t* m_pPrevious[kJpegMaxComponents] = {};
    int32_t m_RowCounter = 0;
    // Column of the next sample (mode 17, whose rows may come in pieces).
    int32_t m_Column = 0;
    int32_t m_InitialPrediction = kDefaultPrediction;
    // Leading-zero table (modes 5 and 14) or prefix bytes (mode 17).
    QanZBufferINT8U m_Scratch;
    // Slots and components of the line buffers allocated.
    int32_t m_LineSlots = 0;
    int32_t m_LineComponents = 0;
    // Mode 17: row parity, the first two samples of the last row of each
    // parity, the last value of a single-row image, the line's length.
    int32_t m_RowParity = 0;
    int32_t m_FirstSamples[2][2] = {};
    int32_t m_LastValue = 0;
    int32_t m_LineLength = 0;
    // Mode 16: a second bit buffer filled 32 bits at a time in little-endian
    // byte order, and the code lookup built from the kept specification.
    uint64_t m_SecondBuffer = 0;
    int32_t m_SecondCount = 0;
    QanZBufferINT16U m_CodeLookup;

private:
    // Puts the low n bits of value below the valid bits; n + count <= 64.
    void PlaceBits(uint64_t value, int32_t n);
};
