#pragma once
// A storage over a string for tests and benchmarks of storage readers and
// writers.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "qanbasiclibs/qany/storage/QanZStorage.h"

namespace teststorage {

// Reads and writes at the position; with a write limit set, writes beyond that
// many bytes in total fail short.
class TextStorage : public QanZStorage {
public:
    explicit TextStorage(std::string text = std::string()) : m_Text(std::move(text)) {}

    int32_t GetSize() override { return static_cast<int32_t>(m_Text.size()); }
    int16_t Read(void* data, int32_t* count) override
    {
        const int32_t left = GetSize() - m_Position;
        if (left <= 0) {
            *count = 0;
            return kErrEndOfData;
        }
        *count = std::min(*count, left);
        std::memcpy(data, m_Text.data() + m_Position, static_cast<size_t>(*count));
        m_Position += *count;
        return 0;
    }
    int16_t Write(const void* data, int32_t* count) override
    {
        int32_t n = *count;
        if (m_WriteLimit >= 0)
            n = std::max<int32_t>(0, std::min<int32_t>(n, m_WriteLimit - m_Written));
        m_Text.replace(static_cast<size_t>(m_Position), static_cast<size_t>(n), static_cast<const char*>(data),
                       static_cast<size_t>(n));
        m_Position += n;
        m_Written += n;
        *count = n;
        return 0;
    }

    std::string m_Text;
    int32_t m_WriteLimit = -1;
    int32_t m_Written = 0;
};

} // namespace teststorage
