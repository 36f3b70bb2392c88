// Whole-image operations on device-independent bitmaps and the bitmap file,
// the file checked against netpbm's reader.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZRect.h"
#include "qanbasiclibs/qanz/drawing/QanZDIB.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"
#include "tests/support/TestData.h"
#include "tests/support/ToolOracle.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Random(QanZDIB& image, uint32_t seed)
{
    std::mt19937 gen(seed);
    for (int32_t y = 0; y < image.GetAbsHeight(); ++y)
        for (int32_t i = 0; i < image.GetStride(); ++i)
            image.GetLine(y)[i] = static_cast<uint8_t>(gen());
}

Bytes Pixels(QanZDIB& image)
{
    Bytes out;
    const int32_t row = image.GetWidth() * image.GetBitCount() / 8;
    for (int32_t y = 0; y < image.GetAbsHeight(); ++y)
        out.insert(out.end(), image.GetLine(y), image.GetLine(y) + row);
    return out;
}

Bytes Write(QanZDIB& image)
{
    QanZStorageMemoryWrite out;
    EXPECT_EQ(QanZDIB::WriteBMP(&image, &out), 0);
    return Bytes(out.GetBuffer(), out.GetBuffer() + out.GetSize());
}

int16_t Read(QanZDIB& image, const Bytes& file)
{
    QanZStorageMemBrowse in(file.data(), static_cast<uint32_t>(file.size()));
    return QanZDIB::ReadBMP(&image, &in);
}

void Put32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A 24-bit file of w x h with rows of rowBytes (packed or padded), header size
// headerSize (40 or longer).
Bytes MakeFile(int32_t w, int32_t h, int32_t rowBytes, uint32_t headerSize, uint32_t coloursUsed = 0,
               int32_t bits = 24)
{
    const size_t offset = 14 + headerSize;
    Bytes b(offset + static_cast<size_t>(rowBytes) * h, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, static_cast<uint32_t>(b.size()));
    Put32(b, 10, static_cast<uint32_t>(offset));
    Put32(b, 14, headerSize);
    Put32(b, 18, static_cast<uint32_t>(w));
    Put32(b, 22, static_cast<uint32_t>(h));
    b[26] = 1;
    b[28] = static_cast<uint8_t>(bits);
    Put32(b, 46, coloursUsed);
    for (size_t i = offset; i < b.size(); ++i)
        b[i] = static_cast<uint8_t>(i * 7);
    return b;
}

} // namespace

TEST(QanZDIBOps, WrittenFilesReadByNetpbm)
{
    if (!testsupport::ToolAvailable("bmptopnm")) {
        if (testsupport::UnderCi())
            FAIL() << "bmptopnm missing (netpbm)";
        GTEST_SKIP() << "bmptopnm missing (netpbm)";
    }
    testsupport::TempFolder folder;
    for (int32_t height : {3, -3}) {
        QanZDIB image(5, height, 24);
        Random(image, 1);
        const auto path = folder.Path() / "a.bmp";
        ASSERT_TRUE(testsupport::WriteWholeFile(path, Write(image)));
        const auto r = testsupport::RunTool("bmptopnm " + testsupport::ShellQuote(path.string()));
        ASSERT_EQ(r.exitCode, 0);
        const std::string header = "P6\n5 3\n255\n";
        ASSERT_EQ(r.output.substr(0, header.size()), header);
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 5; ++x) {
                const uint8_t* p = image.GetPixelAddress(x, y);
                const size_t at = header.size() + 3 * static_cast<size_t>(y * 5 + x);
                EXPECT_EQ(static_cast<uint8_t>(r.output[at]), p[2]);
                EXPECT_EQ(static_cast<uint8_t>(r.output[at + 2]), p[0]);
            }
    }
    // A paletted image.
    QanZDIB grey(4, 2, 8);
    for (int32_t i = 0; i < 256; ++i)
        grey.SetPaletteEntry(i, 0x010101u * i);
    Random(grey, 2);
    const auto path = folder.Path() / "g.bmp";
    ASSERT_TRUE(testsupport::WriteWholeFile(path, Write(grey)));
    const auto r = testsupport::RunTool("bmptopnm " + testsupport::ShellQuote(path.string()) + " 2>/dev/null | pnmtoplainpnm");
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_NE(r.output.find(std::to_string(*grey.GetPixelAddress(3, 1))), std::string::npos);
}

TEST(QanZDIBOps, ReadBack)
{
    for (int32_t bits : {1, 4, 8, 16, 24, 32}) {
        QanZDIB image(7, -5, bits);
        Random(image, static_cast<uint32_t>(bits));
        for (int32_t i = 0; i < image.GetColorCount(); ++i)
            image.SetPaletteEntry(i, 0x030201u * (i & 63));
        QanZDIB back;
        ASSERT_EQ(Read(back, Write(image)), 0) << bits;
        EXPECT_EQ(back.GetBitCount(), bits);
        EXPECT_EQ(back.GetHeight(), -5);
        EXPECT_EQ(Pixels(back), Pixels(image)) << bits;
        uint32_t a = 0, b = 0;
        EXPECT_TRUE(back.GetPixel(6, 4, &a));
        EXPECT_TRUE(image.GetPixel(6, 4, &b));
        EXPECT_EQ(a, b) << bits;
    }

    // Rows not padded to 4 bytes, recognised by the file size.
    Bytes packed = MakeFile(3, 2, 9, 40);
    QanZDIB image;
    ASSERT_EQ(Read(image, packed), 0);
    EXPECT_EQ(std::memcmp(image.GetLine(1), &packed[54], 9), 0);
    EXPECT_EQ(std::memcmp(image.GetLine(0), &packed[63], 9), 0);
    // Longer (V5) headers are info headers.
    Bytes v5 = MakeFile(3, 2, 12, 124);
    ASSERT_EQ(Read(image, v5), 0);
    EXPECT_EQ(image.GetWidth(), 3);
    EXPECT_EQ(std::memcmp(image.GetLine(1), &v5[14 + 124], 9), 0);

    // RLE8: a run of 3, a literal of 3, end of line, end of bitmap.
    Bytes rle = MakeFile(6, 2, 0, 40, 0, 8);
    rle[30] = 1; // compression
    Bytes palette(256 * 4, 0);
    rle.insert(rle.end(), palette.begin(), palette.end());
    Put32(rle, 10, static_cast<uint32_t>(rle.size()));
    const uint8_t codes[] = {3, 9, 0, 3, 4, 5, 6, 0, 0, 0, 2, 7, 0, 1};
    rle.insert(rle.end(), codes, codes + sizeof codes);
    ASSERT_EQ(Read(image, rle), 0);
    const uint8_t bottom[] = {9, 9, 9, 4, 5, 6};
    EXPECT_EQ(std::memcmp(image.GetLine(1), bottom, 6), 0);
    EXPECT_EQ(image.GetLine(0)[0], 7);
}

TEST(QanZDIBOps, MalformedFilesRefused)
{
    QanZDIB image;
    Bytes good = MakeFile(3, 2, 12, 40);
    struct Case {
        const char* what;
        Bytes file;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"signature", good});
    cases.back().file[0] = 'X';
    cases.push_back({"truncated rows", Bytes(good.begin(), good.end() - 4)});
    cases.push_back({"truncated header", Bytes(good.begin(), good.begin() + 30)});
    cases.push_back({"header size 20", good});
    Put32(cases.back().file, 14, 20);
    cases.push_back({"colours beyond the depth", MakeFile(3, 2, 4, 40, 300, 8)});
    cases.push_back({"depth 7", MakeFile(3, 2, 12, 40, 0, 7)});
    cases.push_back({"offset beyond the file", good});
    Put32(cases.back().file, 10, 0x7FFFFFF0);
    cases.push_back({"huge height", good});
    Put32(cases.back().file, 22, 0x7FFFFFFF);
    cases.push_back({"huge width", good});
    Put32(cases.back().file, 18, 0x40000000);
    for (const Case& c : cases) {
        QanZStorageMemBrowse in(c.file.data(), static_cast<uint32_t>(c.file.size()));
        EXPECT_EQ(QanZDIB::ReadBMP(&image, &in), QanZDIB::kBadFile) << c.what;
    }
    // RLE codes that run past their data.
    Bytes rle = MakeFile(6, 2, 0, 40, 0, 8);
    rle[30] = 1;
    rle.resize(rle.size() + 1024);
    Put32(rle, 10, static_cast<uint32_t>(rle.size()));
    const uint8_t codes[] = {0, 200, 1, 2};
    rle.insert(rle.end(), codes, codes + sizeof codes);
    EXPECT_EQ(Read(image, rle), QanZDIB::kBadDepth);
}

TEST(QanZDIBOps, ChannelOperations)
{
    QanZDIB image(4, 3, 24), copy(4, 3, 24);
    Random(image, 5);
    std::memcpy(copy.GetBits(), image.GetBits(), static_cast<size_t>(image.GetImageSize()));
    const uint8_t colour[4] = {1, 2, 3, 4};
    // Mask 0 and alpha-only on 24 bits change nothing.
    EXPECT_EQ(QanZDIB::Blur3x3(&image, 0), 0);
    EXPECT_EQ(QanZDIB::Invert(&image, 0), 0);
    EXPECT_EQ(QanZDIB::Fill(&image, colour, 0), 0);
    EXPECT_EQ(QanZDIB::FillRect(&image, QanZRect(0, 0, 4, 3), colour, 0xFF000000u), 0);
    EXPECT_EQ(QanZDIB::FillRect(&image, QanZRect(10, 10, 20, 20), colour, 0xFFFFFF), 0);
    EXPECT_EQ(Pixels(image), Pixels(copy));

    ASSERT_EQ(QanZDIB::FillRect(&image, QanZRect(-5, 1, 2, 9), colour, 0xFF00FF), 0);
    EXPECT_EQ(image.GetPixelAddress(1, 2)[0], 1);
    EXPECT_EQ(image.GetPixelAddress(1, 2)[1], copy.GetPixelAddress(1, 2)[1]);
    EXPECT_EQ(image.GetPixelAddress(1, 2)[2], 3);
    EXPECT_EQ(image.GetPixelAddress(2, 2)[0], copy.GetPixelAddress(2, 2)[0]);

    // Gamma 1 keeps full scale.
    ASSERT_EQ(QanZDIB::Fill(&image, std::array<uint8_t, 4>{255, 128, 0, 0}.data(), 0xFFFFFF), 0);
    ASSERT_EQ(QanZDIB::ApplyGamma(&image, 1.0, 1.0, 1.0), 0);
    EXPECT_EQ(image.GetPixelAddress(3, 2)[0], 255);
    EXPECT_EQ(image.GetPixelAddress(3, 2)[1], 128);
    ASSERT_EQ(QanZDIB::Invert(&image, 0xFF), 0);
    EXPECT_EQ(image.GetPixelAddress(0, 0)[0], 0);
    EXPECT_EQ(image.GetPixelAddress(0, 0)[1], 128);

    // 24 into a new 32-bit destination is created like the source; sizes must agree.
    QanZDIB made, small(2, 2, 24);
    ASSERT_EQ(QanZDIB::CopyChannels(&made, &image, 0xFFFFFF), 0);
    EXPECT_EQ(made.GetBitCount(), 24);
    EXPECT_EQ(QanZDIB::CopyChannels(&small, &image, 0xFFFFFF), QanZDIB::kBadDepth);
    QanZDIB none, grey(2, 2, 8);
    EXPECT_EQ(QanZDIB::Invert(&made, &none, 0xFF), QanZDIB::kNoImage);
    EXPECT_EQ(QanZDIB::Invert(&made, &grey, 0xFF), QanZDIB::kBadDepth);

    // Flat areas: blur and sharpen keep them, relief gives 127.
    QanZDIB flat(5, 4, 32);
    ASSERT_EQ(QanZDIB::Fill(&flat, std::array<uint8_t, 4>{40, 50, 60, 70}.data(), 0xFFFFFFFF), 0);
    ASSERT_EQ(QanZDIB::Blur3x3(&flat, 0xFFFFFF), 0);
    ASSERT_EQ(QanZDIB::Sharpen3x3(&flat, 0xFFFFFF), 0);
    EXPECT_EQ(flat.GetPixelAddress(2, 2)[1], 50);
    EXPECT_EQ(flat.GetPixelAddress(2, 2)[3], 70);
    ASSERT_EQ(QanZDIB::Relief3x3(&flat, 0xFF), 0);
    EXPECT_EQ(flat.GetPixelAddress(2, 2)[0], 127);
    EXPECT_EQ(flat.GetPixelAddress(0, 2)[0], 40) << "first pixel of a row is copied";

    // A one-pixel-wide image is copied by the blur.
    QanZDIB thin(1, 4, 24), thinCopy(1, 4, 24);
    Random(thin, 9);
    std::memcpy(thinCopy.GetBits(), thin.GetBits(), static_cast<size_t>(thin.GetImageSize()));
    ASSERT_EQ(QanZDIB::Blur3x3(&thin, 0xFFFFFF), 0);
    EXPECT_EQ(Pixels(thin), Pixels(thinCopy));

    // Mirror and flip twice give the image back.
    Random(image, 6);
    const Bytes before = Pixels(image);
    ASSERT_EQ(QanZDIB::MirrorHorizontal(&image), 0);
    EXPECT_EQ(image.GetPixelAddress(0, 0)[0], before[9]);
    ASSERT_EQ(QanZDIB::MirrorHorizontal(&image), 0);
    ASSERT_EQ(QanZDIB::FlipVertical(&image), 0);
    ASSERT_EQ(QanZDIB::FlipVertical(&image), 0);
    EXPECT_EQ(Pixels(image), before);

    uint8_t table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<uint8_t>(255 - i);
    ASSERT_EQ(QanZDIB::ApplyTables(&image, table, nullptr, table), 0);
    EXPECT_EQ(image.GetPixelAddress(0, 0)[0], 255 - before[0]);
    EXPECT_EQ(image.GetPixelAddress(0, 0)[1], before[1]);
    ASSERT_EQ(QanZDIB::ApplyTableMasked(&image, table, 0xFF00), 0);
    EXPECT_EQ(image.GetPixelAddress(0, 0)[1], 255 - before[1]);

    // HSV gamma 1 keeps greys.
    QanZDIB greyRgb(2, 2, 24);
    ASSERT_EQ(QanZDIB::Fill(&greyRgb, std::array<uint8_t, 4>{90, 90, 90, 0}.data(), 0xFFFFFF), 0);
    ASSERT_EQ(QanZDIB::ApplyGammaHSVMasked(&greyRgb, 2.0, 0xFFFF), 0);
    EXPECT_EQ(greyRgb.GetPixelAddress(1, 1)[2], 90);
}

TEST(QanZDIBOps, Rotation)
{
    int32_t w, h;
    QanZDIB::GetRotatedSize(6, 4, 16384, &w, &h);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 6);
    QanZDIB::GetRotatedSize(6, 4, 0, &w, &h);
    EXPECT_EQ(w, 6);
    EXPECT_EQ(h, 4);
    // Odd sides keep their size.
    QanZDIB::GetRotatedSize(3, 5, 0, &w, &h);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 5);
    QanZDIB::GetRotatedSize(3, 5, 32768, &w, &h);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 5);

    const uint8_t background[4] = {7, 8, 9, 10};
    QanZDIB small(3, 3, 24), same;
    Random(small, 3);
    ASSERT_EQ(QanZDIB::Rotate(&same, &small, background, 0), 0);
    EXPECT_EQ(Pixels(same), Pixels(small));

    QanZDIB wide(6, 4, 32), turned;
    Random(wide, 4);
    ASSERT_EQ(QanZDIB::Rotate(&turned, &wide, background, 16384), 0);
    EXPECT_EQ(turned.GetWidth(), 4);
    EXPECT_EQ(turned.GetAbsHeight(), 6);

    // A paletted source into a 24-bit destination takes the palette's colours.
    QanZDIB grey(2, 2, 8), rgb(2, 2, 24);
    for (int32_t i = 0; i < 256; ++i)
        grey.SetPaletteEntry(i, 0x010203u * (i & 63));
    Random(grey, 8);
    ASSERT_EQ(QanZDIB::Rotate(&rgb, &grey, background, 0), 0);
    uint32_t c;
    ASSERT_TRUE(grey.GetPixel(1, 1, &c));
    EXPECT_EQ(rgb.GetPixelAddress(1, 1)[0], c & 0xFF);

    QanZDIB none, deep(2, 2, 48), out;
    EXPECT_EQ(QanZDIB::Rotate(&out, &none, background, 0), QanZDIB::kNoImage);
    EXPECT_EQ(QanZDIB::Rotate(&out, &deep, background, 0), QanZDIB::kBadDepth);
}
