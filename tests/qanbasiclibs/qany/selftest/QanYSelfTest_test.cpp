#include "qanbasiclibs/qany/selftest/QanYSelfTest.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

TEST(QanYSelfTest, TheTableNamesEachTestOnceAndKeepsTheCrashOutOfTheRun)
{
    std::set<std::string> names;
    int32_t outside = 0;
    for (const QanYSelfTestEntry* e = QanYGetSelfTests(); e->name; ++e) {
        EXPECT_TRUE(names.insert(e->name).second) << e->name;
        EXPECT_NE(e->run, nullptr) << e->name;
        EXPECT_NE(e->what, nullptr) << e->name;
        if (!e->inAll) {
            ++outside;
            EXPECT_STREQ(e->name, "Crash");
        }
    }
    EXPECT_EQ(outside, 1);
    EXPECT_GE(names.size(), 15u);
}

TEST(QanYSelfTest, RunsATestByName)
{
    EXPECT_EQ(QanYRunSelfTest("Buffer2D"), 0);
    EXPECT_EQ(QanYRunSelfTest("FilterInverse2D"), 0);
    EXPECT_EQ(QanYRunSelfTest("NoSuchTest"), -2);
    EXPECT_EQ(QanYRunSelfTest(nullptr), -2);
}
