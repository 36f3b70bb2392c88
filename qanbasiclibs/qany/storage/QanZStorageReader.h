#pragma once
// Buffered reader over a storage: a window of the storage held in memory, with
// the read position kept in the reader, not in the storage. The storage is put
// back to the reader's position when the reader lets it go.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/core/QanZStringEx2.h"
#include "qanbasiclibs/qany/storage/QanZStorage.h"

class QanZStorageReader {
public:
    static constexpr int32_t kDefaultBufferSize = 4096;

    // Reads storage (not owned) from its current position.
    explicit QanZStorageReader(QanZStorage* storage, int32_t bufferSize = kDefaultBufferSize);
    ~QanZStorageReader();
    QanZStorageReader(const QanZStorageReader&) = delete;
    QanZStorageReader& operator=(const QanZStorageReader&) = delete;

    // Loads the window at the position: 0, -1 without a storage, at the end of
    // the data or without memory, else the storage's seek or read code.
    int16_t FillBuffer();

    // The next line from the position, without its line end. A line ends at LF or
    // CR; a CR LF or LF CR pair is one line end; a last line without one is
    // returned. 0, or -1 without a storage or when no byte is left.
    int16_t ReadString(QanZString* line);
    // The same into an extended string.
    int16_t ReadString(QanZStringEx2* line);

    // Seeks the storage (from the start) to the reader's position and lets it go.
    void Detach();

    QanZStorage* m_Storage = nullptr;
    int32_t m_Position = 0; // may be set back inside the window or the storage's size
    QanZBufferINT8U m_Buffer;
    int32_t m_WindowStart = 0; // the storage's bytes [start, end) are in the buffer
    int32_t m_WindowEnd = 0;
    int32_t m_BufferSize = kDefaultBufferSize;
};
