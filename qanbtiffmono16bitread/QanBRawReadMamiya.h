#pragma once
// Mamiya digital backs: a TIFF file read strip by strip (Mamiya 1), and
// headerless sensor dumps of fixed size with a crop region and fixed camera data
// (Mamiya 2 and 3).
#include <cstdint>
#include <vector>

#include "qanbtiffmono16bitread/QanBRawReadBase.h"

class QanBRawReadMamiya1 : public QanBRawReadBase {
public:
    static constexpr int32_t kMaxStrips = 3072;

    // What the reader keeps of the file.
    struct RawInfo {
        int32_t width = 0;
        int32_t height = 0;
        int32_t rowsPerStrip = 0;
        int32_t stripCount = 0;
        uint32_t stripOffsets[kMaxStrips] = {};
        double gainR = 1.0;
        double gainB = 1.0;
        QanZMatrix3 matrix;
        uint16_t blackLevels[4] = {0, 0, 0, 0};
        uint16_t mode = 0;
    };

    QanBRawReadMamiya1() = default;
    ~QanBRawReadMamiya1() override;

    int16_t Open(QanZStorage* storage, int32_t* width, int32_t* height, const QanZRect* region, int32_t* left,
                 int32_t* top) override;
    int16_t Close() override;
    const uint16_t* ReadLine() override;
    int32_t GetMakerCode() override { return 51; }
    // Copies the raw-information block. 0.
    int16_t GetRawInfo(RawInfo* out) const;

private:
    RawInfo m_Info;
    int32_t m_Lines = 0;
    int32_t m_Strip = 0;
    int32_t m_RowsInStrip = 0;
};

// The shared reading of the fixed-size backs.
class QanBRawReadMamiyaDump : public QanBRawReadBase {
public:
    int16_t Open(QanZStorage* storage, int32_t* width, int32_t* height, const QanZRect* region, int32_t* left,
                 int32_t* top) override;
    int16_t Close() override;
    const uint16_t* ReadLine() override;
    int16_t GetValidSize(int32_t* width, int32_t* height) override;
    int16_t GetRawSize(int32_t* width, int32_t* height) override;
    int16_t MakeUpParam(_QanFDevelopParam* record, const QanBRawReadParam& param, int32_t* matrixKind) override;

protected:
    QanBRawReadMamiyaDump(int32_t sensorWidth, int32_t sensorHeight, int32_t white)
        : m_SensorWidth(sensorWidth), m_SensorHeight(sensorHeight), m_White(white)
    {
    }
    // A stored line (crop width words) into the line buffer.
    virtual void Convert(const uint8_t* raw, uint16_t* line, int32_t width) = 0;

    int32_t m_SensorWidth;
    int32_t m_SensorHeight;
    int32_t m_White;
    QanZRect m_Valid;
    int32_t m_LineCounter = 0;
};

class QanBRawReadMamiya2 : public QanBRawReadMamiyaDump {
public:
    QanBRawReadMamiya2() : QanBRawReadMamiyaDump(4008, 5344, 4095) {}
    int32_t GetMakerCode() override { return 52; }

protected:
    void Convert(const uint8_t* raw, uint16_t* line, int32_t width) override;
};

class QanBRawReadMamiya3 : public QanBRawReadMamiyaDump {
public:
    QanBRawReadMamiya3() : QanBRawReadMamiyaDump(4032, 5360, 3855) {}
    int32_t GetMakerCode() override { return 53; }

protected:
    void Convert(const uint8_t* raw, uint16_t* line, int32_t width) override;
};
