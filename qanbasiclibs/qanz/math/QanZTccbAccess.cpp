#include "qanbasiclibs/qanz/math/QanZTccbAccess.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "qanbasiclibs/qanz/core/QanZResultCodes.h"
#include "qanbasiclibs/qanz/formats/QanZFileFormat.h"
#include "qanbasiclibs/qanz/math/QanZMathTables.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"

namespace {

constexpr uint64_t kFull = QanZLookUpTableSet::kFullWeight;
constexpr uint32_t kSmall = 256;
constexpr int16_t kErrArgRange = -10007;

uint32_t Byte(uint32_t pixel, int32_t k)
{
    return (pixel >> (8 * k)) & 0xFF;
}

uint32_t LevelWeight(const QanZLookUpTable* levels, uint32_t index)
{
    if (!levels || levels->GetSize() < 1024)
        return 0;
    uint32_t w;
    std::memcpy(&w, levels->GetData() + 4 * index, 4);
    return w;
}

void StoreTable(QanZLookUpTable& table, const uint8_t* bytes, uint32_t size)
{
    if (!bytes) {
        table.Free();
        return;
    }
    if (table.Reserve(size))
        std::memcpy(table.GetData(), bytes, size);
}

uint32_t ReadWord(const uint8_t* p, bool bigEndian)
{
    return bigEndian ? (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]
                     : uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

void WriteWord(uint8_t* p, uint32_t v, bool bigEndian)
{
    for (int32_t k = 0; k < 4; ++k)
        p[bigEndian ? 3 - k : k] = static_cast<uint8_t>(v >> (8 * k));
}

// A rectangle of a caller's buffer: inside its columns and not above its top.
bool InsideBuffer(const QanZRect& r, int32_t stride)
{
    return r.left >= 0 && r.top >= 0 && r.right <= stride && r.left <= r.right && r.top <= r.bottom;
}

bool SameSize(const QanZRect& a, const QanZRect& b)
{
    return static_cast<int64_t>(a.right) - a.left == static_cast<int64_t>(b.right) - b.left &&
           static_cast<int64_t>(a.bottom) - a.top == static_cast<int64_t>(b.bottom) - b.top;
}

} // namespace

QanZTccbAccess::QanZTccbAccess()
{
    QanZTccbAccess::SetMode(kModeOver1);
    QanZTccbAccess::SetLevel(255);
}

QanZTccbAccess::~QanZTccbAccess() = default;

void QanZTccbAccess::RefreshOwnTables()
{
    m_AlphaTable.CopyFrom(*GetTable(0));
    m_ExtraA.CopyFrom(*GetSideTable(0));
    m_ExtraB.CopyFrom(*GetRowOpacityTable(0));
}

bool QanZTccbAccess::SetLevelTable(const QanZLookUpTable* table)
{
    return SetAlphaWeights(table);
}

bool QanZTccbAccess::SetLevelEx(int32_t kind, uint8_t threshold, uint8_t level)
{
    return SetOpacityTable(kind, threshold, level);
}

bool QanZTccbAccess::SetLevel(uint8_t level)
{
    return SetOpacity(level);
}

bool QanZTccbAccess::SetMode(int32_t mode)
{
    // The off bit only suspends blending: the tables are those of the mode
    // without it.
    QanZLookUpTableSet::SetMode(mode & ~kModeOff);
    SetModeValue(mode);
    RefreshOwnTables();
    return true;
}

bool QanZTccbAccess::SetTables(int32_t mode, const uint8_t* const tables[6], const uint8_t* a, const uint8_t* b)
{
    const uint8_t* side[3] = {tables ? tables[0] : nullptr, tables ? tables[1] : nullptr, tables ? tables[2] : nullptr};
    const uint8_t* rows[3] = {tables ? tables[3] : nullptr, tables ? tables[4] : nullptr, tables ? tables[5] : nullptr};
    if (!SetModeTables(mode & ~kModeOff, side, rows))
        return false;
    SetModeValue(mode);
    StoreTable(m_ExtraA, a, kSmall);
    StoreTable(m_ExtraB, b, kSmall);
    if (!m_AlphaTable.IsOwner())
        m_AlphaTable.Free();
    if (!m_AlphaTable.Reserve(kTableBytes))
        return false;
    BuildBlendTable(m_AlphaTable.GetData(), mode & ~kModeOff, m_ExtraB.GetData());
    return true;
}

int32_t QanZTccbAccess::GetMode() const
{
    return QanZLookUpTableSet::GetMode();
}

bool QanZTccbAccess::Reset()
{
    FreeMainTables();
    SetModeValue(kModeNone);
    m_AlphaTable.Free();
    return true;
}

int16_t QanZTccbAccess::Read(QanZFileFormat* file)
{
    if (!file)
        return -1;
    // The settings must lie inside the current chunk, not run into the next.
    const QanZFileFormat::ChunkHeader& chunk = file->GetChunkHeader();
    if (chunk.length < QanZFileFormat::kChunkHeaderSize + uint32_t{kSettingsBytes})
        return -1;
    uint8_t stream[kSettingsBytes];
    if (file->ReadData(stream, sizeof stream) != 0)
        return -1;
    const bool big = file->IsBigEndian();
    const auto mode = static_cast<int32_t>(ReadWord(stream, big));
    const auto mask = static_cast<int32_t>(ReadWord(stream + 4, big));
    // Stream order of the six base tables: 0, 3, 1, 4, 2, 5.
    const uint8_t* tables[6];
    for (int32_t c = 0; c < 3; ++c) {
        tables[c] = stream + 8 + 512 * c;
        tables[c + 3] = stream + 8 + 512 * c + 256;
    }
    if (!SetTables(mode, tables, stream + 8 + 6 * 256, stream + 8 + 7 * 256))
        return -1;
    m_ChannelMask = mask;
    return 0;
}

int16_t QanZTccbAccess::Write(QanZFileFormat* file) const
{
    if (!file)
        return -1;
    uint8_t stream[kSettingsBytes];
    std::memset(stream, 255, sizeof stream);
    const bool big = file->IsBigEndian();
    WriteWord(stream, static_cast<uint32_t>(QanZLookUpTableSet::GetMode()), big);
    WriteWord(stream + 4, static_cast<uint32_t>(m_ChannelMask), big);
    auto* self = const_cast<QanZTccbAccess*>(this);
    for (int32_t c = 0; c < 3; ++c) {
        const QanZLookUpTable* side = self->GetSideTable(c);
        const QanZLookUpTable* rows = self->GetRowOpacityTable(c);
        if (side->GetSize() == kSmall)
            std::memcpy(stream + 8 + 512 * c, side->GetData(), kSmall);
        if (rows->GetSize() == kSmall)
            std::memcpy(stream + 8 + 512 * c + 256, rows->GetData(), kSmall);
    }
    if (m_ExtraA.GetSize() == kSmall)
        std::memcpy(stream + 8 + 6 * 256, m_ExtraA.GetData(), kSmall);
    if (m_ExtraB.GetSize() == kSmall)
        std::memcpy(stream + 8 + 7 * 256, m_ExtraB.GetData(), kSmall);
    return file->WriteChunkData(stream, sizeof stream);
}

QanZTccbAccess* QanZTccbAccess::Clone() const
{
    auto* copy = new (std::nothrow) QanZTccbAccess();
    if (!copy)
        return nullptr;
    copy->Assign(*this);
    auto* self = const_cast<QanZTccbAccess*>(this);
    for (int32_t c = 0; c < 3; ++c) {
        copy->GetSideTable(c)->CopyFrom(*self->GetSideTable(c));
        copy->GetRowOpacityTable(c)->CopyFrom(*self->GetRowOpacityTable(c));
    }
    copy->m_AlphaTable.CopyFrom(m_AlphaTable);
    copy->m_ExtraA.CopyFrom(m_ExtraA);
    copy->m_ExtraB.CopyFrom(m_ExtraB);
    copy->m_ChannelMask = m_ChannelMask;
    return copy;
}

uint32_t QanZTccbAccess::BlendPixelTable(uint32_t source, uint32_t destination, uint32_t weight) const
{
    const int32_t mode = QanZLookUpTableSet::GetMode();
    if (mode & kModeOff)
        return destination;
    weight &= static_cast<uint32_t>(m_ChannelMask);
    auto* self = const_cast<QanZTccbAccess*>(this);
    const QanZLookUpTable* levels = self->GetTable(3);
    const int32_t style = mode & kStyleMask;
    uint32_t out = 0;
    for (int32_t k = 0; k < 4; ++k) {
        const QanZLookUpTable* table = k < 3 ? self->GetTable(k) : &m_AlphaTable;
        const uint64_t s = Byte(source, k), d = Byte(destination, k);
        uint64_t v = d;
        if (table->GetSize() >= static_cast<uint32_t>(kTableBytes)) {
            const uint8_t* row = table->GetData() + d * 256;
            const uint64_t alpha = LevelWeight(levels, Byte(weight, k));
            switch (style) {
            case 0x1000:
                v = (alpha * row[s] + (kFull - alpha) * d) >> 23;
                break;
            case 0x2000:
                v = row[std::min<uint64_t>((alpha * s) >> 23, 255)];
                break;
            case 0x3000:
                v = row[std::min<uint64_t>((alpha * (255 - s)) >> 23, 255)];
                break;
            case 0x4000:
                v = row[std::min<uint64_t>(s + (((kFull - alpha) * (255 - s)) >> 23), 255)];
                break;
            default:
                break;
            }
        }
        out |= static_cast<uint32_t>(std::min<uint64_t>(v, 255)) << (8 * k);
    }
    return out;
}

uint32_t QanZTccbAccess::BlendPixelOver(uint32_t source, uint32_t destination, uint32_t weight) const
{
    if (QanZLookUpTableSet::GetMode() & kModeOff)
        return destination;
    weight &= static_cast<uint32_t>(m_ChannelMask);
    const QanZLookUpTable* levels = const_cast<QanZTccbAccess*>(this)->GetTable(3);
    const uint64_t a = (LevelWeight(levels, Byte(source, 3)) * uint64_t{255}) >> 23;
    const uint64_t e = Byte(weight, 3) * a;
    const uint64_t g = std::min<uint64_t>(255, e / 255);
    if (g == 0)
        return destination;
    const uint64_t d3 = Byte(destination, 3);
    // Combined alpha in 1/65025, from the same effective source alpha g as the
    // channel weights: with the untruncated product the weights would not sum
    // to it, and a colour blended over itself would darken.
    const uint64_t combined = 255 * g + 255 * d3 - g * d3;
    if (combined == 0)
        return destination;
    uint32_t out = 0;
    for (int32_t k = 0; k < 3; ++k) {
        const uint64_t ak = Byte(weight, k) * g;
        const uint64_t bk = std::min<uint64_t>((255 - ak / 255) * d3, 65535);
        const uint64_t v = (ak * Byte(source, k) + bk * Byte(destination, k)) / combined;
        out |= static_cast<uint32_t>(std::min<uint64_t>(v, 255)) << (8 * k);
    }
    const uint8_t alpha = QanZLerp8(static_cast<uint8_t>(Byte(source, 3)), static_cast<uint8_t>(d3),
                                    static_cast<uint8_t>(g));
    return out | (uint32_t{alpha} << 24);
}

template <class Pixel>
bool QanZTccbAccess::PatternRun(const uint32_t* pattern, int64_t startAndLength, uint32_t* destination,
                                const uint32_t* weights, int32_t n, Pixel pixel)
{
    const auto m = static_cast<int32_t>(static_cast<uint64_t>(startAndLength) >> 32);
    auto j = static_cast<int32_t>(static_cast<uint32_t>(startAndLength));
    if (m < 1 || n < 1 || !pattern || !destination)
        return false;
    // Any start lands inside the pattern.
    j %= m;
    if (j < 0)
        j += m;
    for (int32_t i = 0; i < n; ++i) {
        destination[i] = pixel(pattern[j], destination[i], weights ? weights[i] : 0xFFFFFFFFu);
        if (++j == m)
            j = 0;
    }
    return true;
}

bool QanZTccbAccess::BlendPatternTable(const uint32_t* pattern, int64_t startAndLength, uint32_t* destination,
                                       const uint32_t* weights, int32_t n)
{
    return PatternRun(pattern, startAndLength, destination, weights, n,
                      [this](uint32_t s, uint32_t d, uint32_t w) { return BlendPixelTable(s, d, w); });
}

bool QanZTccbAccess::BlendPatternOver(const uint32_t* pattern, int64_t startAndLength, uint32_t* destination,
                                      const uint32_t* weights, int32_t n)
{
    if (!weights)
        return BlendPatternTable(pattern, startAndLength, destination, nullptr, n);
    return PatternRun(pattern, startAndLength, destination, weights, n,
                      [this](uint32_t s, uint32_t d, uint32_t w) { return BlendPixelOver(s, d, w); });
}

bool QanZTccbAccess::BlendColorTable(uint32_t color, uint32_t* destination, const uint32_t* weights, int32_t n)
{
    if (n < 1 || !destination)
        return false;
    for (int32_t i = 0; i < n; ++i)
        destination[i] = BlendPixelTable(color, destination[i], weights ? weights[i] : 0xFFFFFFFFu);
    return true;
}

bool QanZTccbAccess::BlendColorOver(uint32_t color, uint32_t* destination, const uint32_t* weights, int32_t n)
{
    if (!weights)
        return BlendColorTable(color, destination, nullptr, n);
    if (n < 1 || !destination)
        return false;
    for (int32_t i = 0; i < n; ++i)
        destination[i] = BlendPixelOver(color, destination[i], weights[i]);
    return true;
}

bool QanZTccbAccess::BlendRunTable(const uint32_t* source, uint32_t* destination, const uint32_t* weights, int32_t n)
{
    if (n < 1 || !source || !destination)
        return false;
    if (!weights && IsAllChannels()) {
        std::memmove(destination, source, static_cast<size_t>(n) * sizeof(uint32_t));
        return false;
    }
    for (int32_t i = 0; i < n; ++i)
        destination[i] = BlendPixelTable(source[i], destination[i], weights ? weights[i] : 0xFFFFFFFFu);
    return false;
}

bool QanZTccbAccess::BlendRunOver(const uint32_t* source, uint32_t* destination, const uint32_t* weights, int32_t n)
{
    if (!weights || n < 1 || !source || !destination) {
        BlendRunTable(source, destination, nullptr, n);
        return false;
    }
    for (int32_t i = 0; i < n; ++i)
        destination[i] = BlendPixelOver(source[i], destination[i], weights[i]);
    return true;
}

void QanZTccbAccess::SetChannelMask(int32_t mask)
{
    m_ChannelMask = mask;
}

int32_t QanZTccbAccess::GetChannelMask() const
{
    return m_ChannelMask;
}

bool QanZTccbAccess::IsAllChannels() const
{
    return m_ChannelMask == -1;
}

bool QanZTccbAccess::IsNoChannel() const
{
    return m_ChannelMask == 0;
}

void QanZTccbAccess::BlendRow(const uint32_t* source, uint32_t* destination, const uint32_t* weights, int32_t n)
{
    if (weights) {
        BlendRunTable(source, destination, weights, n);
        return;
    }
    const auto mask = static_cast<uint32_t>(m_ChannelMask);
    for (int32_t i = 0; i < n; ++i)
        destination[i] = (mask & source[i]) | (~mask & destination[i]);
}

int16_t QanZTccbAccess::BlendRect(QanZTccb* tccb, const QanZRect& area, const QanZRect& sourceRect,
                                  const uint32_t* source, int32_t sourceStride, const QanZRect& weightRect,
                                  const uint32_t* weights, int32_t weightStride)
{
    if (!tccb || !source)
        return -1;
    if (!SameSize(area, sourceRect) || (weights && !SameSize(area, weightRect)))
        return kErrTccbRectSize;
    if (!InsideBuffer(sourceRect, sourceStride) || (weights && !InsideBuffer(weightRect, weightStride)))
        return kErrArgRange;
    if (tccb->GetPixelSize() != 4)
        return kErrTccbPixelSize;
    if (area.IsEmpty())
        return 0;
    if (!weights && IsAllChannels()) {
        const int16_t code = tccb->WriteRect(area, sourceRect, source, sourceStride, sourceRect.bottom);
        if (code != 0)
            return code;
        tccb->ExtendImageRect(area);
        return 0;
    }
    const int32_t bw = tccb->GetBlockWidth(), bh = tccb->GetBlockHeight();
    const QanZRect blocks = tccb->GetBlockRect(area);
    for (int32_t row = blocks.top; row < blocks.bottom; ++row)
        for (int32_t column = blocks.left; column < blocks.right; ++column) {
            const int64_t bl = static_cast<int64_t>(column) * bw, bt = static_cast<int64_t>(row) * bh;
            const int64_t left = std::max<int64_t>(bl, area.left), right = std::min<int64_t>(bl + bw, area.right);
            const int64_t top = std::max<int64_t>(bt, area.top), bottom = std::min<int64_t>(bt + bh, area.bottom);
            if (left >= right || top >= bottom)
                continue;
            QanZTccbPixelBlock record;
            const int16_t locked = tccb->LockBlock(&record, column, row, false);
            if (locked != 0)
                return locked;
            auto* pixels = reinterpret_cast<uint32_t*>(record.m_pData);
            for (int64_t y = top; y < bottom; ++y) {
                const int64_t sy = sourceRect.top + (y - area.top), sx = sourceRect.left + (left - area.left);
                const uint32_t* w = nullptr;
                if (weights)
                    w = weights + (weightRect.top + (y - area.top)) * static_cast<int64_t>(weightStride) +
                        weightRect.left + (left - area.left);
                BlendRow(source + sy * sourceStride + sx, pixels + (y - bt) * bw + (left - bl), w,
                         static_cast<int32_t>(right - left));
            }
            tccb->UnlockBlock(&record, true);
        }
    tccb->ExtendImageRect(area);
    return 0;
}

int16_t QanZTccbAccess::BlendRectBuffer(const uint32_t* source, int32_t sourceStride, const QanZRect& sourceRect,
                                        const uint32_t* weights, int32_t weightStride, int32_t weightX,
                                        int32_t weightY, uint32_t* destination, int32_t destinationStride,
                                        int32_t destX, int32_t destY)
{
    if (!source || !destination)
        return -1;
    const int64_t w = static_cast<int64_t>(sourceRect.right) - sourceRect.left;
    if (!InsideBuffer(sourceRect, sourceStride) || destX < 0 || destY < 0 || destX + w > destinationStride ||
        (weights && (weightX < 0 || weightY < 0 || weightX + w > weightStride)))
        return kErrArgRange;
    for (int32_t y = sourceRect.top; y < sourceRect.bottom; ++y) {
        const int64_t r = y - sourceRect.top;
        const uint32_t* wr =
            weights ? weights + (weightY + r) * static_cast<int64_t>(weightStride) + weightX : nullptr;
        BlendRow(source + static_cast<int64_t>(y) * sourceStride + sourceRect.left,
                 destination + (destY + r) * static_cast<int64_t>(destinationStride) + destX, wr,
                 static_cast<int32_t>(w));
    }
    return 0;
}

uint32_t QanZTccbAccess::BlendWeighted(uint32_t s, uint32_t d, uint32_t c, uint32_t mask)
{
    const uint32_t e = Byte(c, 3);
    uint32_t out = d;
    if (mask >= 0x1000000u) {
        const uint32_t a = (Byte(d, 3) * (255 - e) + Byte(s, 3) * e) / 255;
        out = (out & 0x00FFFFFFu) | (a << 24);
    }
    for (int32_t k = 0; k < 3; ++k) {
        if (Byte(mask, k) == 0)
            continue;
        const uint32_t w = e * Byte(c, k) / 255;
        const uint32_t v = ((255 - w) * Byte(d, k) + w * Byte(s, k)) / 255;
        out = (out & ~(0xFFu << (8 * k))) | (v << (8 * k));
    }
    return out;
}

bool QanZTccbAccess::BlendWeightedRun(const uint32_t* s, uint32_t* d, const uint32_t* c, int32_t n, uint32_t mask)
{
    if (n < 1 || !s || !d || !c)
        return false;
    for (int32_t i = 0; i < n; ++i)
        d[i] = BlendWeighted(s[i], d[i], c[i], mask);
    return true;
}

bool QanZTccbAccess::HasEffect(uint32_t c, uint32_t mask)
{
    const uint32_t e = Byte(c, 3);
    if (e == 0)
        return false;
    if (mask >= 0x1000000u)
        return true;
    for (int32_t k = 0; k < 3; ++k)
        if (Byte(mask, k) != 0 && e * Byte(c, k) > 254)
            return true;
    return false;
}

bool QanZTccbAccess::AllHaveEffect(const uint32_t* c, int32_t n, uint32_t mask)
{
    for (int32_t i = 0; i < n; ++i)
        if (!HasEffect(c[i], mask))
            return false;
    return true;
}
