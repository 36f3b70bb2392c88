#include "qane/output/QanETorvexAVIInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cam3/qanbh/jpeg/QanBHJpegTools.h"
#include "qanbasiclibs/qanz/makernote/QanZTiffExifTorvex.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"
#include "tests/qane/output/OutputTestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A chunk with its RIFF pad byte when odd (pad false leaves it out).
Bytes Chunk(const char* id, const Bytes& data, bool pad = true)
{
    Bytes b(id, id + 4);
    Put32(b, static_cast<uint32_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    if (pad && (data.size() & 1))
        b.push_back(0);
    return b;
}

Bytes List(const char* type, std::initializer_list<Bytes> chunks)
{
    Bytes body(type, type + 4);
    for (const Bytes& c : chunks)
        body.insert(body.end(), c.begin(), c.end());
    return Chunk("LIST", body);
}

Bytes Riff(std::initializer_list<Bytes> chunks)
{
    Bytes body = {'A', 'V', 'I', ' '};
    for (const Bytes& c : chunks)
        body.insert(body.end(), c.begin(), c.end());
    return Chunk("RIFF", body);
}

Bytes StreamHeader(const char* type, uint32_t rate)
{
    Bytes b(type, type + 4);
    b.resize(56, 0);
    b[24] = static_cast<uint8_t>(rate);
    return b;
}

Bytes Filled(size_t n, uint8_t v)
{
    return Bytes(n, v);
}

struct Reader {
    QanZObjContainer<QanETorvexAVIInfo::AVI_INFO> info;
    QanZObjContainer<QanZTiffExif> makerNote;
    QanZObjContainer<QanZTccb> thumbnail;
    QanETorvexAVIInfo::Context context;
    Reader()
    {
        info.Set(new QanETorvexAVIInfo::AVI_INFO, 0);
        context.info = &info;
        context.makerNote = &makerNote;
        context.thumbnail = &thumbnail;
    }
    int16_t Read(Bytes file)
    {
        QanZStorageMemBrowse storage(file.data(), static_cast<uint32_t>(file.size()));
        return QanETorvexAVIInfo::ReadAviFile(&storage, &context);
    }
    QanETorvexAVIInfo::AVI_INFO& I() { return *info.Get(); }
};

TEST(QanETorvexAVIInfo, ReadsHeadersStreamsAndTexts)
{
    Bytes avih = Filled(56, 0);
    avih[32] = 100; // width
    Bytes vfmt = Filled(40, 0);
    vfmt[4] = 64;
    Bytes afmt = Filled(16, 0);
    afmt[2] = 2;
    const std::string date = "MON JAN 01 12:00:00 2024\n\0";
    Reader r;
    ASSERT_EQ(r.Read(Riff({List("hdrl", {Chunk("avih", avih), Chunk("IDIT", Bytes(date.begin(), date.end())),
                                         List("strl", {Chunk("strh", StreamHeader("vids", 30)), Chunk("strf", vfmt)}),
                                         List("strl", {Chunk("strh", StreamHeader("vids", 60)), Chunk("strf", Filled(40, 9))}),
                                         List("strl", {Chunk("strh", StreamHeader("auds", 8)), Chunk("JUNK", Filled(3, 1)),
                                                       Chunk("strf", afmt)})}),
                           List("INFO", {Chunk("ISFT", Filled(39, 'x'))}), List("movi", {Chunk("00dc", Filled(5, 1))})})),
              0);
    auto& i = r.I();
    EXPECT_TRUE(i.m_bMainHeaderValid);
    EXPECT_EQ(i.m_MainHeader[8], 100u);
    EXPECT_EQ(i.m_VideoStream.m_Rate, 30u) << "the first video stream only";
    EXPECT_EQ(i.m_VideoFormat.width, 64);
    EXPECT_TRUE(i.m_AudioStream.m_bValid);
    EXPECT_FALSE(i.m_bAudioFormatValid) << "a strf not right behind its strh is ignored";
    EXPECT_TRUE(i.m_bTextInfoValid);
    EXPECT_EQ(std::string(i.m_Date), date.substr(0, 20));
    EXPECT_EQ(i.m_Software[0], 0) << "an ISFT of 39 bytes is ignored";
}

TEST(QanETorvexAVIInfo, MakerNoteAndThumbnail)
{
    Bytes note = {'T', 'O', 'R', 'V', 'E', 'X', ' ', 0, 'I', 'I'};
    // One entry: tag 8, SHORT, count 1, value 5; then the next-IFD offset.
    note.insert(note.end(), {1, 0, 8, 0, 3, 0, 1, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0});
    auto source = outputtest::MakeSource(32, 16, 8);
    QanZStorageMemoryWrite jpeg;
    ASSERT_EQ(QanBHJpegTools::EncodeBitmap(source->GetTccbReadBitmap(), &jpeg, 90, true, true, 72, 72), 0);
    const Bytes thumb(jpeg.GetBuffer(), jpeg.GetBuffer() + jpeg.GetSize());
    Reader r;
    ASSERT_EQ(r.Read(Riff({List("hydt", {Chunk("hymn", note), Chunk("hyth", thumb)})})), 0);
    ASSERT_NE(r.makerNote.Get(), nullptr);
    int32_t quality = -1;
    EXPECT_EQ(static_cast<QanZTiffExifTorvex*>(r.makerNote.Get())->GetMakerNoteTagInt(&quality, 0, 8), 0);
    EXPECT_EQ(quality, 5);
    ASSERT_NE(r.thumbnail.Get(), nullptr);
    QanZRect rect;
    r.thumbnail->GetImageRect(&rect);
    EXPECT_EQ(rect.right - rect.left, 16);

    Reader bad;
    note[8] = 'X';
    ASSERT_EQ(bad.Read(Riff({List("hydt", {Chunk("hymn", note)})})), 0);
    EXPECT_EQ(bad.makerNote.Get(), nullptr);
}

TEST(QanETorvexAVIInfo, FramingIsCheckedAndOddChunksArePadded)
{
    // An odd chunk with its pad byte: the next chunk is found behind the pad.
    Reader padded;
    ASSERT_EQ(padded.Read(Riff({List("hdrl", {Chunk("JUNK", Filled(3, 7)), Chunk("avih", Filled(56, 0))})})), 0);
    EXPECT_TRUE(padded.I().m_bMainHeaderValid);

    // A chunk of size 0 ends the walk; chunks after it are not read.
    Reader zero;
    ASSERT_EQ(zero.Read(Riff({List("hdrl", {Chunk("IDIT", {}), Chunk("avih", Filled(56, 0))})})), 0);
    EXPECT_FALSE(zero.I().m_bMainHeaderValid);

    // A list shorter than its type, or a chunk claiming more than its parent holds.
    Bytes shortList = {'L', 'I', 'S', 'T', 2, 0, 0, 0, 'h', 'd'};
    Reader a;
    EXPECT_EQ(a.Read(Riff({shortList})), -1);
    Bytes huge = Chunk("JUNK", Filled(4, 0));
    huge[4] = 0xFF;
    huge[7] = 0x7F;
    Reader b;
    EXPECT_EQ(b.Read(Riff({List("hdrl", {huge})})), -1);

    // Lists nested deeper than the limit end the walk with -1.
    Bytes nested = Chunk("avih", Filled(56, 0));
    for (int i = 0; i < 20; ++i)
        nested = List("hdrl", {nested});
    Reader c;
    EXPECT_EQ(c.Read(Riff({nested})), -1);

    Reader notAvi;
    EXPECT_EQ(notAvi.Read(Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}), -1);
    QanETorvexAVIInfo::Context none;
    EXPECT_FALSE(QanETorvexAVIInfo::ReadAviChunk(&none, nullptr, 4, 0, 0));
    EXPECT_EQ(QanETorvexAVIInfo::WalkRiffChunks(nullptr, 4, 0, nullptr, nullptr, nullptr), -1);
}

} // namespace
