#pragma once
// Reduction by an integral factor N by summing, not averaging: QanEISFilterSumH
// sums N neighbouring pixels of a 48-bit row into one, QanEISFilterSumV N rows of
// its 96-bit source into one, so the pair turns each N × N block into the block's
// per-channel sums. Output PF_BGR96 (32-bit sums, saturating at 2^32 - 1) or
// PF_BGR48 (16-bit, every addition limited to 65535). A source width or height that
// is not a multiple of N drops the last incomplete block; a source narrower than N
// still gives one pixel, its missing pixels from the buffered base's borders.
#include <cstdint>

#include "qane/filter/QanEISFilterResizeBase.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"

class QanEISFilterSumBase : public QanEISFilterResizeBase {
public:
    QanEISFilterSumBase() = default;
    ~QanEISFilterSumBase() override;

    int32_t GetPixelFormat() override { return m_nOutputFormat; }
    int32_t GetBitsPerPixel() override;
    int32_t GetBytesPerPixel() override;
    // The source's B, G, R maxima times N, limited to 65535; the fourth unchanged.
    _QANZPIXEL64 GetPixelMaxValue() override;
    int16_t OpenSequentialRead(const QanZRect* area, QanZProgress* progress) override;
    int16_t CloseSequentialRead() override;
    // Class id and N; with an area key the area's coordinates along the stage's
    // axis are divided by N.
    int16_t GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* secondKey, QanZRect* rect) override;
    QanZRect ResizeRectFromSrc(const QanZRect& rect, const QanZRect& image, const QanZRect& valid) override;
    QanZRect ResizeRectToSrc(const QanZRect& rect, const QanZRect& image, const QanZRect& valid) override;
    _QANZVECTOR2 ResizePointFromSrc(const _QANZVECTOR2& point) override;
    _QANZVECTOR2 ResizePointToSrc(const _QANZVECTOR2& point) override;

    // 48 or 96: 0; else -1 and the format kept.
    int16_t SetOutputPixelFormat(int32_t format);
    // N of 1 or more: 0; else -10001 and N kept.
    int16_t SetFactor(int32_t factor);

    QanZRect m_rcOutArea;
    QanZRect m_rcSrcArea;
    int32_t m_nOutputFormat = 96;
    int32_t m_nFactor = 2;
    QanZSemaphoreX m_StageLock;

protected:
    explicit QanEISFilterSumBase(bool vertical) : m_bVertical(vertical) {}
    bool m_bVertical = false;
    bool m_bStageOpen = false;
};

class QanEISFilterSumH : public QanEISFilterSumBase {
public:
    static constexpr int32_t kClassId = 3590;

    QanEISFilterSumH() : QanEISFilterSumBase(false) {}
    int32_t GetClassID() override { return kClassId; }
    int16_t GetLine(void* row) override;
    // A source of format 48 or none; -1 for others.
    int16_t SetSrc(QanEImageServer* source) override;
};

class QanEISFilterSumV : public QanEISFilterSumBase {
public:
    static constexpr int32_t kClassId = 3591;

    QanEISFilterSumV() : QanEISFilterSumBase(true) {}
    int32_t GetClassID() override { return kClassId; }
    int16_t OpenSequentialRead(const QanZRect* area, QanZProgress* progress) override;
    int16_t GetLine(void* row) override;
    // A source of format 96 or none; -1 for others.
    int16_t SetSrc(QanEImageServer* source) override;

    int32_t m_nOutRow = 0;
    int32_t m_nSrcRow = 0;
};
