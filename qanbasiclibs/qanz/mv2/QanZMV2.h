#pragma once
// One MV2 pattern model: the develop table and the learning store, with the
// workflow around them: learning from full-colour images sampled as mosaics
// under all four Bayer phases, trial development of a full-colour image, point
// dumps, the develop-pattern histogram and judge-pattern reports, and the
// develop-table and statistics files.
//
// Working pixels hold 12-bit values; containers hold 8-bit (4-byte pixels) or
// 16-bit (8-byte pixels) B, G, R, A.
#include <cstdint>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZRect.h"
#include "qanbasiclibs/qanz/mv2/QanZMV2Develop.h"
#include "qanbasiclibs/qanz/mv2/QanZMV2DevelopStatistics.h"
#include "qanbasiclibs/qanz/mv2/QanZMV2Raw.h"

class QanZStorage;
class QanZTccb;

class QanZMV2 : public QanZMV2BasicFunctions {
public:
    // Processed rows and columns keep this margin of source pixels around them.
    static constexpr int32_t kMargin = 3;

    QanZMV2() = default;
    QanZMV2(const QanZMV2&) = delete;
    QanZMV2& operator=(const QanZMV2&) = delete;
    ~QanZMV2() override = default;

    // Formula set and judge (null: the embedded defaults) to the table, then the
    // store; the threshold to each judge; the two score limits to the store.
    int16_t Init(QanZMV2RawDevelop* develop, QanZMV2RawJudge* judge, int32_t threshold, int32_t nearDiff,
                 int32_t farDiff);
    int16_t SetDevelopOutputMode(int32_t mode);
    int16_t BeginScan();
    // Learns from the area (null: the image less the margin) of a full-colour
    // source whose first site has colour address code; the best formulas' values
    // and scores to output when given.
    int16_t ScanTccb(QanZTccb* source, const QanZRect* area, QanZTccb* output, int32_t code);
    int16_t EndScan();
    // Samples the source as a mosaic, develops it into output over the area;
    // error, when given: the root mean of the squared errors beyond the full-score
    // tolerance.
    int16_t DevelopTccb(QanZTccb* output, QanZTccb* source, int32_t code, const QanZRect* area, double* error);
    int16_t ScanTccbPointForDebug(QanZTccb* source, int32_t code, const QanZPoint& point, const char* path);
    int16_t DevelopTccbPointForDebug(QanZTccb* source, const QanZPoint& point, const char* path);
    int16_t WriteDevelopPatternHistogram(QanZStorage* out);
    int16_t SaveDevelopPatternHistogram(const char* path);
    int16_t WriteJudgeReport(QanZStorage* out);
    int16_t SaveJudgeReport(const char* path);
    int16_t LoadDevelopTable(const char* path);
    int16_t SaveDevelopTable(const char* path);
    int16_t LoadScanResult(const char* path);
    int16_t SaveScanResult(const char* path);

    QanZMV2Develop m_Develop;
    QanZMV2DevelopStatistics m_Store;
    bool m_ScanOpen = false;
    bool m_ScanHasData = false;
    bool m_TableReady = false;
};
