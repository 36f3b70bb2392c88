#include "platform/Debugger.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

TEST(PlatformDebugger, BreakWithoutTracerReturns)
{
    if (platform::debuggerAttached())
        GTEST_SKIP() << "running under a debugger";
    platform::breakIntoDebugger();
    SUCCEED();
}

TEST(PlatformDebuggerDeathTest, FaultsEndTheProcessWithTheirSignal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(platform::terminateWithFault(platform::FaultKind::InvalidAccess), ::testing::KilledBySignal(SIGSEGV),
                "");
    EXPECT_EXIT(platform::terminateWithFault(platform::FaultKind::DivideByZero), ::testing::KilledBySignal(SIGFPE),
                "");
}

} // namespace
