// The transcoder: output geometry, the keyed scramble and its undoing, the
// segment rules, restart intervals and damaged input.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "cam3/qanbh/jpeg/QanBHJpegTools.h"
#include "cam3/qanbh/jpeg/QanBHJpegXferStorage.h"
#include "cam3/qanbh/jpeg/QanBHXferTable.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
#include "tests/cam3/qanbh/jpeg/JpegTestSupport.h"
#include "tests/cam3/qanbh/jpeg/XferTestSupport.h"
#include "tests/support/JpegSegments.h"

namespace {

using xfertest::Transcode;

std::vector<uint8_t> Cjpeg(int32_t width, int32_t height, const std::string& options)
{
    testsupport::TempFolder folder;
    return jpegtest::RunCjpeg(jpegtest::Synthetic(width, height, 3), options, folder);
}

QANBHJIMAGEINFO InfoOf(const std::vector<uint8_t>& jpeg, int32_t type, QANBHJIMAGEINFO* output, bool* ok)
{
    QanZStorageMemBrowse source(jpeg.data(), static_cast<uint32_t>(jpeg.size()));
    QanBHJpegXferStorage xfer;
    QANBHJIMAGEINFO info{};
    xfer.Attach(&source);
    *ok = xfer.ReadHeaderInfo(&info, output, type);
    return info;
}

TEST(QanBHXferTable, PermutationAndQuarterTurns)
{
    QanBHXferTable table;
    ASSERT_TRUE(table.Seed("key", 37));
    std::vector<int32_t> seen(37, 0);
    for (int32_t i = 0; i < 37; ++i)
        ++seen[static_cast<size_t>(table.m_pEntries[i])];
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 37);
    // The same text and count give the same table; another text another one.
    int32_t* again = QanBHXferMakePermutation("key", 37, 1);
    int32_t* other = QanBHXferMakePermutation("kez", 37, 1);
    EXPECT_TRUE(std::equal(again, again + 37, table.m_pEntries));
    EXPECT_FALSE(std::equal(other, other + 37, table.m_pEntries));
    delete[] again;
    delete[] other;
    EXPECT_EQ(QanBHXferMakePermutation("key", 0, 5), nullptr);
    EXPECT_FALSE(table.Seed("key", 0));
    EXPECT_EQ(table.m_Size, 0);
    // The sequence wraps after n entries; inverse turns exchange 1 and 3.
    ASSERT_TRUE(table.Seed(nullptr, 5));
    std::vector<int32_t> turns;
    for (int32_t i = 0; i < 10; ++i)
        turns.push_back(table.NextQuarterTurn());
    EXPECT_TRUE(std::equal(turns.begin(), turns.begin() + 5, turns.begin() + 5));
    table.m_Cursor = 0;
    for (int32_t i = 0; i < 5; ++i) {
        const int32_t q = turns[static_cast<size_t>(i)];
        EXPECT_EQ(table.NextInverseQuarterTurn(), q % 2 ? 4 - q : q);
    }
    // Turning a block and turning it back restores it; four quarter turns too.
    std::mt19937 rng(1);
    int16_t block[64], original[64];
    for (int16_t& c : block)
        c = static_cast<int16_t>(static_cast<int32_t>(rng() % 2001) - 1000);
    std::memcpy(original, block, sizeof block);
    for (int32_t code = 0; code < 4; ++code) {
        QanBHXferTable::ApplyQuarterTurn(block, code);
        QanBHXferTable::ApplyQuarterTurn(block, (4 - code) % 4);
        EXPECT_EQ(std::memcmp(block, original, sizeof block), 0) << code;
    }
    for (int32_t k = 0; k < 4; ++k)
        QanBHXferTable::ApplyQuarterTurn(block, 1);
    EXPECT_EQ(std::memcmp(block, original, sizeof block), 0);
}

TEST(QanBHJpegXferBase, OutputSizesDropTheEdgeThatWouldMove)
{
    QAN_REQUIRE_TOOL("cjpeg");
    struct Case {
        const char* sampling;
        int32_t width, height, type, outWidth, outHeight;
    };
    const Case cases[] = {
        {"2x2", 100, 75, QanBHJpegXferBase::kTypeRotate90, 64, 100},
        {"2x2", 100, 75, QanBHJpegXferBase::kTypeRotate270, 75, 96},
        {"2x2", 100, 75, QanBHJpegXferBase::kTypeRotate180, 96, 64},
        {"1x1", 100, 75, QanBHJpegXferBase::kTypeRotate180, 96, 72},
        {"2x1", 104, 40, QanBHJpegXferBase::kTypeRotate180, 96, 40},
        {"2x1", 104, 40, QanBHJpegXferBase::kTypeRotate90, 40, 104},
        {"2x2", 100, 75, QanBHJpegXferBase::kTypeScramble, 100, 75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sampling) + " type " + std::to_string(c.type));
        const std::vector<uint8_t> jpeg = Cjpeg(c.width, c.height, std::string("-sample ") + c.sampling);
        ASSERT_FALSE(jpeg.empty());
        QANBHJIMAGEINFO out{};
        bool ok = false;
        InfoOf(jpeg, c.type, &out, &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(out.m_Width, c.outWidth);
        EXPECT_EQ(out.m_Height, c.outHeight);
        const xfertest::Result r = Transcode(jpeg, c.type, "k");
        ASSERT_TRUE(r.ok);
        testsupport::TempFolder folder;
        ASSERT_TRUE(testsupport::WriteWholeFile(folder / "out.jpg", r.bytes));
        const jpegtest::Image decoded = jpegtest::RunDjpeg(folder / "out.jpg", "-ppm");
        EXPECT_EQ(decoded.width, c.outWidth);
        EXPECT_EQ(decoded.height, c.outHeight);
    }
}

// Scrambled under a key, the stream decodes (by anyone) to a shuffled picture
// of the same size; with the key, through the transcoder's delivery or a keyed
// image-container writer, to exactly the picture of the original.
TEST(QanBHJpegXferBase, ScrambleAndUnscrambleWithTheKey)
{
    QAN_REQUIRE_TOOL("cjpeg");
    QAN_REQUIRE_TOOL("djpeg");
    for (const char* sampling : {"2x2", "1x1", "2x1"}) {
        SCOPED_TRACE(sampling);
        const std::vector<uint8_t> jpeg = Cjpeg(120, 88, std::string("-sample ") + sampling + " -restart 3B");
        const xfertest::Result scrambled = Transcode(jpeg, QanBHJpegXferBase::kTypeScramble, "secret");
        ASSERT_TRUE(scrambled.ok);
        testsupport::TempFolder folder;
        ASSERT_TRUE(testsupport::WriteWholeFile(folder / "a.jpg", jpeg));
        ASSERT_TRUE(testsupport::WriteWholeFile(folder / "s.jpg", scrambled.bytes));
        const jpegtest::Image plain = jpegtest::RunDjpeg(folder / "a.jpg", "-ppm");
        const jpegtest::Image shuffled = jpegtest::RunDjpeg(folder / "s.jpg", "-ppm");
        ASSERT_EQ(shuffled.width, 120);
        ASSERT_EQ(shuffled.height, 88);
        EXPECT_LT(jpegtest::Psnr(plain, shuffled), 20.0);

        xfertest::Picture original, byRun, byWriter, wrongKey;
        ASSERT_TRUE(xfertest::DecodeThroughTransfer(jpeg, original, nullptr));
        ASSERT_TRUE(xfertest::DecodeThroughTransfer(scrambled.bytes, byRun, "secret"));
        ASSERT_TRUE(xfertest::DecodeThroughTransfer(scrambled.bytes, byWriter, nullptr, "secret"));
        ASSERT_TRUE(xfertest::DecodeThroughTransfer(scrambled.bytes, wrongKey, "Secret"));
        const std::vector<uint8_t> pixels = original.Pixels();
        ASSERT_EQ(pixels.size(), 120u * 88u * 4u);
        EXPECT_TRUE(byRun.Pixels() == pixels);
        EXPECT_TRUE(byWriter.Pixels() == pixels);
        EXPECT_EQ(wrongKey.Pixels().size(), pixels.size());
        EXPECT_FALSE(wrongKey.Pixels() == pixels);

        // The decoder core with a keyed writer (sequential line path) as well.
        xfertest::Picture decoded;
        {
            QanZStorageMemBrowse storage(scrambled.bytes.data(), static_cast<uint32_t>(scrambled.bytes.size()));
            QanBHJpegReadStorage decoder;
            ASSERT_TRUE(decoder.Open(&storage, 1));
            QANBHJIMAGEINFO header{};
            ASSERT_TRUE(decoder.ReadHeader(&header, false));
            ASSERT_EQ(decoder.Rewind(), 0);
            QanBHJTccbWriter writer(&header, decoded.tccb, "secret");
            EXPECT_TRUE(decoder.Decode(&writer, false, false, nullptr));
            writer.Finish();
        }
        EXPECT_TRUE(decoded.Pixels() == pixels);
    }
}

TEST(QanBHJpegXferBase, SegmentsAroundTheImage)
{
    QAN_REQUIRE_TOOL("cjpeg");
    const std::vector<uint8_t> base = Cjpeg(64, 48, "-sample 2x2 -restart 1");
    // JFIF in dots per centimetre, a JFXX before it (copied), a second JFIF, a
    // comment and an APP2 (copied), an Exif APP1 that cannot be read (copied).
    const std::vector<uint8_t> jfxx = {'J', 'F', 'X', 'X', 0, 0x13, 1, 2, 3};
    const std::vector<uint8_t> jfifCm = {'J', 'F', 'I', 'F', 0, 1, 2, 2, 0, 28, 0, 28, 0, 0};
    const std::vector<uint8_t> app2 = {'I', 'C', 'C', 0, 9, 9};
    const std::vector<uint8_t> badExif = {'E', 'x', 'i', 'f', 0, 0, 'X', 'Y', 1, 2, 3};
    std::vector<uint8_t> jpeg = testsupport::JpegWithAppSegments(
        base, {{0, jfxx}, {0, jfifCm}, {0, jfifCm}, {2, app2}, {1, badExif}});
    ASSERT_FALSE(jpeg.empty());
    const xfertest::Result r = Transcode(jpeg, QanBHJpegXferBase::kTypeRotate180);
    ASSERT_TRUE(r.ok);
    const std::vector<xfertest::Segment> segments = xfertest::SegmentsOf(r.bytes);
    ASSERT_GE(segments.size(), 6u);
    EXPECT_EQ(segments[0].payload, jfxx);
    const std::vector<uint8_t> jfifInch = {'J', 'F', 'I', 'F', 0, 1, 1, 1, 0, 71, 0, 71, 0, 0};
    EXPECT_EQ(segments[1].payload, jfifInch);
    EXPECT_EQ(segments[2].payload, jfifCm);
    EXPECT_EQ(segments[3].payload, app2);
    EXPECT_EQ(segments[4].payload, badExif);
    // The Exif segment was met: one DHT with every table, the restart interval
    // and the frame follow the quantisation tables; the input's DHT and DRI are
    // not copied.
    EXPECT_EQ(xfertest::MarkersOf(r.bytes), "E0 E0 E0 E2 E1 DB DB C4 DD C0 DA ");
    // Without an Exif segment the frame comes where it was, before the tables.
    const xfertest::Result plain = Transcode(base, QanBHJpegXferBase::kTypeRotate180);
    ASSERT_TRUE(plain.ok);
    EXPECT_EQ(xfertest::MarkersOf(plain.bytes), "E0 DB DB C0 C4 C4 C4 C4 DD DA ");
    testsupport::TempFolder folder;
    ASSERT_TRUE(testsupport::WriteWholeFile(folder / "out.jpg", r.bytes));
    EXPECT_EQ(jpegtest::RunDjpeg(folder / "out.jpg", "-ppm").width, 64);
}

TEST(QanBHJpegXferBase, RestartIntervalsFollowWholeRows)
{
    QAN_REQUIRE_TOOL("cjpeg");
    // 160 x 96 at 4:2:0: 10 MCUs across, 6 rows; an interval of two rows (20)
    // becomes two output rows of 6 MCUs (12) after a quarter turn; an interval
    // that is not whole rows stays.
    struct Case {
        const char* restart;
        int32_t interval;
    };
    for (const Case c : {Case{"-restart 2", 12}, Case{"-restart 7B", 7}}) {
        const std::vector<uint8_t> jpeg = Cjpeg(160, 96, std::string("-sample 2x2 ") + c.restart);
        const xfertest::Result r = Transcode(jpeg, QanBHJpegXferBase::kTypeRotate90);
        ASSERT_TRUE(r.ok);
        bool found = false;
        for (const xfertest::Segment& s : xfertest::SegmentsOf(r.bytes))
            if (s.marker == 0xDD) {
                found = true;
                EXPECT_EQ((s.payload[0] << 8) | s.payload[1], c.interval) << c.restart;
            }
        EXPECT_TRUE(found);
        xfertest::Picture a, b;
        ASSERT_TRUE(xfertest::DecodeThroughTransfer(r.bytes, a, nullptr));
        EXPECT_EQ(a.Rect().right, 96);
        EXPECT_EQ(a.Rect().bottom, 160);
    }
}

TEST(QanBHJpegXferBase, RefusesWhatItCannotTranscode)
{
    QAN_REQUIRE_TOOL("cjpeg");
    const std::vector<uint8_t> jpeg = Cjpeg(64, 64, "-sample 2x2");
    const std::vector<uint8_t> progressive = Cjpeg(64, 64, "-progressive");
    // A progressive frame: the header pre-scan answers without an output record
    // only; no transcoding.
    QANBHJIMAGEINFO out{};
    bool ok = false;
    const QANBHJIMAGEINFO info = InfoOf(progressive, QanBHJpegXferBase::kTypeRotate90, nullptr, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(info.m_FrameMarker, 0xC2);
    InfoOf(progressive, QanBHJpegXferBase::kTypeRotate90, &out, &ok);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(Transcode(progressive, QanBHJpegXferBase::kTypeRotate180).ok);
    // No transform with an output.
    EXPECT_FALSE(Transcode(jpeg, QanBHJpegXferBase::kTypeNone).ok);
    EXPECT_FALSE(Transcode(jpeg, 3).ok);
    // Data that ends early, without EOI, or damaged inside the scan.
    std::vector<uint8_t> truncated(jpeg.begin(), jpeg.end() - 40);
    EXPECT_FALSE(Transcode(truncated, QanBHJpegXferBase::kTypeRotate90).ok);
    std::vector<uint8_t> noEoi(jpeg.begin(), jpeg.end() - 2);
    EXPECT_FALSE(Transcode(noEoi, QanBHJpegXferBase::kTypeRotate90).ok);
    std::vector<uint8_t> corrupt = jpeg;
    for (size_t i = corrupt.size() - 300; i < corrupt.size() - 250; ++i)
        corrupt[i] = 0x3C;
    EXPECT_FALSE(Transcode(corrupt, QanBHJpegXferBase::kTypeRotate90).ok);
    // A frame far larger than the data.
    std::vector<uint8_t> huge = jpeg;
    for (size_t i = 2; i + 8 < huge.size(); ++i)
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
            huge[i + 5] = huge[i + 6] = huge[i + 7] = huge[i + 8] = 0xF0;
            break;
        }
    EXPECT_FALSE(Transcode(huge, QanBHJpegXferBase::kTypeRotate90).ok);
    EXPECT_FALSE(Transcode({}, QanBHJpegXferBase::kTypeRotate90).ok);
}

} // namespace

namespace {

// The file transcoder turns a file in place: the new file replaces the old one
// only when the whole stream was written; a stop asked for by the progress
// callback leaves the old file as it was.
TEST(QanBHJpegXfer, TurnsAFileInPlace)
{
    QAN_REQUIRE_TOOL("cjpeg");
    QAN_REQUIRE_TOOL("djpeg");
    testsupport::TempFolder folder;
    const std::vector<uint8_t> jpeg = jpegtest::RunCjpeg(jpegtest::Synthetic(64, 48), "-sample 2x2", folder);
    const std::string path = (folder / "picture.jpg").string();
    ASSERT_TRUE(testsupport::WriteWholeFile(path, jpeg));

    {
        QanBHJpegXfer xfer;
        ASSERT_TRUE(xfer.OpenFile(path.c_str()));
        EXPECT_FALSE(xfer.OpenFile(path.c_str()));
        xfer.m_pfnProgress = [](void*, int32_t percent) { return percent < 100; };
        QanBHJDummyWriter writer;
        EXPECT_FALSE(xfer.Transfer(&writer, nullptr, true, path.c_str(), QanBHJpegXferBase::kTypeRotate90, nullptr,
                                   false));
        EXPECT_TRUE(xfer.Close());
    }
    EXPECT_EQ(testsupport::ReadWholeFile(path), jpeg);
    {
        QanBHJpegXfer xfer;
        ASSERT_TRUE(xfer.OpenFile(path.c_str()));
        QanBHJDummyWriter writer;
        EXPECT_TRUE(xfer.Transfer(&writer, nullptr, true, path.c_str(), QanBHJpegXferBase::kTypeRotate90, nullptr,
                                  false));
        EXPECT_FALSE(xfer.Transfer(&writer, nullptr, true, nullptr, QanBHJpegXferBase::kTypeRotate90, nullptr, false));
    }
    const jpegtest::Image turned = jpegtest::RunDjpeg(path, "-ppm");
    EXPECT_EQ(turned.width, 48);
    EXPECT_EQ(turned.height, 64);
}

} // namespace
