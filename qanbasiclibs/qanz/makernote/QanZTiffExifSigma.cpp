#include "qanbasiclibs/qanz/makernote/QanZTiffExifSigma.h"

namespace {

// Camera-type code of the file -> model index of the X3F input.
constexpr struct {
    int32_t cameraType;
    int32_t modelIndex;
} kModelIndex[] = {
    {1, 0}, {2, 1}, {3, 3}, {4, 2}, {5, 4}, {6, 5}, {7, 6}, {8, 7}, {11, 9}, {12, 8},
};

} // namespace

int16_t QanZTiffExifSigma::CamFileData::SetColorShadingFactors(ColorShadingElement* element, const double* first,
                                                              const double* second, int32_t count)
{
    if (!element || count < 0 || count > kMaxFactors || (count > 0 && (!first || !second)))
        return 0;
    for (int32_t i = 0; i < count; ++i) {
        element->first[i] = first[i];
        element->second[i] = second[i];
    }
    element->count = count;
    return 0;
}

int16_t QanZTiffExifSigma::CreateBadPixelLists(QanZBadPixelList lists[3], int32_t largestColumn, int32_t largestRow,
                                               int32_t capacity)
{
    for (int32_t i = 0; i < 3; ++i) {
        const int16_t result = lists[i].Create(largestColumn, largestRow, capacity);
        if (result != 0)
            return result;
    }
    return 0;
}

int16_t QanZTiffExifSigma::AddBadPixel(QanZBadPixelList lists[3], int32_t column, int32_t row, int32_t mask)
{
    int16_t result = 0;
    for (int32_t i = 0; i < 3 && result == 0; ++i)
        if (mask & (1 << i))
            result = lists[i].Add(column, row);
    return result;
}

int32_t QanZTiffExifSigma::GetModelIndex() const
{
    if (m_ModelIndexOverride != -1)
        return m_ModelIndexOverride;
    for (const auto& entry : kModelIndex)
        if (entry.cameraType == m_CameraType)
            return entry.modelIndex;
    return -1;
}
