#pragma once
// Minolta MRW files: the "\0MRM" container whose blocks describe the sensor
// ("\0PRD"), hold the TIFF metadata ("\0TTW") and precede the raw data.
#include <cstdint>

#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"

class QanZTiffExifMinolta : public QanZTiffExif {
public:
    QanZTiffExifMinolta() = default;
    ~QanZTiffExifMinolta() override = default;

    // The container at the storage's position and the TIFF metadata of its TTW
    // block. -1 when it is not an MRW container.
    int16_t Read(QanZStorage* storage) override;
    // The sensor's colour pattern (PRD): 0 RGGB, 2 GBRG; the TIFF answer otherwise.
    int32_t GetCFAPatternKind() override;

    // Positive values, -1 when absent.
    int32_t GetRawWidth() const { return m_RawWidth; }
    int32_t GetRawHeight() const { return m_RawHeight; }
    int32_t GetRawDataOffset() const { return m_RawDataOffset; }

private:
    int32_t m_RawWidth = -1;
    int32_t m_RawHeight = -1;
    int32_t m_RawDataOffset = -1;
    int32_t m_BayerPattern = -1;
};
