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
    // Same bytes to the target as PutByte for each, without a call per byte.
    void PutBytes(const uint8_t* data, int32_t count) override;
    // Passes the stored bytes to the target's PutBytes.
    void Flush() override;

    uint8_t* m_pCur = nullptr;
    uint8_t* m_pEnd = nullptr;
    uint8_t* m_pStart = nullptr;
    QanBHJWriteBuffer* m_pTarget = nullptr;
};

// Bit writer into a byte sink, stuffing 0x00 after every 0xFF byte.
//
// The Huffman coders put their codes through Put, which gathers up to 64 bits
// and stores whole 8-byte words into a staging window; the window goes to the
// sink in one PutBytes when it fills and at Flush. PutBits is Put followed by
// Settle: its completed bytes reach the sink before it returns.
class QanBHJWriteBitBuffer {
public:
    explicit QanBHJWriteBitBuffer(QanBHJWriteBuffer* target = nullptr);
    virtual ~QanBHJWriteBitBuffer() = default;
    QanBHJWriteBitBuffer(const QanBHJWriteBitBuffer&) = delete;
    QanBHJWriteBitBuffer& operator=(const QanBHJWriteBitBuffer&) = delete;

    // Completes a partial byte with 1 bits and empties the accumulator.
    virtual void Flush();
    // Appends the low n bits of value (no higher bits set), most significant first.
    virtual void PutBits(uint32_t value, int32_t n);

    // Appends the low n (0..32) bits of value; no higher bits may be set.
    void Put(uint32_t value, int32_t n) { PutInto(this, m_Accumulator, m_Free, value, n); }
    // The accumulator held in registers for the codes of one block; it goes back
    // to the writer when the object ends. Nothing else may put bits meanwhile.
    class Local {
    public:
        explicit Local(QanBHJWriteBitBuffer* writer)
            : m_pWriter(writer), m_Accumulator(writer->m_Accumulator), m_Free(writer->m_Free)
        {
        }
        ~Local()
        {
            m_pWriter->m_Accumulator = m_Accumulator;
            m_pWriter->m_Free = m_Free;
        }
        Local(const Local&) = delete;
        Local& operator=(const Local&) = delete;

        // As QanBHJWriteBitBuffer::Put.
        void Put(uint32_t value, int32_t n) { PutInto(m_pWriter, m_Accumulator, m_Free, value, n); }

    private:
        QanBHJWriteBitBuffer* m_pWriter;
        uint64_t m_Accumulator;
        int32_t m_Free;
    };

    // Moves every completed byte out of the accumulator, leaving 0..7 bits.
    void Settle();
    // Bits held in the accumulator (0..63).
    int32_t PendingBits() const { return 64 - m_Free; }
    // The top PendingBits() bits, left-aligned; only meaningful after Settle (0..7 bits).
    uint32_t PendingLeftAligned() const;

    QanBHJWriteBuffer* m_pTarget;
    // The last 64 - m_Free bits put, right-aligned (bits above them are stale).
    uint64_t m_Accumulator = 0;
    int32_t m_Free = 64;

protected:
    static constexpr int32_t kWindowBytes = 4096;

    // Put on an accumulator and free count held by the caller.
    static void PutInto(QanBHJWriteBitBuffer* writer, uint64_t& accumulator, int32_t& free, uint32_t value, int32_t n)
    {
        if (n < free) {
            accumulator = (accumulator << n) | value;
            free -= n;
            return;
        }
        // The word fills: its last free bits come from the top of value, and
        // value's low bits start the next word (bits above them shift out later).
        const int32_t rest = n - free;
        writer->StoreWord((accumulator << free) | (static_cast<uint64_t>(value) >> rest));
        accumulator = value;
        free = 64 - rest;
    }

    // Room for at least 16 more bytes at m_pOut; false when there is none.
    virtual bool MakeRoom();
    void StoreWord(uint64_t word)
    {
        if (m_pOut > m_pOutLimit && !MakeRoom())
            return;
        if (m_bStuff && HasFFByte(word)) {
            StoreStuffed(word);
            return;
        }
        StoreBigEndian(m_pOut, word);
        m_pOut += 8;
    }
    void StoreByte(uint8_t byte);
    static bool HasFFByte(uint64_t w) { return (w & 0x8080808080808080ull & ~(w + 0x0101010101010101ull)) != 0; }
    static void StoreBigEndian(uint8_t* out, uint64_t word);
    void StoreStuffed(uint64_t word);
    // Passes the window to the sink.
    void DrainWindow();

    // Where completed bytes go: the staging window, or a derived writer's store.
    uint8_t* m_pOut = nullptr;
    // Past this point fewer than 16 bytes of room are left.
    uint8_t* m_pOutLimit = nullptr;
    bool m_bStuff = true;
    uint8_t m_Window[kWindowBytes];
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
    void AppendTo(QanBHJWriteBuffer* target, uint32_t* bits, int32_t* count);
    // False when the store could not grow: the bytes written since are lost.
    bool IsGood() const { return m_bGood; }
    // Bytes stored; up to date after Settle, Flush or PutBits.
    int32_t GetLength() const { return m_bGood ? static_cast<int32_t>(m_pOut - m_Data) : m_LengthAtFailure; }

    // Allocates the store anew (its bytes are lost) and rewinds.
    uint8_t* Alloc(int32_t count, bool own) override;

protected:
    bool MakeRoom() override;

private:
    void Rewind();
    // Grows the store keeping its bytes; false when it cannot.
    bool Grow();
    bool m_bGood = true;
    bool m_bGrowing = false;
    int32_t m_LengthAtFailure = 0;
};
