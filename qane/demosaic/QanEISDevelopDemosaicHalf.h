#pragma once
// Half-size demosaics: a Bayer mosaic straight to 48-bit BGR reduced by an even
// factor f of 2 to 16 (the server's reduction). Output pixel (X, Y) is computed at
// source site (f·X, f·Y) from the rows around it; the frame reads only every f-th
// source row through the kernel and passes the rows between through the ring.
//
// QanEISDevelopDemosaicHalfBaseT makes the full-size frame serve the reduced image:
// rectangles, the coordinate transform, point mapping and the region handed to the
// source are reduced or scaled by f. A stage provides the margins of its kernel and
// the kernel for one output row (DemosaicLineHalf).
#include <cstdint>

#include "qane/demosaic/QanEISDevelopDemosaicBase.h"

class QanEISDevelopDemosaicHalfBaseT : public QanEISDevelopDemosaicBaseT<uint16_t, 17, _QANZPIXEL48, 48> {
public:
    // Where the row being made lies: the half area's left, the output row, and
    // whether it is the area's first row.
    struct HalfLineInfo {
        int32_t left;
        int32_t line;
        bool first;
    };

    QanEISDevelopDemosaicHalfBaseT() { m_nReduction = 2; }
    ~QanEISDevelopDemosaicHalfBaseT() override = default;

    // The source's rectangles divided by f (empty ones unchanged).
    QanZRect GetImageRect() override;
    QanZRect GetValidRect() override;
    QanZRect GetDefaultCropRect() override;
    // 2, 4, …, 16.
    const int32_t* GetReductionList() override;
    // The source's transform, then scale f and offset -(f - 1) / 2.
    QanZZoomParam GetCoordTransform() override;
    int16_t SetCoordTransform(const QanZZoomParam*) override { return -1; }
    _QANZVECTOR2* MapPointFromSrc(_QANZVECTOR2* out, const _QANZVECTOR2* point) override;
    _QANZVECTOR2* MapPointToSrc(_QANZVECTOR2* out, const _QANZVECTOR2* point) override;
    // This stage's region (or its image rectangle) scaled by f and grown by the
    // margins, on the source.
    int16_t SetRegionToSrc(int32_t marginX, int32_t marginY) override;
    QanZRect GetOpenArea() override { return m_rcHalfArea; }
    // The kernel clips to the region itself, in output columns.
    bool UsesRegionSpans() override { return false; }
    int32_t GetMaxPMLThreadNum() override { return 1; }

    int16_t OpenSequentialRead(const QanZRect* area, QanZProgress* progress) override;
    // One output row, then the f - 1 source rows up to the next are skipped.
    int16_t GetLine(void* dst) override;

    int16_t StartDemosaic(int32_t* marginX, int32_t* marginY, int32_t width) override;
    int16_t DemosaicLine(_QANZPIXEL48* dst, SrcRows rows, int32_t width, int32_t phase, uint32_t* side, int32_t index,
                         int32_t count) override;
    int16_t EndDemosaic() override { return EndDemosaicHalf(); }

    // Source columns and rows the kernel reads around a site.
    virtual int16_t GetHalfMargins(int32_t* marginX, int32_t* marginY, int32_t halfWidth) = 0;
    // halfWidth output pixels at dst from the rows around source row f × info.line;
    // rows point at the area's left column, fullWidth source pixels wide. With
    // count above 1 only worker index's share of the columns.
    virtual int16_t DemosaicLineHalf(_QANZPIXEL48* dst, SrcRows rows, int32_t halfWidth, int32_t fullWidth,
                                     int32_t phase, uint32_t* side, int32_t index, int32_t count,
                                     const HalfLineInfo& info) = 0;
    virtual int16_t EndDemosaicHalf() = 0;

    QanZRect m_rcHalfArea;
    QanZRect m_rcFullArea;
    int32_t m_nHalfLine = 0;

protected:
    // The output column spans [first, last] of the row to make (the whole row
    // without a region); false for a span outside the row.
    bool HalfSpans(const HalfLineInfo& info, int32_t halfWidth, std::vector<int32_t>& spans);

private:
    QanZRect Reduce(const QanZRect& rect);
};

class QanEISDevelopDemosaicHalfBL : public QanEISDevelopDemosaicHalfBaseT {
public:
    static constexpr int32_t kClassId = 4120;

    QanEISDevelopDemosaicHalfBL() = default;
    ~QanEISDevelopDemosaicHalfBL() override = default;

    int32_t GetClassID() override { return kClassId; }
    int16_t GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* areaKey, QanZRect* area) override;
    // 2 for modes 1 and 2, 0 for mode 3, 1 otherwise.
    int16_t GetHalfMargins(int32_t* marginX, int32_t* marginY, int32_t halfWidth) override;
    int16_t DemosaicLineHalf(_QANZPIXEL48* dst, SrcRows rows, int32_t halfWidth, int32_t fullWidth, int32_t phase,
                             uint32_t* side, int32_t index, int32_t count, const HalfLineInfo& info) override;
    int16_t EndDemosaicHalf() override { return 0; }

    // 0 bilinear 3×3, 1 smoothed 5×5, 2 smoothed 5×5 with the site's own detail,
    // 3 grey copy of the site; other values as 0.
    int32_t m_nMode = 0;
};
