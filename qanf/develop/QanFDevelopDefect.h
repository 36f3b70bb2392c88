#pragma once
// Defect, flat-field, dark and stitch correction of sensors read out in three
// vertical blocks (A, B, C, left to right): a stage of the line developer that
// evens out the blocks' gains, applies a per-pixel flat gain, subtracts dark
// frames interpolated for the exposure, linearises the pixels beside the block
// borders and replaces defective pixels by the mean of their same-colour
// neighbours. Its Scan passes measure the calibration record from reference
// frames.
//
// Mosaic phase of a pixel: {3, 1, 2, 0}[(row & 1) * 2 + (column & 1)]; phase 0 is
// blue (sample 0), 1 green in a red row, 2 green in a blue row (sample 1), 3 red
// (sample 2).
#include <cstdint>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZRect.h"
#include "qanbasiclibs/qanz/core/QanZTypes.h"
#include "qanf/develop/QanFBase.h"
#include "qanf/develop/QanFDevelopParam.h"
#include "qanf/develop/QanFLineRing.h"

class QanZStorage;

// The calibration record.
struct _QanFDevelopDefectParam {
    static constexpr int32_t kMaxDefects = 27000;
    // The pixel table covers this area of the sensor.
    static constexpr int32_t kTableWidth = 3072;
    static constexpr int32_t kTableHeight = 2048;
    // Values per pixel of the table: the flat gain, then the dark values of
    // passes 3 to 8.
    static constexpr int32_t kTableValues = 7;

    struct Defect {
        int32_t x;
        int32_t y;
        // The pixel in per cent of its block mean.
        int32_t value;
    };
    struct DarkFrame {
        uint8_t ISO = 0;
        double ShutterSpeed = 0.0;
    };

    // Per block (A, B, C) and phase.
    int32_t BlockMean[3][4] = {};
    // First and second border column; the border columns belong to no block.
    int32_t Border[2] = {1045, 2070};
    // 30 x 30 measuring windows of the three blocks (right and bottom exclusive).
    QanZRect Window[3] = {{507, 1008, 537, 1038}, {1541, 1008, 1571, 1038}, {2555, 1008, 2585, 1038}};
    // Area that passes 0 and 1 examine.
    QanZRect ScanArea{64, 64, 3008, 1982};
    // Per cent deviation that makes a defect, and the class 2 and 3 limits.
    int32_t DefectThreshold = 8;
    int32_t Class2Threshold = 12;
    int32_t Class3Threshold = 50;
    int32_t WideGradientLimit = 1000;
    int32_t NarrowGradientLimit = 500;
    // Gains of blocks B and C in 1/4096.
    int32_t BlockB_Level = 4096;
    int32_t BlockC_Level = 4096;
    int32_t DefectCount = 0;
    Defect Defects[kMaxDefects] = {};
    uint8_t DarkSwitch = 0;
    uint8_t StitchSwitch = 0;
    // Per phase (B, GinR, GinB, R).
    int32_t FlatTarget[4] = {125, 164, 164, 215};
    uint8_t FlatMeasured = 0;
    uint8_t DarkMeasured = 0;
    uint8_t StitchMeasured = 0;
    DarkFrame DarkFrames[6];
    uint8_t StitchISO[3] = {};
    // Block, phase, pass 9 .. 11.
    int32_t StitchLevel[3][4][3] = {};
    // Row, column (border - 3 .. + 3), then passes 9, 10, 11 at the first border
    // and at the second; allocated by the first stitch pass.
    std::vector<uint16_t> StitchSamples;
    // Row, column, kTableValues; allocated by the first pass that fills it.
    std::vector<uint16_t> PixelTable;
};

class QanFDevelopDefect : public QanFBase {
public:
    QanFDevelopDefect() = default;
    ~QanFDevelopDefect() override = default;

    int16_t Initialize(int32_t* info) override;
    int16_t Scan(const _QanFImageInfo* source, QanFLineSource input, void* user, void* param,
                 int32_t option) override;
    int16_t GetDefaultParam(void* param) override;
    // Without a record: always -1.
    int16_t Open(const _QanFImageInfo* source, _QanFImageInfo* output, QanFLineSource input,
                 const void* param) override;
    int16_t GetLine(void* context, void* line) override;
    int16_t Close() override;
    int16_t End() override;
    int16_t CheckBitsPerPixel(int32_t bitsPerPixel) override;

    // One measuring pass 0 .. 11 over the frame the source delivers; other pass
    // numbers do nothing. The first source error is returned.
    int16_t Scan(const _QanFImageInfo* source, QanFLineSource input, void* user, _QanFDevelopDefectParam* record,
                 int32_t pass, const _QanFShotInfo* shot);
    // Opens the correction with a record (not owned) and the shot's record.
    int16_t Open(const _QanFImageInfo* source, _QanFImageInfo* output, QanFLineSource input,
                 _QanFDevelopDefectParam* record, const _QanFShotInfo* shot);

    // --- Calibration text files ---------------------------------------------------
    // Lines " 1 left top right bottom" (1-based, inclusive) add every pixel of the
    // rectangle with a value that the correction treats as class 2; the list is
    // then sorted by row and column. Always 0.
    static int16_t ReadDefectList(QanZStorage* storage, _QanFDevelopDefectParam* record);
    // "R,GinR,B,GinB=" and four numbers: 0, or -1 when no such line.
    static int16_t ReadFlatTargets(QanZStorage* storage, _QanFDevelopDefectParam* record);
    // The first line with two numbers: the borders and the windows. 0 or -1.
    static int16_t ReadBlockBorders(QanZStorage* storage, _QanFDevelopDefectParam* record);
    // The defect list as "Flaw=" runs after a fixed header, written beside the
    // target and renamed into place. 0, or -1 for a null path or a file that
    // cannot be written.
    static int16_t WriteFlawFile(const char* path, const _QanFDevelopDefectParam* record);

    static int32_t Phase(int32_t row, int32_t column) { return kPhase[(row & 1) * 2 + (column & 1)]; }
    static int32_t PhaseChannel(int32_t phase) { return phase == 0 ? 0 : phase == 3 ? 2 : 1; }

private:
    static constexpr int32_t kPhase[4] = {3, 1, 2, 0};

    // A working pixel: three samples and the defect class 0 .. 3.
    struct Pixel {
        uint16_t s[3];
        uint16_t defectClass;
    };

    int16_t FillLine(Pixel* out);
    bool GradientsPass(const Pixel* row, int32_t x) const;
    void Interpolate(int32_t y, int32_t x, Pixel* pixel);
    int32_t BlockOf(int32_t column) const;

    _QanFDevelopDefectParam* m_Record = nullptr;
    _QanFImageInfo m_Info;
    QanFLineSource m_Input = nullptr;
    void* m_Context = nullptr;
    int32_t m_LinesRead = 0;
    int32_t m_LinesDelivered = 0;
    std::vector<_QANZPIXEL48> m_SourceLine;
    _QanFShotInfo m_Shot;
    bool m_HaveShot = false;
    QanFLineRing<Pixel> m_Ring;
};
