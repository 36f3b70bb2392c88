#pragma once
// Demosaic of the 6×6 colour-filter array (site classes 256..273). The chain:
//   Preprocess (17 → 4004): green at red and blue sites;
//   First      (4004 → 4012): widened records with colour-to-green ratios;
//   First2     (4012 → 4012): red and blue samples refined from nearby ratios, the
//                             change recorded as a green correction;
//   GDiffH, GDiffV (4012 → 4012): the correction bias smoothed along rows, then columns;
//   Second     (4012 → 4010): the missing colours from weighted ratios, the green
//                             correction applied;
//   Third      (4010 → 4010): blue and red of unflagged pixels from 3 × 3 ratios.
// The V1 chain (older parameter files) has its own Preprocess, First2, Second and
// Third and no GDiff stages; a V1 stage has its counterpart's class id, so the
// cache key adds the version. QanEISDevelopDemosaicHalfF66 demosaics straight to
// 48-bit BGR at a reduced size.
//
// Every stage refuses a source whose pattern is not a 6×6 code (256 up) at the
// open, and repeats whole 6×6 periods at the image borders so that the margins
// keep their colour sites. Kernels read only their rows and members fixed before
// the open, so every thread mode gives the same bytes.
#include <cstdint>

#include "qane/demosaic/QanEISDevelopDemosaicBase.h"
#include "qane/demosaic/QanEISDevelopDemosaicHalf.h"
#include "qane/demosaic/QanEMVPixels.h"

// Site classes of the 6×6 array.
enum QanEF66Site : int32_t {
    kF66G00 = 256, kF66B01, kF66G02, kF66G03, kF66R04, kF66G05,
    kF66R10, kF66G11, kF66R12, kF66B13, kF66G14, kF66B15,
    kF66G20, kF66B21, kF66G22, kF66G23, kF66R24, kF66G25,
};

inline bool QanEIsF66Site(int32_t site)
{
    return site >= kF66G00 && site <= kF66G25;
}
// 0 blue, 1 green, 2 red; -1 for a code outside the array.
int32_t QanEF66Colour(int32_t site);

// Stages of the chain: period-6 borders, the 6×6 pattern check, the reach of the
// kernel, and a key of the class id, the version and the stage's parameters.
template <class InPixel, int32_t InFmt, class OutPixel, int32_t OutFmt>
class QanEISDevelopDemosaicF66BaseT : public QanEISDevelopDemosaicBaseT<InPixel, InFmt, OutPixel, OutFmt> {
public:
    QanEISDevelopDemosaicF66BaseT() { this->SetBorderPeriod(6); }

    int16_t GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* areaKey, QanZRect* area) override;
    // The reach on both sides (GetReach); -1 for a source without a 6×6 pattern.
    int16_t StartDemosaic(int32_t* marginX, int32_t* marginY, int32_t width) override;
    int16_t EndDemosaic() override { return 0; }
    int32_t GetMaxPMLThreadNum() override { return 128; }
    int32_t GetMaxThreadCount() override { return 8; }

protected:
    virtual int32_t GetReach() const { return 3; }
    virtual bool IsV1() const { return false; }
    // The stage's parameters into its own key, after the class id.
    virtual void AddKeyParameters(QanZCacheManKey&) {}
    // Per-open values taken from the source, before any row is made.
    virtual void PrepareOpen() {}
};

// --- Stages ----------------------------------------------------------------------------

class QanEISDevelopDemosaicF66Preprocess
    : public QanEISDevelopDemosaicF66BaseT<uint16_t, 17, _QANEF66PPIXEL, 4004> {
public:
    static constexpr int32_t kClassId = 4640;
    int32_t GetClassID() override { return kClassId; }
    int16_t DemosaicLine(_QANEF66PPIXEL* dst, SrcRows rows, int32_t width, int32_t phase, uint32_t* side,
                         int32_t index, int32_t count) override;
    int16_t SetRDLevel(int32_t level)
    {
        m_RDLevel = level;
        return 0;
    }

    int32_t m_RDLevel = 0;
    // The source's maxima, taken at the open.
    _QANZPIXEL64 m_PixelMax{0, 0, 0, 0xFFFF};

protected:
    void AddKeyParameters(QanZCacheManKey& own) override { own.AddInt(m_RDLevel); }
    void PrepareOpen() override { m_PixelMax = this->GetPixelMaxValue(); }
};

class QanEISDevelopDemosaicF66PreprocessV1 : public QanEISDevelopDemosaicF66Preprocess {
public:
    int16_t DemosaicLine(_QANEF66PPIXEL* dst, SrcRows rows, int32_t width, int32_t phase, uint32_t* side,
                         int32_t index, int32_t count) override;

protected:
    bool IsV1() const override { return true; }
};

class QanEISDevelopDemosaicF66First
    : public QanEISDevelopDemosaicF66BaseT<_QANEF66PPIXEL, 4004, _QANEMV1xPIXEL4F66, 4012> {
public:
    static constexpr int32_t kClassId = 4641;
    int32_t GetClassID() override { return kClassId; }
    int16_t DemosaicLine(_QANEMV1xPIXEL4F66* dst, SrcRows rows, int32_t width, int32_t phase, uint32_t* side,
                         int32_t index, int32_t count) override;
    int16_t SetDevelopMode(int32_t mode)
    {
        m_Mode = mode;
        return 0;
    }

    int32_t m_Mode = 0;

protected:
    void AddKeyParameters(QanZCacheManKey& own) override { own.AddInt(m_Mode); }
};

// Writes every field of the record, as First does, so that no stage reads bytes of
// an earlier line.
class QanEISDevelopDemosaicF66FirstV1 : public QanEISDevelopDemosaicF66First {
protected:
    bool IsV1() const override { return true; }
};

class QanEISDevelopDemosaicF66First2
    : public QanEISDevelopDemosaicF66BaseT<_QANEMV1xPIXEL4F66, 4012, _QANEMV1xPIXEL4F66, 4012> {
public:
    static constexpr int32_t kClassId = 4642;
    int32_t GetClassID() override { return kClassId; }
    int16_t DemosaicLine(_QANEMV1xPIXEL4F66* dst, SrcRows rows, int32_t width, int32_t phase, uint32_t* side,
                         int32_t index, int32_t count) override;
    int16_t SetDevelopMode(int32_t mode)
    {
        m_Mode = mode;
        return 0;
    }

    int32_t m_Mode = 0;
    // The smallest of the source's blue, green and red maxima, taken at the open.
    int32_t m_ChannelMaxMin = 0;

protected:
    void AddKeyParameters(QanZCacheManKey& own) override { own.AddInt(m_Mode); }
    void PrepareOpen() override;
};

class QanEISDevelopDemosaicF66First2V1 : public QanEISDevelopDemosaicF66First2 {
public:
    int16_t DemosaicLine(_QANEMV1xPIXEL4F66* dst, SrcRows rows, int32_t width, int32_t phase, uint32_t* side,
                         int32_t index, int32_t count) override;

protected:
    bool IsV1() const override { return true; }
};

class QanEISDevelopDemosaicF66GDiffH
    : public QanEISDevelopDemosaicF66BaseT<_QANEMV1xPIXEL4F66, 4012, _QANEMV1xPIXEL4F66, 4012> {
public:
    static constexpr int32_t kClassId = 4646;
    int32_t GetClassID() override { return kClassId; }
    int16_t DemosaicLine(_QANEMV1xPIXEL4F66* dst, SrcRows rows, int32_t width, int32_t phase, uint32_t* side,
                         int32_t index, int32_t count) override;
};

class QanEISDevelopDemosaicF66GDiffV
    : public QanEISDevelopDemosaicF66BaseT<_QANEMV1xPIXEL4F66, 4012, _QANEMV1xPIXEL4F66, 4012> {
public:
    static constexpr int32_t kClassId = 4647;
    int32_t GetClassID() override { return kClassId; }
    int16_t DemosaicLine(_QANEMV1xPIXEL4F66* dst, SrcRows rows, int32_t width, int32_t phase, uint32_t* side,
                         int32_t index, int32_t count) override;
};

class QanEISDevelopDemosaicF66Second
    : public QanEISDevelopDemosaicF66BaseT<_QANEMV1xPIXEL4F66, 4012, _QANEMV1xPIXEL, 4010> {
public:
    static constexpr int32_t kClassId = 4643;
    int32_t GetClassID() override { return kClassId; }
    int16_t DemosaicLine(_QANEMV1xPIXEL* dst, SrcRows rows, int32_t width, int32_t phase, uint32_t* side,
                         int32_t index, int32_t count) override;
};

class QanEISDevelopDemosaicF66SecondV1 : public QanEISDevelopDemosaicF66Second {
public:
    int16_t DemosaicLine(_QANEMV1xPIXEL* dst, SrcRows rows, int32_t width, int32_t phase, uint32_t* side,
                         int32_t index, int32_t count) override;
    // Kept for the chain builder; the kernel does not read it.
    int16_t SetDevelopMode(int32_t mode)
    {
        m_Mode = mode;
        return 0;
    }

    int32_t m_Mode = 0;

protected:
    bool IsV1() const override { return true; }
};

class QanEISDevelopDemosaicF66Third
    : public QanEISDevelopDemosaicF66BaseT<_QANEMV1xPIXEL, 4010, _QANEMV1xPIXEL, 4010> {
public:
    static constexpr int32_t kClassId = 4644;
    int32_t GetClassID() override { return kClassId; }
    int16_t DemosaicLine(_QANEMV1xPIXEL* dst, SrcRows rows, int32_t width, int32_t phase, uint32_t* side,
                         int32_t index, int32_t count) override;

protected:
    int32_t GetReach() const override { return 1; }
};

class QanEISDevelopDemosaicF66ThirdV1 : public QanEISDevelopDemosaicF66Third {
public:
    int16_t DemosaicLine(_QANEMV1xPIXEL* dst, SrcRows rows, int32_t width, int32_t phase, uint32_t* side,
                         int32_t index, int32_t count) override;

protected:
    bool IsV1() const override { return true; }
};

// --- Half size -------------------------------------------------------------------------

class QanEISDevelopDemosaicHalfF66 : public QanEISDevelopDemosaicHalfBaseT {
public:
    static constexpr int32_t kClassId = 4130;

    QanEISDevelopDemosaicHalfF66() { SetBorderPeriod(6); }
    ~QanEISDevelopDemosaicHalfF66() override = default;

    int32_t GetClassID() override { return kClassId; }
    // Class id, reduction and the mode; the area grows by the reach of 2, then is
    // divided by the reduction.
    int16_t GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* areaKey, QanZRect* area) override;
    // 2 and 2; -1 for a source without a 6×6 pattern.
    int16_t GetHalfMargins(int32_t* marginX, int32_t* marginY, int32_t halfWidth) override;
    int16_t DemosaicLineHalf(_QANZPIXEL48* dst, SrcRows rows, int32_t halfWidth, int32_t fullWidth, int32_t phase,
                             uint32_t* side, int32_t index, int32_t count, const HalfLineInfo& info) override;
    int16_t EndDemosaicHalf() override { return 0; }

    // 0 fixed weights (and any value other than 1 and 2), 1 averages, 2 averages
    // corrected by the site's own sample.
    int32_t m_HalfMode = 0;
};

// --- Kernels ---------------------------------------------------------------------------
// Per pixel, shared by the stages and the tests. rows is the centre of the source-row
// table; x is the pixel's column in it and site its class.

namespace QanEF66Kernels {

// Flat threshold T = Gmax × level / 100000 + 8 and blend factor 1 - level / 1000.
int32_t FlatThreshold(int32_t level, int32_t greenMax);
double BlendFactor(int32_t level);
_QANEF66PPIXEL Preprocess(const uint16_t* const* rows, int32_t x, int32_t site, int32_t threshold, double blend,
                          bool v1);
_QANEMV1xPIXEL4F66 First(const _QANEF66PPIXEL& p, int32_t mode);
// ((c + k) × 256) / (g + k), k 1 in mode 1, else 16.
int32_t Ratio(int32_t c, int32_t g, int32_t mode);
_QANEMV1xPIXEL4F66 First2(const _QANEMV1xPIXEL4F66* const* rows, int32_t x, int32_t site, int32_t mode,
                          int32_t channelMaxMin, bool v1);
// The green correction f split over the horizontal, vertical, down-right and
// down-left shares by how much smoother than the roughest each direction is (equal
// quarters when all are alike); each share clamped to 16 bits.
void SplitCorrection(int32_t f, int32_t sumH, int32_t sumV, int32_t sumD1, int32_t sumD2, int16_t aux[4]);
// (v(-3) + 2 (v(-2) + … + v(2)) + v(3) + offset) / 12 over seven values, truncated
// toward zero: offset 0 smooths the bias, 6 the direction shares.
int32_t Smooth7(const int32_t v[7], int32_t offset);
_QANEMV1xPIXEL Second(const _QANEMV1xPIXEL4F66* const* rows, int32_t x, int32_t site, bool v1);
_QANEMV1xPIXEL Third(const _QANEMV1xPIXEL* const* rows, int32_t x, bool v1);
// One output pixel of the half-size stage from the site at column x.
_QANZPIXEL48 Half(const uint16_t* const* rows, int32_t x, int32_t site, int32_t mode, const _QANZPIXEL64& max);

// Neighbour tables, as (row, column) offsets, for the tests that check every entry
// against the array: the Second lists of a class (R or B), the Half mode-1 lists.
struct Offsets {
    int32_t n;
    int8_t at[6][2];
};
const Offsets& SecondList(int32_t site, bool red);
const Offsets& HalfAverageList(int32_t site, int32_t colour);
// The five same-colour neighbours First2 weighs at a red or blue site.
const Offsets& First2Group(int32_t site);

} // namespace QanEF66Kernels
