// Tools beside the 3-D colour mapping: the viewer scene, the Gaussian width
// sweep and the small 8-bit L*a*b* table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "qanbasiclibs/qanz/colour3d/QanZColor3DMapping.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"

namespace {

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "every line ends in CR LF";
    return lines;
}

} // namespace

TEST(QanZColor3DTools, WriteSceneOfIdentity)
{
    QanZColor3DMapping mapping(4095);
    EXPECT_EQ(mapping.WriteScene(nullptr), -1);

    auto* table = new QanZColor3DLut();
    for (int a2 = 0; a2 < QanZColor3DLut::kNodesPerAxis; ++a2)
        for (int a1 = 0; a1 < QanZColor3DLut::kNodesPerAxis; ++a1)
            for (int a0 = 0; a0 < QanZColor3DLut::kNodesPerAxis; ++a0)
                table->SetNode(a2, a1, a0,
                               _QANZPIXEL48{static_cast<uint16_t>(400 * a0), static_cast<uint16_t>(400 * a1),
                                            static_cast<uint16_t>(400 * a2)});
    mapping.m_Table.Set(table, sizeof *table);
    QanZStorageMemoryWrite out;
    ASSERT_EQ(mapping.WriteScene(&out), 0);
    const auto lines = Lines(std::string(reinterpret_cast<const char*>(out.GetBuffer()), out.GetSize()));
    ASSERT_EQ(lines.size(), 1u + 6 + 1 + 3 + 9 * 9 * 9 * 3 + 80);
    EXPECT_EQ(lines[0], "setup 10 0.7 1;");
    EXPECT_EQ(lines[1], "eye 2048,2048,2048 -4096,-4096,2048/40,0,0 0,0,100 307;");
    EXPECT_EQ(lines[6], "eye 8192,8192,8192 -4096,-4096,-4096/40,40,40 0,0,100 307;");
    // "x軸" in Shift-JIS.
    EXPECT_EQ(lines[8], "line \"x\x8E\xB2\" -1000, 0, 0:0 1000, 0, 0:0 1 255,0,0;");
    // The first lattice line: black to (512, 0, 0) in channel 0, written as (c2, c1, c0).
    // The mapping truncates by one unit here.
    _QANZPIXEL48 p[3] = {{512, 0, 0}, {51, 51, 51}, {4080, 4080, 4080}};
    ASSERT_EQ(mapping.MapPixels(p, p, 3, false), 0);
    EXPECT_EQ(p[0].B, 511);
    EXPECT_EQ(lines[11], "line \"-\" 0, 0, 0:0 0, 0, 511:0 1 99,0,0;");
    EXPECT_EQ(lines[11 + 2187], "line \"gray\" 0, 0, 0:0 " + std::to_string(p[1].R) + ", " + std::to_string(p[1].G) +
                                    ", " + std::to_string(p[1].B) + ":0 1 255,255,0;");
    EXPECT_NE(lines.back().find(" " + std::to_string(p[2].R) + ", " + std::to_string(p[2].G) + ", " +
                                std::to_string(p[2].B) + ":0 1 255,255,0;"),
              std::string::npos);
}

TEST(QanZColor3DTools, TestSigmaPrintsOneLinePerWidth)
{
    FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    QanZColor3DMapping::TestSigma(out, 1023, 1027);
    std::rewind(out);
    std::vector<std::string> lines;
    char line[512];
    while (std::fgets(line, sizeof line, out))
        lines.emplace_back(line);
    std::fclose(out);
    ASSERT_EQ(lines.size(), 21u);
    EXPECT_EQ(lines[0].rfind("fSigma= 0.5040 DiffMax(B,G,R)=", 0), 0u) << lines[0];
    EXPECT_EQ(lines[20].rfind("fSigma= 0.5140 ", 0), 0u) << lines[20];
    // Channel 1 is scaled onto its input, so its differences are 0.
    EXPECT_NE(lines[0].find("DiffMax(B,G,R)="), std::string::npos);
    double s, max0, max1, max2;
    ASSERT_EQ(std::sscanf(lines[0].c_str(), "fSigma=%lf DiffMax(B,G,R)=%lf,%lf,%lf", &s, &max0, &max1, &max2), 4);
    EXPECT_EQ(max1, 0.0);
    EXPECT_LT(std::abs(max0), 50.0);
}

TEST(QanZColor3DTools, InterpolateLab8Table)
{
    // Node values follow their positions, so that the blend reproduces the input
    // wherever the top node is not clipped.
    const auto build = [](int32_t n, int32_t shift) {
        std::vector<uint8_t> nodes;
        for (int32_t l = 0; l < n; ++l)
            for (int32_t a = 0; a < n; ++a)
                for (int32_t b = 0; b < n; ++b) {
                    nodes.push_back(static_cast<uint8_t>(std::min(255, l << shift)));
                    nodes.push_back(static_cast<uint8_t>(static_cast<int8_t>(std::min(127, (a << shift) - 128))));
                    nodes.push_back(static_cast<uint8_t>(static_cast<int8_t>(std::min(127, (b << shift) - 128))));
                }
        return nodes;
    };
    for (const auto& [n, shift] : {std::pair{33, 3}, std::pair{9, 5}}) {
        const auto nodes = build(n, shift);
        const _QANZLAB8TABLE table{n, n, n, nodes.data()};
        const std::vector<uint8_t> in = {100, static_cast<uint8_t>(-60), 37, 0, 0x80, 0x7F, 255, 0, 0};
        std::vector<uint8_t> out(in.size());
        ASSERT_EQ(QanZInterpolateLab8Table(&table, out.data(), in.data(), 3), 0);
        EXPECT_EQ(out[0], 100);
        EXPECT_EQ(static_cast<int8_t>(out[1]), -60);
        EXPECT_EQ(out[2], 37);
        EXPECT_EQ(static_cast<int8_t>(out[4]), -128);
        // L* 255 blends the last two nodes (top clipped to 255).
        const int32_t top = 256 - (1 << shift);
        const double f = double((255 & ((1 << shift) - 1))) / (1 << shift);
        EXPECT_EQ(out[6], static_cast<int>(std::floor(top + f * (255 - top) + 0.5)));
    }
    const auto nodes = build(33, 3);
    uint8_t px[3] = {255, 255, 255}, o[3];
    const _QANZLAB8TABLE mixed{9, 9, 17, nodes.data()};
    EXPECT_EQ(QanZInterpolateLab8Table(&mixed, o, px, 1), -1);
    // One axis of 33 and the others of 9 would read past the table.
    const _QANZLAB8TABLE partly{33, 9, 9, nodes.data()};
    EXPECT_EQ(QanZInterpolateLab8Table(&partly, o, px, 1), -1);
    const _QANZLAB8TABLE empty{33, 33, 33, nullptr};
    EXPECT_EQ(QanZInterpolateLab8Table(&empty, o, px, 1), -1);
}
