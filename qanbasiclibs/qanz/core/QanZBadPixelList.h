#pragma once
// A fixed-capacity list of pixel positions (16-bit column and row) with the
// largest column and row it accepts.
#include <cstddef>
#include <cstdint>
#include <vector>

class QanZBadPixelList {
public:
    struct Position {
        uint16_t column;
        uint16_t row;
    };

    // 0, or -1 when a limit lies outside 0..65535 or the capacity is negative
    // (the list is then empty with limits 0).
    int16_t Create(int32_t largestColumn, int32_t largestRow, int32_t capacity);
    // 0, or -1 when the list is full or the position lies outside the limits.
    int16_t Add(int32_t column, int32_t row);

    int32_t GetCount() const { return static_cast<int32_t>(m_Positions.size()); }
    int32_t GetCapacity() const { return m_Capacity; }
    const Position& Get(int32_t index) const { return m_Positions[static_cast<size_t>(index)]; }

private:
    std::vector<Position> m_Positions;
    int32_t m_Capacity = 0;
    int32_t m_LargestColumn = 0;
    int32_t m_LargestRow = 0;
};
