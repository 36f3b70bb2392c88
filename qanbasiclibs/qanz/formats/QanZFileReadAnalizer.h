#pragma once
// Read-pattern analyser: learns how a file is read, block by block (the lowest
// and highest offset touched in each block and up to four blocks read right
// after it, with counts), and proposes from that record which larger range to
// fetch in one piece and which range to fetch ahead. The file storages record
// their reads into one and ask a shared one (merged from earlier files read the
// same way) where to read.
#include <cstdint>
#include <cstdio>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZList.h"
#include "qanbasiclibs/qanz/core/QanZObjContents.h"

class QanZStringEx2;

class QanZFileReadAnalizer : public QanZObjContents, public QanZListElement {
public:
    // Growth of the block table failed.
    static constexpr int16_t kErrNoMemory = -10003;
    // Slot marks: an empty slot, and the file closed after the block.
    static constexpr int32_t kSlotEmpty = -2;
    static constexpr int32_t kSlotClose = -1;

    struct _BLOCK {
        int32_t Start; // lowest offset touched within the block; the block size when never read
        int32_t End;   // highest offset touched within the block
        int32_t Max;   // widest span one merged record had here
        struct {
            int32_t Block;
            int32_t Count;
        } Nxt[4];
    };

    explicit QanZFileReadAnalizer(int32_t blockSize);
    ~QanZFileReadAnalizer() override = default;

    // Forgets the record and builds fresh blocks of the new size covering at
    // least the bytes covered before (at least one block).
    int16_t ResetBlockSize(int32_t blockSize);
    // 1 when on already; otherwise makes the blocks of a file of size bytes and
    // turns analysis on. The growth code when the table cannot grow.
    int16_t BeginAnalyze(int64_t size);
    // Records one read.
    void LogRead(int64_t position, int64_t size);
    // 1 when off already; recordClose adds a close transition after the last block.
    int16_t EndAnalyze(bool recordClose);
    // Counts a transition block -> next; the slot index used.
    int32_t AddNext(int32_t block, int32_t next, int32_t count);
    // Makes block index exist; -10003 when the table cannot grow.
    int16_t ExpandBlocks(int32_t index);
    // Adds the source's record; -1 for a null source or another block size.
    int16_t Merge(const QanZFileReadAnalizer* source);
    int64_t CalcReadStart(int64_t position, double threshold) const;
    int64_t CalcReadEnd(int64_t position, double threshold) const;
    // The range to fetch for a read (recommended) and the range to fetch ahead
    // (pre-read; start -1 and 0 bytes when there is none). Every output may be null.
    int16_t CalcReadRange(int64_t position, int64_t size, int64_t* startRec, int64_t* bytesRec, int64_t* startPre,
                          int64_t* bytesPre, int32_t minimum, int32_t maximum) const;
    // The table as text; -1 for a null text, 1 when no block was read.
    int16_t Dump(QanZStringEx2* text) const;

    int32_t GetBlockSize() const { return m_BlockSize; }
    int32_t GetBlockCount() const { return m_Blocks.GetCount(); }
    const _BLOCK* GetBlock(int32_t index) const
    {
        return index >= 0 && index < m_Blocks.GetCount() ? m_Blocks.GetData() + index : nullptr;
    }
    bool IsActive() const { return m_Active; }

    int32_t m_BlockSize;
    QanZBufferRealloc<_BLOCK> m_Blocks;
    int32_t m_LastBlock = -1;
    bool m_Active = false;

private:
    bool WasRead(int32_t index) const { return m_Blocks.GetData()[index].Start < m_BlockSize; }
};

// The analyser's report into text; as QanZFileReadAnalizer::Dump.
int16_t QanZFileReadAnalizerDump(const QanZFileReadAnalizer* analyser, QanZStringEx2* text);

// Diagnostic read patterns 1 to 10 over a simulated file of 1,310,720 bytes
// with 65,536-byte blocks: each logs its reads into an analyser (the one given
// for routines 4 to 6, else its own), one "LOG:" line per read, ends the
// analysis with a close transition and writes the report to out; routine 7
// merges routine 5 into routine 6, routine 9 logs nothing and routine 10 writes
// one range of a fresh analyser. -1 for another number.
int16_t QanZFileReadAnalizerTestCode(int32_t routine, std::FILE* out, QanZFileReadAnalizer* analyser = nullptr);
