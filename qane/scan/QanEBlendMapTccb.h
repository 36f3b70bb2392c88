#pragma once
// A map of one-byte cells over an area divided into blocks (one cell per block),
// held in a TCCB: saturation and blend maps of the scans.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZObjContainer.h"
#include "qanbasiclibs/qanz/core/QanZObjContents.h"
#include "qanbasiclibs/qanz/core/QanZRect.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"

class QanZTccb;

class QanEBlendMapTccb : public QanZObjContents {
public:
    QanEBlendMapTccb() = default;
    ~QanEBlendMapTccb() override = default;

    // ceil(width / blockWidth) × ceil(height / blockHeight) cells of 0: 0, or -1
    // when the blocks are not positive or the TCCB cannot be made.
    int16_t Create(const QanZRect& area, int32_t blockWidth, int32_t blockHeight);
    // count bytes into cell row y from cell column x: -1 for null data, no TCCB or
    // cells outside the map, else the pixel writer's code.
    int16_t SetLine(const uint8_t* bytes, int32_t x, int32_t y, int32_t count);
    // The cell at (x, y) into *value: -1 outside the map.
    int16_t GetCell(int32_t x, int32_t y, uint8_t* value);

    int32_t GetCellsX() const { return m_nCellsX; }
    int32_t GetCellsY() const { return m_nCellsY; }

    QanZRect m_rcArea;
    int32_t m_nBlockWidth = 0;
    int32_t m_nBlockHeight = 0;
    int32_t m_nCellsX = 0;
    int32_t m_nCellsY = 0;
    QanZObjContainer<QanZTccb> m_spTccb;
    QanZSemaphoreX m_MapLock;
};
