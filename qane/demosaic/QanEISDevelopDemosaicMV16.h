#pragma once
// The high-precision MV16 demosaic family. Each variant is a pair of stages:
// - a preprocess stage (class id 4280) turns the Bayer sites into PF_MVP16 records:
//   the sample, first estimates of the missing colours, a flat flag, a structure
//   strength, two direction scores and the two gradients across the site;
// - a main stage (class id 4290) reads a 5 × 5 window of those records and writes
//   PF_MV1x records: the demosaiced colour and the refined side bytes.
// MV16 is the default; MV17 differs in its preprocess (a wider direction check) and
// its spread threshold; MV18 has a preprocess of its own and the MV16 main kernel;
// MV18SR is MV18 on PF_BAYER_SR input, carrying the two SR values on.
//
// The variants share their class ids, so the cache key adds a variant tag as well
// as every parameter. The main stages run on up to 4 column workers or pipelined
// over up to 128 row jobs; the preprocess stages on the calling thread. A source
// whose pattern is not a 2×2 Bayer code (0..3) fails the open.
#include <atomic>
#include <cstdint>
#include <cstdlib>

#include "qane/demosaic/QanEISDevelopDemosaicBase.h"
#include "qane/demosaic/QanEMVPixels.h"

// The variants, as mixed into the cache keys.
enum class QanEMV16Variant : int32_t { MV16 = 16, MV17 = 17, MV18 = 18, MV18SR = 1018 };

// --- Preprocess stages --------------------------------------------------------------

template <class InPixel, int32_t InFmt, class OutPixel, int32_t OutFmt>
class QanEISDevelopDemosaicMV16PreprocessBaseT : public QanEISDevelopDemosaicBaseT<InPixel, InFmt, OutPixel, OutFmt> {
public:
    static constexpr int32_t kClassId = 4280;
    // The flat threshold is kept within this range; above it the thresholds of the
    // flat tests would leave 16 bits.
    static constexpr int32_t kMinFlatThreshold = 16;
    static constexpr int32_t kMaxFlatThreshold = 65535;

    int32_t GetClassID() override { return kClassId; }
    // The source's key, then class id, variant and flat threshold; the area grows by 2.
    int16_t GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* areaKey, QanZRect* rect) override;
    // The variant's radii; -1 for a source whose pattern is not 0..3.
    int16_t StartDemosaic(int32_t* marginX, int32_t* marginY, int32_t width) override;
    int16_t EndDemosaic() override { return 0; }
    // level, raised to 16 and limited to 65535.
    virtual int16_t SetFlatThreshold(int32_t level);
    virtual QanEMV16Variant GetVariant() const = 0;

    int32_t m_FlatThreshold = 150;

protected:
    virtual int32_t GetMargin() const { return 1; }
    // Per-open preparation of the variant (the MV18 gains).
    virtual void PrepareGains() {}
};

using QanEISDevelopDemosaicMV16PreprocessBase =
    QanEISDevelopDemosaicMV16PreprocessBaseT<uint16_t, 17, _QANEMV16PPIXEL, 4002>;

class QanEISDevelopDemosaicMV16Preprocess : public QanEISDevelopDemosaicMV16PreprocessBase {
public:
    QanEISDevelopDemosaicMV16Preprocess() = default;
    ~QanEISDevelopDemosaicMV16Preprocess() override = default;
    QanEMV16Variant GetVariant() const override { return QanEMV16Variant::MV16; }
    int16_t DemosaicLine(_QANEMV16PPIXEL* dst, SrcRows rows, int32_t width, int32_t phase, uint32_t* side,
                         int32_t index, int32_t count) override;
};

class QanEISDevelopDemosaicMV17Preprocess : public QanEISDevelopDemosaicMV16PreprocessBase {
public:
    QanEISDevelopDemosaicMV17Preprocess() = default;
    ~QanEISDevelopDemosaicMV17Preprocess() override = default;
    QanEMV16Variant GetVariant() const override { return QanEMV16Variant::MV17; }
    int16_t DemosaicLine(_QANEMV16PPIXEL* dst, SrcRows rows, int32_t width, int32_t phase, uint32_t* side,
                         int32_t index, int32_t count) override;

protected:
    int32_t GetMargin() const override { return 2; }
};

class QanEISDevelopDemosaicMV18Preprocess : public QanEISDevelopDemosaicMV16PreprocessBase {
public:
    QanEISDevelopDemosaicMV18Preprocess() = default;
    ~QanEISDevelopDemosaicMV18Preprocess() override = default;
    QanEMV16Variant GetVariant() const override { return QanEMV16Variant::MV18; }
    int16_t DemosaicLine(_QANEMV16PPIXEL* dst, SrcRows rows, int32_t width, int32_t phase, uint32_t* side,
                         int32_t index, int32_t count) override;

    int32_t m_DirectionGain = 0;
    int32_t m_StrengthGain = 0;

protected:
    void PrepareGains() override;
};

class QanEISDevelopDemosaicMV18SRPreprocess
    : public QanEISDevelopDemosaicMV16PreprocessBaseT<_QANEPIXEL_BAYER_SR, 47, _QANEMV16SRPPIXEL, 4003> {
public:
    QanEISDevelopDemosaicMV18SRPreprocess() = default;
    ~QanEISDevelopDemosaicMV18SRPreprocess() override = default;
    QanEMV16Variant GetVariant() const override { return QanEMV16Variant::MV18SR; }
    int16_t DemosaicLine(_QANEMV16SRPPIXEL* dst, SrcRows rows, int32_t width, int32_t phase, uint32_t* side,
                         int32_t index, int32_t count) override;

    int32_t m_DirectionGain = 0;
    int32_t m_StrengthGain = 0;

protected:
    void PrepareGains() override;
};

// The MV18 gains of a flat threshold: direction gain k1, strength gain k2.
void QanEMV18Gains(int32_t flatThreshold, int32_t* directionGain, int32_t* strengthGain);

// --- Main stages --------------------------------------------------------------------

// What the main kernel reads of its stage, fixed before the open.
struct QanEMV16MainParams {
    int32_t diffThreshold;
    int32_t voteThreshold;
    bool fastMode;
    // MV17: the spread threshold grows with the structure byte alone.
    bool plainSpread;
    // Smallest level by which the trimmed estimates rescale a difference.
    int32_t ratioFloor = 64;
};

template <class InPixel, int32_t InFmt, class OutPixel, int32_t OutFmt>
class QanEISDevelopDemosaicMV16MainBaseT : public QanEISDevelopDemosaicBaseT<InPixel, InFmt, OutPixel, OutFmt> {
public:
    static constexpr int32_t kClassId = 4290;
    static constexpr int32_t kMinThreshold = 16;

    int32_t GetClassID() override { return kClassId; }
    // The source's key, then class id, variant, both thresholds and the fast mode;
    // the area grows by 3.
    int16_t GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* areaKey, QanZRect* rect) override;
    // Radii 3 and 3; -1 for a source whose pattern is not 0..3.
    int16_t StartDemosaic(int32_t* marginX, int32_t* marginY, int32_t width) override;
    int16_t EndDemosaic() override { return 0; }
    int32_t GetMaxPMLThreadNum() override { return 128; }
    int32_t GetMaxThreadCount() override { return 4; }
    int16_t DemosaicLine(OutPixel* dst, typename QanEISDevelopDemosaicBaseT<InPixel, InFmt, OutPixel, OutFmt>::SrcRows rows,
                         int32_t width, int32_t phase, uint32_t* side, int32_t index, int32_t count) override;
    // Each raised to 16 when below.
    virtual int16_t SetThresholds(int32_t diffThreshold, int32_t voteThreshold);
    virtual QanEMV16Variant GetVariant() const = 0;

    int32_t m_DiffThreshold = 200;
    int32_t m_VoteThreshold = 100;
    uint8_t m_FastMode = 0;
};

using QanEISDevelopDemosaicMV16MainBase = QanEISDevelopDemosaicMV16MainBaseT<_QANEMV16PPIXEL, 4002, _QANEMV1xPIXEL, 4010>;

class QanEISDevelopDemosaicMV16 : public QanEISDevelopDemosaicMV16MainBase {
public:
    QanEISDevelopDemosaicMV16() = default;
    ~QanEISDevelopDemosaicMV16() override = default;
    QanEMV16Variant GetVariant() const override { return QanEMV16Variant::MV16; }
};

class QanEISDevelopDemosaicMV17 : public QanEISDevelopDemosaicMV16MainBase {
public:
    QanEISDevelopDemosaicMV17() = default;
    ~QanEISDevelopDemosaicMV17() override = default;
    QanEMV16Variant GetVariant() const override { return QanEMV16Variant::MV17; }
};

class QanEISDevelopDemosaicMV18 : public QanEISDevelopDemosaicMV16MainBase {
public:
    QanEISDevelopDemosaicMV18() = default;
    ~QanEISDevelopDemosaicMV18() override = default;
    QanEMV16Variant GetVariant() const override { return QanEMV16Variant::MV18; }
};

class QanEISDevelopDemosaicMV18SR
    : public QanEISDevelopDemosaicMV16MainBaseT<_QANEMV16SRPPIXEL, 4003, _QANEMV1xSRPIXEL, 4011> {
public:
    QanEISDevelopDemosaicMV18SR() = default;
    ~QanEISDevelopDemosaicMV18SR() override = default;
    QanEMV16Variant GetVariant() const override { return QanEMV16Variant::MV18SR; }
};

// --- Kernels ------------------------------------------------------------------------
// Shared by the stages and the tests. Each writes columns [x0, x1) of a segment whose
// first pixel has the phase code `phase`; rows is the centre of the source-row table.

namespace QanEMV16Kernels {

// Forces the scalar preprocess path (tests compare it with the vector path).
extern std::atomic<bool> s_bUseVectorKernels;

// MV16 and MV17 preprocess (margin 1 and 2): averages round half up, thresholds in
// 16.16 fixed point; exact for every 16-bit sample.
void PreprocessMV16(_QANEMV16PPIXEL* dst, const uint16_t* const* rows, int32_t x0, int32_t x1, int32_t phase,
                    int32_t flatThreshold, bool mv17);
void PreprocessMV16Scalar(_QANEMV16PPIXEL* dst, const uint16_t* const* rows, int32_t x0, int32_t x1, int32_t phase,
                          int32_t flatThreshold, bool mv17);
// MV18 preprocess (margin 1), on plain and on SR sites; the SR values pass unchanged.
void PreprocessMV18(_QANEMV16PPIXEL* dst, const uint16_t* const* rows, int32_t x0, int32_t x1, int32_t phase,
                    int32_t flatThreshold, int32_t directionGain, int32_t strengthGain);
void PreprocessMV18SR(_QANEMV16SRPPIXEL* dst, const _QANEPIXEL_BAYER_SR* const* rows, int32_t x0, int32_t x1,
                      int32_t phase, int32_t flatThreshold, int32_t directionGain, int32_t strengthGain);

void MainMV16(_QANEMV1xPIXEL* dst, const _QANEMV16PPIXEL* const* rows, int32_t x0, int32_t x1, int32_t phase,
              const QanEMV16MainParams& params);
void MainMV18SR(_QANEMV1xSRPIXEL* dst, const _QANEMV16SRPPIXEL* const* rows, int32_t x0, int32_t x1, int32_t phase,
                const QanEMV16MainParams& params);

// Four side-map bytes of a record: v, c, s, then 255 when flat else 127.
inline uint32_t SideMapEntry(uint8_t n, uint8_t c, uint8_t v, uint8_t s)
{
    return static_cast<uint32_t>(v) | static_cast<uint32_t>(c) << 8 | static_cast<uint32_t>(s) << 16 |
           (n ? 255u : 127u) << 24;
}

// Offsets (column, row) of the target and the base sample of the eight pairs of a
// trimmed estimate: A, C and C2 horizontal sets, B, D and D2 vertical ones.
struct PairSet {
    int8_t t[8][2];
    int8_t b[8][2];
};
inline constexpr PairSet kA{{{-1, -2}, {1, -2}, {-1, 0}, {-1, 0}, {1, 0}, {1, 0}, {-1, 2}, {1, 2}},
                            {{0, -2}, {0, -2}, {-2, 0}, {0, 0}, {0, 0}, {2, 0}, {0, 2}, {0, 2}}};
inline constexpr PairSet kB{{{0, -1}, {-2, -1}, {0, -1}, {2, -1}, {-2, 1}, {0, 1}, {2, 1}, {0, 1}},
                            {{0, -2}, {-2, 0}, {0, 0}, {2, 0}, {-2, 0}, {0, 0}, {2, 0}, {0, 2}}};
inline constexpr PairSet kC{{{-1, -1}, {-1, -1}, {1, -1}, {1, -1}, {-1, 1}, {-1, 1}, {1, 1}, {1, 1}},
                            {{-2, -1}, {0, -1}, {0, -1}, {2, -1}, {-2, 1}, {0, 1}, {0, 1}, {2, 1}}};
inline constexpr PairSet kD{{{-1, -1}, {1, -1}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}, {-1, 1}, {1, 1}},
                            {{-1, -2}, {1, -2}, {-1, 0}, {1, 0}, {-1, 0}, {1, 0}, {-1, 2}, {1, 2}}};
inline constexpr PairSet kC2{{{-2, -1}, {0, -1}, {0, -1}, {2, -1}, {-2, 1}, {0, 1}, {0, 1}, {2, 1}},
                             {{-1, -1}, {-1, -1}, {1, -1}, {1, -1}, {-1, 1}, {-1, 1}, {1, 1}, {1, 1}}};
inline constexpr PairSet kD2{{{-1, -2}, {1, -2}, {-1, 0}, {1, 0}, {-1, 0}, {1, 0}, {-1, 2}, {1, 2}},
                             {{-1, -1}, {1, -1}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}, {-1, 1}, {1, 1}}};

// The refined direction bytes from the sums, minima and maxima of the v and s bytes
// of a block (16 of a 4 × 4 block unless given): trimmed means, the one nearer
// neutral made neutral.
inline void RefinedDirections(int32_t sumV, int32_t minV, int32_t maxV, int32_t sumS, int32_t minS, int32_t maxS,
                              int32_t* v, int32_t* s, int32_t count = 16)
{
    *v = (sumV - minV - maxV) / (count - 2);
    *s = (sumS - minS - maxS) / (count - 2);
    if (std::abs(*v - 128) < std::abs(*s - 128))
        *v = 128;
    else
        *s = 128;
}

// The refined structure byte of a 5 × 5 block: the total of its 25 bytes, how many
// are above 40 and their sum.
inline int32_t RefinedStructure(int32_t total, int32_t count, int32_t high)
{
    if (count <= 5)
        return total / 25;
    if (count >= 9)
        return high / count;
    return (((9 - count) * total) / 25 + (count - 5) * (high / count)) / 4;
}

// The trimmed colour-difference estimate over eight (target, base) pairs around a
// centre whose reference value is ref and structure byte c.
int64_t TrimmedDifferenceEstimate(const int32_t target[8], const int32_t base[8], int64_t ref, int32_t c,
                                  const QanEMV16MainParams& params);

} // namespace QanEMV16Kernels
