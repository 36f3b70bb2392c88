#include "cam3/qanbh/decompress/QanZDecompressorNikon.h"

#include <cstring>
#include <new>

#include "qanbasiclibs/qanz/core/QanZResultCodes.h"

namespace {

// Code tables: counts of the code lengths 1 to 16, then the symbols in code order.
// Tables 4 and 5 follow a split of tables 0 and 2: shift in the high nibble,
// length in the low one.
struct CodeTable {
    uint8_t counts[16];
    uint8_t symbols[16];
    int32_t symbolCount;
};

constexpr CodeTable kTables[6] = {
    {{0, 1, 5, 1, 1, 1, 1, 1, 1, 2, 0, 0, 0, 0, 0, 0}, {5, 4, 3, 6, 2, 7, 1, 0, 8, 9, 11, 10, 12, 0}, 14},
    {{0, 1, 4, 2, 3, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {5, 4, 6, 3, 7, 2, 8, 1, 9, 0, 10, 11, 12}, 13},
    {{0, 1, 4, 3, 1, 1, 1, 1, 1, 2, 0, 0, 0, 0, 0, 0}, {5, 6, 4, 7, 8, 3, 9, 2, 1, 0, 10, 11, 12, 13, 14}, 15},
    {{0, 1, 4, 2, 2, 3, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0}, {7, 6, 8, 5, 9, 4, 10, 3, 11, 12, 2, 0, 1, 13, 14}, 15},
    {{0, 1, 5, 1, 1, 1, 1, 1, 1, 2, 0, 0, 0, 0, 0, 0}, {57, 90, 56, 39, 22, 5, 4, 3, 2, 1, 0, 11, 12, 12}, 14},
    {{0, 1, 5, 1, 1, 1, 1, 1, 1, 1, 2, 0, 0, 0, 0, 0}, {8, 92, 75, 58, 41, 7, 6, 5, 4, 3, 2, 1, 0, 13, 14}, 15},
};

constexpr int32_t kLookupSize = 65536;
constexpr int32_t kMaxDepth = 16;

// Code length of the symbol at code-order position placed: the first L whose
// counts 1..L add up past it; 17 when the table has no such symbol.
int32_t CodeLengthOf(const CodeTable& table, int32_t placed)
{
    int32_t sum = 0;
    for (int32_t L = 1; L <= 16; ++L) {
        sum += table.counts[L - 1];
        if (sum > placed)
            return L;
    }
    return kMaxDepth + 1;
}

// d - (2^L - 1) when bit L - 1 of d is clear (L > 0).
inline int32_t Extend(int32_t d, int32_t L)
{
    if (L > 0 && (d & (1 << (L - 1))) == 0)
        d -= (1 << L) - 1;
    return d;
}

} // namespace

QanZDecompressorNikon::QanZDecompressorNikon() = default;

QanZDecompressorNikon::~QanZDecompressorNikon()
{
    Close();
}

int32_t QanZDecompressorNikon::BuildNode(int32_t tableIndex, int32_t depth, int32_t* placed)
{
    TreePool* pool = m_pTree;
    if (pool->m_Count >= kTreeNodes)
        return -1;
    const int32_t node = pool->m_Count++;
    TreeNode& n = pool->m_Nodes[node];
    n.m_First = n.m_Second = -1;
    n.m_Symbol = -1;
    const CodeTable& table = kTables[tableIndex];
    if (*placed < table.symbolCount && depth >= CodeLengthOf(table, *placed)) {
        n.m_Symbol = table.symbols[(*placed)++];
        return node;
    }
    // A node still inner at the deepest level stays a leaf without symbol.
    if (depth >= kMaxDepth)
        return node;
    const int32_t first = BuildNode(tableIndex, depth + 1, placed);
    if (first < 0)
        return -1;
    const int32_t second = BuildNode(tableIndex, depth + 1, placed);
    if (second < 0)
        return -1;
    pool->m_Nodes[node].m_First = static_cast<int16_t>(first);
    pool->m_Nodes[node].m_Second = static_cast<int16_t>(second);
    return node;
}

void QanZDecompressorNikon::FillTable(int32_t node, int32_t depth, uint32_t code)
{
    const TreeNode& n = m_pTree->m_Nodes[node];
    if (n.m_First >= 0) {
        FillTable(n.m_First, depth + 1, code << 1);
        FillTable(n.m_Second, depth + 1, (code << 1) | 1);
        return;
    }
    if (depth == 0)
        return;
    const uint32_t first = code << (kMaxDepth - depth);
    const uint32_t end = (code + 1) << (kMaxDepth - depth);
    const int16_t length = n.m_Symbol < 0 ? -1 : static_cast<int16_t>(depth);
    for (uint32_t i = first; i < end; ++i)
        m_Table.m_Data[i] = _NikonHuffmanTableItem{n.m_Symbol < 0 ? 0 : n.m_Symbol, length};
}

bool QanZDecompressorNikon::BuildTable(int32_t tableIndex)
{
    if (tableIndex < 0 || tableIndex > 5)
        return false;
    delete m_pTree;
    m_pTree = new (std::nothrow) TreePool;
    if (!m_pTree)
        return false;
    m_pTree->m_Count = 0;
    int32_t placed = 0;
    if (BuildNode(tableIndex, 0, &placed) < 0)
        return false;
    if (m_Table.m_Count != kLookupSize && !m_Table.Alloc(kLookupSize, true))
        return false;
    std::memset(static_cast<void*>(m_Table.m_Data), 0, sizeof(_NikonHuffmanTableItem) * kLookupSize);
    FillTable(0, 0, 0);
    return true;
}

int32_t QanZDecompressorNikon::NextByte()
{
    if (m_ReadPos < 0)
        return 0;
    if (m_ReadPos >= m_ReadCount) {
        int32_t count = kReadBlockSize;
        const int16_t result = m_pStorage ? m_pStorage->Read(m_ReadBuffer.m_Data, &count) : -1;
        if ((result == 0 || result == kErrStorageEndOfData) && count > 0 && count <= kReadBlockSize) {
            m_ReadPos = 0;
            m_ReadCount = count;
            m_RealBytes += count;
        } else {
            m_StoredError = result != 0 ? result : kErrStorageEndOfData;
            m_ReadPos = m_ReadCount = -1;
            return 0;
        }
    }
    return m_ReadBuffer.m_Data[m_ReadPos++];
}

void QanZDecompressorNikon::Refill()
{
    const uint32_t word = (static_cast<uint32_t>(NextByte()) << 8) | static_cast<uint32_t>(NextByte());
    m_TakenBytes += 2;
    m_BitBuffer |= word << (16 - m_BitCount);
    m_BitCount += 16;
}

uint32_t QanZDecompressorNikon::GetBits(int32_t n)
{
    if (n <= 0)
        return 0;
    const uint32_t value = m_BitBuffer >> (32 - n);
    m_BitBuffer = n >= 32 ? 0 : m_BitBuffer << n;
    m_BitCount -= n;
    m_BitsConsumed += n;
    if (m_BitCount < 16)
        Refill();
    return value;
}

int16_t QanZDecompressorNikon::Open(QanZStorage* storage, const _NikonDecodeParam* param, int32_t tableIndex)
{
    if (!storage || tableIndex < 0 || tableIndex > 3)
        return -1;
    m_SplitTableIndex = tableIndex;
    m_SplitRow = kNoSplit;
    if (param && param->m_SplitRow > 0 && param->m_SplitRow != kNoSplit) {
        m_SplitRow = param->m_SplitRow;
        if (tableIndex == 0)
            m_SplitTableIndex = 4;
        else if (tableIndex == 2)
            m_SplitTableIndex = 5;
    }
    if (!BuildTable(tableIndex))
        return -1;
    m_OutputShift = tableIndex >= 1 && tableIndex <= 3 ? 0 : 2;
    if (m_ReadBuffer.m_Count != kReadBlockSize && !m_ReadBuffer.Alloc(kReadBlockSize, true))
        return -1;
    m_pStorage = storage;
    m_ReadPos = m_ReadCount = 0;
    m_StoredError = 0;
    m_BitBuffer = 0;
    m_BitCount = 0;
    m_Row = 0;
    m_bSplitMode = false;
    m_RealBytes = m_TakenBytes = m_BitsConsumed = 0;
    std::memset(m_VPred, 0, sizeof m_VPred);
    std::memset(m_HPred, 0, sizeof m_HPred);
    Refill();
    m_pCurve = nullptr;
    m_CurveCount = 0;
    if (param && param->m_bValid) {
        const int32_t n = param->m_Curve.GetValidCount();
        if (param->m_Curve.m_Data && n >= 1) {
            m_pCurve = param->m_Curve.m_Data;
            m_CurveCount = n;
        }
        m_VPred[0][0] = param->m_VPred[0];
        m_VPred[0][1] = param->m_VPred[1];
        m_VPred[1][0] = param->m_VPred[2];
        m_VPred[1][1] = param->m_VPred[3];
    }
    return 0;
}

int16_t QanZDecompressorNikon::DecodeLine(uint16_t* destination, int32_t count)
{
    if (!m_pStorage || !m_pTree)
        return -1;
    if (m_Row == m_SplitRow && !m_bSplitMode) {
        if (!BuildTable(m_SplitTableIndex)) {
            ++m_Row;
            return -1;
        }
        m_bSplitMode = true;
    }
    const int32_t parity = m_Row & 1;
    for (int32_t i = 0; i < count; ++i) {
        const _NikonHuffmanTableItem& item = m_Table.m_Data[m_BitBuffer >> 16];
        if (item.m_Length > 0)
            GetBits(item.m_Length);
        const int32_t s = item.m_Symbol;
        int32_t v = 0;
        if (!m_bSplitMode) {
            const int32_t L = s;
            v = Extend(static_cast<int32_t>(GetBits(L)), L);
        } else {
            const int32_t L = s & 15;
            const int32_t S = s >> 4;
            const int32_t h = L - S > 0 ? static_cast<int32_t>(GetBits(L - S)) : 0;
            if (S > 0) {
                v = ((2 * h + 1) << S) / 2;
                if (L > 0 && (v & (1 << (L - 1))) == 0)
                    v -= 1 << L;
            } else {
                v = Extend(h, L);
            }
        }
        // The sums wrap as 32-bit values: corrupt data must not overflow.
        int32_t& h = m_HPred[i & 1];
        if (i < 2) {
            int32_t& vp = m_VPred[parity][i];
            vp = static_cast<int32_t>(static_cast<uint32_t>(vp) + static_cast<uint32_t>(v));
            h = vp;
        } else {
            h = static_cast<int32_t>(static_cast<uint32_t>(h) + static_cast<uint32_t>(v));
        }
        const int32_t value = h < 0 ? 0 : h;
        if (m_pCurve)
            destination[i] = value < m_CurveCount ? m_pCurve[value] : m_pCurve[m_CurveCount - 1];
        else
            destination[i] = static_cast<uint16_t>(static_cast<uint32_t>(value) << m_OutputShift);
    }
    ++m_Row;
    return m_StoredError == kErrStorageEndOfData ? 0 : m_StoredError;
}

int16_t QanZDecompressorNikon::Close()
{
    delete m_pTree;
    m_pTree = nullptr;
    m_pStorage = nullptr;
    return 0;
}

int16_t QanZDecompressorNikon::GetError() const
{
    if (m_StoredError != 0 && m_StoredError != kErrStorageEndOfData)
        return m_StoredError;
    return m_BitsConsumed > m_RealBytes * 8 ? kErrStorageEndOfData : 0;
}
