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
    for (const fs::path& path : paths)
        if (OrientationOf(testsupport::ReadWholeFile(path)) >= 1)
            oriented.push_back(path);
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
