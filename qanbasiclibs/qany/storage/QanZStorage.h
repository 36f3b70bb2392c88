#pragma once
// The abstract byte store through which the engine's readers and writers work: a
// 32-bit position and size, writes with an in/out byte count, and text written as
// raw strings or as lines with a process-wide line terminator.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZObjContents.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"

class QanZStorage : public QanZObjContents {
public:
    // The storage cannot read or write at all.
    static constexpr int16_t kErrNotSupported = -10006;

    QanZStorage() = default;
    ~QanZStorage() override = default;
    QanZStorage(const QanZStorage&) = delete;
    QanZStorage& operator=(const QanZStorage&) = delete;

    // On entry *count holds the bytes offered, on return the bytes written; the
    // position advances by them.
    virtual int16_t Write(const void* data, int32_t* count);
    // Pushes buffered bytes to the system; 0 when there is nothing to push.
    virtual int16_t Flush();

    // Write of exactly n bytes: Write's code, else -1 when fewer went.
    int16_t WriteBytes(const void* data, int32_t n);
    // The text's bytes without terminator; 0 for an empty text, -1 on a short write.
    int16_t WriteString(const char* text);
    // The text (when not null), then the line terminator.
    int16_t WriteLine(const char* text);
    // Sets the process-wide line terminator (null: none); -1 and no change for a
    // text longer than 2 characters.
    static int16_t SetNewLine(const char* terminator);

    int32_t m_Position = 0;
    int32_t m_Size = 0;
    QanZSemaphoreX m_StorageLock;
};
