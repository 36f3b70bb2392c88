#pragma once
// The grain of the add-noise filter: a tileable pattern of signed 16-bit noise
// (1024 x 1024 cells at full size) and a table that weights the noise by a
// pixel's brightness. The filter adds cell (x mod width, y mod height) times
// the table entry of the pixel's green value, divided by 1024, to all three
// channels. Equal parameters give the same pattern every time, whatever the
// thread: the seeded draws run under one process-wide lock, and patterns are
// shared through one process-wide cache of eight.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZBuffer2D.h"
#include "qanbasiclibs/qanz/core/QanZCacheManKey.h"
#include "qanbasiclibs/qanz/core/QanZObjContainer.h"

class QanZAddNoise {
public:
    using Pattern = QanZBuffer2D<int16_t>;

    // The full size of a pattern side and of the unit noise.
    static constexpr int32_t kFullSize = 1024;

    QanZAddNoise() = default;
    QanZAddNoise(const QanZAddNoise&) = delete;
    QanZAddNoise& operator=(const QanZAddNoise&) = delete;

    // Stores the parameters and builds pattern and table, unless they equal the
    // stored ones (then 0 and nothing changes). mode: 0 or 3 plain noise, 1 or 2
    // grain; maxima: the largest value of each of the three channels. The first
    // error; -1 for another mode or a reduction below 1.
    int16_t SetParam(int32_t mode, double level, double fineness, const uint16_t maxima[3], int32_t seed,
                     int32_t reduction);

    int16_t MakePattern();
    int16_t MakeLevelTable();
    int16_t MakeNoise(Pattern* destination, int32_t width, int32_t height);
    // Grain cells x pattern cells wide, reduced by the develop reduction.
    int16_t MakeGrain(double x, int32_t reduction);
    int16_t SmoothPattern(Pattern* pattern, int32_t width, int32_t height, double sigma);
    int16_t EnlargePattern(Pattern* destination, int32_t width, int32_t height, Pattern* source, int32_t sourceWidth,
                           int32_t sourceHeight);
    int16_t ReducePattern(Pattern* destination, int32_t width, int32_t height, Pattern* source, int32_t factor);
    // A normal deviate (Box-Muller pairs), clamped below at -0.2 and shifted by
    // -0.391043. Only under the add-noise lock.
    static double NextDeviate();
    // The cached pattern of key into holder: false for an empty key or a miss.
    static bool FindPattern(const QanZCacheManKey& key, QanZObjContainer<Pattern>* holder);

    int32_t m_Mode = 0;
    double m_Level = 0.0;
    double m_Fineness = 0.0;
    uint16_t m_Maxima[3] = {0, 0, 0};
    int32_t m_LargestMax = 0;
    int32_t m_TableTop = 0;
    int32_t m_Seed = 0;
    int32_t m_Reduction = 1;
    Pattern m_Pattern;
    int32_t m_PatternWidth = 0;
    int32_t m_PatternHeight = 0;
    // Size - 1 when the size is a power of two from 2 up, else 0.
    int32_t m_WidthMask = 0;
    int32_t m_HeightMask = 0;
    // Weights in 1/1024 for 0..m_TableTop.
    QanZBuffer<int16_t> m_Table;
    Pattern m_Unit;

private:
    static void CopyPattern(Pattern* destination, Pattern* source);
    static void StorePattern(const QanZCacheManKey& key, Pattern* pattern);
};
