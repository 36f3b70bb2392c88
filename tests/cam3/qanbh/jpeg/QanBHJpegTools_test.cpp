#include "cam3/qanbh/jpeg/QanBHJpegTools.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "cam3/qanbh/jpeg/QanBHJpegReadStorage.h"
#include "tests/cam3/qanbh/jpeg/JpegEncodeTestSupport.h"
#include "tests/qanbasiclibs/qanz/tccb/TccbTestSupport.h"

namespace {

using jpegenctest::MakeBitmap;
using jpegenctest::ReadBitmap;
using jpegenctest::Segments;

std::vector<uint8_t> Bytes(QanZStorageMemoryWrite& storage)
{
    return std::vector<uint8_t>(storage.GetBuffer(), storage.GetBuffer() + storage.GetSize());
}

// A picture with dark bands: rows [0, top) and [h - bottom, h), columns [0,
// left) and [w - right, w) at level 10, the rest the synthetic picture
// lightened so that no pixel of it is dark.
jpegtest::Image Framed(int32_t w, int32_t h, int32_t top, int32_t bottom, int32_t left, int32_t right)
{
    jpegtest::Image image = jpegtest::Synthetic(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = image.Pixel(x, y);
            const bool band = y < top || y >= h - bottom || x < left || x >= w - right;
            for (int32_t c = 0; c < 3; ++c)
                p[c] = band ? 10 : static_cast<uint8_t>(60 + p[c] * 3 / 4);
        }
    return image;
}

TEST(QanBHJpegTools, QualityRecords)
{
    QanBHJQuantParam param;
    param.m_Quality = 33;
    EXPECT_FALSE(QanBHJpegTools::SetQuality(&param, 101));
    EXPECT_FALSE(QanBHJpegTools::SetQuality(&param, -1));
    EXPECT_EQ(param.m_Quality, 33);
    EXPECT_TRUE(QanBHJpegTools::SetQuality(&param, 0));
    EXPECT_EQ(param.m_Mode, QanBHJQuantParam::kModeQuality);
    EXPECT_EQ(param.m_Quality, 0);
}

TEST(QanBHJpegTools, ReencodingWithTheSourceTablesKeepsThem)
{
    QAN_REQUIRE_TOOL("cjpeg");
    testsupport::TempFolder folder;
    const jpegtest::Image image = jpegtest::Synthetic(96, 64);
    const std::vector<uint8_t> source = jpegtest::RunCjpeg(image, "-quality 83", folder);
    ASSERT_FALSE(source.empty());
    QanZStorageMemBrowse in(source.data(), static_cast<uint32_t>(source.size()));
    QanBHJpegReadStorage decoder;
    ASSERT_TRUE(decoder.Open(&in, 1));
    QANBHJIMAGEINFO header{};
    ASSERT_TRUE(decoder.ReadHeader(&header, true));
    QanBHJQuantParam param;
    ASSERT_TRUE(QanBHJpegTools::UseSourceQuantTables(&param, decoder.m_Frame));
    EXPECT_EQ(param.m_Mode, QanBHJQuantParam::kModeTables);
    EXPECT_EQ(param.m_Quality, -1);
    EXPECT_EQ(param.m_TableCount, 2);

    tccbtest::Store store;
    QanZTccb* bitmap = MakeBitmap(store.m_pSection, image);
    QanZStorageMemoryWrite out;
    ASSERT_EQ(QanBHJpegTools::EncodeBitmapEx(bitmap, &out, &param, QanBHJPEGEncoder::kType420, nullptr, nullptr, 1, 0,
                                             true, false),
              0);
    std::vector<std::vector<uint8_t>> a, b;
    for (const auto& s : Segments(Bytes(out)))
        if (s.marker == 0xDB)
            a.push_back(s.payload);
    for (const auto& s : Segments(source))
        if (s.marker == 0xDB)
            b.push_back(s.payload);
    EXPECT_EQ(a, b);

    QanBHJFrameInfo empty{};
    EXPECT_FALSE(QanBHJpegTools::UseSourceQuantTables(&param, empty));
    store.m_pSection->DeleteTccb(bitmap);
}

TEST(QanBHJpegTools, EncodeAndDecodeBitmaps)
{
    tccbtest::Store store;
    const jpegtest::Image image = jpegtest::Synthetic(150, 100, 6);
    QanZTccb* bitmap = MakeBitmap(store.m_pSection, image);

    QanZStorageMemoryWrite bare;
    ASSERT_EQ(QanBHJpegTools::EncodeBitmap(bitmap, &bare, 90, true, false, 72, 72), 0);
    EXPECT_EQ(jpegenctest::Markers(Bytes(bare)), (std::vector<int32_t>{0xD8, 0xDB, 0xC4, 0xC0, 0xDA, 0xD9}));

    QanZStorageMemoryWrite exif;
    ASSERT_EQ(QanBHJpegTools::EncodeThumbnail(bitmap, &exif, 90, QanBHJPEGEncoder::kTypeExif444, nullptr, nullptr, 4,
                                              0, true, false),
              0);
    EXPECT_EQ(jpegenctest::CountMarker(Bytes(exif), 0xE1), 1);

    for (bool reduced : {false, true}) {
        QanZTccb* target = store.m_pSection->CreateTccb(4, nullptr, 0);
        exif.Seek(0, QanZStorage::kSeekBegin);
        ASSERT_EQ(QanBHJpegTools::DecodeToBitmap(&exif, target, reduced, 0, nullptr), 0);
        QanZRect rect;
        target->GetImageRect(&rect);
        if (reduced) {
            EXPECT_EQ(rect.right, 19);
            EXPECT_EQ(rect.bottom, 13);
        } else {
            EXPECT_EQ(rect.right, 150);
            EXPECT_EQ(rect.bottom, 100);
            EXPECT_GT(jpegtest::Psnr(ReadBitmap(target, 0, 0, 150, 100), image), 28.0);
        }
        store.m_pSection->DeleteTccb(target);
    }
    exif.Seek(7, QanZStorage::kSeekBegin);
    const QanBHJpegTools::Size size = QanBHJpegTools::GetJpegSize(&exif);
    EXPECT_EQ(size.m_Width, -1) << "no JPEG at that position";
    exif.Seek(0, QanZStorage::kSeekBegin);
    const QanBHJpegTools::Size whole = QanBHJpegTools::GetJpegSize(&exif);
    EXPECT_EQ(whole.m_Width, 150);
    EXPECT_EQ(whole.m_Height, 100);
    EXPECT_EQ(exif.GetPos(), 0) << "the position is kept";
    store.m_pSection->DeleteTccb(bitmap);
}

TEST(QanBHJpegTools, EveryEncodingEntryQuantisesAsCjpegDoes)
{
    // No method is set here: each entry must quantise with the start-up's
    // rounding quantiser, as good as cjpeg at the same quality (the truncating
    // one loses 2 to 7 dB).
    QAN_REQUIRE_TOOL("cjpeg");
    QAN_REQUIRE_TOOL("djpeg");
    ASSERT_EQ(QanBHJFDCT::GetMethod(), QanBHJFDCT::kStartupMethod);
    testsupport::TempFolder folder;
    const jpegtest::Image image = jpegtest::Synthetic(192, 144, 9);
    tccbtest::Store store;
    QanZTccb* bitmap = MakeBitmap(store.m_pSection, image);
    QanBHJQuantParam param;
    ASSERT_TRUE(QanBHJpegTools::SetQuality(&param, 75));
    const QanBHJpegTools::Size box{200, 150};
    struct Entry {
        const char* name;
        const char* sampling;
        std::function<std::vector<uint8_t>()> encode;
    } entries[] = {
        {"EncodeBitmap", "2x1",
         [&] {
             QanZStorageMemoryWrite out;
             EXPECT_EQ(QanBHJpegTools::EncodeBitmap(bitmap, &out, 75, true, true, 72, 72), 0);
             return Bytes(out);
         }},
        {"EncodeBitmapEx", "2x2",
         [&] {
             QanZStorageMemoryWrite out;
             EXPECT_EQ(QanBHJpegTools::EncodeBitmapEx(bitmap, &out, &param, QanBHJPEGEncoder::kType420, nullptr,
                                                      nullptr, 1, 0, true, true),
                       0);
             return Bytes(out);
         }},
        {"EncodeBitmapWithApp", "1x1",
         [&] {
             QanZStorageMemoryWrite out;
             EXPECT_EQ(QanBHJpegTools::EncodeBitmapWithApp(bitmap, &out, &param, QanBHJPEGEncoder::kType444, nullptr,
                                                           nullptr, 2, 0, true, true, 72),
                       0);
             return Bytes(out);
         }},
        {"EncodeThumbnail", "1x1",
         [&] {
             QanZStorageMemoryWrite out;
             EXPECT_EQ(QanBHJpegTools::EncodeThumbnail(bitmap, &out, 75, QanBHJPEGEncoder::kTypeExif444, nullptr,
                                                       nullptr, 1, 0, true, true),
                       0);
             return Bytes(out);
         }},
        {"EncodeFitted", "2x1",
         [&] {
             QanZStorageMemoryWrite out;
             EXPECT_EQ(QanBHJpegTools::EncodeFitted(bitmap, &out, 0, &box, 0, 0, 0, true, true, 72, 72, 75), 0);
             return Bytes(out);
         }},
        {"QanBHJPEGEncoder", "2x2",
         [&] {
             jpegenctest::EncodeOptions o;
             o.quality = 75;
             o.type = QanBHJPEGEncoder::kType420;
             o.standardTables = true;
             const jpegenctest::EncodeResult r = jpegenctest::EncodeImage(image, o);
             EXPECT_TRUE(r.ok);
             return r.bytes;
         }},
    };
    for (const Entry& e : entries) {
        const std::vector<uint8_t> ours = e.encode();
        ASSERT_FALSE(ours.empty()) << e.name;
        const std::vector<uint8_t> theirs =
            jpegtest::RunCjpeg(image, std::string("-quality 75 -sample ") + e.sampling, folder);
        ASSERT_FALSE(theirs.empty());
        const double psnrOurs = jpegtest::Psnr(jpegenctest::Djpeg(ours, folder, "ours.jpg"), image);
        const double psnrTheirs = jpegtest::Psnr(jpegenctest::Djpeg(theirs, folder, "theirs.jpg"), image);
        EXPECT_GT(psnrOurs, psnrTheirs - 0.3) << e.name;
    }
    store.m_pSection->DeleteTccb(bitmap);
}

TEST(QanBHJpegTools, ReducedDecodingReadsEveryDCScan)
{
    // DC values spread over several scans: one scan per component, a DC scan
    // of its own before the AC ones, a refinement of the DC bits.
    QAN_REQUIRE_TOOL("cjpeg");
    QAN_REQUIRE_TOOL("djpeg");
    testsupport::TempFolder folder;
    const jpegtest::Image image = jpegtest::Synthetic(160, 96, 5);
    struct Case {
        const char* name;
        const char* script; // cjpeg -scans, or null for its progressive default
    } cases[] = {
        {"sequential, a scan per component", "0: 0 63 0 0; 1: 0 63 0 0; 2: 0 63 0 0;"},
        {"progressive, a DC scan per component", "0: 0 0 0 0; 1: 0 0 0 0; 2: 0 0 0 0; 0: 1 63 0 0; 1: 1 63 0 0; 2: 1 63 0 0;"},
        {"progressive, DC refined last", "0,1,2: 0 0 0 1; 0: 1 63 0 0; 1: 1 63 0 0; 2: 1 63 0 0; 0,1,2: 0 0 1 0;"},
        {"cjpeg's progressive script", nullptr},
    };
    // Full chroma: at 1/8 djpeg takes chroma AC terms of subsampled frames.
    for (const Case& c : cases) {
        std::string options = "-quality 90 -sample 1x1 ";
        if (c.script) {
            const std::filesystem::path scans = folder / "scans.txt";
            ASSERT_TRUE(testsupport::WriteWholeFile(scans, std::vector<uint8_t>(c.script, c.script + std::strlen(c.script))));
            options += "-scans " + scans.string();
        } else {
            options += "-progressive";
        }
        const std::vector<uint8_t> bytes = jpegtest::RunCjpeg(image, options, folder);
        ASSERT_FALSE(bytes.empty()) << c.name;
        const std::filesystem::path file = folder / "in.jpg";
        const jpegtest::Image reference = jpegtest::RunDjpeg(file, "-scale 1/8 -nosmooth -ppm");
        ASSERT_EQ(reference.width, 20) << c.name;
        tccbtest::Store store;
        QanZTccb* target = store.m_pSection->CreateTccb(4, nullptr, 0);
        QanZStorageMemBrowse in(bytes.data(), static_cast<uint32_t>(bytes.size()));
        EXPECT_EQ(QanBHJpegTools::DecodeToBitmap(&in, target, true, 0, nullptr), 0) << c.name;
        const jpegtest::Image got = ReadBitmap(target, 0, 0, reference.width, reference.height);
        EXPECT_GT(jpegtest::Psnr(got, reference), 40.0) << c.name;
        store.m_pSection->DeleteTccb(target);

        // A stream that ends before the last component's DC scan fails.
        if (c.script && c.name[0] == 's') {
            const size_t last = [&] {
                size_t at = 0;
                for (size_t i = 2; i + 1 < bytes.size(); ++i)
                    if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA)
                        at = i;
                return at;
            }();
            std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(last));
            cut.push_back(0xFF);
            cut.push_back(0xD9);
            QanZStorageMemBrowse shortIn(cut.data(), static_cast<uint32_t>(cut.size()));
            QanZTccb* other = store.m_pSection->CreateTccb(4, nullptr, 0);
            EXPECT_EQ(QanBHJpegTools::DecodeToBitmap(&shortIn, other, true, 0, nullptr), -1) << c.name;
            store.m_pSection->DeleteTccb(other);
        }
    }
}

TEST(QanBHJpegTools, BitmapsEncodeAlikeWithWorkers)
{
    // Worker jobs read through clones of the TCCB reader, each with its own copy
    // of the bitmap.
    tccbtest::Store store(16384, 512, 8192);
    const jpegtest::Image image = jpegtest::Synthetic(900, 120, 8);
    QanZTccb* bitmap = MakeBitmap(store.m_pSection, image, 3, 5);
    QanBHJQuantParam param;
    param.m_Quality = 88;
    QanZStorageMemoryWrite single;
    QanBHJCoefReadBuffer::s_bUseWorkers = false;
    ASSERT_EQ(QanBHJpegTools::EncodeBitmapEx(bitmap, &single, &param, QanBHJPEGEncoder::kType420, nullptr, nullptr,
                                             1, 0, true, false),
              0);
    QanBHJCoefReadBuffer::s_bUseWorkers = true;
    {
        jpegenctest::ServiceScope scope;
        QanZStorageMemoryWrite parallel;
        ASSERT_EQ(QanBHJpegTools::EncodeBitmapEx(bitmap, &parallel, &param, QanBHJPEGEncoder::kType420, nullptr,
                                                 nullptr, 1, 0, true, false),
                  0);
        EXPECT_TRUE(Bytes(parallel) == Bytes(single));
    }
    const jpegtest::DecodeResult decoded = jpegtest::DecodeLines(Bytes(single));
    EXPECT_GT(jpegtest::Psnr(decoded.image, image), 21.0);
    EXPECT_EQ(store.m_pSection->GetTccbCount(), 1) << "the readers' copies are gone";
    store.m_pSection->DeleteTccb(bitmap);
}

TEST(QanBHJpegTools, GreyJpegsAreNotForBitmaps)
{
    QAN_REQUIRE_TOOL("cjpeg");
    testsupport::TempFolder folder;
    const std::vector<uint8_t> grey = jpegtest::RunCjpeg(jpegtest::Synthetic(40, 30), "-grayscale", folder);
    ASSERT_FALSE(grey.empty());
    QanZStorageMemBrowse in(grey.data(), static_cast<uint32_t>(grey.size()));
    const QanBHJpegTools::Size size = QanBHJpegTools::GetJpegSize(&in);
    EXPECT_EQ(size.m_Width, -1);
    EXPECT_EQ(size.m_Height, -1);
    tccbtest::Store store;
    QanZTccb* target = store.m_pSection->CreateTccb(4, nullptr, 0);
    EXPECT_EQ(QanBHJpegTools::DecodeToBitmap(&in, target, false, 0, nullptr), -1);
    store.m_pSection->DeleteTccb(target);
}

TEST(QanBHJpegTools, RefusedArguments)
{
    tccbtest::Store store;
    QanZTccb* bitmap = MakeBitmap(store.m_pSection, jpegtest::Synthetic(20, 20));
    QanBHJQuantParam param;
    struct Case {
        int32_t type;
        int32_t scanMode;
        int32_t restartRows;
    };
    const Case cases[] = {{-1, 1, 0}, {8, 1, 0}, {0, 3, 0}, {0, 1, -1}};
    for (const Case& c : cases) {
        QanZStorageMemoryWrite out;
        EXPECT_EQ(QanBHJpegTools::EncodeBitmapEx(bitmap, &out, &param, c.type, nullptr, nullptr, c.scanMode,
                                                 c.restartRows, true, false),
                  QanBHJpegTools::kErrArguments);
        EXPECT_EQ(QanBHJpegTools::EncodeBitmapWithApp(bitmap, &out, &param, c.type, nullptr, nullptr, c.scanMode,
                                                      c.restartRows, true, false, 96),
                  QanBHJpegTools::kErrArguments);
        EXPECT_EQ(out.GetSize(), 0);
    }
    QanZStorageMemoryWrite out;
    EXPECT_EQ(QanBHJpegTools::EncodeThumbnail(bitmap, &out, 101, 0, nullptr, nullptr, 1, 0, true, false), -1);
    EXPECT_EQ(QanBHJpegTools::EncodeBitmap(bitmap, nullptr, 90, true, false, 72, 72), -1);
    EXPECT_EQ(QanBHJpegTools::EncodeBitmap(nullptr, &out, 90, true, false, 72, 72), -1);
    store.m_pSection->DeleteTccb(bitmap);
}

TEST(QanBHJpegTools, CropDarkBands)
{
    tccbtest::Store store;
    struct Case {
        const char* name;
        int32_t w, h, top, bottom, left, right;
        QanBHJpegTools::Size aspect;
        bool found;
        QanZRect rect;
    };
    const Case cases[] = {
        {"7 rows top and bottom for 3:2", 160, 120, 7, 7, 0, 0, {3000, 2000}, true, QanZRect(0, 7, 160, 113)},
        {"16:9 picture, 16:9 aspect", 192, 108, 0, 0, 0, 0, {16, 9}, false, QanZRect()},
        {"one row more at the bottom", 160, 120, 7, 8, 0, 0, {3000, 2000}, true, QanZRect(0, 7, 160, 112)},
        {"bands far apart take the smaller", 160, 120, 8, 5, 0, 0, {3000, 2000}, true, QanZRect(0, 5, 160, 115)},
        {"too small a band", 160, 120, 2, 2, 0, 0, {3000, 2000}, false, QanZRect()},
        {"side bands for 4:3", 200, 100, 0, 0, 33, 33, {4, 3}, true, QanZRect(33, 0, 167, 100)},
        {"no aspect: bands at top and bottom", 100, 80, 25, 25, 0, 0, {0, 0}, true, QanZRect(0, 25, 100, 55)},
        {"no band at all", 160, 120, 0, 0, 0, 0, {3000, 2000}, false, QanZRect()},
    };
    for (const Case& c : cases) {
        const jpegtest::Image image = Framed(c.w, c.h, c.top, c.bottom, c.left, c.right);
        QanZTccb* bitmap = MakeBitmap(store.m_pSection, image);
        QanZTccb* cropped = QanBHJpegTools::CropDarkBands(bitmap, c.aspect, 30);
        EXPECT_EQ(cropped != nullptr, c.found) << c.name;
        if (cropped) {
            QanZRect rect;
            cropped->GetImageRect(&rect);
            const int32_t w = c.rect.right - c.rect.left;
            const int32_t h = c.rect.bottom - c.rect.top;
            EXPECT_EQ(rect.left, 0) << c.name;
            EXPECT_EQ(rect.top, 0) << c.name;
            EXPECT_EQ(rect.right, w) << c.name;
            EXPECT_EQ(rect.bottom, h) << c.name;
            const jpegtest::Image got = ReadBitmap(cropped, 0, 0, w, h);
            const jpegtest::Image want = ReadBitmap(bitmap, c.rect.left, c.rect.top, w, h);
            EXPECT_EQ(got.rgb, want.rgb) << c.name;
            cropped->DeleteSelf();
        }
        store.m_pSection->DeleteTccb(bitmap);
    }
}

} // namespace
