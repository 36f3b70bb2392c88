#include "qanbasiclibs/qanz/core/QanZTime.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"

namespace {

TEST(QanZTime, TickStateNeverDecreases)
{
    struct Step {
        uint32_t now;
        uint64_t accumulated;
    };
    const Step steps[] = {
        {1000, 1000},                   // first value is the system count itself
        {1500, 1500},
        {1400, 1501},                   // stepped back: exactly 1
        {1400, 1501},                   // unchanged: 0
        {0xFFFFFFF0u, 1501 + 0xFFFFFFF0ull - 1400},
        {5, 1502 + 0xFFFFFFF0ull - 1400}, // wrapped: exactly 1
        {25, 1522 + 0xFFFFFFF0ull - 1400},
    };
    QanZTickState state;
    for (const Step& s : steps)
        EXPECT_EQ(state.Advance(s.now), s.accumulated) << s.now;
}

TEST(QanZTime, TickCountIsMonotonicAcrossThreads)
{
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&failures, t] {
            uint64_t last = QanZGetTickCount();
            for (int i = 0; i < 2000; ++i) {
                const uint64_t now = QanZGetTickCount();
                if (now < last)
                    ++failures[t];
                last = now;
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    for (int f : failures)
        EXPECT_EQ(f, 0);
}

TEST(QanZTime, Time32IsLowPartOfCalendarTime)
{
    const int64_t before = platform::calendarTime();
    int32_t t = 0;
    EXPECT_EQ(QanZGetTime32(&t), 0);
    const int64_t after = platform::calendarTime();
    EXPECT_LE(static_cast<int32_t>(before), t);
    EXPECT_LE(t, static_cast<int32_t>(after));
    EXPECT_EQ(QanZGetTime32(nullptr), -1);
}

// Runs the local-time tests under a fixed rule so that expected values do not
// depend on the machine's zone; restores the zone afterwards.
class QanZTimeLocal : public ::testing::Test {
protected:
    static constexpr const char* kZone = "CET-1CEST,M3.5.0,M10.5.0/3";

    void SetUp() override
    {
        const char* old = std::getenv("TZ");
        m_HadZone = old != nullptr;
        if (old)
            m_OldZone = old;
        setenv("TZ", kZone, 1);
        tzset();
    }
    void TearDown() override
    {
        if (m_HadZone)
            setenv("TZ", m_OldZone.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

    // The same split by date(1) from coreutils.
    static std::string Oracle(int32_t t)
    {
        const std::string cmd =
            std::string("TZ='") + kZone + "' date -d @" + std::to_string(t) + " '+%Y %m %d %H %M %S'";
        std::string out;
        if (FILE* p = popen(cmd.c_str(), "r")) {
            char buf[64];
            while (fgets(buf, sizeof buf, p))
                out += buf;
            pclose(p);
        }
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
            out.pop_back();
        return out;
    }

    bool m_HadZone = false;
    std::string m_OldZone;
};

TEST_F(QanZTimeLocal, MatchesDate)
{
    const int32_t times[] = {0, 1, -2, -86400, 1711846799, 1711846800, 1729990800, 1729987199,
                             951782400, INT32_MAX, INT32_MIN};
    for (int32_t t : times) {
        int32_t y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
        ASSERT_EQ(QanZTime32ToLocal(&t, &y, &mo, &d, &h, &mi, &s), 0) << t;
        char got[64];
        std::snprintf(got, sizeof got, "%04d %02d %02d %02d %02d %02d", y, mo, d, h, mi, s);
        EXPECT_EQ(std::string(got), Oracle(t)) << t;
    }
}

TEST_F(QanZTimeLocal, EpochAndPartialOutputs)
{
    const int32_t zero = 0;
    int32_t y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    ASSERT_EQ(QanZTime32ToLocal(&zero, &y, &mo, &d, &h, &mi, &s), 0);
    EXPECT_EQ(y, 1970);
    EXPECT_EQ(mo, 1);
    EXPECT_EQ(d, 1);
    EXPECT_EQ(h, 1); // one hour east of UTC
    EXPECT_EQ(mi, 0);
    EXPECT_EQ(s, 0);

    int32_t yearOnly = 0;
    EXPECT_EQ(QanZTime32ToLocal(&zero, &yearOnly, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(yearOnly, 1970);
}

TEST_F(QanZTimeLocal, UnknownTimeLeavesOutputsUntouched)
{
    const int32_t unknown = -1;
    int32_t v[6] = {11, 12, 13, 14, 15, 16};
    EXPECT_EQ(QanZTime32ToLocal(&unknown, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]), -1);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(v[i], 11 + i);
    EXPECT_EQ(QanZTime32ToLocal(nullptr, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]), -1);
    EXPECT_EQ(v[0], 11);
}

TEST(QanZTime, PerformanceFrequencyIsStable)
{
    const int64_t f = QanZGetPerformanceFrequency();
    EXPECT_GT(f, 0);
    EXPECT_EQ(f, platform::performanceFrequency());
    EXPECT_EQ(QanZGetPerformanceFrequency(), f);
}

TEST(QanZTime, SleepReturnsZero)
{
    for (int32_t ms : {0, 1, -1, INT32_MIN})
        EXPECT_EQ(QanZSleep(ms), 0) << ms;
}

} // namespace
