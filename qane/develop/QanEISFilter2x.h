#pragma once
// Two-times up-scaling in one direction: QanEISFilter2xV doubles the rows,
// QanEISFilter2xH the columns. Even output rows (columns) are source rows
// (columns); odd ones lie halfway between two source rows (columns): their mean, or
// for 2xV in mode 1 the six-row midpoint where the column has a step. Formats 16,
// 48 and the gain map's 4456 (whose interpolated pixels carry the first sample
// only; the other two are written as 0).
#include <cstdint>

#include "qane/filter/QanEISFilterResizeBase.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"

// Pixel format of the automatic-dodging gain map: three 16-bit samples.
constexpr int32_t kPixelFormatGainMap = 4456;

class QanEISFilter2xV : public QanEISFilterResizeBase {
public:
    static constexpr int32_t kClassId = 3530;

    QanEISFilter2xV() = default;
    ~QanEISFilter2xV() override;

    int32_t GetClassID() override { return kClassId; }
    int16_t OpenSequentialRead(const QanZRect* area, QanZProgress* progress) override;
    int16_t GetLine(void* row) override;
    int16_t CloseSequentialRead() override;
    int16_t GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* secondKey, QanZRect* rect) override;
    int16_t SetSrc(QanEImageServer* source) override;
    QanZRect MapRectFromSrc(const QanZRect& rect) override;
    // Rows top / 2 to the row after the last odd output row's lower neighbour, so
    // that every interpolated row of the area has both of its source rows.
    QanZRect MapRectToSrc(const QanZRect& rect) override;
    _QANZVECTOR2* MapPointFromSrc(_QANZVECTOR2* out, const _QANZVECTOR2* point) override;
    _QANZVECTOR2* MapPointToSrc(_QANZVECTOR2* out, const _QANZVECTOR2* point) override;
    // 0 linear, 1 step-adaptive; -1 for other values.
    virtual int16_t SetInterpolationMode(int32_t mode);
    virtual int16_t GetInterpolationMode(int32_t* mode);

    QanZRect m_rcArea2x;
    int32_t m_nNextRow = 0;
    int32_t m_nMode = 0;
    QanZSemaphoreX m_StageLock;

private:
    bool m_bStageOpen = false;
};

class QanEISFilter2xH : public QanEISFilterResizeBase {
public:
    static constexpr int32_t kClassId = 3531;

    QanEISFilter2xH() = default;
    ~QanEISFilter2xH() override;

    int32_t GetClassID() override { return kClassId; }
    int16_t OpenSequentialRead(const QanZRect* area, QanZProgress* progress) override;
    int16_t GetLine(void* row) override;
    int16_t CloseSequentialRead() override;
    int16_t GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* secondKey, QanZRect* rect) override;
    int16_t SetSrc(QanEImageServer* source) override;
    QanZRect MapRectFromSrc(const QanZRect& rect) override;
    QanZRect MapRectToSrc(const QanZRect& rect) override;
    _QANZVECTOR2* MapPointFromSrc(_QANZVECTOR2* out, const _QANZVECTOR2* point) override;
    _QANZVECTOR2* MapPointToSrc(_QANZVECTOR2* out, const _QANZVECTOR2* point) override;

    QanZRect m_rcArea2x;
    QanZRect m_rcSrcArea;
    QanZSemaphoreX m_StageLock;

private:
    bool m_bStageOpen = false;
};
