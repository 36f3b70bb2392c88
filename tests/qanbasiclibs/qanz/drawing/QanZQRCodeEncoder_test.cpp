// QR Code encoder: symbol tables, data bits, capacities and version choice,
// parameters and the record, drawn symbols decoded by zbarimg.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/drawing/QanZQRCodeEncoder.h"
#include "qanbasiclibs/qanz/formats/QanZFileFormat.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbSection.h"
#include "tests/qanbasiclibs/qanz/tccb/TccbModel.h"
#include "tests/qanbasiclibs/qanz/tccb/TccbTestSupport.h"
#include "tests/support/ChunkFile.h"
#include "tests/support/FileTreeSupport.h"
#include "tests/support/TestData.h"
#include "tests/support/ToolOracle.h"

namespace {

std::unique_ptr<QanZQRCodeEncoder> Encoder()
{
    auto e = std::make_unique<QanZQRCodeEncoder>();
    e->Init();
    return e;
}

// The drawn symbol as a binary PGM.
std::string Pgm(QanZTccb* t)
{
    const QanZRect r = tccbtest::ImageRect(t);
    std::string pgm = "P5\n" + std::to_string(r.right) + " " + std::to_string(r.bottom) + "\n255\n";
    for (int32_t y = 0; y < r.bottom; ++y)
        for (int32_t x = 0; x < r.right; ++x)
            pgm += static_cast<char>(tccbtest::Read(t, x, y)[0]);
    return pgm;
}

std::string Bits(const uint8_t* bytes, int32_t count)
{
    std::string s;
    for (int32_t i = 0; i < count * 8; ++i)
        s += ((bytes[i / 8] >> (7 - i % 8)) & 1) ? '1' : '0';
    return s;
}

} // namespace

TEST(QanZQRCodeEncoder, SymbolTables)
{
    for (int32_t v = 1; v <= 40; ++v) {
        const auto* t = QanZQRCodeEncoder::GetVersion(v);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->m_Modules, 17 + 4 * v);
        for (int32_t l = 0; l < 4; ++l) {
            const auto& level = t->m_Levels[l];
            const int32_t blocks = level.m_Blocks[0] + level.m_Blocks[1];
            EXPECT_EQ(level.m_Blocks[0] * level.m_BlockData[0] + level.m_Blocks[1] * level.m_BlockData[1],
                      level.m_DataCodewords)
                << v << " " << l;
            EXPECT_EQ(level.m_DataCodewords + blocks * level.m_EccPerBlock, t->m_Codewords) << v << " " << l;
        }
    }
    EXPECT_EQ(QanZQRCodeEncoder::GetVersion(0), nullptr);
    const auto* v1 = QanZQRCodeEncoder::GetVersion(1);
    EXPECT_EQ(v1->m_Codewords, 26);
    EXPECT_EQ(v1->m_Levels[0].m_DataCodewords, 19);
    EXPECT_EQ(std::vector<int32_t>(v1->m_Levels[0].m_Capacity, v1->m_Levels[0].m_Capacity + 4),
              (std::vector<int32_t>{41, 25, 17, 10}));
    const auto* v40 = QanZQRCodeEncoder::GetVersion(40);
    EXPECT_EQ(v40->m_Codewords, 3706);
    EXPECT_EQ(v40->m_Levels[0].m_DataCodewords, 2956);
    EXPECT_EQ(std::vector<int32_t>(v40->m_Levels[0].m_Capacity, v40->m_Levels[0].m_Capacity + 4),
              (std::vector<int32_t>{7089, 4296, 2953, 1817}));
    EXPECT_EQ(v40->m_Levels[0].m_Blocks[0], 19);
    EXPECT_EQ(v40->m_Levels[0].m_BlockData[0], 118);
    EXPECT_EQ(v40->m_Levels[3].m_Blocks[1], 61);
    EXPECT_EQ(v40->m_Levels[3].m_BlockData[1], 16);
    EXPECT_EQ(std::vector<int32_t>(v40->m_Align, v40->m_Align + v40->m_AlignCount),
              (std::vector<int32_t>{6, 30, 58, 86, 114, 142, 170}));
    EXPECT_EQ(QanZQRCodeEncoder::GetVersion(2)->m_RemainderBits, 7);
}

TEST(QanZQRCodeEncoder, DataBitsAndCapacity)
{
    auto e = Encoder();
    ASSERT_EQ(e->SetParam(1, 0, 1, -1, 1), 0);
    ASSERT_EQ(e->SetText(QanZString("0123456789"), false), 0);
    ASSERT_EQ(e->EncodeData(), 0);
    EXPECT_EQ(Bits(e->m_DataCodewords, 7).substr(0, 4 + 10 + 34 + 4),
              "0001" "0000001010" "0000001100" "0101011001" "1010100110" "1001" "0000");
    ASSERT_EQ(e->SetParam(1, 1, 1, -1, 1), 0);
    ASSERT_EQ(e->SetText(QanZString("+:"), false), 0);
    ASSERT_EQ(e->EncodeData(), 0);
    EXPECT_EQ(Bits(e->m_DataCodewords, 3).substr(0, 4 + 9 + 11), "0010" "000000010" + std::string("11100110100"));
    ASSERT_EQ(e->SetText(QanZString("ab"), false), 0);
    EXPECT_EQ(e->EncodeData(), -1) << "lower case is not alphanumeric";
    ASSERT_EQ(e->SetParam(1, 3, 0, -1, 1), 0);
    ASSERT_EQ(e->SetText(QanZString("\xEB\xC0"), false), 0);
    EXPECT_EQ(e->EncodeData(), -1) << "beyond 13 bits";
    ASSERT_EQ(e->SetText(QanZString("\x8A\xBF\x8E"), false), 0);
    EXPECT_EQ(e->EncodeData(), -1) << "odd byte count";

    // Capacity: 17 bytes fit version 1-L, 18 do not and the old text stays.
    ASSERT_EQ(e->SetParam(1, 2, 0, -1, 1), 0);
    ASSERT_EQ(e->SetText(QanZString(std::string(17, 'x').c_str()), false), 0);
    EXPECT_EQ(e->SetText(QanZString(std::string(18, 'y').c_str()), false), -1);
    QanZString text;
    ASSERT_EQ(e->GetText(&text), 0);
    EXPECT_STREQ(text.GetText(), std::string(17, 'x').c_str());
    ASSERT_EQ(e->SetText(QanZString(std::string(18, 'y').c_str()), true), 0);
    EXPECT_EQ(e->m_Version, 2);

    struct Choice {
        int32_t length, mode, level, version;
    } choices[] = {{17, 2, 0, 1}, {18, 2, 0, 2}, {929, 2, 0, 21}, {930, 2, 0, 22}, {5000, 2, 0, 22},
                   {10, 0, 0, -1}, {10, 2, 1, -1}};
    for (const Choice& c : choices)
        EXPECT_EQ(QanZQRCodeEncoder::ChooseVersion(c.length, c.mode, c.level), c.version) << c.length;
}

TEST(QanZQRCodeEncoder, ParametersAndLines)
{
    auto e = Encoder();
    EXPECT_EQ(e->SetParam(41, 1, 2, 3, 2), -1);
    EXPECT_EQ(e->m_Version, 1);
    EXPECT_EQ(e->m_Mode, 1);
    EXPECT_EQ(e->SetParam(5, 4, -1, 9, 2), -1);
    EXPECT_EQ(e->m_Version, 5);
    EXPECT_EQ(e->m_Mode, 1) << "mode outside 0..3 kept";
    EXPECT_EQ(e->m_Level, 2) << "level outside 0..3 kept";
    EXPECT_EQ(e->m_Mask, 3);
    EXPECT_EQ(e->SetParam(5, 2, 0, -1, 0), -1);
    EXPECT_EQ(e->SetParam(5, 2, 0, -1, QanZQRCodeEncoder::kMaxModuleSize + 1), -1);
    EXPECT_EQ(e->m_ModuleSize, 2);

    ASSERT_EQ(e->SetTextLines(QanZString("one"), QanZString("two"), QanZString("three"), false), 0);
    QanZString a, b, c;
    ASSERT_EQ(e->GetTextLines(&a, &b, &c), 0);
    EXPECT_STREQ(a.GetText(), "one");
    EXPECT_STREQ(b.GetText(), "two");
    EXPECT_STREQ(c.GetText(), "three");
    ASSERT_EQ(e->SetText(QanZString("a\nb"), false), 0);
    EXPECT_EQ(e->GetTextLines(&a, &b, &c), -1);
    ASSERT_EQ(e->SetText(QanZString("a\nb\nc\nd"), false), 0);
    EXPECT_EQ(e->GetTextLines(&a, &b, &c), -1);

    auto copy = Encoder();
    ASSERT_EQ(copy->CopyFrom(*e), 0);
    QanZString t;
    ASSERT_EQ(copy->GetText(&t), 0);
    EXPECT_STREQ(t.GetText(), "a\nb\nc\nd");
    EXPECT_EQ(copy->m_Version, 5);
}

TEST(QanZQRCodeEncoder, SymbolsDecodeWithZbar)
{
    if (!testsupport::ToolAvailable("zbarimg")) {
        if (testsupport::UnderCi())
            FAIL() << "zbarimg missing (zbar-tools)";
        GTEST_SKIP() << "zbarimg missing (zbar-tools)";
    }
    struct Case {
        int32_t version, mode, level, mask;
        std::string text;
        std::string expected; // zbar's UTF-8 output
    };
    const std::vector<Case> cases = {
        {1, 0, 1, -1, "0123456789", "0123456789"},
        {2, 1, 2, 5, "HELLO WORLD $%*+-./:", "HELLO WORLD $%*+-./:"},
        {3, 2, 3, -1, "Hello, world!", "Hello, world!"},
        {8, 2, 1, -1, std::string(120, 'q') + "z", std::string(120, 'q') + "z"},
        {1, 3, 0, 2, "\x8A\xBF\x8E\x9A", "漢字"},
        {14, 2, 0, -1, std::string(300, 'Q'), std::string(300, 'Q')},
    };
    testsupport::TempFolder folder;
    for (const Case& c : cases) {
        tccbtest::Store store;
        const uint8_t white[4] = {255, 255, 255, 255};
        QanZTccb* t = store.m_pSection->CreateTccb(4, white, 4);
        ASSERT_NE(t, nullptr);
        auto e = Encoder();
        ASSERT_EQ(e->SetParam(c.version, c.mode, c.level, c.mask, 3), 0);
        ASSERT_EQ(e->SetText(QanZString(c.text.c_str()), false), 0);
        ASSERT_EQ(e->EncodeToBitmap(t), 0) << c.text;
        if (c.mask < 0) {
            EXPECT_GE(e->m_Mask, 0);
        }
        const int32_t side = (17 + 4 * c.version + 8) * 3;
        EXPECT_TRUE(tccbtest::SameRect(tccbtest::ImageRect(t), QanZRect(0, 0, side, side)));
        const auto path = folder.Path() / "qr.pgm";
        const std::string pgm = Pgm(t);
        ASSERT_TRUE(testsupport::WriteWholeFile(path, std::vector<uint8_t>(pgm.begin(), pgm.end())));
        const auto r = testsupport::RunTool("zbarimg --quiet --raw " + testsupport::ShellQuote(path.string()));
        EXPECT_EQ(r.exitCode, 0) << c.version << " " << c.mode;
        std::string out = r.output;
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
        EXPECT_EQ(out, c.expected) << c.version << " " << c.mode;
    }
}

TEST(QanZQRCodeEncoder, SizesAndRecord)
{
    tccbtest::Store store;
    const uint8_t white[4] = {255, 255, 255, 255};
    auto e = Encoder();
    QanZTccb* t = store.m_pSection->CreateTccb(4, white, 4);
    EXPECT_EQ(e->EncodeToBitmap(t), -1) << "no text";
    ASSERT_EQ(e->SetText(QanZString("A"), false), 0);
    EXPECT_EQ(e->EncodeToBitmap(t), -1) << "not numeric";
    ASSERT_EQ(e->SetParam(1, 2, 0, -1, 1), 0);
    ASSERT_EQ(e->SetText(QanZString("A"), false), 0);
    EXPECT_EQ(e->EncodeToBitmap(nullptr), -1);
    ASSERT_EQ(e->EncodeToBitmap(t), 0);
    EXPECT_TRUE(tccbtest::SameRect(tccbtest::ImageRect(t), QanZRect(0, 0, 29, 29)));
    EXPECT_EQ(tccbtest::Read(t, 4, 4)[0], 0) << "finder corner";
    EXPECT_EQ(tccbtest::Read(t, 3, 4)[0], 255) << "quiet zone";
    const int32_t chosen = e->m_Mask;
    ASSERT_GE(chosen, 0);

    QanZTccb* big = store.m_pSection->CreateTccb(4, white, 4);
    auto e40 = Encoder();
    ASSERT_EQ(e40->SetParam(40, 2, 3, 1, 3), 0);
    ASSERT_EQ(e40->SetText(QanZString("x"), false), 0);
    ASSERT_EQ(e40->EncodeToBitmap(big), 0);
    EXPECT_TRUE(tccbtest::SameRect(tccbtest::ImageRect(big), QanZRect(0, 0, 555, 555)));

    filetree::TempDir dir;
    const std::string path = dir / "qr.qmf";
    {
        QanZFileFormat file;
        ASSERT_EQ(file.Create(path.c_str()), 0);
        EXPECT_EQ(e->Write(&file), QanZFileFormat::kErrWrite);
        ASSERT_EQ(file.BeginChunk(5, 0), 0);
        ASSERT_EQ(e->Write(&file), 0);
        ASSERT_EQ(file.EndChunk(), 0);
        ASSERT_EQ(file.Close(), 0);
    }
    const std::string bytes = filetree::ReadFile(path);
    EXPECT_EQ(bytes.substr(96, 10), "QRCodeTCCB");
    EXPECT_EQ(bytes.size(), 96u + 28u + 1u);
    QanZFileFormat file;
    ASSERT_EQ(file.Open(path.c_str()), 0);
    ASSERT_EQ(file.NextChunk(nullptr, nullptr, nullptr), 0);
    auto back = Encoder();
    ASSERT_EQ(back->Read(&file), 0);
    EXPECT_EQ(back->m_Mask, chosen);
    EXPECT_EQ(back->m_Mode, 2);
    QanZString text;
    ASSERT_EQ(back->GetText(&text), 0);
    EXPECT_STREQ(text.GetText(), "A");
}

TEST(QanZQRCodeEncoder, MalformedRecordsRefused)
{
    using chunkfile::Word;
    const auto half = [](int16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; };
    const std::string params = half(1) + half(2) + half(0) + half(-1) + half(1);
    struct Case {
        const char* name;
        std::string data;
        int16_t result;
    };
    const Case cases[] = {
        {"tag", "QRCodeTCCX" + Word(1) + params + Word(0), -1},
        {"format version", "QRCodeTCCB" + Word(2) + params + Word(0), -1},
        {"text beyond the field", "QRCodeTCCB" + Word(1) + params + Word(100000) + std::string(16, 'a'), -1},
        {"text beyond the chunk", "QRCodeTCCB" + Word(1) + params + Word(50) + "abc", -1},
        {"short", "QRCodeTCCB" + Word(1), QanZFileFormat::kErrRead},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chunkfile::ChunkFile chunk(c.data);
        const int64_t start = chunk.Position();
        auto e = Encoder();
        ASSERT_EQ(e->SetParam(3, 1, 1, 2, 2), 0);
        EXPECT_EQ(e->Read(&chunk.file()), c.result);
        EXPECT_EQ(chunk.Position(), start);
        EXPECT_EQ(e->m_Version, 3);
    }
}
