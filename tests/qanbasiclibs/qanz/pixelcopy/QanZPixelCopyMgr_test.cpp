#include "qanbasiclibs/qanz/pixelcopy/QanZPixelCopyMgr.h"

#include <gtest/gtest.h>

#include <cstring>

#include "qanbasiclibs/qanz/core/QanZByteOrder.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbSection.h"
#include "tests/qanbasiclibs/qanz/pixelcopy/PixelCopyTestSupport.h"
#include "tests/qanbasiclibs/qanz/tccb/TccbTestSupport.h"

namespace {

using namespace pixelcopytest;
using Mgr = QanZPixelCopyMgr;

TEST(QanZPixelCopyFastAccess, BlockElements)
{
    QanZPixelCopyMgr::QanZPixelCopyFastAccessElm empty;
    EXPECT_EQ(empty.DeleteFunc(), -1);
    EXPECT_EQ(empty.m_Data, nullptr);

    FastAccess access;
    EXPECT_EQ(access.GetBlock(), nullptr);
    uint8_t* block = access.AllocateBlock(100);
    ASSERT_NE(block, nullptr);
    ASSERT_NE(access.GetBlock(), nullptr);
    EXPECT_EQ(access.GetBlock()->m_Count, 100);
    std::memcpy(block, "retouch", 7);
    // Growing in place keeps the first bytes.
    uint8_t* grown = access.GetBlock()->Realloc(5000);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(std::memcmp(grown, "retouch", 7), 0);
    // A second allocation reuses the element.
    QanZPixelCopyMgr::QanZPixelCopyFastAccessElm* element = access.GetBlock();
    ASSERT_NE(access.AllocateBlock(10), nullptr);
    EXPECT_EQ(access.GetBlock(), element);
    EXPECT_EQ(access.GetBlock()->m_Count, 10);
}

TEST(QanZPixelCopyFastAccess, AccessTablesStartEmptyAndAreShared)
{
    QanZPixelCopyMgr::TableHolder holder;
    int32_t* entries = FastAccess::CreateAccessTable(&holder, 12, true);
    ASSERT_NE(entries, nullptr);
    for (int32_t i = 0; i < 12; ++i)
        EXPECT_EQ(entries[i], -1);
    entries[5] = 64;
    EXPECT_EQ(holder->GetAt(5), 64);
    EXPECT_EQ(holder->GetAt(12), -2);
    EXPECT_EQ(FastAccess::CreateAccessTable(nullptr, 12, true), nullptr);

    FastAccess access;
    access.m_rcChanged = QanZRect(1, 2, 3, 4);
    QanZCacheManKey key;
    key.AddInt(77);
    const uint64_t grid = 4u | (uint64_t{3} << 32);
    const uint64_t lowest = 1u | (uint64_t{2} << 32);
    EXPECT_EQ(access.SetAccessData(grid, &holder, 9, key, lowest), 0);
    EXPECT_EQ(holder.Get(), nullptr) << "the given holder is emptied";
    ASSERT_NE(access.GetAccessTable(), nullptr);
    EXPECT_EQ(access.GetAccessTable()->m_Data[5], 64);
    EXPECT_EQ(access.m_nBlockCols, 4);
    EXPECT_EQ(access.m_nBlockRows, 3);
    EXPECT_EQ(access.m_nFirstBlockCol, 1);
    EXPECT_EQ(access.m_nFirstBlockRow, 2);
    EXPECT_EQ(access.m_nBlocks, 9);
    EXPECT_TRUE(access.m_key == key);
    EXPECT_TRUE(access.m_rcChanged.IsEmpty()) << "the remembered change no longer applies";
}

Mgr::ParamHolder ParamOf(std::initializer_list<Spec> specs)
{
    QanZPixelCopyElmList list;
    Fill(list, specs);
    auto* set = new FastAccess;
    EXPECT_EQ(set->Build(&list, 1, nullptr, false), 0);
    Mgr::ParamHolder holder;
    holder.Set(set, sizeof *set);
    return holder;
}

int32_t TileCount(Mgr::QanZPixelCopySrcBlock* block)
{
    return block ? block->GetCount() : -1;
}

TEST(QanZPixelCopyMgr, PreparesSourceTilesPerBlock)
{
    Mgr empty;
    EXPECT_EQ(empty.Prepare(nullptr), -1);
    EXPECT_EQ(empty.m_nPrepared, 0);

    Mgr mgr;
    ASSERT_EQ(mgr.SetParam(ParamOf({{10, 10, {{1, 1, 2048}, {40, 80, 2048}}}, {60, 100, {{5, 5, 4096}}}}), 1), 0);
    ASSERT_EQ(mgr.Prepare(nullptr), 0);
    EXPECT_EQ(mgr.m_nPrepared, 1);
    EXPECT_EQ(mgr.m_nTileCols, 1);
    EXPECT_EQ(mgr.m_nTileRows, 1);
    ASSERT_EQ(mgr.m_TileMap.GetCount(), 1);
    EXPECT_EQ(mgr.m_TileMap.m_Data[0], 255);
    EXPECT_EQ(mgr.m_nBlockCols, 2);
    EXPECT_EQ(mgr.m_nBlockRows, 2);
    EXPECT_EQ(TileCount(mgr.GetCellElements(mgr.GetCellIndex(0, 0))), 1);
    EXPECT_EQ(TileCount(mgr.GetCellElements(mgr.GetCellIndex(1, 1))), 1);
    EXPECT_EQ(mgr.GetCellElements(mgr.GetCellIndex(1, 0)), nullptr);
    EXPECT_EQ(mgr.GetCellIndex(2, 0), -1);
    EXPECT_EQ(mgr.GetParam().Get(), mgr.m_Param.Get());

    // Tiles of sources far apart, in first-use order.
    Mgr spread;
    spread.SetParam(ParamOf({{10, 10, {{100, 200, 2048}, {1, 1, 1024}, {101, 201, 1024}}}}), 1);
    ASSERT_EQ(spread.Prepare(nullptr), 0);
    Mgr::QanZPixelCopySrcBlock* tiles = spread.GetCellElements(0);
    ASSERT_EQ(TileCount(tiles), 2);
    EXPECT_EQ(tiles->GetAtLocked(0)->x, 2);
    EXPECT_EQ(tiles->GetAtLocked(0)->y, 2);
    EXPECT_EQ(tiles->GetAtLocked(1)->x, 0);
    EXPECT_EQ(spread.m_nTileCols, 3);
    EXPECT_EQ(spread.m_nTileRows, 3);
}

TEST(QanZPixelCopyMgr, ScaleFactorReducesTheWorkingSet)
{
    QanZPixelCopyElmList list;
    RandomList(list, 21, 200);
    auto* set = new FastAccess;
    ASSERT_EQ(set->Build(&list, 1, nullptr, false), 0);
    Mgr::ParamHolder holder;
    holder.Set(set, sizeof *set);
    Mgr mgr;
    mgr.SetParam(holder, 2);
    ASSERT_EQ(mgr.Prepare(nullptr), 0);
    std::unique_ptr<FastAccess> reduced(set->Clone());
    ASSERT_EQ(reduced->ScaleDown(2, nullptr), 0);
    ExpectSameSet(mgr.m_Work, *reduced);
    EXPECT_LE(mgr.m_nTileCols, (400 / 2) / 48 + 1);
    EXPECT_EQ(holder->GetPackedSize(), set->GetPackedSize()) << "the given set is not written";
}

TEST(QanZPixelCopyMgr, ElementListsKeepRecordsWithoutSources)
{
    auto makeList = []() {
        QanZObjContainer<QanZPixelCopyElmList> holder;
        auto* list = new QanZPixelCopyElmList;
        Fill(*list, {{5, 5, {}}, {100, 5, {{1, 1, 4096}}}});
        holder.Set(list, sizeof *list);
        return holder;
    };
    Mgr fromList;
    fromList.SetElmList(makeList(), 1);
    ASSERT_EQ(fromList.Prepare(nullptr), 0);
    EXPECT_EQ(fromList.m_ElmList.Get(), nullptr) << "the list is released";
    EXPECT_EQ(TileCount(fromList.GetCellElements(0)), 0) << "a source block without tiles";
    EXPECT_EQ(TileCount(fromList.GetCellElements(2)), 1);

    Mgr packedFirst;
    packedFirst.SetElmList(makeList(), 2);
    ASSERT_EQ(packedFirst.Prepare(nullptr), 0);
    EXPECT_EQ(packedFirst.GetCellElements(0), nullptr);
}

TEST(QanZPixelCopyMgr, WalksTheRecordsOfABlock)
{
    Mgr::ParamHolder param = ParamOf({{1, 1, {{3, 3, 4096}}}, {2, 1, {{4, 4, 2048}, {5, 5, 2048}}}});
    // A record count above the records held, as the compressed form gives it:
    // the walk ends at the block's end.
    QanZSetLE32(param->GetBlock()->m_Data, 5);
    tccbtest::Store store;
    QanZTccb* image = store.m_pSection->CreateTccb(4, nullptr, 0);
    ASSERT_NE(image, nullptr);
    Mgr mgr;
    mgr.SetParam(param, 1);
    ASSERT_EQ(mgr.Prepare(nullptr), 0);
    int32_t count = 0;
    EXPECT_EQ(mgr.BeginElement(0, &count), -1) << "no source image";
    ASSERT_EQ(mgr.SetSourceImage(image), 0);
    EXPECT_EQ(mgr.EndElement(), -2);
    EXPECT_EQ(mgr.BeginElement(1, &count), -1);
    ASSERT_EQ(mgr.BeginElement(0, &count), 0);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(mgr.BeginElement(0, &count), -2);
    const Mgr::_QANZPIXELCOPY_PACK* r = mgr.NextRecord();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->x, 1);
    EXPECT_EQ(r->n, 1);
    EXPECT_EQ(r->GetSources()[0].weight, 4096);
    r = mgr.NextRecord();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->n, 2);
    EXPECT_EQ(r->GetSources()[1].x, 5);
    EXPECT_EQ(mgr.NextRecord(), nullptr);
    EXPECT_EQ(mgr.EndElement(), 0);
    EXPECT_EQ(mgr.NextRecord(), nullptr);
    image->DeleteSelf();

    // A damaged data set is not prepared.
    Mgr::ParamHolder damaged = ParamOf({{1, 1, {{3, 3, 4096}}}});
    damaged->GetBlock()->m_Data[16 + 4] = 40;
    Mgr refused;
    refused.SetParam(damaged, 1);
    EXPECT_EQ(refused.Prepare(nullptr), -1);
    EXPECT_EQ(refused.m_nPrepared, 0);
}

TEST(QanZPixelCopyMgr, SourcePixelsComeThroughTheCacheAccessors)
{
    tccbtest::Store store;
    QanZTccb* image = store.m_pSection->CreateTccb(4, nullptr, 0);
    ASSERT_NE(image, nullptr);
    // Sources over a 7 x 4 tile area: more tiles than accessors.
    std::vector<Source> sources;
    for (int32_t ty = 0; ty < 4; ++ty)
        for (int32_t tx = 0; tx < 7; ++tx)
            sources.push_back({tx * 48 + 3, ty * 85 + 7, 1});
    Mgr::ParamHolder param = ParamOf({{0, 0, sources}});
    Mgr mgr;
    mgr.SetParam(param, 1);
    ASSERT_EQ(mgr.Prepare(nullptr), 0);
    ASSERT_EQ(mgr.SetSourceImage(image), 0);
    QanZTccb* duplicate = mgr.m_SourceImage.Get();
    ASSERT_NE(duplicate, nullptr);
    ASSERT_NE(duplicate, image);
    uint8_t pixel[4];
    EXPECT_EQ(mgr.GetSourcePixel(3, 7, pixel), -1) << "a tile not produced";
    EXPECT_FALSE(mgr.HasSource(0, 0));
    // Produce every tile: write its pixels into the duplicate as the filter does.
    for (int32_t ty = 0; ty < 4; ++ty) {
        for (int32_t tx = 0; tx < 7; ++tx) {
            for (int32_t y = ty * 85; y < ty * 85 + 85; y += 17)
                for (int32_t x = tx * 48; x < tx * 48 + 48; x += 5)
                    ASSERT_EQ(duplicate->PutPixel(x, y, tccbtest::Pixel(4, static_cast<uint32_t>(x * 1000 + y)).data()), 0);
            ASSERT_EQ(mgr.EnableCell(tx, ty), 0);
            EXPECT_EQ(mgr.EnableCell(tx, ty), -1);
            EXPECT_TRUE(mgr.HasSource(tx, ty));
        }
    }
    // Reads hop between tiles in an order that defeats the five accessors.
    for (int32_t round = 0; round < 3; ++round) {
        for (int32_t i = 0; i < 28; ++i) {
            const int32_t t = (i * 11 + round) % 28;
            const int32_t x = (t % 7) * 48 + 5 * (i % 9);
            const int32_t y = (t / 7) * 85 + 17 * (i % 5);
            ASSERT_EQ(mgr.GetSourcePixel(static_cast<int16_t>(x), static_cast<int16_t>(y), pixel), 0);
            EXPECT_EQ(std::vector<uint8_t>(pixel, pixel + 4), tccbtest::Pixel(4, static_cast<uint32_t>(x * 1000 + y)));
        }
    }
    int32_t named = 0;
    for (int32_t i = 0; i < mgr.m_TileMap.GetCount(); ++i)
        named += mgr.m_TileMap.m_Data[i] >= 1 && mgr.m_TileMap.m_Data[i] <= 5;
    EXPECT_EQ(named, 5) << "each accessor names one tile";
    EXPECT_EQ(mgr.GetSourcePixel(7 * 48, 0, pixel), -1) << "outside the tile map";

    // The same image again keeps the duplicate and its tiles; another image
    // replaces both.
    ASSERT_EQ(mgr.SetSourceImage(image), 0);
    EXPECT_EQ(mgr.m_SourceImage.Get(), duplicate);
    EXPECT_TRUE(mgr.HasSource(3, 2));
    QanZTccb* other = store.m_pSection->CreateTccb(4, nullptr, 0);
    ASSERT_EQ(mgr.SetSourceImage(other), 0);
    EXPECT_NE(mgr.m_SourceImage.Get(), duplicate);
    EXPECT_FALSE(mgr.HasSource(3, 2));
    EXPECT_EQ(mgr.GetSourcePixel(3, 7, pixel), -1);
    other->DeleteSelf();
    image->DeleteSelf();
}

} // namespace
