#pragma once
// Minolta MRW files: big-endian 16-bit samples after the container's header,
// full size, with neutral camera data.
#include <cstdint>
#include <vector>

#include "qanbtiffmono16bitread/QanBRawReadBase.h"

class QanBRawReadMinoltaMRW : public QanBRawReadBase {
public:
    QanBRawReadMinoltaMRW() = default;
    ~QanBRawReadMinoltaMRW() override;

    int16_t Open(QanZStorage* storage, int32_t* width, int32_t* height, const QanZRect* region, int32_t* left,
                 int32_t* top) override;
    int16_t Close() override;
    const uint16_t* ReadLine() override;
    int32_t GetMakerCode() override { return 210; }
    int16_t MakeUpParam(_QanFDevelopParam* record, const QanBRawReadParam& param, int32_t* matrixKind) override;

private:
    int32_t m_LineCounter = 0;
    int32_t m_Phase = 0;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    QanBRawReadCameraData m_Camera;
};
