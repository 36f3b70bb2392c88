#pragma once
// Makes a developed 48-bit image look like the mosaic a colour-filter sensor
// records: each pixel keeps the channel the source's colour-filter arrangement
// assigns to its position, the other two become 0; kept red and blue are
// doubled (held at 65535), green stays. The column parity counts from the
// image's origin, so an area starting at an odd column shifts the phase.
//
// Locks: m_OwnLock (recursive) from a successful open until the close.
#include <cstdint>

#include "qane/server/QanEImageServerFilter.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"

class QanEISFilterBayerEffect : public QanEImageServerFilter {
public:
    static constexpr int32_t kClassId = 3210;

    QanEISFilterBayerEffect() = default;
    ~QanEISFilterBayerEffect() override = default;

    int32_t GetClassID() override { return kClassId; }
    // -1 for a source that is not of pixel format 48.
    int16_t SetSrc(QanEImageServer* source) override;
    int16_t OpenSequentialRead(const QanZRect* area, QanZProgress* progress) override;
    // A failed source read leaves the row counter where it was.
    int16_t GetLine(void* row) override;
    int16_t CloseSequentialRead() override;

    // The position code of (x, y) under a colour-filter arrangement code.
    static int32_t PositionCode(int32_t pattern, int32_t x, int32_t y);

    QanZRect m_rcArea{0, 0, 0, 0};
    int32_t m_nRow = 0;
    QanZSemaphoreX m_OwnLock;
};
