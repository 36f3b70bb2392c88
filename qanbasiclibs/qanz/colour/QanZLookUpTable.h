#pragma once
// Byte tables through which drawing surfaces, display layers and image-container
// accessors combine an upper image (the source) with a lower one (the
// destination). QanZLookUpTable is one byte array that owns its memory or
// borrows another table's bytes; QanZLookUpTableSet is the compositing state of
// one layer: a mode word, three 256 x 256 blend tables indexed by destination
// value x 256 + source value, an alpha-weight table in 2^23 fixed point
// (full weight 8388735 = 255 x 32897), per-channel row-opacity tables, a map
// table, warning thresholds and colours, a rectangle and the skin-tone curves.
//
// Pixels are 32-bit: channel bytes 0, 1, 2 (each blended through main table 0,
// 1 or 2) and byte 3, the alpha or attribute byte.
#include <cstdint>

class QanZFileFormat;

class QanZLookUpTable {
public:
    QanZLookUpTable() = default;
    QanZLookUpTable(const QanZLookUpTable&) = delete;
    QanZLookUpTable& operator=(const QanZLookUpTable&) = delete;
    virtual ~QanZLookUpTable();

    // Frees the owned block; the table becomes empty.
    void Free();
    // A new owned block of size bytes (contents undefined); false for size 0 or
    // lacking memory, the table then empty.
    bool Allocate(uint32_t size);
    // True at once when the table owns a block of exactly that size.
    bool Reserve(uint32_t size);
    // Uses bytes it does not own; false for null bytes or size 0.
    bool AttachExternal(uint8_t* bytes, uint32_t size);
    // Uses the other table's bytes without owning them; false when it is empty.
    bool ShareFrom(const QanZLookUpTable& other);
    // An owned copy of the other's bytes, or empty when it has none.
    void CopyFrom(const QanZLookUpTable& other);
    // False when this table has no data; true for equal sizes and bytes.
    bool IsEqual(const QanZLookUpTable& other) const;
    bool IsDifferent(const QanZLookUpTable& other) const { return !IsEqual(other); }
    uint8_t* GetData() const { return m_Data; }
    uint32_t GetSize() const { return m_Size; }
    bool IsEmpty() const { return !m_Data || m_Size == 0; }
    bool IsOwner() const { return m_Owned != nullptr; }

private:
    uint8_t* m_Owned = nullptr;
    uint8_t* m_Data = nullptr;
    uint32_t m_Size = 0;
};

// Level curve of the skin-tone display: a power curve of exponent
// exponentLevel / 50 + 1 below the knee (knee + offset) and its mirror above,
// shifted by offset, every value clamped to 0..255.
void QanZMakeLevelCurve(int32_t values[256], int32_t knee, int32_t exponentLevel, int32_t offset);

class QanZLookUpTableSet {
public:
    // Mode word: bits 0-7 the blend function, bit 11 the skin-tone display, bits
    // 12-15 the composition family, bit 16 the rectangle of the mask families.
    static constexpr int32_t kModeSkinTone = 0x800;
    static constexpr int32_t kModeRectangle = 0x10000;
    static constexpr int32_t kFamilyMask = 0xF000;
    static constexpr int32_t kModeNone = 0x1000;
    static constexpr int32_t kModeOver1 = 4097;
    static constexpr int32_t kModeOver2 = 4098;
    static constexpr int32_t kFullWeight = 8388735;
    static constexpr int32_t kLevelUnset = static_cast<int32_t>(0x80000000u);
    static constexpr int32_t kTableBytes = 65536;
    // Bytes of the stream layout read by Read: mode word and six 256-byte tables.
    static constexpr int32_t kStreamBytes = 1540;

    // One mask colour record: three colour bytes and a flag.
    struct MaskColor {
        uint8_t Color[3];
        uint8_t Flag;
    };

    QanZLookUpTableSet();
    QanZLookUpTableSet(const QanZLookUpTableSet&) = delete;
    ~QanZLookUpTableSet();

    // --- Building --------------------------------------------------------------
    // Stores the mode and builds table 0 (tables 1 and 2 share it) at full row
    // opacity; 0x1000 alone builds nothing. Sets the opacity 255 when the
    // alpha-weight table is empty, and the level 0. True.
    bool SetMode(int32_t mode);
    // Stores the mode and builds one blend table per channel through its
    // row-opacity table (each array of 256 bytes, or null); equal tables are
    // shared. False for a skin-tone mode.
    bool SetModeTables(int32_t mode, const uint8_t* const side[3], const uint8_t* const rowOpacity[3]);
    // Stores the mode word only. True.
    bool SetModeValue(int32_t mode);
    // Alpha weight i = floor(i o / 255) x 32897. True.
    bool SetOpacity(uint8_t opacity);
    // Kind 0: SetOpacity(value); kind 1: weight value x 32897 above the threshold,
    // 0 up to it; other kinds change no entry. True.
    bool SetOpacityTable(int32_t kind, uint8_t threshold, uint8_t value);
    // Table 3 becomes a copy of the given 1024-byte table; false for null.
    bool SetAlphaWeights(const QanZLookUpTable* table);
    // Main table index becomes a copy; false for an index above 3 or null.
    bool SetTable(int32_t index, const QanZLookUpTable* table);
    QanZLookUpTable* GetTable(int32_t index);
    QanZLookUpTable* GetSideTable(int32_t index);
    QanZLookUpTable* GetRowOpacityTable(int32_t index);
    bool FreeMainTables();
    // Stores the level and rebuilds both curves when it changed. Returns 0.
    int32_t SetLevel(int32_t level);
    // The level; unset reads 0.
    int32_t GetLevel() const;
    const int32_t* GetSaturationCurve() const { return m_SaturationCurve; }
    const int32_t* GetValueCurve() const { return m_ValueCurve; }
    // The record of the first mask class in use (second class checked first:
    // high thresholds, then the low threshold, then the third switch); without
    // one only the flag is written, as 0.
    void GetMaskColor(uint8_t color[3], uint8_t* flag) const;
    bool IsMaskMode() const;
    bool IsOverMode() const;
    int32_t GetMode() const { return m_Mode; }
    // The stream layout (mode word, then side and row-opacity tables of channels
    // 0, 1, 2) from the open chunk; byte-swapped for a big-endian file. -1, the
    // set unchanged, for a short read or a skin-tone mode.
    int16_t Read(QanZFileFormat* file);
    // The same layout into the open chunk (empty tables as 256 bytes of 255).
    int16_t Write(QanZFileFormat* file) const;
    // The other's mode, main tables (sharing as the other shares), level,
    // curves, thresholds, colours, switches, rectangle, map table and mask
    // colours. The side and row-opacity tables stay as SetMode leaves them.
    QanZLookUpTableSet& Assign(const QanZLookUpTableSet& other);
    QanZLookUpTableSet& operator=(const QanZLookUpTableSet& other) { return Assign(other); }

    // entry[d 256 + s] = (f(d, s) o + (255 - o) d) / 255 with o the row opacity
    // (255 without a table) and f the mode's blend function; nothing for a
    // skin-tone mode.
    static void BuildBlendTable(uint8_t* table, int32_t mode, const uint8_t* rowOpacity);
    // The blend function of bits 0-7, clamped to 0..255.
    static int32_t BlendFunction(int32_t function, int32_t d, int32_t s);

    // --- Application -------------------------------------------------------------
    // out = destination combined with source (never the rectangle). Returns out.
    uint32_t* BlendPixel(uint32_t* out, uint32_t source, uint32_t destination) const;
    // x, y: column of the first pixel and row of the line, for the rectangle.
    // False for null lines, an unknown family or a missing table.
    bool BlendLine(const uint32_t* source, uint32_t* destination, int32_t count, int32_t x, int32_t y) const;
    // Destination pixel i from source pixel floor(numerator (start + i) /
    // denominator); only the mask families write. False otherwise, or for a
    // denominator below 1.
    bool BlendLineScaled(const uint32_t* source, uint32_t* destination, int32_t count, int32_t numerator,
                         int32_t denominator, int32_t start, int32_t x, int32_t y) const;
    // Over-compositing of modes 4097 and 4098; other modes go to BlendLine.
    bool CompositeLine(const uint32_t* source, uint32_t* destination, int32_t count) const;

    // --- State the owner sets directly -----------------------------------------------
    // Map of source channel values outside the rectangle (256 bytes; identity
    // when empty).
    QanZLookUpTable m_MapTable;
    uint8_t m_HighThreshold[3];
    uint8_t m_HighlightColor[4];
    uint8_t m_ShadowColor[4];
    // Also switches the first mask class of family 0x8000.
    uint8_t m_LowThreshold = 0;
    uint8_t m_bMaskClass3 = 0;
    uint8_t m_bMaskA000 = 0;
    bool m_bHighlightWarning = true;
    bool m_bShadowWarning = true;
    bool m_bHighlightAnyChannel = true;
    bool m_bShadowAnyChannel = true;
    bool m_bBandWarning = false;
    uint8_t m_BandLower[3];
    uint8_t m_BandUpper[3];
    uint8_t m_BandColor[4];
    // Columns left .. right - 1 and rows top .. bottom - 1; empty unless right >
    // left and bottom > top.
    int32_t m_RectLeft = 0;
    int32_t m_RectTop = 0;
    int32_t m_RectRight = 0;
    int32_t m_RectBottom = 0;
    MaskColor m_MaskColors[3];

private:
    void ShareEqualTables();
    bool HighThresholdsSet() const;
    bool RectangleApplies() const;
    uint32_t Weight(uint32_t pixel) const;
    bool HasBlendTables() const;
    // Families 0x1000 to 0x7000 on one pixel; lineForm picks the dissolve rule.
    void BlendChannels(uint8_t* d, const uint8_t* s, bool lineForm) const;
    void SkinTonePixel(uint8_t* d) const;
    // The rectangle rule on one pixel at column column, inside row or not.
    void RectanglePixel(uint32_t source, uint32_t* destination, int32_t column, bool rowInside) const;

    QanZLookUpTable m_Tables[4];
    QanZLookUpTable m_SideTables[3];
    QanZLookUpTable m_RowOpacityTables[3];
    int32_t m_Mode = 0;
    int32_t m_Level = kLevelUnset;
    int32_t m_SaturationCurve[256];
    int32_t m_ValueCurve[256];
};
