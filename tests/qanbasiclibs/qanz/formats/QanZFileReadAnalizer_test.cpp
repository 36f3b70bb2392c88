#include "qanbasiclibs/qanz/formats/QanZFileReadAnalizer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "qanbasiclibs/qanz/core/QanZStringEx2.h"

namespace {

constexpr int32_t kBlock = 65536;

struct Range {
    int64_t startRec = 0, bytesRec = 0, startPre = 0, bytesPre = 0;
};

Range Ask(const QanZFileReadAnalizer& a, int64_t position, int64_t size, int32_t minimum, int32_t maximum)
{
    Range r;
    EXPECT_EQ(a.CalcReadRange(position, size, &r.startRec, &r.bytesRec, &r.startPre, &r.bytesPre, minimum, maximum), 0);
    return r;
}

TEST(QanZFileReadAnalizer, FreshAnalyserStillAnswers)
{
    QanZFileReadAnalizer a(kBlock);
    const Range r = Ask(a, 1024, 2048, 4096, 65536);
    EXPECT_EQ(r.startRec, 1024);
    EXPECT_EQ(r.bytesRec, 65536);
    EXPECT_EQ(r.startPre, 66560);
    EXPECT_EQ(r.bytesPre, 65536);
}

TEST(QanZFileReadAnalizer, MergedRecordReportsAndPredicts)
{
    QanZFileReadAnalizer log(kBlock);
    ASSERT_EQ(log.BeginAnalyze(327680), 0);
    EXPECT_EQ(log.BeginAnalyze(327680), 1);
    log.LogRead(0, 1024);
    log.LogRead(196608, 65536);
    log.LogRead(65536, 32768);
    ASSERT_EQ(log.EndAnalyze(false), 0);
    EXPECT_EQ(log.EndAnalyze(false), 1);

    QanZFileReadAnalizer merged(kBlock);
    ASSERT_EQ(merged.Merge(&log), 0);
    QanZStringEx2 text;
    ASSERT_EQ(merged.Dump(&text), 0);
    const std::string expected =
        "BlockSize=65536\n"
        "Idx: StartPos- EndPos|  Start-  End| Bytes    Max NXT Reading Block(s).\n"
        "   :    absolute     |   relative  |\n"
        "  0:0x0000000-00003ff|0x00000-003ff|  1024   1024 NXT=  3[  1]    [   ]    [   ]    [   ] \n"
        "  1:0x0010000-0017fff|0x00000-07fff| 32768  32768 NXT=   [   ]    [   ]    [   ]    [   ] \n"
        "...\n"
        "  3:0x0030000-003ffff|0x00000-0ffff| 65536  65536 NXT=  1[  1]    [   ]    [   ]    [   ] \n"
        "...\n";
    EXPECT_EQ(std::string(static_cast<const char*>(text)), expected);

    Range r = Ask(merged, 0, 1024, 4096, 65536);
    EXPECT_EQ(r.startRec, 0);
    EXPECT_EQ(r.bytesRec, 4096);
    EXPECT_EQ(r.startPre, 196608);
    EXPECT_EQ(r.bytesPre, 65536);
    r = Ask(merged, 196608, 4096, 4096, 262144);
    EXPECT_EQ(r.startRec, 196608);
    EXPECT_EQ(r.bytesRec, 65536);
    EXPECT_EQ(r.startPre, 65536);
    EXPECT_EQ(r.bytesPre, 32768);

    QanZFileReadAnalizer other(524288);
    EXPECT_EQ(other.Merge(&log), -1);
    EXPECT_EQ(other.GetBlockCount(), 0);
    EXPECT_EQ(merged.Merge(nullptr), -1);
}

TEST(QanZFileReadAnalizer, ReadsAcrossBlocksCountTransitions)
{
    QanZFileReadAnalizer a(kBlock);
    ASSERT_EQ(a.BeginAnalyze(kBlock * 8), 0);
    a.LogRead(163840, 131072);
    const auto* b2 = a.GetBlock(2);
    const auto* b3 = a.GetBlock(3);
    const auto* b4 = a.GetBlock(4);
    EXPECT_EQ(b2->Start, 32768);
    EXPECT_EQ(b2->End, 65535);
    EXPECT_EQ(b3->Start, 0);
    EXPECT_EQ(b3->End, 65535);
    EXPECT_EQ(b4->Start, 0);
    EXPECT_EQ(b4->End, 32767);
    EXPECT_EQ(b2->Nxt[0].Block, 3);
    EXPECT_EQ(b2->Nxt[0].Count, 1);
    EXPECT_EQ(b3->Nxt[0].Block, 4);
    EXPECT_EQ(a.m_LastBlock, 4);
    ASSERT_EQ(a.EndAnalyze(true), 0);
    EXPECT_EQ(b4->Nxt[0].Block, QanZFileReadAnalizer::kSlotClose);
}

TEST(QanZFileReadAnalizer, FullSlotsGiveWayToTheLeastCounted)
{
    QanZFileReadAnalizer a(kBlock);
    ASSERT_EQ(a.ExpandBlocks(0), 0);
    a.AddNext(0, 1, 5);
    a.AddNext(0, 2, 3);
    a.AddNext(0, 3, 3);
    a.AddNext(0, 4, 7);
    EXPECT_EQ(a.AddNext(0, 5, 1), 1);
    const auto* b = a.GetBlock(0);
    EXPECT_EQ(b->Nxt[1].Block, 5);
    EXPECT_EQ(b->Nxt[1].Count, 1);
    EXPECT_EQ(b->Nxt[2].Block, 3);
    EXPECT_EQ(a.AddNext(0, 4, 2), 3);
    EXPECT_EQ(b->Nxt[3].Count, 9);
}

TEST(QanZFileReadAnalizer, BackwardReadsWalkBackToTheStart)
{
    QanZFileReadAnalizer log(kBlock);
    ASSERT_EQ(log.BeginAnalyze(kBlock * 4), 0);
    for (int i = 3; i >= 0; --i)
        log.LogRead(static_cast<int64_t>(i) * kBlock, kBlock);
    QanZFileReadAnalizer merged(kBlock);
    ASSERT_EQ(merged.Merge(&log), 0);
    const Range r = Ask(merged, 196708, 1000, 4096, 1048576);
    EXPECT_EQ(r.startRec, 0);
    EXPECT_EQ(r.bytesRec, 262144);
    EXPECT_EQ(r.startPre, -1);
    EXPECT_EQ(r.bytesPre, 0);
}

TEST(QanZFileReadAnalizer, ResetAndEmptyReport)
{
    QanZFileReadAnalizer a(kBlock);
    QanZStringEx2 text("old");
    EXPECT_EQ(a.Dump(nullptr), -1);
    EXPECT_EQ(a.Dump(&text), 1);
    EXPECT_EQ(std::string(static_cast<const char*>(text)), "");
    ASSERT_EQ(a.BeginAnalyze(1310720), 0);
    ASSERT_EQ(a.EndAnalyze(true), 0);
    EXPECT_EQ(a.Dump(&text), 1);
    EXPECT_EQ(std::string(static_cast<const char*>(text)),
              "BlockSize=65536\n"
              "Idx: StartPos- EndPos|  Start-  End| Bytes    Max NXT Reading Block(s).\n"
              "   :    absolute     |   relative  |\n"
              "  0:         -       |       -     |              NXT=   [   ]    [   ]    [   ]    [   ] \n"
              "...\n");
    a.LogRead(10, 10);
    ASSERT_EQ(a.ResetBlockSize(524288), 0);
    EXPECT_EQ(a.GetBlockSize(), 524288);
    EXPECT_EQ(a.GetBlockCount(), 3); // 20 blocks of 64 KiB are covered by 3 of 512 KiB
    EXPECT_EQ(a.m_LastBlock, -1);
    EXPECT_EQ(a.GetBlock(0)->Start, 524288);
    QanZFileReadAnalizer empty(kBlock);
    ASSERT_EQ(empty.ResetBlockSize(kBlock), 0);
    EXPECT_EQ(empty.GetBlockCount(), 1);
}

} // namespace

namespace {

std::string RunTestCode(int32_t routine)
{
    char* text = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    EXPECT_EQ(QanZFileReadAnalizerTestCode(routine, out), 0);
    std::fclose(out);
    std::string result(text, size);
    std::free(text);
    return result;
}

TEST(QanZFileReadAnalizer, DiagnosticRoutines)
{
    EXPECT_EQ(RunTestCode(10), "FileReadStartRec=1024 FileReadBytesRec=65536 FileReadStartPre=66560 "
                               "FileReadBytesPre=65536\n");
    const std::string none = RunTestCode(9);
    EXPECT_EQ(none.find("LOG:"), std::string::npos);
    EXPECT_NE(none.find("  0:         -       |"), std::string::npos);
    EXPECT_NE(none.find("...\n"), std::string::npos);
    const std::string two = RunTestCode(2);
    EXPECT_NE(two.find("LOG:   141312-   174079 (    32768 bytes)\n"), std::string::npos);
    for (int32_t routine : {1, 3, 4, 5, 6, 7, 8}) {
        const std::string text = RunTestCode(routine);
        EXPECT_NE(text.find("BlockSize=65536\n"), std::string::npos) << routine;
        EXPECT_NE(text.find("CLS["), std::string::npos) << routine;
    }
    EXPECT_EQ(QanZFileReadAnalizerTestCode(11, stdout), -1);
    QanZStringEx2 text;
    EXPECT_EQ(QanZFileReadAnalizerDump(nullptr, &text), -1);
}

} // namespace
