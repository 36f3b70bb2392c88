#pragma once
// The engine's own byte-stream compressor: adaptive Huffman coding over 258
// symbols (the byte values, an end symbol and an escape symbol). Encoder and
// decoder grow and reorder the same code tree as the bytes pass, so no code
// table is stored; new byte values enter through the escape code followed by
// the byte itself, and every N symbols all weights are halved and the tree
// rebuilt. Compressed develop-parameter containers stay on disk, so the
// bitstream is fixed to the bit.
//
// Compressed chunks (QanZHuffmanWriteChunk, QanZHuffmanReadChunk) are chunks of
// the container file (QanZFileFormat): the 20-byte chunk header, a kind byte
// (1 compressed, 0 stored), for a compressed chunk the 32-bit rescale period N,
// then the bitstream or the bytes themselves.
//
// One object is used by one thread at a time.
#include <cstdint>
#include <optional>

#include "qanbasiclibs/qany/storage/QanZStorage.h"
#include "qanbasiclibs/qany/storage/QanZStorageReader.h"

class QanZHuffman {
public:
    static constexpr int32_t kEndOfStream = 256;
    static constexpr int32_t kEscape = 257;
    static constexpr int32_t kSymbolCount = 258;
    static constexpr int32_t kNodeCount = 2 * kSymbolCount - 1;
    // The rescale period the system's writers use.
    static constexpr int32_t kDefaultInterval = 0x7fff;

    struct Node {
        uint32_t weight;
        int32_t parent; // -1 for the root
        int32_t isLeaf; // the child is a symbol
        int32_t child;  // a leaf's symbol, or an inner node's first child (the second is next)
    };

    QanZHuffman();
    virtual ~QanZHuffman();
    QanZHuffman(const QanZHuffman&) = delete;
    QanZHuffman& operator=(const QanZHuffman&) = delete;

    // Compresses the input from its position to its end into the sink. -1 when
    // N is 0 and allowZeroInterval is false, or when the input ends early;
    // the sink's code when a write fails.
    int16_t Encode(QanZStorage* input, QanZStorage* output, int32_t interval, bool allowZeroInterval);
    // Expands a bitstream from the input's position up to the end symbol; the
    // input is left just after the last byte that held bits of the stream. 0 at
    // the end symbol, -1 when the input runs out or holds an impossible symbol,
    // the sink's code when a write fails.
    int16_t Decode(QanZStorage* input, QanZStorage* output, int32_t interval, bool allowZeroInterval);

    void SetOutput(QanZStorage* output);
    // Gives the previous input back at the reader's position, then reads the
    // new one from its current position.
    void SetInput(QanZStorage* input);
    // Writes the pending bits, the last byte filled with zero bits.
    int16_t FlushAll();

    // --- Model and bit steps ----------------------------------------------------
    void InitializeTree();
    int16_t EncodeSymbol(int32_t symbol);
    int16_t DecodeSymbol(int32_t* symbol);
    // -1 when the tree has no room or the symbol has a leaf already.
    int16_t AddNewNode(int32_t symbol);
    void UpdateModel(int32_t symbol);
    void RebuildTree();
    void SwapNodes(int32_t i, int32_t j);
    // Appends the low count bits of value (count at most 32), high bit first.
    int16_t PutBits(uint32_t value, int32_t count);
    // Reads count bits (at most 8), high bit first; -1 at the end of the input.
    int16_t GetBits(uint32_t* value, int32_t count);
    int16_t FlushBytes();

    const Node& GetNode(int32_t index) const { return m_Nodes[index]; }
    int32_t GetLeaf(int32_t symbol) const { return m_Leaf[symbol]; }
    int32_t GetNextFreeNode() const { return m_NextFreeNode; }

private:
    // The start of a whole stream: the refusal, a fresh model, output and input.
    bool Begin(QanZStorage* input, QanZStorage* output, int32_t interval, bool allowZeroInterval);
    // The end of a whole stream: the input given back, the bits cleared.
    void End();
    // The model step after each coded byte: rebuild every N symbols, then update.
    void AfterSymbol(int32_t symbol);
    int16_t WriteByte(uint8_t byte);
    int16_t FetchByte(uint8_t* byte);
    void ReleaseInput();

    int32_t m_Leaf[kSymbolCount];
    int32_t m_NextFreeNode = 0;
    Node m_Nodes[kNodeCount];
    QanZStorage* m_Output = nullptr;
    std::optional<QanZStorageReader> m_Input;
    // Pending bits at the most significant end; 64 bits so that a 32-bit append
    // never shifts by the full width.
    uint64_t m_Bits = 0;
    int32_t m_BitCount = 0;
    int16_t m_WriteError = 0;
    int32_t m_Interval = 0;
    int32_t m_Countdown = 0;
};

// Stores the source (from its position to its end) as one chunk of the given
// tag and id, compressed with period N when forceCompression is set or when
// that saves more than the 4 bytes of N, else stored; writeFileHeader puts the
// 76-byte container header first. -1 for N = 0 or a source that cannot be
// read; the first failing write's code.
int16_t QanZHuffmanWriteChunk(QanZStorage* source, QanZStorage* destination, bool forceCompression, int32_t interval,
                              int32_t tag, int32_t id, bool writeFileHeader);
// Finds the chunk of the tag (and id, -1 for any) from the source's position and
// writes its bytes to the sink. byteOrder: in, the byte-order mark to use
// without a file header (non-zero: big-endian fields); out, the mark found in a
// file header. idOut, when given, receives the id found. The source is left at
// the chunk's end, or where it was on any failure. A compressed chunk is decoded
// from its own bytes only: a stream that runs past its chunk is refused.
int16_t QanZHuffmanReadChunk(QanZStorage* source, QanZStorage* sink, int32_t tag, int32_t id, uint8_t* byteOrder,
                             int32_t* idOut, bool readFileHeader);
