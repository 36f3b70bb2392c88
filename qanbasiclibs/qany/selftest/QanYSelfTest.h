#pragma once
// The entry that runs the engine's reliability self-tests at full size, by name,
// for a user or a support person checking a machine. The tests report through
// the trace output (the debug file in the debug folder) or the standard output,
// as each does; the entry answers whether each passed.
#include <cstdint>

struct QanYSelfTestEntry {
    const char* name;
    const char* what;
    // Runs the test at full size with the number of sets (tests without sets
    // ignore it); 0 when it passed.
    int16_t (*run)(int32_t sets);
    // Part of QanYRunAllSelfTests; false for the test that ends the process.
    bool inAll;
};

// The tests, ended by an entry whose name is null.
const QanYSelfTestEntry* QanYGetSelfTests();

// The named test (case-sensitive): its result, or -2 for an unknown name.
int16_t QanYRunSelfTest(const char* name, int32_t sets = 1);

// Every test marked for it, in table order; the number that failed.
int32_t QanYRunAllSelfTests(int32_t sets = 1);
