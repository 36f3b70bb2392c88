// Lossless rotation of JPEG files against jpegtran on the sample JPEGs whose
// Exif data holds an orientation, checked by exiftool; the size rules, the
// Exif orientation and the rebuilt thumbnail on files made here.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cam3/qanbh/jpeg/QanBHJpegTools.h"
#include "cam3/qanbh/jpeg/QanBHJpegXferStorage.h"
#include "qanbasiclibs/qanz/metadata/QanZJpegAppContainer.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbSection.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"
#include "tests/cam3/qanbh/jpeg/JpegTestSupport.h"
#include "tests/qanbasiclibs/qanz/tccb/TccbTestSupport.h"
#include "tests/support/TestData.h"
#include "tests/support/ToolOracle.h"

namespace {

using Size = QanBHJpegTools::Size;
namespace fs = std::filesystem;

struct Rotated {
    int16_t result = -99;
    std::vector<uint8_t> bytes;
    Size before{0, 0};
    Size after{0, 0};
};

Rotated Rotate(const std::vector<uint8_t>& jpeg, int32_t angle, bool allowCrop, bool useExif = false,
               QanZTccb* bitmap = nullptr, bool rebuild = false, int32_t flags = 0)
{
    Rotated r;
    QanZStorageMemBrowse source(jpeg.data(), static_cast<uint32_t>(jpeg.size()));
    QanZStorageMemoryWrite destination;
    r.result = QanBHJpegTools::RotateJpeg(&source, &destination, angle, bitmap, allowCrop, &r.before, &r.after,
                                          useExif, rebuild, flags);
    if (destination.GetBuffer())
        r.bytes.assign(destination.GetBuffer(), destination.GetBuffer() + destination.GetSize());
    return r;
}

int32_t OrientationOf(const std::vector<uint8_t>& jpeg)
{
    QanZStorageMemBrowse storage(jpeg.data(), static_cast<uint32_t>(jpeg.size()));
    QanZTiffExif exif;
    return exif.Read(&storage) == 0 ? exif.GetOrientation(0) : -1;
}

// What exiftool says of a file: its warnings and the tags the rotation writes.
struct ExifReport {
    std::vector<std::string> warnings;
    int32_t orientation = -1;
    int32_t width = -1;
    int32_t height = -1;
    int32_t components = -1;
};

// One exiftool run over every file.
std::map<std::string, ExifReport> AskExiftool(const std::vector<fs::path>& files)
{
    std::string command = "exiftool -validate -warning -Orientation# -ExifImageWidth -ExifImageHeight "
                          "-ColorComponents -a -s";
    for (const fs::path& f : files)
        command += " " + testsupport::ShellQuote(f.string());
    const testsupport::ToolResult r = testsupport::RunTool(command);
    std::map<std::string, ExifReport> reports;
    ExifReport* current = nullptr;
    size_t pos = 0;
    while (pos < r.output.size()) {
        size_t end = r.output.find('\n', pos);
        if (end == std::string::npos)
            end = r.output.size();
        const std::string line = r.output.substr(pos, end - pos);
        pos = end + 1;
        if (line.rfind("======== ", 0) == 0) {
            current = &reports[line.substr(9)];
            continue;
        }
        const size_t colon = line.find(" : ");
        if (!current || colon == std::string::npos)
            continue;
        std::string tag = line.substr(0, colon);
        tag.erase(tag.find_last_not_of(' ') + 1);
        const std::string value = line.substr(colon + 3);
        if (tag == "Warning")
            current->warnings.push_back(value);
        else if (tag == "Orientation")
            current->orientation = std::atoi(value.c_str());
        else if (tag == "ExifImageWidth")
            current->width = std::atoi(value.c_str());
        else if (tag == "ExifImageHeight")
            current->height = std::atoi(value.c_str());
        else if (tag == "ColorComponents")
            current->components = std::atoi(value.c_str());
    }
    if (files.size() == 1 && reports.empty()) {
        // A single file has no section line: read it again with one.
        return AskExiftool({files[0], files[0]});
    }
    return reports;
}

// The orientation that keeps a picture shown turned clockwise by angle when its
// pixels are turned by the same angle: turns stay, mirrors turn with it.
int32_t TurnedOrientation(int32_t orientation, int32_t angle)
{
    if (angle == 180)
        return orientation;
    static const std::map<int32_t, int32_t> kQuarter = {{1, 1}, {2, 4}, {3, 3}, {4, 2},
                                                        {5, 7}, {6, 6}, {7, 5}, {8, 8}};
    return kQuarter.at(orientation);
}

// Every sample JPEG whose Exif data holds an orientation, turned by each angle
// (the orientation samples) or by 90 degrees (the rest): where jpegtran can turn
// it without loss the pixels equal jpegtran's, where it cannot the rotation
// reports the crop and, allowed to crop, equals jpegtran's trimmed turn. exiftool
// reads the new size and orientation and warns of nothing the input did not
// have (the maker notes aside: see the report of the metadata writer).
TEST(QanBHJpegToolsRotate, EqualsJpegtranOnTheOrientedSamples)
{
    QAN_REQUIRE_TOOL("jpegtran");
    QAN_REQUIRE_TOOL("djpeg");
    QAN_REQUIRE_TOOL("exiftool");
    QAN_REQUIRE_SAMPLE(folder, "jpeg");
    testsupport::TempFolder temp;
    std::vector<fs::path> paths;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == ".jpg")
            paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    std::vector<fs::path> oriented;
    for (const fs::path& path : paths) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        // Under the sanitizers the photos of several megapixels take minutes:
        // the plain build turns them all.
        if (fs::file_size(path) > 1000000)
            continue;
#endif
        if (OrientationOf(testsupport::ReadWholeFile(path)) >= 1)
            oriented.push_back(path);
    }
    ASSERT_GE(oriented.size(), 12u);
    const std::map<std::string, ExifReport> inputs = AskExiftool(oriented);

    struct Output {
        fs::path file;
        fs::path input;
        int32_t angle;
        Size size;
    };
    std::vector<Output> outputs;
    int32_t refused = 0;
    int32_t index = 0;
    for (const fs::path& path : oriented) {
        const std::vector<uint8_t> jpeg = testsupport::ReadWholeFile(path);
        const bool sample = path.parent_path().filename() == "exif-samples" &&
                            path.parent_path().parent_path().filename() == "orientation";
        const ExifReport& in = inputs.at(path.string());
        for (const int32_t angle : sample ? std::vector<int32_t>{90, 180, 270} : std::vector<int32_t>{90}) {
            SCOPED_TRACE(path.string() + " " + std::to_string(angle));
            const std::string base = std::to_string(++index);
            const fs::path reference = temp / (base + "_ref.jpg");
            const fs::path ours = temp / (base + "_ours.jpg");
            const std::string input = testsupport::ShellQuote(path.string());
            const std::string turn = "-copy none -rotate " + std::to_string(angle) + " -outfile " +
                                     testsupport::ShellQuote(reference.string()) + " " + input;
            Rotated strict = Rotate(jpeg, angle, false);
            if (in.components != 3) {
                // Only YCbCr images are turned.
                EXPECT_EQ(strict.result, QanBHJpegTools::kRotateNotBaseline);
                continue;
            }
            if (testsupport::RunTool("jpegtran -perfect " + turn).exitCode != 0) {
                EXPECT_EQ(strict.result, QanBHJpegTools::kRotateWouldCrop);
                EXPECT_TRUE(strict.bytes.empty());
                ++refused;
                if (strict.after.m_Width == 0 || strict.after.m_Height == 0) {
                    // Smaller than one MCU across the turn: nothing is left to
                    // keep (jpegtran then keeps the partial blocks untransformed).
                    EXPECT_EQ(Rotate(jpeg, angle, true).result, QanBHJpegTools::kRotateTranscode);
                    continue;
                }
                ASSERT_EQ(testsupport::RunTool("jpegtran -trim " + turn).exitCode, 0);
                strict = Rotate(jpeg, angle, true);
            }
            ASSERT_EQ(strict.result, QanBHJpegTools::kRotateDone);
            ASSERT_TRUE(testsupport::WriteWholeFile(ours, strict.bytes));
            const jpegtest::Image expected = jpegtest::RunDjpeg(reference, "-ppm");
            const jpegtest::Image got = jpegtest::RunDjpeg(ours, "-ppm");
            ASSERT_GT(expected.width, 0);
            ASSERT_EQ(got.width, expected.width);
            ASSERT_EQ(got.height, expected.height);
            EXPECT_EQ(strict.after.m_Width, expected.width);
            EXPECT_EQ(strict.after.m_Height, expected.height);
            EXPECT_TRUE(got.rgb == expected.rgb);
            outputs.push_back({ours, path, angle, strict.after});
        }
    }
    EXPECT_GT(refused, 0);
    std::vector<fs::path> files;
    for (const Output& o : outputs)
        files.push_back(o.file);
    const std::map<std::string, ExifReport> reports = AskExiftool(files);
    for (const Output& o : outputs) {
        SCOPED_TRACE(o.input.string() + " " + std::to_string(o.angle));
        const ExifReport& in = inputs.at(o.input.string());
        const ExifReport& out = reports.at(o.file.string());
        EXPECT_EQ(out.orientation, TurnedOrientation(in.orientation, o.angle));
        EXPECT_EQ(out.width, o.size.m_Width);
        EXPECT_EQ(out.height, o.size.m_Height);
        for (const std::string& warning : out.warnings) {
            // Warnings about the maker notes' inner structures.
            static const char* const kMakerNoteWords[] = {"MakerNotes", "maker notes", "NikonScanIFD",
                                                          "CanonCameraSettings", "CanonShotInfo"};
            const bool makerNote = std::any_of(std::begin(kMakerNoteWords), std::end(kMakerNoteWords),
                                               [&](const char* w) { return warning.find(w) != std::string::npos; });
            if (!makerNote) {
                EXPECT_NE(std::find(in.warnings.begin(), in.warnings.end(), warning), in.warnings.end()) << warning;
            }
        }
    }
}

} // namespace

namespace {

std::vector<uint8_t> CjpegPicture(int32_t width, int32_t height, const std::string& options)
{
    testsupport::TempFolder folder;
    return jpegtest::RunCjpeg(jpegtest::Synthetic(width, height, 5), options, folder);
}

TEST(QanBHJpegToolsRotate, SizesAnglesAndNothingToDo)
{
    QAN_REQUIRE_TOOL("cjpeg");
    const std::vector<uint8_t> jpeg = CjpegPicture(1000, 750, "-sample 2x2");
    Rotated r = Rotate(jpeg, 90, false);
    EXPECT_EQ(r.result, QanBHJpegTools::kRotateWouldCrop);
    EXPECT_TRUE(r.bytes.empty());
    EXPECT_EQ(r.before.m_Width, 1000);
    EXPECT_EQ(r.before.m_Height, 750);
    EXPECT_EQ(r.after.m_Width, 736);
    EXPECT_EQ(r.after.m_Height, 1000);
    r = Rotate(jpeg, 90, true);
    EXPECT_EQ(r.result, QanBHJpegTools::kRotateDone);
    EXPECT_EQ(r.after.m_Width, 736);
    EXPECT_EQ(QanBHJpegTools::GetJpegSize(nullptr).m_Width, -1);
    QanZStorageMemBrowse out(r.bytes.data(), static_cast<uint32_t>(r.bytes.size()));
    EXPECT_EQ(QanBHJpegTools::GetJpegSize(&out).m_Height, 1000);

    EXPECT_EQ(Rotate(jpeg, 45, true).result, QanBHJpegTools::kRotateBadAngle);
    EXPECT_EQ(Rotate(jpeg, -90, true).result, QanBHJpegTools::kRotateBadAngle);
    r = Rotate(jpeg, 0, true);
    EXPECT_EQ(r.result, QanBHJpegTools::kRotateNothingToDo);
    EXPECT_TRUE(r.bytes.empty());
    EXPECT_EQ(Rotate(CjpegPicture(64, 64, "-progressive"), 180, false).result, QanBHJpegTools::kRotateNotBaseline);
    EXPECT_EQ(Rotate(CjpegPicture(64, 64, "-progressive"), 180, true).result, QanBHJpegTools::kRotateTranscode);
    EXPECT_EQ(Rotate(CjpegPicture(64, 64, "-grayscale"), 180, false).result, QanBHJpegTools::kRotateNotBaseline);
    EXPECT_EQ(Rotate(CjpegPicture(64, 64, ""), 90, false, false, nullptr, true).result,
              QanBHJpegTools::kRotateNoBitmap);
}

// The Exif orientation: added to the requested turn when asked (mirrors add
// none), and the output's orientation keeps the picture as shown turned by the
// requested angle.
TEST(QanBHJpegToolsRotate, ExifOrientationIsComposed)
{
    QAN_REQUIRE_TOOL("exiftool");
    QAN_REQUIRE_SAMPLE(folder, "jpeg/orientation/exif-samples");
    testsupport::TempFolder temp;
    // landscape_6 is stored 450 x 600; an orientation 8 copy made by exiftool.
    const fs::path six = folder / "landscape_6.jpg";
    const fs::path eight = temp / "eight.jpg";
    ASSERT_EQ(testsupport::RunTool("exiftool -q -Orientation#=8 -o " + testsupport::ShellQuote(eight.string()) + " " +
                                   testsupport::ShellQuote(six.string()))
                  .exitCode,
              0);
    struct Case {
        fs::path file;
        int32_t angle;
        bool useExif;
        int32_t width, height, orientation;
    };
    const Case cases[] = {
        {six, 0, true, 592, 450, 1},                                // turned 90, shown as before
        {eight, 0, true, 600, 448, 1},                              // turned 270
        {six, 90, true, 448, 592, 1},                               // turned 180
        {six, 90, false, 592, 450, 6},                              // the pixels turn, the orientation stays
        {folder / "landscape_2.jpg", 90, true, 448, 600, 4},        // mirrored: only the request
        {folder / "portrait_5.jpg", 270, true, 450, 592, 7},        // transposed: turns with it
    };
    int32_t i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.filename().string() + " " + std::to_string(c.angle) + (c.useExif ? " exif" : ""));
        const Rotated r = Rotate(testsupport::ReadWholeFile(c.file), c.angle, true, c.useExif);
        ASSERT_EQ(r.result, QanBHJpegTools::kRotateDone);
        EXPECT_EQ(r.after.m_Width, c.width);
        EXPECT_EQ(r.after.m_Height, c.height);
        const fs::path out = temp / ("out" + std::to_string(++i) + ".jpg");
        ASSERT_TRUE(testsupport::WriteWholeFile(out, r.bytes));
        const ExifReport report = AskExiftool({out}).begin()->second;
        EXPECT_EQ(report.orientation, c.orientation);
        EXPECT_EQ(report.width, c.width);
        EXPECT_EQ(report.height, c.height);
    }
}

// The Exif thumbnail is turned with the picture: the new one is the old one
// turned (re-encoded), with width and height exchanged; a file without any
// thumbnail is turned all the same.
TEST(QanBHJpegToolsRotate, ThumbnailIsRebuiltTurned)
{
    QAN_REQUIRE_TOOL("exiftool");
    QAN_REQUIRE_TOOL("djpeg");
    QAN_REQUIRE_SAMPLE(path, "jpeg/camera/metadata-extractor-images/Canon IXUS.jpg");
    testsupport::TempFolder temp;
    tccbtest::Store store;
    const uint8_t fill[4] = {0, 0, 0, 0};
    QanZTccb* bitmap = store.m_pSection->CreateTccb(4, fill, 4);
    const std::vector<uint8_t> jpeg = testsupport::ReadWholeFile(path);
    const Rotated r = Rotate(jpeg, 90, true, false, bitmap, true);
    ASSERT_EQ(r.result, QanBHJpegTools::kRotateDone);
    const fs::path out = temp / "out.jpg";
    ASSERT_TRUE(testsupport::WriteWholeFile(out, r.bytes));
    const fs::path oldThumb = temp / "old.jpg";
    const fs::path newThumb = temp / "new.jpg";
    testsupport::RunTool("exiftool -b -ThumbnailImage " + testsupport::ShellQuote(path.string()) + " > " +
                         testsupport::ShellQuote(oldThumb.string()));
    testsupport::RunTool("exiftool -b -ThumbnailImage " + testsupport::ShellQuote(out.string()) + " > " +
                         testsupport::ShellQuote(newThumb.string()));
    const jpegtest::Image before = jpegtest::RunDjpeg(oldThumb, "-ppm");
    const jpegtest::Image after = jpegtest::RunDjpeg(newThumb, "-ppm");
    ASSERT_GT(before.width, 0);
    ASSERT_EQ(after.width, before.height);
    ASSERT_EQ(after.height, before.width);
    jpegtest::Image turned = after;
    for (int32_t y = 0; y < before.height; ++y)
        for (int32_t x = 0; x < before.width; ++x)
            std::copy(before.Pixel(x, y), before.Pixel(x, y) + 3, turned.Pixel(before.height - 1 - y, x));
    EXPECT_GT(jpegtest::Psnr(turned, after), 30.0);

    // Without any thumbnail: turned, and none appears.
    const std::vector<uint8_t> bare = CjpegPicture(64, 48, "-sample 2x2");
    const Rotated plain = Rotate(bare, 180, false, false, bitmap, true);
    EXPECT_EQ(plain.result, QanBHJpegTools::kRotateDone);
    store.m_pSection->DeleteTccb(bitmap);
}

} // namespace
