#pragma once
// The maker's own RAW format: a TIFF file whose first IFD holds 12-bit sensor
// data (one sample per big-endian word, or two samples in three bytes) and whose
// maker note carries the camera's white balance, black levels, colour matrices,
// tone curve, picture settings and mode tables. Its MakeUpParam turns those
// picture settings into the line developer's block. A crop region is accepted.
#include <cstdint>
#include <vector>

#include "qanbasiclibs/qanz/colour/QanZWBCalc.h"
#include "qanbasiclibs/qanz/math/QanZPixelDefects.h"
#include "qanbtiffmono16bitread/QanBRawReadBase.h"

class QanZTiffExif;

class QanBRawReadTorvexVXR : public QanBRawReadBase {
public:
    static constexpr int32_t kMaxStrips = 256;

    // One of the camera's white-balance presets.
    struct WBPreset {
        double gainR = 1.0;
        double gainB = 1.0;
        double level = 1.0;
        double kelvin = 5500.0;
        double delta = 0.0;
    };
    // The part of a mode-parameter set this reader uses.
    struct ModeParamSet {
        int32_t id = 0;
        // Indexes into the step table (-2, 0, +2, -1, +1, -3, +3).
        int16_t saturation = 1;
        int16_t contrast = 1;
        int16_t sharpness = 1;
        int16_t matrix = -1;
        int16_t toneCurve = -1;
    };
    // The camera data of the maker note; neutral when a value cannot be read.
    struct CameraData {
        double gainR = 1.0;
        double gainB = 1.0;
        // The white-balance level; scaled by the data scaling.
        double level = 1.0;
        int32_t colorSpace = 0;
        QanZMatrix3 matrixS = QanZMatrix3::Unit();
        QanZMatrix3 matrixW = QanZMatrix3::Unit();
        uint16_t black[4] = {0, 0, 0, 0};
        uint16_t black2[4] = {0, 0, 0, 0};
        // 4096 bytes when present.
        std::vector<uint8_t> toneCurve;
        WBPreset presets[8];
        int32_t saturation = 1;
        int32_t contrast = 1;
        int32_t sharpness = 1;
        int32_t iso = 100;
        double normalizerR = 0.0;
        double normalizerB = 0.0;
        int32_t imageTone = 0;
        int8_t pictureMode[3] = {-1, -1, -1};
        int32_t cameraType = 0;
        std::vector<QanZMatrix3> modeMatrices;
        QanZMatrix3 extraMatrix = QanZMatrix3::Unit();
        std::vector<std::vector<uint8_t>> modeToneCurves;
        std::vector<ModeParamSet> modeSets;
        // The camera's listed defective sites.
        QanZPixelDefects pixelDefects;
    };

    QanBRawReadTorvexVXR() = default;
    ~QanBRawReadTorvexVXR() override;

    int16_t Open(QanZStorage* storage, int32_t* width, int32_t* height, const QanZRect* region, int32_t* left,
                 int32_t* top) override;
    int16_t Close() override;
    const uint16_t* ReadLine() override;
    int16_t GetValidSize(int32_t* width, int32_t* height) override;
    int16_t GetRawSize(int32_t* width, int32_t* height) override;
    int32_t GetMakerCode() override { return 42; }
    int16_t MakeUpParam(_QanFDevelopParam* record, const QanBRawReadParam& param, int32_t* matrixKind) override;

    // The engine's processing generation (1, or 2 when the application asks for
    // it); chooses the noise tables.
    static void SetProcessingGeneration(int32_t generation);
    static int32_t GetProcessingGeneration();

    const CameraData& GetCameraData() const { return m_Camera; }

protected:
    // The camera data of the file's maker note (data scaling already applied),
    // its pixel defects included: 0, or the failing read's code (a missing
    // picture mode or an unreadable defect list fails).
    virtual int16_t ReadCameraData(QanZTiffExif& exif, QanZStorage* storage, CameraData* data);
    // The camera's colour calibration of the file's maker note into the
    // white-balance calculator: 0, or non-zero when the file has none.
    virtual int16_t ReadColorCalibration(QanZTiffExif& exif, QanZStorage* storage, QanZWBCalc* calibration);
    // White-balance gains of a colour temperature from the camera's colour
    // calibration; non-zero when they cannot be had.
    virtual int16_t Kelvin2Gain(double* gainR, double* gainB, double kelvin, double delta);

private:
    QanZWBCalc m_WBCalc;
    bool m_bWBCalcValid = false;
    int32_t m_LineCounter = 0;
    int32_t m_Packing = -1;
    int32_t m_RawWidth = 0;
    int32_t m_RawHeight = 0;
    int32_t m_RowsPerStrip = 0;
    int32_t m_StripCount = 0;
    uint32_t m_StripOffsets[kMaxStrips] = {};
    QanZRect m_Valid;
    CameraData m_Camera;
};
