#pragma once
// The buffered storage reader of the decompressors that a QanZObjContainer
// holds: a QanZStorageReader with an object part, read byte by byte.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZObjContents.h"
#include "qanbasiclibs/qany/storage/QanZStorageReader.h"

class QanZDecompressorReader : public QanZStorageReader, public QanZObjContents {
public:
    static constexpr int32_t kWindowSize = 65536;

    explicit QanZDecompressorReader(QanZStorage* storage) : QanZStorageReader(storage, kWindowSize) {}
    ~QanZDecompressorReader() override = default;

    // The next byte, or -1 at the end of the data or on a read failure.
    int32_t ReadByte()
    {
        if (m_Position < m_WindowStart || m_Position >= m_WindowEnd) {
            if (FillBuffer() != 0)
                return -1;
        }
        return m_Buffer.m_Data[m_Position++ - m_WindowStart];
    }
    // Bytes of the storage after the position; 0 without a storage.
    int64_t GetRemaining()
    {
        return m_Storage ? static_cast<int64_t>(m_Storage->GetSize()) - m_Position : 0;
    }
};
