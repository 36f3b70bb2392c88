// Every RAW sample file through the host: the reader its name chooses, and a
// clear refusal for the stubs, the truncated files and the formats without a
// reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "qanbasiclibs/qanz/makernote/QanZDecompressorCanon.h"
#include "qanbtiffmono16bitread/QanBRawReadBase.h"
#include "qanbtiffmono16bitread/QanBRawReadHost.h"
#include "qanbtiffmono16bitread/QanBRawReadParam.h"
#include "tests/support/TestData.h"

namespace {

TEST(QanBRawReadHostSamples, EveryRawFilePicksItsReaderOrIsRefused)
{
    const std::filesystem::path folder = testsupport::SampleFolder();
    if (folder.empty()) {
        if (testsupport::UnderCi())
            FAIL() << "sample folder missing (set QAN_TESTDATA)";
        GTEST_SKIP() << "sample folder missing (set QAN_TESTDATA)";
    }
    struct Expected {
        int32_t code;   // the maker code the host works with (-1: none)
        int16_t result; // what developing it gives
    };
    // Files with a reader: stubs and files cut short, refused when the reader
    // opens them; the CRW files with a raw-data record stop earlier, as the
    // Huffman tables of the format are not available yet.
    const std::map<std::string, Expected> known = {
        {"crw/exiftool/CanonRaw.crw", {220, QanZDecompressorCanon::kErrNoTables}},
        {"crw/exiv2/exiv2-canon-powershot-s40.crw", {220, -1}},
        {"crw/imagemeta/CRW.CRW", {220, QanZDecompressorCanon::kErrNoTables}},
        {"mrw/exiftool/Minolta.mrw", {210, -1}},
        {"nef/exiftool/Nikon.nef", {22, -1}},
        {"nef/imagemeta/NEF.exif", {22, -1}},
    };
    int32_t files = 0;
    for (const char* format : {"arw", "cr2", "crw", "dng", "iiq", "kdc", "mrw", "nef", "raf", "rw2", "x3f"}) {
        std::error_code error;
        if (!std::filesystem::is_directory(folder / format, error))
            continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder / format)) {
            if (!entry.is_regular_file())
                continue;
            const std::string relative = std::filesystem::relative(entry.path(), folder).generic_string();
            SCOPED_TRACE(relative);
            ++files;
            const auto it = known.find(relative);
            const int32_t byName = QanBRawReadHost::MakerCodeFromPath(entry.path().c_str(), true);
            QanBRawReadHost host;
            QanBRawReadParam param;
            int32_t width = 0;
            int32_t height = 0;
            if (it == known.end()) {
                // No reader for this format: refused by name.
                EXPECT_EQ(byName, -1);
                EXPECT_EQ(host.OpenByPath(entry.path().c_str(), param, -1, &width, &height, nullptr, false, false,
                                          nullptr, nullptr),
                          QanBRawReadHost::kErrArgument);
                continue;
            }
            const Expected& e = it->second;
            // The pseudo-extension names the reader, except for the cut-off NEF's.
            if (relative.ends_with(".exif"))
                EXPECT_EQ(byName, -1);
            else
                EXPECT_EQ(byName, e.code);
            std::unique_ptr<QanBRawReadBase> reader(QanBRawReadHost::CreateReader(e.code));
            ASSERT_NE(reader, nullptr);
            EXPECT_EQ(host.OpenByPath(entry.path().c_str(), param, e.code, &width, &height, nullptr, false, false,
                                      nullptr, nullptr),
                      e.result);
            EXPECT_EQ(host.GetSize(nullptr, nullptr), -1);
            EXPECT_EQ(host.ReadLine(), nullptr);
        }
    }
    EXPECT_GE(files, static_cast<int32_t>(known.size()));
}

} // namespace
