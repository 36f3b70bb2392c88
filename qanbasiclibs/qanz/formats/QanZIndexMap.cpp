#include "qanbasiclibs/qanz/formats/QanZIndexMap.h"

#include <new>

bool QanZIndexMap::Add(int32_t first, int32_t second)
{
    try {
        m_Pairs.emplace_back(first, second);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

int16_t QanZIndexMap::Replace(int32_t from, int32_t to)
{
    for (auto& pair : m_Pairs) {
        if (pair.first == from) {
            pair.first = to;
            return 0;
        }
    }
    return -1;
}
