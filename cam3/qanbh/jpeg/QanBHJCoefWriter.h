#pragma once
// The inverse DCT and the coefficient writers of the decoder's general path. A
// coefficient writer owns the places where the entropy decoder puts each block's
// 64 coefficients (natural order), runs the inverse DCT with the component's
// quantisation table, upsamples subsampled components and hands finished sample
// planes (32-bit, 4 x (pixel - 128)) to an image writer.
//
// Writers: the direct writer (callers bring their own blocks), the line buffer
// (one MCU row, sequential images read line by line), the whole-image buffer
// (progressive images and multi-scan sequential ones) and the shrink buffer (DC
// values only, the image at 1/8).
#include <atomic>
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "cam3/qanbh/jpeg/QanBHJFrameInfo.h"
#include "cam3/qanbh/jpeg/QanBHJImageWriter.h"
#include "cam3/qanbh/jpeg/QanBHXferTable.h"
#include "qanbasiclibs/qanz/core/QanZStDeleter.h"

// Prescaled dequantisation table and the integer inverse DCT (the separable
// Arai-Agui-Nakajima flow).
class QanBHJIDCT {
public:
    QanBHJIDCT();
    virtual ~QanBHJIDCT() = default;

    // Multiplier (r, c) = q(r, c) x f[r] x f[c] x 128, rounded; f = sqrt(2) cos(k pi / 16)
    // (1 for k = 0 and 4). Kept in 32 bits: large quantisers must not wrap.
    void SetTable(const int16_t* quantTable);
    // 8x8 samples (32-bit, 4 x (pixel - 128)) written row by row with the stride.
    static void Transform(const int32_t* table, const int16_t* block, int32_t* out, int32_t stride);
    // The same with SSE2; the multipliers must fit 16 bits.
    static void TransformSse2(const int16_t* table16, const int16_t* block, int32_t* out, int32_t stride);
    // The same with AVX2, on processors that have it; the same values.
    static void TransformAvx2(const int16_t* table16, const int16_t* block, int32_t* out, int32_t stride);
    // The AVX2 or SSE2 transform when the table allows it, else the scalar one.
    void Transform(const int16_t* block, int32_t* out, int32_t stride) const
    {
        if (m_bAvx2)
            TransformAvx2(m_Table16, block, out, stride);
        else if (m_bNarrow)
            TransformSse2(m_Table16, block, out, stride);
        else
            Transform(m_Table, block, out, stride);
    }
    // True when the processor has AVX2 and s_bUseAvx2 is set.
    static bool UseAvx2();

    // False keeps tables set from now on to the SSE2 transform on processors
    // with AVX2. For comparison tests and measurements.
    static std::atomic<bool> s_bUseAvx2;

    // Natural (row-major) order.
    int32_t m_Table[64];
    // The multipliers as 16-bit values, when every one fits (m_bNarrow).
    alignas(16) int16_t m_Table16[64];
    bool m_bNarrow = false;
    // The table was set while the AVX2 transform was chosen.
    bool m_bAvx2 = false;
};

class QanBHJCoefWriterBase {
public:
    QanBHJCoefWriterBase() = default;
    virtual ~QanBHJCoefWriterBase() = default;
    QanBHJCoefWriterBase(const QanBHJCoefWriterBase&) = delete;
    QanBHJCoefWriterBase& operator=(const QanBHJCoefWriterBase&) = delete;

    virtual void SetQuant(int32_t component, const int16_t* quantTable) = 0;
    // Block pointers of MCU m in MCU order: component 0's blocks row by row (H
    // columns, V rows of the geometry), then component 1's, and so on.
    virtual void GetMCUBlocks(const QanBHJMCUGeometry& geometry, int32_t mcu, int16_t** blocks) = 0;
    virtual void FinishMCU(const QanBHJMCUGeometry& geometry, int32_t mcu, int16_t** blocks) = 0;
    virtual void Flush() {}
    // Transforms MCUs first .. end - 1 (end -1: all) into the image writer; with
    // a key text the MCUs of a scrambled image are put back in place.
    virtual bool Deliver(const char* /*keyText*/, int32_t /*first*/, int32_t /*end*/) { return false; }
    virtual bool IsRowComplete() { return false; }
    virtual bool HasPendingLines() { return false; }

    // Most blocks one MCU can have: four components of 4 x 4 blocks.
    static constexpr int32_t kMaxMCUBlocks = 64;
};

// The direct writer: the caller's blocks, transformed as each MCU finishes.
class QanBHJCoefWriter : public QanBHJCoefWriterBase {
public:
    // Throws error 4101 when the sample planes cannot be had.
    QanBHJCoefWriter(QanBHJFrameInfo* frame, QanBHJImageWriter* imageWriter);
    ~QanBHJCoefWriter() override = default;

    void SetQuant(int32_t component, const int16_t* quantTable) override;
    // Fills the caller's block buffers with zeros.
    void GetMCUBlocks(const QanBHJMCUGeometry& geometry, int32_t mcu, int16_t** blocks) override;
    void FinishMCU(const QanBHJMCUGeometry& geometry, int32_t mcu, int16_t** blocks) override;
    // An 8x8 block of samples into an h x v larger area of the destination.
    virtual void Upsample(const int32_t* source, int32_t* destination, int32_t h, int32_t v, int32_t stride);

    QanBHJFrameInfo* m_pFrame;
    QanBHJImageWriter* m_pImageWriter;
    bool m_bSmooth = false;
    QanBHJIDCT m_IDCT[kJpegMaxComponents];

protected:
    // Transforms MCU m and hands it to the image writer (WriteRows or WriteArea).
    void TransformMCU(const QanBHJMCUGeometry& geometry, int32_t mcu, int16_t** blocks, bool rows);
    // Turns back the blocks of stored MCU m of a scrambled image, in block order,
    // by the inverse turns of the table; the table's sequence is taken from the
    // MCU's first block whatever the order of the calls.
    void UnturnBlocks(QanBHXferTable* table, const QanBHJMCUGeometry& geometry, int32_t mcu, int16_t** blocks);
    // The table of the image writer's key, made at the first use; null without a key.
    QanBHXferTable* WriterKeyTable();

    QanZStDeleter<QanBHXferTable> m_WriterKeyTable;

    // One MCU's planes of every component: 8 Hmax x 8 Vmax values each.
    QanZBufferINT32S m_Planes;
    int32_t m_PlaneSize = 0;
    // A block for MCU positions that fall outside a store (corrupt geometry).
    int16_t m_Scratch[64];
};

// Coefficients of one MCU row.
class QanBHJCoefWriteLineBuffer : public QanBHJCoefWriter {
public:
    // Throws error 4101 when the store cannot be had.
    QanBHJCoefWriteLineBuffer(QanBHJFrameInfo* frame, QanBHJImageWriter* imageWriter);
    ~QanBHJCoefWriteLineBuffer() override = default;

    // The MCU index is taken modulo the MCUs across.
    void GetMCUBlocks(const QanBHJMCUGeometry& geometry, int32_t mcu, int16_t** blocks) override;
    void FinishMCU(const QanBHJMCUGeometry& geometry, int32_t mcu, int16_t** blocks) override;
    // Transforms the row held into the image writer, then clears the store.
    void Flush() override;
    bool IsRowComplete() override { return true; }
    bool HasPendingLines() override;

    QanZBufferINT16S m_Store;
    int64_t m_ComponentOffset[kJpegMaxComponents] = {};
    int32_t m_FirstMCU = 0;
};

// Coefficients of the whole image.
class QanBHJCoefWriteBuffer : public QanBHJCoefWriter {
public:
    // Throws error 4101 when the store cannot be had.
    QanBHJCoefWriteBuffer(QanBHJFrameInfo* frame, QanBHJImageWriter* imageWriter);
    ~QanBHJCoefWriteBuffer() override = default;

    void GetMCUBlocks(const QanBHJMCUGeometry& geometry, int32_t mcu, int16_t** blocks) override;
    void FinishMCU(const QanBHJMCUGeometry&, int32_t, int16_t**) override {}
    void Flush() override { Deliver(nullptr, 0, -1); }
    bool Deliver(const char* keyText, int32_t first, int32_t end) override;

    QanZBufferINT16S m_Store;
    int64_t m_ComponentOffset[kJpegMaxComponents] = {};
};

// DC values only; Flush produces the image at 1/8 of its size.
class QanBHJCoefWriteShrinkBuffer : public QanBHJCoefWriterBase {
public:
    // Throws error 4101 when the store cannot be had.
    QanBHJCoefWriteShrinkBuffer(QanBHJFrameInfo* frame, QanBHJImageWriter* imageWriter);
    ~QanBHJCoefWriteShrinkBuffer() override = default;

    // Keeps entry 0 of the table as the component's DC quantiser.
    void SetQuant(int32_t component, const int16_t* quantTable) override;
    void GetMCUBlocks(const QanBHJMCUGeometry& geometry, int32_t mcu, int16_t** blocks) override;
    void FinishMCU(const QanBHJMCUGeometry&, int32_t, int16_t**) override {}
    void Flush() override;

    QanBHJFrameInfo* m_pFrame;
    QanBHJImageWriter* m_pImageWriter;
    // One DC value per block, plus 64 spare so that a block pointer near the end
    // stays inside the store.
    QanZBufferINT16S m_Store;
    int64_t m_ComponentOffset[kJpegMaxComponents] = {};
    int32_t m_DCQuant[kJpegMaxComponents] = {};
    int16_t m_Scratch[64];
};
