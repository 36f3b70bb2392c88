#include "qanbasiclibs/qanz/makernote/QanZTiffExifMamiya.h"

int16_t QanZTiffExifMamiya::GetWB(double* gainR, double* gainB)
{
    if (gainR)
        *gainR = 1.0;
    if (gainB)
        *gainB = 1.0;
    return 0;
}

int16_t QanZTiffExifMamiya::GetColorMatrix(QanZMatrix3* matrix)
{
    static constexpr double kDefault[9] = {1.2976, -0.1125, -0.0202, -0.1976, 1.2135,
                                           -0.7581, -0.0999, -0.101, 1.7783};
    if (matrix) {
        for (int k = 0; k < 9; ++k)
            matrix->E(k) = kDefault[k];
    }
    return 0;
}

int16_t QanZTiffExifMamiya::GetBlackLevels(uint16_t*)
{
    return 0;
}

int16_t QanZTiffExifMamiya::GetMode(uint16_t* mode)
{
    if (mode)
        *mode = 1;
    return 0;
}
