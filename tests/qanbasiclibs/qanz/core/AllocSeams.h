#pragma once
// Test helper: makes allocation attempts fail on purpose, records the retry sleeps
// instead of sleeping and records the out-of-memory hook's calls. Restores the
// library defaults when it goes out of scope.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZMemAlloc.h"

class AllocSeams {
public:
    struct HookCall {
        int32_t retries;
        size_t bytes;
        bool failed;
        bool operator==(const HookCall&) const = default;
    };

    AllocSeams()
    {
        s_Attempts = 0;
        s_FailFirst = 0;
        s_FailOnly = -1;
        s_FailBytes = kNoBytes;
        s_Requests.clear();
        s_Sleeps.clear();
        s_HookCalls.clear();
        QanZMemSetAllocFailHook(&FailHook);
        QanZMemSetRetrySleepHook(&SleepHook);
        QanZMemSetOutOfMemoryHook(&OutOfMemoryHook);
    }
    ~AllocSeams()
    {
        QanZMemSetAllocFailHook(nullptr);
        QanZMemSetRetrySleepHook(nullptr);
        QanZMemSetOutOfMemoryHook(nullptr);
        QanZMemSetRetryCount(0);
    }
    AllocSeams(const AllocSeams&) = delete;
    AllocSeams& operator=(const AllocSeams&) = delete;

    // The next n attempts fail (from now on; negative: every attempt).
    void FailNext(int32_t n)
    {
        s_Attempts = 0;
        s_FailFirst = n;
    }
    // Only attempt number n (0 = the next) fails.
    void FailOnly(int32_t n)
    {
        s_Attempts = 0;
        s_FailOnly = n;
    }
    // Attempts of exactly this size fail, others go through.
    void FailSize(size_t bytes) { s_FailBytes = bytes; }

    int32_t Attempts() const { return s_Attempts; }
    const std::vector<size_t>& Requests() const { return s_Requests; }
    const std::vector<int32_t>& Sleeps() const { return s_Sleeps; }
    const std::vector<HookCall>& HookCalls() const { return s_HookCalls; }
    void Forget()
    {
        s_Requests.clear();
        s_Sleeps.clear();
        s_HookCalls.clear();
    }

private:
    static constexpr size_t kNoBytes = ~size_t(0);

    static bool FailHook(size_t bytes)
    {
        s_Requests.push_back(bytes);
        const int32_t attempt = s_Attempts++;
        if (bytes == s_FailBytes || attempt == s_FailOnly)
            return true;
        return s_FailFirst < 0 || attempt < s_FailFirst;
    }
    static void SleepHook(int32_t ms) { s_Sleeps.push_back(ms); }
    static void OutOfMemoryHook(int32_t retries, size_t bytes, bool failed)
    {
        s_HookCalls.push_back({retries, bytes, failed});
    }

    static inline int32_t s_Attempts = 0;
    static inline int32_t s_FailFirst = 0;
    static inline int32_t s_FailOnly = -1;
    static inline size_t s_FailBytes = kNoBytes;
    static inline std::vector<size_t> s_Requests;
    static inline std::vector<int32_t> s_Sleeps;
    static inline std::vector<HookCall> s_HookCalls;
};
