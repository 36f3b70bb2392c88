#pragma once
// Reduction by an integer factor r of 2 to 16 (the server's reduction) by point
// sampling: output pixel (x, y) is source pixel (r·x, r·y). The coordinate
// transform still places each output pixel at the centre of its r × r block.
#include <cstdint>

#include "qane/filter/QanEISFilterResizeBase.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"

class QanEISFilterPyramid : public QanEISFilterResizeBase {
public:
    static constexpr int32_t kClassId = 3540;

    QanEISFilterPyramid() { m_nReduction = 2; }
    ~QanEISFilterPyramid() override;

    int32_t GetClassID() override { return kClassId; }
    int16_t OpenSequentialRead(const QanZRect* area, QanZProgress* progress) override;
    int16_t GetLine(void* row) override;
    int16_t CloseSequentialRead() override;
    // 2, 3, …, 16.
    const int32_t* GetReductionList() override;
    // The source's transform, then scale d and offset -(d - 1) / 2 with d the
    // transform-scale override when above 0, else the reduction.
    QanZZoomParam GetCoordTransform() override;
    int16_t SetCoordTransform(const QanZZoomParam*) override { return -1; }
    int16_t GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* secondKey, QanZRect* rect) override;
    // Formats 8, 16, 32, 33, 39, 48, 4070, 4071 and 4456.
    int16_t SetSrc(QanEImageServer* source) override;
    QanZRect MapRectFromSrc(const QanZRect& rect) override;
    QanZRect MapRectToSrc(const QanZRect& rect) override;
    _QANZVECTOR2* MapPointFromSrc(_QANZVECTOR2* out, const _QANZVECTOR2* point) override;
    _QANZVECTOR2* MapPointToSrc(_QANZVECTOR2* out, const _QANZVECTOR2* point) override;
    void SetTransformScale(int32_t scale) { m_nTransformScale = scale; }

    QanZRect m_rcAreaOut;
    int32_t m_nNextRow = 0;
    int32_t m_nNextSrcRow = 0;
    int32_t m_nTransformScale = -1;
    QanZSemaphoreX m_StageLock;

private:
    bool m_bStageOpen = false;
};
