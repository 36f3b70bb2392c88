#pragma once
// The fast path of the baseline JPEG decoder. For a sequential frame whose scan
// covers every coefficient, the decoder core hands the whole scan to this
// object: it decodes the entropy-coded data with a bit reader of its own (reading
// straight from memory when the whole stream is loaded), keeps only a zone of
// low-frequency coefficients, runs a sparse inverse DCT and converts each MCU
// straight into output pixels, optionally scaled by 1/2, 1/4 or 1/8 on the way.
// The name says 4:2:2; the object serves every layout below.
//
// QanBHJYCbCrLineDecoder adds a buffer of one MCU row so that rows can be
// pulled one at a time (reduced line-by-line decoding).
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZProgress.h"
#include "qanbasiclibs/qanz/core/QanZRect.h"
#include "qanbasiclibs/qanz/core/QanZStDeleter.h"
#include "cam3/qanbh/jpeg/QanBHJCoefWriter.h"
#include "cam3/qanbh/jpeg/QanBHJCompToRGB.h"
#include "cam3/qanbh/jpeg/QanBHJFrameInfo.h"
#include "cam3/qanbh/jpeg/QanBHJHuffDTable.h"
#include "cam3/qanbh/jpeg/QanBHJReadBuffer.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"

class QanBHJYCbCr422Decoder {
public:
    // Layout codes.
    static constexpr uint32_t YCCLAYOUT_H2V1 = 0; // Y0 Y1 side by side, chroma halved across
    static constexpr uint32_t YCCLAYOUT_H1V2 = 1; // Y0 over Y1, chroma halved down
    static constexpr uint32_t YCCLAYOUT_H2V2 = 2; // Y0 Y1 over Y2 Y3, chroma halved both ways
    static constexpr uint32_t YCCLAYOUT_H1V1 = 3;
    static constexpr uint32_t YCCLAYOUT_GRAY = 10;
    static constexpr uint32_t kLayoutUnset = 0xFFFFFFFFu;

    // A colour kernel: MCU column x of MCU row r into the target; 0 or a block
    // lock's code.
    using ColourFunc = int16_t (*)(QanBHJYCbCr422Decoder* decoder, int32_t x, int32_t r);
    using BlockFunc = void (*)(QanBHJYCbCr422Decoder* decoder, int16_t* coef, int32_t component);
    using IDCTFunc = void (*)(const int32_t* table, const int16_t* coef, int16_t* out);
    using MCULoopFunc = bool (*)(QanBHJYCbCr422Decoder* decoder);

    QanBHJYCbCr422Decoder();
    // Runs Finish.
    virtual ~QanBHJYCbCr422Decoder();
    QanBHJYCbCr422Decoder(const QanBHJYCbCr422Decoder&) = delete;
    QanBHJYCbCr422Decoder& operator=(const QanBHJYCbCr422Decoder&) = delete;

    // Address of output row y of a row target (the MCU-row buffer of the line
    // decoder); null for targets without rows.
    virtual uint8_t* GetLinePointer(int32_t y);

    // Set-up for decoding the whole scan into a TCCB of 4-byte B, G, R, A pixels.
    // zone: coefficient zone 8, 6, 4, 2 or 0 (DC only); scale 1, 2, 4 or 8;
    // force lets three-component frames through whatever their colour type.
    bool PrepareImage(QanBHJReadBuffer* readBuffer, QanBHJScanHeader* scan, QanBHJFrameInfo* frame,
                      QanBHJHuffDTable* dcTables, QanBHJHuffDTable* acTables, int32_t zone, QanZTccb* bitmap,
                      int32_t scale, QanZProgress* progress, bool force);
    // Runs the MCU loop, then hands the pending marker and the position back to
    // the read buffer; false after any damaged MCU.
    bool DecodeWholeImage();
    // Releases the target (closes the row writer, unlocks the block, widens the
    // bitmap's image rectangle) and frees the lines; the written rectangle.
    QanZRect Finish();

    // --- Steps of the set-up ----------------------------------------------------------
    // Layout and MCU loop from the frame; false for frames the fast path does not serve.
    bool SelectLayout(const QanBHJFrameInfo* frame, bool force);
    // Scale 8 forces zone 0 and zone 0 scale 8; false for another zone.
    bool SelectBlockDecoder(int32_t& scale, int32_t& zone);
    bool BindComponents(const QanBHJScanHeader* scan, QanBHJFrameInfo* frame, QanBHJHuffDTable* dcTables,
                        QanBHJHuffDTable* acTables);
    bool SetGeometry(QanBHJFrameInfo* frame, int32_t scale);
    // The 24-bit row kernel for (scale, layout); at scale 8 also the DC lines.
    bool SelectDIBKernel(int32_t scale);
    // The TCCB kernel for (scale, layout); at scale 8 also the DC and pixel lines
    // and the row writer.
    bool SelectTccbKernel(int32_t scale);
    // Binds the reader (memory mode over a shared window), frame, scan and
    // progress when ok; otherwise clears the set-up. Returns ok.
    bool Attach(QanBHJReadBuffer* readBuffer, QanBHJFrameInfo* frame, QanBHJScanHeader* scan, QanZProgress* progress,
                bool ok);
    // Widens the written rectangle by the MCU at output position (x0, y0).
    void AddWrittenRect(int32_t x0, int32_t y0);

    // --- Bit reader ---------------------------------------------------------------------
    void FillBits();
    void NeedBits(int32_t n);
    uint32_t ReceiveBits(int32_t n)
    {
        if (m_BitCount < n)
            NeedBits(n);
        const uint32_t value = m_BitBuffer >> (32 - n);
        m_BitBuffer <<= n;
        m_BitCount -= n;
        return value;
    }
    void SkipBits(int32_t n)
    {
        if (m_BitCount < n)
            NeedBits(n);
        m_BitBuffer = n >= 32 ? 0 : m_BitBuffer << n;
        m_BitCount -= n;
    }
    void ResetBits();
    void HandBackMarker(int32_t code);
    int32_t ReadRestartMarker();

    // --- Block decoders, inverse DCT kernels, MCU loops ---------------------------------
    static void DecodeBlockZone8(QanBHJYCbCr422Decoder* d, int16_t* coef, int32_t component);
    static void DecodeBlockZone6(QanBHJYCbCr422Decoder* d, int16_t* coef, int32_t component);
    static void DecodeBlockZone4(QanBHJYCbCr422Decoder* d, int16_t* coef, int32_t component);
    static void DecodeBlockZone2(QanBHJYCbCr422Decoder* d, int16_t* coef, int32_t component);
    static void DecodeBlockDCOnly(QanBHJYCbCr422Decoder* d, int16_t* coef, int32_t component);
    static void InverseDCTZone2(const int32_t* table, const int16_t* coef, int16_t* out);
    static void InverseDCTZone4(const int32_t* table, const int16_t* coef, int16_t* out);
    static void InverseDCTZone6(const int32_t* table, const int16_t* coef, int16_t* out);
    static void InverseDCTZone8(const int32_t* table, const int16_t* coef, int16_t* out);
    // The zone transforms with SSE2; the multipliers must fit 16 bits.
    static void InverseDCTZone2Sse2(const int16_t* table16, const int16_t* coef, int16_t* out);
    static void InverseDCTZone4Sse2(const int16_t* table16, const int16_t* coef, int16_t* out);
    static void InverseDCTZone6Sse2(const int16_t* table16, const int16_t* coef, int16_t* out);
    static void InverseDCTZone8Sse2(const int16_t* table16, const int16_t* coef, int16_t* out);
    static bool DecodeMCUsGray(QanBHJYCbCr422Decoder* d);
    static bool DecodeMCUs2Y(QanBHJYCbCr422Decoder* d);
    static bool DecodeMCUs1Y(QanBHJYCbCr422Decoder* d);
    static bool DecodeMCUs4Y(QanBHJYCbCr422Decoder* d);

    // Decodes, transforms and converts MCU column x of MCU row r.
    void DecodeMCU(int32_t x, int32_t r);
    // Restart handling at the end of an interval that is not the end of the image.
    void HandleRestart();
    // A QanBHError caught inside an MCU: thrown on when it is a marker other than
    // RST0..RST7 or the frame has no restart interval; else the bookkeeping
    // resynchronises.
    void HandleMCUError(const QanBHError& error);
    // Restart bookkeeping: next restart end, restart counter, cycle base, MCU counter.
    void StartRun();
    // Blocks of the layout and the component of each.
    int32_t GetBlockCount() const;
    int32_t GetBlockComponent(int32_t k) const;

    // --- Members ---------------------------------------------------------------------------
    QanBHJReadBuffer* m_pReadBuffer = nullptr;
    QanBHJScanHeader* m_pScan = nullptr;
    // AC tables of components 0, 1, 2, then their DC tables.
    QanBHJHuffDTable* m_pHuffTables[6] = {};
    int32_t m_Pred[3] = {};
    uint32_t m_BitBuffer = 0;
    int32_t m_BitCount = 0;
    uint8_t m_PendingMarker = 0;
    QanZRect m_WrittenRect;
    QanZTccb* m_pBitmap = nullptr;
    QanZProgress* m_pProgress = nullptr;
    int32_t m_BlockWidth = 0;
    int32_t m_BlockHeight = 0;
    QanZStDeleter<QanZTccbPixelBlock> m_BlockAccess;
    int32_t m_LockedBlockX = -1;
    int32_t m_LockedBlockY = -1;
    uint32_t m_Layout = kLayoutUnset;
    int32_t m_OutWidth = -1;
    int32_t m_OutHeight = -1;
    // One entry per MCU of a row (scale 8).
    QanZBufferINT16S m_DCLines[6];
    // Output rows of a TCCB target at scale 8.
    QanZBufferQANZPIXEL32 m_PixelLines[2];
    QanZTccbSequential* m_pSequential = nullptr;
    int32_t m_OutputRowsWritten = 0;
    int16_t m_DCQuant[3] = {};
    // Memory mode of the bit reader.
    const uint8_t* m_pCur = nullptr;
    const uint8_t* m_pEnd = nullptr;
    bool m_InMemory = false;
    ColourFunc m_pfnColour = nullptr;
    BlockFunc m_pfnBlock = nullptr;
    IDCTFunc m_pfnIDCT = nullptr;
    // The SSE2 twin of the inverse DCT kernel, used for tables of 16-bit multipliers.
    void (*m_pfnIDCTSse2)(const int16_t* table16, const int16_t* coef, int16_t* out) = nullptr;
    MCULoopFunc m_pfnMCULoop = nullptr;
    // Natural order; one per block of the MCU in decoding order.
    int16_t m_Coef[6][64];
    // Inverse DCT output of the same blocks: 4 x (pixel - 128).
    int16_t m_Sample[6][64];
    QanBHJIDCT m_IDCT[4];
    int32_t m_RowStride = -1;
    QanBHJFrameInfo* m_pFrame = nullptr;
    int32_t m_MCUWidth = -1;
    int32_t m_MCUHeight = -1;
    int32_t m_PaddedWidth = 0;
    int32_t m_PaddedHeight = 0;
    int32_t m_Scale = 1;

    // Restart bookkeeping of a run: next restart end, restart counter, cycle
    // base, MCU counter and the MCU count.
    int32_t m_NextRestart = 0;
    int32_t m_RestartCount = 0;
    int32_t m_RestartBase = 0;
    int32_t m_MCUCounter = 0;
    int32_t m_TotalMCUs = 0;
};

// The fast decoder with a buffer of one MCU row for line-by-line output.
class QanBHJYCbCrLineDecoder : public QanBHJYCbCr422Decoder {
public:
    QanBHJYCbCrLineDecoder() = default;
    ~QanBHJYCbCrLineDecoder() override;

    // The MCU-row buffer's row y AND the row mask when the buffer exists.
    uint8_t* GetLinePointer(int32_t y) override;

    // Line-mode set-up at scale 2, 4 or 8.
    bool PrepareLines(QanBHJReadBuffer* readBuffer, QanBHJScanHeader* scan, QanBHJFrameInfo* frame,
                      QanBHJHuffDTable* dcTables, QanBHJHuffDTable* acTables, int32_t zone, int32_t scale,
                      bool force);
    // The next output line (copied to destination when given); null after the
    // last line or when its MCU row was damaged.
    uint8_t* GetLine(uint8_t* destination);

    // MCU-row routines by layout.
    static bool DecodeRow2Y(QanBHJYCbCrLineDecoder* d);
    static bool DecodeRow1Y(QanBHJYCbCrLineDecoder* d);
    static bool DecodeRow4Y(QanBHJYCbCrLineDecoder* d);
    static bool DecodeRowGray(QanBHJYCbCrLineDecoder* d);
    // Decodes the next MCU row into the buffer; false when it was damaged.
    bool DecodeRow();

    QanZBufferINT8U m_MCURowBuffer;
    int32_t m_RowMask = 0;
    int32_t m_LineSize = 0;
    bool (*m_pfnRow)(QanBHJYCbCrLineDecoder* d) = nullptr;
    int32_t m_LinesHandedOut = 0;
    int32_t m_RowsDecoded = 0;
    bool m_bNewRun = true;
    QanZStDeleter<QanBHJCompToRGB> m_ColourConverter;
};
