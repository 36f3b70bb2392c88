#include "cam3/qanbh/lossless/QanBHJLossLessDecoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZResultCodes.h"
#include "tests/cam3/qanbh/lossless/LosslessTestEncoder.h"
#include "tests/cam3/qanbh/lossless/LosslessTestSupport.h"
#include "tests/support/TestData.h"
#include "tests/support/ToolOracle.h"

using lltest::Frame;
using lltest::Source;

namespace {

using Planes = std::vector<std::vector<uint16_t>>;

// The output lines a mode makes of the frame's samples (low 16 bits of the
// sample shifted by the point transform).
std::vector<std::vector<uint16_t>> ExpectedLines(int mode, const Frame& f, const Planes& p, bool greyToRGB)
{
    const int W = f.width;
    const int shift = mode == 3 || mode == 0 ? f.pointTransform : 0;
    auto at = [&](int c, int y, int x) {
        return static_cast<uint16_t>(p[size_t(c)][size_t(y) * W + x] << shift);
    };
    std::vector<std::vector<uint16_t>> lines;
    for (int y = 0; y < f.height; ++y) {
        if (mode == 0) {
            for (int half = 0; half < 2; ++half) {
                std::vector<uint16_t> line;
                for (int k = 0; k < W; ++k)
                    line.push_back(at(k & 1, y, half * (W / 2) + k / 2));
                lines.push_back(line);
            }
            continue;
        }
        std::vector<uint16_t> line;
        for (int x = 0; x < W; ++x) {
            if (mode == 3 && f.components == 2 && greyToRGB) {
                for (int c = 0; c < 2; ++c)
                    line.insert(line.end(), 3, at(c, y, x));
            } else {
                for (int c = 0; c < f.components; ++c)
                    line.push_back(at(c, y, x));
            }
        }
        lines.push_back(line);
    }
    return lines;
}

struct RoundTripCase {
    const char* name;
    int mode;
    int components;
    int predictor;
    int precision;
    int pointTransform;
    int width;
    int height;
    int restartInterval;
    bool longTable;
    bool greyToRGB;
};

class LosslessRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(LosslessRoundTrip, DecodesEveryLineOfTheEncodedFrame)
{
    const RoundTripCase& t = GetParam();
    Frame f;
    f.precision = t.precision;
    f.components = t.components;
    f.predictor = t.predictor;
    f.pointTransform = t.pointTransform;
    f.width = t.width;
    f.height = t.height;
    f.restartInterval = t.restartInterval;
    if (t.longTable)
        f.tables = {lltest::LongTable()};
    const Planes planes = lltest::RandomPlanes(t.components, t.width, t.height, t.precision - t.pointTransform,
                                               static_cast<uint32_t>(t.width * 31 + t.predictor));
    Source source(lltest::EncodeFrame(f, planes));
    QanBHJLossLessDecoder decoder;
    decoder.m_bGreyToRGB = t.greyToRGB;
    ASSERT_TRUE(decoder.OpenMode(source.get(), t.mode, 1, -1));
    const auto expected = ExpectedLines(t.mode, f, planes, t.greyToRGB);
    const int width = static_cast<int>(expected[0].size());
    int32_t w = 0, h = 0, precision = 0, count = 0;
    ASSERT_TRUE(decoder.GetOutputSize(&w, &h, &precision, &count));
    EXPECT_EQ(precision, t.precision);
    EXPECT_EQ(count, t.components);
    // Mode 3 gives the width in MCUs for colour and none for grey.
    const int32_t expectedWidth = t.mode != 3 ? width : (t.components == 1 ? -1 : (t.components == 3 ? t.width : 2 * t.width));
    EXPECT_EQ(w, expectedWidth);
    EXPECT_EQ(h, static_cast<int32_t>(expected.size()));
    // Mode 3 counts MCUs, the other modes output samples.
    const int count3 = t.mode == 3 ? t.width : width;
    for (size_t i = 0; i < expected.size(); ++i) {
        std::vector<uint16_t> line(static_cast<size_t>(width), 0xDEAD);
        ASSERT_TRUE(decoder.DecodeLine(line.data(), 0, count3)) << "line " << i << " error " << decoder.GetError();
        ASSERT_EQ(line, expected[i]) << "line " << i;
    }
    EXPECT_FALSE(decoder.DecodeLine(nullptr, 0, 0)) << "no rows left";
    EXPECT_EQ(decoder.GetError(), 0);
}

const RoundTripCase kRoundTrips[] = {
    {"Grey12Predictor1", 3, 1, 1, 12, 0, 17, 9, 0, false, false},
    {"Grey16Predictor2", 3, 1, 2, 16, 0, 16, 8, 0, false, false},
    {"Grey14Predictor3", 3, 1, 3, 14, 0, 13, 7, 0, false, false},
    {"Grey16Predictor4", 3, 1, 4, 16, 0, 21, 6, 0, true, false},
    {"Grey10Predictor5", 3, 1, 5, 10, 0, 9, 9, 0, false, false},
    {"Grey16Predictor6", 3, 1, 6, 16, 0, 12, 5, 0, false, false},
    {"Grey15Predictor7", 3, 1, 7, 15, 0, 11, 8, 0, false, false},
    {"Grey12PointTransform2", 3, 1, 4, 12, 2, 10, 6, 0, false, false},
    {"Colour16Predictor6", 3, 3, 6, 16, 0, 10, 7, 0, false, false},
    {"GreyPairsToRGB", 3, 2, 1, 14, 0, 8, 5, 0, false, true},
    {"GreyPairsPlain", 3, 2, 5, 14, 0, 8, 5, 0, false, false},
    {"RestartEveryRow", 3, 1, 4, 16, 0, 12, 6, 12, false, false},
    {"RestartInsideRows", 3, 3, 7, 12, 0, 7, 6, 5, false, false},
    {"RestartEveryMcu", 3, 1, 2, 12, 1, 4, 4, 1, false, false},
    {"RestartsPastEight", 3, 1, 1, 12, 0, 3, 12, 3, false, false},
    {"TwoLinesPerRow", 0, 2, 1, 12, 0, 6, 5, 0, false, false},
    {"TwoLinesPerRowOddWidth", 0, 2, 3, 12, 0, 7, 4, 0, false, false},
    {"TwoLinesPerRowRestarts", 0, 2, 1, 12, 0, 6, 6, 6, false, false},
    {"TwoLinesPerRowPointTransform", 0, 2, 6, 14, 2, 8, 4, 0, false, false},
    {"Interleaved16", 1, 2, 1, 16, 0, 20, 6, 0, true, false},
    {"InterleavedFour", 1, 4, 1, 14, 0, 9, 5, 0, false, false},
    {"InterleavedRestarts", 1, 2, 1, 12, 0, 10, 6, 20, false, false},
    {"InterleavedPointTransform", 1, 2, 1, 12, 2, 10, 3, 0, false, false},
};

INSTANTIATE_TEST_SUITE_P(Modes, LosslessRoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const auto& info) { return std::string(info.param.name); });

// Position of Ss in the scan header.
size_t ScanPredictorOffset(const std::vector<uint8_t>& jpeg)
{
    for (size_t i = 0; i + 1 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA)
            return i + 4 + 1 + 2 * jpeg[i + 4];
    }
    return 0;
}

TEST(QanBHJLossLessDecoder, InterleavedModesPredictFromTheLeftWhateverTheScanSays)
{
    Frame f;
    f.width = 12;
    f.height = 6;
    f.precision = 14;
    const Planes planes = lltest::RandomPlanes(2, f.width, f.height, 14, 7);
    std::vector<uint8_t> jpeg = lltest::EncodeFrame(f, planes);
    jpeg[ScanPredictorOffset(jpeg)] = 7;
    Source source(jpeg);
    QanBHJLossLessDecoder decoder;
    ASSERT_TRUE(decoder.OpenMode(source.get(), 1, 1, -1));
    EXPECT_EQ(lltest::ReadLines(decoder, f.height, 2 * f.width), ExpectedLines(1, f, planes, false));
}

TEST(QanBHJLossLessDecoder, RelativeSelectorsOfModeSix)
{
    Frame f;
    f.width = 8;
    f.height = 4;
    f.ids[0] = 0;
    f.ids[1] = 1;
    // Selectors 5 and 6 name components 0 and 1 only when counted from the first.
    f.selectorBase = 5;
    const Planes planes = lltest::RandomPlanes(2, f.width, f.height, 16, 3);
    const std::vector<uint8_t> jpeg = lltest::EncodeFrame(f, planes);
    {
        Source source(jpeg);
        QanBHJLossLessDecoder decoder;
        ASSERT_TRUE(decoder.OpenMode(source.get(), 6, 1, -1));
        EXPECT_EQ(lltest::ReadLines(decoder, f.height, 16), ExpectedLines(1, f, planes, false));
    }
    // Counted as they stand they name no component: the scan is lost and the
    // marker loop ends at EOI, with nothing to decode.
    Source source(jpeg);
    QanBHJLossLessDecoder decoder;
    ASSERT_TRUE(decoder.OpenMode(source.get(), 1, 1, -1));
    EXPECT_FALSE(decoder.DecodeLine(nullptr, 0, 16));
}

TEST(QanBHJLossLessDecoder, OutputWindowsOfTheModes)
{
    Frame f;
    f.width = 6;
    f.height = 2;
    f.precision = 12;
    const Planes planes = lltest::RandomPlanes(2, f.width, f.height, 12, 11);
    const std::vector<uint8_t> jpeg = lltest::EncodeFrame(f, planes);
    auto c = [&](int comp, int y, int x) { return planes[size_t(comp)][size_t(y) * 6 + x]; };
    {
        // Mode 0, X = 6: an odd start begins with a component-1 sample.
        Source source(jpeg);
        QanBHJLossLessDecoder decoder;
        ASSERT_TRUE(decoder.OpenMode(source.get(), 0, 1, -1));
        uint16_t out[3] = {};
        ASSERT_TRUE(decoder.DecodeLine(out, 1, 3));
        EXPECT_EQ(std::vector<uint16_t>(out, out + 3), (std::vector<uint16_t>{c(1, 0, 0), c(0, 0, 1), c(1, 0, 1)}));
        // The second half of the row: negative count to the end.
        uint16_t rest[6] = {};
        ASSERT_TRUE(decoder.DecodeLine(rest, 2, -1));
        EXPECT_EQ(std::vector<uint16_t>(rest, rest + 4), (std::vector<uint16_t>{c(0, 0, 4), c(1, 0, 4), c(0, 0, 5), c(1, 0, 5)}));
    }
    {
        // Mode 1: a negative count decodes and writes nothing; a null
        // destination skips a line.
        Source source(jpeg);
        QanBHJLossLessDecoder decoder;
        ASSERT_TRUE(decoder.OpenMode(source.get(), 1, 1, -1));
        uint16_t out[2] = {7, 7};
        ASSERT_TRUE(decoder.DecodeLine(out, 0, -5));
        EXPECT_EQ(out[0], 7);
        ASSERT_TRUE(decoder.DecodeLine(out, 11, 1));
        EXPECT_EQ(out[0], c(1, 1, 5));
    }
}

TEST(QanBHJLossLessDecoder, RequestsOutsideTheLineAreRefused)
{
    Frame f;
    f.width = 6;
    f.height = 4;
    const Planes planes = lltest::RandomPlanes(2, f.width, f.height, 16, 5);
    const std::vector<uint8_t> jpeg = lltest::EncodeFrame(f, planes);
    struct Case {
        int mode;
        int start;
        int count;
    } cases[] = {{0, 0, 7}, {0, -1, 2}, {0, 5, 2}, {1, 0, 13}, {1, 12, 1}, {3, 0, 7}, {3, 7, -1}};
    for (const Case& t : cases) {
        Source source(jpeg);
        QanBHJLossLessDecoder decoder;
        ASSERT_TRUE(decoder.OpenMode(source.get(), t.mode, 1, -1));
        std::vector<uint16_t> line(64, 0xAAAA);
        EXPECT_FALSE(decoder.DecodeLine(line.data(), t.start, t.count)) << t.mode << " " << t.start << " " << t.count;
        EXPECT_EQ(decoder.GetError(), kJpegErrFrame);
        EXPECT_EQ(line, std::vector<uint16_t>(64, 0xAAAA));
        // Without a destination nothing can overrun.
        Source again(jpeg);
        QanBHJLossLessDecoder other;
        ASSERT_TRUE(other.OpenMode(again.get(), t.mode, 1, -1));
        EXPECT_TRUE(other.DecodeLine(nullptr, t.start, t.count));
    }
}

TEST(QanBHJLossLessDecoder, CategorySixteenFollowsTheSixteenBitFlag)
{
    // Sample 32768 + 2^15 from the first prediction 32768 is a difference of
    // 32768 (category 16).
    Frame f;
    f.width = 3;
    f.height = 2;
    f.components = 1;
    Planes planes = {{0, 0, 0, 0, 0, 0}};
    for (bool sixteen : {false, true}) {
        f.sixteenBitDiff = sixteen;
        Source source(lltest::EncodeFrame(f, planes));
        QanBHJLossLessDecoder decoder;
        decoder.SetSixteenBitDiff(sixteen);
        ASSERT_TRUE(decoder.OpenMode(source.get(), 3, 1, -1));
        EXPECT_EQ(lltest::ReadLines(decoder, 2, 3), (std::vector<std::vector<uint16_t>>{{0, 0, 0}, {0, 0, 0}}));
        EXPECT_EQ(decoder.GetError(), 0);
    }
}

struct HeaderCase {
    const char* name;
    std::vector<uint8_t> bytes;
    int mode;
    bool opens;
    int32_t state;
};

std::vector<uint8_t> Lossless(int components, int width = 4, int height = 2)
{
    Frame f;
    f.components = components;
    f.width = width;
    f.height = height;
    return lltest::EncodeFrame(f, lltest::RandomPlanes(components, width, height, 16, 1));
}

// The stream with its frame marker byte replaced.
std::vector<uint8_t> WithFrameMarker(std::vector<uint8_t> jpeg, uint8_t marker)
{
    for (size_t i = 0; i + 1 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC3) {
            jpeg[i + 1] = marker;
            break;
        }
    }
    return jpeg;
}

std::vector<uint8_t> HeaderOnly(bool twoFrames, bool withScan)
{
    Frame f;
    f.width = 4;
    f.height = 2;
    std::vector<uint8_t> h = lltest::Headers(f);
    // Headers end with the scan header.
    size_t sos = 0;
    for (size_t i = 0; i + 1 < h.size(); ++i)
        if (h[i] == 0xFF && h[i + 1] == 0xDA)
            sos = i;
    std::vector<uint8_t> out(h.begin(), h.begin() + static_cast<long>(sos));
    if (twoFrames) {
        std::vector<uint8_t> sof = lltest::Segment(0xC3, {16, 0, 2, 0, 4, 2, 1, 0x11, 0, 2, 0x11, 0});
        out.insert(out.end(), sof.begin(), sof.end());
    }
    if (withScan)
        out.insert(out.end(), h.begin() + static_cast<long>(sos), h.end());
    out.push_back(0xFF);
    out.push_back(0xD9);
    return out;
}

TEST(QanBHJLossLessDecoder, HeaderOutcomes)
{
    const HeaderCase cases[] = {
        {"baseline", testsupport::TiffBuilder::Jpeg({}), 3, false, QanBHJPEGDecoder::kStateDecoding},
        {"progressive", WithFrameMarker(Lossless(1), 0xC2), 3, false, QanBHJPEGDecoder::kStateDecoding},
        {"extended", WithFrameMarker(Lossless(1), 0xC1), 3, false, QanBHJPEGDecoder::kStateFailed},
        {"arithmetic", WithFrameMarker(Lossless(1), 0xC9), 3, false, QanBHJPEGDecoder::kStateFailed},
        {"hierarchical", WithFrameMarker(Lossless(1), 0xC7), 3, false, QanBHJPEGDecoder::kStateFailed},
        {"end before the scan", HeaderOnly(false, false), 1, true, QanBHJPEGDecoder::kStateComplete},
        {"no frame header", {0xFF, 0xD8, 0xFF, 0xD9}, 1, false, QanBHJPEGDecoder::kStateComplete},
        {"no frame header, no mode", {0xFF, 0xD8, 0xFF, 0xD9}, -1, true, QanBHJPEGDecoder::kStateComplete},
        {"second frame header", HeaderOnly(true, true), 1, false, QanBHJPEGDecoder::kStateDecoding},
        {"no start of image", {0x00, 0x01, 0x02}, 1, false, QanBHJPEGDecoder::kStateFailed},
        {"wrong component count", Lossless(3), 1, false, QanBHJPEGDecoder::kStateDecoding},
        {"three components in a YCbCr mode", Lossless(3), 7, true, QanBHJPEGDecoder::kStateDecoding},
        {"unknown mode", Lossless(2), 18, false, QanBHJPEGDecoder::kStateDecoding},
    };
    for (const HeaderCase& t : cases) {
        Source source(t.bytes);
        QanBHJLossLessDecoder decoder;
        EXPECT_EQ(decoder.OpenMode(source.get(), t.mode, 1, -1), t.opens) << t.name;
        EXPECT_EQ(decoder.GetState(), t.state) << t.name;
        EXPECT_EQ(decoder.IsOpen(), t.opens) << t.name;
    }
}

TEST(QanBHJLossLessDecoder, EndBeforeTheScanLeavesNothingToDecode)
{
    Source source(HeaderOnly(false, false));
    QanBHJLossLessDecoder decoder;
    ASSERT_TRUE(decoder.OpenMode(source.get(), 1, 1, -1));
    uint16_t line[8];
    EXPECT_FALSE(decoder.DecodeLine(line, 0, 8));
    EXPECT_EQ(decoder.GetBufferedCount(true), -1);
    EXPECT_EQ(decoder.GetError(), 0);
}

TEST(QanBHJLossLessDecoder, OpensOnlyOnceAndReopensAfterClose)
{
    const std::vector<uint8_t> jpeg = Lossless(2);
    Source source(jpeg);
    QanBHJLossLessDecoder decoder;
    ASSERT_TRUE(decoder.OpenMode(source.get(), 1, 1, -1));
    Source other(jpeg);
    EXPECT_FALSE(decoder.OpenMode(other.get(), 1, 1, -1));
    EXPECT_FALSE(decoder.Open(other.get(), 1));
    EXPECT_FALSE(decoder.OpenRawMode5(other.get(), 4 | (uint64_t{2} << 32)));
    EXPECT_TRUE(decoder.Close());
    EXPECT_FALSE(decoder.DecodeLine(nullptr, 0, 0));
    EXPECT_TRUE(decoder.OpenMode(other.get(), 1, 1, -1));
    EXPECT_TRUE(decoder.DecodeLine(nullptr, 0, 0));
}

TEST(QanBHJLossLessDecoder, OutputSizesOfTheModes)
{
    struct Case {
        int mode;
        int components;
        int32_t width;
        int32_t height;
    } cases[] = {
        {0, 2, 6, 10}, {1, 2, 12, 5}, {1, 4, 24, 5}, {2, 2, 12, 5}, {3, 1, -1, 5}, {3, 2, 12, 5},
        {3, 3, 6, 5},  {4, 4, 24, 5}, {9, 2, 12, 5}, {7, 3, 6, 5},  {13, 3, 6, 5}, {6, 2, 12, 5},
    };
    for (const Case& t : cases) {
        Source source(Lossless(t.components, 6, 5));
        QanBHJLossLessDecoder decoder;
        ASSERT_TRUE(decoder.OpenMode(source.get(), t.mode, 1, -1)) << t.mode;
        int32_t w = 0, h = 0;
        EXPECT_TRUE(decoder.GetOutputSize(&w, &h));
        EXPECT_EQ(w, t.width) << t.mode << "/" << t.components;
        EXPECT_EQ(h, t.height) << t.mode << "/" << t.components;
    }
}

TEST(QanBHJLossLessDecoder, BufferedCountFindsTheEndOfTheCompressedData)
{
    Frame f;
    f.width = 40;
    f.height = 30;
    std::vector<uint8_t> bytes = lltest::EncodeFrame(f, lltest::RandomPlanes(2, f.width, f.height, 16, 2));
    const size_t length = bytes.size();
    bytes.resize(length + 20000, 0x5A);
    Source source(bytes);
    QanBHJLossLessDecoder decoder;
    ASSERT_TRUE(decoder.OpenMode(source.get(), 1, 1, -1));
    ASSERT_EQ(lltest::ReadLines(decoder, f.height, 2 * f.width).size(), size_t(f.height));
    // The caller's rule: the storage position minus what was read ahead.
    EXPECT_EQ(source.storage->GetPos() - decoder.GetBufferedCount(false), static_cast<int32_t>(length));
}

TEST(QanBHJLossLessDecoder, TruncatedStreamsFailAtTheMcuAfterTheEnd)
{
    Frame f;
    f.width = 64;
    f.height = 16;
    f.components = 1;
    f.withEOI = false;
    const Planes planes = lltest::RandomPlanes(1, f.width, f.height, 16, 9);
    const std::vector<uint8_t> whole = lltest::EncodeFrame(f, planes);
    const size_t headers = lltest::Headers(f).size();
    // Every cut takes at least one byte of coded bits away.
    for (size_t cut = headers; cut + 4 <= whole.size(); cut += 37) {
        Source source(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(cut)));
        QanBHJLossLessDecoder decoder;
        ASSERT_TRUE(decoder.OpenMode(source.get(), 3, 1, -1));
        int good = 0;
        std::vector<uint16_t> line(64);
        while (decoder.DecodeLine(line.data(), 0, 64)) {
            const std::vector<uint16_t> expected(planes[0].begin() + good * 64, planes[0].begin() + good * 64 + 64);
            // Rows before the end decode exactly.
            if (static_cast<size_t>((good + 1) * 64 * 2) < cut - headers) {
                EXPECT_EQ(line, expected) << "cut " << cut << " row " << good;
            }
            ++good;
        }
        EXPECT_LT(good, f.height) << "cut " << cut;
        EXPECT_EQ(decoder.GetError(), kErrStorageEndOfData) << "cut " << cut;
    }
}

// Whether every output mode reports the stream as broken: the open fails, fewer
// lines come than the intact stream gives, or the decoder ends with an error.
bool EveryModeReportsAnError(const std::vector<uint8_t>& bytes, const std::vector<int>& intactLines)
{
    const int modes[] = {0, 1, 3};
    for (size_t m = 0; m < 3; ++m) {
        Source source(bytes);
        QanBHJLossLessDecoder decoder;
        if (!decoder.OpenMode(source.get(), modes[m], 1, -1))
            continue;
        std::vector<uint16_t> line(4 * 256);
        int lines = 0;
        while (lines <= intactLines[m] && decoder.DecodeLine(line.data(), 0, -1))
            ++lines;
        if (lines >= intactLines[m] && decoder.GetError() == 0)
            return false;
    }
    return true;
}

TEST(QanBHJLossLessDecoder, CorruptStreamsFailCleanly)
{
    Frame f;
    f.width = 24;
    f.height = 12;
    f.restartInterval = 24;
    const std::vector<uint8_t> whole = lltest::EncodeFrame(f, lltest::RandomPlanes(2, f.width, f.height, 16, 4));
    const std::vector<int> intactLines = {2 * f.height, f.height, f.height};
    ASSERT_FALSE(EveryModeReportsAnError(whole, intactLines));
    const size_t headers = lltest::Headers(f).size();
    auto find = [&](uint8_t marker, size_t from) {
        for (size_t i = from; i + 1 < whole.size(); ++i) {
            if (whole[i] == 0xFF && whole[i + 1] == marker)
                return i;
        }
        return size_t{0};
    };
    const size_t sof = find(0xC3, 2);
    const size_t sos = find(0xDA, 2);
    const size_t dht = find(0xC4, 2);
    const size_t restart = find(0xD2, headers);
    ASSERT_TRUE(sof && sos && dht && restart);
    const size_t predictor = sos + 5 + 2 * 2;

    // Damage that no good stream shows: every mode reports it.
    struct Damage {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> apply;
    } damages[] = {
        {"precision 0", [&](auto& b) { b[sof + 4] = 0; }},
        {"precision 17", [&](auto& b) { b[sof + 4] = 17; }},
        {"no rows", [&](auto& b) { b[sof + 5] = b[sof + 6] = 0; }},
        {"no columns", [&](auto& b) { b[sof + 7] = b[sof + 8] = 0; }},
        {"no components", [&](auto& b) { b[sof + 9] = 0; }},
        {"sampling factors 0", [&](auto& b) { b[sof + 11] = 0; }},
        {"scan of an unknown component", [&](auto& b) { b[sos + 5] = 9; }},
        {"scan with an undefined table", [&](auto& b) { b[sos + 6] = 0x30; }},
        {"predictor 0", [&](auto& b) { b[predictor] = 0; }},
        {"predictor 8", [&](auto& b) { b[predictor] = 8; }},
        {"point transform of the whole precision", [&](auto& b) { b[predictor + 2] = 16; }},
        {"Huffman counts beyond the segment", [&](auto& b) { b[dht + 5] = 0xFF; }},
        {"no start of image", [&](auto& b) { b[0] = 0; }},
        {"restart marker missing", [&](auto& b) { b.erase(b.begin() + restart, b.begin() + restart + 2); }},
        // A restart marker out of turn keeps the count going (the rows after
        // it may be shifted): taken, as the restart rules have it.
        {"invalid Huffman codes",
         [&](auto& b) {
             for (size_t i = headers + 10; i < headers + 40; i += 2) {
                 b[i] = 0xFF;
                 b[i + 1] = 0x00;
             }
         }},
        {"end of image inside the data", [&](auto& b) { b[headers + 21] = 0xD9, b[headers + 20] = 0xFF; }},
        {"table segment inside the data", [&](auto& b) { b[headers + 21] = 0xC4, b[headers + 20] = 0xFF; }},
    };
    for (const Damage& d : damages) {
        std::vector<uint8_t> bytes = whole;
        d.apply(bytes);
        EXPECT_TRUE(EveryModeReportsAnError(bytes, intactLines)) << d.name;
    }

    // A stream cut before its end lacks data.
    std::mt19937 random(77);
    for (int trial = 0; trial < 100; ++trial) {
        const size_t cut = 2 + random() % (whole.size() - 4);
        const std::vector<uint8_t> bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_TRUE(EveryModeReportsAnError(bytes, intactLines)) << "cut at " << cut;
    }

    // Bytes changed at random need not break the stream (the coded differences
    // carry no check), but the decoder may only ever fail with a code.
    for (int trial = 0; trial < 400; ++trial) {
        std::vector<uint8_t> bytes = whole;
        const int flips = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < flips; ++i)
            bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
        EveryModeReportsAnError(bytes, intactLines);
    }
}

TEST(QanBHJLossLessDecoder, DataEndingBeforeTheFrameStopsAtTheMarker)
{
    // A frame of 60000 x 60000 whose coded data ends after a few samples: the
    // decode stops at the marker instead of reading zero bits for the rest.
    Frame f;
    f.width = 60000;
    f.height = 60000;
    f.components = 1;
    f.restartInterval = 0;
    std::vector<uint8_t> bytes = lltest::Headers(f);
    lltest::BitWriter w(true);
    for (int i = 0; i < 40; ++i)
        lltest::PutDifference(w, f.tables[0], i % 3);
    const std::vector<uint8_t> data = w.Finish();
    bytes.insert(bytes.end(), data.begin(), data.end());
    for (uint8_t marker : {0xD9, 0xD3}) {
        std::vector<uint8_t> stream = bytes;
        stream.push_back(0xFF);
        stream.push_back(marker);
        stream.resize(stream.size() + 100, 0x77);
        Source source(stream);
        QanBHJLossLessDecoder decoder;
        ASSERT_TRUE(decoder.OpenMode(source.get(), 3, 1, -1));
        EXPECT_FALSE(decoder.DecodeLine(nullptr, 0, -1));
        EXPECT_EQ(decoder.GetError(), marker);
        EXPECT_FALSE(decoder.DecodeLine(nullptr, 0, -1));
    }
}

TEST(QanBHJLossLessDecoder, RestartMarkersMissingOrOutOfOrder)
{
    Frame f;
    f.width = 8;
    f.height = 4;
    f.components = 1;
    f.restartInterval = 8;
    const Planes planes = lltest::RandomPlanes(1, f.width, f.height, 16, 12);
    const std::vector<uint8_t> jpeg = lltest::EncodeFrame(f, planes);
    std::vector<size_t> markers;
    for (size_t i = lltest::Headers(f).size(); i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] >= 0xD0 && jpeg[i + 1] <= 0xD7)
            markers.push_back(i);
    ASSERT_EQ(markers.size(), 3u);
    {
        // RST2 where RST1 belongs: the rows still decode, the count goes on.
        std::vector<uint8_t> bytes = jpeg;
        bytes[markers[1] + 1] = 0xD2;
        Source source(bytes);
        QanBHJLossLessDecoder decoder;
        ASSERT_TRUE(decoder.OpenMode(source.get(), 3, 1, -1));
        const auto lines = lltest::ReadLines(decoder, 4, 8);
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[3], std::vector<uint16_t>(planes[0].begin() + 24, planes[0].end()));
    }
    {
        // Another marker where a restart belongs fails the row.
        std::vector<uint8_t> bytes = jpeg;
        bytes[markers[1] + 1] = 0xC4;
        Source source(bytes);
        QanBHJLossLessDecoder decoder;
        ASSERT_TRUE(decoder.OpenMode(source.get(), 3, 1, -1));
        EXPECT_TRUE(decoder.DecodeLine(nullptr, 0, 8));
        EXPECT_FALSE(decoder.DecodeLine(nullptr, 0, 8));
    }
    {
        // In the interleaved modes a failed restart sets the error code -1.
        Frame g = f;
        g.components = 2;
        std::vector<uint8_t> bytes = lltest::EncodeFrame(g, lltest::RandomPlanes(2, 8, 4, 16, 3));
        for (size_t i = lltest::Headers(g).size(); i + 1 < bytes.size(); ++i)
            if (bytes[i] == 0xFF && bytes[i + 1] == 0xD1)
                bytes[i + 1] = 0xC4;
        Source source(bytes);
        QanBHJLossLessDecoder decoder;
        ASSERT_TRUE(decoder.OpenMode(source.get(), 1, 1, -1));
        EXPECT_TRUE(decoder.DecodeLine(nullptr, 0, 16));
        EXPECT_FALSE(decoder.DecodeLine(nullptr, 0, 16));
        EXPECT_EQ(decoder.GetError(), -1);
    }
}

// --- dcraw as the oracle --------------------------------------------------------------

struct DcrawCase {
    const char* name;
    int components;
    int predictor;
    int precision;
    int restartInterval;
};

class LosslessAgainstDcraw : public ::testing::TestWithParam<DcrawCase> {};

TEST_P(LosslessAgainstDcraw, RawValuesOfASyntheticDng)
{
    QAN_REQUIRE_TOOL("dcraw");
    const DcrawCase& t = GetParam();
    // A CFA image of width 2X from X two-component MCUs, or one component of
    // full width; linear raw from three components.
    Frame f;
    f.components = t.components;
    f.predictor = t.predictor;
    f.precision = t.precision;
    f.restartInterval = t.restartInterval;
    f.width = t.components == 2 ? 48 : 96;
    f.height = 40;
    const Planes planes = lltest::RandomPlanes(t.components, f.width, f.height, t.precision, 21);
    const std::vector<uint8_t> jpeg = lltest::EncodeFrame(f, planes);
    const int imageWidth = t.components == 2 ? 2 * f.width : f.width;
    testsupport::TempFolder folder;
    const std::string path = (folder.Path() / "synthetic.dng").string();
    ASSERT_TRUE(testsupport::WriteWholeFile(path, lltest::WrapInDng(jpeg, imageWidth, f.height,
                                                                    t.components == 3 ? 3 : 1)));
    const testsupport::ToolResult r = testsupport::RunTool("dcraw -D -4 -c " + testsupport::ShellQuote(path));
    ASSERT_TRUE(r.ran && r.exitCode == 0);
    int w = 0, h = 0, channels = 0;
    const std::vector<uint16_t> oracle = lltest::ParsePnm(r.output, &w, &h, &channels);
    ASSERT_EQ(w, imageWidth);
    ASSERT_EQ(h, f.height);
    ASSERT_EQ(channels, t.components == 3 ? 3 : 1);

    Source source(jpeg);
    QanBHJLossLessDecoder decoder;
    ASSERT_TRUE(decoder.OpenMode(source.get(), t.components == 2 ? 1 : 3, 1, -1));
    const int samples = imageWidth * channels;
    for (int y = 0; y < f.height; ++y) {
        std::vector<uint16_t> line(static_cast<size_t>(samples));
        ASSERT_TRUE(decoder.DecodeLine(line.data(), 0, t.components == 2 ? samples : f.width));
        const std::vector<uint16_t> expected(oracle.begin() + y * samples, oracle.begin() + (y + 1) * samples);
        ASSERT_EQ(line, expected) << "row " << y;
    }
}

const DcrawCase kDcrawCases[] = {
    {"Cfa16", 2, 1, 16, 0},
    {"Cfa12Restarts", 2, 1, 12, 48},
    {"Cfa14", 2, 1, 14, 0},
    {"Grey16Predictor1", 1, 1, 16, 0},
    {"Grey16Predictor2", 1, 2, 16, 0},
    {"Grey16Predictor3", 1, 3, 16, 0},
    {"Grey16Predictor4", 1, 4, 16, 0},
    {"Grey16Predictor5", 1, 5, 16, 0},
    {"Grey16Predictor6", 1, 6, 16, 0},
    {"Grey16Predictor7", 1, 7, 16, 0},
    {"LinearRaw", 3, 6, 16, 0},
};

INSTANTIATE_TEST_SUITE_P(Dng, LosslessAgainstDcraw, ::testing::ValuesIn(kDcrawCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
