// Three-frame files: the frame data of synthetic three-frame VXR and DNG files,
// the split into single frames, and the single-frame files written from them,
// read back by our reader and by exiftool.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "qanbasiclibs/qanz/makernote/QanZTiffExifDNG.h"
#include "qanbasiclibs/qanz/makernote/QanZTiffExifTorvex.h"
#include "tests/qanbasiclibs/qanz/makernote/MakerNoteFixture.h"
#include "tests/support/TestData.h"
#include "tests/support/ToolOracle.h"

namespace {

using namespace makernotetest;
using testsupport::TiffBuilder;
using T = QanZTiffExifTorvex;

Bytes Block(uint8_t seed, size_t n, bool jpeg = false)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(seed + 3 * i);
    if (jpeg && n >= 4) {
        b[0] = 0xFF;
        b[1] = 0xD8;
        b[2] = 0xFF;
        b[n - 2] = 0xFF;
        b[n - 1] = 0xD9;
    }
    return b;
}

// Maker-note entries of a frame, all values inline; the preview lies at
// previewOffset counted from the maker note's base.
std::vector<NoteEntry> FrameNote(const TiffBuilder& b, uint32_t previewOffset, uint32_t previewLength, uint8_t frame)
{
    return {{4, 4, 1, b.U32(previewOffset)},
            {2, 3, 2, [&] {
                 Bytes v = b.U16(40);
                 const Bytes h = b.U16(30);
                 v.insert(v.end(), h.begin(), h.end());
                 return v;
             }()},
            {3, 4, 1, b.U32(previewLength)},
            {5, 4, 1, b.U32(TestCameraTable::ModelId(22))},
            {8, 3, 1, b.U16(1)},
            {52, 1, 4, {frame, 2, 3, 4}},
            {62, 1, 4, {1, 2, 3, 4}},
            {133, 1, 4, {1, 0, 1, 0}}};
}

struct VxrFile {
    Bytes bytes;
    Bytes raw[3];
    Bytes thumbnail[3];
    Bytes large;
    Bytes preview[3];
};

// IFD0 (frame 1, raw data in two strips apart from each other, its Exif IFD
// with the maker note), IFD1 (thumbnail), IFD2 (large preview); sub-IFDs 0 and 1
// for frames 2 and 3, each with its Exif IFD and a chained thumbnail IFD.
VxrFile MakeVxr(int32_t subFrames, bool orientationOfSubFrames)
{
    VxrFile f;
    TiffBuilder b(true);
    f.raw[0] = Block(1, 60);
    const uint32_t raw1a = b.AddData(Bytes(f.raw[0].begin(), f.raw[0].begin() + 30));
    b.AddData({0xEE, 0xEE});
    const uint32_t raw1b = b.AddData(Bytes(f.raw[0].begin() + 30, f.raw[0].end()));
    f.thumbnail[0] = Block(10, 24, true);
    f.large = Block(20, 50, true);
    const uint32_t thumb1 = b.AddData(f.thumbnail[0]);
    const uint32_t large = b.AddData(f.large);
    uint32_t raw[3] = {0};
    uint32_t thumb[3] = {0};
    for (int32_t k = 0; k < 3; ++k)
        f.preview[k] = Block(static_cast<uint8_t>(40 + k), 16 + 2 * k, true);
    const uint32_t preview0 = b.AddData(f.preview[0]);
    for (int32_t k = 1; k < 3; ++k) {
        f.raw[k] = Block(static_cast<uint8_t>(60 + k), 40);
        f.thumbnail[k] = Block(static_cast<uint8_t>(80 + k), 12, true);
        raw[k] = b.AddData(f.raw[k]);
        thumb[k] = b.AddData(f.thumbnail[k]);
    }
    // Exif IFDs with one MakerNote each: the note lies 18 bytes after its IFD.
    // Frame 1's offsets count from the TIFF header, those of frames 2 and 3 from
    // the maker note: their previews follow the notes, and the offsets are set
    // when the previews have their places.
    uint32_t exif[3] = {0};
    uint32_t notes[3] = {0};
    for (int32_t k = 0; k < 3; ++k) {
        const uint32_t exifAt = (b.Size() + 1) & ~1u;
        notes[k] = exifAt + 18;
        const Bytes note = BuildNote(ShortHeader(true), true,
                                     FrameNote(b, k == 0 ? preview0 : 0, static_cast<uint32_t>(f.preview[k].size()),
                                               static_cast<uint8_t>(k + 1)),
                                     notes[k]);
        exif[k] = b.AddIFD({TiffBuilder::Bytes(37500, 7, note)});
        EXPECT_EQ(exif[k], exifAt);
    }
    for (int32_t k = 1; k < 3; ++k) {
        const uint32_t at = b.AddData(f.preview[k]);
        // Tag 4 is the note's first entry: its value field is 16 bytes in.
        b.Patch32(notes[k] + 16, at - notes[k]);
    }
    uint32_t subs[2] = {0, 0};
    for (int32_t k = 1; k <= subFrames; ++k) {
        const uint32_t chained =
            b.AddIFD({b.Long(256, {16}), b.Long(513, {thumb[k]}), b.Long(514, {12})});
        std::vector<TiffBuilder::Entry> entries = {b.Long(256, {8}), b.Long(257, {5}), b.Long(273, {raw[k]}),
                                                   b.Long(278, {5}), b.Long(279, {40}), b.Long(34665, {exif[k]})};
        if (orientationOfSubFrames)
            entries.insert(entries.begin() + 4, b.Short(274, {1}));
        subs[k - 1] = b.AddIFD(entries, chained);
    }
    const uint32_t ifd2 = b.AddIFD({b.Long(256, {64}), b.Long(513, {large}), b.Long(514, {50})});
    const uint32_t ifd1 = b.AddIFD({b.Long(256, {16}), b.Long(513, {thumb1}), b.Long(514, {24})}, ifd2);
    std::vector<uint32_t> subOffsets(subs, subs + subFrames);
    std::vector<TiffBuilder::Entry> ifd0 = {b.Long(256, {12}),       b.Long(257, {5}),
                                            b.Ascii(271, "TORVEX"), b.Long(273, {raw1a, raw1b}),
                                            b.Short(274, {6}),      b.Long(278, {3}),
                                            b.Long(279, {30, 30}),  b.Long(34665, {exif[0]})};
    if (subFrames > 0)
        ifd0.push_back(b.Long(330, subOffsets));
    b.SetFirst(b.AddIFD(ifd0, ifd1));
    f.bytes = b.Bytes();
    return f;
}

std::unique_ptr<T> ReadVxr(const Bytes& file)
{
    auto model = std::make_unique<T>();
    QanZStorageMemBrowse storage(file.data(), static_cast<uint32_t>(file.size()));
    EXPECT_EQ(model->Read(&storage), 0);
    model->SetMakerDataKind(T::kMakerDataVxr);
    EXPECT_EQ(model->ReadFrameData(&storage), 0);
    return model;
}

Bytes Of(const QanZBufferINT8U* b)
{
    return b && b->GetData() ? Bytes(b->GetData(), b->GetData() + b->GetValidCount()) : Bytes{};
}

TEST(QanZTiffExifTorvexFrames, ReadsTheFrameDataOfAThreeFrameVxrFile)
{
    TestCameraTable cameras;
    const VxrFile f = MakeVxr(2, true);
    std::unique_ptr<T> model = ReadVxr(f.bytes);
    EXPECT_EQ(Of(&model->m_RawData), f.raw[0]) << "strips gathered one by one";
    EXPECT_EQ(Of(&model->m_ThumbnailData), f.thumbnail[0]);
    EXPECT_EQ(Of(&model->m_LargePreviewData), f.large);
    EXPECT_EQ(Of(&model->m_PreviewImage), f.preview[0]);
    EXPECT_EQ(model->m_PreviewArea.right, 40);
    EXPECT_EQ(model->m_PreviewImageArea.left, 3);
    EXPECT_EQ(model->m_PreviewImageArea.bottom, 28);
    ASSERT_EQ(model->m_SubFrameData.GetCount(), 2);
    EXPECT_EQ(Of(model->m_SubFrameData.GetAt(1)), f.raw[2]);
    EXPECT_EQ(Of(model->m_SubFrameThumbnailData.GetAt(0)), f.thumbnail[1]);
    EXPECT_EQ(Of(model->m_SubFramePreviewImages.GetAt(1)), f.preview[2]);
    EXPECT_EQ(model->m_SubFrameMakerNoteIFDs.GetAt(0)->entryCount, 8);
    EXPECT_EQ(model->m_SubFrameThumbnailIFDs.GetAt(1)->entryCount, 3);

    QanZTiffExifTorvex other;
    EXPECT_EQ(other.ReadFrameData(nullptr), -1) << "no maker-data kind";
    T none;
    EXPECT_EQ(none.SplitFrames(&other, &other, &other, nullptr), -1);
}

TEST(QanZTiffExifTorvexFrames, SplitsAndWritesThreeVxrFrames)
{
    TestCameraTable cameras;
    const VxrFile f = MakeVxr(2, true);
    std::unique_ptr<T> model = ReadVxr(f.bytes);
    T frames[3];
    const QanZTiffExifTag xmp = Ascii(700, "<x:xmpmeta/>");
    ASSERT_EQ(model->SplitFrames(&frames[0], &frames[1], &frames[2], &xmp), 0);
    testsupport::TempFolder folder;
    for (int32_t k = 0; k < 3; ++k) {
        T& x = frames[k];
        EXPECT_EQ(x.GetMakerDataKind(), T::kMakerDataVxr);
        EXPECT_EQ(x.GetIFDCount(), 3);
        EXPECT_EQ(x.GetOrientation(0), 6) << "the first frame's orientation";
        EXPECT_EQ(x.GetTag(nullptr, 0, 700, nullptr) == 0, k > 0);
        EXPECT_NE(x.GetTag(nullptr, 0, 330, nullptr), 0);
        int32_t value = 0;
        EXPECT_EQ(x.GetExifTagInt(&value, 0, 41985), 0);
        EXPECT_EQ(value, 0);
        EXPECT_EQ(Of(&x.m_RawData), f.raw[k]);
        EXPECT_EQ(Of(&x.m_PreviewImage), f.preview[k]);

        QanZStorageMemoryWrite out;
        ASSERT_EQ(x.WriteSingleFrame(&out), 0);
        const Bytes written(out.GetBuffer(), out.GetBuffer() + out.GetSize());
        T read;
        ASSERT_EQ(ReadInto(read, written), 0);
        int32_t quality = 0, drive[4];
        read.GetImageQuality(&quality);
        EXPECT_EQ(quality, 4);
        read.GetDriveSetting(&drive[0], &drive[1], &drive[2], &drive[3]);
        EXPECT_EQ(drive[0], k + 1);
        EXPECT_EQ(drive[3], 240);
        EXPECT_NE(read.GetMakerNoteTag(nullptr, 133), 0);
        ASSERT_GE(read.GetPreviewImageStart(), 0);
        EXPECT_EQ(Bytes(written.begin() + read.GetPreviewImageStart(),
                        written.begin() + read.GetPreviewImageStart() + read.GetPreviewImageLength()),
                  f.preview[k]);
        read.SetMakerDataKind(T::kMakerDataVxr);
        QanZStorageMemBrowse again(written.data(), static_cast<uint32_t>(written.size()));
        ASSERT_EQ(read.ReadFrameData(&again), 0);
        EXPECT_EQ(Of(&read.m_RawData), f.raw[k]);
        EXPECT_EQ(Of(&read.m_ThumbnailData), f.thumbnail[k]);
        EXPECT_EQ(Of(&read.m_LargePreviewData), f.large);

        const auto path = folder / ("frame" + std::to_string(k) + ".vxr");
        ASSERT_TRUE(testsupport::WriteWholeFile(path, written));
        if (testsupport::ToolAvailable("exiftool")) {
            const std::string q = testsupport::ShellQuote(path.string());
            const auto thumb = testsupport::RunTool("exiftool -b -ThumbnailImage " + q);
            EXPECT_EQ(Bytes(thumb.output.begin(), thumb.output.end()), f.thumbnail[k]);
            const auto errors = testsupport::RunTool("exiftool -validate -error -a -s3 " + q);
            EXPECT_EQ(errors.output.find("Error"), std::string::npos) << errors.output;
        } else if (testsupport::UnderCi()) {
            FAIL() << "tool missing: exiftool";
        }
    }
}

TEST(QanZTiffExifTorvexFrames, SplitEdgeCases)
{
    TestCameraTable cameras;
    // One sub-IFD: frame 3 gets no IFD0, frame 2 is whole.
    std::unique_ptr<T> one = ReadVxr(MakeVxr(1, true).bytes);
    T frames[3];
    ASSERT_EQ(one->SplitFrames(&frames[0], &frames[1], &frames[2], nullptr), 0);
    EXPECT_EQ(frames[1].GetIFDCount(), 3);
    EXPECT_EQ(frames[2].GetIFDCount(), 0);
    EXPECT_EQ(one->SplitFrames(&frames[0], nullptr, nullptr, nullptr), 0) << "missing outputs are skipped";

    // A sub-frame without Orientation ends the split with 1 at that frame.
    std::unique_ptr<T> bare = ReadVxr(MakeVxr(2, false).bytes);
    T more[3];
    EXPECT_EQ(bare->SplitFrames(&more[0], &more[1], &more[2], nullptr), 1);
    EXPECT_EQ(more[0].GetIFDCount(), 3);

    // Camera type 37: the quality becomes 9.
    QanZTiffExifTag type37 = Long(5, {TestCameraTable::ModelId(37)});
    one->SetMakerNoteTag(type37, 0);
    ASSERT_EQ(one->SplitFrames(&frames[0], nullptr, nullptr, nullptr), 0);
    int32_t quality = 0;
    frames[0].GetImageQuality(&quality);
    EXPECT_EQ(quality, 9);
}

TEST(QanZTiffExifTorvexFrames, StripLayoutOfWrittenFrames)
{
    struct Case {
        uint32_t rows;
        uint32_t height;
        int32_t length;
        std::vector<uint32_t> counts;
    };
    const Case cases[] = {{16, 100, 7000, {1000, 1000, 1000, 1000, 1000, 1000, 1000}},
                          {34, 100, 7000, {2334, 2334, 2332}},
                          {1, 4, 5, {2, 2, 1, 0}}};
    for (const Case& c : cases) {
        T x;
        x.SetMakerDataKind(T::kMakerDataVxr);
        x.InsertIFD(QanZTiffExifIFD(), -1);
        x.SetTag(Long(257, {c.height}), 0);
        x.SetTag(Long(278, {c.rows}), 0);
        x.SetTag(Short(284, {1}), 0);
        x.m_RawData.Alloc(c.length, true);
        std::memset(x.m_RawData.GetData(), 7, static_cast<size_t>(c.length));
        QanZStorageMemoryWrite out;
        ASSERT_EQ(x.WriteSingleFrame(&out), 0);
        QanZBuffer<uint32_t> counts;
        ASSERT_EQ(x.GetStripByteCounts(counts, 0), 0);
        EXPECT_EQ(std::vector<uint32_t>(counts.GetData(), counts.GetData() + counts.GetValidCount()), c.counts);
        EXPECT_EQ(out.GetSize(), 8 + x.GetIFDInternal(0)->GetSize() + c.length);
    }
    // Planes stored apart are refused before anything is written.
    T planar;
    planar.SetMakerDataKind(T::kMakerDataVxr);
    planar.InsertIFD(QanZTiffExifIFD(), -1);
    planar.SetTag(Short(284, {2}), 0);
    QanZStorageMemoryWrite out;
    EXPECT_EQ(planar.WriteSingleFrame(&out), -1);
    EXPECT_EQ(out.GetSize(), 0);
    T nothing;
    nothing.SetMakerDataKind(T::kMakerDataDngTorvex);
    EXPECT_EQ(nothing.WriteSingleFrame(&out), -1);
}

// --- DNG -------------------------------------------------------------------------------

struct DngFile {
    Bytes bytes;
    Bytes raw[3];
    Bytes thumbnail[3];
    Bytes large;
};

// The maker note of a frame as DNG private data: the long header, its offsets
// from its own first byte, the preview behind the IFD.
Bytes PrivateData(const TiffBuilder& b, uint8_t frame, const Bytes& preview)
{
    const std::vector<NoteEntry> entries = FrameNote(b, 0, static_cast<uint32_t>(preview.size()), frame);
    Bytes note = BuildNote(LongHeader(false), false, entries, 0);
    // Tag 4 (the first entry) points behind the IFD.
    const uint32_t at = static_cast<uint32_t>(note.size());
    const Bytes offset = b.U32(at);
    std::copy(offset.begin(), offset.end(), note.begin() + 10 + 2 + 8);
    note.insert(note.end(), preview.begin(), preview.end());
    return note;
}

DngFile MakeDng(Bytes* previews)
{
    DngFile f;
    TiffBuilder b(false);
    uint32_t raw[3], thumb[3];
    for (int32_t k = 0; k < 3; ++k) {
        f.raw[k] = Block(static_cast<uint8_t>(100 + k), 48);
        f.thumbnail[k] = Block(static_cast<uint8_t>(120 + k), 18);
        raw[k] = b.AddData(f.raw[k]);
        thumb[k] = b.AddData(f.thumbnail[k]);
    }
    f.large = Block(140, 30, true);
    const uint32_t large = b.AddData(f.large);
    uint32_t exif[3];
    for (int32_t k = 0; k < 3; ++k)
        exif[k] = b.AddIFD({b.Short(34855, {static_cast<uint32_t>(100 * (k + 1))})});
    const uint32_t sub0 = b.AddIFD({b.Long(257, {4}), b.Long(273, {raw[0]}), b.Long(278, {4}), b.Long(279, {48})});
    const uint32_t sub1 = b.AddIFD({b.Long(257, {2}), b.Long(273, {large}), b.Long(278, {2}), b.Long(279, {30})});
    const uint32_t sub2 = b.AddIFD({b.Long(257, {4}), b.Long(273, {raw[1]}), b.Long(278, {4}), b.Long(279, {48})});
    const uint32_t sub3 = b.AddIFD({b.Long(257, {4}), b.Long(273, {raw[2]}), b.Long(278, {4}), b.Long(279, {48})});
    auto mainIFD = [&](int32_t k, uint32_t next) {
        std::vector<TiffBuilder::Entry> e = {b.Long(257, {3}), b.Long(273, {thumb[k]}), b.Short(274, {8}),
                                             b.Long(278, {3}), b.Long(279, {18}), b.Long(34665, {exif[k]}),
                                             TiffBuilder::Bytes(50706, 1, {1, 4, 0, 0}),
                                             TiffBuilder::Bytes(50740, 1, PrivateData(b, static_cast<uint8_t>(k + 1),
                                                                                      previews[k]))};
        if (k == 0)
            e.insert(e.begin() + 5, b.Long(330, {sub0, sub1, sub2, sub3}));
        return b.AddIFD(e, next);
    };
    const uint32_t ifd2 = mainIFD(2, 0);
    const uint32_t ifd1 = mainIFD(1, ifd2);
    b.SetFirst(mainIFD(0, ifd1));
    f.bytes = b.Bytes();
    return f;
}

TEST(QanZTiffExifTorvexFrames, SplitsAndWritesThreeDngFrames)
{
    TestCameraTable cameras;
    Bytes previews[3] = {Block(1, 20, true), Block(2, 22, true), Block(3, 24, true)};
    const DngFile f = MakeDng(previews);
    QanZStorageMemBrowse storage(f.bytes.data(), static_cast<uint32_t>(f.bytes.size()));
    QanZTiffExifDNG dng;
    ASSERT_EQ(dng.Read(&storage), 0);
    std::unique_ptr<T> model(T::CreateFromDNG(&dng));
    ASSERT_TRUE(model);
    model->SetMakerDataKind(T::kMakerDataDngTorvex);
    ASSERT_EQ(model->ReadFrameData(&storage), 0);
    EXPECT_EQ(Of(&model->m_PreviewImage), previews[0]);
    EXPECT_EQ(Of(&model->m_RawData), f.raw[0]);
    EXPECT_EQ(Of(&model->m_LargePreviewData), f.large);
    EXPECT_EQ(Of(model->m_SubFrameThumbnailData.GetAt(1)), f.thumbnail[2]);
    EXPECT_EQ(Of(model->m_SubFramePreviewImages.GetAt(0)), previews[1]);

    T frames[3];
    ASSERT_EQ(model->SplitFrames(&frames[0], &frames[1], &frames[2], nullptr), 0);
    for (int32_t k = 0; k < 3; ++k) {
        T& x = frames[k];
        EXPECT_EQ(x.GetSubIFDCount(), 2);
        EXPECT_EQ(Of(&x.m_RawData), f.raw[k]);
        EXPECT_EQ(Of(&x.m_ThumbnailData), f.thumbnail[k]);
        QanZStorageMemoryWrite out;
        ASSERT_EQ(x.WriteSingleFrame(&out), 0);
        EXPECT_TRUE(x.m_UseLongHeader);
        const Bytes written(out.GetBuffer(), out.GetBuffer() + out.GetSize());
        QanZStorageMemBrowse again(written.data(), static_cast<uint32_t>(written.size()));
        QanZTiffExifDNG read;
        int32_t size = 0;
        ASSERT_EQ(read.Read(&again), 0);
        std::unique_ptr<T> note(T::CreateFromDNG(&read));
        ASSERT_TRUE(note) << "the frame's maker note in its private data";
        int32_t drive[4];
        note->GetDriveSetting(&drive[0], &drive[1], &drive[2], &drive[3]);
        EXPECT_EQ(drive[0], k + 1);
        EXPECT_EQ(drive[3], 240);
        EXPECT_EQ(read.GetISO(), 100 * (k + 1));
        note->SetMakerDataKind(T::kMakerDataDngTorvex);
        ASSERT_EQ(note->ReadFrameData(&again), 0);
        EXPECT_EQ(Of(&note->m_RawData), f.raw[k]);
        EXPECT_EQ(Of(&note->m_ThumbnailData), f.thumbnail[k]);
        EXPECT_EQ(Of(&note->m_LargePreviewData), f.large);
        EXPECT_EQ(Of(&note->m_PreviewImage), previews[k]);
        QanZStorageMemBrowse check(written.data(), static_cast<uint32_t>(written.size()));
        QanZTiffExifDNG sized;
        EXPECT_EQ(sized.ReadDng(&check, &size), -1) << "no UniqueCameraModel in these frames";
    }
}

} // namespace
