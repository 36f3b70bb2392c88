#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "cam3/qanbh/lossless/QanBHJLossLessDecoder.h"
#include "qanbasiclibs/qanz/core/QanZResultCodes.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbSection.h"
#include "tests/cam3/qanbh/lossless/LosslessTestEncoder.h"
#include "tests/cam3/qanbh/lossless/LosslessTestSupport.h"
#include "tests/qanbasiclibs/qanz/tccb/TccbTestSupport.h"

using lltest::Frame;
using lltest::Source;

namespace {

constexpr int32_t kBlockBytes = 4096;
using Image = std::vector<std::vector<int32_t>>;

// The decoded image of a TCCB of 16-bit samples.
Image ReadSamples(QanZTccb* t, int width, int height)
{
    Image image(static_cast<size_t>(height), std::vector<int32_t>(static_cast<size_t>(width)));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint16_t v = 0;
            EXPECT_EQ(t->GetPixel(x, y, &v), 0);
            image[size_t(y)][size_t(x)] = v;
        }
    }
    return image;
}

// The sample run of a frame: its lines one after the other, each with the
// components of a column together.
std::vector<int32_t> SampleRun(const std::vector<std::vector<uint16_t>>& planes, int width, int height)
{
    std::vector<int32_t> run;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (const auto& p : planes)
                run.push_back(p[size_t(y) * width + x]);
    return run;
}

// The run cut into vertical slices of the given widths, filled row by row.
Image CutIntoSlices(const std::vector<int32_t>& run, const std::vector<int>& widths, int height)
{
    int total = 0;
    for (int w : widths)
        total += w;
    Image image(static_cast<size_t>(height), std::vector<int32_t>(static_cast<size_t>(total)));
    size_t pos = 0;
    int left = 0;
    for (int w : widths) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < w; ++x)
                image[size_t(y)][size_t(left + x)] = run[pos++];
        left += w;
    }
    return image;
}

struct SliceCase {
    const char* name;
    int mode;
    int components;
    int mcusAcross;
    int height;
    int sliceCount;
    int sliceWidth;
    int lastWidth; // the decoder's setting; -1 = computed
    std::vector<int> widths;
};

class BayerSlices : public ::testing::TestWithParam<SliceCase> {};

TEST_P(BayerSlices, UndoTheCut)
{
    const SliceCase& t = GetParam();
    Frame f;
    f.components = t.components;
    f.width = t.mcusAcross;
    f.height = t.height;
    f.precision = 14;
    const auto planes = lltest::RandomPlanes(t.components, f.width, f.height, 14, uint32_t(t.mcusAcross));
    Source source(lltest::EncodeFrame(f, planes));
    QanBHJLossLessDecoder decoder;
    ASSERT_TRUE(decoder.OpenMode(source.get(), t.mode, 1, -1));
    decoder.m_SliceCount = t.sliceCount;
    decoder.m_SliceWidth = t.sliceWidth;
    decoder.m_LastSliceWidth = t.lastWidth;
    tccbtest::Store store(kBlockBytes);
    QanZTccb* target = store.m_pSection->CreateTccb(QanZTccb::kPixelBytes16, nullptr, 0);
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(decoder.DecodeImage(target, nullptr)) << decoder.GetError();
    const Image expected = CutIntoSlices(SampleRun(planes, f.width, f.height), t.widths, t.height);
    QanZRect rect;
    target->GetImageRect(&rect);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.right, static_cast<int32_t>(expected[0].size()));
    EXPECT_EQ(rect.bottom, t.height);
    EXPECT_EQ(ReadSamples(target, rect.right, t.height), expected);
    // The scan is used up.
    EXPECT_FALSE(decoder.DecodeImage(target, nullptr));
}

const SliceCase kSliceCases[] = {
    // Two slices of 8 over lines of 16: the second line is decoded in row 1
    // of slice 0, whose last samples come from the kept tail of line 0.
    {"TwoSlicesOfEight", 9, 2, 8, 2, 2, 8, -1, {8, 8}},
    // A camera's layout: two slices of 1920 and one of 1872 over lines of 5712.
    {"CameraSlices", 9, 2, 2856, 5, 3, 1920, 1872, {1920, 1920, 1872}},
    {"LastWidthComputed", 9, 2, 2856, 3, 3, 1920, 0, {1920, 1920, 1872}},
    {"FourComponents", 9, 4, 30, 7, 4, 28, -1, {28, 28, 28, 36}},
    {"OneSliceIsTheLine", 9, 2, 20, 6, 1, 0, -1, {40}},
    {"NarrowSlices", 9, 2, 12, 9, 6, 2, 14, {2, 2, 2, 2, 2, 14}},
    // The fixed three-slice layout of its camera, and the same on a frame of
    // another width: the line length is the frame's.
    {"FixedLayout", 2, 2, 2554, 3, 0, 0, -1, {1680, 1680, 1748}},
    {"FixedLayoutOtherWidth", 2, 2, 1700, 4, 0, 0, -1, {1680, 1680, 40}},
};

INSTANTIATE_TEST_SUITE_P(Layouts, BayerSlices, ::testing::ValuesIn(kSliceCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(QanBHJLossLessDecoderImage, TwoRowsPerLine)
{
    Frame f;
    f.width = 10;
    f.height = 6;
    const auto planes = lltest::RandomPlanes(2, f.width, f.height, 16, 4);
    Source source(lltest::EncodeFrame(f, planes));
    QanBHJLossLessDecoder decoder;
    ASSERT_TRUE(decoder.OpenMode(source.get(), 4, 1, -1));
    tccbtest::Store store(kBlockBytes);
    QanZTccb* target = store.m_pSection->CreateTccb(QanZTccb::kPixelBytes16, nullptr, 0);
    ASSERT_TRUE(decoder.DecodeImage(target, nullptr));
    // Line i of slice s gives rows 2i and 2i + 1: the columns of its first and
    // second half, components interleaved.
    Image expected(6, std::vector<int32_t>(20));
    for (int s = 0; s < 2; ++s) {
        for (int i = 0; i < 3; ++i) {
            const int line = 3 * s + i;
            for (int half = 0; half < 2; ++half)
                for (int j = 0; j < 5; ++j)
                    for (int c = 0; c < 2; ++c)
                        expected[size_t(2 * i + half)][size_t(10 * s + 2 * j + c)] =
                            planes[size_t(c)][size_t(line) * 10 + half * 5 + j];
        }
    }
    EXPECT_EQ(ReadSamples(target, 20, 6), expected);
}

// Refusals and failures leave no crash and report false.
TEST(QanBHJLossLessDecoderImage, LayoutsThatCannotBeDecoded)
{
    struct Case {
        const char* name;
        int mode;
        int components;
        int mcusAcross;
        int height;
        int sliceCount;
        int sliceWidth;
        int lastWidth;
        int pixelBytes;
        int16_t error;
    } cases[] = {
        {"odd slice width", 9, 2, 8, 2, 2, 7, -1, 2, 0},
        {"line not a multiple of 4", 9, 2, 7, 2, 2, 6, -1, 2, 0},
        {"no slices", 9, 2, 8, 2, 0, 8, -1, 2, 0},
        {"slices longer than the line", 9, 2, 8, 2, 2, 8, 10, 2, kJpegErrFrame},
        {"slices shorter than the line", 9, 2, 8, 2, 2, 8, 6, 2, kJpegErrFrame},
        {"slice wider than the line", 9, 2, 8, 2, 3, 20, -1, 2, kJpegErrFrame},
        {"last slice of four samples", 9, 2, 8, 2, 2, 12, -1, 2, kErrStorageEndOfData},
        {"line shorter than the fixed slices", 2, 2, 1600, 2, 0, 0, -1, 2, kJpegErrFrame},
        {"target of four bytes per pixel", 9, 2, 8, 2, 2, 8, -1, 4, kJpegErrFrame},
        {"odd width of two rows per line", 4, 2, 9, 4, 0, 0, -1, 2, 0},
        {"four components of two rows per line", 4, 4, 8, 4, 0, 0, -1, 2, kJpegErrFrame},
        {"a line mode", 1, 2, 8, 2, 1, 0, -1, 2, 0},
    };
    for (const Case& t : cases) {
        Frame f;
        f.components = t.components;
        f.width = t.mcusAcross;
        f.height = t.height;
        f.withEOI = false;
        Source source(lltest::EncodeFrame(f, lltest::RandomPlanes(t.components, f.width, f.height, 16, 1)));
        QanBHJLossLessDecoder decoder;
        ASSERT_TRUE(decoder.OpenMode(source.get(), t.mode, 1, -1)) << t.name;
        decoder.m_SliceCount = t.sliceCount;
        decoder.m_SliceWidth = t.sliceWidth;
        decoder.m_LastSliceWidth = t.lastWidth;
        tccbtest::Store store(kBlockBytes);
        QanZTccb* target = store.m_pSection->CreateTccb(t.pixelBytes, nullptr, 0);
        EXPECT_FALSE(decoder.DecodeImage(target, nullptr)) << t.name;
        EXPECT_EQ(decoder.GetError(), t.error) << t.name;
    }
}

struct CancelAfter : QanZProgress {
    explicit CancelAfter(int rows) : m_Rows(rows) {}
    bool IsCancelled() override { return m_Asked++ >= m_Rows; }
    int m_Rows;
    int m_Asked = 0;
};

TEST(QanBHJLossLessDecoderImage, CancelKeepsTheRowsWritten)
{
    Frame f;
    f.width = 8;
    f.height = 6;
    const auto planes = lltest::RandomPlanes(2, f.width, f.height, 16, 8);
    Source source(lltest::EncodeFrame(f, planes));
    QanBHJLossLessDecoder decoder;
    ASSERT_TRUE(decoder.OpenMode(source.get(), 9, 1, -1));
    decoder.m_SliceCount = 2;
    decoder.m_SliceWidth = 8;
    tccbtest::Store store(kBlockBytes);
    QanZTccb* target = store.m_pSection->CreateTccb(QanZTccb::kPixelBytes16, nullptr, 0);
    CancelAfter cancel(4);
    EXPECT_FALSE(decoder.DecodeImage(target, &cancel));
    EXPECT_EQ(cancel.m_Asked, 5);
    QanZRect rect;
    target->GetImageRect(&rect);
    EXPECT_EQ(rect.right, 8);
    EXPECT_EQ(rect.bottom, 4);
    const Image expected = CutIntoSlices(SampleRun(planes, 8, 6), {8, 8}, 6);
    const Image got = ReadSamples(target, 8, 4);
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(got[size_t(y)], std::vector<int32_t>(expected[size_t(y)].begin(), expected[size_t(y)].begin() + 8));
}

TEST(QanBHJLossLessDecoderImage, TruncatedScansFail)
{
    Frame f;
    f.width = 40;
    f.height = 20;
    const std::vector<uint8_t> whole = lltest::EncodeFrame(f, lltest::RandomPlanes(2, f.width, f.height, 16, 6));
    for (size_t cut : {whole.size() / 4, whole.size() / 2, whole.size() - 8}) {
        Source source(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(cut)));
        QanBHJLossLessDecoder decoder;
        ASSERT_TRUE(decoder.OpenMode(source.get(), 9, 1, -1));
        decoder.m_SliceCount = 2;
        decoder.m_SliceWidth = 40;
        tccbtest::Store store(kBlockBytes);
        QanZTccb* target = store.m_pSection->CreateTccb(QanZTccb::kPixelBytes16, nullptr, 0);
        EXPECT_FALSE(decoder.DecodeImage(target, nullptr)) << cut;
        EXPECT_EQ(decoder.GetError(), kErrStorageEndOfData) << cut;
    }
}

TEST(QanBHJLossLessDecoderImage, FourComponentFramesPassOverTheEndOfTheData)
{
    // The last line is missing: the line before is delivered again.
    Frame f;
    f.components = 4;
    f.width = 8;
    f.height = 3;
    f.withEOI = false;
    const auto planes = lltest::RandomPlanes(4, f.width, f.height, 16, 2);
    // The headers of three lines, the data of two.
    Frame shorter = f;
    shorter.height = 2;
    std::vector<uint8_t> cutShort = lltest::Headers(f);
    const std::vector<uint8_t> twoLines = lltest::EncodeFrame(shorter, planes);
    cutShort.insert(cutShort.end(), twoLines.begin() + static_cast<long>(lltest::Headers(shorter).size()),
                    twoLines.end());
    Source source(cutShort);
    QanBHJLossLessDecoder decoder;
    ASSERT_TRUE(decoder.OpenMode(source.get(), 9, 1, -1));
    decoder.m_SliceCount = 1;
    tccbtest::Store store(kBlockBytes);
    QanZTccb* target = store.m_pSection->CreateTccb(QanZTccb::kPixelBytes16, nullptr, 0);
    ASSERT_TRUE(decoder.DecodeImage(target, nullptr));
    const std::vector<int32_t> run = SampleRun(planes, 8, 2);
    Image expected = CutIntoSlices(run, {32}, 2);
    expected.push_back(expected[1]);
    EXPECT_EQ(ReadSamples(target, 32, 3), expected);
}

// --- YCbCr layouts ------------------------------------------------------------------

struct Pixel {
    int16_t b, g, r;
    bool operator==(const Pixel& o) const { return b == o.b && g == o.g && r == o.r; }
};

std::ostream& operator<<(std::ostream& os, const Pixel& p)
{
    return os << "(" << p.b << "," << p.g << "," << p.r << ")";
}

std::vector<std::vector<Pixel>> ReadPixels(QanZTccb* t, int width, int height)
{
    std::vector<std::vector<Pixel>> image(static_cast<size_t>(height), std::vector<Pixel>(static_cast<size_t>(width)));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int16_t v[3] = {};
            EXPECT_EQ(t->GetPixel(x, y, v), 0);
            image[size_t(y)][size_t(x)] = {v[0], v[1], v[2]};
        }
    return image;
}

struct YCbCrFrame {
    Frame frame;
    // own[c][r]: the samples of component c in MCU row r.
    std::vector<std::vector<std::vector<int32_t>>> own;
};

YCbCrFrame MakeYCbCr(int width, int height, int vmax, int precision, uint32_t seed)
{
    YCbCrFrame y;
    Frame& f = y.frame;
    f.components = 3;
    f.width = width;
    f.height = height;
    f.precision = precision;
    f.h[0] = 2;
    f.v[0] = vmax;
    const int across = (width + 1) / 2;
    const int rows = (height + vmax - 1) / vmax;
    const auto random = lltest::RandomPlanes(3, across * 2 * vmax, rows, precision, seed);
    y.own.resize(3);
    for (int c = 0; c < 3; ++c) {
        const int per = c == 0 ? 2 * vmax : 1;
        for (int r = 0; r < rows; ++r)
            y.own[size_t(c)].emplace_back(random[size_t(c)].begin() + r * across * 2 * vmax,
                                          random[size_t(c)].begin() + r * across * 2 * vmax + across * per);
    }
    return y;
}

Pixel Convert(int mode, int variant, int precision, int hv, int32_t luma, int32_t cb, int32_t cr)
{
    int64_t scale = 1, bias = 1 << (precision - 1), offset = 0;
    if (mode == 11) {
        scale = 4;
        bias -= 1 + ((hv - 1) & 3);
    } else if (mode == 12) {
        scale = 4;
        offset = (2 * hv - 1) & 6;
    }
    const int64_t b = (cb - bias) * scale + offset;
    const int64_t r = (cr - bias) * scale + offset;
    auto clamp = [](int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767)); };
    if ((mode == 13 || mode == 15) && variant >= 2)
        return {clamp(luma + b), clamp(luma + (b * -3112) / 16384 - (r * 8192) / 16384), clamp(luma + r)};
    return {clamp(luma + (b * 29032) / 16384), clamp(luma + (b * -5638) / 16384 - (r * 11700) / 16384),
            clamp(luma + (r * 22970) / 16384)};
}

TEST(QanBHJLossLessDecoderImage, YCbCrFormulaValues)
{
    struct Case {
        const char* name;
        int mode;
        int variant;
        int precision;
        int vmax;
        int32_t luma, cb, cr;
        Pixel expected;
    } cases[] = {
        {"direct, neutral chroma", 15, 2, 12, 1, 1000, 2048, 2048, {1000, 1000, 1000}},
        {"direct, blue chroma", 15, 2, 12, 1, 1000, 2148, 2048, {1100, 982, 1000}},
        {"standard, blue chroma", 15, 1, 12, 1, 1000, 2148, 2048, {1177, 966, 1000}},
        {"mode 7 stays standard", 7, 2, 12, 1, 1000, 2148, 2048, {1177, 966, 1000}},
        // 2x1: 2^(P-1) - 2 off, times 4.
        {"mode 11 bias", 11, 1, 12, 1, 1000, 2071, 2046, {1177, 966, 1000}},
        // 2x2: 2^(P-1) off, times 4, plus 6.
        {"mode 12 offset", 12, 1, 12, 2, 1000, 2071, 2048, {1173, 963, 1008}},
        {"clamped", 11, 1, 16, 1, 1000, 65535, 0, {32767, 32767, -32768}},
    };
    for (const Case& t : cases) {
        // One MCU row of two MCUs, the second holding the case's chroma.
        Frame f;
        f.components = 3;
        f.precision = t.precision;
        f.width = 4;
        f.height = t.vmax;
        f.h[0] = 2;
        f.v[0] = t.vmax;
        const int luma = 4 * t.vmax;
        const std::vector<std::vector<std::vector<int32_t>>> own = {
            {std::vector<int32_t>(size_t(luma), t.luma)},
            {{1 << (t.precision - 1), t.cb}},
            {{1 << (t.precision - 1), t.cr}},
        };
        Source source(lltest::EncodeOwnSamples(f, own, false));
        QanBHJLossLessDecoder decoder;
        ASSERT_TRUE(decoder.OpenMode(source.get(), t.mode, 1, t.variant)) << t.name;
        decoder.m_SliceCount = 1;
        decoder.m_SliceWidth = 12;
        tccbtest::Store store(kBlockBytes);
        QanZTccb* target = store.m_pSection->CreateTccb(QanZTccb::kPixelBytesBGR48, nullptr, 0);
        ASSERT_TRUE(decoder.DecodeImage(target, nullptr)) << t.name << " " << decoder.GetError();
        const auto image = ReadPixels(target, 4, t.vmax);
        const Pixel neutral = t.mode == 11 || t.mode == 12 ? image[0][0] : Pixel{int16_t(t.luma), int16_t(t.luma),
                                                                                  int16_t(t.luma)};
        EXPECT_EQ(image[0][0], neutral) << t.name;
        if (t.name == std::string("clamped")) {
            EXPECT_EQ(image[0][2].b, 32767);
            EXPECT_EQ(image[0][2].r, -32768);
            continue;
        }
        // The chroma of the second MCU covers its pixels in both rows.
        for (int y = 0; y < t.vmax; ++y) {
            EXPECT_EQ(image[size_t(y)][2], t.expected) << t.name;
            EXPECT_EQ(image[size_t(y)][3], t.expected) << t.name;
        }
    }
}

struct YCbCrCase {
    const char* name;
    int mode;
    int variant;
    int width;
    int height;
    int vmax;
    int sliceCount;
    int sliceWidth;
    QanZRect decodeRect;
    bool restartEachRow;
    int imageWidth;
    int imageHeight;
};

class YCbCrSlices : public ::testing::TestWithParam<YCbCrCase> {};

TEST_P(YCbCrSlices, UndoTheCut)
{
    const YCbCrCase& t = GetParam();
    YCbCrFrame y = MakeYCbCr(t.width, t.height, t.vmax, 14, uint32_t(t.width * 3 + t.vmax));
    const int hv = 2 * t.vmax;
    const int across = (t.width + 1) / 2;
    if (t.restartEachRow)
        y.frame.restartInterval = across;
    Source source(lltest::EncodeOwnSamples(y.frame, y.own, t.restartEachRow));
    QanBHJLossLessDecoder decoder;
    ASSERT_TRUE(decoder.OpenMode(source.get(), t.mode, 1, t.variant));
    decoder.m_SliceCount = t.sliceCount;
    decoder.m_SliceWidth = t.sliceWidth;
    decoder.m_DecodeRect = t.decodeRect;
    tccbtest::Store store(kBlockBytes);
    QanZTccb* target = store.m_pSection->CreateTccb(QanZTccb::kPixelBytesBGR48, nullptr, 0);
    ASSERT_TRUE(decoder.DecodeImage(target, nullptr)) << decoder.GetError();

    // The pixel of each slot of each MCU row, the first vmax x width slots.
    std::vector<Pixel> stream;
    for (size_t r = 0; r < y.own[0].size(); ++r)
        for (int i = 0; i < t.vmax * t.width; ++i)
            stream.push_back(Convert(t.mode, t.variant, 14, hv, y.own[0][r][size_t(i)],
                                     y.own[1][r][size_t(i / hv)], y.own[2][r][size_t(i / hv)]));
    // Slices: n - 1 of the slice width, the last to the right edge.
    const int n = std::max(t.sliceCount, 1);
    const int ws = t.mode == 13 ? t.height / n : (hv == 4 ? t.sliceWidth / 3 : (n <= 1 ? t.width : t.sliceWidth / 2));
    std::vector<int> widths;
    for (int k = 0; k + 1 < n; ++k)
        widths.push_back(ws);
    widths.push_back(n <= 1 ? ws : t.imageWidth - (n - 1) * ws);
    std::vector<std::vector<Pixel>> expected(size_t(t.imageHeight), std::vector<Pixel>(size_t(t.imageWidth)));
    size_t pos = 0;
    int left = 0;
    for (int w : widths) {
        for (int row = 0; row < t.imageHeight; row += t.vmax) {
            if (t.vmax == 1) {
                for (int x = 0; x < w; ++x)
                    expected[size_t(row)][size_t(left + x)] = stream[pos++];
            } else {
                // Groups of four slots: two pixels above, two below.
                for (int x = 0; x < w; x += 2) {
                    expected[size_t(row)][size_t(left + x)] = stream[pos++];
                    expected[size_t(row)][size_t(left + x + 1)] = stream[pos++];
                    expected[size_t(row + 1)][size_t(left + x)] = stream[pos++];
                    expected[size_t(row + 1)][size_t(left + x + 1)] = stream[pos++];
                }
            }
        }
        left += w;
    }
    QanZRect rect;
    target->GetImageRect(&rect);
    EXPECT_EQ(rect.right, t.imageWidth);
    EXPECT_EQ(rect.bottom, t.imageHeight);
    EXPECT_EQ(ReadPixels(target, t.imageWidth, t.imageHeight), expected);
}

const YCbCrCase kYCbCrCases[] = {
    {"Mode7TwoByOne", 7, 1, 12, 6, 1, 3, 8, {}, false, 12, 6},
    {"Mode15Direct", 15, 2, 12, 6, 1, 3, 8, {}, false, 12, 6},
    {"Mode11OddWidth", 11, 1, 11, 4, 1, 2, 8, {}, false, 11, 4},
    {"Mode12TwoByTwo", 12, 1, 12, 8, 2, 3, 12, {}, false, 12, 8},
    {"TwoByTwoRestarts", 12, 1, 12, 8, 2, 3, 12, {}, true, 12, 8},
    {"SingleSlice", 15, 1, 10, 3, 1, 1, 0, {}, false, 10, 3},
    // Rows straddle MCU rows: slices of 4 pixels, MCU rows of 6.
    {"RowsAcrossMcuRows", 7, 1, 6, 4, 1, 2, 8, {}, false, 6, 4},
    // Slices of the height's width and the width's height.
    {"Mode13Turned", 13, 2, 6, 8, 1, 2, 0, {}, false, 8, 6},
    // A decode rectangle narrower and lower than the frame: the rest of the
    // scan is not needed.
    {"DecodeRectangle", 7, 1, 12, 8, 1, 2, 8, {0, 0, 10, 5}, false, 10, 5},
};

INSTANTIATE_TEST_SUITE_P(Layouts, YCbCrSlices, ::testing::ValuesIn(kYCbCrCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(QanBHJLossLessDecoderImage, YCbCrLayoutsThatCannotBeDecoded)
{
    struct Case {
        const char* name;
        int hmax, vmax;
        int width;
        int sliceWidth;
        int pixelBytes;
    } cases[] = {
        {"target of two bytes per pixel", 2, 1, 8, 8, 2},
        {"no subsampling", 1, 1, 8, 8, 6},
        {"vertical subsampling only", 1, 2, 8, 8, 6},
        {"empty slices", 2, 1, 8, 1, 6},
        {"odd slice width of 2x2", 2, 2, 8, 9, 6},
    };
    for (const Case& t : cases) {
        Frame f;
        f.components = 3;
        f.width = t.width;
        f.height = 4;
        f.h[0] = t.hmax;
        f.v[0] = t.vmax;
        YCbCrFrame y = MakeYCbCr(t.width, 4, t.vmax, 14, 1);
        y.frame = f;
        // Sample counts fit 2xV luma samples per MCU; other samplings only
        // need a stream that opens.
        Source source(t.hmax == 2 ? lltest::EncodeOwnSamples(y.frame, y.own, false)
                                  : lltest::EncodeFrame(f, lltest::RandomPlanes(3, t.width, 4, 16, 2)));
        QanBHJLossLessDecoder decoder;
        ASSERT_TRUE(decoder.OpenMode(source.get(), 7, 1, -1)) << t.name;
        decoder.m_SliceCount = 2;
        decoder.m_SliceWidth = t.sliceWidth;
        tccbtest::Store store(kBlockBytes);
        QanZTccb* target = store.m_pSection->CreateTccb(t.pixelBytes, nullptr, 0);
        EXPECT_FALSE(decoder.DecodeImage(target, nullptr)) << t.name;
        QanZRect rect;
        target->GetImageRect(&rect);
        EXPECT_TRUE(rect.IsEmpty()) << t.name;
    }
}

} // namespace
