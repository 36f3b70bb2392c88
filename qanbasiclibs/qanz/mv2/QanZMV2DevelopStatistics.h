#pragma once
// Learning store of the MV2 develop: reference images sampled as mosaics, every
// candidate develop pattern tried at every site and scored against the true
// colour, the scores summed per site class, direction and judge pattern. The
// develop table (QanZMV2Develop) is built from these sums.
//
// Stream (little-endian, no header): for class 0, 1 and inside for direction
// 0, 1: int32 store count, then per store int32 samples and, when samples > 0,
// int32 pattern count, per pattern (float total, int32 count), int32 zero
// samples.
#include <cstdint>
#include <vector>

#include "qanbasiclibs/qanz/mv2/QanZMV2Raw.h"

class QanZStorage;

// The statistics of one judge pattern in one direction.
class QanZMV2StoreDevelopPattern {
public:
    struct _SUM_ELEMENT {
        // Sum of the positive scores; held in double so that long learning runs
        // do not stall at the 24-bit float mantissa (the stream keeps float).
        double m_Total = 0;
        // Samples in which the pattern scored 0 or less.
        int32_t m_Count = 0;
    };

    // 0; -1 when the store holds another pattern count or memory runs out.
    int16_t Prepare(uint16_t patterns);
    int16_t AddScore(int32_t pattern, int32_t score);
    int16_t EndSample();
    // Total and failures of a pattern per sample; -1 without samples or for a
    // pattern outside the store.
    int16_t GetMean(int32_t pattern, double* total, double* failures) const;
    int16_t GetInfo(int32_t* samples, int32_t* zeroSamples, double* meanTotal) const;
    // The pattern with the best mean score less penalty per failure, blended
    // with the prior (5%) when given; point = its score less the zero-sample
    // share times zeroFactor. -1 without samples.
    int16_t FindBest(int32_t* best, const int32_t* prior, double* point, double penalty, double zeroFactor) const;
    int16_t Read(QanZStorage* storage);
    int16_t Write(QanZStorage* storage) const;

    int32_t m_Samples = 0;
    std::vector<_SUM_ELEMENT> m_Sum;
    int32_t m_ZeroSamples = 0;
    bool m_NoScore = true;
};

class QanZMV2DevelopStatistics : public QanZMV2Objects {
public:
    static constexpr int32_t kNearDiff = 34;
    static constexpr int32_t kFarDiff = 819;
    // Window width and the offset of its centre.
    static constexpr int32_t kWindow = 7;

    QanZMV2DevelopStatistics();
    QanZMV2DevelopStatistics(const QanZMV2DevelopStatistics&) = delete;
    QanZMV2DevelopStatistics& operator=(const QanZMV2DevelopStatistics&) = delete;
    ~QanZMV2DevelopStatistics();

    int16_t SetThresholds(int32_t nearDiff, int32_t farDiff);
    // One store per judge pattern for each class and direction; -1 (all four
    // empty) when memory runs out.
    int16_t Alloc();
    int16_t Free();
    // The stores of [siteClass][direction] and their develop-pattern count.
    QanZMV2StoreDevelopPattern* GetStores(int32_t* developCount, int32_t* storeCount, int32_t siteClass,
                                          int32_t direction);
    // Weight 0..256 of a difference: full up to the near, none from the far one.
    int32_t Weight(int32_t a, int32_t b) const;
    void Score(int32_t out[2], const _QANZPIXEL64& developed, const _QANZPIXEL64& reference, int32_t site);
    // lines: seven rows of full-colour pixels; the centre of index n is pixel
    // n + 3 of line 3.
    int16_t LearnPixel(const _QANZPIXEL64* const lines[7], int32_t site, int32_t n, _QANZPIXEL64* debug);
    int16_t LearnLine(const _QANZPIXEL64* const lines[7], int32_t code, int32_t count, _QANZPIXEL64* debug);
    int16_t EndScan() { return 0; }
    // The scoring of one pixel as text; no store changes.
    int16_t DumpPixel(QanZStorage* out, const _QANZPIXEL64* const lines[7], int32_t site, int32_t n,
                      _QANZPIXEL64* debug);
    // 0, or -1 (the collector then empty) for a short or inconsistent stream.
    int16_t Read(QanZStorage* storage);
    int16_t Write(QanZStorage* storage) const;

    int32_t m_NearDiff = kNearDiff;
    int32_t m_FarDiff = kFarDiff;
    std::vector<QanZMV2StoreDevelopPattern> m_Store[2][2];

private:
    // The judge pattern, class and the stores of a pixel's window, prepared.
    struct Sample;
    int16_t Begin(const _QANZPIXEL64* const lines[7], int32_t site, int32_t n, Sample* s, bool prepare);
    // Both directions tried; scores to the stores unless dry, text to out when
    // given.
    int16_t Run(const _QANZPIXEL64* const lines[7], int32_t site, int32_t n, _QANZPIXEL64* debug, bool dry,
                QanZStorage* out);
};
