#pragma once
// Captures the trace output for one scope (from every thread) and counts lines
// in it by a needle.
#include <cstdint>
#include <mutex>
#include <string>

#include "qanbasiclibs/qanz/core/QanZDebug.h"

namespace tracecapture {

inline std::string& CapturedTrace()
{
    static std::string trace;
    return trace;
}

inline std::mutex& CaptureMutex()
{
    static std::mutex mutex;
    return mutex;
}

inline void CaptureTrace(const char* text)
{
    if (!text)
        return;
    const std::lock_guard<std::mutex> guard(CaptureMutex());
    CapturedTrace() += text;
}

class TraceCapture {
public:
    TraceCapture()
    {
        {
            const std::lock_guard<std::mutex> guard(CaptureMutex());
            CapturedTrace().clear();
        }
        QanZDebug::SetTraceCallback(&CaptureTrace);
    }
    ~TraceCapture() { QanZDebug::SetTraceCallback(nullptr); }
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;
};

// How many times the needle occurs in a text.
inline int32_t Occurrences(const std::string& text, const std::string& needle)
{
    int32_t n = 0;
    for (size_t at = 0; (at = text.find(needle, at)) != std::string::npos; ++at)
        ++n;
    return n;
}

// How many times the needle occurs in the captured trace.
inline int32_t TraceLines(const char* needle)
{
    const std::lock_guard<std::mutex> guard(CaptureMutex());
    return Occurrences(CapturedTrace(), needle);
}

} // namespace tracecapture
