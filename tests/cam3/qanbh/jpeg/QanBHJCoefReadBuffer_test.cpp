#include "cam3/qanbh/jpeg/QanBHJCoefReadBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "qanbasiclibs/qany/thread/QanYThreadBase.h"
#include "qanbasiclibs/qany/thread/QanYThreadService.h"
#include "tests/cam3/qanbh/jpeg/JpegEncodeTestSupport.h"

namespace {

using jpegenctest::Dib;

class QanBHJCoefReadBufferTest : public testing::Test {
protected:
    void TearDown() override { QanBHJCoefReadBuffer::s_bUseWorkers = true; }
};

// Every block of every component, read through the buffer of an encoder set up
// for the picture (nothing written).
std::vector<std::vector<int16_t>> AllBlocks(const jpegtest::Image& image, int32_t type, bool* workers,
                                           int32_t* jobs)
{
    Dib dib(image);
    QanBHJDIBReader reader(&dib.header, dib.bits.data(), false);
    QanZStorageMemoryWrite storage;
    QanBHJpegWriteStorage encoder(&reader);
    encoder.Open(&storage);
    QanBHJQuantParam quant;
    EXPECT_TRUE(encoder.Start(&quant, 1, false, 0, type, nullptr, nullptr, true, false));
    QanBHJCoefReadBuffer* buffer = encoder.m_pCoefSource;
    std::vector<std::vector<int16_t>> out;
    if (!buffer)
        return out;
    *workers = buffer->m_bWorkers;
    *jobs = buffer->m_Jobs.m_Count;
    for (int32_t c = 0; c < encoder.m_Frame.m_ComponentCount; ++c) {
        // Rows from the bottom up: the consumer overtakes the workers.
        for (int32_t r = buffer->m_BlockRows[c] - 1; r >= 0; --r) {
            for (int32_t col = buffer->m_BlocksPerRow[c] - 1; col >= 0; --col) {
                const QANBHJCOEFBLOCK* b = buffer->GetBlock(nullptr, col, r, c);
                EXPECT_NE(b, nullptr);
                if (b)
                    out.emplace_back(b->m_Coef, b->m_Coef + 64);
            }
        }
        EXPECT_EQ(buffer->GetBlock(nullptr, buffer->m_BlocksPerRow[c], 0, c), nullptr);
        EXPECT_EQ(buffer->GetBlockRow(c, buffer->m_BlockRows[c]), nullptr);
        EXPECT_EQ(buffer->GetBlockRow(c, 0), buffer->GetBlock(nullptr, 0, 0, c));
    }
    return out;
}

TEST_F(QanBHJCoefReadBufferTest, WorkersFillTheSameBlocks)
{
    struct Case {
        int32_t width;
        int32_t type;
        int32_t mcusAcross;
    };
    const Case cases[] = {
        {64, QanBHJPEGEncoder::kType420, 4}, // on the calling thread
        {80, QanBHJPEGEncoder::kType420, 5}, // (5 + 2) / 3 jobs
        {700, QanBHJPEGEncoder::kType444, 88},
        {700, QanBHJPEGEncoder::kType422, 44},
    };
    const int32_t processors = QanYGetProcessorCount();
    for (const Case& c : cases) {
        const jpegtest::Image image = jpegtest::Synthetic(c.width, 75, 2);
        QanBHJCoefReadBuffer::s_bUseWorkers = false;
        bool workers = true;
        int32_t jobs = -1;
        const auto single = AllBlocks(image, c.type, &workers, &jobs);
        EXPECT_FALSE(workers);
        QanBHJCoefReadBuffer::s_bUseWorkers = true;
        jpegenctest::ServiceScope scope;
        const auto parallel = AllBlocks(image, c.type, &workers, &jobs);
        const bool expectWorkers = c.mcusAcross > 4 && processors > 1;
        EXPECT_EQ(workers, expectWorkers) << c.width;
        if (expectWorkers) {
            EXPECT_EQ(jobs, std::min(processors >= 8 ? 8 : 4, (c.mcusAcross + 2) / 3)) << c.width;
        }
        EXPECT_TRUE(parallel == single) << c.width;
    }
}

// A reader whose clones cannot be made: the jobs end without a row.
class NoCloneReader : public QanBHJDIBReader {
public:
    using QanBHJDIBReader::QanBHJDIBReader;
    QanBHJImageReader* Clone() override { return nullptr; }
};

TEST_F(QanBHJCoefReadBufferTest, AJobThatEndsEarlyFailsItsBlocksInsteadOfWaiting)
{
    const jpegtest::Image image = jpegtest::Synthetic(400, 64);
    Dib dib(image);
    NoCloneReader reader(&dib.header, dib.bits.data(), false);
    jpegenctest::ServiceScope scope;
    QanZStorageMemoryWrite storage;
    QanBHJpegWriteStorage encoder(&reader);
    encoder.Open(&storage);
    QanBHJQuantParam quant;
    EXPECT_FALSE(encoder.Start(&quant, 1, true, 0, 0, nullptr, nullptr, true, false));
    EXPECT_EQ(encoder.m_Error, kJpegEncErrStream);
}

TEST_F(QanBHJCoefReadBufferTest, DestroyingTheBufferStopsItsJobs)
{
    const jpegtest::Image image = jpegtest::Synthetic(900, 300);
    Dib dib(image);
    jpegenctest::ServiceScope scope;
    for (int32_t i = 0; i < 10; ++i) {
        QanBHJDIBReader reader(&dib.header, dib.bits.data(), false);
        QanZStorageMemoryWrite storage;
        QanBHJpegWriteStorage encoder(&reader);
        encoder.Open(&storage);
        QanBHJQuantParam quant;
        ASSERT_TRUE(encoder.Start(&quant, 1, false, 0, 0, nullptr, nullptr, true, false));
        ASSERT_NE(encoder.m_pCoefSource, nullptr);
        EXPECT_TRUE(encoder.m_pCoefSource->m_bWorkers);
        // The encoder deletes the buffer with jobs queued or running.
    }
}

} // namespace
