#pragma once
// Decoder of the compressed sensor data of NEF files: a big-endian bitstream of
// Huffman-coded differences with two-dimensional prediction (the first two
// samples of a row continue the row two above, the rest the sample two to the
// left), one row per call. A second code table can take over at a split row;
// its symbols pack a shift in the high nibble and a length in the low one.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZObjContents.h"
#include "qanbasiclibs/qany/storage/QanZStorage.h"

class QanZDecompressorNikon : public QanZObjContents {
public:
    static constexpr int32_t kNoSplit = 2147483647;
    static constexpr int32_t kReadBlockSize = 65536;
    static constexpr int32_t kTreeNodes = 32;

    // Decode parameters read from the maker note.
    struct _NikonDecodeParam {
        // Row 0 column 0, row 0 column 1, row 1 column 0, row 1 column 1.
        int32_t m_VPred[4] = {};
        // Linearisation table; its valid count bounds the entries used.
        QanZBufferINT16U m_Curve;
        // Set when the predictors and the table were read.
        uint8_t m_bValid = 0;
        // 0 or kNoSplit for none.
        int32_t m_SplitRow = 0;
    };

    struct _NikonHuffmanTableItem {
        int32_t m_Symbol;
        // 0 for an unused entry, -1 where the code is longer than 16 bits.
        int16_t m_Length;
    };

    QanZDecompressorNikon();
    ~QanZDecompressorNikon() override;
    QanZDecompressorNikon(const QanZDecompressorNikon&) = delete;
    QanZDecompressorNikon& operator=(const QanZDecompressorNikon&) = delete;

    // Table index 0 to 3. -1 without a storage or for another index; a failing
    // first read is remembered, not returned.
    virtual int16_t Open(QanZStorage* storage, const _NikonDecodeParam* param, int32_t tableIndex);
    // The next row of count samples. -1 when not open; else the stored read
    // error, the end of the data reading as 0.
    virtual int16_t DecodeLine(uint16_t* destination, int32_t count);
    // Frees the code tree and forgets the storage; 0.
    virtual int16_t Close();

    // The stored read error, else the end-of-data code when decoded rows needed
    // bits beyond the data (those bits read as zeros), else 0.
    int16_t GetError() const;

    // Builds the code tree and the 16-bit lookup table of a table index 0 to 5;
    // false when the tree does not fit its pool or the table cannot be had.
    bool BuildTable(int32_t tableIndex);

    struct TreeNode {
        int16_t m_First;
        int16_t m_Second;
        int32_t m_Symbol;
    };
    struct TreePool {
        int32_t m_Count;
        TreeNode m_Nodes[kTreeNodes];
    };

    QanZStorage* m_pStorage = nullptr;
    TreePool* m_pTree = nullptr;
    const uint16_t* m_pCurve = nullptr;
    int32_t m_CurveCount = 0;
    QanZBuffer<_NikonHuffmanTableItem> m_Table;
    QanZBufferINT8U m_ReadBuffer;
    int32_t m_ReadPos = 0;
    int32_t m_ReadCount = 0;
    int16_t m_StoredError = 0;
    uint32_t m_BitBuffer = 0;
    int32_t m_BitCount = 0;
    int32_t m_VPred[2][2] = {};
    int32_t m_HPred[2] = {};
    int32_t m_Row = 0;
    int32_t m_OutputShift = 2;
    int32_t m_SplitRow = kNoSplit;
    int32_t m_SplitTableIndex = 0;
    bool m_bSplitMode = false;
    // Bytes of the stream read and bytes taken into the bit buffer: bits taken
    // past the real bytes are the zero bits of a stream that ended early.
    int64_t m_RealBytes = 0;
    int64_t m_TakenBytes = 0;
    int64_t m_BitsConsumed = 0;

private:
    int32_t BuildNode(int32_t tableIndex, int32_t depth, int32_t* placed);
    void FillTable(int32_t node, int32_t depth, uint32_t code);
    int32_t NextByte();
    void Refill();
    uint32_t GetBits(int32_t n);
};
