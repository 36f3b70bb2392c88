#include <gtest/gtest.h>

#include <memory>

#include "qanbasiclibs/qanz/core/QanZByteOrder.h"
#include "qanbasiclibs/qanz/core/QanZProgress.h"
#include "tests/qanbasiclibs/qanz/pixelcopy/PixelCopyTestSupport.h"

namespace {

using namespace pixelcopytest;
using Mgr = QanZPixelCopyMgr;

class CancelAfter : public QanZProgress {
public:
    explicit CancelAfter(int32_t n) : m_Left(n) {}
    bool IsCancelled() override { return m_Left-- <= 0; }
    int32_t m_Left;
};

void BuildList(FastAccess& set, std::initializer_list<Spec> specs, bool patch = false)
{
    QanZPixelCopyElmList list;
    Fill(list, specs);
    ASSERT_EQ(set.Build(&list, 1, nullptr, patch), 0);
}

// Block (2, 2) of the damage cases' set, whose grid is 7 blocks wide.
constexpr int32_t kIndex22 = 2 + 7 * 2;
uint8_t* BlockAt22(FastAccess& s)
{
    return s.GetBlock()->m_Data + s.GetBlockOffset(2, 2);
}

void BuildRandom(FastAccess& set, uint32_t seed, int32_t count)
{
    QanZPixelCopyElmList list;
    RandomList(list, seed, count);
    ASSERT_EQ(set.Build(&list, 1, nullptr, false), 0);
}

TEST(QanZPixelCopyFastAccess, BuildPacksOneBlock)
{
    FastAccess set;
    BuildList(set, {{100, 200, {{98, 200, 4096}}}});
    EXPECT_EQ(set.m_nBlockCols, 3);
    EXPECT_EQ(set.m_nBlockRows, 3);
    EXPECT_EQ(set.m_nFirstBlockCol, 2);
    EXPECT_EQ(set.m_nFirstBlockRow, 2);
    EXPECT_EQ(set.m_nBlocks, 1);
    EXPECT_EQ(set.m_nRecords, 1);
    EXPECT_EQ(set.GetPackedSize(), 28);
    ASSERT_EQ(set.GetBlockOffset(2, 2), 0);
    const uint8_t* block = set.GetBlockAddress(0);
    EXPECT_EQ(QanZGetLE32(block), 1u);
    EXPECT_EQ(QanZGetLE32(block + 4), 28u);
    QanZCacheManKey key;
    for (int32_t v : {100, 200, 98, 200, 4096})
        key.AddInt(v);
    EXPECT_EQ(QanZGetLE32(block + 8), key.m_Low.m_State);
    EXPECT_EQ(QanZGetLE32(block + 12), key.m_High.m_State);
    QanZCacheManKey setKey;
    setKey.AddInt(static_cast<int32_t>(key.m_Low.m_State));
    setKey.AddInt(static_cast<int32_t>(key.m_High.m_State));
    EXPECT_TRUE(set.m_key == setKey);
    EXPECT_EQ(set.Verify(), 0);
    EXPECT_TRUE(set.HasData());
    EXPECT_EQ(set.GetBlockAddress(28), nullptr);
}

TEST(QanZPixelCopyFastAccess, BuildRefusalsLeaveTheSetUnchanged)
{
    struct Case {
        const char* name;
        std::vector<Spec> specs;
    };
    const Case cases[] = {
        {"a block again after another", {{1, 1, {{0, 0, 9}}}, {60, 1, {{0, 0, 9}}}, {2, 2, {{0, 0, 9}}}}},
        {"x beyond 16 bits", {{40000, 1, {{0, 0, 9}}}}},
        {"negative y", {{1, -1, {{0, 0, 9}}}}},
        {"weight beyond 16 bits", {{1, 1, {{0, 0, 40000}}}}},
        {"source beyond 16 bits", {{1, 1, {{-40000, 0, 1}}}}},
    };
    for (const Case& c : cases) {
        FastAccess set;
        BuildRandom(set, 7, 50);
        const std::vector<uint8_t> before = Bytes(set);
        QanZPixelCopyElmList list;
        for (const Spec& s : c.specs) {
            QanZPixelCopyElm e(s.x, s.y);
            for (const Source& src : s.sources)
                e.AddSource(src);
            list.AddTail(e);
        }
        EXPECT_EQ(set.Build(&list, 1, nullptr, false), -1) << c.name;
        EXPECT_EQ(Bytes(set), before) << c.name;
        EXPECT_EQ(set.Verify(), 0) << c.name;
    }

    FastAccess set;
    BuildRandom(set, 8, 50);
    const std::vector<uint8_t> before = Bytes(set);
    QanZPixelCopyElmList list;
    RandomList(list, 9, 30);
    CancelAfter cancel(35);
    EXPECT_EQ(set.Build(&list, 1, &cancel, false), 1) << "cancelled in the second pass";
    EXPECT_EQ(Bytes(set), before);
}

TEST(QanZPixelCopyFastAccess, BlocksWithoutSourcesStayEmpty)
{
    FastAccess set;
    BuildList(set, {{96, 255, {}}, {200, 10, {{1, 1, 5}}}});
    ASSERT_GE(set.GetBlockOffset(2, 3), 0);
    EXPECT_EQ(QanZGetLE32(set.GetBlockAddress(set.GetBlockOffset(2, 3)) + 4), 16u);
    EXPECT_EQ(QanZGetLE32(set.GetBlockAddress(set.GetBlockOffset(2, 3))), 0u);
    EXPECT_EQ(set.m_nBlocks, 2);
    EXPECT_EQ(set.m_nRecords, 1);
}

TEST(QanZPixelCopyFastAccess, ScaleDownKeepsTheFirstRecordOfAPixel)
{
    FastAccess set;
    BuildList(set, {{0, 0, {{10, 10, 100}}}, {1, 1, {{20, 20, 200}}}, {2, 0, {{4, 4, 2000}, {5, 5, 2000}}}});
    ASSERT_EQ(set.ScaleDown(2, nullptr), 0);
    FastAccess expected;
    BuildList(expected, {{0, 0, {{5, 5, 100}}}, {1, 0, {{2, 2, 4000}}}});
    ExpectSameSet(set, expected);

    // The merged weight saturates.
    FastAccess heavy;
    BuildList(heavy, {{0, 0, {{2, 2, 30000}, {3, 3, 30000}}}});
    ASSERT_EQ(heavy.ScaleDown(2, nullptr), 0);
    FastAccess saturated;
    BuildList(saturated, {{0, 0, {{1, 1, 32767}}}});
    ExpectSameSet(heavy, saturated);

    // Blocks far apart land in their reduced blocks; Build with a scale does the same.
    QanZPixelCopyElmList list;
    RandomList(list, 3, 300);
    FastAccess scaled, direct;
    ASSERT_EQ(scaled.Build(&list, 3, nullptr, false), 0);
    ASSERT_EQ(direct.Build(&list, 1, nullptr, false), 0);
    ASSERT_EQ(direct.ScaleDown(3, nullptr), 0);
    ExpectSameSet(scaled, direct);
    EXPECT_EQ(scaled.Verify(), 0);
    EXPECT_LE(scaled.m_nBlockCols, (400 / 3) / 48 + 1);

    const std::vector<uint8_t> before = Bytes(direct);
    CancelAfter cancel(1);
    EXPECT_EQ(direct.ScaleDown(2, &cancel), 1);
    EXPECT_EQ(Bytes(direct), before);
}

TEST(QanZPixelCopyFastAccess, PatchesTurnTheBaseIntoTheTarget)
{
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        FastAccess base, target;
        BuildRandom(base, seed, 200);
        BuildRandom(target, seed + 100, 120 + seed * 10);
        std::unique_ptr<FastAccess> patch(target.MakePatch(&base));
        ASSERT_NE(patch, nullptr);
        EXPECT_TRUE(patch->m_bPatch);
        std::unique_ptr<FastAccess> result(base.Clone());
        ASSERT_EQ(result->ApplyPatch(patch.get()), 0);
        result->m_bPatch = false;
        // Blocks without records (pixels without sources) read as erase markers
        // in a patch: the records are what must come back.
        std::unique_ptr<FastAccess> got(result->CloneWithoutEmptyBlocks());
        std::unique_ptr<FastAccess> want(target.CloneWithoutEmptyBlocks());
        ExpectSameSet(*got, *want);
    }

    FastAccess set;
    BuildRandom(set, 5, 100);
    std::unique_ptr<FastAccess> none(set.MakePatch(&set));
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->m_bPatch);
    EXPECT_EQ(none->m_nBlocks, 0);
    EXPECT_EQ(none->GetPackedSize(), 0);

    FastAccess patchBase(true);
    EXPECT_EQ(set.MakePatch(&patchBase), nullptr) << "patch flags differ";
    EXPECT_EQ(set.MakePatch(nullptr), nullptr);
}

TEST(QanZPixelCopyFastAccess, AnEraseMarkerEmptiesTheBase)
{
    FastAccess base, empty;
    BuildList(base, {{10, 10, {{1, 1, 4096}}}});
    std::unique_ptr<FastAccess> patch(empty.MakePatch(&base));
    ASSERT_NE(patch, nullptr);
    ASSERT_EQ(patch->GetPackedSize(), 16);
    EXPECT_EQ(QanZGetLE32(patch->GetBlockAddress(0)), 1u) << "erase markers count one record";
    ASSERT_EQ(base.ApplyPatch(patch.get()), 0);
    EXPECT_EQ(base.GetBlock(), nullptr);
    EXPECT_EQ(base.GetAccessTable(), nullptr);
    EXPECT_EQ(base.m_nBlockCols, 0);
    EXPECT_EQ(base.m_nBlocks, 0);

    // The text form of a patch writes erase markers with no record count; they
    // still erase.
    FastAccess target;
    BuildList(target, {{10, 10, {{1, 1, 4096}}}, {100, 10, {{2, 2, 4096}}}});
    FastAccess textPatch;
    ASSERT_EQ(FromText(textPatch, "1,1\n1,0,0\n"), 0);
    EXPECT_EQ(textPatch.m_nRecords, 0);
    ASSERT_EQ(target.ApplyPatch(&textPatch), 0);
    EXPECT_EQ(target.m_nBlocks, 1);
    EXPECT_LT(target.GetBlockOffset(0, 0), 0);
}

TEST(QanZPixelCopyFastAccess, PatchesCompareBlockBytesNotKeys)
{
    FastAccess base;
    BuildList(base, {{10, 10, {{1, 1, 4096}}}, {100, 10, {{2, 2, 4096}}}});
    std::unique_ptr<FastAccess> changed(base.Clone());
    // Same stored key, different weight.
    uint8_t* record = changed->GetBlock()->m_Data + changed->GetBlockOffset(2, 0) + 16;
    record[10] = 7;
    std::unique_ptr<FastAccess> patch(changed->MakePatch(&base));
    ASSERT_NE(patch, nullptr);
    EXPECT_EQ(patch->m_nBlocks, 1);
    EXPECT_EQ(changed->Compare(base), -1);
    QanZRect rect;
    changed->GetChangedRect(&rect, &base);
    EXPECT_EQ(rect.left, 96);
    EXPECT_EQ(rect.right, 144);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.bottom, 85);
    EXPECT_EQ(changed->Verify(), -1) << "the stored key no longer matches";
}

TEST(QanZPixelCopyFastAccess, ChangedRectAndCompare)
{
    FastAccess a, b;
    BuildList(a, {{100, 200, {{1, 1, 4096}}}});
    BuildList(b, {{100, 200, {{1, 1, 4096}}}});
    QanZRect rect;
    a.GetChangedRect(&rect, nullptr);
    EXPECT_TRUE(rect.left == 96 && rect.top == 170 && rect.right == 144 && rect.bottom == 255);
    a.GetChangedRect(&rect, &b);
    EXPECT_TRUE(rect.left == 0 && rect.top == 0 && rect.right == 0 && rect.bottom == 0);
    EXPECT_EQ(a.Compare(b), 0);
    b.m_bPatch = true;
    EXPECT_EQ(a.Compare(b), -1);
    // A remembered rectangle that refers to the other set answers at once.
    a.m_keyChangedRef = b.m_key;
    a.m_rcChanged = QanZRect(1, 2, 3, 4);
    a.GetChangedRect(&rect, &b);
    EXPECT_TRUE(rect.left == 1 && rect.bottom == 4);
}

TEST(QanZPixelCopyFastAccess, MergeBlocksInRowMajorOrder)
{
    FastAccess set;
    BuildList(set, {{10, 10, {{1, 1, 4096}}}, {60, 10, {{2, 2, 4096}}}, {10, 100, {{3, 3, 4096}}}});
    Mgr::QanZPixelCopyInterface::SourceList sources;
    sources.AddTail({7, 8, 4096});
    auto* replace = new Mgr::QanZPixelCopyInterface(QanZRect(48, 0, 96, 85));
    ASSERT_EQ(replace->AddPixel(50, 5, &sources), 0);
    auto* remove = new Mgr::QanZPixelCopyInterface(QanZRect(0, 85, 48, 170));
    auto* add = new Mgr::QanZPixelCopyInterface(QanZRect(96, 85, 144, 170));
    ASSERT_EQ(add->AddPixel(100, 90, &sources), 0);
    Mgr::InterfaceList blocks;
    blocks.InsBottom(replace);
    blocks.InsBottom(remove);
    blocks.InsBottom(add);
    ASSERT_EQ(set.MergeBlocks(&blocks), 0);
    FastAccess expected;
    BuildList(expected, {{10, 10, {{1, 1, 4096}}}, {50, 5, {{7, 8, 4096}}}, {100, 90, {{7, 8, 4096}}}});
    ExpectSameSet(set, expected);

    // Column-major order for two rows fails and changes nothing.
    const std::vector<uint8_t> before = Bytes(set);
    blocks.Remove(remove);
    blocks.InsTop(remove); // (0, 1) before (1, 0)
    blocks.Remove(replace);
    blocks.InsBottom(replace);
    EXPECT_EQ(set.MergeBlocks(&blocks), -1);
    EXPECT_EQ(Bytes(set), before);
    blocks.m_AutoDelete = true;
    while (Mgr::QanZPixelCopyInterface* b = blocks.RemoveTop())
        delete b;
}

TEST(QanZPixelCopyFastAccess, ParameterContainers)
{
    using Holder = FastAccess::Holder;
    auto holderOf = [](FastAccess* set) {
        Holder h;
        h.Set(set, sizeof *set);
        return h;
    };
    // A patch as large as the full set is not kept.
    auto* base = new FastAccess;
    BuildList(*base, {{10, 10, {{1, 1, 4096}}}});
    auto* full = new FastAccess;
    BuildList(*full, {{20, 20, {{1, 1, 4096}}}});
    Holder baseHolder = holderOf(base), fullHolder = holderOf(full);
    ASSERT_EQ(FastAccess::MakeDifference(&fullHolder, &baseHolder), 0);
    EXPECT_EQ(fullHolder.Get(), full);
    EXPECT_FALSE(fullHolder->m_bPatch);

    // A smaller patch replaces it, and adding it to the base gives the set again.
    auto* big = new FastAccess;
    QanZPixelCopyElmList list;
    RandomList(list, 4, 300);
    ASSERT_EQ(big->Build(&list, 1, nullptr, false), 0);
    Holder bigHolder = holderOf(big);
    std::unique_ptr<FastAccess> original(big->Clone());
    auto* near = big->Clone();
    Mgr::QanZPixelCopyInterface::SourceList sources;
    sources.AddTail({7, 8, 4096});
    auto* one = new Mgr::QanZPixelCopyInterface(QanZRect(0, 0, 48, 85));
    ASSERT_EQ(one->AddPixel(1, 1, &sources), 0);
    Mgr::InterfaceList blocks;
    blocks.InsBottom(one);
    ASSERT_EQ(near->MergeBlocks(&blocks), 0);
    blocks.RemoveTop();
    delete one;
    Holder nearHolder = holderOf(near);
    ASSERT_EQ(FastAccess::MakeDifference(&bigHolder, &nearHolder), 0);
    EXPECT_TRUE(bigHolder->m_bPatch);
    EXPECT_EQ(bigHolder->m_nBlocks, 1);
    Holder sum = nearHolder;
    ASSERT_EQ(FastAccess::Add(&sum, &bigHolder), 0);
    EXPECT_NE(sum.Get(), near) << "the base is not written";
    sum->m_bPatch = false;
    ExpectSameSet(*sum.Get(), *original);

    // Into an empty container a patch comes as a full set without erase markers.
    std::unique_ptr<FastAccess> erasing(FastAccess().MakePatch(base));
    auto* mixed = new FastAccess(*erasing);
    Holder mixedHolder = holderOf(mixed);
    Holder empty;
    ASSERT_EQ(FastAccess::Add(&empty, &mixedHolder), 0);
    ASSERT_NE(empty.Get(), nullptr);
    EXPECT_FALSE(empty->m_bPatch);
    EXPECT_EQ(empty->m_nBlocks, 0);
    EXPECT_FALSE(empty->HasData());
    Holder none;
    ASSERT_EQ(FastAccess::Add(&empty, &none), 0);
    EXPECT_EQ(empty.Get(), nullptr);

    // MakeUnique gives a copy that shares nothing.
    Holder shared = baseHolder;
    ASSERT_EQ(FastAccess::MakeUnique(&shared), 0);
    EXPECT_NE(shared.Get(), baseHolder.Get());
    EXPECT_NE(shared->GetBlock(), baseHolder->GetBlock());
    ExpectSameSet(*shared.Get(), *baseHolder.Get());
}

TEST(QanZPixelCopyFastAccess, CopiesShareOrDuplicateBuffers)
{
    FastAccess set;
    BuildRandom(set, 11, 80);
    FastAccess shared(set);
    EXPECT_EQ(shared.GetBlock(), set.GetBlock());
    FastAccess asPatch(set, 1);
    EXPECT_TRUE(asPatch.m_bPatch);
    FastAccess deep;
    ASSERT_EQ(deep.CopyFrom(set, 1, nullptr, true), 0);
    EXPECT_NE(deep.GetBlock(), set.GetBlock());
    ExpectSameSet(deep, set);
    // Reallocating a shared buffer never writes into the other set's.
    const std::vector<uint8_t> before = Bytes(set);
    ASSERT_NE(shared.AllocateBlock(8), nullptr);
    EXPECT_NE(shared.GetBlock(), set.GetBlock());
    EXPECT_EQ(Bytes(set), before);
}

TEST(QanZPixelCopyFastAccess, DamagedPackedDataIsRefused)
{
    struct Case {
        const char* name;
        void (*damage)(FastAccess&);
    };
    const Case cases[] = {
        {"table entry past the buffer", [](FastAccess& s) { s.GetAccessTable()->m_Data[kIndex22] = 1 << 20; }},
        {"negative table entry", [](FastAccess& s) { s.GetAccessTable()->m_Data[kIndex22] = -7; }},
        {"block size past the buffer", [](FastAccess& s) { QanZSetLE32(BlockAt22(s) + 4, 1000); }},
        {"block size below a header", [](FastAccess& s) { QanZSetLE32(BlockAt22(s) + 4, 8); }},
        {"source count past the block", [](FastAccess& s) { BlockAt22(s)[16 + 4] = 9; }},
        {"negative source count", [](FastAccess& s) { BlockAt22(s)[16 + 5] = 0x80; }},
        {"record outside its block", [](FastAccess& s) { BlockAt22(s)[16] = 0; }},
        {"count below the records", [](FastAccess& s) { QanZSetLE32(BlockAt22(s), 0); }},
        {"key not of the records", [](FastAccess& s) { BlockAt22(s)[8] ^= 1; }},
        {"grid larger than the table", [](FastAccess& s) { s.m_nBlockCols = 9; }},
        {"block count wrong", [](FastAccess& s) { s.m_nBlocks = 4; }},
    };
    for (const Case& c : cases) {
        FastAccess set;
        BuildList(set, {{100, 200, {{98, 200, 4096}}}, {300, 10, {{1, 2, 3}}}});
        ASSERT_EQ(set.Verify(), 0);
        ASSERT_EQ(set.GetBlockOffset(2, 2), 0) << "blocks lie in list order";
        c.damage(set);
        EXPECT_EQ(set.Verify(), -1) << c.name;
        // Every walker stays inside the buffer.
        ToText(set);
        std::unique_ptr<FastAccess> patch(set.MakePatch(&set));
        FastAccess other;
        other.ApplyPatch(&set);
        set.ScaleDown(2, nullptr);
    }
}

} // namespace
