#include "qanbasiclibs/qanz/core/QanZBadPixelList.h"

int16_t QanZBadPixelList::Create(int32_t largestColumn, int32_t largestRow, int32_t capacity)
{
    m_Positions.clear();
    m_Capacity = m_LargestColumn = m_LargestRow = 0;
    if (largestColumn < 0 || largestColumn > 65535 || largestRow < 0 || largestRow > 65535 || capacity < 0)
        return -1;
    // The list grows as positions come: a capacity read from a file reserves
    // nothing.
    m_Capacity = capacity;
    m_LargestColumn = largestColumn;
    m_LargestRow = largestRow;
    return 0;
}

int16_t QanZBadPixelList::Add(int32_t column, int32_t row)
{
    if (GetCount() >= m_Capacity || column < 0 || column > m_LargestColumn || row < 0 || row > m_LargestRow)
        return -1;
    m_Positions.push_back({static_cast<uint16_t>(column), static_cast<uint16_t>(row)});
    return 0;
}
