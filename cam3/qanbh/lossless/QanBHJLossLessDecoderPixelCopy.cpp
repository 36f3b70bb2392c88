// Reading the pixel-copy element stream: an APP0 header and the elements coded
// as differences in a four-component 16-bit lossless frame, straight into the
// compact form of the pixel-copy data (block of groups, grid access table, key).
#include <algorithm>
#include <cstring>

#include "cam3/qanbh/lossless/QanBHJLossLessDecoder.h"
#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qanz/pixelcopy/QanZPixelCopyElm.h"

namespace {

using Mgr = QanZPixelCopyMgr;

const char kPixelCopyId[] = "QAN PixelCopyElm";
constexpr int32_t kPixelCopyIdLength = 16;
constexpr int64_t kHeaderBytes = 28;

uint32_t BE32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}

int32_t BE16(const uint8_t* p)
{
    return p[0] << 8 | p[1];
}

void Put32(uint8_t* p, int32_t v)
{
    std::memcpy(p, &v, 4);
}

void Put16(uint8_t* p, int16_t v)
{
    std::memcpy(p, &v, 2);
}

// The predicted source of one index: offsets from its element and weight.
using SubPrediction = QanZPixelCopyElm::QanZPixelCopyElmPredict;

} // namespace

bool QanBHJLossLessDecoder::ReadPixelCopyElements(QanZStorage* storage,
                                                  QanZPixelCopyMgr::QanZPixelCopyFastAccess* access)
{
    if (!access)
        return false;
    m_bCollectAPP = true;
    if (!OpenMode(storage, kModePixelCopy, 1, -1) || m_Frame.m_ComponentCount != 4 || m_Frame.m_Precision != 16)
        return false;
    QanZJpegAppContainer* container = m_AppContainer.Get();
    if (!container || container->GetSegmentCount(0) != 1)
        return false;
    QanZBufferINT8U payload;
    if (container->GetSegment(0, payload, 0) != 0)
        return false;
    const uint8_t* p = payload.m_Data;
    const int64_t length = payload.GetValidCount();
    if (length < 24 || !p || std::memcmp(p, kPixelCopyId, kPixelCopyIdLength) != 0 || length < kHeaderBytes)
        return false;
    const int64_t blockBytes = BE32(p + 16);
    const int64_t groups = BE32(p + 20);
    const int32_t columns = BE16(p + 24);
    const int32_t rows = BE16(p + 26);
    const int64_t plain = kHeaderBytes + 2 * groups;
    if (length != plain && length != plain + 2)
        return false;
    bool result = true;
    if (groups > 0) {
        std::vector<int32_t> counts(static_cast<size_t>(groups));
        for (int64_t g = 0; g < groups; ++g)
            counts[static_cast<size_t>(g)] = BE16(p + kHeaderBytes + 2 * g);
        try {
            result = m_Stream.Get() && m_Stream->DecodePixelCopyElements(access, blockBytes, columns, rows, counts);
        } catch (const QanBHError& error) {
            result = Fail(error, "QanBHJLossLessDecoder::ReadPixelCopyElements");
        }
    }
    if (result && length == plain + 2 && BE16(p + plain) != 0)
        access->m_bPatch = true;
    return result;
}

bool QanBHJLosslessHaffmanDecoder::DecodePixelCopyElements(QanZPixelCopyMgr::QanZPixelCopyFastAccess* access,
                                                           int64_t blockBytes, int32_t columns, int32_t rows,
                                                           const std::vector<int32_t>& groupCounts)
{
    if (!access || !m_pFrame || blockBytes > INT32_MAX || columns < 0 || rows < 0 || groupCounts.empty())
        return false;
    uint8_t* block = access->AllocateBlock(static_cast<int32_t>(blockBytes));
    if (!block && blockBytes > 0)
        return false;
    const int64_t cells = static_cast<int64_t>(columns) * rows;
    Mgr::TableHolder table;
    int32_t* entries = nullptr;
    if (cells > 0) {
        if (cells > INT32_MAX)
            return false;
        entries = Mgr::QanZPixelCopyFastAccess::CreateAccessTable(&table, static_cast<int32_t>(cells), true);
        if (!entries)
            return false;
    }
    CheckTables(4, true);
    const int64_t elements =
        static_cast<int64_t>(m_pFrame->m_Height) * 65536 + static_cast<int64_t>(m_pFrame->m_Width);
    if (elements > INT32_MAX)
        return false;
    QanZCacheManKey overallKey;
    QanZCacheManKey groupKey;
    int32_t lowestX = INT32_MAX;
    int32_t lowestY = INT32_MAX;
    int16_t x = 0, y = 0, n = 0;
    std::vector<SubPrediction> predictions;

    // The group being filled: its offset, remaining element count and size.
    size_t nextGroup = 0;
    int64_t groupOffset = -1;
    int64_t remaining = 0;
    int64_t groupSize = 0;
    int64_t position = 0;
    auto closeGroup = [&]() {
        Put32(block + groupOffset + 4, static_cast<int32_t>(groupSize));
        const uint64_t value = groupKey.GetValue();
        Put32(block + groupOffset + 8, static_cast<int32_t>(value & 0xFFFFFFFFu));
        Put32(block + groupOffset + 12, static_cast<int32_t>(value >> 32));
        overallKey.AddInt(static_cast<int32_t>(value & 0xFFFFFFFFu));
        overallKey.AddInt(static_cast<int32_t>(value >> 32));
        groupKey = QanZCacheManKey();
    };
    // A new group header at the write position; false when the list is used up
    // or the header does not fit the block.
    auto openGroup = [&]() {
        if (nextGroup >= groupCounts.size() || blockBytes - position < Mgr::kGroupHeaderBytes)
            return false;
        groupOffset = position;
        remaining = groupCounts[nextGroup++];
        groupSize = Mgr::kGroupHeaderBytes;
        Put32(block + groupOffset, static_cast<int32_t>(remaining));
        Put32(block + groupOffset + 4, Mgr::kGroupHeaderBytes);
        Put32(block + groupOffset + 8, 0);
        Put32(block + groupOffset + 12, 0);
        position += Mgr::kGroupHeaderBytes;
        return true;
    };

    for (int64_t e = 0; e < elements; ++e) {
        if (!CanDecode() || position > blockBytes)
            return false;
        if (groupOffset < 0) {
            if (!openGroup())
                return false;
        } else if (remaining == 0) {
            closeGroup();
            if (!openGroup())
                return false;
        }
        x = static_cast<int16_t>(x + DecodeDifference(*m_pTables[0]));
        y = static_cast<int16_t>(y + DecodeDifference(*m_pTables[0]));
        n = static_cast<int16_t>(n + DecodeDifference(*m_pTables[1]));
        lowestX = std::min<int32_t>(lowestX, x);
        lowestY = std::min<int32_t>(lowestY, y);
        if (--remaining == 0) {
            // The group's last element names its cell; a position outside the grid
            // (negative ones included) has no entry to take it.
            const int32_t cx = x / Mgr::kCellWidth;
            const int32_t cy = y / Mgr::kCellHeight;
            if (x < 0 || y < 0 || cx >= columns || cy >= rows)
                return false;
            entries[static_cast<size_t>(cy) * columns + cx] = static_cast<int32_t>(groupOffset);
        }
        if (n < 1)
            continue;
        if (blockBytes - position < Mgr::kRecordBytes)
            return false;
        Put16(block + position, x);
        Put16(block + position + 2, y);
        Put16(block + position + 4, n);
        position += Mgr::kRecordBytes;
        groupKey.AddInt(x);
        groupKey.AddInt(y);
        if (static_cast<size_t>(n) > predictions.size())
            predictions.resize(static_cast<size_t>(n));
        for (int32_t j = 0; j < n; ++j) {
            if (blockBytes - position < Mgr::kRecordBytes)
                return false;
            SubPrediction& s = predictions[static_cast<size_t>(j)];
            s.dx = static_cast<int16_t>(s.dx + DecodeDifference(*m_pTables[2]));
            s.dy = static_cast<int16_t>(s.dy + DecodeDifference(*m_pTables[2]));
            s.value = static_cast<int16_t>(s.value + DecodeDifference(*m_pTables[3]));
            const int16_t sx = static_cast<int16_t>(s.dx + x);
            const int16_t sy = static_cast<int16_t>(s.dy + y);
            Put16(block + position, sx);
            Put16(block + position + 2, sy);
            Put16(block + position + 4, s.value);
            position += Mgr::kRecordBytes;
            groupKey.AddInt(sx);
            groupKey.AddInt(sy);
            groupKey.AddInt(s.value);
        }
        groupSize += Mgr::kRecordBytes * (1 + static_cast<int64_t>(n));
    }
    // Every group the header lists must have been read, the last one complete.
    if (groupOffset < 0 || remaining != 0 || nextGroup != groupCounts.size() || m_ErrorCode != 0)
        return false;
    closeGroup();
    const uint64_t grid = static_cast<uint32_t>(columns) | static_cast<uint64_t>(static_cast<uint32_t>(rows)) << 32;
    const uint64_t lowest = static_cast<uint32_t>(lowestX / Mgr::kCellWidth) |
                            static_cast<uint64_t>(static_cast<uint32_t>(lowestY / Mgr::kCellHeight)) << 32;
    access->SetAccessData(grid, &table, static_cast<int32_t>(groupCounts.size()), overallKey, lowest);
    access->m_nRecords = static_cast<int32_t>(elements);
    return true;
}
