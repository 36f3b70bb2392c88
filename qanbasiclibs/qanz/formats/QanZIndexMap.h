#pragma once
// A caller's table of integer pairs in which block numbers are replaced when a
// store merges two blocks, so that positions recorded for the dropped block stay
// valid.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class QanZIndexMap {
public:
    QanZIndexMap() = default;
    virtual ~QanZIndexMap() = default;

    // Appends the pair (first, second); false when it cannot be stored.
    bool Add(int32_t first, int32_t second);
    // The first pair whose first member is from gets to as its first member: 0;
    // -1 when no pair matches.
    virtual int16_t Replace(int32_t from, int32_t to);

    int32_t GetCount() const { return static_cast<int32_t>(m_Pairs.size()); }
    const std::pair<int32_t, int32_t>& GetAt(int32_t i) const { return m_Pairs[static_cast<size_t>(i)]; }

    std::vector<std::pair<int32_t, int32_t>> m_Pairs;
};
