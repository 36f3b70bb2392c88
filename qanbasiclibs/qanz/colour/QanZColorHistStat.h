#pragma once
// Colour statistics of one block of an image: per channel sums and sums of
// squares, and a histogram over levels whose bins also carry the colour sums of
// their pixels. Bin 0 holds the pixels below the level range, bins 1..binCount
// the range and bin binCount + 1 those above it. Sums are 64-bit: a block of a
// few thousand 16-bit pixels already overflows 32 bits.
#include <cstdint>
#include <memory>

struct QanZColorHistStatBin {
    int64_t m_Sum[3];
    int64_t m_Count;
};

class QanZColorHistStat {
public:
    QanZColorHistStat() = default;
    QanZColorHistStat(const QanZColorHistStat& other) { *this = other; }
    QanZColorHistStat& operator=(const QanZColorHistStat& other);

    // Zeroed bins, sums and counts for levelMin..levelMax in binCount bins: 0, or
    // -1 unless levelMin < levelMax and binCount > 0.
    int16_t Init(int32_t levelMin, int32_t levelMax, int32_t binCount);

    // Sample standard deviation of channels 0..2 (0 for fewer than 2 values).
    int16_t GetStdDev(double out[3]) const;
    // Mean colours of the brightest percentage of pixels, the next and (out3) the
    // one after, in whole bins. 0 or -1.
    int16_t GetTopMeans(double percentage, double out1[3], double out2[3], double out3[3], bool* flag) const;
    // The level index below which percentage of the pixels lie, or -1.
    int32_t GetLevelAtPercent(int32_t percentage) const;
    // Mean colour of the pixels ranked between lo and hi percent. 0 or -1.
    int16_t GetMeanInBand(int32_t out[3], int32_t lo, int32_t hi) const;
    // Adds the other record's sums and bins; into a record without bins the
    // other's histogram is copied. -1 (nothing added) when both have bins of
    // different layouts.
    int16_t Add(const QanZColorHistStat& other);

    int64_t m_Sum[4] = {};
    // Squares in units of 256.
    int64_t m_SumSq[4] = {};
    int64_t m_N[4] = {};
    std::unique_ptr<QanZColorHistStatBin[]> m_Bins;
    int32_t m_LevelMin = 0;
    int32_t m_LevelMax = 0;
    int32_t m_BinCount = 0;

private:
    // The pixel count N when channels 0..2 agree on a positive count, else 0.
    int64_t PixelCount() const;
};
