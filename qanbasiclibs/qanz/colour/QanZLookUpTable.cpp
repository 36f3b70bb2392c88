#include "qanbasiclibs/qanz/colour/QanZLookUpTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "qanbasiclibs/qanz/formats/QanZFileFormat.h"

namespace {

constexpr uint32_t kWeightUnit = 32897; // 2^23 / 255, rounded up
constexpr uint32_t kSmallTable = 256;
constexpr uint32_t kAlphaTableBytes = 1024;

int32_t Clamp255(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, 0, 255));
}

bool IsAll255(const uint8_t* bytes)
{
    for (uint32_t i = 0; i < kSmallTable; ++i) {
        if (bytes[i] != 255)
            return false;
    }
    return true;
}

// A given 256-byte table, or empty when it is null or all 255 (full opacity).
void StoreSmallTable(QanZLookUpTable& table, const uint8_t* bytes)
{
    if (!bytes || IsAll255(bytes)) {
        table.Free();
        return;
    }
    if (table.Reserve(kSmallTable))
        std::memcpy(table.GetData(), bytes, kSmallTable);
}

// A later table that owns its bytes and equals an earlier one borrows them.
void ShareEqual(QanZLookUpTable* tables, int32_t count)
{
    for (int32_t i = 1; i < count; ++i) {
        if (!tables[i].IsOwner())
            continue;
        for (int32_t j = 0; j < i; ++j) {
            if (!tables[j].IsEmpty() && tables[i].IsEqual(tables[j])) {
                tables[i].ShareFrom(tables[j]);
                break;
            }
        }
    }
}

void WriteWeight(uint8_t* table, int32_t index, uint32_t weight)
{
    std::memcpy(table + 4 * index, &weight, 4);
}

} // namespace

// --- QanZLookUpTable ------------------------------------------------------------------

QanZLookUpTable::~QanZLookUpTable()
{
    Free();
}

void QanZLookUpTable::Free()
{
    delete[] m_Owned;
    m_Owned = nullptr;
    m_Data = nullptr;
    m_Size = 0;
}

bool QanZLookUpTable::Allocate(uint32_t size)
{
    Free();
    if (size == 0)
        return false;
    m_Owned = new (std::nothrow) uint8_t[size];
    if (!m_Owned)
        return false;
    m_Data = m_Owned;
    m_Size = size;
    return true;
}

bool QanZLookUpTable::Reserve(uint32_t size)
{
    if (m_Owned && m_Data == m_Owned && m_Size == size && size != 0)
        return true;
    if (size == 0)
        return false;
    return Allocate(size);
}

bool QanZLookUpTable::AttachExternal(uint8_t* bytes, uint32_t size)
{
    if (!bytes || size == 0)
        return false;
    Free();
    m_Data = bytes;
    m_Size = size;
    return true;
}

bool QanZLookUpTable::ShareFrom(const QanZLookUpTable& other)
{
    if (other.IsEmpty())
        return false;
    if (&other == this)
        return true;
    uint8_t* data = other.m_Data;
    const uint32_t size = other.m_Size;
    Free();
    m_Data = data;
    m_Size = size;
    return true;
}

void QanZLookUpTable::CopyFrom(const QanZLookUpTable& other)
{
    if (&other == this)
        return;
    if (other.IsEmpty()) {
        Free();
        return;
    }
    // The other may borrow this table's block: copy before freeing it.
    if (other.m_Data == m_Data) {
        auto* block = new (std::nothrow) uint8_t[other.m_Size];
        if (!block) {
            Free();
            return;
        }
        std::memcpy(block, other.m_Data, other.m_Size);
        const uint32_t size = other.m_Size;
        Free();
        m_Owned = m_Data = block;
        m_Size = size;
        return;
    }
    if (Reserve(other.m_Size))
        std::memcpy(m_Data, other.m_Data, other.m_Size);
}

bool QanZLookUpTable::IsEqual(const QanZLookUpTable& other) const
{
    if (IsEmpty())
        return false;
    return !other.IsEmpty() && other.m_Size == m_Size &&
           (other.m_Data == m_Data || std::memcmp(other.m_Data, m_Data, m_Size) == 0);
}

// --- Level curves ---------------------------------------------------------------------

void QanZMakeLevelCurve(int32_t values[256], int32_t knee, int32_t exponentLevel, int32_t offset)
{
    const int32_t n = std::clamp(knee + offset, 0, 255);
    const double e = exponentLevel / 50.0 + 1.0;
    for (int32_t i = 0; i < n; ++i)
        values[i] = Clamp255(offset + static_cast<int64_t>(std::pow(static_cast<double>(i) / n, e) * n));
    const int32_t upper = 255 - n;
    for (int32_t j = 255; j > n; --j) {
        const int32_t k = 255 - j;
        values[j] =
            Clamp255(offset - static_cast<int64_t>(std::pow(static_cast<double>(k) / upper, e) * upper) + 255);
    }
    values[n] = Clamp255(offset + n);
}

// --- QanZLookUpTableSet: building -------------------------------------------------------

QanZLookUpTableSet::QanZLookUpTableSet()
    : m_HighThreshold{255, 255, 255}, m_HighlightColor{255, 255, 255, 255}, m_ShadowColor{255, 255, 255, 255},
      m_BandLower{255, 255, 255}, m_BandUpper{255, 255, 255}, m_BandColor{255, 255, 255, 255}, m_MaskColors{},
      m_SaturationCurve{}, m_ValueCurve{}
{
}

QanZLookUpTableSet::~QanZLookUpTableSet() = default;

int32_t QanZLookUpTableSet::BlendFunction(int32_t function, int32_t d, int32_t s)
{
    int64_t f;
    switch (function) {
    case 3:
        f = s * d / 255;
        break;
    case 4:
        f = 255 - (255 - s) * (255 - d) / 255;
        break;
    case 5:
        f = d < 128 ? s * d / 127 : s + (d - 128) * (255 - s) / 127;
        break;
    case 6: {
        const double e = s > 128 ? std::exp2((128.0 - s) / 127.0) : std::exp2((128.0 - s) / 128.0);
        f = static_cast<int64_t>(255.0 * std::pow(d / 255.0, e));
        break;
    }
    case 7:
        f = s < 128 ? s * d / 127 : s + (d - 128) * (255 - s) / 127;
        break;
    case 8:
        if (s == 255)
            f = d > 0 ? 255 : 0;
        else
            f = d * 255 / (255 - s);
        break;
    case 9:
        if (s == 0)
            f = d == 255 ? 255 : 0;
        else
            f = (d + s - 255) * 255 / s;
        break;
    case 10:
        f = std::min(s, d);
        break;
    case 11:
        f = std::max(s, d);
        break;
    case 12:
        f = s > d ? s - d : d - s;
        break;
    case 13:
        f = d + (255 - 2 * d) * s / 255;
        break;
    case 14:
        f = s + d;
        break;
    case 15:
        f = d > s ? d - s : 0;
        break;
    case 17:
        f = s == 0 ? 255 : d * 255 / s;
        break;
    case 19:
        f = d ^ s;
        break;
    default:
        f = s;
        break;
    }
    return Clamp255(f);
}

void QanZLookUpTableSet::BuildBlendTable(uint8_t* table, int32_t mode, const uint8_t* rowOpacity)
{
    if (!table || (mode & kModeSkinTone))
        return;
    const int32_t function = mode & 0xFF;
    for (int32_t d = 0; d < 256; ++d) {
        const int32_t o = rowOpacity ? rowOpacity[d] : 255;
        uint8_t* row = table + d * 256;
        for (int32_t s = 0; s < 256; ++s)
            row[s] = static_cast<uint8_t>(Clamp255((BlendFunction(function, d, s) * o + (255 - o) * d) / 255));
    }
}

bool QanZLookUpTableSet::SetMode(int32_t mode)
{
    m_Mode = mode;
    if (mode == kModeNone)
        return true;
    // Views are dropped before their source may move, and shared again below.
    for (int32_t c = 1; c < 3; ++c) {
        if (!m_Tables[c].IsOwner())
            m_Tables[c].Free();
        if (!m_SideTables[c].IsOwner())
            m_SideTables[c].Free();
        if (!m_RowOpacityTables[c].IsOwner() && m_RowOpacityTables[c].GetData() == m_SideTables[0].GetData())
            m_RowOpacityTables[c].Free();
    }
    if (m_Tables[0].Reserve(kTableBytes)) {
        m_Tables[1].ShareFrom(m_Tables[0]);
        m_Tables[2].ShareFrom(m_Tables[0]);
    }
    if (m_SideTables[0].Reserve(kSmallTable)) {
        std::memset(m_SideTables[0].GetData(), 255, kSmallTable);
        m_SideTables[1].ShareFrom(m_SideTables[0]);
        m_SideTables[2].ShareFrom(m_SideTables[0]);
        m_RowOpacityTables[1].ShareFrom(m_SideTables[0]);
        m_RowOpacityTables[2].ShareFrom(m_SideTables[0]);
    }
    BuildBlendTable(m_Tables[0].GetData(), mode, nullptr);
    if (m_Tables[3].IsEmpty())
        SetOpacity(255);
    if (m_Level != 0) {
        m_Level = kLevelUnset;
        SetLevel(0);
    }
    return true;
}

bool QanZLookUpTableSet::SetModeTables(int32_t mode, const uint8_t* const side[3], const uint8_t* const rowOpacity[3])
{
    m_Mode = mode;
    if (mode & kModeSkinTone)
        return false;
    for (int32_t c = 0; c < 3; ++c) {
        StoreSmallTable(m_SideTables[c], side ? side[c] : nullptr);
        StoreSmallTable(m_RowOpacityTables[c], rowOpacity ? rowOpacity[c] : nullptr);
    }
    ShareEqual(m_SideTables, 3);
    ShareEqual(m_RowOpacityTables, 3);
    for (int32_t c = 0; c < 3; ++c) {
        // A table that borrows table 0's bytes must get its own before building.
        if (!m_Tables[c].IsOwner())
            m_Tables[c].Free();
        if (m_Tables[c].Reserve(kTableBytes))
            BuildBlendTable(m_Tables[c].GetData(), mode, m_RowOpacityTables[c].GetData());
    }
    ShareEqualTables();
    if (m_Tables[3].IsEmpty())
        SetOpacity(255);
    return true;
}

void QanZLookUpTableSet::ShareEqualTables()
{
    ShareEqual(m_Tables, 3);
}

bool QanZLookUpTableSet::SetModeValue(int32_t mode)
{
    m_Mode = mode;
    return true;
}

bool QanZLookUpTableSet::SetOpacity(uint8_t opacity)
{
    if (m_Tables[3].IsEmpty() && !m_Tables[3].Allocate(kAlphaTableBytes))
        return true;
    for (int32_t i = 0; i < 256; ++i)
        WriteWeight(m_Tables[3].GetData(), i, static_cast<uint32_t>(i * opacity / 255) * kWeightUnit);
    return true;
}

bool QanZLookUpTableSet::SetOpacityTable(int32_t kind, uint8_t threshold, uint8_t value)
{
    if (m_Tables[3].IsEmpty() && !m_Tables[3].Allocate(kAlphaTableBytes))
        return true;
    if (kind == 0)
        return SetOpacity(value);
    if (kind == 1) {
        for (int32_t i = 0; i < 256; ++i)
            WriteWeight(m_Tables[3].GetData(), i, i > threshold ? value * kWeightUnit : 0);
    }
    return true;
}

bool QanZLookUpTableSet::SetAlphaWeights(const QanZLookUpTable* table)
{
    if (!table)
        return false;
    m_Tables[3].CopyFrom(*table);
    return true;
}

bool QanZLookUpTableSet::SetTable(int32_t index, const QanZLookUpTable* table)
{
    if (index < 0 || index > 3 || !table)
        return false;
    // Tables borrowing this one keep pointing at its old block: give them the
    // copy's bytes as well, as sharing is decided again below.
    for (int32_t c = 0; c < 3; ++c) {
        if (c != index && !m_Tables[c].IsOwner() && !m_Tables[c].IsEmpty() &&
            m_Tables[c].GetData() == m_Tables[index].GetData())
            m_Tables[c].CopyFrom(m_Tables[index]);
    }
    m_Tables[index].CopyFrom(*table);
    ShareEqualTables();
    return true;
}

QanZLookUpTable* QanZLookUpTableSet::GetTable(int32_t index)
{
    return index >= 0 && index <= 3 ? &m_Tables[index] : nullptr;
}

QanZLookUpTable* QanZLookUpTableSet::GetSideTable(int32_t index)
{
    return index >= 0 && index <= 2 ? &m_SideTables[index] : nullptr;
}

QanZLookUpTable* QanZLookUpTableSet::GetRowOpacityTable(int32_t index)
{
    return index >= 0 && index <= 2 ? &m_RowOpacityTables[index] : nullptr;
}

bool QanZLookUpTableSet::FreeMainTables()
{
    // Borrowers first, so that no table points at a freed block.
    for (int32_t i = 3; i >= 0; --i)
        m_Tables[i].Free();
    return true;
}

int32_t QanZLookUpTableSet::SetLevel(int32_t level)
{
    if (level == m_Level)
        return 0;
    m_Level = level;
    QanZMakeLevelCurve(m_SaturationCurve, 82, level, level);
    QanZMakeLevelCurve(m_ValueCurve, 160, 0, -level);
    return 0;
}

int32_t QanZLookUpTableSet::GetLevel() const
{
    return m_Level == kLevelUnset ? 0 : m_Level;
}

bool QanZLookUpTableSet::HighThresholdsSet() const
{
    return m_HighThreshold[0] != 255 || m_HighThreshold[1] != 255 || m_HighThreshold[2] != 255;
}

void QanZLookUpTableSet::GetMaskColor(uint8_t color[3], uint8_t* flag) const
{
    const MaskColor* record = nullptr;
    if (HighThresholdsSet())
        record = &m_MaskColors[0];
    else if (m_LowThreshold != 0)
        record = &m_MaskColors[1];
    else if (m_bMaskClass3)
        record = &m_MaskColors[2];
    if (!record) {
        if (flag)
            *flag = 0;
        return;
    }
    if (color)
        std::memcpy(color, record->Color, 3);
    if (flag)
        *flag = record->Flag;
}

bool QanZLookUpTableSet::IsMaskMode() const
{
    const int32_t family = m_Mode & kFamilyMask;
    return !(m_Mode & kModeSkinTone) && (family == 0x8000 || family == 0x9000 || family == 0xA000);
}

bool QanZLookUpTableSet::IsOverMode() const
{
    return m_Mode == kModeOver1 || m_Mode == kModeOver2;
}

int16_t QanZLookUpTableSet::Read(QanZFileFormat* file)
{
    if (!file)
        return -1;
    uint8_t stream[kStreamBytes];
    // The whole layout is read before anything changes, so a short or damaged
    // stream leaves the set as it was.
    if (file->ReadData(stream, sizeof stream) != 0)
        return -1;
    int32_t mode;
    if (file->IsBigEndian())
        mode = static_cast<int32_t>((uint32_t{stream[0]} << 24) | (uint32_t{stream[1]} << 16) |
                                    (uint32_t{stream[2]} << 8) | stream[3]);
    else
        mode = static_cast<int32_t>(uint32_t{stream[0]} | (uint32_t{stream[1]} << 8) |
                                    (uint32_t{stream[2]} << 16) | (uint32_t{stream[3]} << 24));
    if (mode & kModeSkinTone)
        return -1;
    const uint8_t* side[3] = {stream + 4, stream + 516, stream + 1028};
    const uint8_t* rows[3] = {stream + 260, stream + 772, stream + 1284};
    return SetModeTables(mode, side, rows) ? 0 : -1;
}

int16_t QanZLookUpTableSet::Write(QanZFileFormat* file) const
{
    if (!file)
        return -1;
    uint8_t stream[kStreamBytes];
    std::memset(stream, 255, sizeof stream);
    const auto mode = static_cast<uint32_t>(m_Mode);
    for (int32_t k = 0; k < 4; ++k)
        stream[file->IsBigEndian() ? 3 - k : k] = static_cast<uint8_t>(mode >> (8 * k));
    for (int32_t c = 0; c < 3; ++c) {
        if (!m_SideTables[c].IsEmpty())
            std::memcpy(stream + 4 + 512 * c, m_SideTables[c].GetData(), kSmallTable);
        if (!m_RowOpacityTables[c].IsEmpty())
            std::memcpy(stream + 260 + 512 * c, m_RowOpacityTables[c].GetData(), kSmallTable);
    }
    return file->WriteChunkData(stream, sizeof stream);
}

QanZLookUpTableSet& QanZLookUpTableSet::Assign(const QanZLookUpTableSet& other)
{
    if (&other == this)
        return *this;
    SetMode(other.m_Mode);
    m_Tables[0].CopyFrom(other.m_Tables[0]);
    m_Tables[3].CopyFrom(other.m_Tables[3]);
    for (int32_t c = 1; c < 3; ++c) {
        const QanZLookUpTable& theirs = other.m_Tables[c];
        if (!theirs.IsEmpty() && !theirs.IsOwner() && theirs.GetData() == other.m_Tables[0].GetData()) {
            m_Tables[c].ShareFrom(m_Tables[0]);
        } else {
            // Drop a borrowed view first so the copy gets a block of its own.
            if (!m_Tables[c].IsOwner())
                m_Tables[c].Free();
            m_Tables[c].CopyFrom(theirs);
        }
    }
    m_Level = other.m_Level;
    std::memcpy(m_SaturationCurve, other.m_SaturationCurve, sizeof m_SaturationCurve);
    std::memcpy(m_ValueCurve, other.m_ValueCurve, sizeof m_ValueCurve);
    std::memcpy(m_HighThreshold, other.m_HighThreshold, sizeof m_HighThreshold);
    std::memcpy(m_HighlightColor, other.m_HighlightColor, sizeof m_HighlightColor);
    std::memcpy(m_ShadowColor, other.m_ShadowColor, sizeof m_ShadowColor);
    m_LowThreshold = other.m_LowThreshold;
    m_bMaskClass3 = other.m_bMaskClass3;
    m_bMaskA000 = other.m_bMaskA000;
    m_bHighlightWarning = other.m_bHighlightWarning;
    m_bShadowWarning = other.m_bShadowWarning;
    m_bHighlightAnyChannel = other.m_bHighlightAnyChannel;
    m_bShadowAnyChannel = other.m_bShadowAnyChannel;
    m_bBandWarning = other.m_bBandWarning;
    std::memcpy(m_BandLower, other.m_BandLower, sizeof m_BandLower);
    std::memcpy(m_BandUpper, other.m_BandUpper, sizeof m_BandUpper);
    std::memcpy(m_BandColor, other.m_BandColor, sizeof m_BandColor);
    m_RectLeft = other.m_RectLeft;
    m_RectTop = other.m_RectTop;
    m_RectRight = other.m_RectRight;
    m_RectBottom = other.m_RectBottom;
    m_MapTable.CopyFrom(other.m_MapTable);
    std::memcpy(m_MaskColors, other.m_MaskColors, sizeof m_MaskColors);
    return *this;
}
