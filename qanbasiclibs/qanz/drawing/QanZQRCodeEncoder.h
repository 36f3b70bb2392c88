#pragma once
// QR Code (Model 2, versions 1 to 40, levels L, M, Q, H) of one segment in a
// mode the caller fixes (numeric, alphanumeric, byte or Shift-JIS kanji), drawn
// into a 32-bit image with a quiet zone of four modules; and the parameters and
// text as a record inside a chunked file. The symbol tables (sizes, block
// structure, alignment positions, BCH words, generator polynomials) are
// computed from the standard's rules; only the error-correction block counts and
// lengths are typed in.
#include <cstdint>

class QanZFileFormat;
class QanZString;
class QanZTccb;

class QanZQRCodeEncoder {
public:
    static constexpr int32_t kMaxText = 7089;
    static constexpr int32_t kMaxDataCodewords = 2956;
    static constexpr int32_t kMaxEccCodewords = 2430;
    static constexpr int32_t kMaxCodewords = 3706;
    static constexpr int32_t kMaxModules = 177;
    // Pixels per module side: a version-40 symbol stays below 12,000 pixels a side.
    static constexpr int32_t kMaxModuleSize = 64;
    static constexpr int32_t kModeNumeric = 0;
    static constexpr int32_t kModeAlphanumeric = 1;
    static constexpr int32_t kModeByte = 2;
    static constexpr int32_t kModeKanji = 3;

    // One version's geometry and, per level, its block structure.
    struct Level {
        int32_t m_DataCodewords;
        int32_t m_Capacity[4];
        int32_t m_EccPerBlock;
        // Group 1 blocks of m_ShortData data codewords, group 2 (may be 0) of one more.
        int32_t m_Blocks[2];
        int32_t m_BlockData[2];
    };
    struct Version {
        int32_t m_Modules;
        int32_t m_Codewords;
        int32_t m_RemainderBits;
        int32_t m_CountBits[4];
        Level m_Levels[4];
        int32_t m_AlignCount;
        int32_t m_Align[7];
    };
    // Version 1..40; null outside.
    static const Version* GetVersion(int32_t version);

    void Init();
    // 0 when every value was taken; -1 otherwise (valid values before a bad
    // module size are stored; mode and level outside 0..3 are kept).
    int16_t SetParam(int32_t version, int32_t mode, int32_t level, int32_t mask, int32_t moduleSize);
    int16_t GetParam(int32_t* version, int32_t* mode, int32_t* level, int32_t* mask, int32_t* moduleSize) const;
    int16_t GetText(QanZString* text) const;
    // Exactly two LF bytes: the three lines without one trailing CR each.
    int16_t GetTextLines(QanZString* line1, QanZString* line2, QanZString* line3) const;
    int16_t SetText(const QanZString& text, bool chooseVersion);
    int16_t SetTextLines(const QanZString& line1, const QanZString& line2, const QanZString& line3,
                         bool chooseVersion);
    // Byte mode at level L only: the smallest version up to 22 that holds length;
    // -1 otherwise.
    static int32_t ChooseVersion(int32_t length, int32_t mode, int32_t level);
    int16_t CopyFrom(const QanZQRCodeEncoder& other);

    int16_t CopyTextToBuffer(uint8_t* buffer, int32_t size, int32_t* length) const;
    static int32_t ChooseVersionForBuffer(const uint8_t* bytes, int32_t length, int32_t mode, int32_t level);
    int16_t SetTextFromBuffer(const uint8_t* bytes, int32_t length, bool chooseVersion);

    // Encodes and draws into the 32-bit image (0, 0)-(S, S), S = (M + 8) x module
    // size: -1 without an image or text, for text outside the mode's set, or when
    // the rows cannot be written.
    int16_t EncodeToBitmap(QanZTccb* bitmap);
    // The symbol's modules after encoding: dark or not, row first.
    bool IsDark(int32_t row, int32_t column) const;
    int32_t GetModules() const;

    int16_t Write(QanZFileFormat* file) const;
    int16_t Read(QanZFileFormat* file);

    // Steps of the encoding, in order.
    int16_t EncodeData();
    void PutBits(uint32_t value, int32_t count);
    int32_t GetRemainingDataBits() const;
    void MakeErrorCorrection();
    void InterleaveCodewords();
    void PlaceFunctionPatterns();
    void PlaceCodewords();
    void NextModule();
    void ApplyMask(int32_t mask);
    int32_t SelectMask();
    int32_t CountPenalty() const;
    void PlaceFormatAndVersion();
    int16_t RenderToBitmap(QanZTccb* bitmap);

    uint8_t m_Text[kMaxText];
    uint8_t m_DataCodewords[kMaxDataCodewords];
    uint8_t m_EccCodewords[kMaxEccCodewords];
    uint8_t m_FinalCodewords[kMaxCodewords];
    uint8_t m_Matrix[kMaxModules][kMaxModules];
    int16_t m_Version = 1;
    int16_t m_Mode = 0;
    int16_t m_Level = 0;
    int16_t m_Mask = -1;
    int16_t m_ModuleSize = 1;
    int32_t m_TextLength = 0;
    int16_t m_BitByte = 0;
    int16_t m_BitPosition = 7;
    int16_t m_CursorColumn = 0;
    int16_t m_CursorRow = 0;
    int16_t m_ColumnStep = -1;
    int16_t m_RowStep = -1;

private:
    void SetFunction(int32_t row, int32_t column, bool dark);
    bool StoreText(const uint8_t* bytes, int32_t length, bool chooseVersion);
};
