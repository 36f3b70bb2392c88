#pragma once
// A manager with real memory and one section whose spill files lie in a fresh
// folder, for the container's tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "qanbasiclibs/qanz/tccb/QanZTccbManager.h"
#include "tests/qanbasiclibs/qanz/vm/VmTestSupport.h"

namespace tccbtest {

// blockBytes per store block, memoryBlocks of real memory, up to maxBlocks
// store blocks in the section.
struct Store {
    Store(int32_t blockBytes = 65536, int32_t memoryBlocks = 64, int32_t maxBlocks = 4096)
    {
        m_Init = m_Manager.InitMemory(static_cast<int64_t>(blockBytes) * memoryBlocks, nullptr, blockBytes);
        m_pSection =
            m_Manager.AddSection(0, "sec", m_Dir.Path().c_str(), nullptr, static_cast<int64_t>(blockBytes) * maxBlocks);
    }

    vmtest::TempFolder m_Dir;
    QanZTccbManager m_Manager;
    int16_t m_Init = -1;
    QanZTccbSection* m_pSection = nullptr;
};

// A pixel of size bytes made from a seed, different for different seeds.
inline std::vector<uint8_t> Pixel(int32_t size, uint32_t seed)
{
    std::vector<uint8_t> p(static_cast<size_t>(size));
    for (int32_t i = 0; i < size; ++i)
        p[static_cast<size_t>(i)] = static_cast<uint8_t>(seed * 131u + static_cast<uint32_t>(i) * 17u + 1u);
    return p;
}

inline std::vector<uint8_t> Read(QanZTccb* t, int32_t x, int32_t y)
{
    std::vector<uint8_t> p(static_cast<size_t>(t->GetPixelSize()));
    EXPECT_EQ(t->GetPixel(x, y, p.data()), 0);
    return p;
}

inline bool HasOwnBlock(QanZTccb* t, int32_t column, int32_t row)
{
    return t->GetBlockId(column, row) != t->GetFillBlock();
}

} // namespace tccbtest
