#pragma once
// The byte and bit writers of the JPEG codec. QanBHJWriteBuffer is the byte sink
// every encoder and write facade derives from; the bit writers put Huffman codes
// into a sink with the 0xFF 0x00 stuffing of entropy-coded data. The temporary
// bit writer collects a worker's bits in its own memory without stuffing;
// AppendTo moves them into the direct stream, stuffing as it goes.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"

class QanBHJWriteBuffer {
public:
    QanBHJWriteBuffer() = default;
    virtual ~QanBHJWriteBuffer() = default;

    virtual void Flush() {}
    virtual void PutByte(uint8_t byte) = 0;
    // PutByte for each byte in order.
    virtual void PutBytes(const uint8_t* data, int32_t count);
};

// Collects 1024 bytes before passing them to its target.
class QanBHJWriteSimpleBuffer : public QanBHJWriteBuffer {
public:
    static constexpr int32_t kBlockSize = 1024;

    // All three pointers are null when the block cannot be had.
    QanBHJWriteSimpleBuffer();
    // Frees the block without flushing.
    ~QanBHJWriteSimpleBuffer() override;
    QanBHJWriteSimpleBuffer(const QanBHJWriteSimpleBuffer&) = delete;
    QanBHJWriteSimpleBuffer& operator=(const QanBHJWriteSimpleBuffer&) = delete;

    void SetTarget(QanBHJWriteBuffer* target) { m_pTarget = target; }
    void PutByte(uint8_t byte) override;
    // Passes the stored bytes to the target's PutBytes.
    void Flush() override;

    uint8_t* m_pCur = nullptr;
    uint8_t* m_pEnd = nullptr;
    uint8_t* m_pStart = nullptr;
    QanBHJWriteBuffer* m_pTarget = nullptr;
};

// Bit writer into a byte sink; bits are left-aligned in the accumulator.
class QanBHJWriteBitBuffer {
public:
    explicit QanBHJWriteBitBuffer(QanBHJWriteBuffer* target = nullptr) : m_pTarget(target) {}
    virtual ~QanBHJWriteBitBuffer() = default;

    // Completes a partial byte with 1 bits and empties the accumulator.
    virtual void Flush();
    // Appends the low n bits of value (no higher bits set), most significant first.
    virtual void PutBits(uint32_t value, int32_t n);

    QanBHJWriteBuffer* m_pTarget;
    uint32_t m_Accumulator = 0;
    // 0..7 between calls.
    int32_t m_BitCount = 0;
};

// Bit writer into its own store, for the encoder's worker jobs. Completed bytes
// are stored without stuffing; the store grows when a write would pass its end.
class QanBHJWriteBitTempBuffer : public QanBHJWriteBitBuffer, public QanZBufferINT8U {
public:
    explicit QanBHJWriteBitTempBuffer(int32_t capacity = 0);
    ~QanBHJWriteBitTempBuffer() override = default;

    void PutBits(uint32_t value, int32_t n) override;
    // Stores one byte unchanged.
    void PutRawByte(uint8_t byte);
    // Completes a partial byte into the store; a completed 0xFF is followed by 0x00.
    void Flush() override;
    void Reset();
    // Moves the stored bytes, then the pending bits, into a direct stream given by
    // its sink, accumulator and pending count (0..7), stuffing every 0xFF.
    void AppendTo(QanBHJWriteBuffer* target, uint32_t* bits, int32_t* count) const;
    // False when the store could not grow: the bytes written since are lost.
    bool IsGood() const { return m_bGood; }

    uint32_t m_TempAccumulator = 0;
    int32_t m_TempCount = 0;
    int32_t m_Length = 0;

private:
    void Store(uint8_t byte);
    bool m_bGood = true;
};
