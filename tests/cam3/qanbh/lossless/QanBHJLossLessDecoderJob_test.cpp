// The asynchronous whole-image decode: the job on a service thread gives the
// image a direct decode gives, announces its slices, wakes a waiting reader
// when more columns than it waits for are ready (also after a failure) and
// releases its run lock at the end.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "cam3/qanbh/lossless/QanBHJLossLessDecoder.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbSection.h"
#include "tests/cam3/qanbh/jpeg/JpegEncodeTestSupport.h"
#include "tests/cam3/qanbh/lossless/LosslessTestEncoder.h"
#include "tests/cam3/qanbh/lossless/LosslessTestSupport.h"
#include "tests/qanbasiclibs/qanz/tccb/TccbTestSupport.h"

namespace {

using Job = QanBHJLossLessDecoder::QanBHJLossLessDecoderThreadJob;
constexpr int32_t kBlockBytes = 4096;

struct Fixture {
    Fixture(int32_t mcusAcross, int32_t height, bool truncate = false)
    {
        lltest::Frame f;
        f.components = 2;
        f.width = mcusAcross;
        f.height = height;
        f.precision = 14;
        planes = lltest::RandomPlanes(2, f.width, f.height, 14, 7);
        std::vector<uint8_t> bytes = lltest::EncodeFrame(f, planes);
        if (truncate)
            bytes.resize(bytes.size() / 2);
        source = std::make_unique<lltest::Source>(bytes);
        target = store.m_pSection->CreateTccb(QanZTccb::kPixelBytes16, nullptr, 0);
        // The test keeps a share of the target: the job's share alone must not
        // be the last one.
        keep.Set(target, 0);
    }
    bool Open(QanBHJLossLessDecoder& decoder, int32_t slices, int32_t sliceWidth)
    {
        if (!decoder.OpenMode(source->get(), 9, 1, -1))
            return false;
        decoder.m_SliceCount = slices;
        decoder.m_SliceWidth = sliceWidth;
        return true;
    }
    std::vector<uint16_t> Pixels(int32_t width, int32_t height)
    {
        std::vector<uint16_t> out;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                uint16_t v = 0;
                target->GetPixel(x, y, &v);
                out.push_back(v);
            }
        return out;
    }
    std::vector<std::vector<uint16_t>> planes;
    std::unique_ptr<lltest::Source> source;
    tccbtest::Store store{kBlockBytes};
    QanZTccb* target = nullptr;
    QanZObjContainer<QanZTccb> keep;
};

QanZObjContainer<Job> MakeJob(QanZTccb* target, QanZProgress* parent = nullptr)
{
    QanZObjContainer<Job> job;
    job.Set(new Job(target, parent), sizeof(Job));
    return job;
}

bool Same(const QanZRect& a, const QanZRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class Cancelled : public QanZProgress {
public:
    bool IsCancelled() override { return true; }
};

TEST(QanBHJLossLessDecoderJob, DecodesOnAServiceThreadAsDirectly)
{
    jpegenctest::ServiceScope service;
    // Lines of 2 x 300 samples cut into slices of 200, 200 and 200.
    Fixture direct(300, 12);
    QanBHJLossLessDecoder a;
    ASSERT_TRUE(direct.Open(a, 3, 200));
    ASSERT_TRUE(a.DecodeImage(direct.target, nullptr));

    Fixture async(300, 12);
    QanBHJLossLessDecoder b;
    ASSERT_TRUE(async.Open(b, 3, 200));
    QanZObjContainer<Job> job = MakeJob(async.target);
    ASSERT_EQ(b.DecodeAsync(job), 0);
    // Woken once more than 250 columns are ready: two slices at least.
    const QanZRect some = job->WaitForColumns(250);
    EXPECT_GE(some.right - some.left, 400);
    job->WaitForEnd();
    EXPECT_EQ(job->GetDoneCode(), Job::kDoneOk);
    EXPECT_TRUE(Same(job->m_ImageRect, QanZRect(0, 0, 600, 12)));
    EXPECT_TRUE(Same(job->GetDecodedArea(), QanZRect(0, 0, 600, 12)));
    EXPECT_EQ(job->m_DecodedImage.Get(), async.target);
    EXPECT_EQ(job->GetSubThreadResult(-1), 0);
    EXPECT_EQ(b.m_Job.Get(), nullptr);
    EXPECT_EQ(async.Pixels(600, 12), direct.Pixels(600, 12));
}

TEST(QanBHJLossLessDecoderJob, FailureAndCancelStillWakeAndRelease)
{
    jpegenctest::ServiceScope service;
    {
        Fixture broken(300, 12, true);
        QanBHJLossLessDecoder decoder;
        ASSERT_TRUE(broken.Open(decoder, 3, 200));
        QanZObjContainer<Job> job = MakeJob(broken.target);
        std::atomic<bool> woken{false};
        std::thread reader([&] {
            job->WaitForColumns(100000);
            woken = true;
        });
        ASSERT_EQ(decoder.DecodeAsync(job), 0);
        job->WaitForEnd();
        reader.join();
        EXPECT_TRUE(woken);
        EXPECT_EQ(job->GetDoneCode(), Job::kDoneFailed);
        EXPECT_NE(job->GetSubThreadResult(-1), 0);
    }
    {
        Fixture fine(300, 12);
        QanBHJLossLessDecoder decoder;
        ASSERT_TRUE(fine.Open(decoder, 3, 200));
        Cancelled parent;
        QanZObjContainer<Job> job = MakeJob(fine.target, &parent);
        ASSERT_EQ(decoder.DecodeAsync(job), 0);
        job->WaitForEnd();
        EXPECT_EQ(job->GetDoneCode(), Job::kDoneCancelled);
    }
}

TEST(QanBHJLossLessDecoderJob, WithoutServiceNobodyWaits)
{
    Fixture f(300, 12);
    QanBHJLossLessDecoder decoder;
    ASSERT_TRUE(f.Open(decoder, 3, 200));
    QanZObjContainer<Job> empty;
    EXPECT_EQ(decoder.DecodeAsync(empty), -1);
    QanZObjContainer<Job> job = MakeJob(f.target);
    EXPECT_EQ(decoder.DecodeAsync(job), -1);
    job->WaitForEnd();
    EXPECT_TRUE(Same(job->WaitForColumns(10), QanZRect()));
    EXPECT_EQ(job->GetDoneCode(), Job::kDoneFailed);
    EXPECT_EQ(decoder.m_Job.Get(), nullptr);
    // The decoder can still decode directly.
    EXPECT_TRUE(decoder.DecodeImage(f.target, nullptr));
}

// The waiter rule alone: an area of exactly the columns waited for does not
// wake; a wider one does; areas add up to their bounding box.
TEST(QanBHJLossLessDecoderJob, WaiterAndAreas)
{
    tccbtest::Store store(kBlockBytes);
    QanZTccb* tccb = store.m_pSection->CreateTccb(QanZTccb::kPixelBytes16, nullptr, 0);
    QanZObjContainer<QanZTccb> keep;
    keep.Set(tccb, 0);
    QanZObjContainer<Job> job = MakeJob(tccb);
    job->LockForRun();
    std::atomic<bool> woken{false};
    QanZRect seen;
    std::thread reader([&] {
        seen = job->WaitForColumns(100);
        woken = true;
    });
    while (true) {
        {
            QanZSemaphoreX::ScopedExLock lock(&job->m_Lock, QANZ_HERE);
            if (job->m_WaiterColumns == 100)
                break;
        }
        std::this_thread::yield();
    }
    job->AddDecodedArea(tccb, QanZRect(0, 0, 100, 8));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(woken);
    job->AddDecodedArea(tccb, QanZRect(300, 4, 400, 20));
    reader.join();
    EXPECT_TRUE(woken);
    EXPECT_TRUE(Same(seen, QanZRect(0, 0, 400, 20)));
    job->Complete();
    job->WaitForEnd();
}

} // namespace
