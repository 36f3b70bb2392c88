#include "qanbasiclibs/qanz/drawing/QanZTccbElement.h"

#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "qanbasiclibs/qanz/formats/QanZFileFormat.h"
#include "qanbasiclibs/qanz/math/QanZTccbConvert.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbSection.h"
#include "qanbasiclibs/qany/storage/QanZStorage.h"
#include "tests/qanbasiclibs/qanz/tccb/TccbTestSupport.h"
#include "tests/support/FileTreeSupport.h"

namespace {

// Keeps every write: the bytes and the size of each piece.
class RecordingStorage : public QanZStorage {
public:
    int16_t Write(const void* data, int32_t* count) override
    {
        if (m_Fail)
            return -1;
        m_Pieces.push_back(*count);
        m_Bytes.append(static_cast<const char*>(data), static_cast<size_t>(*count));
        return 0;
    }
    std::vector<int32_t> m_Pieces;
    std::string m_Bytes;
    bool m_Fail = false;
};

std::string Pattern(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>(i * 7 + i / 251);
    return s;
}

uint32_t Stamp(const std::string& path)
{
    uint32_t stamp = 0;
    EXPECT_EQ(GetFileStamp(path.c_str(), &stamp), 0);
    return stamp;
}

} // namespace

TEST(QanZTccbElement, StateAndBookkeeping)
{
    tccbtest::Store store;
    QanZTccb* image = store.m_pSection->CreateTccb(4, nullptr, 0);
    ASSERT_NE(image, nullptr);
    const uint8_t p[4] = {1, 2, 3, 4};
    ASSERT_EQ(image->PutPixel(0, 10, p), 0);
    ASSERT_EQ(image->PutPixel(5, 29, p), 0);
    QanZTccbElement* element = new QanZTccbElement(image);
    EXPECT_EQ(element->m_nRefCount, 1);
    EXPECT_EQ(element->m_nFirstType, 1u);
    EXPECT_EQ(element->m_nJpegQuality, 75u);
    EXPECT_EQ(element->m_nKind, QanZTccbElement::kKindTccb);
    EXPECT_TRUE(element->GetNeedsEncoding());
    EXPECT_TRUE(element->HasImage());
    EXPECT_EQ(element->GetMemoryUnits(), 20); // rows 10 .. 29

    element->m_nBytes = 3 * 4096 + 5;
    EXPECT_EQ(element->GetMemoryUnits(), 20); // needs encoding: the rows count
    EXPECT_EQ(element->SetNeedsEncoding(false), 0);
    EXPECT_EQ(element->GetMemoryUnits(), 3);
    element->m_bLazy = 1;
    EXPECT_FALSE(element->HasImage());
    element->m_bLoaded = 1;
    EXPECT_TRUE(element->HasImage());
    element->m_bWritten = 1;
    EXPECT_EQ(element->ClearReusable(), 0);
    EXPECT_EQ(element->m_bWritten, 0);

    QanZTccbConvertBase* converter = new QanZTccbConvert64to32;
    ASSERT_EQ(element->SetDescriptor(converter), 0);
    EXPECT_EQ(element->GetDescriptorInfo(), converter);
    ASSERT_EQ(element->SetDescriptor(new QanZTccbConvertBase), 0); // the old holder and converter go
    ASSERT_EQ(element->SetDescriptor(nullptr), 0);
    EXPECT_EQ(element->GetDescriptorInfo(), nullptr);

    EXPECT_EQ(element->AddRef(), element);
    EXPECT_EQ(element->Release(), 0);
    EXPECT_EQ(element->m_nRefCount, 1);
    const int32_t count = store.m_pSection->GetTccbCount();
    EXPECT_EQ(element->Release(), 0); // deletes the element and its image
    EXPECT_EQ(store.m_pSection->GetTccbCount(), count - 1);
}

TEST(QanZTccbElement, DropSecondImage)
{
    tccbtest::Store store;
    QanZTccbElement* element = new QanZTccbElement(store.m_pSection->CreateTccb(4, nullptr, 0));
    EXPECT_EQ(element->DropSecondImage(nullptr), 1);
    element->m_pConverted = store.m_pSection->CreateTccb(4, nullptr, 0);
    element->m_ConvertedAreas.AddRect(QanZRect(0, 0, 10, 10));
    const QanZRect left(0, 0, 5, 10);
    EXPECT_EQ(element->DropSecondImage(&left), 1); // the right half remains
    EXPECT_NE(element->m_pConverted, nullptr);
    const QanZRect right(5, 0, 10, 10);
    const int32_t count = store.m_pSection->GetTccbCount();
    EXPECT_EQ(element->DropSecondImage(&right), 0);
    EXPECT_EQ(element->m_pConverted, nullptr);
    EXPECT_EQ(store.m_pSection->GetTccbCount(), count - 1);
    element->m_pConverted = store.m_pSection->CreateTccb(4, nullptr, 0);
    element->m_ConvertedAreas.AddRect(QanZRect(0, 0, 10, 10));
    EXPECT_EQ(element->DropSecondImage(nullptr), 0);
    EXPECT_EQ(element->m_ConvertedAreas.m_Count, 0);
    element->Release();
}

TEST(QanZTccbElement, ReadEncodedImage)
{
    tccbtest::Store store;
    filetree::TempDir dir;
    const std::string path = dir / "doc.mpf";
    const std::string payload = Pattern(5000);
    int64_t encodedAt = 0;
    int64_t encodedEnd = 0;
    int64_t tccbAt = 0;
    {
        QanZFileFormat file;
        ASSERT_EQ(file.Create(path.c_str()), 0);
        ASSERT_EQ(file.BeginChunk(7, 0), 0);
        ASSERT_EQ(file.Tell(&encodedAt), 0);
        ASSERT_EQ(store.m_pSection->WriteEncodedImage(&file, 2, payload.data(), static_cast<int64_t>(payload.size()),
                                                      40, 30),
                  0);
        ASSERT_EQ(file.Tell(&encodedEnd), 0);
        QanZTccb* t = store.m_pSection->CreateTccb(4, nullptr, 0);
        const uint8_t p[4] = {1, 2, 3, 4};
        ASSERT_EQ(t->PutPixel(1, 1, p), 0);
        ASSERT_EQ(file.Tell(&tccbAt), 0);
        ASSERT_EQ(store.m_pSection->WriteTccb(t, &file, 1, nullptr, nullptr, nullptr), 0);
        ASSERT_EQ(file.EndChunk(), 0);
        ASSERT_EQ(file.Close(), 0);
    }
    const std::string bytes = filetree::ReadFile(path);
    const int32_t size = static_cast<int32_t>(encodedEnd - encodedAt);

    QanZTccbElement* element = new QanZTccbElement(store.m_pSection->CreateTccb(4, nullptr, 0));
    ASSERT_EQ(element->ReadEncodedImage(path.c_str(), static_cast<uint32_t>(encodedAt), size, Stamp(path)), 0);
    EXPECT_EQ(element->m_nKind, QanZTccbElement::kKindEncoded);
    EXPECT_EQ(element->m_nBytes, size);
    ASSERT_NE(element->m_pImageOnMemory, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(element->m_pImageOnMemory), static_cast<size_t>(size)),
              bytes.substr(static_cast<size_t>(encodedAt), static_cast<size_t>(size)));

    // A session written by the TCCB writer is not an encoded stream.
    EXPECT_EQ(element->ReadEncodedImage(path.c_str(), static_cast<uint32_t>(tccbAt), 10, QanZTccbElement::kAnyStamp),
              1);
    // Another stamp: the file is not the one that was linked.
    const uint8_t* kept = element->m_pImageOnMemory;
    EXPECT_EQ(element->ReadEncodedImage(path.c_str(), static_cast<uint32_t>(encodedAt), size, Stamp(path) + 1), -1);
    EXPECT_EQ(element->m_pImageOnMemory, kept);
    // More bytes than the file holds: the read fails and the data stays.
    EXPECT_NE(element->ReadEncodedImage(path.c_str(), static_cast<uint32_t>(encodedAt), size + 100000,
                                        QanZTccbElement::kAnyStamp),
              0);
    EXPECT_EQ(element->m_pImageOnMemory, kept);
    element->Release();
}

TEST(QanZTccbElementFiles, CopyFileRangeInPieces)
{
    filetree::TempDir dir;
    const std::string path = dir / "big.jpg";
    const std::string content = Pattern(160000);
    ASSERT_TRUE(filetree::WriteFile(path, content));
    RecordingStorage storage;
    ASSERT_EQ(CopyFileRange(path.c_str(), 10000, 150000, &storage, Stamp(path)), 0);
    EXPECT_EQ(storage.m_Pieces, (std::vector<int32_t>{65536, 65536, 18928}));
    EXPECT_EQ(storage.m_Bytes, content.substr(10000, 150000));

    RecordingStorage other;
    EXPECT_EQ(CopyFileRange(path.c_str(), 0, 10, &other, Stamp(path) ^ 1), -1);
    EXPECT_TRUE(other.m_Pieces.empty());
    EXPECT_EQ(CopyFileRange(path.c_str(), 159990, 100, &other, QanZTccbElement::kAnyStamp), -1); // past the end
    other.m_Fail = true;
    EXPECT_EQ(CopyFileRange(path.c_str(), 0, 10, &other, QanZTccbElement::kAnyStamp), -1);
    EXPECT_EQ(CopyFileRange((dir / "missing").c_str(), 0, 10, &other, QanZTccbElement::kAnyStamp), -1);
}

TEST(QanZTccbElementFiles, CopyFirstImageChunk)
{
    filetree::TempDir dir;
    const std::string path = dir / "image.iif";
    const std::string data = Pattern(70000);
    {
        QanZFileFormat file;
        ASSERT_EQ(file.Create(path.c_str()), 0);
        ASSERT_EQ(file.BeginChunk(256, 0), 0);
        ASSERT_EQ(file.WriteChunkData("thumb", 5), 0);
        ASSERT_EQ(file.EndChunk(), 0);
        ASSERT_EQ(file.BeginChunk(1, 0), 0);
        ASSERT_EQ(file.WriteChunkData(data.data(), data.size()), 0);
        ASSERT_EQ(file.EndChunk(), 0);
        ASSERT_EQ(file.Close(), 0);
    }
    RecordingStorage storage;
    int32_t size = -1;
    ASSERT_EQ(CopyFirstImageChunk(path.c_str(), &storage, Stamp(path), &size), 0);
    EXPECT_EQ(size, 70000);
    EXPECT_EQ(storage.m_Pieces, (std::vector<int32_t>{65536, 4464}));
    EXPECT_EQ(storage.m_Bytes, data);

    const std::string empty = dir / "empty.iif";
    const std::string noImage = dir / "none.iif";
    {
        QanZFileFormat file;
        ASSERT_EQ(file.Create(empty.c_str()), 0);
        ASSERT_EQ(file.BeginChunk(1, 0), 0);
        ASSERT_EQ(file.EndChunk(), 0);
        ASSERT_EQ(file.Close(), 0);
        ASSERT_EQ(file.Create(noImage.c_str()), 0);
        ASSERT_EQ(file.BeginChunk(2, 0), 0);
        ASSERT_EQ(file.EndChunk(), 0);
        ASSERT_EQ(file.Close(), 0);
    }
    RecordingStorage second;
    ASSERT_EQ(CopyFirstImageChunk(empty.c_str(), &second, QanZTccbElement::kAnyStamp, &size), 0);
    EXPECT_EQ(size, 0);
    EXPECT_TRUE(second.m_Pieces.empty());
    EXPECT_EQ(CopyFirstImageChunk(noImage.c_str(), &second, QanZTccbElement::kAnyStamp, &size),
              QanZFileFormat::kErrRead);
    second.m_Fail = true;
    EXPECT_EQ(CopyFirstImageChunk(path.c_str(), &second, QanZTccbElement::kAnyStamp, &size), QanZFileFormat::kErrRead);
    EXPECT_EQ(CopyFirstImageChunk(path.c_str(), &second, Stamp(path) + 1, &size), -1);
    const std::string plain = dir / "plain.txt";
    ASSERT_TRUE(filetree::WriteFile(plain, "not a chunked file"));
    EXPECT_NE(CopyFirstImageChunk(plain.c_str(), &second, QanZTccbElement::kAnyStamp, &size), 0);
}

TEST(QanZTccbElementFiles, StampAndExtensions)
{
    filetree::TempDir dir;
    const std::string path = dir / "a.JPG";
    ASSERT_TRUE(filetree::WriteFile(path, "x"));
    struct stat record;
    ASSERT_EQ(GetFileStat(path.c_str(), &record), 0);
    EXPECT_EQ(Stamp(path), static_cast<uint32_t>(record.st_mtime));
    EXPECT_NE(GetFileStat((dir / "missing").c_str(), &record), 0);
    uint32_t stamp = 0;
    EXPECT_EQ(GetFileStamp((dir / "missing").c_str(), &stamp), -1);

    EXPECT_TRUE(IsExtensionIn("a.JPG", ".jpg", ".jpeg", nullptr));
    EXPECT_TRUE(IsExtensionIn("dir.x/b.Jpeg", ".jpg", ".jpeg", nullptr));
    EXPECT_FALSE(IsExtensionIn("a.png", ".jpg", ".jpeg", nullptr));
    EXPECT_FALSE(IsExtensionIn("noext", ".jpg", nullptr));
    EXPECT_FALSE(IsExtensionIn("a.jpg", nullptr));
}
