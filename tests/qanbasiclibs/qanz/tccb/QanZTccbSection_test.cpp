#include "qanbasiclibs/qanz/tccb/QanZTccbSection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZByteOrder.h"
#include "qanbasiclibs/qanz/core/QanZResultCodes.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbManager.h"
#include "qanbasiclibs/qanz/vm/QanZMemVirtual.h"
#include "tests/qanbasiclibs/qanz/tccb/TccbTestSupport.h"

using tccbtest::Pixel;
using tccbtest::Read;
using vmtest::Exists;

namespace {

std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

int32_t IntAt(const std::vector<uint8_t>& bytes, size_t index)
{
    return static_cast<int32_t>(QanZGetLE32(bytes.data() + index * 4));
}

int32_t RefCount(QanZTccbSection* section, int32_t block)
{
    return section->GetStore()->m_pHandles[block].m_RefCount;
}

} // namespace

TEST(TccbSection, ListPositions)
{
    tccbtest::Store store;
    QanZTccbSection* s = store.m_pSection;
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->CreateTccb(4, nullptr, 0, 1), nullptr);
    QanZTccb* a = s->CreateTccb(4, nullptr, 0, 0);
    ASSERT_NE(a, nullptr);
    QanZTccb* b = s->CreateTccb(4, nullptr, 0, -1);
    QanZTccb* front = s->CreateTccb(1, nullptr, 0, 0, 5, "front");
    QanZTccb* middle = s->CreateTccb(2, nullptr, 0, 2);
    ASSERT_TRUE(b && front && middle);
    EXPECT_EQ(s->GetTccbCount(), 4);
    EXPECT_EQ(s->GetTccb(0), front);
    EXPECT_EQ(s->GetTccb(1), a);
    EXPECT_EQ(s->GetTccb(2), middle);
    EXPECT_EQ(s->GetTccb(-1), b);
    EXPECT_EQ(s->GetTccb(4), nullptr);
    EXPECT_EQ(s->GetTccb(-2), nullptr);
    EXPECT_EQ(front->GetFlags(), 5);
    EXPECT_STREQ(front->GetLabel(), "front");
    EXPECT_EQ(a->GetLabel(), nullptr);

    // Copies take the source's flags and label unless both are given.
    QanZTccb* copy = s->DupTccb(front, 1);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(s->GetTccb(1), copy);
    EXPECT_EQ(copy->GetFlags(), 5);
    EXPECT_STREQ(copy->GetLabel(), "front");
    QanZTccb* relabelled = s->DupTccb(front, -1, 9, "own");
    ASSERT_NE(relabelled, nullptr);
    EXPECT_EQ(relabelled->GetFlags(), 9);
    EXPECT_STREQ(relabelled->GetLabel(), "own");
    EXPECT_EQ(s->DupTccb(nullptr, 99), nullptr);
    // Without a source the last TCCB is copied.
    QanZTccb* last = s->DupTccb(nullptr);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->GetPixelSize(), relabelled->GetPixelSize());

    // A TCCB of another section is not this section's to delete.
    tccbtest::Store other;
    QanZTccb* foreign = other.m_pSection->CreateTccb(4, nullptr, 0);
    ASSERT_NE(foreign, nullptr);
    const int32_t count = s->GetTccbCount();
    EXPECT_EQ(s->DeleteTccb(foreign), kErrTccbNotFound);
    EXPECT_EQ(s->GetTccbCount(), count);
    EXPECT_EQ(other.m_pSection->GetTccbCount(), 1);
    // Nor can a copy be made across stores.
    EXPECT_EQ(s->DupTccb(foreign), nullptr);
    EXPECT_EQ(s->GetTccbCount(), count);

    EXPECT_EQ(s->DeleteTccb(a), 0);
    EXPECT_EQ(s->GetTccbCount(), count - 1);
}

TEST(TccbSection, ReleaseRequestsGoOldestFirstUntilOneRefuses)
{
    tccbtest::Store store;
    QanZTccbSection* s = store.m_pSection;
    std::vector<QanZTccb*> made;
    for (int i = 0; i < 9; ++i)
        made.push_back(s->CreateTccb(4, nullptr, 0));
    struct Log {
        std::vector<QanZTccb*> asked;
        QanZTccb* refuser = nullptr;
    } log;
    auto callback = [](void* user, QanZTccb* t) -> int32_t {
        auto* l = static_cast<Log*>(user);
        l->asked.push_back(t);
        return t == l->refuser ? 0 : 1;
    };
    // Registered out of creation order: 7, 3, 5 (list order is not what counts).
    for (int i : {7, 3, 5})
        made[static_cast<size_t>(i)]->SetReleaseCallback(callback, &log);
    EXPECT_EQ(s->CountReleaseCallbacks(), 3);
    EXPECT_TRUE(s->RequestRelease());
    EXPECT_EQ(log.asked, (std::vector<QanZTccb*>{made[3], made[5], made[7]}));

    log.asked.clear();
    log.refuser = made[5];
    EXPECT_FALSE(s->RequestRelease());
    EXPECT_EQ(log.asked, (std::vector<QanZTccb*>{made[3], made[5]}));

    made[5]->SetReleaseCallback(nullptr, nullptr);
    EXPECT_EQ(s->CountReleaseCallbacks(), 2);
}

TEST(TccbSection, DirectoryFileOfOneBlock)
{
    tccbtest::Store store;
    QanZTccbSection* s = store.m_pSection;
    QanZTccb* t = s->CreateTccb(4, nullptr, 0);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->PutPixel(0, 0, Pixel(4, 1).data()), 0);
    ASSERT_EQ(s->SaveDirectory(nullptr), 0);
    const std::string name = s->GetDirectoryFileName();
    EXPECT_EQ(name, store.m_Dir / "sec.tcs");
    const std::vector<uint8_t> bytes = FileBytes(name);
    ASSERT_EQ(bytes.size(), 8u + 40u + 8u + 4u);
    const int32_t expected[] = {1, 1, 4, 128, 128, t->GetFillBlock(), 0, 0, 1, 1, 0, 1, 0, 1, t->GetBlockId(0, 0)};
    for (size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(IntAt(bytes, i), expected[i]) << i;
}

TEST(TccbSection, SectionsComeBackFromTheirFiles)
{
    vmtest::TempFolder dir;
    const std::string folder = dir.Path() + "/";
    std::vector<int32_t> fills;
    {
        QanZTccbManager manager;
        ASSERT_EQ(manager.InitMemory(64 * 4096, nullptr, 4096), 0);
        QanZTccbSection* s = manager.AddSection(4096 * 4, "keep", folder.c_str(), nullptr, 4096 * 512);
        ASSERT_NE(s, nullptr);
        // One separator between folder and name.
        EXPECT_EQ(s->GetDirectoryFileName(), dir.Path() + "/keep.tcs");
        QanZTccb* a = s->CreateTccb(4, Pixel(4, 1).data(), 4);
        ASSERT_NE(a, nullptr);
        for (int32_t i = 0; i < 200; ++i)
            ASSERT_EQ(a->PutPixel(i * 7 - 300, i * 3 - 100, Pixel(4, static_cast<uint32_t>(i)).data()), 0);
        QanZTccb* b = a->Dup();
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(b->PutPixel(5, 5, Pixel(4, 1000).data()), 0);
        QanZTccb* c = s->CreateTccb(3, nullptr, 0);
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(c->PutPixel(-70000, 3, Pixel(3, 4).data()), 0);
        for (int i = 0; i < 3; ++i)
            fills.push_back(s->GetTccb(i)->GetFillBlock());
        EXPECT_EQ(manager.CloseSection(s), 0);
        EXPECT_EQ(manager.GetSectionCount(), 0);
        EXPECT_EQ(manager.CloseSection(s), kErrTccbNotFound);
    }
    for (const char* ext : {".vm0", ".vm1", ".tcs"})
        EXPECT_TRUE(Exists(dir.Path() + "/keep" + ext)) << ext;

    QanZTccbManager manager;
    ASSERT_EQ(manager.InitMemory(64 * 4096, nullptr, 4096), 0);
    // A doubled separator when the folder ends in one: the same files.
    QanZTccbSection* s = manager.OpenSection("keep", folder.c_str(), nullptr, 4096 * 512);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetDirectoryFileName(), dir.Path() + "//keep.tcs");
    EXPECT_EQ(manager.FindSection("keep"), s);
    EXPECT_EQ(manager.FindSection("kee"), nullptr);
    ASSERT_EQ(s->GetTccbCount(), 3);
    QanZTccb* a = s->GetTccb(0);
    QanZTccb* b = s->GetTccb(1);
    QanZTccb* c = s->GetTccb(2);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(s->GetTccb(i)->GetFillBlock(), fills[static_cast<size_t>(i)]);
    for (int32_t i = 0; i < 200; ++i)
        ASSERT_EQ(Read(a, i * 7 - 300, i * 3 - 100), Pixel(4, static_cast<uint32_t>(i))) << i;
    EXPECT_EQ(Read(a, 5, 5), Pixel(4, 1));
    EXPECT_EQ(Read(b, 5, 5), Pixel(4, 1000));
    EXPECT_EQ(Read(b, 7 * 60 - 300, 3 * 60 - 100), Pixel(4, 60));
    EXPECT_EQ(c->GetPixelSize(), 3);
    EXPECT_EQ(Read(c, -70000, 3), Pixel(3, 4));
    QanZRect image;
    a->GetImageRect(&image);
    EXPECT_EQ(image.left, -300);
    EXPECT_EQ(image.right, 7 * 199 - 300 + 1);
    // Copies still share what they shared, and write apart.
    EXPECT_EQ(a->GetBlockId(-10, -4), b->GetBlockId(-10, -4));
    EXPECT_EQ(RefCount(s, a->GetFillBlock()), 2);
    ASSERT_EQ(b->PutPixel(-300, -100, Pixel(4, 77).data()), 0);
    EXPECT_EQ(Read(a, -300, -100), Pixel(4, 0));
    // Deleting everything gives every reference back.
    while (s->GetTccbCount() > 0)
        ASSERT_EQ(s->GetTccb(0)->DeleteSelf(), 0);
    EXPECT_EQ(s->GetUsedBlockCount(), 0);
    EXPECT_EQ(manager.DeleteSection(s), 0);
    for (const char* ext : {".vm0", ".vm1", ".tcs"})
        EXPECT_FALSE(Exists(dir.Path() + "/keep" + ext)) << ext;
}

TEST(TccbSection, SaveUnderAnotherName)
{
    tccbtest::Store store(4096, 32, 256);
    QanZTccbSection* s = store.m_pSection;
    QanZTccb* t = s->CreateTccb(4, nullptr, 0);
    ASSERT_EQ(t->PutPixel(40, 40, Pixel(4, 3).data()), 0);
    ASSERT_EQ(s->Save((store.m_Dir / "copy").c_str()), 0);
    for (const char* ext : {".vm0", ".vm1", ".tcs"})
        EXPECT_TRUE(Exists(store.m_Dir / (std::string("copy") + ext))) << ext;
    QanZTccbSection* copy = store.m_Manager.OpenSection("copy", store.m_Dir.Path().c_str(), nullptr, 4096 * 256);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->GetTccbCount(), 1);
    EXPECT_EQ(Read(copy->GetTccb(0), 40, 40), Pixel(4, 3));
    EXPECT_EQ(Read(copy->GetTccb(0), 41, 40), std::vector<uint8_t>(4, 0));
    EXPECT_EQ(store.m_Manager.GetSection(-1), copy);
    EXPECT_EQ(store.m_Manager.GetSection(0), s);
    EXPECT_EQ(store.m_Manager.GetSection(2), nullptr);
}

TEST(TccbSection, BadDirectoryFilesAreRefusedAndLeaveTheStoreAsItWas)
{
    vmtest::TempFolder dir;
    int32_t block = -1;
    {
        QanZTccbManager manager;
        ASSERT_EQ(manager.InitMemory(16 * 4096, nullptr, 4096), 0);
        QanZTccbSection* s = manager.AddSection(0, "d", dir.Path().c_str(), nullptr, 4096 * 64);
        ASSERT_NE(s, nullptr);
        QanZTccb* t = s->CreateTccb(4, nullptr, 0);
        ASSERT_EQ(t->PutPixel(1, 1, Pixel(4, 2).data()), 0);
        block = t->GetBlockId(0, 0);
        ASSERT_EQ(manager.CloseSection(s), 0);
    }
    const std::string tcs = dir / "d.tcs";
    const std::vector<uint8_t> good = FileBytes(tcs);
    ASSERT_EQ(good.size(), 60u);
    auto with = [&](size_t index, int32_t value) {
        std::vector<uint8_t> bytes = good;
        QanZSetLE32(bytes.data() + index * 4, static_cast<uint32_t>(value));
        return bytes;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"version 2", with(0, 2)},
        {"negative count", with(1, -1)},
        {"count beyond the file", with(1, 1000000)},
        {"pixel size 0", with(2, 0)},
        {"geometry of another pixel size", with(3, 64)},
        {"fill block not in the store", with(5, 40)},
        {"negative row count", with(11, -1)},
        {"row count beyond the file", with(11, 2)},
        {"column count beyond the file", with(13, 0x40000000)},
        {"block number not in the store", with(14, 3000)},
        {"block number below -1", with(14, -2)},
        {"truncated", std::vector<uint8_t>(good.begin(), good.begin() + 30)},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        WriteBytes(tcs, c.bytes);
        QanZTccbManager manager;
        ASSERT_EQ(manager.InitMemory(16 * 4096, nullptr, 4096), 0);
        EXPECT_EQ(manager.OpenSection("d", dir.Path().c_str(), nullptr, 4096 * 64), nullptr) << c.what;
        EXPECT_EQ(manager.GetSectionCount(), 0) << c.what;
    }
    // The store's files are what they were: the good directory opens them again.
    WriteBytes(tcs, good);
    QanZTccbManager manager;
    ASSERT_EQ(manager.InitMemory(16 * 4096, nullptr, 4096), 0);
    QanZTccbSection* s = manager.OpenSection("d", dir.Path().c_str(), nullptr, 4096 * 64);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetTccb(0)->GetBlockId(0, 0), block);
    EXPECT_EQ(RefCount(s, block), 1);
    EXPECT_EQ(Read(s->GetTccb(0), 1, 1), Pixel(4, 2));
}

TEST(TccbSection, ADirectoryFileThatCannotBeWrittenFailsTheCommit)
{
    tccbtest::Store store(4096, 8, 64);
    QanZTccbSection* s = store.m_pSection;
    ASSERT_NE(s->CreateTccb(4, nullptr, 0), nullptr);
    ASSERT_EQ(s->Commit(), 0);
    const std::vector<uint8_t> before = FileBytes(s->GetDirectoryFileName());
    EXPECT_EQ(before.size(), 8u + 40u);
    // The same section under a folder that does not exist.
    s->Open("sec", (store.m_Dir / "missing/sec").c_str());
    EXPECT_NE(s->Commit(), 0);
    EXPECT_NE(s->SaveDirectory(nullptr), 0);
    EXPECT_NE(s->Save((store.m_Dir / "missing/copy").c_str()), 0);
    // Back where it was, the directory is written again.
    s->Open("sec", (store.m_Dir / "sec").c_str());
    EXPECT_EQ(s->Commit(), 0);
}

TEST(TccbSection, StoreFiguresAndControls)
{
    tccbtest::Store store(4096, 8, 256);
    QanZTccbSection* s = store.m_pSection;
    EXPECT_TRUE(s->HasStore());
    EXPECT_EQ(s->GetBlockBytes(), 4096);
    EXPECT_EQ(s->GetRealMemoryBlocks(), 8);
    EXPECT_EQ(s->GetRealMemoryLimit(), 0);
    QanZTccb* t = s->CreateTccb(4, nullptr, 0);
    ASSERT_NE(t, nullptr);
    for (int32_t i = 0; i < 20; ++i)
        ASSERT_EQ(t->PutPixel(i * 32, 0, Pixel(4, static_cast<uint32_t>(i + 1)).data()), 0);
    EXPECT_EQ(s->GetUsedBlockCount(), 21);
    // Eight blocks of memory: the others went to the spill file on the way.
    EXPECT_LE(s->GetModifiedBlockCount(), 8);
    EXPECT_GT(s->WriteBack(-1), 0);
    EXPECT_EQ(s->GetModifiedBlockCount(), 0);
    EXPECT_GE(s->Prefetch(-1), 0);
    for (int32_t i = 0; i < 20; ++i)
        ASSERT_EQ(Read(t, i * 32, 0), Pixel(4, static_cast<uint32_t>(i + 1))) << i;
    EXPECT_EQ(s->FlushFile(), 0);

    // Reserving more than the memory holds asks the memory manager to evict
    // clean blocks first.
    QanZMemVirtualManager* memory = s->GetStore()->m_pManager;
    memory->m_PreferClean.store(0);
    EXPECT_EQ(s->ReserveBlocks(8), 0);
    EXPECT_EQ(memory->m_PreferClean.load(), 0);
    EXPECT_EQ(t->PrepareWrite(QanZRect(0, 0, 64, 64), 4), 0);
    EXPECT_EQ(memory->m_PreferClean.load(), 0);
    EXPECT_EQ(t->PrepareWrite(QanZRect(0, 0, 100, 1000), 4), 0);
    EXPECT_EQ(memory->m_PreferClean.load(), 1);

    // Without a store.
    QanZTccbSection bare(nullptr);
    EXPECT_FALSE(bare.HasStore());
    EXPECT_EQ(bare.FreeBlock(0), -1);
    EXPECT_EQ(bare.MaintenanceVMFile(), -1);
    EXPECT_EQ(bare.GetBlockBytes(), 0);
    EXPECT_EQ(bare.CreateTccb(4, nullptr, 0), nullptr);
}

TEST(TccbSection, AutoMaintenanceCompactsTheSpillFileAfterDeletions)
{
    // Two sections alike but for the switch: the second TCCB's blocks lie behind
    // the first's in the spill file, and only maintenance moves them down once
    // the first is gone (the file itself shrinks where its file object can).
    vmtest::TempFolder dir;
    QanZTccbManager manager;
    ASSERT_EQ(manager.InitMemory(1024 * 4096, nullptr, 4096), 0);
    int32_t lastSlot[2] = {};
    for (int on = 0; on < 2; ++on) {
        QanZTccbSection* s = manager.AddSection(0, on ? "on" : "off", dir.Path().c_str(), nullptr, 4096 * 1024);
        ASSERT_NE(s, nullptr);
        s->SetAutoMaintenance(on == 1);
        QanZTccb* first = s->CreateTccb(4, nullptr, 0);
        for (int32_t i = 0; i < 150; ++i)
            ASSERT_EQ(first->PutPixel(i * 32, 0, Pixel(4, static_cast<uint32_t>(i + 1)).data()), 0);
        QanZTccb* second = s->CreateTccb(4, nullptr, 0);
        for (int32_t i = 0; i < 150; ++i)
            ASSERT_EQ(second->PutPixel(i * 32, 0, Pixel(4, static_cast<uint32_t>(i + 500)).data()), 0);
        ASSERT_EQ(s->WriteBack(-1), 302);
        ASSERT_EQ(first->DeleteSelf(), 0);
        QanZMemVirtual* store = s->GetStore();
        lastSlot[on] = -1;
        for (int32_t i = 0; i < store->GetBlockCount(); ++i)
            if (store->m_pHandles[i].m_RefCount > 0)
                lastSlot[on] = std::max(lastSlot[on], store->m_pHandles[i].m_Slot);
        for (int32_t i = 0; i < 150; ++i)
            ASSERT_EQ(Read(second, i * 32, 0), Pixel(4, static_cast<uint32_t>(i + 500))) << i;
    }
    EXPECT_EQ(lastSlot[0], 301);
    EXPECT_LT(lastSlot[1], 160);
}

TEST(TccbManager, SectionSizesAndPaths)
{
    vmtest::TempFolder dir;
    QanZTccbManager manager;
    EXPECT_EQ(manager.AddSection(0, "early", dir.Path().c_str(), nullptr, 1 << 20), nullptr);
    ASSERT_EQ(manager.InitMemory(1 << 20, nullptr, 65536), 0);
    EXPECT_EQ(manager.InitMemory(1 << 20, nullptr, 65536), kErrVmInitialized);
    EXPECT_EQ(manager.m_MemoryManager.GetBlockCount(), 16);
    // 64 MB of blocks of 64 KiB: 1024 slots, growing by 16.
    QanZTccbSection* s = manager.AddSection(65536 * 3 + 1, "big", dir.Path().c_str(), nullptr, 64 << 20);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetStore()->m_Capacity, 1024);
    EXPECT_EQ(s->GetStore()->m_GrowStep, 16);
    EXPECT_EQ(s->GetStore()->GetBlockCount(), 4);
    EXPECT_EQ(s->GetDirectoryFileName(), dir.Path() + "/big.tcs");
    // Small and huge maxima keep the step within 1 .. 1024.
    QanZTccbSection* tiny = manager.AddSection(0, "tiny", dir.Path().c_str(), nullptr, 65536);
    ASSERT_NE(tiny, nullptr);
    EXPECT_EQ(tiny->GetStore()->m_GrowStep, 1);
    EXPECT_EQ(manager.AddSection(0, "huge", dir.Path().c_str(), nullptr, INT64_MAX), nullptr);
    EXPECT_EQ(manager.GetSectionCount(), 2);

    // Write-back runs from the last section to the first.
    QanZTccb* a = s->CreateTccb(4, nullptr, 0);
    QanZTccb* b = tiny->CreateTccb(4, nullptr, 0);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(manager.WriteBack(1), 1);
    EXPECT_EQ(tiny->GetModifiedBlockCount(), 0);
    EXPECT_EQ(s->GetModifiedBlockCount(), 1);
    EXPECT_EQ(manager.WriteBack(-1), 1);
    EXPECT_EQ(manager.Prefetch(-1), 0);
    EXPECT_EQ(manager.FlushFiles(), 0);

    EXPECT_EQ(manager.DeleteSection(tiny), 0);
    EXPECT_EQ(manager.DeleteSection(tiny), kErrTccbNotFound);
    EXPECT_FALSE(Exists(dir / "tiny.vm0"));
    EXPECT_EQ(manager.GetSection(-1), s);
}

TEST(TccbManager, InitMemoryRoundsUpAndRefusesCountsBeyond32Bits)
{
    QanZTccbManager manager;
    EXPECT_EQ(manager.InitMemory(INT64_MAX, nullptr, 4096), kErrVmSetup);
    EXPECT_EQ(manager.InitMemory(4096 * 3 + 1, nullptr, 4096), 0);
    EXPECT_EQ(manager.m_MemoryManager.GetBlockCount(), 4);
}
