// DNG opcode lists: ids, parameter blocks and the two decoded opcodes on lists
// made here, lists that do not fit their value, and the lists of a real DNG
// parsed and written back byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
#include "tests/support/TestData.h"
#include "tests/support/ToolOracle.h"

namespace {

using Id = QanZTiffExifTypeDefine::_DNG_OPCODE_ID;

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

void PutDouble(std::vector<uint8_t>& out, double d)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &d, 8);
    for (int shift = 56; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(bits >> shift));
}

struct Opcode {
    uint32_t id;
    std::vector<uint8_t> parameters;
};

std::vector<uint8_t> List(const std::vector<Opcode>& opcodes)
{
    std::vector<uint8_t> out;
    Put32(out, static_cast<uint32_t>(opcodes.size()));
    for (const Opcode& o : opcodes) {
        Put32(out, o.id);
        Put32(out, 0x01030000); // DNG 1.3
        Put32(out, 1);          // optional
        Put32(out, static_cast<uint32_t>(o.parameters.size()));
        out.insert(out.end(), o.parameters.begin(), o.parameters.end());
    }
    return out;
}

std::vector<uint8_t> Doubles(const std::vector<double>& values, bool withPlanes = false, uint32_t planes = 0)
{
    std::vector<uint8_t> out;
    if (withPlanes)
        Put32(out, planes);
    for (double v : values)
        PutDouble(out, v);
    return out;
}

QanZTiffExifIFD WithList(uint16_t id, const std::vector<uint8_t>& bytes)
{
    QanZTiffExifIFD ifd;
    QanZTiffExifTag tag;
    EXPECT_EQ(tag.SetUNDEFINED(id, bytes.data(), static_cast<int32_t>(bytes.size())), 0);
    EXPECT_EQ(ifd.SetTag(tag), 0);
    return ifd;
}

const std::vector<double> kVignette = {0.1, -0.2, 0.3, -0.4, 0.5, 0.25, 0.75};

TEST(QanZTiffExifOpcodes, IdsBlocksAndTheDecodedOpcodes)
{
    QanZTiffExifIFD ifd = WithList(51022, List({{9, std::vector<uint8_t>(40, 7)}, {3, Doubles(kVignette)}}));
    QanZBuffer<Id> ids;
    ASSERT_EQ(ifd.GetOpcodeIds(3, &ids), 0);
    ASSERT_EQ(ids.GetCount(), 2);
    EXPECT_EQ(ids.GetData()[0], QanZTiffExifTypeDefine::kOpcodeGainMap);
    EXPECT_EQ(ids.GetData()[1], QanZTiffExifTypeDefine::kOpcodeFixVignetteRadial);
    QanZBuffer<QanZBufferINT8U> blocks;
    ASSERT_EQ(ifd.GetOpcodes(blocks, 3, QanZTiffExifTypeDefine::kOpcodeFixVignetteRadial), 0);
    ASSERT_EQ(blocks.GetCount(), 1);
    EXPECT_EQ(blocks.GetData()[0].GetValidCount(), 56);
    QanZBufferFLT64 k;
    QanZBufferFLT64 centre;
    ASSERT_EQ(ifd.GetFixVignetteRadial(&k, &centre, 3), 0);
    ASSERT_EQ(k.GetCount(), 5);
    ASSERT_EQ(centre.GetCount(), 2);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(k.GetData()[i], kVignette[i]);
    EXPECT_EQ(centre.GetData()[0], 0.25);
    EXPECT_EQ(centre.GetData()[1], 0.75);
    EXPECT_EQ(ifd.GetOpcodes(blocks, 3, QanZTiffExifTypeDefine::kOpcodeWarpRectilinear), -3);

    // Two WarpRectilinear opcodes: only the first is decoded.
    std::vector<double> first = {1.0, 0.01, -0.002, 0.0003, 0.0, 0.0, 0.5, 0.5};
    QanZTiffExifIFD warp = WithList(51008, List({{1, Doubles(first, true, 1)}, {1, Doubles({9, 9}, true, 7)}}));
    int32_t planes = 0;
    QanZBufferFLT64 coefficients;
    ASSERT_EQ(warp.GetWarpRectilinear(&planes, &coefficients, 1), 0);
    EXPECT_EQ(planes, 1);
    ASSERT_EQ(coefficients.GetCount(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(coefficients.GetData()[i], first[i]);
}

TEST(QanZTiffExifOpcodes, ShortBlocksAndBadArguments)
{
    // A 60-byte WarpRectilinear gives 7 doubles (cy does not fit), 68 bytes 8.
    for (auto [bytes, doubles] : {std::pair{60, 7}, std::pair{68, 8}}) {
        std::vector<uint8_t> block = Doubles(std::vector<double>(8, 1.5), true, 1);
        block.resize(static_cast<size_t>(bytes));
        QanZTiffExifIFD ifd = WithList(51009, List({{1, block}}));
        int32_t planes = 0;
        QanZBufferFLT64 coefficients;
        ASSERT_EQ(ifd.GetWarpRectilinear(&planes, &coefficients, 2), 0) << bytes;
        EXPECT_EQ(coefficients.GetCount(), doubles) << bytes;
    }
    // FixVignetteRadial of 48 bytes.
    std::vector<uint8_t> shortBlock = Doubles(kVignette);
    shortBlock.resize(48);
    QanZTiffExifIFD ifd = WithList(51022, List({{3, shortBlock}}));
    QanZBufferFLT64 k;
    QanZBufferFLT64 centre;
    EXPECT_EQ(ifd.GetFixVignetteRadial(&k, &centre, 3), -3);
    EXPECT_EQ(ifd.GetFixVignetteRadial(nullptr, &centre, 3), -1);

    // List number 4 and absent lists.
    QanZBuffer<Id> ids;
    QanZBuffer<QanZBufferINT8U> blocks;
    int32_t planes = 0;
    QanZBufferFLT64 coefficients;
    EXPECT_EQ(ifd.GetOpcodeIds(4, &ids), -1);
    EXPECT_EQ(ifd.GetOpcodes(blocks, 4, QanZTiffExifTypeDefine::kOpcodeFixVignetteRadial), -1);
    EXPECT_EQ(ifd.GetWarpRectilinear(&planes, &coefficients, 4), -1);
    EXPECT_EQ(ifd.GetFixVignetteRadial(&k, &centre, 4), -1);
    EXPECT_EQ(ifd.GetOpcodeIds(1, &ids), -1);
    EXPECT_EQ(ifd.GetOpcodeIds(3, nullptr), -1);

    // A list of no opcodes.
    QanZTiffExifIFD empty = WithList(51008, List({}));
    EXPECT_EQ(empty.GetOpcodeIds(1, &ids), -3);
    EXPECT_EQ(empty.GetOpcodes(blocks, 1, QanZTiffExifTypeDefine::kOpcodeWarpRectilinear), -2);
    // A block of no bytes.
    QanZTiffExifIFD zero = WithList(51008, List({{1, {}}}));
    EXPECT_EQ(zero.GetOpcodes(blocks, 1, QanZTiffExifTypeDefine::kOpcodeWarpRectilinear), -5);
}

TEST(QanZTiffExifOpcodes, ListsThatDoNotFitTheirValue)
{
    std::vector<uint8_t> good = List({{3, Doubles(kVignette)}, {9, std::vector<uint8_t>(8, 0)}});
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"count beyond what the value can hold", [&] {
             std::vector<uint8_t> b = good;
             b[0] = 0x7F;
             return b;
         }()},
        {"parameters running past the end", [&] {
             std::vector<uint8_t> b = good;
             b.resize(b.size() - 1);
             return b;
         }()},
        {"parameter count near 2^32", [&] {
             std::vector<uint8_t> b = good;
             b[16] = b[17] = b[18] = b[19] = 0xFF;
             return b;
         }()},
        {"shorter than the count", {0, 0}},
    };
    for (const Case& c : cases) {
        QanZTiffExifIFD ifd = WithList(51022, c.bytes);
        QanZBuffer<Id> ids;
        QanZBuffer<QanZBufferINT8U> blocks;
        QanZBufferFLT64 k;
        QanZBufferFLT64 centre;
        QanZListTemplate<QanZTiffExifDNGOpcode> list;
        EXPECT_EQ(ifd.GetOpcodeIds(3, &ids), QanZTiffExifIFD::kErrOpcodeList) << c.name;
        EXPECT_EQ(ifd.GetOpcodes(blocks, 3, QanZTiffExifTypeDefine::kOpcodeFixVignetteRadial),
                  QanZTiffExifIFD::kErrOpcodeList)
            << c.name;
        EXPECT_EQ(ifd.GetFixVignetteRadial(&k, &centre, 3), QanZTiffExifIFD::kErrOpcodeList) << c.name;
        EXPECT_EQ(ifd.GetOpcodeList(3, list), QanZTiffExifIFD::kErrOpcodeList) << c.name;
    }
}

TEST(QanZTiffExifOpcodes, MadeListsComeBackByteForByte)
{
    const std::vector<uint8_t> bytes = List({{9, std::vector<uint8_t>(40, 7)}, {3, Doubles(kVignette)}, {6, {}}});
    QanZTiffExifIFD ifd = WithList(51022, bytes);
    QanZListTemplate<QanZTiffExifDNGOpcode> list;
    ASSERT_EQ(ifd.GetOpcodeList(3, list), 0);
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.GetAt(2)->id, 6u);
    EXPECT_EQ(list.GetAt(0)->version, 0x01030000u);
    QanZTiffExifIFD other;
    ASSERT_EQ(other.SetOpcodeList(2, list), 0);
    QanZTiffExifTag tag;
    ASSERT_EQ(other.FindTag(&tag, 51009, nullptr), 0);
    EXPECT_EQ(tag.type, QanZTiffExifTypeDefine::kTypeUNDEFINED);
    EXPECT_EQ(std::vector<uint8_t>(tag.value.GetData(), tag.value.GetData() + tag.value.GetValidCount()), bytes);
    list.DelAll();
    ASSERT_EQ(other.SetOpcodeList(2, list), 0);
    EXPECT_NE(other.FindTag(nullptr, 51009, nullptr), 0) << "an empty list removes the tag";
}

// The opcode lists of a real DNG, read through the model and written again in a
// new TIFF structure: the same bytes, and exiftool names the same opcodes.
TEST(QanZTiffExifOpcodes, RealDngListsWrittenBackByteForByte)
{
    QAN_REQUIRE_TOOL("exiftool");
    QAN_REQUIRE_SAMPLE(file, "dng/photoprism/canon_eos_6d.dng");
    QanZTiffExif model;
    ASSERT_EQ(model.ReadFile(file.c_str()), 0);
    const std::string want =
        testsupport::RunTool("exiftool -b -SubIFD:OpcodeList2 " + testsupport::ShellQuote(file.string())).output;
    ASSERT_FALSE(want.empty());
    int32_t found = 0;
    for (int32_t n = 0; n < model.GetSubIFDCount(); ++n) {
        QanZTiffExifIFD* ifd = model.GetSubIFD(nullptr, n);
        QanZListTemplate<QanZTiffExifDNGOpcode> list;
        if (ifd->GetOpcodeList(2, list) != 0)
            continue;
        ++found;
        QanZBuffer<Id> ids;
        ASSERT_EQ(ifd->GetOpcodeIds(2, &ids), 0);
        ASSERT_EQ(ids.GetCount(), 3);
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_EQ(ids.GetData()[i], QanZTiffExifTypeDefine::kOpcodeMapPolynomial);
        QanZTiffExifTag original;
        ASSERT_EQ(ifd->FindTag(&original, 51009, nullptr), 0);
        const std::vector<uint8_t> before(original.value.GetData(),
                                          original.value.GetData() + original.value.GetValidCount());
        EXPECT_EQ(std::string(before.begin(), before.end()), want);
        ASSERT_EQ(ifd->DeleteTag(51009), 0);
        ASSERT_EQ(ifd->SetOpcodeList(2, list), 0);
        QanZTiffExifTag again;
        ASSERT_EQ(ifd->FindTag(&again, 51009, nullptr), 0);
        EXPECT_EQ(std::vector<uint8_t>(again.value.GetData(), again.value.GetData() + again.value.GetValidCount()),
                  before);
    }
    EXPECT_EQ(found, 1);
    // Written into a new structure, the list reads back in exiftool as it was.
    QanZBufferINT8U bytes;
    ASSERT_EQ(model.WriteToMemory(bytes), 0);
    testsupport::TempFolder folder;
    const auto path = folder.Path() / "opcodes.dng";
    ASSERT_TRUE(testsupport::WriteWholeFile(
        path, std::vector<uint8_t>(bytes.GetData(), bytes.GetData() + bytes.GetValidCount())));
    EXPECT_EQ(testsupport::RunTool("exiftool -b -SubIFD:OpcodeList2 " + testsupport::ShellQuote(path.string())).output,
              want);
    EXPECT_EQ(testsupport::RunTool("exiftool -s3 -OpcodeList2 " + testsupport::ShellQuote(path.string())).output,
              "MapPolynomial, MapPolynomial, MapPolynomial\n");
}

} // namespace
