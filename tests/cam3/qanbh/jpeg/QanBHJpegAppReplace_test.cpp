// Copies of a JPEG stream with its APP segments replaced: the Exif segment put
// in place of the old one (an XMP segment kept), inserted when there is none,
// every APP segment replaced or stripped; the scan copied byte for byte. exiv2
// lists the structure of the results.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cam3/qanbh/jpeg/QanBHJpegXferStorage.h"
#include "qanbasiclibs/qanz/metadata/QanZJpegAppContainer.h"
#include "tests/cam3/qanbh/jpeg/JpegTestSupport.h"
#include "tests/cam3/qanbh/jpeg/XferTestSupport.h"
#include "tests/support/JpegSegments.h"

namespace {

std::vector<uint8_t> Payload(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> ExifPayload(char tag)
{
    std::vector<uint8_t> p = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0, 0, 0};
    p.push_back(static_cast<uint8_t>(tag));
    return p;
}

// The bytes from SOS to the end: the scan must come through unchanged.
std::vector<uint8_t> ScanOf(const std::vector<uint8_t>& jpeg)
{
    for (size_t i = 2; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA)
            return std::vector<uint8_t>(jpeg.begin() + static_cast<long>(i), jpeg.end());
    return {};
}

struct Copy {
    int16_t result;
    std::vector<uint8_t> bytes;
};

template <class F>
Copy Replace(const std::vector<uint8_t>& jpeg, F call)
{
    QanZStorageMemBrowse source(jpeg.data(), static_cast<uint32_t>(jpeg.size()));
    QanZStorageMemoryWrite destination;
    QanBHJpegAppReplace replace;
    const int16_t result = call(replace, &source, &destination);
    return {result, xfertest::BytesOf(destination)};
}

// exiv2's list of the markers before the scan.
std::string Exiv2Markers(const std::vector<uint8_t>& jpeg)
{
    testsupport::TempFolder folder;
    testsupport::WriteWholeFile(folder / "f.jpg", jpeg);
    const testsupport::ToolResult r =
        testsupport::RunTool("exiv2 -pS " + testsupport::ShellQuote((folder / "f.jpg").string()));
    std::string markers;
    size_t pos = 0;
    while ((pos = r.output.find("| 0xff", pos)) != std::string::npos) {
        const size_t name = pos + 9;
        const size_t end = r.output.find_first_of(" |\n", name);
        markers += r.output.substr(name, end - name) + " ";
        pos = end;
    }
    return markers;
}

TEST(QanBHJpegAppReplace, ExifTakesThePlaceOfTheExifSegmentOnly)
{
    QAN_REQUIRE_TOOL("cjpeg");
    QAN_REQUIRE_TOOL("exiv2");
    testsupport::TempFolder folder;
    const std::vector<uint8_t> base = jpegtest::RunCjpeg(jpegtest::Synthetic(48, 32), "-sample 2x2", folder);
    const std::vector<uint8_t> jfif = {'J', 'F', 'I', 'F', 0, 1, 1, 1, 0, 72, 0, 72, 0, 0};
    const std::vector<uint8_t> xmp = Payload(std::string("http://ns.adobe.com/xap/1.0/") + '\0' + "<x/>");
    QanZJpegAppContainer container;
    const std::vector<uint8_t> fresh = ExifPayload('N');
    ASSERT_EQ(container.AddSegment(1, fresh.data(), static_cast<int32_t>(fresh.size()), nullptr), 0);

    // APP0, XMP, Exif: the Exif segment is replaced where it stands, the XMP kept.
    const std::vector<uint8_t> withBoth =
        testsupport::JpegWithAppSegments(base, {{0, jfif}, {1, xmp}, {1, ExifPayload('O')}, {2, Payload("ICC")}});
    Copy r = Replace(withBoth, [&](QanBHJpegAppReplace& x, QanZStorage* s, QanZStorage* d) {
        return x.ReplaceExif(s, d, &container);
    });
    ASSERT_EQ(r.result, 0);
    std::vector<xfertest::Segment> segments = xfertest::SegmentsOf(r.bytes);
    ASSERT_GE(segments.size(), 4u);
    EXPECT_EQ(segments[0].payload, jfif);
    EXPECT_EQ(segments[1].payload, xmp);
    EXPECT_EQ(segments[2].payload, fresh);
    EXPECT_EQ(segments[3].payload, Payload("ICC"));
    EXPECT_EQ(ScanOf(r.bytes), ScanOf(withBoth));
    EXPECT_EQ(r.bytes.size(), withBoth.size());
    EXPECT_EQ(Exiv2Markers(r.bytes).substr(0, 24), "SOI APP0 APP1 APP1 APP2 ");

    // No Exif: the new segment comes right after the APP0 segments.
    const std::vector<uint8_t> noExif = testsupport::JpegWithAppSegments(base, {{0, jfif}, {1, xmp}});
    r = Replace(noExif, [&](QanBHJpegAppReplace& x, QanZStorage* s, QanZStorage* d) {
        return x.ReplaceExif(s, d, &container);
    });
    ASSERT_EQ(r.result, 0);
    segments = xfertest::SegmentsOf(r.bytes);
    EXPECT_EQ(segments[1].payload, fresh);
    EXPECT_EQ(segments[2].payload, xmp);
    EXPECT_EQ(ScanOf(r.bytes), ScanOf(noExif));

    // A container without APP1: its answer, and nothing written.
    QanZJpegAppContainer empty;
    r = Replace(withBoth, [&](QanBHJpegAppReplace& x, QanZStorage* s, QanZStorage* d) {
        return x.ReplaceExif(s, d, &empty);
    });
    EXPECT_EQ(r.result, 1);
    EXPECT_TRUE(r.bytes.empty());
    // Not a JPEG.
    const std::vector<uint8_t> text = Payload("no jpeg here");
    r = Replace(text, [&](QanBHJpegAppReplace& x, QanZStorage* s, QanZStorage* d) {
        return x.ReplaceExif(s, d, &container);
    });
    EXPECT_EQ(r.result, -1);
}

TEST(QanBHJpegAppReplace, AllAppSegmentsReplacedOrStripped)
{
    QAN_REQUIRE_TOOL("cjpeg");
    QAN_REQUIRE_TOOL("exiv2");
    testsupport::TempFolder folder;
    const std::vector<uint8_t> base = jpegtest::RunCjpeg(jpegtest::Synthetic(48, 32), "-sample 2x2", folder);
    std::vector<uint8_t> jpeg = testsupport::JpegWithAppSegments(
        base, {{1, ExifPayload('O')}, {13, Payload("Photoshop")}, {2, Payload("ICC")}});
    // A comment before the frame as well.
    const std::vector<uint8_t> comment = {0xFF, 0xFE, 0, 6, 'h', 'e', 'l', 'o'};
    jpeg.insert(jpeg.begin() + 2, comment.begin(), comment.end());

    Copy r = Replace(jpeg, [](QanBHJpegAppReplace& x, QanZStorage* s, QanZStorage* d) { return x.StripApp(s, d); });
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(Exiv2Markers(r.bytes), "SOI DQT DQT SOF0 DHT DHT DHT DHT SOS ");
    EXPECT_EQ(ScanOf(r.bytes), ScanOf(jpeg));

    QanZJpegAppContainer container;
    const std::vector<uint8_t> fresh = ExifPayload('N');
    ASSERT_EQ(container.AddSegment(2, reinterpret_cast<const uint8_t*>("ICC2"), 4, nullptr), 0);
    ASSERT_EQ(container.AddSegment(1, fresh.data(), static_cast<int32_t>(fresh.size()), nullptr), 0);
    r = Replace(jpeg, [&](QanBHJpegAppReplace& x, QanZStorage* s, QanZStorage* d) {
        return x.ReplaceAllApp(s, d, &container);
    });
    ASSERT_EQ(r.result, 0);
    const std::vector<xfertest::Segment> segments = xfertest::SegmentsOf(r.bytes);
    EXPECT_EQ(segments[0].payload, fresh);
    EXPECT_EQ(segments[1].payload, Payload("ICC2"));
    EXPECT_EQ(Exiv2Markers(r.bytes), "SOI APP1 APP2 DQT DQT SOF0 DHT DHT DHT DHT SOS ");

    // A restart interval before the scan cannot be rebuilt this way.
    const std::vector<uint8_t> restart = jpegtest::RunCjpeg(jpegtest::Synthetic(48, 32), "-restart 1", folder);
    r = Replace(restart, [](QanBHJpegAppReplace& x, QanZStorage* s, QanZStorage* d) { return x.StripApp(s, d); });
    EXPECT_EQ(r.result, -1);
}

TEST(QanBHJpegAppReplace, SegmentsTooLongAreRefused)
{
    QanBHJpegAppReplace replace;
    QanZBufferINT8U big;
    ASSERT_NE(big.Alloc(65534, true), nullptr);
    EXPECT_EQ(replace.WriteAppSegment(1, big), -1);
    EXPECT_EQ(replace.WriteAppSegment(16, big), -1);
}

} // namespace
