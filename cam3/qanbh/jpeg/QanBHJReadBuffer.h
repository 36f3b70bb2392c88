#pragma once
// The byte and bit readers of the JPEG codec. A QanBHJReadBuffer reads through a
// window that it refills from its source, another QanBHJReadBuffer (usually the
// decoder object, whose Read slot fetches bytes from a storage, a file or
// memory). QanBHJSegment holds one marker segment in memory; QanBHJReadBitBuffer
// is the entropy decoder's bit reader with the 0xFF stuffing and marker rules.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZObjContents.h"
#include "cam3/qanbh/jpeg/QanBHError.h"

class QanBHJReadBuffer : public QanZObjContents {
public:
    static constexpr int32_t kWindowSize = 8192;
    // A marker search gives up after this many skipped bytes.
    static constexpr int32_t kMarkerSearchLimit = 100;

    // With share, a source whose block is shared hands its window over; else the
    // reader gets its own block (8192 bytes with a source, 1 without). Throws
    // error 4101 when the block cannot be had.
    explicit QanBHJReadBuffer(QanBHJReadBuffer* source = nullptr, bool share = false);
    ~QanBHJReadBuffer() override;
    QanBHJReadBuffer(const QanBHJReadBuffer&) = delete;
    QanBHJReadBuffer& operator=(const QanBHJReadBuffer&) = delete;

    // --- Virtual operations, in slot order (after Release and the destructor) ---
    // Next byte 0..255; refills when the window is empty.
    virtual int32_t GetByte();
    // Next two bytes, big-endian.
    virtual int32_t GetWord();
    // Copies count bytes to dst (skips them for null); a refill that throws ends
    // the copy. Returns the bytes copied or skipped.
    virtual int32_t Read(void* dst, int32_t count);
    virtual void SetStatus(int16_t status) { m_Status = status; }
    virtual int16_t GetStatus() { return m_Status; }
    // A new reader with this object as its source; null when it cannot be made.
    virtual QanBHJReadBuffer* CreateReader();

    // Next byte without a slot call while the window holds bytes.
    int32_t NextByte() { return m_pCur < m_pEnd ? *m_pCur++ : GetByte(); }
    // The next marker code: a pending one, else the code after the next 0xFF
    // that is neither stuffing (00) nor fill (FF). Throws problem 8199 after more
    // than 100 skipped bytes while m_bLimitSearch is set; skipped bytes are
    // counted in m_SkippedBytes.
    int32_t NextMarker();
    // Passes over entropy-coded data to the next marker other than RST0..RST7,
    // which becomes the pending marker; no skip limit applies.
    void SkipEntropyData();
    // Skips a segment by its length field; false for a length below 3 (after the
    // two length bytes) or when fewer bytes could be skipped.
    bool SkipSegment();
    // Makes data the window; the reader frees it unless shared.
    void AttachBlock(const uint8_t* data, int32_t length, bool shared);
    // Zero bytes of the end padding already read; 0 when none were appended.
    int32_t GetPaddingConsumed() const;
    // Bytes fetched but not read yet.
    int32_t GetUnread() const { return static_cast<int32_t>(m_pEnd - m_pCur); }

    const uint8_t* m_pEnd = nullptr;
    const uint8_t* m_pCur = nullptr;
    // Marker handed over by the bit reader; 0 = none.
    uint8_t m_PendingMarker = 0;
    uint8_t* m_pData = nullptr;
    QanBHJReadBuffer* m_pSource = nullptr;
    int32_t m_Capacity = 0;
    bool m_bShared = false;
    int16_t m_Status = 0;
    // The marker search gives up after kMarkerSearchLimit skipped bytes; off,
    // damaged data is passed over whatever its length.
    bool m_bLimitSearch = true;
    int32_t m_SkippedBytes = 0;
    // The end of the source data is answered once with two zero bytes.
    bool m_bPadAtEnd = false;
    int32_t m_PadCount = 0;

protected:
    // Called when the window is used up: a new window, or a thrown problem.
    void Refill();

private:
    void FreeBlock();
};

// A reader over a block of known length, owned by the reader, with no source.
class QanBHJReadSimpleBuffer : public QanBHJReadBuffer {
public:
    // Takes the block (allocated with new[]); null with length 0 is an empty reader.
    QanBHJReadSimpleBuffer(uint8_t* block, int32_t length);
    ~QanBHJReadSimpleBuffer() override = default;

    // Problem 8197 at the end; never refills.
    int32_t GetByte() override;
    // Problem 8197 unless two bytes remain.
    int32_t GetWord() override;
};

// One marker segment in memory; reads past its end throw error 4098.
class QanBHJSegment {
public:
    QanBHJSegment() = default;
    ~QanBHJSegment();
    QanBHJSegment(const QanBHJSegment&) = delete;
    QanBHJSegment& operator=(const QanBHJSegment&) = delete;

    // Reads the length field (below 3 throws 4098) and the payload; a short
    // source gives a short segment, a block that cannot be had an empty one.
    void Load(QanBHJReadBuffer* reader);
    void ReadBytes(void* dst, int32_t n);
    void Skip(int32_t n);
    int32_t ReadByte();
    int32_t ReadWord();
    int32_t Remaining() const { return static_cast<int32_t>(m_pEnd - m_pCur); }
    const uint8_t* GetCursor() const { return m_pCur; }

    QanBHJReadBuffer* m_pReader = nullptr;
    uint8_t* m_pData = nullptr;
    const uint8_t* m_pEnd = nullptr;
    const uint8_t* m_pCur = nullptr;

private:
    void Need(int32_t n) const;
};

// Bit reader of the entropy decoder: bits are left-aligned in a 32-bit
// accumulator, the next bit is bit 31.
class QanBHJReadBitBuffer {
public:
    explicit QanBHJReadBitBuffer(QanBHJReadBuffer* reader) : m_pReader(reader) {}
    virtual ~QanBHJReadBitBuffer() = default;

    // Adds 8 bits (more than 16 held) or 16 bits, or nothing at a marker.
    void Fill()
    {
        // Two plain bytes in the window and room for them: no stuffing or
        // marker rule applies.
        const QanBHJReadBuffer* reader = m_pReader;
        if (m_Marker == 0 && static_cast<uint32_t>(m_BitCount) <= 16 && reader->m_pEnd - reader->m_pCur >= 2 &&
            reader->m_pCur[0] != 0xFF && reader->m_pCur[1] != 0xFF) {
            const uint32_t bits = (static_cast<uint32_t>(reader->m_pCur[0]) << 8) | reader->m_pCur[1];
            m_pReader->m_pCur += 2;
            AddBits(bits, 16);
            return;
        }
        FillSlow();
    }
    // At least n bits, or a marker error.
    void EnsureBits(int32_t n);
    // Empties the accumulator and forgets the marker, at a restart point or the
    // end of a scan.
    void Reset();

    // The top n bits (n 1..16) without consuming them; bits beyond the held ones read 0.
    uint32_t PeekBits(int32_t n) const { return m_Accumulator >> (32 - n); }
    void DropBits(int32_t n)
    {
        m_Accumulator = n >= 32 ? 0 : m_Accumulator << n;
        m_BitCount -= n;
    }
    // The next n bits (0..16), filling as needed.
    uint32_t GetBits(int32_t n)
    {
        if (n == 0)
            return 0;
        if (m_BitCount < n)
            EnsureBits(n);
        const uint32_t value = PeekBits(n);
        DropBits(n);
        return value;
    }

    QanBHJReadBuffer* m_pReader;
    uint32_t m_Accumulator = 0;
    // May go below zero when zero bits that were never filled are consumed.
    int32_t m_BitCount = 0;
    uint8_t m_Marker = 0;

private:
    void FillSlow();
    void HandOver(uint8_t marker);
    // The byte after a 0xFF: 0 for a stuffed data byte, else a marker code.
    int32_t CodeAfterFF();
    void AddBits(uint32_t bits, int32_t n)
    {
        m_Accumulator |= bits << (32 - n - m_BitCount);
        m_BitCount += n;
    }
};

// Marker codes (the byte after 0xFF) that the decoders act on.
namespace QanBHJMarker {
inline constexpr int32_t kSOF0 = 0xC0;
inline constexpr int32_t kSOF1 = 0xC1;
inline constexpr int32_t kSOF2 = 0xC2;
inline constexpr int32_t kSOF3 = 0xC3;
inline constexpr int32_t kDHT = 0xC4;
inline constexpr int32_t kSOI = 0xD8;
inline constexpr int32_t kEOI = 0xD9;
inline constexpr int32_t kSOS = 0xDA;
inline constexpr int32_t kDQT = 0xDB;
inline constexpr int32_t kDNL = 0xDC;
inline constexpr int32_t kDRI = 0xDD;
inline constexpr int32_t kAPP0 = 0xE0;
inline constexpr int32_t kAPP1 = 0xE1;
inline constexpr int32_t kAPP14 = 0xEE;
inline constexpr int32_t kAPP15 = 0xEF;
inline constexpr int32_t kCOM = 0xFE;
} // namespace QanBHJMarker

// Marker codes that stop the bit reader inside entropy-coded data: DHT, RST0..7,
// SOS, DQT and DHP.
bool QanBHJIsInterruptingMarker(int32_t code);
// Frame headers of arithmetic-coded images (SOF9..SOF11, SOF13..SOF15) and
// their conditioning tables (DAC).
inline bool QanBHJIsArithmeticFrame(int32_t code)
{
    return (code >= 0xC9 && code <= 0xCF);
}
inline bool QanBHJIsRestartMarker(int32_t code)
{
    return code >= 0xD0 && code <= 0xD7;
}
