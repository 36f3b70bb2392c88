#include "qanbasiclibs/qany/selftest/QanYTestForThreadPerformance.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "platform/Clock.h"

QanYTestForThreadPerformance::QanYTestForThreadPerformance()
{
    m_CreatedStamp = platform::performanceCounter();
    m_TestLock.Lock(QANZ_HERE);
}

QanYTestForThreadPerformance::~QanYTestForThreadPerformance()
{
    StopAndWait();
}

void QanYTestForThreadPerformance::StopAndWait()
{
    m_bStop.store(true, std::memory_order_relaxed);
    m_TestLock.Release();
    Join();
}

void QanYTestForThreadPerformance::ThreadMain()
{
    while (!m_bStop.load(std::memory_order_relaxed)) {
        if (m_bWaitMode.load(std::memory_order_relaxed))
            m_TestLock.Lock(QANZ_HERE);
    }
}

int32_t QanYTestForThreadPerformance::CheckSpeed(int32_t count)
{
    const int64_t start = platform::performanceCounter();
    // Volatile: the work is the measure, not its result.
    volatile int32_t values[10] = {};
    for (int32_t i = 0; i < count; ++i)
        values[i % 10] = values[i % 9] + 1;
    const int64_t end = platform::performanceCounter();
    return static_cast<int32_t>(platform::ticksToMicroseconds(end - start, platform::performanceFrequency()));
}

void QanYTestForThreadPerformance::MeasureMainSpeed(const Sizes& sizes)
{
    int32_t total[3] = {0, 0, 0};
    for (int32_t round = 0; round < sizes.rounds; ++round) {
        m_TestLock.Release();
        int32_t sums[3] = {0, 0, 0};
        for (int32_t i = 0; i < sizes.releases; ++i) {
            // Each release wakes a partner that waits in wait mode.
            m_TestLock.Release();
            for (int32_t& sum : sums)
                sum += CheckSpeed(sizes.count);
        }
        std::printf("\tMAIN: CheckSpeed()       \t%d\t%d\t%d\t(usec)\n", sums[0], sums[1], sums[2]);
        for (int32_t k = 0; k < 3; ++k)
            total[k] += sums[k];
    }
    std::printf("\tMAIN: CheckSpeed() Total\t%d\t%d\t%d\t(usec)\n", total[0], total[1], total[2]);
}

int16_t QanYTestForThreadPerformance::Test(const Sizes& sizes)
{
    QanYTestForThreadPerformance partner;
    const int16_t begun = partner.Begin(0);
    if (begun != 0)
        return begun;
    const int32_t processors = QanYGetProcessorCount();
    std::printf("Processor count = %d\n", processors);
    std::unique_ptr<QanYTestForThreadPerformance> dummies[kMaxDummies];
    for (auto& d : dummies)
        d = std::make_unique<QanYTestForThreadPerformance>();
    const int32_t rounds = std::min(processors, kMaxDummies);
    for (int32_t k = 0; k < rounds; ++k) {
        std::printf("Dummy Thread = %d\n", k);
        std::printf("\tSubThread do not call semaphore wait.\n");
        partner.m_bWaitMode.store(false, std::memory_order_relaxed);
        partner.MeasureMainSpeed(sizes);
        std::printf("\tSubThread call semaphore wait.\n");
        partner.m_bWaitMode.store(true, std::memory_order_relaxed);
        partner.MeasureMainSpeed(sizes);
        if (dummies[k]->Begin(0) != 0) {
            std::printf("Can not create thread.\n");
            break;
        }
        dummies[k]->SetPriority(10);
    }
    std::fflush(stdout);
    // Every thread that was begun is stopped and joined; the others join at once.
    for (auto& d : dummies)
        d->StopAndWait();
    partner.StopAndWait();
    return 0;
}
