#pragma once
// A growable memory storage that refuses chosen operations, for tests of the
// failure roads of writers: the n-th write (counted from 1) and every later one
// while the fault is sticky, or each flush.
#include <cstdint>

#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"

namespace testsupport {

class FailingStorage : public QanZStorageMemoryWrite {
public:
    static constexpr int16_t kFault = -10601;

    // failWrite: the number of the write that fails (0: none).
    explicit FailingStorage(int32_t failWrite = 0, bool sticky = false) : m_FailWrite(failWrite), m_Sticky(sticky) {}

    int16_t Write(const void* data, int32_t* count) override
    {
        ++m_Writes;
        if (m_FailWrite > 0 && (m_Writes == m_FailWrite || (m_Sticky && m_Writes > m_FailWrite))) {
            *count = 0;
            return kFault;
        }
        return QanZStorageMemoryWrite::Write(data, count);
    }
    int16_t Flush() override { return m_FailFlush ? kFault : 0; }

    // Lets the device work again (the next write succeeds).
    void Heal() { m_FailWrite = 0; }

    int32_t m_FailWrite;
    bool m_Sticky;
    bool m_FailFlush = false;
    int32_t m_Writes = 0;
};

} // namespace testsupport
