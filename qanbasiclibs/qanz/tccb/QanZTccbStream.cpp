// TCCB streams: one TCCB written into a chunked file at its current position as
// a self-contained stream (header, fill block, pixels of the image rectangle),
// and read back into a new TCCB of the section; and the TCCB image file (".iif"),
// a chunked file with a thumbnail stream in chunk 256 and the image stream in
// chunk 1.
//
// Stream layout (int32 in the file's byte order, little-endian as written here),
// at stream start S:
//    0 version 1            4 pixel size        8 block width      12 block height
//   16 fill storage (0 raw, 1 packed, 3 packed or a reference)     20 header size 48
//   24 image left          28 image top        32 image width     36 image height
//   40 storage type (0 raw rows, 1 packed rows, 2 side data and packed alpha
//      rows, 3 packed blocks)                  44 data offset from S
// then the fill block record at S + header size and the image data at S + data
// offset. A packed record is its size n (1 <= n <= unpacked size + 1) and n
// bytes of the block codec. A reference is an int32 with bit 31 set whose low
// 31 bits are the two's-complement offset from S to the size field of a record
// written earlier in the same storage; a reader follows references backwards
// only.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/ReplaceFile.h"
#include "qanbasiclibs/qanz/core/QanZByteOrder.h"
#include "qanbasiclibs/qanz/core/QanZProgress.h"
#include "qanbasiclibs/qanz/core/QanZResultCodes.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/formats/QanZFileFormat.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbBlockCodec.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbBlockPosMap.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbSection.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbSequential.h"
#include "qanbasiclibs/qanz/vm/QanZMemVirtual.h"
#include "qanbasiclibs/qany/storage/QanZStorageFile.h"

namespace {

using Lock = QanZSemaphoreX::ScopedExLock;

constexpr int32_t kFillRaw = 0;
constexpr int32_t kFillPacked = 1;
constexpr int32_t kFillPackedOrReference = 3;
// Offsets of references: 31-bit two's complement.
constexpr int64_t kReferenceMin = -(int64_t{1} << 30);
constexpr int64_t kReferenceMax = (int64_t{1} << 30) - 1;
constexpr uint32_t kReferenceBit = 0x80000000u;
// Rows between progress reports.
constexpr int32_t kProgressRows = 32;

struct StreamHeader {
    int32_t version = 0;
    int32_t pixelSize = 0;
    int32_t blockWidth = 0;
    int32_t blockHeight = 0;
    int32_t fillStorage = 0;
    int32_t headerSize = 0;
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t storageType = 0;
    int32_t dataOffset = 0;

    int32_t* Fields() { return &version; }
};
static_assert(sizeof(StreamHeader) == QanZTccbSection::kStreamHeaderBytes);

// Reads and writes of a stream through a chunked file: values in the file's
// byte order, positions 64-bit.
class StreamIO {
public:
    explicit StreamIO(QanZFileFormat* file) : m_File(file) {}

    int16_t Tell(int64_t* at) { return m_File->Tell(at); }
    int16_t Seek(int64_t at) { return m_File->Seek(at); }
    int16_t Write(const void* bytes, size_t n) { return n ? m_File->WriteChunkData(bytes, n) : 0; }
    int16_t WriteInt(int32_t v)
    {
        uint8_t b[4];
        QanZSetLE32(b, static_cast<uint32_t>(v));
        return Write(b, 4);
    }
    int16_t Read(void* bytes, size_t n) { return n ? m_File->ReadData(bytes, n) : 0; }
    int16_t ReadInt(int32_t* v)
    {
        uint8_t b[4];
        const int16_t r = Read(b, 4);
        if (r != 0)
            return r;
        uint32_t u = QanZGetLE32(b);
        if (m_File->IsBigEndian())
            u = __builtin_bswap32(u);
        *v = static_cast<int32_t>(u);
        return 0;
    }
    int16_t WriteHeader(StreamHeader& h)
    {
        uint8_t b[QanZTccbSection::kStreamHeaderBytes];
        for (int32_t i = 0; i < 12; ++i)
            QanZSetLE32(b + 4 * i, static_cast<uint32_t>(h.Fields()[i]));
        return Write(b, sizeof b);
    }
    // The stream's start in *start, and a first header there; RewriteHeader
    // completes it.
    int16_t StartHeader(int64_t* start, StreamHeader& h)
    {
        const int16_t result = Tell(start);
        return result == 0 ? WriteHeader(h) : result;
    }
    // The header again at start, now that its offsets are known; then back to
    // the end of what was written.
    int16_t RewriteHeader(int64_t start, StreamHeader& h)
    {
        int64_t end = 0;
        int16_t result = Tell(&end);
        if (result == 0)
            result = Seek(start);
        if (result == 0)
            result = WriteHeader(h);
        if (result == 0)
            result = Seek(end);
        return result;
    }
    int16_t ReadHeader(StreamHeader* h)
    {
        for (int32_t i = 0; i < 12; ++i) {
            const int16_t r = ReadInt(h->Fields() + i);
            if (r != 0)
                return r;
        }
        return 0;
    }
    // Bytes from the position to the end of the file; the int64 maximum when the
    // file does not tell its size.
    int64_t Remaining()
    {
        int64_t at = 0;
        const int64_t size = m_File->GetFileSize();
        if (size < 0 || Tell(&at) != 0)
            return std::numeric_limits<int64_t>::max();
        return std::max<int64_t>(0, size - at);
    }

    QanZFileFormat* m_File;
};

// The smallest packing of n pixels in `lanes` byte lanes: a record below it
// cannot hold them (each code takes at least 3 bits and covers at most 264
// differences).
int64_t MinimumPackedSize(int64_t n, int32_t lanes)
{
    if (n < 2)
        return n * lanes + 1;
    const int64_t bits = 3 * ((n - 2 + 263) / 264) + 3;
    return 1 + lanes * (1 + (bits + 7) / 8);
}

// Whether the header's rectangle, geometry and kinds can be used at all.
bool PlausibleHeader(const StreamHeader& h)
{
    if (h.version != QanZTccbSection::kStreamVersion || h.pixelSize < 1 || h.blockWidth < 1 || h.blockHeight < 1 ||
        h.headerSize < QanZTccbSection::kStreamHeaderBytes || h.width < 0 || h.height < 0 ||
        h.storageType < 0 || h.storageType > 3)
        return false;
    if (h.fillStorage != kFillRaw && h.fillStorage != kFillPacked && h.fillStorage != kFillPackedOrReference)
        return false;
    // Block pixels beyond 31 bits can be no block of ours, and keep the block's
    // byte count (area × pixel size) within 64 bits.
    if (static_cast<int64_t>(h.blockWidth) * h.blockHeight > std::numeric_limits<int32_t>::max())
        return false;
    // The image rectangle must be a rectangle of the plane.
    return static_cast<int64_t>(h.left) + h.width <= std::numeric_limits<int32_t>::max() &&
           static_cast<int64_t>(h.top) + h.height <= std::numeric_limits<int32_t>::max();
}

int64_t FillBytes(const StreamHeader& h)
{
    return static_cast<int64_t>(h.pixelSize) * h.blockWidth * h.blockHeight;
}

bool IsReference(int32_t value)
{
    return (static_cast<uint32_t>(value) & kReferenceBit) != 0;
}

int64_t ReferenceOffset(int32_t value)
{
    // Bits 0-30, bit 30 the sign.
    return static_cast<int32_t>(static_cast<uint32_t>(value) << 1) >> 1;
}

int32_t MakeReference(int64_t offset)
{
    return static_cast<int32_t>(static_cast<uint32_t>(offset) | kReferenceBit);
}

// Reads a packed record of `units` 4-byte units at the current position into
// out (units × 4 bytes): -1 for a size out of range or a packing that does not
// consume exactly the record.
int16_t ReadPackedRecord(StreamIO& io, int32_t size, uint8_t* out, int64_t units, std::vector<uint8_t>& scratch)
{
    if (size < MinimumPackedSize(units, 4) || size > units * 4 + 1 || size > io.Remaining())
        return -1;
    try {
        scratch.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        return kErrNoMemory;
    }
    const int16_t r = io.Read(scratch.data(), scratch.size());
    if (r != 0)
        return r;
    return QanZTccbBlockCodec::DecodeBlock(out, scratch.data(), scratch.size(), static_cast<int32_t>(units)) == size
               ? 0
               : -1;
}

} // namespace

// --- Writing -------------------------------------------------------------------------------

int16_t QanZTccbSection::WriteFillBlock(QanZTccb* tccb, QanZFileFormat* storage, bool compressed)
{
    if (!tccb || !storage)
        return -1;
    Lock lock(&m_Lock, QANZ_HERE);
    const int64_t length = static_cast<int64_t>(tccb->GetPixelSize()) * tccb->GetBlockWidth() * tccb->GetBlockHeight();
    if (length <= 0 || length > GetBlockBytes())
        return -1;
    // The codec packs whole 4-byte units; a block of another length would lose
    // its tail.
    if (compressed && (length & 3) != 0)
        return kErrTccbPixelSize;
    const uint8_t* memory = GetBlockForRead(tccb->GetFillBlock());
    if (!memory)
        return kErrTccbNoMemory;
    StreamIO io(storage);
    int16_t result = 0;
    if (!compressed) {
        result = io.Write(memory, static_cast<size_t>(length));
    } else {
        std::vector<uint8_t> packed;
        try {
            packed.resize(static_cast<size_t>(length) + 1);
        } catch (const std::bad_alloc&) {
            ReleaseBlock(tccb->GetFillBlock());
            return kErrNoMemory;
        }
        const int32_t n = QanZTccbBlockCodec::EncodeBlock(memory, packed.data(), static_cast<int32_t>(length / 4));
        if (n <= 0 || n > length + 1)
            result = -1;
        if (result == 0)
            result = io.WriteInt(n);
        if (result == 0)
            result = io.Write(packed.data(), static_cast<size_t>(n));
    }
    ReleaseBlock(tccb->GetFillBlock());
    return result;
}

int16_t QanZTccbSection::WriteTccb(QanZTccb* tccb, QanZFileFormat* storage, int32_t storageType,
                                   QanZProgress* progress, void* userData, QanZTccbBlockPosMap* map)
{
    if (!tccb || !storage || tccb->GetSection() != this)
        return -1;
    // The TCCB's lock comes before the section lock: the rows and blocks read
    // below take it again.
    Lock tccbLock(&tccb->m_TccbLock, QANZ_HERE);
    Lock lock(&m_Lock, QANZ_HERE);
    StreamIO io(storage);
    QanZTccbBlockPosMap ownMap;
    if (!map)
        map = &ownMap;

    QanZRect image;
    tccb->GetImageRect(&image);
    const bool hasImage = image.right > image.left && image.bottom > image.top;
    StreamHeader h;
    h.version = kStreamVersion;
    h.pixelSize = tccb->GetPixelSize();
    h.blockWidth = tccb->GetBlockWidth();
    h.blockHeight = tccb->GetBlockHeight();
    h.fillStorage = kFillPacked;
    h.headerSize = kStreamHeaderBytes;
    if (hasImage) {
        h.left = image.left;
        h.top = image.top;
        h.width = image.right - image.left;
        h.height = image.bottom - image.top;
    }
    h.storageType = storageType;
    if (storageType < 0 || storageType > 2) {
        h.storageType = 3;
        h.fillStorage = kFillPackedOrReference;
    }
    // Packed rows code 4-byte pixels.
    if ((h.storageType == 1 || h.storageType == 2) && h.pixelSize != 4)
        return kErrTccbPixelSize;
    const int64_t blockBytes = static_cast<int64_t>(h.pixelSize) * h.blockWidth * h.blockHeight;

    int64_t start = 0;
    int16_t result = io.StartHeader(&start, h);
    if (result != 0)
        return result;

    // Fill block.
    if (h.fillStorage == kFillPackedOrReference) {
        const int64_t found = map->FindPosition(tccb->GetFillBlock());
        if (found >= 0 && found - start >= kReferenceMin && found - start <= kReferenceMax) {
            result = io.WriteInt(MakeReference(found - start));
        } else {
            int64_t at = 0;
            result = io.Tell(&at);
            if (result == 0)
                result = WriteFillBlock(tccb, storage, true);
            if (result == 0)
                map->AddPair(tccb->GetFillBlock(), at);
        }
    } else {
        result = WriteFillBlock(tccb, storage, true);
    }
    if (result != 0)
        return result;
    int64_t dataAt = 0;
    result = io.Tell(&dataAt);
    if (result != 0)
        return result;
    if (dataAt - start > std::numeric_limits<int32_t>::max())
        return -1;
    h.dataOffset = static_cast<int32_t>(dataAt - start);

    if (hasImage) {
        if (h.storageType == 3) {
            const QanZRect blocks = tccb->GetBlockRect(image);
            std::vector<uint8_t> packed;
            try {
                packed.resize(static_cast<size_t>(blockBytes) + 1);
            } catch (const std::bad_alloc&) {
                return kErrNoMemory;
            }
            for (int32_t row = blocks.top; row < blocks.bottom && result == 0; ++row) {
                for (int32_t column = blocks.left; column < blocks.right && result == 0; ++column) {
                    const int32_t block = tccb->GetBlockId(column, row);
                    if (block < 0)
                        return static_cast<int16_t>(block);
                    int64_t at = 0;
                    result = io.Tell(&at);
                    if (result != 0)
                        break;
                    const int64_t found = map->FindPosition(block);
                    if (found >= 0 && found - start >= kReferenceMin && found - start <= kReferenceMax) {
                        result = io.WriteInt(MakeReference(found - start));
                        continue;
                    }
                    const uint8_t* memory = GetBlockForRead(block);
                    if (!memory)
                        return -1;
                    const int32_t n =
                        QanZTccbBlockCodec::EncodeBlock(memory, packed.data(), static_cast<int32_t>(blockBytes / 4));
                    ReleaseBlock(block);
                    if (n <= 0 || n > blockBytes + 1)
                        return -1;
                    result = io.WriteInt(n);
                    if (result == 0)
                        result = io.Write(packed.data(), static_cast<size_t>(n));
                    if (result == 0)
                        map->AddPair(block, at);
                }
            }
        } else {
            if (h.storageType == 2) {
                if (!m_pfnStreamWriter)
                    return -1;
                void* side = nullptr;
                int64_t sideSize = 0;
                result = m_pfnStreamWriter(tccb, &side, &sideSize, userData);
                if (result == 0 && (sideSize < 0 || sideSize > std::numeric_limits<int32_t>::max() ||
                                    (sideSize > 0 && !side)))
                    result = -1;
                if (result == 0)
                    result = io.WriteInt(static_cast<int32_t>(sideSize));
                if (result == 0)
                    result = io.Write(side, static_cast<size_t>(sideSize));
                std::free(side);
                if (result != 0)
                    return result;
            }
            QanZTccbSequential* reader = tccb->OpenSequential(image, false, 0, false, QanZTccbSequential::kOpCopy,
                                                              nullptr, nullptr);
            if (!reader)
                return kErrTccbNoReader;
            std::vector<uint8_t> packed;
            const size_t rowBytes = static_cast<size_t>(h.width) * h.pixelSize;
            try {
                if (h.storageType != 0)
                    packed.resize(rowBytes + 1);
            } catch (const std::bad_alloc&) {
                tccb->CloseSequential(reader);
                return kErrNoMemory;
            }
            for (int32_t y = 0; y < h.height && result == 0; ++y) {
                const uint8_t* row = reader->ReadLine();
                if (!row) {
                    result = kErrTccbNoMemory;
                    break;
                }
                if (h.storageType == 0) {
                    result = io.Write(row, rowBytes);
                } else {
                    const int32_t n = h.storageType == 1
                                          ? QanZTccbBlockCodec::EncodeBlock(row, packed.data(), h.width)
                                          : QanZTccbBlockCodec::EncodeAlphaLane(row, packed.data(), h.width);
                    result = n > 0 ? io.WriteInt(n) : -1;
                    if (result == 0)
                        result = io.Write(packed.data(), static_cast<size_t>(n));
                }
                if (result == 0 && progress && (y + 1) % kProgressRows == 0) {
                    progress->Set(kProgressRows, true);
                    if (progress->IsCancelled())
                        result = 1;
                }
            }
            tccb->CloseSequential(reader);
            if (result != 0)
                return result;
        }
        if (result != 0)
            return result;
    }

    return io.RewriteHeader(start, h);
}

int16_t QanZTccb::WriteStream(QanZFileFormat* storage, int32_t storageType, QanZProgress* progress, void* userData,
                              QanZTccbBlockPosMap* map)
{
    QanZSemaphoreX::ScopedExLock lock(&m_TccbLock, QANZ_HERE);
    if (!m_pSection)
        return -1;
    return m_pSection->WriteTccb(this, storage, storageType, progress, userData, map);
}

int16_t QanZTccbSection::WriteEncodedImage(QanZFileFormat* storage, int32_t storageType, const void* data,
                                           int64_t size, int32_t width, int32_t height)
{
    if (!storage || width < 0 || height < 0 || size < 0 || size > std::numeric_limits<int32_t>::max() ||
        (size > 0 && !data))
        return -1;
    constexpr int32_t kBlock = 32;
    constexpr int32_t kFillLength = 4 * kBlock * kBlock;
    StreamIO io(storage);
    StreamHeader h;
    h.version = kStreamVersion;
    h.pixelSize = 4;
    h.blockWidth = kBlock;
    h.blockHeight = kBlock;
    h.fillStorage = kFillPacked;
    h.headerSize = kStreamHeaderBytes;
    h.width = width;
    h.height = height;
    h.storageType = storageType;
    int64_t start = 0;
    int16_t result = io.StartHeader(&start, h);
    if (result != 0)
        return result;
    const std::vector<uint8_t> zeros(kFillLength, 0);
    std::vector<uint8_t> packed(kFillLength + 1);
    const int32_t n = QanZTccbBlockCodec::EncodeBlock(zeros.data(), packed.data(), kFillLength / 4);
    if (n <= 0)
        return -1;
    result = io.WriteInt(n);
    if (result == 0)
        result = io.Write(packed.data(), static_cast<size_t>(n));
    int64_t dataAt = 0;
    if (result == 0)
        result = io.Tell(&dataAt);
    if (result != 0)
        return result;
    h.dataOffset = static_cast<int32_t>(dataAt - start);
    if (width != 0 && height != 0) {
        result = io.WriteInt(static_cast<int32_t>(size));
        if (result == 0)
            result = io.Write(data, static_cast<size_t>(size));
        // Ends the alpha rows of a side-data stream at once.
        if (result == 0)
            result = io.WriteInt(0);
    }
    if (result == 0)
        result = io.RewriteHeader(start, h);
    return result;
}

// --- Reading -------------------------------------------------------------------------------

int16_t QanZTccbSection::ReadStreamHeader(QanZFileFormat* storage, int32_t* storageType, QanZRect* rect)
{
    if (!storage)
        return -1;
    StreamIO io(storage);
    int64_t start = 0;
    int16_t result = io.Tell(&start);
    if (result != 0)
        return result;
    StreamHeader h;
    result = io.ReadHeader(&h);
    const int16_t back = io.Seek(start);
    if (result != 0)
        return result;
    if (h.version != kStreamVersion)
        return QanZFileFormat::kErrVersion;
    if (!PlausibleHeader(h))
        return -1;
    if (storageType)
        *storageType = h.storageType;
    if (rect)
        *rect = QanZRect(h.left, h.top, h.left + h.width, h.top + h.height);
    return back;
}

namespace {

// The reading of one stream into a new TCCB; any failure leaves the caller to
// delete it.
class StreamReader {
public:
    StreamReader(QanZTccbSection* section, QanZFileFormat* storage, QanZTccbBlockPosMap* map, QanZProgress* progress)
        : m_Section(section), m_IO(storage), m_Map(map), m_Progress(progress)
    {
    }

    // Reads the header and the fill block; the TCCB is made by Create.
    int16_t Begin(int64_t* start)
    {
        int16_t r = m_IO.Tell(&m_Start);
        if (r == 0)
            r = m_IO.ReadHeader(&m_Header);
        if (r != 0)
            return r;
        *start = m_Start;
        if (!PlausibleHeader(m_Header))
            return -1;
        m_FillBytes = FillBytes(m_Header);
        r = m_IO.Seek(m_Start + m_Header.headerSize);
        if (r != 0)
            return r;
        return ReadFill();
    }

    QanZTccb* Create(int32_t position, int32_t flags, const char* label)
    {
        const bool shared = m_SharedFill >= 0;
        QanZTccb* tccb = m_Section->CreateTccb(m_Header.pixelSize, shared ? nullptr : m_Fill.data(),
                                               shared ? 0 : static_cast<int32_t>(m_Fill.size()), position, flags,
                                               label, m_SharedFill);
        if (tccb && !shared && m_Header.fillStorage == kFillPackedOrReference)
            m_Map->AddPair(tccb->GetFillBlock(), m_FillRecordAt);
        return tccb;
    }

    // The pixels of the image rectangle: 0, 1 when cancelled, or a failure code.
    int16_t ReadImage(QanZTccb* tccb, uint8_t optimizeMode)
    {
        if (m_Header.width < 1 || m_Header.height < 1)
            return 0;
        if (m_Header.dataOffset < m_Header.headerSize)
            return -1;
        const int16_t r = m_IO.Seek(m_Start + m_Header.dataOffset);
        if (r != 0)
            return r;
        const QanZRect image(m_Header.left, m_Header.top, m_Header.left + m_Header.width,
                             m_Header.top + m_Header.height);
        if (m_Header.storageType == 3)
            return ReadBlocks(tccb, image);
        return ReadRows(tccb, image, optimizeMode);
    }

private:
    int16_t ReadFill()
    {
        const StreamHeader& h = m_Header;
        if (m_FillBytes > std::numeric_limits<int32_t>::max() - 1)
            return -1;
        if (h.fillStorage == kFillRaw) {
            // Raw bytes must all be in the file before they are given memory.
            if (m_FillBytes > m_IO.Remaining())
                return -1;
            if (!Allocate(m_Fill, static_cast<size_t>(m_FillBytes)))
                return kErrNoMemory;
            return m_IO.Read(m_Fill.data(), m_Fill.size());
        }
        int64_t at = 0;
        int16_t r = m_IO.Tell(&at);
        int32_t value = 0;
        if (r == 0)
            r = m_IO.ReadInt(&value);
        if (r != 0)
            return r;
        m_FillRecordAt = at;
        if (IsReference(value)) {
            if (h.fillStorage != kFillPackedOrReference)
                return -1;
            const int64_t target = m_Start + ReferenceOffset(value);
            if (target < 0 || target >= at)
                return -1;
            const int32_t known = m_Map->FindBlock(target);
            if (known >= 0) {
                m_SharedFill = known;
                return 0;
            }
            m_FillRecordAt = target;
            r = m_IO.Seek(target);
            if (r == 0)
                r = m_IO.ReadInt(&value);
            if (r == 0)
                r = ReadFillRecord(value);
            const int16_t back = m_IO.Seek(at + 4);
            return r != 0 ? r : back;
        }
        return ReadFillRecord(value);
    }

    int16_t ReadFillRecord(int32_t size)
    {
        if ((m_FillBytes & 3) != 0 || m_FillBytes < 4)
            return -1;
        if (size < MinimumPackedSize(m_FillBytes / 4, 4) || size > m_FillBytes + 1)
            return -1;
        if (!Allocate(m_Fill, static_cast<size_t>(m_FillBytes)))
            return kErrNoMemory;
        return ReadPackedRecord(m_IO, size, m_Fill.data(), m_FillBytes / 4, m_Scratch);
    }

    static bool Allocate(std::vector<uint8_t>& v, size_t n)
    {
        try {
            v.assign(n, 0);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    bool Cancelled(int64_t position)
    {
        if (!m_Progress)
            return false;
        m_Progress->Set(static_cast<int32_t>(std::min<int64_t>(position, std::numeric_limits<int32_t>::max())));
        return m_Progress->IsCancelled();
    }

    // Decodes the record at the current position into the block at (column, row).
    int16_t DecodeInto(QanZTccb* tccb, int32_t column, int32_t row, int32_t size, int32_t* block)
    {
        const int64_t units = m_FillBytes / 4;
        if (size < MinimumPackedSize(units, 4) || size > m_FillBytes + 1 || size > m_IO.Remaining())
            return -1;
        try {
            m_Scratch.resize(static_cast<size_t>(size));
        } catch (const std::bad_alloc&) {
            return kErrNoMemory;
        }
        int16_t r = m_IO.Read(m_Scratch.data(), m_Scratch.size());
        if (r != 0)
            return r;
        QanZTccbPixelBlock record;
        r = tccb->LockBlock(&record, column, row, true);
        if (r != 0)
            return r;
        const bool ok = QanZTccbBlockCodec::DecodeBlock(record.m_pData, m_Scratch.data(), m_Scratch.size(),
                                                        static_cast<int32_t>(units)) == size;
        r = tccb->UnlockBlock(&record, ok);
        if (!ok)
            return -1;
        if (r != 0)
            return r;
        *block = tccb->GetBlock(column, row);
        return 0;
    }

    int16_t ReadBlocks(QanZTccb* tccb, const QanZRect& image)
    {
        // Packed blocks are the TCCB's own blocks: the geometry must be the one
        // this section gives the pixel size.
        if (m_Header.blockWidth != tccb->GetBlockWidth() || m_Header.blockHeight != tccb->GetBlockHeight() ||
            (m_FillBytes & 3) != 0)
            return -1;
        const QanZRect blocks = tccb->GetBlockRect(image);
        for (int32_t row = blocks.top; row < blocks.bottom; ++row) {
            for (int32_t column = blocks.left; column < blocks.right; ++column) {
                int64_t at = 0;
                int32_t value = 0;
                int16_t r = m_IO.Tell(&at);
                if (r == 0)
                    r = m_IO.ReadInt(&value);
                if (r != 0)
                    return r;
                if (IsReference(value)) {
                    const int64_t target = m_Start + ReferenceOffset(value);
                    if (target < 0 || target >= at)
                        return -1;
                    const int32_t known = m_Map->FindBlock(target);
                    if (known >= 0) {
                        const int32_t added = m_Section->AddRefBlock(known);
                        if (added < 0)
                            return static_cast<int16_t>(added);
                        r = tccb->SetBlock(column, row, known);
                        if (r != 0) {
                            m_Section->FreeBlock(known);
                            return r;
                        }
                        continue;
                    }
                    int32_t size = 0;
                    int32_t block = -1;
                    r = m_IO.Seek(target);
                    if (r == 0)
                        r = m_IO.ReadInt(&size);
                    if (r == 0)
                        r = DecodeInto(tccb, column, row, size, &block);
                    if (r != 0)
                        return r;
                    m_Map->AddPair(block, target);
                    r = m_IO.Seek(at + 4);
                    if (r != 0)
                        return r;
                    continue;
                }
                int32_t block = -1;
                r = DecodeInto(tccb, column, row, value, &block);
                if (r != 0)
                    return r;
                m_Map->AddPair(block, at);
            }
            int64_t at = 0;
            if (m_IO.Tell(&at) == 0 && Cancelled(at))
                return 1;
        }
        tccb->ExtendImageRect(image);
        return 0;
    }

    int16_t ReadRows(QanZTccb* tccb, const QanZRect& image, uint8_t optimizeMode)
    {
        const StreamHeader& h = m_Header;
        const int32_t type = h.storageType;
        // Packed rows code 4-byte pixels.
        if (type != 0 && h.pixelSize != 4)
            return -1;
        const int64_t rowBytes = static_cast<int64_t>(h.width) * h.pixelSize;
        if (rowBytes > std::numeric_limits<int32_t>::max() - 1)
            return -1;
        int16_t r = 0;
        if (type == 2) {
            r = ReadSideData(tccb);
            if (r != 0)
                return r;
        }
        tccb->PrepareWrite(image, h.pixelSize);
        QanZTccbSequential* writer =
            tccb->OpenSequential(image, true, optimizeMode, false,
                                 type == 2 ? QanZTccbSequential::kOpAlpha : QanZTccbSequential::kOpCopy, nullptr, nullptr);
        if (!writer)
            return kErrTccbNoReader;
        std::vector<uint8_t> row;
        for (int32_t y = 0; y < h.height && r == 0; ++y) {
            if (type == 0) {
                // The bytes must be in the file before the row is given memory.
                if (rowBytes > m_IO.Remaining()) {
                    r = -1;
                    break;
                }
                if (row.empty() && !Allocate(row, static_cast<size_t>(rowBytes))) {
                    r = kErrNoMemory;
                    break;
                }
                r = m_IO.Read(row.data(), row.size());
            } else {
                int32_t size = 0;
                r = m_IO.ReadInt(&size);
                if (r != 0)
                    break;
                if (type == 2 && size == 0)
                    break; // the side data gave the rest
                const int32_t lanes = type == 1 ? 4 : 1;
                if (size < MinimumPackedSize(h.width, lanes) || size > static_cast<int64_t>(h.width) * lanes + 1 ||
                    size > m_IO.Remaining()) {
                    r = -1;
                    break;
                }
                if (row.empty() && !Allocate(row, static_cast<size_t>(rowBytes))) {
                    r = kErrNoMemory;
                    break;
                }
                try {
                    m_Scratch.resize(static_cast<size_t>(size));
                } catch (const std::bad_alloc&) {
                    r = kErrNoMemory;
                    break;
                }
                r = m_IO.Read(m_Scratch.data(), m_Scratch.size());
                if (r != 0)
                    break;
                const int32_t used =
                    type == 1 ? QanZTccbBlockCodec::DecodeBlock(row.data(), m_Scratch.data(), m_Scratch.size(), h.width)
                              : QanZTccbBlockCodec::DecodeAlphaLane(row.data(), m_Scratch.data(), m_Scratch.size(),
                                                                    h.width);
                if (used != size) {
                    r = -1;
                    break;
                }
            }
            if (r == 0)
                r = writer->WriteLine(row.data());
            if (r == 0 && (y + 1) % kProgressRows == 0) {
                int64_t at = 0;
                if (m_IO.Tell(&at) == 0 && Cancelled(at))
                    r = 1;
            }
        }
        const int16_t closed = tccb->CloseSequential(writer);
        return r != 0 ? r : closed;
    }

    int16_t ReadSideData(QanZTccb* tccb)
    {
        int32_t size = 0;
        int16_t r = m_IO.ReadInt(&size);
        if (r != 0)
            return r;
        if (size < 0 || size > m_IO.Remaining() || !m_Section->m_pfnStreamReader)
            return -1;
        std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[static_cast<size_t>(size) + 1]);
        if (!data)
            return kErrNoMemory;
        r = m_IO.Read(data.get(), static_cast<size_t>(size));
        if (r != 0)
            return r;
        return m_Section->m_pfnStreamReader(tccb, data.get(), size, m_Header.left, m_Header.top, true) == 0 ? 0 : -1;
    }

    QanZTccbSection* m_Section;
    StreamIO m_IO;
    QanZTccbBlockPosMap* m_Map;
    QanZProgress* m_Progress;
    StreamHeader m_Header;
    int64_t m_Start = 0;
    int64_t m_FillBytes = 0;
    std::vector<uint8_t> m_Fill;
    std::vector<uint8_t> m_Scratch;
    // A fill block shared through a reference, or -1.
    int32_t m_SharedFill = -1;
    int64_t m_FillRecordAt = 0;
};

} // namespace

QanZTccb* QanZTccbSection::ReadTccb(QanZFileFormat* storage, uint8_t optimizeMode, int32_t position, int32_t flags,
                                    const char* label, QanZProgress* progress, QanZTccbBlockPosMap* map)
{
    if (!storage)
        return nullptr;
    Lock lock(&m_Lock, QANZ_HERE);
    QanZTccbBlockPosMap ownMap;
    StreamReader reader(this, storage, map ? map : &ownMap, progress);
    int64_t start = 0;
    if (reader.Begin(&start) != 0)
        return nullptr;
    QanZTccb* tccb = reader.Create(position, flags, label);
    if (!tccb)
        return nullptr;
    if (reader.ReadImage(tccb, optimizeMode) != 0) {
        DeleteTccb(tccb);
        return nullptr;
    }
    return tccb;
}

// --- TCCB image files ------------------------------------------------------------------------

QanZTccb* QanZTccbSection::ReadTccbFile(const char* fileName, uint8_t optimizeMode, int32_t position, int32_t flags,
                                        const char* label, QanZProgress* progress)
{
    QanZFileFormat file;
    if (file.Open(fileName) != 0)
        return nullptr;
    QanZTccb* tccb = nullptr;
    uint32_t id = 0;
    while (file.NextChunk(&id, nullptr, nullptr) == 0) {
        if (id == kImageChunk) {
            tccb = ReadTccb(&file, optimizeMode, position, flags, label, progress, nullptr);
            break;
        }
    }
    file.Close();
    return tccb;
}

int16_t QanZTccbSection::GetTccbFileRect(const char* fileName, QanZRect* rect)
{
    QanZFileFormat file;
    int16_t result = file.Open(fileName);
    if (result != 0)
        return result;
    result = QanZFileFormat::kErrRead;
    uint32_t id = 0;
    while (file.NextChunk(&id, nullptr, nullptr) == 0) {
        if (id == kImageChunk) {
            result = ReadStreamHeader(&file, nullptr, rect);
            break;
        }
    }
    file.Close();
    return result;
}

int16_t QanZTccbSection::WriteTccbFile(QanZTccb* tccb, const char* fileName, int32_t storageType,
                                       QanZProgress* progress, void* userData)
{
    if (!tccb || !fileName || !*fileName)
        return -1;
    Lock tccbLock(&tccb->m_TccbLock, QANZ_HERE);
    Lock lock(&m_Lock, QANZ_HERE);
    // The file is written beside its place under a temporary name and renamed
    // over it only when complete: a failed save leaves the old file as it was.
    const std::string path = QanZFile4html::GetOsPath(QanZString(fileName));
    if (path.empty())
        return QanZFileFormat::kErrOpen;
    struct stat st;
    const bool exists = ::stat(path.c_str(), &st) == 0;
    std::string temporary, target;
    int fd = platform::openRewrite(path.c_str(), !exists, false, &temporary, &target);
    if (fd < 0)
        return QanZFileFormat::kErrOpen;
    ::close(fd);
    QanZFileFormat file;
    int16_t result = file.Create(temporary.c_str());
    if (result == 0)
        result = file.BeginChunk(kImageChunk, 0);
    if (result == 0)
        result = WriteTccb(tccb, &file, storageType, progress, userData, nullptr);
    if (result == 0)
        result = file.EndChunk();
    const int16_t closed = file.IsOpen() ? file.Close() : 0;
    if (result == 0)
        result = closed;
    if (result == 0 && !platform::renameIntoPlace(temporary.c_str(), target.c_str(), !exists))
        result = QanZFileFormat::kErrRename;
    if (result != 0)
        ::unlink(temporary.c_str());
    return result;
}
