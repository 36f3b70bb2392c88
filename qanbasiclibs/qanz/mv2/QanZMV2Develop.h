#pragma once
// The develop table of the MV2 develop: per site class (0 R/B, 1 G) and judge
// pattern, the pair of develop patterns for the two missing colours. Built from
// learned statistics or read from a table file; develops lines of raw samples
// with a confidence value per pixel when decision records exist.
//
// Table stream (little-endian, no header): for class 0 then 1, int32 count (the
// judge's pattern count), then count x (uint16 DC_H, uint16 DC_V).
#include <cstdint>
#include <vector>

#include "qanbasiclibs/qanz/mv2/QanZMV2DevelopStatistics.h"
#include "qanbasiclibs/qanz/mv2/QanZMV2Raw.h"

class QanZStorage;

// How one table entry was decided.
class QanZMV2DevelopDebugInfo {
public:
    float m_Point = 0;
    int32_t m_Samples = 0;
    int32_t m_ZeroSamples = 0;
    bool m_Substituted = false;
    bool m_NoData = false;
};

class QanZMV2Develop : public QanZMV2Objects {
public:
    using _TWIN_INT16U = QanZMV2TypeDefine::_TWIN_INT16U;

    // m_Flags: keep decision records when building; the value that turns on the
    // confidence channel.
    static constexpr int32_t kFlagKeepRecords = 0x1000;
    static constexpr int32_t kFlagsConfidence = 0x1011;
    static constexpr double kPenalty = 512;
    static constexpr double kZeroFactor = 25;

    struct _HIST_DEVELOP_PATTERN {
        int32_t m_Pattern = 0;
        int32_t m_Samples = 0;
        double m_Frequency = 0;
        double m_MeanScore = 0;
        double m_MaxScore = 0;
        double m_MinScore = 256.0;
    };

    QanZMV2Develop() = default;
    QanZMV2Develop(const QanZMV2Develop&) = delete;
    QanZMV2Develop& operator=(const QanZMV2Develop&) = delete;
    ~QanZMV2Develop() = default;

    int16_t SetFlags(int32_t flags);
    // 0 when both tables fit the judge in use.
    int16_t CheckTable();
    // -1 for null statistics, stores that do not fit the judge or no memory;
    // classes and directions done before a failure stay.
    int16_t BuildFromStatistics(QanZMV2DevelopStatistics* stats);
    // Develops count pixels of the window's centre row, the first of colour
    // address code, sites step apart. -1 when the work buffers cannot grow or
    // the table does not fit the judge (nothing written).
    int16_t DevelopLine(_QANZPIXEL64* out, QanZMV2TypeDefine::Window window, int32_t code, int32_t count, int32_t step);
    void FreeLineWork();
    int16_t MakeHistogram(std::vector<_HIST_DEVELOP_PATTERN>& hist, int32_t siteClass, int32_t direction);
    int16_t DumpPixel(QanZStorage* out, _QANZPIXEL64* debug, QanZMV2TypeDefine::Window window, int32_t site);
    // Per class: the count must be the judge's and every pair inside the
    // formula set; a class that fails stays as it was. 0 only when both read.
    int16_t Read(QanZStorage* storage);
    int16_t Write(QanZStorage* storage) const;

    std::vector<_TWIN_INT16U> m_Table[2];
    std::vector<QanZMV2DevelopDebugInfo> m_DebugInfo[2][2];
    std::vector<uint32_t> m_LineJudge;
    std::vector<_TWIN_INT16U> m_LinePattern;
    int32_t m_Flags = 0;

private:
    // The confidence of one direction's record, 0..4095.
    static int32_t Confidence(const QanZMV2DevelopDebugInfo& info);
};
