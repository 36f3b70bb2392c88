#pragma once
// Element lists, text round trips and packed bytes for the pixel-copy tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"
#include "qanbasiclibs/qanz/pixelcopy/QanZPixelCopyElm.h"
#include "qanbasiclibs/qanz/pixelcopy/QanZPixelCopyMgr.h"

namespace pixelcopytest {

using FastAccess = QanZPixelCopyMgr::QanZPixelCopyFastAccess;
using Source = QanZPixelCopyElm::_QANZPIXELCOPY_SOURCE;

struct Spec {
    int32_t x;
    int32_t y;
    std::vector<Source> sources;
};

inline void Fill(QanZPixelCopyElmList& list, std::initializer_list<Spec> specs)
{
    for (const Spec& s : specs) {
        QanZPixelCopyElm element(s.x, s.y);
        for (const Source& source : s.sources)
            element.AddSource(source);
        ASSERT_NE(list.AddTail(element), nullptr);
    }
}

inline std::vector<QanZPoint> Positions(QanZPixelCopyElmList& list)
{
    std::vector<QanZPoint> out;
    for (int32_t i = 0; i < list.GetCount(); ++i)
        out.emplace_back(list.GetAt(i)->m_X, list.GetAt(i)->m_Y);
    return out;
}

// A canonical list of count elements spread over a w x h image, each with
// 0 to 3 sources of weights summing to at most 4096.
inline void RandomList(QanZPixelCopyElmList& list, uint32_t seed, int32_t count, int32_t w = 400, int32_t h = 300)
{
    std::mt19937 rng(seed);
    for (int32_t i = 0; i < count; ++i) {
        QanZPixelCopyElm element(static_cast<int32_t>(rng() % w), static_cast<int32_t>(rng() % h));
        const int32_t n = static_cast<int32_t>(rng() % 4);
        for (int32_t k = 0; k < n; ++k)
            element.AddSource({static_cast<int32_t>(rng() % w), static_cast<int32_t>(rng() % h),
                               static_cast<int32_t>(1 + rng() % 1024)});
        list.AddTail(element);
    }
    ASSERT_EQ(list.Sort(), 0);
    // One element per position: the set has one record per pixel.
    for (int32_t i = list.GetCount() - 1; i > 0; --i) {
        if (list.GetAt(i)->m_X == list.GetAt(i - 1)->m_X && list.GetAt(i)->m_Y == list.GetAt(i - 1)->m_Y)
            list.DeleteAt(i);
    }
}

inline std::string ToText(const FastAccess& set, int16_t* result = nullptr)
{
    QanZStorageMemoryWrite out;
    const int16_t r = set.WriteText(&out, nullptr);
    if (result)
        *result = r;
    return out.GetBuffer() ? std::string(reinterpret_cast<const char*>(out.GetBuffer()),
                                         static_cast<size_t>(out.GetSize()))
                           : std::string();
}

inline int16_t FromText(FastAccess& set, const std::string& text, int32_t scale = 1)
{
    QanZStorageMemBrowse in(text.data(), static_cast<uint32_t>(text.size()));
    return set.ReadText(&in, scale, nullptr);
}

inline std::vector<uint8_t> Bytes(const FastAccess& set)
{
    const int32_t n = set.GetPackedSize();
    if (n == 0)
        return {};
    return std::vector<uint8_t>(set.GetBlock()->m_Data, set.GetBlock()->m_Data + n);
}

inline std::vector<int32_t> Table(const FastAccess& set)
{
    const auto* table = set.GetAccessTable();
    if (!table)
        return {};
    return std::vector<int32_t>(table->m_Data, table->m_Data + table->GetCount());
}

// Same packed bytes, table, grid, counts, key and patch flag.
inline void ExpectSameSet(const FastAccess& a, const FastAccess& b)
{
    EXPECT_EQ(Bytes(a), Bytes(b));
    EXPECT_EQ(Table(a), Table(b));
    EXPECT_EQ(a.m_nBlockCols, b.m_nBlockCols);
    EXPECT_EQ(a.m_nBlockRows, b.m_nBlockRows);
    EXPECT_EQ(a.m_nFirstBlockCol, b.m_nFirstBlockCol);
    EXPECT_EQ(a.m_nFirstBlockRow, b.m_nFirstBlockRow);
    EXPECT_EQ(a.m_nBlocks, b.m_nBlocks);
    EXPECT_EQ(a.m_nRecords, b.m_nRecords);
    EXPECT_TRUE(a.m_key == b.m_key);
    EXPECT_EQ(a.m_bPatch, b.m_bPatch);
}

} // namespace pixelcopytest
