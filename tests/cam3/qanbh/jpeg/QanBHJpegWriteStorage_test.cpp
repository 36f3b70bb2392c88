#include "cam3/qanbh/jpeg/QanBHJpegWriteStorage.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/cam3/qanbh/jpeg/JpegEncodeTestSupport.h"

namespace {

using jpegenctest::Dib;

// A file encoder whose progress hook asks to stop at once.
class StoppedFileEncoder : public QanBHJpegWrite {
public:
    using QanBHJpegWrite::QanBHJpegWrite;
    bool Progress(int32_t) override { return false; }
};

std::vector<std::string> FolderEntries(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    return names;
}

TEST(QanBHJpegWriteStorage, OpenAndCloseStates)
{
    QanBHJImageReaderDummy reader;
    QanBHJpegWriteStorage encoder(&reader);
    QanZStorageMemoryWrite storage;
    EXPECT_FALSE(encoder.Close());
    EXPECT_FALSE(encoder.Open(nullptr));
    EXPECT_TRUE(encoder.Open(&storage));
    EXPECT_FALSE(encoder.Open(&storage));
    EXPECT_TRUE(encoder.Close());
    EXPECT_FALSE(encoder.Close());
}

TEST(QanBHJpegWrite, WritesTheSameStreamAsTheStorageFacade)
{
    testsupport::TempFolder folder;
    const jpegtest::Image image = jpegtest::Synthetic(90, 70);
    Dib dib(image);
    const jpegenctest::EncodeResult memory = jpegenctest::EncodeImage(image, jpegenctest::EncodeOptions());
    ASSERT_TRUE(memory.ok);

    QanBHJDIBReader reader(&dib.header, dib.bits.data(), false);
    QanBHJpegWrite encoder(&reader);
    const std::string path = (folder / "a.jpg").string();
    ASSERT_TRUE(encoder.OpenFile(path.c_str()));
    EXPECT_FALSE(encoder.OpenFile(path.c_str())) << "a file is open";
    QanBHJQuantParam quant;
    ASSERT_TRUE(encoder.Start(&quant, 1, true, 0, 0, nullptr, nullptr, true, false));
    EXPECT_TRUE(encoder.Close());
    EXPECT_FALSE(encoder.Close());
    EXPECT_TRUE(testsupport::ReadWholeFile(path) == memory.bytes);
    EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"a.jpg"});
}

TEST(QanBHJpegWrite, AFailedEncodeLeavesTheUsersFileAlone)
{
    testsupport::TempFolder folder;
    const jpegtest::Image image = jpegtest::Synthetic(90, 70);
    Dib dib(image);
    struct Case {
        const char* name;
        bool existing;
        bool viaDestructor;
    };
    const Case cases[] = {
        {"no file before, Close", false, false},
        {"older file, Close", true, false},
        {"older file, destructor", true, true},
    };
    const std::vector<uint8_t> older = {'o', 'l', 'd'};
    for (const Case& c : cases) {
        const std::filesystem::path path = folder / "photo.jpg";
        std::filesystem::remove(path);
        if (c.existing) {
            ASSERT_TRUE(testsupport::WriteWholeFile(path, older));
        }
        {
            QanBHJDIBReader reader(&dib.header, dib.bits.data(), false);
            StoppedFileEncoder encoder(&reader);
            ASSERT_TRUE(encoder.OpenFile(path.c_str()));
            QanBHJQuantParam quant;
            EXPECT_FALSE(encoder.Start(&quant, 1, true, 0, 0, nullptr, nullptr, true, false)) << c.name;
            EXPECT_EQ(encoder.m_Error, kJpegEncErrCancelled) << c.name;
            if (!c.viaDestructor) {
                EXPECT_FALSE(encoder.Close()) << c.name;
            }
        }
        EXPECT_EQ(std::filesystem::exists(path), c.existing) << c.name;
        if (c.existing) {
            EXPECT_EQ(testsupport::ReadWholeFile(path), older) << c.name;
            EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"photo.jpg"}) << c.name;
        } else {
            EXPECT_TRUE(FolderEntries(folder.Path()).empty()) << c.name;
        }
    }
    // A file that cannot be created.
    QanBHJDIBReader reader(&dib.header, dib.bits.data(), false);
    QanBHJpegWrite encoder(&reader);
    EXPECT_FALSE(encoder.OpenFile((folder / "missing" / "x.jpg").c_str()));
    EXPECT_FALSE(encoder.OpenFile(nullptr));
    QanBHJQuantParam quant;
    EXPECT_FALSE(encoder.Start(&quant, 1, true, 0, 0, nullptr, nullptr, true, false)) << "nowhere to write";
    EXPECT_EQ(encoder.m_Error, QanBHJpegWrite::kErrFileWrite);
}

} // namespace
