#include "qanbasiclibs/qanz/formats/QanZIptcRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
#include "tests/support/TestData.h"
#include "tests/support/ToolOracle.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Serialised(const QanZIptcRecord& record)
{
    QanZBufferINT8U out;
    EXPECT_EQ(record.WriteToBuffer(out), 0);
    return Bytes(out.GetData(), out.GetData() + out.GetCount());
}

TEST(QanZIptcElem, StandardDataset)
{
    const Bytes stream = {0x1C, 0x02, 0x78, 0x00, 0x05, 'h', 'e', 'l', 'l', 'o'};
    QanZIptcElem element;
    EXPECT_EQ(element.Parse(stream.data(), static_cast<int32_t>(stream.size())), 10);
    EXPECT_EQ(element.record, 2);
    EXPECT_EQ(element.dataset, 120);
    EXPECT_EQ(element.size, 5);
    EXPECT_STREQ(reinterpret_cast<const char*>(element.data), "hello");
    EXPECT_EQ(element.GetLengthFieldSize(), 0);
    EXPECT_EQ(element.GetSize(), 10);
}

TEST(QanZIptcElem, ExtendedDatasetRoundTrips)
{
    QanZIptcElem element;
    element.record = 2;
    element.dataset = 202;
    const Bytes payload(40000, 0xAB);
    element.SetData(payload.data(), 40000);
    EXPECT_EQ(element.GetLengthFieldSize(), 2);
    ASSERT_EQ(element.GetSize(), 40007);
    Bytes out(40007);
    ASSERT_EQ(element.Write(out.data(), 40007), 40007);
    EXPECT_EQ(out[3], 0x80);
    EXPECT_EQ(out[4], 0x02);
    EXPECT_EQ(out[5], 0x9C);
    EXPECT_EQ(out[6], 0x40);
    QanZIptcElem back;
    ASSERT_EQ(back.Parse(out.data(), 40007), 40007);
    EXPECT_EQ(back.size, 40000);
    EXPECT_EQ(back.data[39999], 0xAB);
}

TEST(QanZIptcElem, EmptyExtendedLengthAndTruncatedDatasets)
{
    const Bytes empty = {0x1C, 0x02, 0x05, 0x80, 0x00};
    QanZIptcElem element;
    EXPECT_EQ(element.Parse(empty.data(), 5), 5);
    EXPECT_EQ(element.size, 0);

    struct Case {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"not a marker", {0x1D, 2, 5, 0, 0}},
        {"header cut", {0x1C, 2, 5, 0}},
        {"data cut", {0x1C, 2, 5, 0, 4, 'a', 'b'}},
        {"length bytes cut", {0x1C, 2, 5, 0x80, 0x04, 0, 0}},
        {"huge extended length", {0x1C, 2, 5, 0x80, 0x04, 0xFF, 0xFF, 0xFF, 0xFF, 'x'}},
        {"absurd length-field size", {0x1C, 2, 5, 0xFF, 0xFF, 1}},
    };
    for (const Case& c : cases) {
        QanZIptcElem e;
        EXPECT_EQ(e.Parse(c.bytes.data(), static_cast<int32_t>(c.bytes.size())), 0) << c.name;
    }
}

TEST(QanZIptcElem, WriteAlwaysChecksTheRoom)
{
    QanZIptcElem element;
    element.SetText("abc");
    uint8_t out[8];
    EXPECT_EQ(element.Write(out, 7), -1);
    EXPECT_EQ(element.Write(out, 0), -1); // no room means no room
    EXPECT_EQ(element.Write(out, 8), 8);
    element.SetUInt16(0x0102);
    EXPECT_EQ(element.Write(out, 8), 7);
    EXPECT_EQ(out[5], 1);
    EXPECT_EQ(out[6], 2);
}

TEST(QanZIptcRecord, StreamsKeepTheDatasetsBeforeAnUnreadablePart)
{
    const Bytes stream = {0x1C, 2, 0, 0, 2, 0, 4, 0x1C, 2, 5, 0, 1, 'T', 0x00, 0x00};
    QanZIptcRecord record;
    ASSERT_EQ(record.SetFromBytes(stream.data(), static_cast<int32_t>(stream.size())), 0);
    EXPECT_EQ(record.GetCount(), 2);
    EXPECT_EQ(record.GetByteSize(), 13);
    EXPECT_EQ(Serialised(record), Bytes(stream.begin(), stream.begin() + 13));

    const Bytes garbage = {0x00, 0x1C};
    EXPECT_EQ(record.SetFromBytes(garbage.data(), 2), -1);
    EXPECT_EQ(record.GetCount(), 0);
}

TEST(QanZIptcRecord, FindAndCopies)
{
    QanZIptcRecord record;
    for (uint8_t dataset : {25, 120, 25}) {
        auto* element = new QanZIptcElem();
        element->record = 2;
        element->dataset = dataset;
        element->SetText(dataset == 25 ? "key" : "caption");
        record.Add(element);
    }
    EXPECT_EQ(record.FindIndex(2, 25, -1), 0);
    EXPECT_EQ(record.FindIndex(2, 25, 0), 2);
    EXPECT_EQ(record.FindIndex(2, 25, 2), -1);
    EXPECT_EQ(record.FindIndex(1, 25, -1), -1);
    ASSERT_NE(record.Find(2, 120), nullptr);
    EXPECT_EQ(record.Find(3, 120), nullptr);

    QanZIptcRecord* clone = record.Clone();
    ASSERT_NE(clone, nullptr);
    record.RemoveAll();
    ASSERT_EQ(clone->GetCount(), 3);
    EXPECT_STREQ(reinterpret_cast<const char*>(clone->GetAt(1)->data), "caption");
    QanZIptcRecord copy(*clone);
    EXPECT_EQ(Serialised(copy), Serialised(*clone));
    delete clone;
}

TEST(QanZIptcRecord, WordBuffersCountBytesByFour)
{
    QanZIptcRecord record;
    auto* element = new QanZIptcElem();
    element->record = 2;
    element->dataset = 5;
    element->SetText("Title"); // 10 bytes serialised
    record.Add(element);
    QanZBufferINT32U words;
    ASSERT_EQ(record.WriteToBuffer(words), 0);
    ASSERT_EQ(words.GetCount(), 3);
    const auto* bytes = reinterpret_cast<const uint8_t*>(words.GetData());
    EXPECT_EQ(bytes[10], 0); // the tail of the last word is zero
    EXPECT_EQ(bytes[11], 0);

    QanZIptcRecord back;
    ASSERT_EQ(back.SetFromBuffer(words), 0); // 12 bytes: the zero tail ends the list
    ASSERT_EQ(back.GetCount(), 1);
    EXPECT_EQ(back.GetAt(0)->size, 5);

    QanZBufferINT8U tooSmall;
    EXPECT_EQ(record.WriteBytes(reinterpret_cast<uint8_t*>(words.GetData()), 9), -1);
    QanZIptcRecord none;
    EXPECT_EQ(none.WriteToBuffer(tooSmall), 0);
    EXPECT_EQ(tooSmall.GetCount(), 0);
}

// The records of real TIFF files, as BYTE-like (UNDEFINED) and LONG tags, hold
// exactly the datasets exiftool extracts: the stream written back is its block
// without the zero bytes that fill up the last 32-bit word.
TEST(QanZIptcRecord, RecordsOfRealFilesAreTheBlocksExiftoolExtracts)
{
    QAN_REQUIRE_TOOL("exiftool");
    struct Case {
        const char* file;
        bool asLong;
    } cases[] = {
        {"nef/exiftool/Nikon.nef", true},
        {"tiff/16bit/sharp/cielab-dagams.tiff", false},
        {"tiff/16bit/sharp/tifftag-photoshop.tiff", false},
        {"tiff/16bit/twelvemonkeys/floatingpoint-16bit.tif", false},
    };
    for (const Case& c : cases) {
        QAN_REQUIRE_SAMPLE(file, c.file);
        std::string block =
            testsupport::RunTool("exiftool -b -IPTC-NAA " + testsupport::ShellQuote(file.string())).output;
        ASSERT_FALSE(block.empty()) << c.file;
        QanZTiffExif model;
        ASSERT_EQ(model.ReadFile(file.c_str()), 0) << c.file;
        EXPECT_EQ(model.IsIptcAsLong(), c.asLong) << c.file;
        QanZIptcRecord* record = model.GetIptc();
        ASSERT_NE(record, nullptr) << c.file;
        const Bytes written = Serialised(*record);
        delete record;
        while (block.size() > written.size() && block.back() == '\0')
            block.pop_back();
        EXPECT_EQ(written, Bytes(block.begin(), block.end())) << c.file;
    }
}

} // namespace

