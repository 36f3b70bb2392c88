// The per-maker raw readers on small files built here: fixed-geometry dumps, the
// TIFF-based ORF, NEF, Mamiya and maker formats, the MRW container and a CRW heap
// with Huffman-coded samples.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "qanbasiclibs/qanz/makernote/QanZDecompressorCanon.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"
#include "qanbtiffmono16bitread/QanBRawReadCanonCRW.h"
#include "qanbtiffmono16bitread/QanBRawReadFixed.h"
#include "qanbtiffmono16bitread/QanBRawReadMamiya.h"
#include "qanbtiffmono16bitread/QanBRawReadMinoltaMRW.h"
#include "qanbtiffmono16bitread/QanBRawReadNikonNEF.h"
#include "qanbtiffmono16bitread/QanBRawReadOlympusORF.h"
#include "qanbtiffmono16bitread/QanBRawReadParam.h"
#include "qanbtiffmono16bitread/QanBRawReadTorvexVXR.h"
#include "qanf/develop/QanFDevelopParam.h"
#include "tests/cam3/qanbh/decompress/DecompressTestEncoders.h"
#include "tests/support/TestData.h"
#include "tests/support/TiffBuilder.h"

namespace {

using testsupport::TiffBuilder;

void PutLE16(std::vector<uint8_t>& bytes, size_t at, uint32_t v)
{
    bytes[at] = uint8_t(v);
    bytes[at + 1] = uint8_t(v >> 8);
}

void PutBE16(std::vector<uint8_t>& bytes, size_t at, uint32_t v)
{
    bytes[at] = uint8_t(v >> 8);
    bytes[at + 1] = uint8_t(v);
}

// Packs samples two by two into 12-bit big-endian triples.
std::vector<uint8_t> Pack12(const std::vector<uint16_t>& samples)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < samples.size(); i += 2) {
        out.push_back(uint8_t(samples[i] >> 4));
        out.push_back(uint8_t(((samples[i] & 15) << 4) | (samples[i + 1] >> 8)));
        out.push_back(uint8_t(samples[i + 1]));
    }
    return out;
}

// A reader opened on bytes kept alive with it.
struct Opened {
    std::vector<uint8_t> bytes;
    std::unique_ptr<QanZStorageMemBrowse> storage;
    int32_t width = 0;
    int32_t height = 0;
    int32_t left = -1;
    int32_t top = -1;
    int16_t result = 0;
};

// The storages outlive the readers, which hand them back at destruction.
Opened* OpenOn(QanBRawReadBase& reader, std::vector<uint8_t> bytes, const QanZRect* region = nullptr)
{
    static std::vector<std::unique_ptr<Opened>> kept;
    kept.push_back(std::make_unique<Opened>());
    Opened* o = kept.back().get();
    o->bytes = std::move(bytes);
    o->storage = std::make_unique<QanZStorageMemBrowse>(o->bytes.data(), static_cast<uint32_t>(o->bytes.size()));
    o->result = reader.Open(o->storage.get(), &o->width, &o->height, region, &o->left, &o->top);
    return o;
}

// --- Fixed-geometry readers ------------------------------------------------------------

TEST(QanBRawReadFixed, GeometryOffsetsAndSampleConversion)
{
    struct Case {
        const char* name;
        std::function<QanBRawReadBase*()> make;
        size_t offset;    // where the first line starts
        size_t lineBytes; // bytes per stored line
        int32_t width;
        int32_t height;
        std::function<void(std::vector<uint8_t>&, size_t)> fill; // the first line's bytes at an offset
        std::function<void(const uint16_t*)> check;
    };
    const Case cases[] = {
        {"Fuji", [] { return new QanBRawReadFuji; }, 0, 1312 * 2, 1312, 1062,
         [](std::vector<uint8_t>& b, size_t at) {
             for (size_t x = 0; x < 1312; ++x)
                 PutLE16(b, at + 2 * x, x == 2 ? 10 : 1000);
         },
         [](const uint16_t* l) {
             // Line 0 has the black levels of pattern row 2; a sample below black is 0.
             EXPECT_EQ(l[0], (1000 - 27) * 64);
             EXPECT_EQ(l[1], (1000 - 24) * 64);
             EXPECT_EQ(l[2], 0);
         }},
        {"Torvex1", [] { return new QanBRawReadTorvex1; }, 0, 3072 * 2, 3072, 2020,
         [](std::vector<uint8_t>& b, size_t at) {
             for (size_t x = 0; x < 3072; ++x)
                 PutLE16(b, at + 2 * x, x == 1 ? 100 : 200 + x);
         },
         [](const uint16_t* l) {
             EXPECT_EQ(l[1], 0); // below the offset of 130
             EXPECT_EQ(l[0], l[2]);
             EXPECT_EQ(l[2], 202 - 130);
             EXPECT_EQ(l[3071], l[3069]);
         }},
        {"Mamiya", [] { return new QanBRawReadMamiya; }, 6658, 3072 * 2, 3072, 2048,
         [](std::vector<uint8_t>& b, size_t at) {
             for (size_t x = 0; x < 3072; ++x)
                 PutBE16(b, at + 2 * x, x < 3 ? 100 : x == 3 ? 600 : 5000);
         },
         [](const uint16_t* l) {
             // Black is the mean of the first three words; samples clip at 2047 before x16.
             EXPECT_EQ(l[0], 0);
             EXPECT_EQ(l[3], 500 * 16);
             EXPECT_EQ(l[4], 2047 * 16);
         }},
        {"Olympus", [] { return new QanBRawReadOlympus; }, 0, 2256 * 2, 2256, 1684,
         [](std::vector<uint8_t>& b, size_t at) {
             b[at] = 0x10;
             b[at + 1] = 0xFF; // only the top two bits of the low byte count
             b[at + 2] = 0x01;
         },
         [](const uint16_t* l) {
             EXPECT_EQ(l[0], (0x10C0 - 2048) >> 2);
             EXPECT_EQ(l[1], 0); // below the offset
         }},
        {"Kyocera", [] { return new QanBRawReadKyocera; }, 2048 + 4608, 3072 * 3 / 2, 3072, 2046,
         [](std::vector<uint8_t>& b, size_t at) {
             b[at] = 0xAB;
             b[at + 1] = 0xCD;
             b[at + 2] = 0xEF;
         },
         [](const uint16_t* l) {
             EXPECT_EQ(l[1], 0xABC);
             EXPECT_EQ(l[2], 0xDEF);
             EXPECT_EQ(l[0], l[2]);
         }},
        {"Kyocera16", [] { return new QanBRawReadKyocera16; }, 2460 * 2, 2460 * 2, 2460, 1638,
         [](std::vector<uint8_t>& b, size_t at) {
             PutLE16(b, at, 1234);
             PutLE16(b, at + 2, 4321);
         },
         [](const uint16_t* l) {
             EXPECT_EQ(l[1], 1234);
             EXPECT_EQ(l[2], 4321);
             EXPECT_EQ(l[0], 4321);
         }},
        {"Sanyo", [] { return new QanBRawReadSanyo; }, 2724, 1352 * 2, 1352, 978,
         [](std::vector<uint8_t>& b, size_t at) {
             PutLE16(b, at, 128);
             PutLE16(b, at + 2, 1128);
         },
         [](const uint16_t* l) {
             EXPECT_EQ(l[0], 0);
             EXPECT_EQ(l[1], 1000);
         }},
        {"Chinon", [] { return new QanBRawReadChinon; }, 3680, 1798 * 2 + 4, 1798, 1198,
         [](std::vector<uint8_t>& b, size_t at) {
             b[at + 2] = 0xC0;
             b[at + 3] = 0x10;
         },
         [](const uint16_t* l) { EXPECT_EQ(l[0], (0x10C0 - 2048) >> 1); }},
        {"Panasonic0", [] { return new QanBRawReadPanasonic0; }, 12288, 1632 * 2, 1632, 1224,
         [](std::vector<uint8_t>& b, size_t at) { PutLE16(b, at + 2, 65535); },
         [](const uint16_t* l) {
             EXPECT_EQ(l[0], 0);
             EXPECT_EQ(l[1], 65535);
         }},
        {"NikonD1", [] { return new QanBRawReadNikonD1; }, 62660, 2012 * 3 / 2, 2012, 1322,
         [](std::vector<uint8_t>& b, size_t at) {
             b[at] = 0x12;
             b[at + 1] = 0x34;
             b[at + 2] = 0x56;
         },
         [](const uint16_t* l) {
             EXPECT_EQ(l[1], 0x123 * 8);
             EXPECT_EQ(l[2], 0x456 * 8);
             EXPECT_EQ(l[0], l[2]);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QanBRawReadBase> reader(c.make());
        // The header, one line and half of the next.
        std::vector<uint8_t> bytes(c.offset + c.lineBytes + c.lineBytes / 2, 0);
        c.fill(bytes, c.offset);
        auto o = OpenOn(*reader, bytes);
        ASSERT_EQ(o->result, 0);
        EXPECT_EQ(o->width, c.width);
        EXPECT_EQ(o->height, c.height);
        const uint16_t* line = reader->ReadLine();
        ASSERT_NE(line, nullptr);
        c.check(line);
        // The second line is cut short: a clear failure, not stale samples.
        EXPECT_EQ(reader->ReadLine(), nullptr);
        // These dumps have no crop.
        const QanZRect region(0, 0, 8, 8);
        std::unique_ptr<QanBRawReadBase> other(c.make());
        EXPECT_EQ(OpenOn(*other, bytes, &region)->result, -1);
    }
}

TEST(QanBRawReadFixed, CheezReadsBottomUpAndSizesByFileLength)
{
    // 320 x 242 lines of w + 4 bytes; line 0 is the file's last row.
    std::vector<uint8_t> bytes(324 * 242, 0);
    bytes[324 * 241 + 1] = 3;
    bytes[1] = 5;
    QanBRawReadCheez reader;
    auto o = OpenOn(reader, bytes);
    ASSERT_EQ(o->result, 0);
    EXPECT_EQ(o->width, 320);
    EXPECT_EQ(o->height, 242);
    const uint16_t* first = reader.ReadLine();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first[0], 3 << 7);
    for (int i = 1; i < 241; ++i)
        ASSERT_NE(reader.ReadLine(), nullptr);
    const uint16_t* last = reader.ReadLine();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last[0], 5 << 7);

    QanBRawReadCheez large;
    auto big = OpenOn(large, std::vector<uint8_t>(309760, 0));
    ASSERT_EQ(big->result, 0);
    EXPECT_EQ(big->width, 640);
    EXPECT_EQ(big->height, 484);
}

TEST(QanBRawReadFixed, TorvexBaseNeverOpensAndRGBUsesItsSize)
{
    QanBRawReadTorvex torvex;
    EXPECT_EQ(OpenOn(torvex, std::vector<uint8_t>(64, 0))->result, -1);
    EXPECT_EQ(torvex.ReadLine(), nullptr);

    QanBRawReadRGB rgb;
    rgb.SetSize(4, 2);
    rgb.SetGamma(1.0);
    std::vector<uint8_t> bytes(4 * 3 * 2, 0);
    bytes[3] = 255; // pixel 1's first byte
    auto o = OpenOn(rgb, bytes);
    ASSERT_EQ(o->result, 0);
    EXPECT_EQ(o->width, 4);
    EXPECT_EQ(o->height, 2);
    const uint16_t* line = rgb.ReadLine();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line[0], 0);
    EXPECT_GT(line[1], 0);
}

TEST(QanBRawReadFixed, KyoceraShotInformation)
{
    uint8_t header[QanBRawReadKyocera::kHeaderBytes] = {};
    const char model[] = "ABCDEFGHIJ"; // stored reversed in bytes 0 .. 9
    for (int i = 0; i < 10; ++i)
        header[9 - i] = uint8_t(model[i]);
    header[55] = 13;
    header[59] = 8; // 2^(8/8) / 16384
    header[62] = 1; // red level 256 / 64 = 4
    header[66] = 0;
    header[67] = 128; // green level 2
    header[74] = 0;
    header[75] = 64; // blue level 1
    header[79] = 2;
    header[88 + 3] = 5; // a ratio with a zero denominator
    _QanFShotInfo info;
    QanBRawReadKyocera::ParseShotInfo(header, &info);
    EXPECT_STREQ(info.Text1, "ABCDEFGHIJ");
    EXPECT_EQ(info.Code55, 13);
    EXPECT_DOUBLE_EQ(info.ExposureFactor, 2.0 / 16384.0);
    EXPECT_DOUBLE_EQ(info.LevelG, 2.0);
    EXPECT_DOUBLE_EQ(info.GainR, 2.0);
    EXPECT_DOUBLE_EQ(info.GainB, 0.5);
    EXPECT_EQ(info.Setting79, 2);
    EXPECT_EQ(info.Ratio1, 0.0);

    // A zero green level gives unit gains instead of a division by zero.
    header[67] = 0;
    QanBRawReadKyocera::ParseShotInfo(header, &info);
    EXPECT_EQ(info.GainR, 1.0);
    EXPECT_EQ(info.LevelG, 1.0);
}

// --- ORF -----------------------------------------------------------------------------

struct OrfSpec {
    int32_t width = 8;
    int32_t height = 4;
    int32_t bits = 16;
    int32_t rowsPerStrip = 4;
    int32_t strips = 1;
    int32_t validBits = 12;
    int32_t interleave = 0; // 0: no tag
    bool wb = true;
};

std::vector<uint8_t> BuildOrf(const OrfSpec& s, std::vector<uint16_t>* samples)
{
    TiffBuilder t(false, 0x4F52);
    std::vector<uint8_t> data;
    samples->clear();
    for (int32_t y = 0; y < s.height; ++y) {
        for (int32_t x = 0; x < s.width; ++x) {
            const uint16_t v = uint16_t((y * 100 + x * 7 + 1) & 0xFFF);
            samples->push_back(v);
            if (s.bits == 16) {
                const uint16_t word = uint16_t(v << (16 - s.validBits));
                data.push_back(uint8_t(word));
                data.push_back(uint8_t(word >> 8));
            }
        }
    }
    if (s.bits == 12)
        data = Pack12(*samples);
    const uint32_t at = t.AddData(data);
    const uint32_t stripBytes = static_cast<uint32_t>(data.size()) / s.strips;
    std::vector<uint32_t> offsets;
    for (int32_t i = 0; i < s.strips; ++i)
        offsets.push_back(at + i * stripBytes);

    // The old-style maker note: header and an IFD whose values fit in their entries.
    std::vector<TiffBuilder::Entry> mn;
    if (s.wb) {
        mn.push_back(t.Short(0x1017, {412, 64}));
        mn.push_back(t.Short(0x1018, {400, 64}));
    }
    mn.push_back(t.Short(0x102C, {uint32_t(s.validBits)}));
    if (s.interleave)
        mn.push_back(t.Short(0x103F, {uint32_t(s.interleave)}));
    std::vector<uint8_t> note = {'O', 'L', 'Y', 'M', 'P', 0, 1, 0};
    note.push_back(uint8_t(mn.size()));
    note.push_back(0);
    for (const auto& e : mn) {
        const std::vector<uint8_t> id = t.U16(e.id), type = t.U16(e.type), count = t.U32(e.count);
        note.insert(note.end(), id.begin(), id.end());
        note.insert(note.end(), type.begin(), type.end());
        note.insert(note.end(), count.begin(), count.end());
        std::vector<uint8_t> field = e.bytes;
        field.resize(4, 0);
        note.insert(note.end(), field.begin(), field.end());
    }
    note.insert(note.end(), 4, 0);
    const uint32_t exif = t.AddIFD({TiffBuilder::Bytes(0x927C, 7, note)});
    const uint32_t ifd0 = t.AddIFD({t.Long(256, {uint32_t(s.width)}), t.Long(257, {uint32_t(s.height)}),
                                    t.Short(258, {uint32_t(s.bits)}), t.Long(273, offsets), t.Short(277, {1}),
                                    t.Long(278, {uint32_t(s.rowsPerStrip)}),
                                    t.Long(279, std::vector<uint32_t>(s.strips, stripBytes)), t.Long(0x8769, {exif})});
    t.SetFirst(ifd0);
    return t.Bytes();
}

TEST(QanBRawReadOlympusORF, ReadsShiftedSamplesAndCropsOnEvenColumns)
{
    std::vector<uint16_t> samples;
    const OrfSpec spec;
    const std::vector<uint8_t> file = BuildOrf(spec, &samples);
    QanBRawReadOlympusORF reader;
    auto o = OpenOn(reader, file);
    ASSERT_EQ(o->result, 0);
    EXPECT_EQ(o->width, 8);
    EXPECT_EQ(o->height, 4);
    EXPECT_EQ(reader.GetWhiteMask(), 4095);
    for (int32_t y = 0; y < 4; ++y) {
        const uint16_t* line = reader.ReadLine();
        ASSERT_NE(line, nullptr);
        for (int32_t x = 0; x < 8; ++x)
            ASSERT_EQ(line[x], samples[static_cast<size_t>(y * 8 + x)]) << y << "," << x;
    }

    // A crop: the reader starts at its top row and left column.
    const QanZRect region(2, 1, 6, 3);
    QanBRawReadOlympusORF cropped;
    auto c = OpenOn(cropped, file, &region);
    ASSERT_EQ(c->result, 0);
    EXPECT_EQ(c->width, 4);
    EXPECT_EQ(c->height, 2);
    EXPECT_EQ(c->left, 2);
    EXPECT_EQ(c->top, 1);
    const uint16_t* line = cropped.ReadLine();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line[0], samples[8 + 2]);
    // An odd left edge would swap the colours of the mosaic.
    const QanZRect odd(1, 0, 6, 3);
    QanBRawReadOlympusORF refused;
    EXPECT_EQ(OpenOn(refused, file, &odd)->result, -1);
}

TEST(QanBRawReadOlympusORF, RefusesBadValidBitsMissingWBAndStripsOutsideTheTable)
{
    std::vector<uint16_t> samples;
    struct Case {
        const char* name;
        OrfSpec spec;
    } cases[] = {
        {"more valid bits than stored ones", {8, 4, 12, 4, 1, 14, 0, true}},
        {"no white balance", {8, 4, 16, 4, 1, 12, 0, false}},
    };
    for (const Case& c : cases) {
        QanBRawReadOlympusORF reader;
        EXPECT_EQ(OpenOn(reader, BuildOrf(c.spec, &samples))->result, -1) << c.name;
    }
    // Twelve stored bits unpack as they are.
    OrfSpec packed;
    packed.bits = 12;
    QanBRawReadOlympusORF twelve;
    auto o = OpenOn(twelve, BuildOrf(packed, &samples));
    ASSERT_EQ(o->result, 0);
    const uint16_t* line = twelve.ReadLine();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line[3], samples[3]);

    // Interleaved strips: with two strips of one row, line 3 would need strip 2.
    OrfSpec interleaved;
    interleaved.rowsPerStrip = 1;
    interleaved.strips = 2;
    interleaved.interleave = 2;
    QanBRawReadOlympusORF reader;
    auto i = OpenOn(reader, BuildOrf(interleaved, &samples));
    ASSERT_EQ(i->result, 0);
    for (int n = 0; n < 3; ++n)
        ASSERT_NE(reader.ReadLine(), nullptr) << n;
    EXPECT_EQ(reader.ReadLine(), nullptr);
}

TEST(QanBRawReadOlympusORF, MakeUpParamTakesTheCameraWhiteBalanceAndWhiteLevel)
{
    std::vector<uint16_t> samples;
    QanBRawReadOlympusORF reader;
    auto o = OpenOn(reader, BuildOrf(OrfSpec(), &samples));
    ASSERT_EQ(o->result, 0);
    QanBRawReadParam param;
    auto record = std::make_unique<_QanFDevelopParam>();
    int32_t kind = 7;
    ASSERT_EQ(reader.MakeUpParam(record.get(), param, &kind), 0);
    EXPECT_NEAR(record->GainSample2, 412.0 / 256.0, 1e-9);
    EXPECT_NEAR(record->GainSample0, 400.0 / 256.0, 1e-9);
    EXPECT_EQ(kind, 0);
}

// --- NEF -----------------------------------------------------------------------------

struct NefSpec {
    uint32_t compression = 1;
    std::vector<uint32_t> cfa = {0, 1, 1, 2};
    bool truncate = false;
    bool thumbnailFirst = true;
    // Uncompressed lines of 32 bytes with a filler at every sixteenth byte, under
    // the Huffman code.
    bool fillers = false;
    // Huffman-coded strip data in place of the samples.
    std::vector<uint8_t> coded;
};

std::vector<uint8_t> BuildNef(const NefSpec& s, std::vector<uint16_t>* samples)
{
    const int32_t width = s.fillers ? 12 : 8;
    const int32_t height = 4;
    TiffBuilder t(true);
    samples->clear();
    for (int32_t i = 0; i < width * height; ++i)
        samples->push_back(uint16_t((i * 97 + 5) & 0xFFF));
    std::vector<uint8_t> data = Pack12(*samples);
    uint32_t lineBytes = static_cast<uint32_t>(width) * 3 / 2;
    if (s.fillers) {
        std::vector<uint8_t> padded;
        for (int32_t y = 0; y < height; ++y) {
            std::vector<uint8_t> line(data.begin() + y * 18, data.begin() + (y + 1) * 18);
            line.insert(line.begin() + 15, 0xEE);
            line.resize(32, 0xEE);
            padded.insert(padded.end(), line.begin(), line.end());
        }
        data = padded;
        lineBytes = 32;
    }
    if (!s.coded.empty()) {
        data = s.coded;
        lineBytes = static_cast<uint32_t>(data.size()) / height;
    }
    const uint32_t at = t.AddData(data);

    // The type-2 maker note: a TIFF structure of its own after a ten-byte header.
    TiffBuilder inner(true);
    const uint32_t innerIfd = inner.AddIFD({TiffBuilder::Bytes(0x0001, 7, {'0', '2', '1', '0'}),
                                            inner.Rational(0x000C, {{3, 2}, {5, 4}, {1, 1}, {1, 1}}),
                                            inner.Short(0x003D, {10, 11, 12, 13})});
    inner.SetFirst(innerIfd);
    std::vector<uint8_t> note = {'N', 'i', 'k', 'o', 'n', 0, 2, 0x10, 0, 0};
    note.insert(note.end(), inner.Bytes().begin(), inner.Bytes().end());
    const uint32_t exif = t.AddIFD({TiffBuilder::Bytes(0x927C, 7, note)});

    std::vector<uint32_t> subs;
    if (s.thumbnailFirst)
        subs.push_back(t.AddIFD({t.Long(256, {4}), t.Long(257, {2}), t.Short(258, {8, 8, 8}), t.Short(262, {6}),
                                 t.Long(273, {at}), t.Short(277, {3})}));
    std::vector<uint8_t> cfa(s.cfa.begin(), s.cfa.end());
    // A truncated file claims more rows than it holds.
    const uint32_t rows = s.truncate ? 400u : uint32_t(height);
    subs.push_back(t.AddIFD({t.Long(256, {uint32_t(width)}), t.Long(257, {rows}), t.Short(258, {12}),
                             t.Short(259, {s.compression}), t.Short(262, {32803}), t.Long(273, {at}),
                             t.Short(277, {1}), t.Long(278, {rows}),
                             t.Long(279, {s.coded.empty() ? rows * lineBytes : uint32_t(s.coded.size())}),
                             t.Short(33421, {2, 2}), TiffBuilder::Bytes(33422, 1, cfa)}));
    const uint32_t ifd0 = t.AddIFD({t.Ascii(271, "NIKON CORPORATION"), t.Ascii(272, "NIKON TEST"),
                                    t.Long(330, subs), t.Long(0x8769, {exif})});
    t.SetFirst(ifd0);
    return t.Bytes();
}

TEST(QanBRawReadNikonNEF, ReadsTheColourFilterSubIFDAndTheMakerNote)
{
    std::vector<uint16_t> samples;
    QanBRawReadNikonNEF reader;
    auto o = OpenOn(reader, BuildNef(NefSpec(), &samples));
    ASSERT_EQ(o->result, 0);
    EXPECT_EQ(o->width, 8);
    EXPECT_EQ(o->height, 4);
    for (int32_t y = 0; y < 4; ++y) {
        const uint16_t* line = reader.ReadLine();
        ASSERT_NE(line, nullptr);
        for (int32_t x = 0; x < 8; ++x)
            ASSERT_EQ(line[x], samples[static_cast<size_t>(y * 8 + x)]) << y << "," << x;
    }
    EXPECT_EQ(reader.ReadLine(), nullptr);

    QanBRawReadParam param;
    auto record = std::make_unique<_QanFDevelopParam>();
    ASSERT_EQ(reader.MakeUpParam(record.get(), param, nullptr), 0);
    EXPECT_DOUBLE_EQ(record->GainSample2, 1.5);
    EXPECT_DOUBLE_EQ(record->GainSample0, 1.25);
}

TEST(QanBRawReadNikonNEF, BlueFirstPatternShiftsRowAndColumn)
{
    std::vector<uint16_t> samples;
    NefSpec spec;
    spec.cfa = {2, 1, 1, 0};
    QanBRawReadNikonNEF reader;
    ASSERT_EQ(OpenOn(reader, BuildNef(spec, &samples))->result, 0);
    const uint16_t* first = reader.ReadLine();
    ASSERT_NE(first, nullptr);
    for (int32_t x = 0; x < 8; ++x)
        EXPECT_EQ(first[x], 0);
    const uint16_t* second = reader.ReadLine();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second[0], 0);
    EXPECT_EQ(second[1], samples[0]);
    EXPECT_EQ(second[2], samples[1]);
}

TEST(QanBRawReadNikonNEF, FillerPackingUnderTheHuffmanCode)
{
    std::vector<uint16_t> samples;
    NefSpec spec;
    spec.fillers = true;
    spec.compression = 34713;
    QanBRawReadNikonNEF reader;
    auto o = OpenOn(reader, BuildNef(spec, &samples));
    ASSERT_EQ(o->result, 0);
    for (int32_t y = 0; y < 4; ++y) {
        const uint16_t* line = reader.ReadLine();
        ASSERT_NE(line, nullptr);
        for (int32_t x = 0; x < 12; ++x)
            ASSERT_EQ(line[x], samples[static_cast<size_t>(y * 12 + x)]) << y << "," << x;
    }
    // An unknown compression is refused.
    NefSpec seven;
    seven.compression = 7;
    QanBRawReadNikonNEF other;
    EXPECT_EQ(OpenOn(other, BuildNef(seven, &samples))->result, -1);
}

TEST(QanBRawReadNikonNEF, RefusesStripsPastTheEndAndDecodesHuffmanStrips)
{
    std::vector<uint16_t> samples;
    NefSpec truncated;
    truncated.truncate = true;
    QanBRawReadNikonNEF reader;
    EXPECT_EQ(OpenOn(reader, BuildNef(truncated, &samples))->result, -1);

    // Rows coded with the first table, as the decompressor reads them.
    std::vector<std::vector<int32_t>> rows(4, std::vector<int32_t>(8));
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t i = 0; i < 8; ++i)
            rows[r][i] = static_cast<int32_t>((r * 517 + i * 131 + 7) & 0xFFF);
    const int32_t zero[4] = {};
    NefSpec huffman;
    huffman.compression = 34713;
    huffman.coded = dctest::EncodeNikon(rows, 0, zero);
    huffman.coded.resize((huffman.coded.size() + 3) / 4 * 4, 0);
    QanBRawReadNikonNEF coded;
    auto o = OpenOn(coded, BuildNef(huffman, &samples));
    ASSERT_EQ(o->result, 0);
    EXPECT_EQ(coded.GetPacking(), QanBRawReadNikonNEF::kPackingHuffman);
    for (size_t r = 0; r < rows.size(); ++r) {
        const uint16_t* line = coded.ReadLine();
        ASSERT_NE(line, nullptr);
        for (size_t i = 0; i < 8; ++i)
            ASSERT_EQ(line[i], static_cast<uint16_t>(rows[r][i] << 2)) << r << "," << i;
    }
}

// --- MRW -----------------------------------------------------------------------------

std::vector<uint8_t> BuildMrw(int32_t width, int32_t height, uint8_t pattern, int32_t dataRows,
                              std::vector<uint16_t>* samples)
{
    std::vector<uint8_t> prd = {0, 'P', 'R', 'D', 0, 0, 0, 24, '2', '1', '8', '1', '0', '0', '0', '2',
                                uint8_t(height >> 8), uint8_t(height), uint8_t(width >> 8), uint8_t(width),
                                0, 0, 0, 0, 12, 12, 0x52, 0, 0, 0, 0, pattern};
    std::vector<uint8_t> file = {0, 'M', 'R', 'M', 0, 0, 0, uint8_t(prd.size())};
    file.insert(file.end(), prd.begin(), prd.end());
    samples->clear();
    for (int32_t i = 0; i < width * dataRows; ++i) {
        const uint16_t v = uint16_t(i * 31 + 2);
        samples->push_back(v);
        file.push_back(uint8_t(v >> 8));
        file.push_back(uint8_t(v));
    }
    return file;
}

TEST(QanBRawReadMinoltaMRW, ReadsBigEndianWordsAndChecksTheDataExtent)
{
    std::vector<uint16_t> samples;
    QanBRawReadMinoltaMRW reader;
    auto o = OpenOn(reader, BuildMrw(6, 2, 1, 2, &samples));
    ASSERT_EQ(o->result, 0);
    EXPECT_EQ(o->width, 6);
    EXPECT_EQ(o->height, 2);
    const uint16_t* line = reader.ReadLine();
    ASSERT_NE(line, nullptr);
    for (int32_t x = 0; x < 5; ++x)
        EXPECT_EQ(line[x], samples[static_cast<size_t>(x)]);
    EXPECT_EQ(line[5], 0); // the last sample of a line stays 0

    // A green-blue first row starts one line later.
    QanBRawReadMinoltaMRW shifted;
    ASSERT_EQ(OpenOn(shifted, BuildMrw(6, 2, 4, 2, &samples))->result, 0);
    const uint16_t* blank = shifted.ReadLine();
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(blank[0], 0);
    EXPECT_EQ(shifted.ReadLine()[0], samples[0]);

    // One row short of the stated size.
    QanBRawReadMinoltaMRW shortFile;
    EXPECT_EQ(OpenOn(shortFile, BuildMrw(6, 2, 1, 1, &samples))->result, -1);
    // Not a container.
    QanBRawReadMinoltaMRW other;
    EXPECT_NE(OpenOn(other, std::vector<uint8_t>(64, 0))->result, 0);
}

// --- Mamiya --------------------------------------------------------------------------

TEST(QanBRawReadMamiya1, ReadsStripByStripAndStopsAfterTheLastStrip)
{
    TiffBuilder t(false);
    std::vector<uint8_t> data;
    for (int i = 0; i < 4 * 3; ++i) {
        data.push_back(uint8_t(i + 1));
        data.push_back(uint8_t(i));
    }
    const uint32_t first = t.AddData(std::vector<uint8_t>(data.begin(), data.begin() + 12));
    const uint32_t second = t.AddData(std::vector<uint8_t>(data.begin() + 12, data.end()));
    // Three rows claimed by the image, two strips of one row each.
    const uint32_t ifd = t.AddIFD({t.Long(256, {6}), t.Long(257, {3}), t.Short(258, {16}),
                                   t.Long(273, {first, second}), t.Short(277, {1}), t.Long(278, {1}),
                                   t.Long(279, {12, 12})});
    t.SetFirst(ifd);
    QanBRawReadMamiya1 reader;
    auto o = OpenOn(reader, t.Bytes());
    ASSERT_EQ(o->result, 0);
    EXPECT_EQ(o->width, 6);
    const uint16_t* line = reader.ReadLine();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line[0], 1);
    EXPECT_EQ(line[1], 2 + (1 << 8));
    line = reader.ReadLine();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line[0], 7 + (6 << 8));
    // No third strip: the read fails instead of running past the table.
    EXPECT_EQ(reader.ReadLine(), nullptr);
    QanBRawReadMamiya1::RawInfo info;
    reader.GetRawInfo(&info);
    EXPECT_EQ(info.stripCount, 2);
}

TEST(QanBRawReadMamiya23, CropOfTheFixedSensorDump)
{
    // Rows of 4008 big-endian words; a crop of 4 x 2 at (2, 1).
    std::vector<uint8_t> bytes(4008 * 2 * 3, 0);
    PutBE16(bytes, (4008 * 1 + 2) * 2, 100);
    PutBE16(bytes, (4008 * 1 + 3) * 2, 5000);
    const QanZRect region(2, 1, 6, 3);
    QanBRawReadMamiya2 reader;
    auto o = OpenOn(reader, bytes, &region);
    ASSERT_EQ(o->result, 0);
    EXPECT_EQ(o->width, 4);
    EXPECT_EQ(o->height, 2);
    EXPECT_EQ(o->left, 2);
    EXPECT_EQ(o->top, 1);
    int32_t w = 0;
    int32_t h = 0;
    reader.GetRawSize(&w, &h);
    EXPECT_EQ(w, 4008);
    EXPECT_EQ(h, 5344);
    const uint16_t* line = reader.ReadLine();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line[0], 100);
    EXPECT_EQ(line[1], 4095);
    ASSERT_NE(reader.ReadLine(), nullptr);
    // The file ends before row 3.
    EXPECT_EQ(reader.ReadLine(), nullptr);

    // Mamiya 3 shifts one place to the right.
    std::vector<uint8_t> three(4032 * 2 * 2, 0);
    PutBE16(three, 0, 77);
    QanBRawReadMamiya3 m3;
    const QanZRect top(0, 0, 6, 1);
    ASSERT_EQ(OpenOn(m3, three, &top)->result, 0);
    const uint16_t* l3 = m3.ReadLine();
    ASSERT_NE(l3, nullptr);
    EXPECT_EQ(l3[0], 0);
    EXPECT_EQ(l3[1], 77);
    // A crop outside the sensor.
    const QanZRect outside(5000, 0, 5004, 2);
    QanBRawReadMamiya2 none;
    EXPECT_EQ(OpenOn(none, bytes, &outside)->result, -1);
}

// --- The maker's own format ----------------------------------------------------------

// sRGB primaries and a D65 white balanced by unit gains.
void InitCalibration(QanZWBCalc* calc)
{
    const double gains[2] = {1.0, 1.0};
    const double white[2] = {0.3127, 0.3290};
    const double primaries[3][2] = {{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}};
    ASSERT_EQ(calc->InitXY(gains, white, primaries, nullptr, nullptr), 0);
}

class FakeCameraVXR : public QanBRawReadTorvexVXR {
public:
    double level = 0.0;
    bool calibrated = false;

protected:
    int16_t ReadColorCalibration(QanZTiffExif&, QanZStorage*, QanZWBCalc* calibration) override
    {
        if (!calibrated)
            return -1;
        InitCalibration(calibration);
        return 0;
    }
    int16_t ReadCameraData(QanZTiffExif&, QanZStorage*, CameraData* data) override
    {
        data->gainR = 2.0;
        data->gainB = 1.5;
        data->level = level;
        QanZPixelDefects& defects = data->pixelDefects;
        defects.m_MaxX = 5;
        defects.m_MaxY = 3;
        _QANZPIXELDEFECTS_POINT* p = defects.m_Points.Alloc(2, true);
        p[0] = {1, 1};
        p[1] = {4, 2};
        defects.m_Count = defects.m_Capacity = 2;
        return 0;
    }
};

std::vector<uint8_t> BuildVxr(uint32_t rowsPerStrip, uint32_t strips, uint32_t compression,
                              std::vector<uint16_t>* samples)
{
    const uint32_t width = 6;
    const uint32_t height = 4;
    TiffBuilder t(true);
    samples->clear();
    std::vector<uint8_t> data;
    for (uint32_t i = 0; i < width * height; ++i) {
        const uint16_t v = uint16_t((i * 113 + 9) & 0xFFF);
        samples->push_back(v);
        data.push_back(uint8_t(v >> 8));
        data.push_back(uint8_t(v));
    }
    if (compression != 1)
        data = Pack12(*samples);
    const uint32_t at = t.AddData(data);
    const uint32_t stripBytes = static_cast<uint32_t>(data.size()) / strips;
    std::vector<uint32_t> offsets;
    for (uint32_t i = 0; i < strips; ++i)
        offsets.push_back(at + i * stripBytes);
    const uint32_t ifd = t.AddIFD({t.Long(256, {width}), t.Long(257, {height}), t.Short(258, {12}),
                                   t.Short(259, {compression}), t.Long(273, offsets), t.Short(277, {1}),
                                   t.Long(278, {rowsPerStrip}),
                                   t.Long(279, std::vector<uint32_t>(strips, stripBytes))});
    t.SetFirst(ifd);
    return t.Bytes();
}

TEST(QanBRawReadTorvexVXR, ReadsWordsOrPackedSamplesWithInjectedCameraData)
{
    std::vector<uint16_t> samples;
    for (uint32_t compression : {1u, 32769u}) {
        SCOPED_TRACE(compression);
        FakeCameraVXR reader;
        auto o = OpenOn(reader, BuildVxr(2, 2, compression, &samples));
        ASSERT_EQ(o->result, 0);
        EXPECT_EQ(o->width, 6);
        EXPECT_EQ(o->height, 4);
        for (uint32_t y = 0; y < 4; ++y) {
            const uint16_t* line = reader.ReadLine();
            ASSERT_NE(line, nullptr);
            for (uint32_t x = 0; x < 6; ++x)
                ASSERT_EQ(line[x], samples[y * 6 + x]) << y << "," << x;
        }
        EXPECT_EQ(reader.ReadLine(), nullptr);
        // A level of 0 would divide in the set-up: it counts as 1.
        EXPECT_EQ(reader.GetCameraData().level, 1.0);
    }
}

TEST(QanBRawReadTorvexVXR, ColourTemperatureThroughTheCameraCalibration)
{
    std::vector<uint16_t> samples;
    QanZWBCalc expected;
    InitCalibration(&expected);
    double er = 0.0;
    double eb = 0.0;
    ASSERT_EQ(expected.Kelvin2Gain(3200.0, 0.0, &er, &eb), 0);
    ASSERT_GT(er, 0.0);
    ASSERT_NE(er, eb);
    const double kelvin = 3200.0;
    const double delta = 0.0;
    for (bool calibrated : {true, false}) {
        SCOPED_TRACE(calibrated);
        FakeCameraVXR reader;
        reader.calibrated = calibrated;
        ASSERT_EQ(OpenOn(reader, BuildVxr(2, 2, 1, &samples))->result, 0);
        QanBRawReadParam param;
        const double one = 1.0;
        ASSERT_EQ(param.SetWB(6, &one, &one, &kelvin, &delta), 0);
        auto record = std::make_unique<_QanFDevelopParam>();
        ASSERT_EQ(reader.MakeUpParam(record.get(), param, nullptr), 0);
        // Without a calibration the gains fall back to 1.
        EXPECT_NEAR(record->GainSample2, calibrated ? er : 1.0, 1e-9);
        EXPECT_NEAR(record->GainSample0, calibrated ? eb : 1.0, 1e-9);
        // The camera's defect list goes with the block.
        ASSERT_EQ(record->PixelDefects.m_Points.GetValidCount(), 2);
        EXPECT_EQ(record->PixelDefects.m_Points.m_Data[1].x, 4);
    }
}

TEST(QanBRawReadTorvexVXR, RefusesTooFewStripsAndFilesWithoutCameraData)
{
    std::vector<uint16_t> samples;
    FakeCameraVXR reader;
    EXPECT_EQ(OpenOn(reader, BuildVxr(1, 2, 1, &samples))->result, -1);
    // Without the maker-note reader the camera data cannot be had.
    QanBRawReadTorvexVXR plain;
    EXPECT_NE(OpenOn(plain, BuildVxr(2, 2, 1, &samples))->result, 0);
}

// --- CRW -----------------------------------------------------------------------------

// Code tables for the tests: the first diff's length as 4-bit codes, the others
// as 8-bit codes of end-of-block, a 16-zero skip and every run and length.
struct TestTables {
    uint8_t firstCounts[16] = {};
    uint8_t firstSymbols[12];
    uint8_t secondCounts[16] = {};
    std::vector<uint8_t> secondSymbols;
    QanZDecompressorCanon::TableSet set;
    TestTables()
    {
        firstCounts[3] = 12;
        for (int i = 0; i < 12; ++i)
            firstSymbols[i] = uint8_t(i);
        secondSymbols = {0x00, 0xF0};
        for (int run = 0; run < 16; ++run)
            for (int length = 1; length <= 11; ++length)
                secondSymbols.push_back(uint8_t((run << 4) | length));
        secondCounts[7] = uint8_t(secondSymbols.size());
        set.first = {firstCounts, firstSymbols, 12};
        set.second = {secondCounts, secondSymbols.data(), static_cast<int32_t>(secondSymbols.size())};
    }
    int32_t SecondCode(uint8_t symbol) const
    {
        for (size_t i = 0; i < secondSymbols.size(); ++i)
            if (secondSymbols[i] == symbol)
                return static_cast<int32_t>(i);
        return -1;
    }
};

const TestTables& Tables()
{
    static const TestTables tables;
    return tables;
}

class TestDecompressor : public QanZDecompressorCanon {
protected:
    const TableSet* GetTables(int32_t number) const override { return number == 1 ? &Tables().set : nullptr; }
};

class TestCRW : public QanBRawReadCanonCRW {
protected:
    std::unique_ptr<QanZDecompressorCanon> CreateDecompressor() override
    {
        return std::make_unique<TestDecompressor>();
    }
};

class BitWriter {
public:
    void Put(uint32_t value, int32_t bits)
    {
        for (int32_t i = bits - 1; i >= 0; --i) {
            m_Byte = uint8_t((m_Byte << 1) | ((value >> i) & 1));
            if (++m_Count == 8)
                Flush();
        }
    }
    std::vector<uint8_t> Finish()
    {
        while (m_Count != 0)
            Put(0, 1);
        m_Out.insert(m_Out.end(), 16, 0);
        return m_Out;
    }

private:
    void Flush()
    {
        m_Out.push_back(m_Byte);
        if (m_Byte == 0xFF)
            m_Out.push_back(0); // stuffing
        m_Byte = 0;
        m_Count = 0;
    }
    std::vector<uint8_t> m_Out;
    uint8_t m_Byte = 0;
    int32_t m_Count = 0;
};

void PutValue(BitWriter& w, int32_t v, int32_t length)
{
    if (length > 0)
        w.Put(static_cast<uint32_t>(v > 0 ? v : v + (1 << length) - 1), length);
}

int32_t LengthOf(int32_t v)
{
    return v == 0 ? 0 : std::bit_width(static_cast<uint32_t>(v < 0 ? -v : v));
}

// Codes rows of 64 samples: per colour differences along each row from 512, the
// first difference of a block relative to the previous block's.
std::vector<uint8_t> EncodeCrw(const std::vector<uint16_t>& samples, int32_t width)
{
    BitWriter w;
    int32_t carry = 0;
    for (size_t start = 0; start < samples.size(); start += 64) {
        int32_t diff[64];
        int32_t base[2] = {512, 512};
        for (int32_t i = 0; i < 64; ++i) {
            if ((start + i) % width == 0)
                base[0] = base[1] = 512;
            diff[i] = samples[start + i] - base[i & 1];
            base[i & 1] = samples[start + i];
        }
        const int32_t first = diff[0] - carry;
        carry = diff[0];
        w.Put(static_cast<uint32_t>(LengthOf(first)), 4);
        PutValue(w, first, LengthOf(first));
        int32_t run = 0;
        int32_t last = 0;
        for (int32_t i = 1; i < 64; ++i)
            if (diff[i] != 0)
                last = i;
        for (int32_t i = 1; i <= last; ++i) {
            if (diff[i] == 0) {
                ++run;
                continue;
            }
            while (run > 15) {
                w.Put(static_cast<uint32_t>(Tables().SecondCode(0xF0)), 8);
                run -= 16;
            }
            const int32_t length = LengthOf(diff[i]);
            w.Put(static_cast<uint32_t>(Tables().SecondCode(uint8_t((run << 4) | length))), 8);
            PutValue(w, diff[i], length);
            run = 0;
        }
        if (last < 63)
            w.Put(static_cast<uint32_t>(Tables().SecondCode(0x00)), 8);
    }
    return w.Finish();
}

void PutLE32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// A CIFF heap with the coded data, the sensor size and the decoder-table record.
std::vector<uint8_t> BuildCrw(int32_t width, int32_t height, uint32_t tableNumber, const std::vector<uint8_t>& coded)
{
    std::vector<uint8_t> f = {'I', 'I', 26, 0, 0, 0, 'H', 'E', 'A', 'P', 'C', 'C', 'D', 'R'};
    f.resize(26, 0);
    std::vector<uint8_t> heap = coded;
    const uint32_t sensorAt = static_cast<uint32_t>(heap.size());
    for (uint16_t v : {uint16_t(0), uint16_t(width), uint16_t(height)}) {
        heap.push_back(uint8_t(v));
        heap.push_back(uint8_t(v >> 8));
    }
    const uint32_t tableAt = static_cast<uint32_t>(heap.size());
    PutLE32(heap, tableNumber);
    PutLE32(heap, 0);
    PutLE32(heap, 0); // the codes start with the raw data
    PutLE32(heap, static_cast<uint32_t>(coded.size()));
    const uint32_t directory = static_cast<uint32_t>(heap.size());
    heap.push_back(3);
    heap.push_back(0);
    auto entry = [&heap](uint16_t tag, uint32_t size, uint32_t offset) {
        heap.push_back(uint8_t(tag));
        heap.push_back(uint8_t(tag >> 8));
        PutLE32(heap, size);
        PutLE32(heap, offset);
    };
    entry(0x2005, static_cast<uint32_t>(coded.size()), 0);
    entry(0x1031, 6, sensorAt);
    entry(0x1835, 16, tableAt);
    PutLE32(heap, directory);
    f.insert(f.end(), heap.begin(), heap.end());
    return f;
}

TEST(QanBRawReadCanonCRW, DecodesHuffmanCodedBandsWithTheFileTables)
{
    const int32_t width = 64;
    const int32_t height = 10; // a whole band and a part band
    std::vector<uint16_t> samples;
    for (int32_t i = 0; i < width * height; ++i) {
        const int32_t y = i / width;
        const int32_t x = i % width;
        samples.push_back(uint16_t(x % 5 == 0 ? 512 : 300 + ((x * 37 + y * 11) % 700)));
    }
    const std::vector<uint8_t> file = BuildCrw(width, height, 1, EncodeCrw(samples, width));
    TestCRW reader;
    auto o = OpenOn(reader, file);
    ASSERT_EQ(o->result, 0);
    EXPECT_EQ(o->width, width);
    EXPECT_EQ(o->height, height);
    for (int32_t y = 0; y < height; ++y) {
        const uint16_t* line = reader.ReadLine();
        ASSERT_NE(line, nullptr) << y;
        for (int32_t x = 0; x < width; ++x)
            ASSERT_EQ(line[x], samples[static_cast<size_t>(y * width + x)]) << y << "," << x;
    }
    EXPECT_EQ(reader.ReadLine(), nullptr);

    // A table number the decoder has no tables for.
    TestCRW unknown;
    EXPECT_EQ(OpenOn(unknown, BuildCrw(width, height, 2, EncodeCrw(samples, width)))->result,
              QanZDecompressorCanon::kErrNoTables);
    // Without tables of its own the plain reader says so.
    QanBRawReadCanonCRW plain;
    EXPECT_EQ(OpenOn(plain, file)->result, QanZDecompressorCanon::kErrNoTables);
    // A damaged stream: a read error, not garbage.
    std::vector<uint8_t> broken = BuildCrw(width, height, 1, std::vector<uint8_t>(8, 0xFF));
    TestCRW damaged;
    ASSERT_EQ(OpenOn(damaged, broken)->result, 0);
    EXPECT_EQ(damaged.ReadLine(), nullptr);
}

// --- Fuzz seeds ----------------------------------------------------------------------

// The small files of these tests serve as the readers' fuzz seeds; they are kept
// in testdata/ and must stay what the builders make (QAN_UPDATE_GOLDEN=1 rewrites
// them).
TEST(QanBRawReaders, FuzzSeedsAreTheBuiltFiles)
{
    std::vector<uint16_t> samples;
    std::vector<uint16_t> crwSamples(64 * 10, 600);
    NefSpec fillers;
    fillers.fillers = true;
    fillers.compression = 34713;
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } seeds[] = {
        {"seed.orf", BuildOrf(OrfSpec(), &samples)},
        {"seed.nef", BuildNef(NefSpec(), &samples)},
        {"seed_fillers.nef", BuildNef(fillers, &samples)},
        {"seed.mrw", BuildMrw(6, 2, 1, 2, &samples)},
        {"seed.crw", BuildCrw(64, 10, 1, EncodeCrw(crwSamples, 64))},
        {"seed.vxr", BuildVxr(2, 2, 32769, &samples)},
    };
    const char* update = std::getenv("QAN_UPDATE_GOLDEN");
    for (const auto& seed : seeds) {
        const auto path = testsupport::FixturePath(std::string("qanbtiffmono16bitread/seeds/") + seed.name);
        if (update && std::string(update) == "1") {
            std::filesystem::create_directories(path.parent_path());
            testsupport::WriteWholeFile(path, seed.bytes);
        }
        EXPECT_EQ(testsupport::ReadWholeFile(path), seed.bytes) << seed.name;
    }
}

} // namespace
