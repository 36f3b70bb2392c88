// TIFF LZW: the decoder's two code orders, strip sizes, predictor and broken
// streams; the encoder's stream shape, table restarts and untouched input; round
// trips; and libtiff (tiffcp) as the oracle in both directions.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "qanbasiclibs/qanz/lzw/QanZDecompressorLZWTiff.h"
#include "qanbasiclibs/qanz/lzw/QanZEncoderLZWTiff.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifIFD.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"
#include "tests/support/TestData.h"
#include "tests/support/TiffBuilder.h"
#include "tests/support/ToolOracle.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testsupport::TiffBuilder;

constexpr int32_t A = QanZDecompressorLZWTiff::kAbsent;

// Packs (code, width) pairs most significant bit first, or least significant
// bit first for the old code order.
Bytes Pack(const std::vector<std::pair<int, int>>& codes, bool lsbFirst)
{
    Bytes out;
    uint64_t acc = 0;
    int bits = 0;
    for (auto [code, width] : codes) {
        if (lsbFirst) {
            acc |= static_cast<uint64_t>(code) << bits;
            bits += width;
            while (bits >= 8) {
                out.push_back(static_cast<uint8_t>(acc));
                acc >>= 8;
                bits -= 8;
            }
        } else {
            acc = (acc << width) | static_cast<uint64_t>(code);
            bits += width;
            while (bits >= 8) {
                bits -= 8;
                out.push_back(static_cast<uint8_t>(acc >> bits));
            }
        }
    }
    if (bits > 0)
        out.push_back(static_cast<uint8_t>(lsbFirst ? acc : acc << (8 - bits)));
    return out;
}

Bytes Random(size_t n, uint32_t seed, int range = 256)
{
    std::mt19937 gen(seed);
    Bytes b(n);
    for (auto& v : b)
        v = static_cast<uint8_t>(gen() % static_cast<uint32_t>(range));
    return b;
}

QanZTiffExifIFD Layout(int32_t width, int32_t bits, int32_t samples, int32_t planar, int32_t predictor)
{
    QanZTiffExifIFD ifd;
    QanZTiffExifTag t;
    t.SetLONG(256, static_cast<uint32_t>(width));
    ifd.SetTag(t);
    t.SetSHORT(258, bits);
    ifd.SetTag(t);
    t.SetSHORT(277, samples);
    ifd.SetTag(t);
    t.SetSHORT(284, planar);
    ifd.SetTag(t);
    t.SetSHORT(317, predictor);
    ifd.SetTag(t);
    return ifd;
}

Bytes Encode(QanZEncoderLZWTiff& e, const Bytes& data)
{
    if (e.EncodeStrip(data.data(), static_cast<int32_t>(data.size())) != 0)
        return {};
    return Bytes(e.GetEncodedData(), e.GetEncodedData() + e.GetEncodedSize());
}

// Decodes one strip of rows rows × rowBytes (8-bit, one sample, no predictor).
int16_t DecodeFlat(QanZDecompressorLZWTiff& d, const Bytes& stream, int32_t rowBytes, int32_t rows)
{
    d.SetLayout(rowBytes, rows, 8, 1, rows, 1, 1, A, A, false);
    return d.DecodeStrip(stream.data(), static_cast<int32_t>(stream.size()), 0);
}

Bytes Decoded(const QanZDecompressorLZWTiff& d)
{
    return Bytes(d.GetDecoded().GetData(), d.GetDecoded().GetData() + d.GetDecodedSize());
}

} // namespace

TEST(QanZDecompressorLZWTiff, ReadsBothCodeOrders)
{
    // "ABABABA": A, B, AB (258), ABA (260, the entry being added).
    const std::vector<std::pair<int, int>> codes = {{256, 9}, {65, 9}, {66, 9}, {258, 9}, {260, 9}, {257, 9}};
    for (bool old : {false, true}) {
        const Bytes stream = Pack(codes, old);
        EXPECT_EQ(old, stream[0] == 0 && (stream[1] & 1) != 0);
        QanZDecompressorLZWTiff d;
        ASSERT_EQ(DecodeFlat(d, stream, 7, 1), 0) << old;
        EXPECT_EQ(Decoded(d), Bytes({'A', 'B', 'A', 'B', 'A', 'B', 'A'})) << old;
        EXPECT_EQ(d.GetStripIndex(), 0);
    }
}

TEST(QanZDecompressorLZWTiff, RefusesBrokenStreams)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> codes;
        int32_t size;
    };
    const Case cases[] = {
        {"ends early", {{256, 9}, {65, 9}, {257, 9}}, 4},
        {"code beyond the table's end", {{256, 9}, {65, 9}, {300, 9}, {257, 9}}, 4},
        {"code with no string after clear", {{256, 9}, {258, 9}, {257, 9}}, 2},
        {"no input at all", {}, 1},
    };
    for (const Case& c : cases) {
        QanZDecompressorLZWTiff d;
        const Bytes stream = Pack(c.codes, false);
        EXPECT_EQ(DecodeFlat(d, stream, c.size, 1), -1) << c.name;
        EXPECT_EQ(d.GetDecodedSize() <= c.size, true) << c.name;
    }
    // A code far past the next free entry (511 while it is 300).
    std::vector<std::pair<int, int>> codes = {{256, 9}};
    for (int i = 0; i < 43; ++i)
        codes.push_back({i, 9});
    codes.push_back({4095 & 511, 9});
    QanZDecompressorLZWTiff d;
    const Bytes stream = Pack(codes, false);
    EXPECT_EQ(DecodeFlat(d, stream, 100, 1), -1);
}

TEST(QanZDecompressorLZWTiff, StripRowsAndLayout)
{
    QanZDecompressorLZWTiff d;
    d.SetLayout(10, 100, 8, 3, 32, 1, 1, A, A, false);
    EXPECT_EQ(d.GetRowBytes(), 30);
    EXPECT_EQ(d.GetTileRowBytes(), 0);
    EXPECT_EQ(d.GetStripRows(0), 32);
    EXPECT_EQ(d.GetStripRows(3), 4);
    // Planes of a planar image count their strips one after the other.
    d.SetLayout(10, 100, 16, 3, 32, 2, 1, A, A, false);
    EXPECT_EQ(d.GetRowBytes(), 20);
    EXPECT_EQ(d.GetStripRows(7), 4);
    EXPECT_EQ(d.GetStripRows(5), 32);
    // Without rows per strip the one strip holds every row.
    d.SetLayout(10, 100, 8, 1, A, 1, 1, A, A, false);
    EXPECT_EQ(d.GetStripRows(0), 100);
    // Tiles: the tile's rows of the tile's width.
    d.SetLayout(100, 100, 8, 3, A, 1, 1, 16, 8, false);
    EXPECT_EQ(d.GetTileRowBytes(), 48);
    EXPECT_EQ(d.GetStripRows(5), 8);

    // Strip 3 of 100 rows at 32 per strip decodes 4 rows.
    QanZEncoderLZWTiff e;
    QanZTiffExifIFD ifd = Layout(10, 8, 3, 1, 1);
    ASSERT_EQ(e.SetupFromIFD(ifd), 0);
    const Bytes rows4 = Random(4 * 30, 3);
    const Bytes stream = Encode(e, rows4);
    d.SetLayout(10, 100, 8, 3, 32, 1, 1, A, A, false);
    ASSERT_EQ(d.DecodeStrip(stream.data(), static_cast<int32_t>(stream.size()), 3), 0);
    EXPECT_EQ(Decoded(d), rows4);

    // A layout the input could never fill is refused before any allocation.
    QanZDecompressorLZWTiff fresh;
    fresh.SetLayout(2000000000, 1000000, 16, 4, A, 1, 1, A, A, false);
    EXPECT_EQ(fresh.DecodeStrip(stream.data(), static_cast<int32_t>(stream.size()), 0), -1);
    EXPECT_EQ(fresh.GetDecodedSize(), 0);
    d.SetLayout(A, 10, 8, 1, A, 1, 1, A, A, false);
    EXPECT_EQ(d.DecodeStrip(stream.data(), static_cast<int32_t>(stream.size()), 0), -1);
}

TEST(QanZDecompressorLZWTiff, UndoesThePredictor)
{
    // 8-bit, 3 samples: from the fourth byte on each is the sum with the byte
    // three places earlier, modulo 256; rows start afresh.
    const Bytes raw = {10, 20, 30, 250, 250, 250, 1, 2, 3, /* row 2 */ 5, 6, 7, 1, 1, 1, 1, 1, 1};
    QanZEncoderLZWTiff plain;
    QanZTiffExifIFD ifd = Layout(3, 8, 3, 1, 1);
    ASSERT_EQ(plain.SetupFromIFD(ifd), 0);
    const Bytes stream = Encode(plain, raw);
    QanZDecompressorLZWTiff d;
    d.SetLayout(3, 2, 8, 3, 2, 1, 2, A, A, false);
    ASSERT_EQ(d.DecodeStrip(stream.data(), static_cast<int32_t>(stream.size()), 0), 0);
    EXPECT_EQ(Decoded(d), Bytes({10, 20, 30, 4, 14, 24, 5, 16, 27, 5, 6, 7, 6, 7, 8, 7, 8, 9}));

    // 16-bit samples follow the file's byte order.
    const Bytes words = {0x01, 0x00, 0x00, 0xFF}; // MM: 0x0100, 0x00FF; II: 0x0001, 0xFF00
    const Bytes s16 = Encode(plain, words);
    d.SetLayout(2, 1, 16, 1, 1, 1, 2, A, A, true);
    ASSERT_EQ(d.DecodeStrip(s16.data(), static_cast<int32_t>(s16.size()), 0), 0);
    EXPECT_EQ(Decoded(d), Bytes({0x01, 0x00, 0x01, 0xFF}));
    d.SetLayout(2, 1, 16, 1, 1, 1, 2, A, A, false);
    ASSERT_EQ(d.DecodeStrip(s16.data(), static_cast<int32_t>(s16.size()), 0), 0);
    EXPECT_EQ(Decoded(d), Bytes({0x01, 0x00, 0x01, 0xFF}));
    const Bytes words2 = {0x00, 0x01, 0xFF, 0xFF};
    const Bytes s16b = Encode(plain, words2);
    ASSERT_EQ(d.DecodeStrip(s16b.data(), static_cast<int32_t>(s16b.size()), 0), 0);
    EXPECT_EQ(Decoded(d), Bytes({0x00, 0x01, 0xFF, 0x00})); // 0x0100 + 0xFFFF = 0x00FF
}

TEST(QanZEncoderLZWTiff, StreamShape)
{
    QanZEncoderLZWTiff e;
    QanZTiffExifIFD ifd = Layout(1, 8, 1, 1, 1);
    ASSERT_EQ(e.SetupFromIFD(ifd), 0);
    // An empty strip: end-of-information only.
    EXPECT_EQ(Encode(e, {}), Pack({{257, 9}}, false));
    // One byte: clear, the byte, end-of-information at 9 bits, 4 bytes.
    EXPECT_EQ(Encode(e, {0x41}), Pack({{256, 9}, {0x41, 9}, {257, 9}}, false));
    EXPECT_EQ(e.GetEncodedSize(), 4);
}

TEST(QanZEncoderLZWTiff, RoundTripsThroughTheDecoder)
{
    struct Case {
        const char* name;
        Bytes data;
    };
    Bytes ramp(70000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<uint8_t>(i * 7 + i / 300);
    const Case cases[] = {
        {"constant", Bytes(50000, 0x5A)},
        {"few values", Random(60000, 1, 4)},
        // Incompressible: ratio checks restart the table; the output outgrows
        // the first buffer.
        {"random", Random(300000, 2)},
        {"ramp", ramp},
        {"one byte", Bytes{7}},
    };
    for (const Case& c : cases) {
        QanZEncoderLZWTiff e;
        QanZTiffExifIFD ifd = Layout(static_cast<int32_t>(c.data.size()), 8, 1, 1, 1);
        ASSERT_EQ(e.SetupFromIFD(ifd), 0);
        const Bytes stream = Encode(e, c.data);
        ASSERT_FALSE(stream.empty()) << c.name;
        QanZDecompressorLZWTiff d;
        ASSERT_EQ(DecodeFlat(d, stream, static_cast<int32_t>(c.data.size()), 1), 0) << c.name;
        EXPECT_EQ(Decoded(d), c.data) << c.name;
    }
    // A stream that fills the table holds clear codes mid-stream; the decoder
    // follows them (4000 distinct pairs).
    Bytes pairs;
    for (int a = 0; a < 64; ++a)
        for (int b = 0; b < 64; ++b) {
            pairs.push_back(static_cast<uint8_t>(a));
            pairs.push_back(static_cast<uint8_t>(b));
        }
    QanZEncoderLZWTiff e;
    QanZTiffExifIFD ifd = Layout(1, 8, 1, 1, 1);
    ASSERT_EQ(e.SetupFromIFD(ifd), 0);
    const Bytes stream = Encode(e, pairs);
    QanZDecompressorLZWTiff d;
    ASSERT_EQ(DecodeFlat(d, stream, static_cast<int32_t>(pairs.size()), 1), 0);
    EXPECT_EQ(Decoded(d), pairs);
}

TEST(QanZEncoderLZWTiff, PredictorLeavesTheCallersBytes)
{
    for (int bits : {8, 16, 12}) {
        QanZEncoderLZWTiff e;
        QanZTiffExifIFD ifd = Layout(5, bits, 3, 1, 2);
        ASSERT_EQ(e.SetupFromIFD(ifd), 0);
        const int32_t rowBytes = static_cast<int32_t>(e.GetRowBytes());
        const Bytes data = Random(static_cast<size_t>(rowBytes) * 4 + 3, 9);
        const Bytes copy = data;
        Bytes work = data;
        ASSERT_EQ(e.EncodeStrip(work.data(), static_cast<int32_t>(work.size())), 0);
        EXPECT_EQ(work, copy) << bits;
        const Bytes stream(e.GetEncodedData(), e.GetEncodedData() + e.GetEncodedSize());
        // Without the predictor on decoding: the differences themselves, rows
        // starting afresh, 12-bit rows unchanged.
        QanZDecompressorLZWTiff d;
        DecodeFlat(d, stream, static_cast<int32_t>(data.size()), 1);
        const Bytes diff = Decoded(d);
        ASSERT_EQ(diff.size(), data.size());
        if (bits == 8) {
            EXPECT_EQ(diff[rowBytes + 2], data[rowBytes + 2]);
            EXPECT_EQ(diff[rowBytes + 3], static_cast<uint8_t>(data[rowBytes + 3] - data[rowBytes]));
        } else if (bits == 16) {
            const auto w = [](const Bytes& b, int i) { return b[2 * i] | (b[2 * i + 1] << 8); };
            const int r = rowBytes / 2;
            EXPECT_EQ(w(diff, r + 2), w(data, r + 2));
            EXPECT_EQ(w(diff, r + 3), (w(data, r + 3) - w(data, r)) & 0xFFFF);
        } else {
            EXPECT_EQ(diff, data);
        }
        // With it: the caller's bytes back.
        d.SetLayout(5, 4, bits, 3, 4, 1, 2, A, A, false);
        const int32_t size = static_cast<int32_t>(d.GetRowBytes() * 4);
        ASSERT_EQ(d.DecodeStrip(stream.data(), static_cast<int32_t>(stream.size()), 0), 0);
        EXPECT_EQ(Bytes(d.GetDecoded().GetData(), d.GetDecoded().GetData() + size),
                  Bytes(data.begin(), data.begin() + size))
            << bits;
    }
}

namespace {

// An image for libtiff: width × height pixels, its strips, and the pixel bytes
// of each plane in file order.
struct Image {
    int32_t width, height, bits, samples, planar;
    bool big;
    Bytes pixels; // planes one after the other when planar
};

Bytes WriteTiff(const Image& im, const std::vector<Bytes>& strips, int32_t rowsPerStrip, int compression,
                int predictor)
{
    TiffBuilder b(im.big);
    std::vector<uint32_t> offsets, counts;
    for (const Bytes& s : strips) {
        offsets.push_back(b.AddData(s));
        counts.push_back(static_cast<uint32_t>(s.size()));
    }
    std::vector<uint32_t> bits(static_cast<size_t>(im.samples), static_cast<uint32_t>(im.bits));
    std::vector<TiffBuilder::Entry> e = {
        b.Long(256, {static_cast<uint32_t>(im.width)}),
        b.Long(257, {static_cast<uint32_t>(im.height)}),
        b.Short(258, bits),
        b.Short(259, {static_cast<uint32_t>(compression)}),
        b.Short(262, {im.samples == 3 ? 2u : 1u}),
        b.Long(273, offsets),
        b.Short(277, {static_cast<uint32_t>(im.samples)}),
        b.Long(278, {static_cast<uint32_t>(rowsPerStrip)}),
        b.Long(279, counts),
        b.Short(284, {static_cast<uint32_t>(im.planar)}),
    };
    if (predictor != 1)
        e.push_back(b.Short(317, {static_cast<uint32_t>(predictor)}));
    b.SetFirst(b.AddIFD(e));
    return b.Bytes();
}

// The strips of a TIFF file's first directory and the directory itself.
bool ReadStrips(const Bytes& file, QanZTiffExifIFD& ifd, std::vector<Bytes>& strips, bool& big)
{
    if (file.size() < 8)
        return false;
    big = file[0] == 'M';
    const uint32_t first = QanZTiffExifBasicFunctions::GetINT32U(file.data() + 4, big);
    QanZStorageMemBrowse storage(const_cast<uint8_t*>(file.data()), static_cast<uint32_t>(file.size()));
    storage.Seek(static_cast<int32_t>(first), QanZStorage::kSeekBegin);
    if (ifd.Read(&storage, big, 0, true, 0, true, 65535, false) != 0)
        return false;
    QanZTiffExifTag offsetTag, countTag;
    QanZBuffer<uint32_t> offsets, counts;
    if (ifd.FindTag(&offsetTag, 273, nullptr) != 0 || ifd.FindTag(&countTag, 279, nullptr) != 0 ||
        offsetTag.GetValuesAsLONG(offsets) != 0 || countTag.GetValuesAsLONG(counts) != 0 ||
        offsets.GetCount() != counts.GetCount())
        return false;
    for (int32_t i = 0; i < offsets.GetCount(); ++i) {
        const uint64_t at = offsets.GetData()[i], n = counts.GetData()[i];
        if (at + n > file.size())
            return false;
        strips.emplace_back(file.begin() + static_cast<int64_t>(at), file.begin() + static_cast<int64_t>(at + n));
    }
    return true;
}

std::vector<Image> OracleImages()
{
    std::vector<Image> images;
    uint32_t seed = 20;
    for (bool big : {false, true})
        for (int bits : {8, 16})
            for (int planar : {1, 2}) {
                Image im{37, 23, bits, 3, planar, big, {}};
                // Smooth content with noise, so that the predictor matters.
                const size_t n = static_cast<size_t>(im.width) * im.height * 3 * (bits / 8);
                im.pixels = Random(n, ++seed, 8);
                for (size_t i = 0; i < n; ++i)
                    im.pixels[i] = static_cast<uint8_t>(im.pixels[i] + (i / 7) % 200);
                images.push_back(im);
            }
    return images;
}

// The file bytes of strip s (rows rowsPerStrip) of plane-major pixels.
Bytes StripOf(const Image& im, int32_t rowsPerStrip, int32_t s)
{
    const int32_t spp = im.planar == 1 ? im.samples : 1;
    const int64_t rowBytes = static_cast<int64_t>(im.width) * spp * im.bits / 8;
    const int32_t perPlane = (im.height + rowsPerStrip - 1) / rowsPerStrip;
    const int32_t plane = s / perPlane, row = (s % perPlane) * rowsPerStrip;
    const int32_t rows = std::min(rowsPerStrip, im.height - row);
    const int64_t at = plane * rowBytes * im.height + row * rowBytes;
    return Bytes(im.pixels.begin() + at, im.pixels.begin() + at + rows * rowBytes);
}

int32_t StripCount(const Image& im, int32_t rowsPerStrip)
{
    return (im.height + rowsPerStrip - 1) / rowsPerStrip * (im.planar == 2 ? im.samples : 1);
}

} // namespace

TEST(QanZLZWTiffOracle, DecodesWhatLibtiffWrites)
{
    QAN_REQUIRE_TOOL("tiffcp");
    testsupport::TempFolder tmp;
    for (const Image& im : OracleImages()) {
        std::vector<Bytes> strips;
        for (int32_t s = 0; s < StripCount(im, im.height); ++s)
            strips.push_back(StripOf(im, im.height, s));
        ASSERT_TRUE(testsupport::WriteWholeFile(tmp / "in.tif", WriteTiff(im, strips, im.height, 1, 1)));
        for (const char* mode : {"lzw", "lzw:2"}) {
            const std::string cmd = std::string("tiffcp ") + (im.big ? "-B" : "-L") + " -c " + mode + " -r 5 " +
                                    testsupport::ShellQuote((tmp / "in.tif").string()) + " " +
                                    testsupport::ShellQuote((tmp / "out.tif").string());
            const auto r = testsupport::RunTool(cmd, true);
            ASSERT_EQ(r.exitCode, 0) << r.output;
            QanZTiffExifIFD ifd;
            std::vector<Bytes> lzw;
            bool big = false;
            ASSERT_TRUE(ReadStrips(testsupport::ReadWholeFile(tmp / "out.tif"), ifd, lzw, big));
            ASSERT_EQ(ifd.GetCompression(), 5);
            ASSERT_EQ(static_cast<int32_t>(lzw.size()), StripCount(im, 5));
            QanZDecompressorLZWTiff d;
            d.SetLayout(ifd, big);
            const std::string what = std::string(mode) + (im.big ? " MM " : " II ") + std::to_string(im.bits) +
                                     " bits planar " + std::to_string(im.planar);
            for (int32_t s = 0; s < static_cast<int32_t>(lzw.size()); ++s) {
                ASSERT_EQ(d.DecodeStrip(lzw[s].data(), static_cast<int32_t>(lzw[s].size()), s), 0) << what << s;
                EXPECT_EQ(Decoded(d), StripOf(im, 5, s)) << what << " strip " << s;
            }
        }
    }
}

TEST(QanZLZWTiffOracle, LibtiffReadsWhatWeWrite)
{
    QAN_REQUIRE_TOOL("tiffcp");
    testsupport::TempFolder tmp;
    for (const Image& im : OracleImages()) {
        for (int predictor : {1, 2}) {
            QanZEncoderLZWTiff e;
            QanZTiffExifIFD layout = Layout(im.width, im.bits, im.samples, im.planar, predictor);
            ASSERT_EQ(e.SetupFromIFD(layout, im.big), 0);
            std::vector<Bytes> strips;
            for (int32_t s = 0; s < StripCount(im, 4); ++s)
                strips.push_back(Encode(e, StripOf(im, 4, s)));
            ASSERT_TRUE(testsupport::WriteWholeFile(tmp / "in.tif", WriteTiff(im, strips, 4, 5, predictor)));
            const std::string cmd = std::string("tiffcp ") + (im.big ? "-B" : "-L") + " -c none -r " + std::to_string(im.height) + " " +
                                    testsupport::ShellQuote((tmp / "in.tif").string()) + " " +
                                    testsupport::ShellQuote((tmp / "out.tif").string());
            const auto r = testsupport::RunTool(cmd, true);
            ASSERT_EQ(r.exitCode, 0) << r.output;
            QanZTiffExifIFD ifd;
            std::vector<Bytes> plain;
            bool big = false;
            ASSERT_TRUE(ReadStrips(testsupport::ReadWholeFile(tmp / "out.tif"), ifd, plain, big));
            ASSERT_EQ(static_cast<int32_t>(plain.size()), StripCount(im, im.height));
            for (int32_t s = 0; s < static_cast<int32_t>(plain.size()); ++s)
                EXPECT_EQ(plain[s], StripOf(im, im.height, s))
                    << (im.big ? "MM " : "II ") << im.bits << " bits planar " << im.planar << " predictor "
                    << predictor << " strip " << s;
        }
    }
}
