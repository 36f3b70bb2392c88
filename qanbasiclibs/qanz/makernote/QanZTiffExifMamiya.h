#pragma once
// Mamiya digital-back files (TIFF): the camera values the raw readers start from.
#include <cstdint>

#include "qanbasiclibs/qanz/math/QanZMatrix.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"

class QanZTiffExifMamiya : public QanZTiffExif {
public:
    QanZTiffExifMamiya() = default;
    ~QanZTiffExifMamiya() override = default;

    // Gains 1.0 and 1.0. 0.
    int16_t GetWB(double* gainR, double* gainB);
    // The built-in matrix. 0.
    int16_t GetColorMatrix(QanZMatrix3* matrix);
    // The black levels are left as they are. 0.
    int16_t GetBlackLevels(uint16_t levels[4]);
    // The mode value 1. 0.
    int16_t GetMode(uint16_t* mode);
};
