#include "qanbasiclibs/qanz/tccb/QanZTccbBlockPosMap.h"

#include <limits>
#include <new>

int64_t QanZTccbBlockPosMap::FindPosition(int32_t block) const
{
    for (const auto& pair : m_Pairs)
        if (pair.first == block)
            return pair.second;
    return -1;
}

int32_t QanZTccbBlockPosMap::FindBlock(int64_t position) const
{
    for (const auto& pair : m_Pairs)
        if (pair.second == position)
            return pair.first;
    return -1;
}

bool QanZTccbBlockPosMap::AddPair(int32_t block, int64_t position)
{
    if (block < 0 || position < 0 || position > std::numeric_limits<int32_t>::max())
        return false;
    if (m_Pairs.size() == m_Pairs.capacity()) {
        try {
            m_Pairs.reserve(m_Pairs.size() + kGrowth);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    return Add(block, static_cast<int32_t>(position));
}
