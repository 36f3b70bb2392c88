#include "qanbasiclibs/qany/system/QanYGetAsyncKeyState.h"

#include <gtest/gtest.h>

#include "platform/KeyState.h"

namespace {

// A fake keyboard: the press bit is consumed by the first query, as the system's is.
uint16_t g_down[256];
uint16_t g_pressed[256];

uint16_t FakeQuery(int key)
{
    const uint16_t s = static_cast<uint16_t>(g_down[key] | g_pressed[key]);
    g_pressed[key] = 0;
    return s;
}

class KeyStateTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::fill(std::begin(g_down), std::end(g_down), 0);
        std::fill(std::begin(g_pressed), std::end(g_pressed), 0);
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

TEST(KeyStateDefault, NoQueryMeansNoKeyDown)
{
    QanYGetAsyncKeyState a;
    EXPECT_EQ(0, a.GetKeyState(platform::kKeyLeftButton));
}

} // namespace
