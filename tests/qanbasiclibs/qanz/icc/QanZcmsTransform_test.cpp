// The colour transform base: image loops over 32-bit image containers with a
// stand-in line conversion, the dithered widening, and the built-in sRGB and
// Adobe RGB profiles measured against Little CMS (transicc) on a grid of colours.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "qanbasiclibs/qanz/core/QanZProgress.h"
#include "qanbasiclibs/qanz/core/QanZRect.h"
#include "qanbasiclibs/qanz/icc/QanZcmsProfileWriter.h"
#include "qanbasiclibs/qanz/icc/QanZcmsTransform.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbPixelsIO.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbSection.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"
#include "tests/qanbasiclibs/qanz/tccb/TccbTestSupport.h"
#include "tests/support/ToolOracle.h"

namespace {

// Inverts the three colour channels; 48-bit input keeps its high bytes.
class InvertTransform : public QanZcmsTransform {
public:
    int16_t Create(QanZcmsProfile*, QanZcmsProfile*, uint32_t) override { return 0; }
    bool IsCreated() override { return true; }
    void Discard() override {}
    bool TransformColors(void*, const void*, uint32_t) override { return false; }
    bool TransformLine48To48(const uint16_t* s, uint16_t* d, uint32_t n) override
    {
        for (uint32_t i = 0; i < 3 * n; ++i)
            d[i] = static_cast<uint16_t>(65535 - s[i]);
        return true;
    }
    bool TransformLine48To32(const uint16_t* s, uint8_t* d, uint32_t n) override
    {
        m_Last.assign(s, s + 3 * n);
        for (uint32_t i = 0; i < n; ++i) {
            for (int c = 0; c < 3; ++c)
                d[4 * i + c] = static_cast<uint8_t>(s[3 * i + c] >> 8);
            d[4 * i + 3] = 0x77;
        }
        return !m_Fail;
    }
    bool TransformLine32To32(const uint8_t* s, uint8_t* d, uint32_t n) override
    {
        ++m_Lines;
        for (uint32_t i = 0; i < n; ++i) {
            for (int c = 0; c < 3; ++c)
                d[4 * i + c] = static_cast<uint8_t>(255 - s[4 * i + c]);
            d[4 * i + 3] = 0x55;
        }
        return !m_Fail;
    }
    bool TransformLine24To24(const uint8_t*, uint8_t*, uint32_t) override { return false; }

    std::vector<uint16_t> m_Last;
    int m_Lines = 0;
    bool m_Fail = false;
};

class CancelNow : public QanZProgress {
public:
    bool IsCancelled() override { return true; }
};

QanZTccb* Filled(tccbtest::Store& store, int32_t pixelSize, int32_t w, int32_t h)
{
    QanZTccb* t = store.m_pSection->CreateTccb(pixelSize, nullptr, 0);
    QanZTccbPixelsIO io;
    const QanZRect r(0, 0, w, h);
    io.Open(t, 1, true, &r);
    std::vector<uint8_t> run(static_cast<size_t>(pixelSize * w));
    for (int32_t y = 0; y < h; ++y) {
        for (size_t i = 0; i < run.size(); ++i)
            run[i] = static_cast<uint8_t>(y * 7 + i);
        io.WriteRun(run.data());
    }
    io.Close();
    return t;
}

} // namespace

TEST(QanZcmsTransform, ImageLoops)
{
    tccbtest::Store store(4096);
    QanZTccb* src = Filled(store, 4, 37, 21);
    QanZTccb* dst = Filled(store, 4, 37, 21);
    QanZTccb* wide = Filled(store, 6, 37, 21);
    InvertTransform t;
    EXPECT_EQ(t.TransformImage(wide, src), -1);
    EXPECT_EQ(t.TransformImage(dst, nullptr), -1);
    const QanZRect flat(0, 0, 0, 5);
    EXPECT_EQ(t.TransformImage(dst, src, &flat), -1);
    CancelNow cancel;
    EXPECT_EQ(t.TransformImage(dst, src, nullptr, &cancel), 1);
    EXPECT_EQ(t.m_Lines, 0);

    ASSERT_EQ(t.TransformImage(dst, src), 0);
    EXPECT_EQ(t.m_Lines, 21);
    const std::vector<uint8_t> in = tccbtest::Read(src, 5, 9), out = tccbtest::Read(dst, 5, 9);
    EXPECT_EQ(out[0], 255 - in[0]);
    EXPECT_EQ(out[3], 0x55);

    // In place: the image is converted from an untouched duplicate.
    const std::vector<uint8_t> before = tccbtest::Read(src, 36, 20);
    ASSERT_EQ(t.TransformImageInPlace(src), 0);
    EXPECT_EQ(tccbtest::Read(src, 36, 20)[2], 255 - before[2]);

    // A failing line stops the loop with -1.
    t.m_Fail = true;
    EXPECT_EQ(t.TransformImage(dst, src), -1);
}

TEST(QanZcmsTransform, DitheredLines)
{
    InvertTransform t;
    const uint8_t src[8] = {0xFF, 0x10, 0x00, 0xA1, 0x01, 0x02, 0x03, 0xB2};
    uint8_t dst[8] = {};
    ASSERT_TRUE(t.TransformLine32Dithered(src, dst, 2, QanZcmsTransform::kNoDither, QanZcmsTransform::kNoDither));
    EXPECT_EQ(t.m_Last[0], 0xFF00);
    EXPECT_EQ(t.m_Last[1], 0x1000);
    EXPECT_EQ(dst[3], 0xA1);
    EXPECT_EQ(dst[7], 0xB2);
    ASSERT_TRUE(t.TransformLine32Dithered(src, dst, 2, 1, 2));
    EXPECT_EQ(t.m_Last[0], 0xFF00 + 176);
    EXPECT_EQ(t.m_Last[3], 0x0100 + 16);
    ASSERT_TRUE(t.TransformLine32Dithered(src, dst, 1, 0, 3));
    EXPECT_EQ(t.m_Last[0], 65520);
    EXPECT_FALSE(t.TransformLine32Dithered(src, dst, 0, 0, 0));
    t.m_Fail = true;
    uint8_t keep[4] = {9, 9, 9, 9};
    EXPECT_FALSE(t.TransformLine32Dithered(src, keep, 1, 0, 0));
    EXPECT_EQ(keep[3], 0x77);
}

namespace {

// L*a*b* of every line of RGB triples through a profile, by transicc.
std::vector<double> LabOf(const std::string& profile, const std::string& colours)
{
    const auto r = testsupport::RunTool("printf '" + colours + "' | transicc -i " + testsupport::ShellQuote(profile) +
                                        " -o '*Lab' -t 1 -n");
    std::vector<double> lab;
    std::istringstream in(r.output);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        double l, a, b;
        if (fields >> l >> a >> b) {
            lab.push_back(l);
            lab.push_back(a);
            lab.push_back(b);
        }
    }
    return lab;
}

std::vector<uint8_t> WrittenBytes(QanZcmsProfileWriter& w)
{
    QanZStorageMemoryWrite out;
    if (!w.WriteTo(&out))
        return {};
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.GetSize());
}

} // namespace

TEST(QanZcmsTransform, BuiltInProfilesAgreeWithLittleCms)
{
    if (!testsupport::ToolAvailable("transicc")) {
        if (testsupport::UnderCi())
            FAIL() << "transicc missing (liblcms2-utils)";
        GTEST_SKIP() << "transicc missing (liblcms2-utils)";
    }
    std::string grid;
    int n = 0;
    for (int r = 0; r <= 255; r += 51)
        for (int g = 0; g <= 255; g += 51)
            for (int b = 0; b <= 255; b += 51, ++n)
                grid += std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b) + "\\n";
    testsupport::TempFolder folder;

    QanZcmsProfileSRGB srgb;
    ASSERT_TRUE(srgb.BuildSRGB());
    ASSERT_TRUE(testsupport::WriteWholeFile(folder / "srgb.icc", WrittenBytes(srgb)));
    QanZcmsProfileAdobeRGB adobe;
    ASSERT_TRUE(adobe.BuildAdobeRGB());
    ASSERT_TRUE(testsupport::WriteWholeFile(folder / "adobe.icc", WrittenBytes(adobe)));

    struct Case {
        std::string ours, reference;
    } cases[] = {{(folder / "srgb.icc").string(), "*sRGB"}};
    std::vector<Case> all(std::begin(cases), std::end(cases));
    const std::filesystem::path samples = testsupport::SampleFolder();
    if (!samples.empty() && std::filesystem::exists(samples / "icc/colord-data/AdobeRGB1998.icc"))
        all.push_back({(folder / "adobe.icc").string(), (samples / "icc/colord-data/AdobeRGB1998.icc").string()});
    else if (testsupport::UnderCi())
        FAIL() << "sample Adobe RGB profile missing";

    for (const Case& c : all) {
        const std::vector<double> ours = LabOf(c.ours, grid), ref = LabOf(c.reference, grid);
        ASSERT_EQ(ours.size(), 3u * n) << c.ours;
        ASSERT_EQ(ref.size(), 3u * n) << c.reference;
        double worst = 0.0;
        for (int i = 0; i < n; ++i) {
            const double dl = ours[3 * i] - ref[3 * i], da = ours[3 * i + 1] - ref[3 * i + 1],
                         db = ours[3 * i + 2] - ref[3 * i + 2];
            worst = std::max(worst, std::sqrt(dl * dl + da * da + db * db));
        }
        EXPECT_LT(worst, 1.0) << c.ours << " against " << c.reference;
        RecordProperty(c.reference.substr(c.reference.rfind('/') + 1), std::to_string(worst));
    }
}
