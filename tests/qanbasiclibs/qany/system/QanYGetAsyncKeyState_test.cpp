#include "qanbasiclibs/qany/system/QanYGetAsyncKeyState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/KeyState.h"

namespace {

// A fake keyboard: the press bit is consumed by the first query, as the system's is.
std::atomic<uint16_t> g_down[256];
std::atomic<uint16_t> g_pressed[256];

uint16_t FakeQuery(int key)
{
    return static_cast<uint16_t>(g_down[key].load() | g_pressed[key].exchange(0));
}

class KeyStateTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (int k = 0; k < 256; ++k) {
            g_down[k] = 0;
            g_pressed[k] = 0;
        }
        m_Prev = platform::setKeyStateQuery(FakeQuery);
    }
    void TearDown() override { platform::setKeyStateQuery(m_Prev); }
    platform::KeyStateQuery m_Prev = nullptr;
};

TEST_F(KeyStateTest, PressConsumedByOneWatcherReachesTheOthersOnce)
{
    QanYGetAsyncKeyState a;
    QanYGetAsyncKeyState b;
    g_pressed[platform::kKeyShift] = 1;
    EXPECT_EQ(1, a.GetKeyState(platform::kKeyShift));
    EXPECT_EQ(0, a.GetKeyState(platform::kKeyShift));
    EXPECT_EQ(1, b.GetKeyState(platform::kKeyShift));
    EXPECT_EQ(0, b.GetKeyState(platform::kKeyShift));
    // A watcher made after the press does not see it.
    g_pressed[platform::kKeyAlt] = 1;
    EXPECT_EQ(1, a.GetKeyState(platform::kKeyAlt));
    QanYGetAsyncKeyState c;
    EXPECT_EQ(0, c.GetKeyState(platform::kKeyAlt));
    EXPECT_EQ(1, b.GetKeyState(platform::kKeyAlt));
    // Down-now passes straight through; keys outside 0..255 answer 0.
    g_down[platform::kKeyControl] = 0x8000;
    EXPECT_EQ(0x8000, c.GetKeyState(platform::kKeyControl));
    EXPECT_EQ(0, c.GetKeyState(300));
    EXPECT_EQ(0, c.GetKeyState(-1));
}

TEST_F(KeyStateTest, EachOfThreeWatchersReportsAPressOnce)
{
    QanYGetAsyncKeyState a, b, c;
    g_pressed[platform::kKeyLeftButton] = 1;
    EXPECT_EQ(1, b.GetKeyState(platform::kKeyLeftButton));
    // Another press before the others asked: still one report each.
    g_pressed[platform::kKeyLeftButton] = 1;
    EXPECT_EQ(1, c.GetKeyState(platform::kKeyLeftButton));
    EXPECT_EQ(1, a.GetKeyState(platform::kKeyLeftButton));
    EXPECT_EQ(0, a.GetKeyState(platform::kKeyLeftButton));
    EXPECT_EQ(1, b.GetKeyState(platform::kKeyLeftButton)); // the second press, handed over by c
    EXPECT_EQ(0, b.GetKeyState(platform::kKeyLeftButton));
    EXPECT_EQ(0, c.GetKeyState(platform::kKeyLeftButton));
    // Keys are kept apart.
    g_pressed[platform::kKeyShift] = 1;
    EXPECT_EQ(1, a.GetKeyState(platform::kKeyShift));
    EXPECT_EQ(0, b.GetKeyState(platform::kKeyControl));
    EXPECT_EQ(1, b.GetKeyState(platform::kKeyShift));
}

TEST_F(KeyStateTest, WatchersComeAndGoOnManyThreads)
{
    QanYGetAsyncKeyState stay;
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 100; ++i) {
                QanYGetAsyncKeyState w;
                g_pressed[0x41 + t] = 1;
                w.GetKeyState(0x41 + t);
                w.GetKeyState(platform::kKeyShift);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    // Presses seen through the short-lived watchers reached the one that stayed,
    // once per key however many there were.
    for (int t = 0; t < 6; ++t) {
        EXPECT_EQ(1, stay.GetKeyState(0x41 + t));
        EXPECT_EQ(0, stay.GetKeyState(0x41 + t));
    }
}

TEST(KeyStateDefault, NoQueryMeansNoKeyDown)
{
    QanYGetAsyncKeyState a;
    EXPECT_EQ(0, a.GetKeyState(platform::kKeyLeftButton));
}

} // namespace
