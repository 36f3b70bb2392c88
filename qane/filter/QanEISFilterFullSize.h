#pragma once
// Chain stages that change no pixel. QanEISFilterFullSize only changes the valid
// rectangle the chain reports (the image rectangle, a given rectangle clipped to
// it, or the default crop); QanEISFilterNop copies each source row and checks the
// lock balance around its open and close for diagnostics.
#include <cstdint>

#include "qane/server/QanEISFilterNxNBase.h"
#include "qane/server/QanEImageServerFilter.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreXCheckUnlockMiss.h"

class QanEISFilterFullSize : public QanEImageServerFilter {
public:
    static constexpr int32_t kClassId = 3610;

    QanEISFilterFullSize() = default;
    ~QanEISFilterFullSize() override = default;

    int32_t GetClassID() override { return kClassId; }
    // By mode: 0 the source's image rectangle; 1 the stored rectangle clipped to it
    // (all zero when they do not overlap); 2 the source's default crop; else the
    // source's valid rectangle.
    QanZRect GetValidRect() override;
    int16_t GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* secondKey, QanZRect* rect) override;
    // Stores rect divided by reduction, each coordinate (v + reduction / 2) /
    // reduction; -10001 and nothing stored for a reduction below 1.
    int16_t SetRect(const QanZRect& rect, int32_t reduction);

    QanZRect m_Rect;
    int32_t m_nMode = 0;
};

class QanEISFilterNop : public QanEISFilterNxNBase {
public:
    static constexpr int32_t kClassId = 3615;

    QanEISFilterNop() = default;
    ~QanEISFilterNop() override = default;

    int32_t GetClassID() override { return kClassId; }
    int16_t OpenSequentialRead(const QanZRect* area, QanZProgress* progress) override;
    int16_t CloseSequentialRead() override;
    // Exactly the source's key: the stage changes nothing.
    int16_t GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* secondKey, QanZRect* rect) override;
    int16_t StartFiltering(int32_t* rx, int32_t* ry, int32_t width) override;
    int16_t FilteringLine(uint8_t* dst, RowTable rows, int32_t width, int32_t* side, int32_t worker, int32_t count,
                          const QanEFilterPosition& position) override;
    int16_t EndFiltering() override { return 0; }

    QanZSemaphoreXCheckUnlockMiss m_CheckUnlockMiss{-1, -1, false};
};
