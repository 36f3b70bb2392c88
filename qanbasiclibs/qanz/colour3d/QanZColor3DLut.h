#pragma once
// The table behind a 3-D colour mapping: 52 × 52 × 52 nodes of three unsigned
// 16-bit values, axis 0 fastest (node (a0, a1, a2) at a0 + n·(a1 + n·a2)); and its
// stored payload: three 32-bit node counts, then channel 0, 1 and 2 of every node
// coded by one of three predictive schemes (type 0 plain deltas in storage order,
// type 1 line prediction, type 2 adaptive axis prediction with zero runs, both in
// per-channel pass orders).
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZObjContents.h"

class QanZStorage;

// Sizes shared by the table and the mapping.
class QanZColor3DTypeDefine {
public:
    static constexpr int32_t kCells = 50;
    static constexpr int32_t kNodesPerAxis = kCells + 2;
    static constexpr int32_t kNodeCount = kNodesPerAxis * kNodesPerAxis * kNodesPerAxis;
    // Full scale of node values.
    static constexpr int32_t kNodeScale = 20000;
};

class QanZColor3DLut : public QanZColor3DTypeDefine, public QanZObjContents {
public:
    // Payload chunk ids of the three coding types.
    static constexpr uint32_t kChunkType0 = 302;
    static constexpr uint32_t kChunkType1 = 304;
    static constexpr uint32_t kChunkType2 = 305;
    // The longest payload a reader takes in: the header and every value in the
    // widest variable-length form.
    static constexpr int64_t kMaxPayloadBytes = 12 + 3 * static_cast<int64_t>(kNodeCount) * 5;

    QanZColor3DLut();
    ~QanZColor3DLut() override;
    QanZColor3DLut(const QanZColor3DLut&) = delete;
    QanZColor3DLut& operator=(const QanZColor3DLut&) = delete;

    int32_t GetIndex(int32_t a2, int32_t a1, int32_t a0) const
    {
        const int32_t n = m_Cells + 2;
        return a0 + n * (a1 + n * a2);
    }
    int32_t GetNodeCount() const
    {
        const int32_t n = m_Cells + 2;
        return n * n * n;
    }
    void SetNode(int32_t a2, int32_t a1, int32_t a0, const _QANZPIXEL48& value)
    {
        m_Nodes.GetData()[GetIndex(a2, a1, a0)] = value;
    }
    _QANZPIXEL48* GetNode(int32_t a2, int32_t a1, int32_t a0) { return m_Nodes.GetData() + GetIndex(a2, a1, a0); }
    const _QANZPIXEL48* GetNodes() const { return m_Nodes.GetData(); }
    _QANZPIXEL48* GetNodes() { return m_Nodes.GetData(); }

    // Decodes a payload from the storage's position (multi-byte values big-endian
    // when bigEndian): 0, or -1 for a node count other than n, a coding type
    // other than 0, 1, 2, a value outside 0..65535, or data that ends early (a
    // type-2 stream may end inside a run of zeros). The nodes decoded so far stay.
    int16_t DecodeData(QanZStorage* storage, bool bigEndian, int32_t type);
    // Reads the table from a map file at the storage's position: the first of
    // the chunks 302, 304, 305 that expands (to at most kMaxPayloadBytes) is
    // decoded and its second id becomes the identifier. 0; the decoding's code
    // for a chunk that expands but does not decode; else the last chunk's code.
    int16_t Read(QanZStorage* storage);
    // Writes a map file (header and one chunk of the coding type, second id the
    // identifier); type 2 takes the model interval that compresses best. -1 for
    // another type, else the first failing step's code.
    int16_t Write(QanZStorage* target, int32_t type);
    // Appends the payload of the coding type (little-endian): 0, -1 for another
    // type, or the storage's write error.
    int16_t EncodeData(QanZStorage* storage, int32_t type);

    QanZBufferQANZPIXEL48 m_Nodes;
    int32_t m_Cells = kCells;
    int32_t m_Identifier = 0;
    // Type-2 reader's run state.
    int32_t m_PendingRun = 0;
    int32_t m_LastResidual = 0;

private:
    int16_t DecodeBytes(const uint8_t* data, int64_t size, bool bigEndian, int32_t type);
};
