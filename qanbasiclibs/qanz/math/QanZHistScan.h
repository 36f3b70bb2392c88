#pragma once
// Statistics of one image cell of the automatic scan: per colour slot (0 blue,
// 1 green, 2 red, 3 the second green of Bayer data) a sum, a sum of value² / 256
// and a count, and a brightness histogram whose bins keep the colour sums of their
// pixels. Bin 0 takes brightness below the range, bin binCount + 1 above it, and a
// brightness A in [min, max] bin 1 + (A - min) · binCount / (max - min + 1).
//
// Sums are 64-bit: a cell of 16-bit data passes 32 bits after a few hundred
// pixels of squares. Statistics read the sums as they are.
#include <cstdint>

struct QanZHistScanBin {
    int64_t sumB = 0;
    int64_t sumG = 0;
    int64_t sumR = 0;
    int32_t count = 0;
};

class QanZHistScan {
public:
    QanZHistScan() = default;
    QanZHistScan(const QanZHistScan&) = delete;
    QanZHistScan& operator=(const QanZHistScan&) = delete;
    ~QanZHistScan() { FreeBins(); }

    // binCount + 2 zeroed bins over [min, max], the statistics cleared: 0, or -1
    // (nothing allocated) for min >= max, binCount <= 0 or no memory.
    int16_t SetRange(int32_t min, int32_t max, int32_t binCount);
    // Index of the bin of brightness a (only with bins set up).
    int32_t BinOf(int32_t a) const
    {
        if (a < m_Min)
            return 0;
        if (a > m_Max)
            return m_BinCount + 1;
        return 1 + static_cast<int32_t>(static_cast<int64_t>(a - m_Min) * m_BinCount / (static_cast<int64_t>(m_Max) - m_Min + 1));
    }
    // Adds one value to a colour slot.
    void AddValue(int slot, int32_t v)
    {
        m_Sum[slot] += v;
        m_Square[slot] += static_cast<int64_t>(v) * v / 256;
        ++m_Count[slot];
    }
    // Adds the other cell's statistics; its bins entry by entry, or, when this cell
    // has none, a copy of its bins and range. -1 when the copy cannot be allocated
    // or the bin counts differ.
    int16_t Add(const QanZHistScan& other);
    // Integer means of B, G, R over the in-range bins whose cumulative count (the
    // below-range bin included) lies within from..to percent of the pixels; the
    // first bin past the upper limit is taken alone when nothing was taken before.
    // -1 without bins, with unequal or zero counts of slots 0..2, an empty band or
    // nothing taken.
    int16_t GetBandMean(int32_t out[3], double fromPercent, double toPercent) const;
    // Means of B, G, R of the brightest groups of about percent of the pixels
    // each, walking the bins down from binCount - 1: whole bins join a group while
    // it stays within that count (a first bin that alone exceeds it is taken), the
    // next group continues below. -1 when the first or second group is empty;
    // *third tells whether the third group (asked with out3) was filled.
    int16_t GetBrightMeans(double percent, double out1[3], double out2[3], double out3[3], bool* third) const;
    // The bin (0-based over the range) at which the cumulative count reaches
    // percent of the pixels; -1 without bins, percent outside 0..100, or unequal
    // or zero counts.
    int32_t GetPercentileBin(double percent) const;
    // Standard deviation of slots 0..2 (0 below two values or without variance).
    void GetStdDev(double out[3]) const;
    // Equal counts n > 0 of slots 0, 1 and 2 into *n.
    bool HasEqualCounts(int32_t* n) const;

    int64_t m_Sum[4] = {0, 0, 0, 0};
    int64_t m_Square[4] = {0, 0, 0, 0};
    int32_t m_Count[4] = {0, 0, 0, 0};
    QanZHistScanBin* m_pBins = nullptr;
    int32_t m_Min = 0;
    int32_t m_Max = 0;
    int32_t m_BinCount = 0;

private:
    void FreeBins()
    {
        delete[] m_pBins;
        m_pBins = nullptr;
    }
};
