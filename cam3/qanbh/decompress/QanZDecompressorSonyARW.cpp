#include "cam3/qanbh/decompress/QanZDecompressorSonyARW.h"

#include <mutex>
#include <new>

namespace {

// Storages seek with 32-bit offsets; larger ones go through the 64-bit form.
int16_t SeekTo(QanZStorage* storage, int64_t offset)
{
    if (offset >= 0 && offset <= INT32_MAX)
        return storage->Seek(static_cast<int32_t>(offset), QanZStorage::kSeekBegin);
    return storage->Seek64Impl(offset, QanZStorage::kSeekBegin);
}

constexpr int32_t kTableSize = 65536;
// Two windows that begin with 15 zeros: class 0 with the difference -1024.
constexpr int16_t kLongZeroRun = -32768;

QanZObjContainer<QanZDecompressorSonyARW::QanZDCSonyARWHuffmanTable>& SharedTableHolder()
{
    static QanZObjContainer<QanZDecompressorSonyARW::QanZDCSonyARWHuffmanTable> holder;
    return holder;
}

// Fills a run of equal entries.
void FillRun(int16_t* table, int32_t first, int32_t count, int32_t difference, int32_t cls)
{
    const int16_t entry = static_cast<int16_t>(difference * 32 + cls);
    for (int32_t w = first; w < first + count; ++w)
        table[w] = entry;
}

void BuildTable(int16_t* table)
{
    table[0] = table[1] = kLongZeroRun;
    // Classes 16 down to 9: c - 2 zeros and a 1, the difference bits read apart.
    for (int32_t k = 0; k < 8; ++k)
        FillRun(table, 1 << (k + 1), 1 << (k + 1), 0, 16 - k);
    // Classes 8 down to 4: the window holds prefix and difference; run j of the
    // 2^c runs holds j - 2^c + 1 in its lower half and j in its upper half.
    for (int32_t c = 8; c >= 4; --c) {
        const int32_t first = 1 << (17 - c);
        const int32_t runs = 1 << c;
        const int32_t length = first / runs;
        for (int32_t j = 0; j < runs; ++j)
            FillRun(table, first + j * length, length, j < runs / 2 ? j - runs + 1 : j, c);
    }
    constexpr int32_t kClass3[8] = {-7, -6, -5, -4, 4, 5, 6, 7};
    for (int32_t j = 0; j < 8; ++j)
        FillRun(table, 16384 + j * 1024, 1024, kClass3[j], 3);
    FillRun(table, 24576, 8192, 0, 0);
    constexpr int32_t kClass2[4] = {-3, -2, 2, 3};
    for (int32_t j = 0; j < 4; ++j)
        FillRun(table, 32768 + j * 4096, 4096, kClass2[j], 2);
    FillRun(table, 49152, 8192, -1, 1);
    FillRun(table, 57344, 8192, 1, 1);
}

} // namespace

const int16_t* QanZDecompressorSonyARW::GetSharedTable()
{
    static std::once_flag once;
    std::call_once(once, [] {
        auto* table = new (std::nothrow) QanZDCSonyARWHuffmanTable;
        if (!table)
            return;
        if (!table->Alloc(kTableSize, true)) {
            delete table;
            return;
        }
        BuildTable(table->m_Data);
        SharedTableHolder().Set(table, sizeof(QanZDCSonyARWHuffmanTable));
    });
    QanZDCSonyARWHuffmanTable* table = SharedTableHolder().Get();
    return table ? table->m_Data : nullptr;
}

int32_t QanZDecompressorSonyARW::ConsumedBits(int32_t cls)
{
    static constexpr int32_t kBits[9] = {3, 3, 4, 6, 7, 9, 11, 13, 15};
    return cls >= 0 && cls <= 8 ? kBits[cls] : 0;
}

QanZDecompressorSonyARW::QanZDecompressorSonyARW() = default;

QanZDecompressorSonyARW::~QanZDecompressorSonyARW()
{
    if (m_bOpen)
        Close();
}

int16_t QanZDecompressorSonyARW::Open(QanZStorage* storage, uint64_t packedSize, int64_t offset,
                                      QanZProgress* progress)
{
    if (m_bOpen || !storage)
        return -1;
    const uint32_t width = static_cast<uint32_t>(packedSize);
    const uint32_t height = static_cast<uint32_t>(packedSize >> 32);
    if (width < 1 || height < 1 || width > 65535 || height > 65535)
        return -1;
    m_pStorage = storage;
    m_Width = static_cast<int32_t>(width);
    m_Height = static_cast<int32_t>((height + 15) & ~15u);
    m_StartOffset = m_Offset = offset;
    m_pProgress = progress;
    const int16_t result = SeekTo(storage, offset);
    if (result != 0) {
        m_pStorage = nullptr;
        return result;
    }
    m_bOpen = true;
    m_bFailed = false;
    m_BitBuffer = 0;
    m_BitCount = 0;
    m_pTable = GetSharedTable();
    if (!m_pTable)
        m_bFailed = true;
    return 0;
}

const uint16_t* QanZDecompressorSonyARW::DecodeLine(int32_t row)
{
    if (!m_bOpen || row < 0 || row >= m_Height)
        return nullptr;
    // The image is published once whole; until then the object's lock lets one
    // caller decode while the others wait.
    const uint16_t* rows = m_pRows.load(std::memory_order_acquire);
    if (!rows) {
        QanZSemaphoreX::ScopedLock lock(&m_Lock, QANZ_HERE);
        rows = m_pRows.load(std::memory_order_relaxed);
        if (!rows && !m_bFailed) {
            if (DecodeAll() != 0)
                m_bFailed = true;
            else if (!m_bFailed && m_Image.Get())
                m_pRows.store(m_Image.Get()->m_Data, std::memory_order_release);
            rows = m_pRows.load(std::memory_order_relaxed);
        }
    }
    return rows ? rows + static_cast<size_t>(row) * static_cast<size_t>(m_Width) : nullptr;
}

int16_t QanZDecompressorSonyARW::Close()
{
    if (!m_bOpen)
        return -1;
    m_Reader.Set(nullptr, 0);
    m_pRows.store(nullptr, std::memory_order_relaxed);
    m_Image.Set(nullptr, 0);
    m_pStorage = nullptr;
    m_pTable = nullptr;
    m_pProgress = nullptr;
    m_bOpen = false;
    return 0;
}

void QanZDecompressorSonyARW::Refill(int32_t need)
{
    if (m_BitCount > 15 && m_BitCount >= need)
        return;
    QanZDCSonyARWReader* reader = m_Reader.Get();
    while (m_BitCount < 25) {
        const int32_t byte = reader ? reader->ReadByte() : -1;
        if (byte < 0) {
            if (m_BitCount < 16 || m_BitCount < need)
                m_bFailed = true;
            return;
        }
        m_BitBuffer |= static_cast<uint32_t>(byte) << (24 - m_BitCount);
        m_BitCount += 8;
    }
}

uint32_t QanZDecompressorSonyARW::GetBits(int32_t n)
{
    // The row-order code reads up to 17 bits at once.
    Refill(n);
    if (m_bFailed || n <= 0)
        return 0;
    const uint32_t value = m_BitBuffer >> (32 - n);
    m_BitBuffer = n >= 32 ? 0 : m_BitBuffer << n;
    m_BitCount -= n;
    return value;
}

bool QanZDecompressorSonyARW::BeginDecode()
{
    // Every sample takes at least 3 bits: an image the data cannot hold is not
    // allocated.
    const int64_t samples = static_cast<int64_t>(m_Width) * m_Height;
    if (!m_pStorage || SeekTo(m_pStorage, m_Offset) != 0)
        return false;
    const int64_t remaining = m_pStorage ? static_cast<int64_t>(m_pStorage->GetSize()) - m_pStorage->GetPos() : 0;
    if (samples > INT32_MAX || samples * 3 > remaining * 8 + 64)
        return false;
    auto* image = new (std::nothrow) QanZDCSonyARWBuffer;
    if (!image)
        return false;
    if (!image->Alloc(static_cast<int32_t>(samples), true)) {
        delete image;
        return false;
    }
    m_Image.Set(image, static_cast<unsigned>(samples * 2));
    auto* reader = new (std::nothrow) QanZDCSonyARWReader(m_pStorage);
    if (!reader) {
        m_Image.Set(nullptr, 0);
        return false;
    }
    m_Reader.Set(reader, sizeof(QanZDCSonyARWReader));
    m_BitBuffer = 0;
    m_BitCount = 0;
    return true;
}

void QanZDecompressorSonyARW::EndDecode(bool keep)
{
    // The reader puts the storage back at its logical position.
    m_Reader.Set(nullptr, 0);
    if (!keep)
        m_Image.Set(nullptr, 0);
}

int16_t QanZDecompressorSonyARW::DecodeAll()
{
    if (!m_bOpen || !m_pTable)
        return -3;
    if (!BeginDecode())
        return -3;
    uint16_t* image = m_Image.Get()->m_Data;
    const size_t width = static_cast<size_t>(m_Width);
    uint16_t sum = 0;
    for (int32_t column = m_Width - 1; column >= 0; --column) {
        if (m_pProgress && m_pProgress->IsCancelled()) {
            EndDecode(false);
            return 1;
        }
        for (int32_t pass = 0; pass < 2 && !m_bFailed; ++pass) {
            for (int32_t row = pass; row < m_Height && !m_bFailed; row += 2) {
                Refill(16);
                const int32_t entry = m_pTable[m_BitBuffer >> 16];
                const int32_t cls = entry & 31;
                int32_t difference;
                if (cls <= 8) {
                    difference = entry >> 5;
                    GetBits(ConsumedBits(cls));
                } else {
                    GetBits(cls - 1);
                    const int32_t d = static_cast<int32_t>(GetBits(cls));
                    difference = (d & (1 << (cls - 1))) ? d : d - ((1 << cls) - 1);
                }
                sum = static_cast<uint16_t>(sum + difference);
                image[static_cast<size_t>(row) * width + static_cast<size_t>(column)] = sum;
            }
        }
        // A stream that ran dry leaves the rest undecoded; the failed flag makes
        // every row request answer null.
        if (m_bFailed)
            break;
    }
    EndDecode(true);
    return 0;
}

int16_t QanZDecompressorSonyARW::DecodeAllRows()
{
    if (!m_bOpen)
        return -3;
    if (!BeginDecode())
        return -3;
    uint16_t* image = m_Image.Get()->m_Data;
    for (int32_t row = 0; row < m_Height && !m_bFailed; ++row) {
        if (m_pProgress && m_pProgress->IsCancelled()) {
            EndDecode(false);
            return 1;
        }
        uint16_t sums[2] = {0, 0};
        uint16_t* out = image + static_cast<size_t>(row) * static_cast<size_t>(m_Width);
        for (int32_t column = 0; column < m_Width && !m_bFailed; ++column) {
            int32_t n;
            const uint32_t prefix = GetBits(2);
            if (prefix == 0) {
                n = 0;
            } else if (prefix == 1) {
                n = 1 + static_cast<int32_t>(GetBits(1));
            } else if (prefix == 2) {
                n = 3 + static_cast<int32_t>(GetBits(1));
            } else {
                n = 5;
                while (n < 17 && GetBits(1) == 1)
                    ++n;
            }
            int32_t difference = 0;
            if (n > 0) {
                const int32_t d = static_cast<int32_t>(GetBits(n));
                difference = (d & (1 << (n - 1))) ? d : d - ((1 << n) - 1);
            }
            uint16_t& sum = sums[column & 1];
            sum = static_cast<uint16_t>(sum + difference);
            out[column] = sum;
        }
    }
    EndDecode(true);
    return 0;
}
