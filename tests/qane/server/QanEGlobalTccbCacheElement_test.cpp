// Cache element files (".icf"): the round trip, the byte layout, damaged files
// refused whole, the reversed byte order, and the disk level of a global cache.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "qane/engine/QanE.h"
#include "qane/engine/QanECacheMan.h"
#include "qane/server/QanEGlobalTccbCacheElement.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbPixelsIO.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"
#include "tests/qane/QaneTestSupport.h"

using Holder = QanZObjContainer<QanEGlobalTccbCacheElement>;

namespace {

constexpr int32_t kBpp = 6;

struct TempFolder {
    TempFolder()
    {
        char pattern[] = "/tmp/qanicfXXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempFolder() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string path;
};

void Fill(QanZTccb* tccb, const QanZRect& r)
{
    QanZTccbPixelsIO writer;
    ASSERT_EQ(writer.Open(tccb, 1, true, &r, true), 0);
    std::vector<uint8_t> row(static_cast<size_t>(r.right - r.left) * kBpp);
    for (int32_t y = r.top; y < r.bottom; ++y) {
        for (int32_t x = r.left; x < r.right; ++x)
            for (int32_t b = 0; b < kBpp; ++b)
                row[(x - r.left) * kBpp + b] = qanetest::PixelByte(x, y, b);
        ASSERT_EQ(writer.WriteRun(row.data()), 0);
    }
    writer.Close();
}

// An element of two rectangles of a 6-byte bitmap.
Holder MakeElement()
{
    Holder holder;
    auto* e = new QanEGlobalTccbCacheElement;
    holder.Set(e, sizeof *e);
    QanZTccb* tccb = QanE::CreateTccb(kBpp, nullptr, 0);
    e->m_spTccb.Set(tccb, 0);
    for (const QanZRect& r : {QanZRect{3, 2, 40, 20}, QanZRect{3, 20, 15, 33}}) {
        Fill(tccb, r);
        e->m_RectList.AddRect(r);
    }
    e->m_PixelMaxValue = {4095, 4095, 4095, 1};
    return holder;
}

std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void PutFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

QanYPathSpecA PathOf(const std::string& text)
{
    QanYPathSpecA p;
    p.SetPath(text.c_str());
    return p;
}

int32_t I32(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24);
}

void SetI32(std::vector<uint8_t>& b, size_t at, int32_t v)
{
    for (int k = 0; k < 4; ++k)
        b[at + k] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k));
}

void ExpectSameContent(QanEGlobalTccbCacheElement* a, QanEGlobalTccbCacheElement* b)
{
    // The same area (the writer stores the list normalised).
    EXPECT_EQ(QanZRectList::GetTotalArea(a->m_RectList), QanZRectList::GetTotalArea(b->m_RectList));
    for (int32_t i = 0; i < a->m_RectList.GetCount(); ++i)
        EXPECT_TRUE(QanZRectList::Covers(b->m_RectList, a->m_RectList.GetRect(i)));
    EXPECT_EQ(b->m_spTccb->GetPixelSize(), kBpp);
    EXPECT_EQ(b->m_PixelMaxValue.R, a->m_PixelMaxValue.R);
    EXPECT_EQ(b->m_PixelMaxValue.A, a->m_PixelMaxValue.A);
    for (int32_t i = 0; i < b->m_RectList.GetCount(); ++i) {
        const QanZRect r = b->m_RectList.GetRect(i);
        QanZTccbPixelsIO reader;
        ASSERT_EQ(reader.Open(b->m_spTccb.Get(), 1, false, &r, false), 0);
        std::vector<uint8_t> row(static_cast<size_t>(r.right - r.left) * kBpp);
        for (int32_t y = r.top; y < r.bottom; ++y) {
            ASSERT_EQ(reader.ReadRun(row.data()), 0);
            for (int32_t x = r.left; x < r.right; ++x)
                for (int32_t k = 0; k < kBpp; ++k)
                    ASSERT_EQ(row[(x - r.left) * kBpp + k], qanetest::PixelByte(x, y, k));
        }
    }
}

} // namespace

TEST(QanEGlobalTccbCacheElement, WriteAndReadBack)
{
    TempFolder dir;
    const std::string file = dir.path + "/e.icf";
    Holder element = MakeElement();
    ASSERT_EQ(QanEGlobalTccbCacheElement::Write(PathOf(file), element.Get()), 0);

    // Header, attribute chunk and one area chunk per rectangle, nothing more.
    const auto bytes = FileBytes(file);
    ASSERT_GE(bytes.size(), 76u + 36u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 30), "QAN Multi purpose file format.");
    EXPECT_EQ(bytes[30], 0x1A);
    EXPECT_EQ(I32(bytes, 64), 0);
    EXPECT_EQ(I32(bytes, 68), 1);
    EXPECT_EQ(I32(bytes, 72), 76);
    EXPECT_EQ(I32(bytes, 76), 36);
    EXPECT_EQ(I32(bytes, 84), 310);
    EXPECT_EQ(I32(bytes, 100), kBpp);
    size_t expected = 76 + 36;
    QanZRectList normalised(element->m_RectList);
    EXPECT_EQ(I32(bytes, 96), normalised.GetCount());
    for (int32_t i = 0; i < normalised.GetCount(); ++i) {
        const QanZRect r = normalised.GetRect(i);
        expected += static_cast<size_t>(r.right - r.left) * (r.bottom - r.top) * kBpp + 40;
    }
    EXPECT_EQ(bytes.size(), expected);

    Holder back;
    ASSERT_EQ(QanEGlobalTccbCacheElement::Read(PathOf(file), &back), 0);
    ASSERT_NE(back.Get(), nullptr);
    ExpectSameContent(element.Get(), back.Get());

    // Existence only.
    EXPECT_EQ(QanEGlobalTccbCacheElement::Read(PathOf(file), nullptr), 0);
    EXPECT_EQ(QanEGlobalTccbCacheElement::Read(PathOf(dir.path + "/none.icf"), nullptr), -1);
    EXPECT_EQ(QanEGlobalTccbCacheElement::Write(PathOf(file), nullptr), -1);
}

TEST(QanEGlobalTccbCacheElement, ReversedByteOrderAndUnknownChunks)
{
    TempFolder dir;
    const std::string file = dir.path + "/e.icf";
    Holder element = MakeElement();
    ASSERT_EQ(QanEGlobalTccbCacheElement::Write(PathOf(file), element.Get()), 0);
    const auto bytes = FileBytes(file);

    // A chunk of another tag before the attributes is skipped by its size.
    std::vector<uint8_t> extra(bytes.begin(), bytes.begin() + 76);
    std::vector<uint8_t> chunk(28, 0xEE);
    SetI32(chunk, 0, 28);
    SetI32(chunk, 4, 1);
    SetI32(chunk, 8, 999);
    SetI32(chunk, 12, 0);
    SetI32(chunk, 16, 20);
    extra.insert(extra.end(), chunk.begin(), chunk.end());
    extra.insert(extra.end(), bytes.begin() + 76, bytes.end());
    PutFile(file, extra);
    Holder back;
    ASSERT_EQ(QanEGlobalTccbCacheElement::Read(PathOf(file), &back), 0);
    ExpectSameContent(element.Get(), back.Get());

    // Every header, chunk-header, record and maximum field reversed; rows as stored.
    std::vector<uint8_t> swapped = bytes;
    auto reverse32 = [&](size_t at) { std::swap(swapped[at], swapped[at + 3]), std::swap(swapped[at + 1], swapped[at + 2]); };
    SetI32(swapped, 64, 1);
    reverse32(64);
    reverse32(68);
    reverse32(72);
    size_t pos = 76;
    while (pos < swapped.size()) {
        const int32_t size = I32(bytes, pos);
        const int32_t tag = I32(bytes, pos + 8);
        for (size_t k = 0; k < 5; ++k)
            reverse32(pos + 4 * k);
        if (tag == 310) {
            reverse32(pos + 20);
            reverse32(pos + 24);
            for (size_t k = 0; k < 4; ++k)
                std::swap(swapped[pos + 28 + 2 * k], swapped[pos + 29 + 2 * k]);
        } else {
            for (size_t k = 0; k < 5; ++k)
                reverse32(pos + 20 + 4 * k);
        }
        pos += static_cast<size_t>(size);
    }
    PutFile(file, swapped);
    Holder swappedBack;
    ASSERT_EQ(QanEGlobalTccbCacheElement::Read(PathOf(file), &swappedBack), 0);
    ExpectSameContent(element.Get(), swappedBack.Get());
}

TEST(QanEGlobalTccbCacheElement, DamagedFilesAreRefusedWhole)
{
    TempFolder dir;
    const std::string file = dir.path + "/e.icf";
    Holder element = MakeElement();
    ASSERT_EQ(QanEGlobalTccbCacheElement::Write(PathOf(file), element.Get()), 0);
    const auto good = FileBytes(file);
    const size_t area = 76 + 36; // first area chunk
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    auto with = [&](size_t at, int32_t v) {
        auto b = good;
        SetI32(b, at, v);
        return b;
    };
    std::vector<Case> cases = {
        {"signature", [&] { auto b = good; b[1] = 'B'; return b; }()},
        {"version", with(68, 2)},
        {"chunk size below 20", with(76, 19)},
        {"no rectangles", with(96, 0)},
        {"more rectangles than the file holds", with(96, 3)},
        {"bytes per pixel 0", with(100, 0)},
        {"bytes per pixel huge", with(100, 1 << 20)},
        {"reserved field of a record", with(area + 36, 7)},
        {"chunk size not the rectangle's", with(area, I32(good, area) + 6)},
        {"empty rectangle", with(area + 28, I32(good, area + 20))},
        {"overlapping rectangles", [&] {
             // The first area chunk twice.
             auto b = std::vector<uint8_t>(good.begin(), good.begin() + area);
             SetI32(b, 96, 2);
             const auto first = std::vector<uint8_t>(good.begin() + area, good.begin() + area + I32(good, area));
             b.insert(b.end(), first.begin(), first.end());
             b.insert(b.end(), first.begin(), first.end());
             return b;
         }()},
        {"truncated in the header", std::vector<uint8_t>(good.begin(), good.begin() + 50)},
        {"truncated in the last area", std::vector<uint8_t>(good.begin(), good.end() - 7)},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        PutFile(file, c.bytes);
        Holder kept = MakeElement();
        QanEGlobalTccbCacheElement* before = kept.Get();
        EXPECT_NE(QanEGlobalTccbCacheElement::Read(PathOf(file), &kept), 0) << c.name;
        EXPECT_EQ(kept.Get(), before) << c.name;
    }

    // An element whose list is empty writes a file that reads as -1.
    Holder empty = MakeElement();
    empty->m_RectList.DelAll();
    ASSERT_EQ(QanEGlobalTccbCacheElement::Write(PathOf(file), empty.Get()), 0);
    Holder none;
    EXPECT_EQ(QanEGlobalTccbCacheElement::Read(PathOf(file), &none), -1);
    EXPECT_EQ(none.Get(), nullptr);
}

TEST(QanECacheMan, FilesOfKeysAndTheDiskLevel)
{
    TempFolder dir;
    QanECacheMan cache;
    cache.m_CacheDir.SetPath(dir.path.c_str());
    cache.SetFilePrefix("AD4");
    QanZCacheManKey key;
    key.m_Low.m_State = 1;
    const QanYPathSpecA path = cache.MakeCacheFilePath(key);
    EXPECT_EQ(std::string(path.GetPathText()), dir.path + "/3/AD42222222222223.icf");

    // Switch off: memory only, no file.
    Holder element = MakeElement();
    ASSERT_EQ(cache.Set(key, element), 0);
    {
        QanZObjContainerLock held = element.GetLockedObj(false);
        EXPECT_EQ(cache.StoreToDisk(held), -1);
    }
    struct stat st;
    EXPECT_NE(stat(path.GetPathText(), &st), 0);

    // Switch on: the sub-folder is made and the file written.
    cache.m_bDiskEnabled = true;
    {
        QanZObjContainerLock held = element.GetLockedObj(false);
        ASSERT_EQ(cache.StoreToDisk(held), 0);
    }
    ASSERT_EQ(stat(path.GetPathText(), &st), 0);

    // A memory miss loads the file: one entry for the key, same content.
    cache.SetMaxCount(1);
    QanZCacheManKey other;
    other.m_Low.m_State = 2;
    ASSERT_EQ(cache.Set(other, MakeElement()), 0); // pushes the first out
    EXPECT_EQ(cache.GetCount(), 1);
    QanECacheMan fresh;
    fresh.m_CacheDir.SetPath(dir.path.c_str());
    fresh.SetFilePrefix("AD4");
    fresh.m_bDiskEnabled = true;
    EXPECT_EQ(fresh.Get(key, nullptr, nullptr, true, false, nullptr), 0); // only tests the file
    EXPECT_EQ(fresh.GetCount(), 0);
    Holder loaded;
    ASSERT_EQ(fresh.Get(key, &loaded, nullptr, true, true, nullptr), 0);
    ASSERT_NE(loaded.Get(), nullptr);
    EXPECT_EQ(fresh.GetCount(), 1);
    ExpectSameContent(element.Get(), loaded.Get());
    EXPECT_NE(fresh.Get(other, nullptr, nullptr, true, false, nullptr), 0);
}
