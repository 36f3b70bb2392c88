// Photoshop image-resource blocks: their sizes, parsing of sound and broken
// sections, and the IPTC record carried as resource 1028.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "qanbasiclibs/qanz/formats/QanZIptcRecord.h"
#include "qanbasiclibs/qanz/formats/QanZPSImageResource.h"

namespace {

std::vector<uint8_t> Block(uint16_t id, const std::string& name, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> b = {'8', 'B', 'I', 'M', static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id)};
    b.push_back(static_cast<uint8_t>(name.size()));
    b.insert(b.end(), name.begin(), name.end());
    if (b.size() & 1)
        b.push_back(0);
    const uint32_t s = static_cast<uint32_t>(data.size());
    b.insert(b.end(), {static_cast<uint8_t>(s >> 24), static_cast<uint8_t>(s >> 16), static_cast<uint8_t>(s >> 8),
                       static_cast<uint8_t>(s)});
    b.insert(b.end(), data.begin(), data.end());
    if (b.size() & 1)
        b.push_back(0);
    return b;
}

std::vector<uint8_t> Joined(const std::vector<std::vector<uint8_t>>& blocks)
{
    std::vector<uint8_t> all;
    for (const auto& b : blocks)
        all.insert(all.end(), b.begin(), b.end());
    return all;
}

} // namespace

TEST(QanZPSImageResource, BlockSizesAndRoundTrip)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        int32_t size;
    } cases[] = {
        {"", {1, 2, 3, 4}, 12 + 4},
        {"", {1, 2, 3}, 2 + 14},
        {"a", {}, 12},
        {"ab", {9}, 4 + 12},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = Block(1000, c.name, c.data);
        ASSERT_EQ(static_cast<int32_t>(bytes.size()), c.size) << c.name;
        QanZPSImageResourceElem block;
        ASSERT_EQ(block.Parse(bytes.data(), static_cast<int32_t>(bytes.size())), c.size) << c.name;
        EXPECT_EQ(block.id, 1000);
        EXPECT_STREQ(block.name.GetText(), c.name);
        ASSERT_EQ(block.size, static_cast<int32_t>(c.data.size()));
        EXPECT_EQ(block.GetSize(), c.size);
        std::vector<uint8_t> written(static_cast<size_t>(c.size) + 3, 0xAA);
        EXPECT_EQ(block.Write(written.data(), c.size - 1), -1);
        ASSERT_EQ(block.Write(written.data(), c.size), 0);
        EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.begin() + c.size), bytes) << c.name;
        EXPECT_EQ(written[c.size], 0xAA) << "nothing behind the block";
    }
}

TEST(QanZPSImageResource, SectionsThatBreakOff)
{
    const std::vector<uint8_t> one = Block(1005, "", {1, 2});
    const std::vector<uint8_t> two = Block(1036, "x", {3});
    QanZPSImageResource list;
    std::vector<uint8_t> bytes = Joined({one, two});
    ASSERT_EQ(list.SetFromBytes(bytes.data(), static_cast<int32_t>(bytes.size())), 0);
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetByteSize(), static_cast<int32_t>(bytes.size()));

    // A block whose size runs past the section ends the list.
    std::vector<uint8_t> broken = Joined({one, Block(1036, "", std::vector<uint8_t>(10, 7))});
    broken.resize(broken.size() - 4);
    ASSERT_EQ(list.SetFromBytes(broken.data(), static_cast<int32_t>(broken.size())), 0);
    EXPECT_EQ(list.GetCount(), 1);
    std::vector<uint8_t> huge = Block(1036, "", {1});
    huge[8] = 0xFF; // data size 0xFF000001
    EXPECT_EQ(list.SetFromBytes(huge.data(), static_cast<int32_t>(huge.size())), -1);
    EXPECT_EQ(list.GetCount(), 0);
    const std::vector<uint8_t> wrong = {'8', 'B', 'I', 'X', 0, 1, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(list.SetFromBytes(wrong.data(), 12), -1);
    const std::vector<uint8_t> longName = {'8', 'B', 'I', 'M', 0, 1, 200, 'a', 'b', 0, 0, 0};
    EXPECT_EQ(list.SetFromBytes(longName.data(), 12), -1);
    EXPECT_EQ(list.SetFromBytes(nullptr, 12), 0);
    QanZBufferINT8U out;
    EXPECT_EQ(list.WriteToSegmentBuffer(out), -1);
    EXPECT_EQ(out.GetData(), nullptr);
}

TEST(QanZPSImageResource, IptcRecordIsResource1028AtTheEnd)
{
    QanZIptcRecord record;
    auto* name = new QanZIptcElem();
    name->record = 2;
    name->dataset = 5;
    name->SetText("object");
    record.Add(name);
    std::vector<uint8_t> stream(static_cast<size_t>(record.GetByteSize()));
    ASSERT_EQ(record.WriteBytes(stream.data(), static_cast<int32_t>(stream.size())), 0);

    QanZPSImageResource list;
    const std::vector<uint8_t> bytes =
        Joined({Block(1005, "", {1}), Block(1028, "", {0x1C, 2, 5, 0, 1, 'z'}), Block(1036, "", {2})});
    ASSERT_EQ(list.SetFromBytes(bytes.data(), static_cast<int32_t>(bytes.size())), 0);
    std::unique_ptr<QanZIptcRecord> old(list.GetIptcRecord());
    ASSERT_TRUE(old);
    EXPECT_EQ(old->GetCount(), 1);

    ASSERT_EQ(list.SetIptcRecord(&record), 0);
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.GetAt(0)->id, 1005);
    EXPECT_EQ(list.GetAt(1)->id, 1036);
    EXPECT_EQ(list.GetAt(2)->id, 1028);
    EXPECT_EQ(std::vector<uint8_t>(list.GetAt(2)->data, list.GetAt(2)->data + list.GetAt(2)->size), stream);

    QanZBufferINT8U segment;
    ASSERT_EQ(list.WriteToSegmentBuffer(segment), 0);
    ASSERT_EQ(segment.GetValidCount(), 14 + list.GetByteSize());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(segment.GetData())), "Photoshop 3.0");
    QanZPSImageResource again;
    ASSERT_EQ(again.SetFromBytes(segment.GetData() + 14, segment.GetValidCount() - 14), 0);
    std::unique_ptr<QanZIptcRecord> back(again.GetIptcRecord());
    ASSERT_TRUE(back);
    ASSERT_EQ(back->GetCount(), 1);
    EXPECT_EQ(back->GetAt(0)->dataset, 5);

    ASSERT_EQ(list.SetIptcRecord(nullptr), 0);
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetIptcRecord(), nullptr);
    EXPECT_EQ(list.FindIndex(1036, 0), 1);
    EXPECT_EQ(list.FindIndex(1036, 1), -1);
}
