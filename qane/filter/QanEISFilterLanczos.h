#pragma once
// One-axis resampling of 48-bit BGR images with a Lanczos (or, through the order,
// a wider or narrower) kernel: the horizontal stages change the width, the
// vertical stages the height; a two-dimensional resize is a horizontal stage
// feeding a vertical stage of the same scale. The Resize stages are the Lanczos
// stages under their own timing labels (the develop manager's "Weighted_" reduce
// methods).
//
// Output pixel p along the axis is centred on source position (p + 0.5) / s - 0.5
// in image coordinates, and the source read covers the whole kernel window clipped
// to the source image, so a read of any part of the output gives the same pixels
// as the full read. Horizontally the image's edge pixels repeat; vertically the
// buffered base supplies the rows beyond the image's edges.
#include <cstdint>

#include "qane/filter/QanEISFilterResizeBase.h"
#include "qane/filter/QanELanczosFilter.h"
#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"

class QanYPerformanceProfiler;

// The shared part of both directions.
class QanEISFilterLanczosBase : public QanEISFilterResizeBase {
public:
    QanEISFilterLanczosBase() = default;
    ~QanEISFilterLanczosBase() override = default;

    // Stored when it is a finite value above 0 (0); else -10001 and the old scale kept.
    int16_t SetScale(double scale);
    double GetScale() const { return m_Scale; }
    // The kernel's order: 0, or -10001 and the old order kept for one below 1.
    int16_t SetLobes(int32_t lobes) { return m_Filter.SetLobes(lobes); }
    int32_t GetLobes() const { return m_Filter.GetLobes(); }
    // Class id, scale and order; with an area key the area is mapped to output
    // coordinates and widened by the kernel's reach in output pixels plus one.
    int16_t GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* secondKey, QanZRect* rect) override;
    // Kernel reach in output pixels plus one: ceil(r · s) + 1.
    int32_t GetKeyMargin() const;

    QanZSemaphoreX m_StageLock;
    QanZRect m_rcOutArea;
    double m_Scale = 1.0;
    QanELanczosFilter m_Filter;

protected:
    // The source span [lo, hi) the count rows of the current kernel table read,
    // clipped to the source image span [imageLo, imageHi) (at least one position).
    void SourceSpan(int32_t count, int32_t imageLo, int32_t imageHi, int32_t* lo, int32_t* hi) const;
    int32_t Map(int32_t v) const;
    int32_t Unmap(int32_t v) const;
    bool m_bStageOpen = false;
};

class QanEISFilterLanczosHorizon : public QanEISFilterLanczosBase {
public:
    static constexpr int32_t kClassId = 3570;

    QanEISFilterLanczosHorizon() = default;
    ~QanEISFilterLanczosHorizon() override;

    int32_t GetClassID() override { return kClassId; }
    int16_t OpenSequentialRead(const QanZRect* area, QanZProgress* progress) override;
    int16_t GetLine(void* row) override;
    int16_t CloseSequentialRead() override;
    // x0 → trunc(x0 · s), x1 → trunc(x1 · s); y unchanged.
    QanZRect ResizeRectFromSrc(const QanZRect& rect, const QanZRect& image, const QanZRect& valid) override;
    // x0 → trunc(x0 / s), x1 → trunc(x1 / s); y unchanged.
    QanZRect ResizeRectToSrc(const QanZRect& rect, const QanZRect& image, const QanZRect& valid) override;
    _QANZVECTOR2 ResizePointFromSrc(const _QANZVECTOR2& point) override;
    _QANZVECTOR2 ResizePointToSrc(const _QANZVECTOR2& point) override;

    QanZRect m_rcSrcArea;
    QanZBufferINT16U m_SrcLine;

protected:
    virtual QanYPerformanceProfiler& Profiler();
};

class QanEISFilterLanczosVertical : public QanEISFilterLanczosBase {
public:
    static constexpr int32_t kClassId = 3580;

    QanEISFilterLanczosVertical() = default;
    ~QanEISFilterLanczosVertical() override;

    int32_t GetClassID() override { return kClassId; }
    int16_t OpenSequentialRead(const QanZRect* area, QanZProgress* progress) override;
    int16_t GetLine(void* row) override;
    int16_t CloseSequentialRead() override;
    QanZRect ResizeRectFromSrc(const QanZRect& rect, const QanZRect& image, const QanZRect& valid) override;
    QanZRect ResizeRectToSrc(const QanZRect& rect, const QanZRect& image, const QanZRect& valid) override;
    _QANZVECTOR2 ResizePointFromSrc(const _QANZVECTOR2& point) override;
    _QANZVECTOR2 ResizePointToSrc(const _QANZVECTOR2& point) override;

    // Output rows delivered and the source row the ring is centred on, both in
    // image coordinates.
    int32_t m_nOutRow = 0;
    int32_t m_nSrcRow = -1;

protected:
    virtual QanYPerformanceProfiler& Profiler();
};

class QanEISFilterResizeHorizon : public QanEISFilterLanczosHorizon {
protected:
    QanYPerformanceProfiler& Profiler() override;
};

class QanEISFilterResizeVertical : public QanEISFilterLanczosVertical {
protected:
    QanYPerformanceProfiler& Profiler() override;
};
