#pragma once
// Palette quantiser: reduces a 24-bit colour image to at most 256 colours. It
// never touches pixel memory; the caller supplies a reader of pixel (x, y), a
// writer of the chosen index and a progress callback. Colours are quantised in
// a linear-light domain of up to 4096 levels per channel (gamma tables); a
// histogram over an 8 x 8 x 8 colour cube hands palette slots to the cells in
// proportion to a compressed pixel count, the scan grows and merges candidate
// colours inside each cell, and the mapping picks the nearest palette entry,
// optionally with error diffusion tuned for 24-, 16-, 15- or 12-bit displays.
//
// Calling order: construct; optionally SetGamma, SetParam and SetPalette;
// PreScan; SetFunc or SetFunc2; ScanHist; one or more Scan; GetPalette;
// Decolor (or GetNearest per pixel). One object serves one caller at a time.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZTypes.h"

class QanZDecolor {
public:
    // Entry states.
    static constexpr uint8_t DECOLOR_FREE = 0;        // empty slot, filled by Scan
    static constexpr uint8_t DECOLOR_FIXED = 1;       // given by the caller, matched like a scanned colour
    static constexpr uint8_t DECOLOR_EXCLUDED = 2;    // occupied, takes no part in scanning or mapping
    static constexpr uint8_t DECOLOR_SCANNED = 3;     // made by Scan
    static constexpr uint8_t DECOLOR_MERGED = 4;      // merged into another, reused first
    static constexpr uint8_t DECOLOR_TRANSPARENT = 5; // written for transparent pixels
    // Read result of a transparent pixel.
    static constexpr int32_t kTransparent = 0x7FFF;
    // Result codes.
    static constexpr int16_t kErrNoCallback = -10801;
    static constexpr int16_t kErrRead = -10802;
    static constexpr int16_t kErrIndex = -10803;
    static constexpr int16_t kErrState = -10804;
    static constexpr int16_t kErrWrite = -10805;

    // Stores the 8-bit red, green and blue of pixel (x, y) and returns its
    // weight (>= 0), kTransparent, or a negative value for failure.
    using ReadFunc = int32_t (*)(int32_t x, int32_t y, int32_t* c1, int32_t* c2, int32_t* c3);
    // Stores the index of pixel (x, y); 0 for success.
    using WriteFunc = int32_t (*)(int32_t x, int32_t y, int32_t index);
    // Stage 0 histogram, 1 scan, 2 mapping; percent 0..100.
    using ProgressFunc = void (*)(int32_t stage, int32_t percent);
    // The same; a negative answer aborts the pass and becomes its result.
    using ProgressFunc2 = int32_t (*)(int32_t stage, int32_t percent);

    struct _QANZ_DECOLOR_ENTRY {
        uint8_t state;
        int32_t c1, c2, c3; // linear red, green, blue
        int32_t weight;
        int32_t next; // next entry of the cell's chain, -1 at the end
    };
    struct _QANZ_DECOLOR_CELL {
        int32_t count;     // histogram weight (compressed by the first Scan)
        int32_t quota;     // palette entries the cell may own
        int32_t used;      // entries linked into the cell
        int32_t threshold; // L1 distance within which a pixel joins an entry
        int32_t head;      // first entry of the chain, -1 when empty
    };

    QanZDecolor();
    ~QanZDecolor() = default;

    // Each level count clamped to 256..4096; the tables are rebuilt with the
    // gammas (a gamma not above 0 counts as 1). 0.
    int16_t SetGamma(double g1, double g2, double g3, int32_t n1, int32_t n2, int32_t n3);
    // Strength 0..100 and tolerance 0..50 clamped; a depth outside 0..3 becomes
    // 0 and a kernel outside 0..2 becomes 2. 0.
    int16_t SetParam(int32_t strength, int32_t tolerance, int32_t depth, int32_t kernel);
    int16_t SetFunc(ReadFunc read, WriteFunc write, ProgressFunc progress);
    int16_t SetFunc2(ReadFunc read, WriteFunc write, ProgressFunc2 progress);
    // A fixed, excluded or transparent entry (states 0, 1, 2, 5) of colour
    // (bytes 2, 1, 0 red, green, blue). kErrIndex, kErrState or 0.
    int16_t SetPalette(int32_t index, const _QANZPIXEL32* colour, uint8_t state);
    // Empties the histogram and finds the transparent entry. 0.
    int16_t PreScan();
    // Histogram pass over width x height pixels.
    int16_t ScanHist(int32_t width, int32_t height);
    // Quotas on the first call, then one palette-building pass.
    int16_t Scan(int32_t width, int32_t height);
    // The 256 palette colours (byte 3 always 0); returns 256.
    int32_t GetPalette(_QANZPIXEL32* out) const;
    // Index of the usable entry nearest to a linear colour (0 when none).
    int32_t GetNearest(int32_t u1, int32_t u2, int32_t u3) const;
    // Writes every pixel's index: the nearest entry, or with a strength above 0
    // the nearest after error diffusion.
    int16_t Decolor(int32_t width, int32_t height);

    const _QANZ_DECOLOR_ENTRY& GetEntry(int32_t index) const { return m_Palette[index & 0xFF]; }
    const _QANZ_DECOLOR_CELL& GetCell(int32_t i1, int32_t i2, int32_t i3) const { return m_Cells[i1 & 7][i2 & 7][i3 & 7]; }
    int32_t GetLevels(int32_t channel) const { return m_N[channel % 3]; }
    // The linear value of an 8-bit channel value.
    int32_t ToLinear(int32_t channel, int32_t value) const;

private:
    int16_t Progress(int32_t stage, int32_t percent, bool final);
    // A pass over height rows with its progress reports: row(y) answers 0 to
    // go on, else the pass's result.
    template <class Row>
    int16_t Rows(int32_t stage, int32_t height, Row row);
    _QANZ_DECOLOR_CELL& CellOf(int32_t u1, int32_t u2, int32_t u3);
    int32_t Distance(const _QANZ_DECOLOR_ENTRY& e, int32_t u1, int32_t u2, int32_t u3) const;
    void Merge(_QANZ_DECOLOR_ENTRY& into, int32_t u1, int32_t u2, int32_t u3, int32_t weight);
    void Quotas();
    int32_t GetMinPairDistance(const _QANZ_DECOLOR_CELL& cell) const;
    int32_t MergeClosePairs(_QANZ_DECOLOR_CELL& cell);
    // Reads pixel (x, y) as linear colour; the read result.
    int32_t ReadLinear(int32_t x, int32_t y, int32_t u[3]);

    int32_t m_QuotaDone = 0;
    int32_t m_Total = 0;
    int32_t m_FreeCount = 0;
    int32_t m_TransparentIndex = -1;
    _QANZ_DECOLOR_ENTRY m_Palette[256];
    _QANZ_DECOLOR_CELL m_Cells[8][8][8];
    int32_t m_F[3][256];
    int32_t m_G[3][4096];
    int32_t m_N[3] = {4096, 4096, 4096};
    int32_t m_Depth = 0;
    int32_t m_Kernel = 2;
    int32_t m_Strength = 90;
    int32_t m_Tolerance = 0;
    ReadFunc m_pRead = nullptr;
    WriteFunc m_pWrite = nullptr;
    ProgressFunc m_pProgress = nullptr;
    ProgressFunc2 m_pProgress2 = nullptr;
};
