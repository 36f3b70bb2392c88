#pragma once
// Resampling kernels of the resize stages: a table of fixed-point tap weights
// (8192 = 1.0), one row per output position, applied to 48-bit BGR lines
// horizontally along a row or vertically across a window of rows. Each row is
// divided by the exact sum of its quantised weights, so a flat line stays flat.
//
// Centres are absolute: output position p (the table's first position plus the
// row index) is centred on source position (p + 0.5) / scale - 0.5, so that a
// table made for a part of an image gives the same pixels as one made for the
// whole (a tiled read equals a full read).
//
// QanELanczosFilter weights by the Lanczos window of order a; QanEResizeFilter
// gives every tap the weight 1 (a plain mean over the same window).
#include <cstdint>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZBuffer2D.h"

class QanEResampleTable {
public:
    // Largest radius a table may have (32-bit sums of a full window of 16-bit
    // samples then cannot overflow).
    static constexpr int32_t kMaxRadius = 16383;

    QanEResampleTable(const QanEResampleTable&) = delete;
    QanEResampleTable& operator=(const QanEResampleTable&) = delete;

    int32_t GetRadius() const { return m_nRadius; }
    double GetScale() const { return m_Scale; }
    int32_t GetLobes() const { return m_nLobes; }
    int32_t GetCount() const { return m_nCount; }
    // First output position of the table.
    int32_t GetFirst() const { return m_nFirst; }
    // Source position of the centre tap of table row i.
    int32_t GetCenter(int32_t i) const { return m_Centers.GetData()[i]; }
    // Weight table row i (2r + 1 taps) and its divisor.
    const int16_t* GetWeights(int32_t i) { return m_Table.GetRow(i); }
    int32_t GetDivisor(int32_t i) const { return m_Divisors.GetData()[i]; }

    // The radius a table of this order and scale gets: max(ceil(a / scale - 1e-10), a);
    // -1 for a scale that is not above 0 or a radius above kMaxRadius.
    static int32_t RadiusFor(int32_t lobes, double scale);

    // Frees the table; count, radius and scale become 0 (the order stays).
    void Clear();
    // count rows for output positions first .. first + count - 1: 0, or -10001
    // for a count below 1, a scale that is not a finite value above 0, a radius
    // above kMaxRadius, a row whose weights sum to 0, or a failed allocation.
    int16_t MakeTable(double scale, int32_t count, int32_t first = 0);
    // dstCount pixels from the source row src of srcCount pixels, whose first pixel
    // is source position srcOrigin; source indices are clamped to the row, so the
    // edge pixels repeat. -10001 for null rows, srcCount below 1 or dstCount above
    // the table's count.
    int16_t FilterLineH(const uint16_t* src, int32_t srcCount, uint16_t* dst, int32_t dstCount,
                        int32_t srcOrigin = 0);
    // width pixels of output row index from rows (entry k, -r .. r, is the source
    // row k rows below the row's centre): 0, or -10001 for null pointers or a
    // row index outside the table.
    int16_t FilterLineV(const uint16_t* const* rows, uint16_t* dst, int32_t width, int32_t index);

protected:
    explicit QanEResampleTable(int32_t lobes) : m_nLobes(lobes) {}
    virtual ~QanEResampleTable() { Clear(); }
    // Fills the weights of one row (2r + 1 taps) for the centre's fraction.
    virtual void RowWeights(double frac, double* w) = 0;
    // Every tap weighs 1 (the row divisor is the tap count) instead of quantising.
    virtual bool UnitTaps() const { return false; }

    int32_t m_nCount = 0;
    int32_t m_nRadius = 0;
    double m_Scale = 0.0;
    QanZBuffer2D<int16_t> m_Table;
    QanZBufferINT32S m_Divisors;
    int32_t m_nLobes;
    int32_t m_nFirst = 0;
    QanZBufferINT32S m_Centers;
    std::vector<int32_t> m_Sums;
};

class QanELanczosFilter : public QanEResampleTable {
public:
    QanELanczosFilter() : QanEResampleTable(3) {}
    ~QanELanczosFilter() override = default;

    // Orders below 1 give windows whose weights can sum to 0: -10001 and the
    // order unchanged.
    int16_t SetLobes(int32_t lobes);
    // sin(πx/a)·sin(πx) / (π²x²/a); 1 within 1e-10 of 0, 0 from |x| >= a on.
    double Weight(double x) const;

protected:
    void RowWeights(double frac, double* w) override;
};

class QanEResizeFilter : public QanEResampleTable {
public:
    QanEResizeFilter() : QanEResampleTable(1) {}
    ~QanEResizeFilter() override = default;

    // -10001 and the order unchanged for a negative order.
    int16_t SetLobes(int32_t lobes);

protected:
    void RowWeights(double frac, double* w) override;
    bool UnitTaps() const override { return true; }
};
