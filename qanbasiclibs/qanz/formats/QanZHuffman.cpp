#include "qanbasiclibs/qanz/formats/QanZHuffman.h"

#include <cstring>
#include <vector>

#include "qanbasiclibs/qanz/formats/QanZFileFormat.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"

namespace {

constexpr int32_t kRoot = 0;
constexpr int32_t kCopyChunk = 32768;
constexpr int32_t kChunkHeaderSize = 20;
// Kind byte and the 32-bit period in front of a compressed chunk's bitstream.
constexpr int32_t kKindStored = 0;
constexpr int32_t kKindCompressed = 1;

uint32_t Swap32(uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

uint32_t LoadLE32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

} // namespace

QanZHuffman::QanZHuffman()
{
    std::memset(m_Leaf, 0xFF, sizeof(m_Leaf));
    std::memset(m_Nodes, 0, sizeof(m_Nodes));
}

QanZHuffman::~QanZHuffman()
{
    ReleaseInput();
}

void QanZHuffman::ReleaseInput()
{
    // The reader seeks its storage back to its logical position.
    m_Input.reset();
}

void QanZHuffman::InitializeTree()
{
    for (int32_t& leaf : m_Leaf)
        leaf = -1;
    m_Nodes[0] = Node{2, -1, 0, 1};
    m_Nodes[1] = Node{1, 0, 1, kEndOfStream};
    m_Nodes[2] = Node{1, 0, 1, kEscape};
    m_Leaf[kEndOfStream] = 1;
    m_Leaf[kEscape] = 2;
    m_NextFreeNode = 3;
}

void QanZHuffman::SetOutput(QanZStorage* output)
{
    m_Output = output;
    m_Bits = 0;
    m_BitCount = 0;
    m_WriteError = 0;
}

void QanZHuffman::SetInput(QanZStorage* input)
{
    ReleaseInput();
    if (input)
        m_Input.emplace(input);
    m_Bits = 0;
    m_BitCount = 0;
}

int16_t QanZHuffman::WriteByte(uint8_t byte)
{
    if (m_WriteError != 0)
        return m_WriteError;
    if (!m_Output) {
        m_WriteError = -1;
        return m_WriteError;
    }
    int32_t count = 1;
    const int16_t result = m_Output->Write(&byte, &count);
    if (result != 0)
        m_WriteError = result;
    else if (count != 1)
        m_WriteError = -1;
    return m_WriteError;
}

int16_t QanZHuffman::FetchByte(uint8_t* byte)
{
    if (!m_Input)
        return -1;
    QanZStorageReader& reader = *m_Input;
    if (reader.m_Position < reader.m_WindowStart || reader.m_Position >= reader.m_WindowEnd) {
        if (reader.FillBuffer() != 0 || reader.m_Position >= reader.m_WindowEnd)
            return -1;
    }
    *byte = reader.m_Buffer.GetData()[reader.m_Position - reader.m_WindowStart];
    ++reader.m_Position;
    return 0;
}

int16_t QanZHuffman::PutBits(uint32_t value, int32_t count)
{
    if (count <= 0)
        return m_WriteError;
    const uint64_t bits = count >= 32 ? value : (value & ((1u << count) - 1u));
    m_Bits |= bits << (64 - m_BitCount - count);
    m_BitCount += count;
    return FlushBytes();
}

int16_t QanZHuffman::FlushBytes()
{
    while (m_BitCount > 8) {
        WriteByte(static_cast<uint8_t>(m_Bits >> 56));
        m_Bits <<= 8;
        m_BitCount -= 8;
    }
    return m_WriteError;
}

int16_t QanZHuffman::FlushAll()
{
    FlushBytes();
    if (m_BitCount > 0 && m_WriteError == 0)
        WriteByte(static_cast<uint8_t>(m_Bits >> 56));
    m_Bits = 0;
    m_BitCount = 0;
    return m_WriteError;
}

int16_t QanZHuffman::GetBits(uint32_t* value, int32_t count)
{
    if (count < 0 || count > 8)
        return -1;
    if (m_BitCount < count) {
        uint8_t byte = 0;
        if (FetchByte(&byte) != 0)
            return -1;
        m_Bits |= static_cast<uint64_t>(byte) << (56 - m_BitCount);
        m_BitCount += 8;
    }
    *value = count == 0 ? 0 : static_cast<uint32_t>(m_Bits >> (64 - count));
    m_Bits <<= count;
    m_BitCount -= count;
    return 0;
}

int16_t QanZHuffman::EncodeSymbol(int32_t symbol)
{
    if (symbol < 0 || symbol >= kSymbolCount)
        return -1;
    int32_t node = m_Leaf[symbol];
    const bool isNew = node == -1;
    if (isNew)
        node = m_Leaf[kEscape];
    // Codes can outgrow 32 bits on a deep tree: gather them leaf first, then
    // send them root first in pieces.
    uint8_t path[kNodeCount];
    int32_t length = 0;
    while (node > kRoot && length < kNodeCount) {
        path[length++] = (node & 1) == 0 ? 1 : 0;
        node = m_Nodes[node].parent;
    }
    while (length > 0) {
        const int32_t piece = length < 32 ? length : 32;
        uint32_t code = 0;
        for (int32_t k = 0; k < piece; ++k)
            code = (code << 1) | path[--length];
        PutBits(code, piece);
    }
    if (isNew) {
        PutBits(static_cast<uint32_t>(symbol), 8);
        if (AddNewNode(symbol) != 0)
            return -1;
    }
    return m_WriteError;
}

int16_t QanZHuffman::DecodeSymbol(int32_t* symbol)
{
    if (m_Nodes[kRoot].isLeaf)
        return -1;
    int32_t node = kRoot;
    while (!m_Nodes[node].isLeaf) {
        uint32_t bit = 0;
        if (GetBits(&bit, 1) != 0)
            return -1;
        node = m_Nodes[node].child + static_cast<int32_t>(bit);
        if (node <= 0 || node >= m_NextFreeNode)
            return -1;
    }
    int32_t value = m_Nodes[node].child;
    if (value == kEscape) {
        uint32_t byte = 0;
        if (GetBits(&byte, 8) != 0)
            return -1;
        value = static_cast<int32_t>(byte);
        // An escape for a byte that has a leaf already is no stream of this
        // coder and would grow the tree past its nodes.
        if (AddNewNode(value) != 0)
            return -1;
    }
    *symbol = value;
    return 0;
}

int16_t QanZHuffman::AddNewNode(int32_t symbol)
{
    if (symbol < 0 || symbol >= kSymbolCount || m_Leaf[symbol] != -1 || m_NextFreeNode < 1 ||
        m_NextFreeNode + 2 > kNodeCount)
        return -1;
    const int32_t lightest = m_NextFreeNode - 1;
    const int32_t copy = m_NextFreeNode;
    const int32_t zero = m_NextFreeNode + 1;
    m_NextFreeNode += 2;
    m_Nodes[copy] = m_Nodes[lightest];
    m_Nodes[copy].parent = lightest;
    if (m_Nodes[copy].isLeaf)
        m_Leaf[m_Nodes[copy].child] = copy;
    m_Nodes[lightest].isLeaf = 0;
    m_Nodes[lightest].child = copy;
    m_Nodes[zero] = Node{0, lightest, 1, symbol};
    m_Leaf[symbol] = zero;
    return 0;
}

void QanZHuffman::UpdateModel(int32_t symbol)
{
    int32_t node = m_Leaf[symbol];
    while (node != -1) {
        ++m_Nodes[node].weight;
        if (node > 0) {
            int32_t m = node;
            while (m > kRoot && m_Nodes[m - 1].weight < m_Nodes[node].weight)
                --m;
            if (m != node) {
                SwapNodes(node, m);
                node = m;
            }
        }
        node = m_Nodes[node].parent;
    }
}

void QanZHuffman::SwapNodes(int32_t i, int32_t j)
{
    auto redirect = [this](int32_t from, int32_t to) {
        const Node& n = m_Nodes[from];
        if (n.isLeaf) {
            m_Leaf[n.child] = to;
        } else {
            m_Nodes[n.child].parent = to;
            m_Nodes[n.child + 1].parent = to;
        }
    };
    redirect(i, j);
    redirect(j, i);
    Node temp = m_Nodes[i];
    m_Nodes[i] = m_Nodes[j];
    m_Nodes[i].parent = temp.parent;
    temp.parent = m_Nodes[j].parent;
    m_Nodes[j] = temp;
}

void QanZHuffman::RebuildTree()
{
    // Leaves move to the top in their order, their weights halved (rounding up).
    int32_t j = m_NextFreeNode - 1;
    for (int32_t i = j; i >= kRoot; --i) {
        if (m_Nodes[i].isLeaf) {
            m_Nodes[j] = m_Nodes[i];
            m_Nodes[j].weight = (m_Nodes[j].weight + 1) / 2;
            --j;
        }
    }
    // Inner nodes are made from the lightest pairs upward, each placed so that
    // weights never increase with the index.
    for (int32_t i = m_NextFreeNode - 2; j >= kRoot; i -= 2, --j) {
        const uint32_t weight = m_Nodes[i].weight + m_Nodes[i + 1].weight;
        int32_t k = j + 1;
        while (k < i && weight < m_Nodes[k].weight)
            ++k;
        --k;
        std::memmove(&m_Nodes[j], &m_Nodes[j + 1], static_cast<size_t>(k - j) * sizeof(Node));
        m_Nodes[k].weight = weight;
        m_Nodes[k].child = i;
        m_Nodes[k].isLeaf = 0;
    }
    for (int32_t i = m_NextFreeNode - 1; i >= kRoot; --i) {
        const int32_t child = m_Nodes[i].child;
        if (m_Nodes[i].isLeaf) {
            m_Leaf[child] = i;
        } else {
            m_Nodes[child].parent = i;
            m_Nodes[child + 1].parent = i;
        }
    }
    m_Nodes[kRoot].parent = -1;
}

void QanZHuffman::AfterSymbol(int32_t symbol)
{
    if (m_Interval <= 0)
        return;
    if (m_Countdown == 0) {
        RebuildTree();
        m_Countdown = m_Interval;
    }
    UpdateModel(symbol);
    --m_Countdown;
}

bool QanZHuffman::Begin(QanZStorage* input, QanZStorage* output, int32_t interval, bool allowZeroInterval)
{
    if ((interval == 0 && !allowZeroInterval) || !input || !output)
        return false;
    InitializeTree();
    m_Interval = interval;
    m_Countdown = interval;
    SetOutput(output);
    SetInput(input);
    return true;
}

void QanZHuffman::End()
{
    ReleaseInput();
    m_Bits = 0;
    m_BitCount = 0;
}

int16_t QanZHuffman::Encode(QanZStorage* input, QanZStorage* output, int32_t interval, bool allowZeroInterval)
{
    if (!Begin(input, output, interval, allowZeroInterval))
        return -1;
    const int64_t count = static_cast<int64_t>(input->GetSize()) - input->GetPos();
    int16_t result = 0;
    for (int64_t k = 0; k < count; ++k) {
        uint8_t byte = 0;
        if (FetchByte(&byte) != 0) {
            result = -1;
            break;
        }
        if ((result = EncodeSymbol(byte)) != 0)
            break;
        AfterSymbol(byte);
    }
    if (result == 0) {
        EncodeSymbol(kEndOfStream);
        result = FlushAll();
    }
    End();
    return result;
}

int16_t QanZHuffman::Decode(QanZStorage* input, QanZStorage* output, int32_t interval, bool allowZeroInterval)
{
    if (!Begin(input, output, interval, allowZeroInterval))
        return -1;
    int16_t result = 0;
    for (;;) {
        int32_t symbol = 0;
        if ((result = DecodeSymbol(&symbol)) != 0 || symbol == kEndOfStream)
            break;
        if ((result = WriteByte(static_cast<uint8_t>(symbol))) != 0)
            break;
        AfterSymbol(symbol);
    }
    End();
    return result;
}

int16_t QanZHuffmanWriteChunk(QanZStorage* source, QanZStorage* destination, bool forceCompression, int32_t interval,
                              int32_t tag, int32_t id, bool writeFileHeader)
{
    if (interval == 0 || !source || !destination)
        return -1;
    const int32_t start = source->GetPos();
    QanZStorageMemoryWrite compressed;
    int16_t result;
    {
        QanZHuffman coder;
        result = coder.Encode(source, &compressed, interval, false);
    }
    if (result != 0)
        return -1;
    const int64_t c = compressed.GetSize();
    const int64_t r = static_cast<int64_t>(source->GetPos()) - start;
    const bool packed = forceCompression || c + 4 < r;
    const int64_t size = packed ? 25 + c : 21 + r;
    if (size > INT32_MAX)
        return -1;
    if (writeFileHeader) {
        uint8_t header[QanZFileFormat::kHeaderSize];
        QanZFileFormat::MakeHeader(header);
        if ((result = destination->WriteBytes(header, QanZFileFormat::kHeaderSize)) != 0)
            return result;
    }
    const uint32_t fields[5] = {static_cast<uint32_t>(size), 1, static_cast<uint32_t>(tag), static_cast<uint32_t>(id),
                                kChunkHeaderSize};
    for (uint32_t field : fields)
        if ((result = destination->WriteINT32U(field)) != 0)
            return result;
    if ((result = destination->WriteINT8U(packed ? kKindCompressed : kKindStored)) != 0)
        return result;
    if (packed) {
        if ((result = destination->WriteINT32S(interval)) != 0)
            return result;
        if ((result = compressed.Seek(0, QanZStorage::kSeekBegin)) != 0)
            return result;
        return QanZStorage::CopyStorageRange(destination, &compressed, static_cast<int32_t>(c), kCopyChunk);
    }
    if (r == 0)
        return 0;
    if ((result = source->Seek(start, QanZStorage::kSeekBegin)) != 0)
        return result;
    return QanZStorage::CopyStorageRange(destination, source, static_cast<int32_t>(r), kCopyChunk);
}

namespace {

// The chunk search of QanZHuffmanReadChunk; the caller restores the position
// on failure.
int16_t FindAndReadChunk(QanZStorage* source, QanZStorage* sink, int32_t tag, int32_t id, uint8_t* byteOrder,
                         int32_t* idOut, bool readFileHeader, int64_t origin)
{
    bool swap = false;
    int64_t position = origin;
    const int64_t end = source->GetSize();
    auto field = [&swap](uint32_t v) { return swap ? Swap32(v) : v; };
    int16_t result;
    if (readFileHeader) {
        uint8_t header[QanZFileFormat::kHeaderSize];
        if ((result = source->ReadBytes(header, QanZFileFormat::kHeaderSize)) != 0)
            return result;
        if (std::memcmp(header, "QAN ", 4) != 0)
            return -1;
        if (byteOrder)
            *byteOrder = header[64];
        swap = LoadLE32(header + 64) != 0;
        if (field(LoadLE32(header + 68)) != 1)
            return -1;
        position = origin + field(LoadLE32(header + 72));
    } else {
        if (!byteOrder)
            return -1;
        swap = *byteOrder != 0;
    }
    for (;;) {
        if (position < 0 || position > INT32_MAX)
            return -1;
        if ((result = source->Seek(static_cast<int32_t>(position), QanZStorage::kSeekBegin)) != 0)
            return result;
        uint8_t bytes[kChunkHeaderSize];
        if ((result = source->ReadBytes(bytes, kChunkHeaderSize)) != 0)
            return result;
        const uint32_t size = field(LoadLE32(bytes));
        const uint32_t one = field(LoadLE32(bytes + 4));
        const uint32_t chunkTag = field(LoadLE32(bytes + 8));
        const uint32_t chunkId = field(LoadLE32(bytes + 12));
        const uint32_t headerSize = field(LoadLE32(bytes + 16));
        // A chunk must hold its header and lie inside the source, or the walk
        // would stand still or leave the data.
        if (size < static_cast<uint32_t>(kChunkHeaderSize) || size > end - position)
            return -1;
        const bool match = one == 1 && chunkTag == static_cast<uint32_t>(tag) &&
                           (id == -1 || chunkId == static_cast<uint32_t>(id));
        if (!match) {
            position += size;
            continue;
        }
        if (headerSize < static_cast<uint32_t>(kChunkHeaderSize) || headerSize >= size)
            return -1;
        if ((result = source->Seek(static_cast<int32_t>(position + headerSize), QanZStorage::kSeekBegin)) != 0)
            return result;
        const int32_t length = static_cast<int32_t>(size - headerSize);
        uint8_t kind = 0;
        if ((result = source->ReadINT8U(&kind)) != 0)
            return result;
        if (kind == kKindStored) {
            if (length - 1 > 0 && (result = QanZStorage::CopyStorageRange(sink, source, length - 1, kCopyChunk)) != 0)
                return result;
        } else if (kind == kKindCompressed) {
            if (length <= 4)
                return -1;
            uint32_t raw = 0;
            if ((result = source->ReadINT32U(&raw)) != 0)
                return result;
            const int32_t interval = static_cast<int32_t>(field(raw));
            if (interval == 0)
                return -1;
            // The stream is decoded from the chunk's own bytes: one that has not
            // ended by the chunk's end is damaged.
            std::vector<uint8_t> stream(static_cast<size_t>(length - 5));
            if (!stream.empty() && (result = source->ReadBytes(stream.data(), length - 5)) != 0)
                return result;
            QanZStorageMemBrowse bounded(stream.data(), static_cast<uint32_t>(stream.size()));
            QanZHuffman coder;
            if ((result = coder.Decode(&bounded, sink, interval, false)) != 0)
                return result;
        } else {
            return -1;
        }
        if (idOut)
            *idOut = static_cast<int32_t>(chunkId);
        return source->Seek(static_cast<int32_t>(position + size), QanZStorage::kSeekBegin);
    }
}

} // namespace

int16_t QanZHuffmanReadChunk(QanZStorage* source, QanZStorage* sink, int32_t tag, int32_t id, uint8_t* byteOrder,
                             int32_t* idOut, bool readFileHeader)
{
    if (!source || !sink)
        return -1;
    const int32_t origin = source->GetPos();
    const int16_t result = FindAndReadChunk(source, sink, tag, id, byteOrder, idOut, readFileHeader, origin);
    if (result != 0)
        source->Seek(origin, QanZStorage::kSeekBegin);
    return result;
}
