#include "qanbasiclibs/qanz/core/QanZDebug.h"

#include <cstdio>
#include <map>
#include <string>

#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"

namespace {

struct AssertEntry {
    std::string file;
    int line = 0;
    std::string message;
    int32_t count = 0;
    int32_t number = 0;
};

struct AssertLog {
    QanZSemaphoreX lock;
    std::map<uint64_t, AssertEntry> entries;
    int32_t serial = 0;
};

AssertLog& Log()
{
    static AssertLog* log = new AssertLog;
    return *log;
}

uint32_t HashText(const char* text, bool foldCase)
{
    uint32_t h = 0;
    int s = 0;
    if (!text)
        return 0;
    for (const char* p = text; *p; ++p) {
        signed char c = static_cast<signed char>(*p);
        if (foldCase && c >= 'a' && c <= 'z')
            c = static_cast<signed char>(c - 32);
        h ^= static_cast<uint32_t>(static_cast<int32_t>(c)) << s;
        if (++s > 24)
            s = 0;
    }
    return h;
}

} // namespace

uint64_t QanZDebug::MakeAssertKey(const char* file, int line, const char* message)
{
    const uint32_t h = HashText(file, true);
    const uint32_t m = HashText(message, false);
    return static_cast<uint64_t>(h ^ static_cast<uint32_t>(line)) | (static_cast<uint64_t>(m) << 32);
}

void QanZDebug::Assert(int conditionHolds, const char* file, int line, const char* message, bool quiet, uint64_t key,
                       const char* extraText, const char* functionName)
{
    if (conditionHolds)
        return;
    AssertLog& log = Log();
    QanZSemaphoreX::ScopedExLock guard(&log.lock, QANZ_HERE);
    if (key == 0)
        key = MakeAssertKey(file, line, message);
    auto it = log.entries.find(key);
    if (it != log.entries.end()) {
        ++it->second.count;
    } else {
        AssertEntry e{file ? file : "", line, message ? message : "", 1, log.serial};
        log.entries.emplace(key, std::move(e));
    }
    ++log.serial;
    if (quiet)
        return;
    if (functionName)
        std::fprintf(stderr, "%s(%d) : %s() : Assert Failed.\n", file ? file : "", line, functionName);
    else
        std::fprintf(stderr, "%s(%d) : Assert Failed.\n", file ? file : "", line);
    if (message)
        std::fprintf(stderr, "%s\n", message);
    if (extraText)
        std::fprintf(stderr, "%s\n", extraText);
}

void QanZDebug::Verify(int result, const char* file, int line, bool quiet)
{
    if (result >= 0)
        return;
    char text[64];
    std::snprintf(text, sizeof text, "Verify Error Failed.(ret=%d)", result);
    AssertLog& log = Log();
    QanZSemaphoreX::ScopedExLock guard(&log.lock, QANZ_HERE);
    Assert(0, file, line, text, quiet, 0, nullptr, nullptr);
}

int32_t QanZDebug::GetAssertCount(int* totalReports)
{
    AssertLog& log = Log();
    QanZSemaphoreX::ScopedExLock guard(&log.lock, QANZ_HERE);
    if (totalReports) {
        int total = 0;
        for (const auto& [k, e] : log.entries)
            total += e.count;
        *totalReports = total;
    }
    return static_cast<int32_t>(log.entries.size());
}

int32_t QanZDebug::GetAssertCountOf(uint64_t key)
{
    AssertLog& log = Log();
    QanZSemaphoreX::ScopedExLock guard(&log.lock, QANZ_HERE);
    auto it = log.entries.find(key);
    return it == log.entries.end() ? 0 : it->second.count;
}
