#pragma once
// Green correction of a 2×2 Bayer mosaic for a linear leakage from the red and
// blue neighbours: each green sample gets a signed correction from the sum of its
// two horizontal and the sum of its two vertical neighbours, with two factors in
// units of 1/16384. Near saturation (a sample, its upper-left neighbour or a
// neighbour sum above the fixed 12-bit thresholds) the sample becomes the mean
// with its upper-left neighbour instead. Red and blue pass unchanged; both
// factors 0 make the stage a plain copy.
#include <cstdint>

#include "qane/develop/QanEISDevelopBase.h"
#include "qane/server/QanEImageServerFilterBuffer.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"

class QanEISDevelopTMC : public QanEISDevelopBaseT<QanEImageServerFilterBuffer, 17, 17, 2> {
public:
    static constexpr int32_t kClassId = 4020;
    static constexpr int32_t kSaturation = 4063;

    QanEISDevelopTMC() = default;
    ~QanEISDevelopTMC() override;

    int32_t GetClassID() override { return kClassId; }
    int16_t OpenSequentialRead(const QanZRect* area, QanZProgress* progress) override;
    int16_t GetLine(void* row) override;
    int16_t CloseSequentialRead() override;
    // The source's key unchanged while both factors are 0.
    int16_t GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* secondKey, QanZRect* rect) override;
    // Factor A and factor B (1/16384); 0.
    virtual int16_t SetFactors(int32_t factA, int32_t factB);

    // One row of n samples in place (line holds the current row), rows the table
    // around it (entries -1..1, one column of margin), phase of the first sample.
    void CorrectLine(uint16_t* line, const uint16_t* const* rows, int32_t n, int32_t phase) const;

    int32_t m_TMCFact = 0;
    int32_t m_TMCFactGb = 0;
    QanZRect m_rcAreaTMC;
    uint32_t m_nLine = 0;
    QanZSemaphoreX m_StageLock;

private:
    bool m_bStageOpen = false;
};
