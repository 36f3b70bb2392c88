#pragma once
// Pairs of (store block number, storage position of the block's record) kept by
// the writers and readers of TCCB streams, so that a block shared by several
// positions or several TCCBs of one storage is written once and referred to
// afterwards. When a store merges two blocks it replaces the dropped number by
// the kept one here (QanZIndexMap::Replace), so recorded positions stay valid.
// Positions are those of 32-bit files: a pair with a position past 2^31 - 1 is
// refused, and the writer then writes the block again instead of referring.
#include <cstdint>

#include "qanbasiclibs/qanz/formats/QanZIndexMap.h"

class QanZTccbBlockPosMap : public QanZIndexMap {
public:
    // The table grows by this many pairs at a time.
    static constexpr int32_t kGrowth = 1024;

    QanZTccbBlockPosMap() = default;
    ~QanZTccbBlockPosMap() override = default;

    // The position recorded for a block number, or -1.
    int64_t FindPosition(int32_t block) const;
    // The block number recorded at a position, or -1.
    int32_t FindBlock(int64_t position) const;
    // False when the pair cannot be stored (no memory, a position out of range).
    bool AddPair(int32_t block, int64_t position);
};
