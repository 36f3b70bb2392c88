#pragma once
// Honeycomb sensors to an ordinary Bayer grid. Every source row holds one site per
// column, every second column (counted from the left edge) half a row lower; in half
// rows the sites form a checkerboard, which turned by 45 degrees is a square grid.
// The filter serves that grid: output pixel (X, Y) is a copy of the source site in
// column sx and half row sy, with
//   sx = L - h + X + Y,   sy = h - X + Y
// (L the source's left, h from the source height in half rows), so that later Bayer
// stages and the demosaic see an ordinary mosaic. Nothing is interpolated. Each
// source row gives two output rows; the second waits in a pending line.
#include <cstdint>

#include "qane/server/QanEISFilterNxNBase.h"
#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"

class QanERegion;

class QanEISFilterH2S45 : public QanEISFilterNxNBase {
public:
    static constexpr int32_t kClassId = 3700;

    QanEISFilterH2S45() = default;
    ~QanEISFilterH2S45() override;

    int32_t GetClassID() override { return kClassId; }
    QanZRect GetImageRect() override;
    QanZRect GetValidRect() override;
    int32_t GetBayerPattern() override;
    int32_t GetSensorType() override { return 1; }
    int32_t GetSensorSubType() override { return 0; }
    int16_t OpenSequentialRead(const QanZRect* area, QanZProgress* progress) override;
    int16_t GetLine(void* row) override;
    int16_t CloseSequentialRead() override;
    bool IsSequentialOnly() override { return true; }
    int16_t GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* areaKey, QanZRect* area) override;
    int16_t SetRegionToSrc(int32_t marginX, int32_t marginY) override;
    // PF_BAYER or PF_BAYER_SR of a sensor type 2 to 5; -1 otherwise.
    int16_t SetSrc(QanEImageServer* source) override;
    // Source half rows to the 45-degree grid and back.
    _QANZVECTOR2* MapPointFromSrc(_QANZVECTOR2* out, const _QANZVECTOR2* point) override;
    _QANZVECTOR2* MapPointToSrc(_QANZVECTOR2* out, const _QANZVECTOR2* point) override;

    // h of a rectangle in half rows: (height - 1) / 2, rounded down.
    static int32_t HalfHeight(const QanZRect& halfRows);
    // floor(v / 2).
    static int32_t FloorHalf(int32_t v) { return v < 0 ? (v - 1) / 2 : v / 2; }
    // Rectangle in source half rows to the 45-degree grid, and back; ref (in half
    // rows) gives h and L. An empty rectangle is returned unchanged.
    static QanZRect MapRectFromSrc(const QanZRect& r, const QanZRect& ref);
    static QanZRect MapRectToSrc(const QanZRect& r, const QanZRect& ref);
    static _QANZVECTOR2 PointFromSrc(const _QANZVECTOR2& p, const QanZRect& ref);
    static _QANZVECTOR2 PointToSrc(const _QANZVECTOR2& p, const QanZRect& ref);
    // The region's points through the from-source or to-source formula into out
    // (empty when the region has no polygon).
    static void MapRegionFromSrc(QanERegion& out, const QanERegion& region, const QanZRect& ref);
    static void MapRegionToSrc(QanERegion& out, const QanERegion& region, const QanZRect& ref);
    void RegionToSrc(QanERegion& out, const QanERegion& region);
    // The source's image and valid rectangles with top and bottom doubled.
    QanZRect GetSrcImageRect2Y();
    QanZRect GetSrcValidRect2Y();
    // server when it is of this class, else null.
    static QanEISFilterH2S45* CastFrom(QanEImageServer* server);

    QanZRect m_SrcArea;
    int32_t m_SrcRow = 0;
    QanZRect m_Area;
    int32_t m_Row = 0;
    int32_t m_LineBytes = 0;
    bool m_bPending = false;
    QanZBufferAligned<uint8_t, 128> m_PendingLine;
    int32_t m_RadiusX = 0;
    int32_t m_RadiusY = 0;
    QanZSemaphoreX m_StageLock;

protected:
    int16_t StartFiltering(int32_t* rx, int32_t* ry, int32_t width) override;
    int16_t FilteringLine(uint8_t* dst, RowTable rows, int32_t width, int32_t* side, int32_t worker, int32_t count,
                          const QanEFilterPosition& position) override;
    int16_t EndFiltering() override { return 0; }

private:
    bool SourceAccepted(QanEImageServer* source);
    // One output row (m_Row) from the rows around the current source row.
    int16_t ProduceLine(uint8_t* dst, RowTable rows, int32_t width);
    bool m_bStageOpen = false;
    QanZRect m_D;
    int32_t m_H = 0;
    int32_t m_Bpp = 2;
};
