#pragma once
// Pixels to quantised DCT coefficients. QanBHJCoefReader asks an image reader
// for the samples of one block of one component (16 x 16, 16 x 8 or 8 x 16 for
// a subsampled component), reduces them to 8 x 8, runs the scaled
// Arai-Agui-Nakajima forward DCT of QanBHJFDCT in 12-bit fixed point and
// quantises the result. The quantiser folds the AAN output scale (8 x s[u] x
// s[v] on samples scaled by 256) into its table and works in one of three
// arithmetic methods chosen process-wide.
#include <atomic>
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "cam3/qanbh/jpeg/QanBHJFrameInfo.h"
#include "cam3/qanbh/jpeg/QanBHJImageReader.h"

class QanBHJFDCT {
public:
    // Quantiser methods: integer multiplier truncating toward zero, integer
    // division rounding halves away from zero, floating point rounding halves up.
    static constexpr int32_t kMethodMultiply = 0;
    static constexpr int32_t kMethodDivide = 1;
    static constexpr int32_t kMethodFloat = 2;

    // Takes the process-wide method.
    QanBHJFDCT();
    virtual ~QanBHJFDCT() = default;
    QanBHJFDCT(const QanBHJFDCT&) = delete;
    QanBHJFDCT& operator=(const QanBHJFDCT&) = delete;

    // The method the engine's start-up chooses. Every encode uses it unless a
    // caller sets another: the codec takes it at its first use, so that no
    // encode runs on the truncating multiplier before the engine is started.
    static constexpr int32_t kStartupMethod = kMethodFloat;
    // The process-wide method (kStartupMethod until set).
    static void SetMethod(int32_t method);
    static int32_t GetMethod();

    // The tables of this object's method from 64 entries in natural order; false
    // when the method's table cannot be allocated.
    bool SetQuantTable(const int16_t* table);
    // The forward DCT of 64 samples in place, rows then columns.
    static void Forward(int32_t* block);
    // Quantises a transformed block into out (natural order).
    void Quantize(const int32_t* block, QANBHJCOEFBLOCK* out) const;

    // False runs the scalar transform, quantiser and downsampling instead of
    // their SSE2 or AVX2 twins (which give the same values); false in
    // s_bUseAvx2 keeps to SSE2 on processors with AVX2. For comparison tests.
    static std::atomic<bool> s_bUseVectorKernels;
    static std::atomic<bool> s_bUseAvx2;

    int32_t m_Multipliers[64] = {};
    QanZBufferINT32S m_Divisors;
    QanZBuffer<double> m_Reciprocals;
    int32_t m_Method = kStartupMethod;
};

class QanBHJCoefReader {
public:
    // Downsampling of subsampled components.
    static constexpr int32_t kDownsampleAverage = 1;
    static constexpr int32_t kDownsamplePick = 2;

    // Component i's quantiser gets the frame's quantisation table of that
    // component. Neither frame nor reader is owned.
    QanBHJCoefReader(QanBHJFrameInfo* frame, QanBHJImageReader* reader, int32_t downsampleMode);
    virtual ~QanBHJCoefReader() = default;
    QanBHJCoefReader(const QanBHJCoefReader&) = delete;
    QanBHJCoefReader& operator=(const QanBHJCoefReader&) = delete;

    // The block at (column, row) of the component, computed into out; null when
    // the component's ratios are not 1 or 2.
    virtual QANBHJCOEFBLOCK* GetBlock(QANBHJCOEFBLOCK* out, int32_t column, int32_t row, int32_t component);
    // Block k (0 .. H x V - 1) of the component in an MCU of the current geometry.
    QANBHJCOEFBLOCK* GetMCUBlock(QANBHJCOEFBLOCK* out, int32_t component, int32_t mcu, int32_t k);
    // Reduces hr*8 x vr*8 samples to 8 x 8 in place; other ratio pairs are kept.
    void Downsample(int32_t* samples, int32_t hr, int32_t vr) const;

    // Computes one block through the given reader (a worker's clone).
    QANBHJCOEFBLOCK* ComputeBlock(QanBHJImageReader* reader, QANBHJCOEFBLOCK* out, int32_t column, int32_t row,
                                  int32_t component);

    QanBHJFrameInfo* m_pFrame;
    // The frame's geometry, or a one-component scan's; set before each scan.
    const QanBHJMCUGeometry* m_pGeometry;
    QanBHJImageReader* m_pReader;
    QanBHJFDCT m_FDCT[kJpegMaxComponents];
    int32_t m_DownsampleMode;
    // False when a quantiser table could not be made.
    bool m_bTablesReady = true;
};
