#pragma once
// Outside programs from Debian's packages as oracles (exiftool, tiffdump, cmp):
// run a command line, collect its standard output and exit status. A test whose
// tool is missing skips, except under CI, where it fails.
#include <cstdio>
#include <string>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "tests/support/TestData.h"

namespace testsupport {

struct ToolResult {
    bool ran = false;
    int exitCode = -1;
    std::string output;
};

// Runs the command through the shell; standard error is merged into the output
// when mergeErrors is set.
inline ToolResult RunTool(const std::string& command, bool mergeErrors = false)
{
    ToolResult result;
    const std::string line = command + (mergeErrors ? " 2>&1" : " 2>/dev/null");
    FILE* pipe = popen(line.c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, n);
    const int status = pclose(pipe);
    result.ran = status != -1 && WIFEXITED(status);
    result.exitCode = result.ran ? WEXITSTATUS(status) : -1;
    return result;
}

inline bool ToolAvailable(const std::string& name)
{
    const ToolResult r = RunTool("command -v " + name);
    return r.ran && r.exitCode == 0;
}

// A file name in single quotes for the shell.
inline std::string ShellQuote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

} // namespace testsupport

// Skips (fails under CI) when the named tool cannot be found.
#define QAN_REQUIRE_TOOL(name)                                             \
    do {                                                                   \
        if (!testsupport::ToolAvailable(name)) {                           \
            if (testsupport::UnderCi())                                    \
                FAIL() << "tool missing: " << (name);                      \
            GTEST_SKIP() << "tool missing: " << (name);                    \
        }                                                                  \
    } while (0)
