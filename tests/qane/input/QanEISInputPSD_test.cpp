// The PSD input on documents built byte by byte (raw and PackBits rows, RGB with
// alpha, CMYK, grey, 16-bit RGB) and on the sample documents.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "qane/input/QanEISInputPSD.h"
#include "qane/server/QanEImageInfo.h"
#include "qanbasiclibs/qanz/formats/QanZIptcRecord.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"
#include "tests/qane/QaneTestSupport.h"
#include "tests/support/TestData.h"
#include "tests/support/ToolOracle.h"

namespace {

constexpr int32_t kAny = QanEImageTypeDefine::PF_NODEFINE;

void Put16(std::vector<uint8_t>& v, uint32_t x)
{
    v.push_back(uint8_t(x >> 8));
    v.push_back(uint8_t(x));
}
void Put32(std::vector<uint8_t>& v, uint32_t x)
{
    Put16(v, x >> 16);
    Put16(v, x & 0xFFFF);
}

// A document of w × h with the channels' rows (channel-major); PackBits stores every
// row as literal runs of at most 128 bytes.
std::vector<uint8_t> BuildPsd(int32_t w, int32_t h, int32_t depth, int32_t mode,
                              const std::vector<std::vector<uint8_t>>& channels, bool packBits,
                              const std::vector<uint8_t>& iptc = {})
{
    std::vector<uint8_t> f = {'8', 'B', 'P', 'S'};
    Put16(f, 1);
    f.insert(f.end(), 6, 0);
    Put16(f, static_cast<uint32_t>(channels.size()));
    Put32(f, static_cast<uint32_t>(h));
    Put32(f, static_cast<uint32_t>(w));
    Put16(f, static_cast<uint32_t>(depth));
    Put16(f, static_cast<uint32_t>(mode));
    Put32(f, 0);  // colour-mode data
    std::vector<uint8_t> resources;
    if (!iptc.empty()) {
        resources = {'8', 'B', 'I', 'M'};
        Put16(resources, 1028);
        Put16(resources, 0);  // empty name, padded
        Put32(resources, static_cast<uint32_t>(iptc.size()));
        resources.insert(resources.end(), iptc.begin(), iptc.end());
        if (iptc.size() % 2)
            resources.push_back(0);
    }
    Put32(f, static_cast<uint32_t>(resources.size()));
    f.insert(f.end(), resources.begin(), resources.end());
    Put32(f, 0);  // layers
    Put16(f, packBits ? 1 : 0);
    const size_t rowBytes = static_cast<size_t>(w) * depth / 8;
    if (!packBits) {
        for (const auto& c : channels)
            f.insert(f.end(), c.begin(), c.end());
        return f;
    }
    std::vector<std::vector<uint8_t>> packed;
    for (const auto& c : channels)
        for (int32_t y = 0; y < h; ++y) {
            std::vector<uint8_t> row;
            for (size_t i = 0; i < rowBytes; i += 128) {
                const size_t n = std::min<size_t>(128, rowBytes - i);
                row.push_back(uint8_t(n - 1));
                row.insert(row.end(), c.begin() + static_cast<long>(y * rowBytes + i),
                           c.begin() + static_cast<long>(y * rowBytes + i + n));
            }
            packed.push_back(row);
        }
    for (const auto& p : packed)
        Put16(f, static_cast<uint32_t>(p.size()));
    for (const auto& p : packed)
        f.insert(f.end(), p.begin(), p.end());
    return f;
}

std::vector<uint8_t> ReadAll(QanEImageServer& in)
{
    const QanZRect r = in.GetImageRect();
    std::vector<uint8_t> out(static_cast<size_t>(r.right) * r.bottom * in.GetBytesPerPixel());
    EXPECT_EQ(in.OpenSequentialRead(nullptr, nullptr), 0);
    for (int32_t y = 0; y < r.bottom; ++y)
        EXPECT_EQ(in.GetLine(out.data() + static_cast<size_t>(y) * r.right * in.GetBytesPerPixel()), 0);
    in.CloseSequentialRead();
    return out;
}

struct Opened {
    Opened(std::vector<uint8_t> data, int32_t format = kAny)
        : bytes(std::move(data)), storage(bytes.data(), static_cast<uint32_t>(bytes.size()))
    {
        result = in.OpenImage(&storage, format);
    }
    std::vector<uint8_t> bytes;
    QanZStorageMemBrowse storage;
    QanEImageServerInputPSD in;
    int16_t result;
};

TEST(QanEImageServerInputPSD, EightBitModes)
{
    for (bool packBits : {false, true}) {
        // RGB with alpha: channels 2, 1, 0 give blue, green, red; alpha ignored.
        Opened rgba(BuildPsd(3, 1, 8, 3, {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {1, 2, 3}}, packBits));
        ASSERT_EQ(rgba.result, 0);
        EXPECT_EQ(rgba.in.GetPixelFormat(), QanEImageTypeDefine::PF_BGR32);
        const std::vector<uint8_t> p = ReadAll(rgba.in);
        EXPECT_EQ(p, (std::vector<uint8_t>{70, 40, 10, 255, 80, 50, 20, 255, 90, 60, 30, 255}));
        // CMYK, 255 meaning no ink: white; K 0 black.
        Opened cmyk(BuildPsd(2, 1, 8, 4, {{255, 100}, {255, 100}, {255, 100}, {255, 0}}, packBits));
        ASSERT_EQ(cmyk.result, 0);
        const std::vector<uint8_t> c = ReadAll(cmyk.in);
        EXPECT_EQ(c, (std::vector<uint8_t>{255, 255, 255, 255, 0, 0, 0, 255}));
        Opened grey(BuildPsd(2, 2, 8, 1, {{5, 6, 7, 8}}, packBits));
        ASSERT_EQ(grey.result, 0);
        const std::vector<uint8_t> g = ReadAll(grey.in);
        EXPECT_EQ(g[8], 7);
        EXPECT_EQ(g[9], 7);
        EXPECT_EQ(g[10], 7);
    }
}

TEST(QanEImageServerInputPSD, SixteenBitRgbAndRefusals)
{
    Opened rgb(BuildPsd(1, 1, 16, 3, {{0x12, 0x34}, {0x56, 0x78}, {0x9A, 0xBC}}, false));
    ASSERT_EQ(rgb.result, 0);
    EXPECT_EQ(rgb.in.GetPixelFormat(), QanEImageTypeDefine::PF_BGR64);
    const std::vector<uint8_t> p = ReadAll(rgb.in);
    const uint16_t* s = reinterpret_cast<const uint16_t*>(p.data());
    EXPECT_EQ(s[0], 0x9ABC);
    EXPECT_EQ(s[1], 0x5678);
    EXPECT_EQ(s[2], 0x1234);
    EXPECT_EQ(s[3], 65535);
    // 16-bit grey is refused at open rather than failing every row.
    EXPECT_NE(Opened(BuildPsd(1, 1, 16, 1, {{0, 1}}, false)).result, 0);
    EXPECT_EQ(Opened(BuildPsd(1, 1, 8, 1, {{0}}, false), QanEImageTypeDefine::PF_BGR64).result, -1);
    std::vector<uint8_t> bad = BuildPsd(1, 1, 8, 1, {{0}}, false);
    bad[3] = 'T';
    EXPECT_NE(Opened(bad).result, 0);
    // Rows cut short: the open refuses.
    std::vector<uint8_t> cut = BuildPsd(4, 4, 8, 1, {std::vector<uint8_t>(16, 9)}, false);
    cut.resize(cut.size() - 3);
    EXPECT_NE(Opened(cut).result, 0);
    // A PackBits row that runs over its width fails its row.
    std::vector<uint8_t> over = BuildPsd(2, 1, 8, 1, {{1, 2}}, true);
    over[over.size() - 3] = 5;  // literal run of 6 bytes in a row of 2
    Opened o(over);
    ASSERT_EQ(o.result, 0);
    std::vector<uint8_t> line(8);
    ASSERT_EQ(o.in.OpenSequentialRead(nullptr, nullptr), 0);
    EXPECT_NE(o.in.GetLine(line.data()), 0);
    o.in.CloseSequentialRead();
}

TEST(QanEImageServerInputPSD, IptcReachesTheMetadata)
{
    // One dataset 2:05 (object name) "Qan".
    const std::vector<uint8_t> iptc = {0x1C, 2, 5, 0, 3, 'Q', 'a', 'n'};
    Opened o(BuildPsd(1, 1, 8, 1, {{0}}, false, iptc));
    ASSERT_EQ(o.result, 0);
    QanZTiffExif* exif = o.in.GetImageInfo()->GetTiffExif();
    ASSERT_NE(exif, nullptr);
    std::unique_ptr<QanZIptcRecord> iptcRecord(exif->GetIptc());  // a copy the caller owns
    ASSERT_NE(iptcRecord, nullptr);
    EXPECT_NE(iptcRecord->Find(2, 5), nullptr);
}

TEST(QanEImageServerInputPSD, SampleDocumentsOpenAndRead)
{
    const struct {
        const char* name;
        int32_t width;
        int32_t height;
    } samples[] = {{"psd/pillow/hopper.psd", 128, 128},
                   {"psd/kimageformats/8bit-grayscale.psd", 0, 0},
                   {"psd/kimageformats/cmyk8_testcard.psd", 0, 0},
                   {"psd/oiio-images/psd_rgb_16.psd", 0, 0}};
    for (const auto& s : samples) {
        QAN_REQUIRE_SAMPLE(path, s.name);
        QanEImageServerInputPSD in;
        ASSERT_EQ(in.OpenFile(path.c_str(), kAny), 0) << s.name;
        if (s.width > 0) {
            EXPECT_EQ(in.GetImageRect().right, s.width);
            EXPECT_EQ(in.GetImageRect().bottom, s.height);
        }
        ReadAll(in);
        in.CloseFile();
    }
}

} // namespace
