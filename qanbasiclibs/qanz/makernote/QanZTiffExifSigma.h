#pragma once
// The parts of the X3F metadata class that the X3F image input uses before the
// maker-note reader itself: per-colour bad-pixel lists, colour-shading factor
// elements and the model index that selects the input's per-model processing.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZBadPixelList.h"

class QanZTiffExifSigma {
public:
    class CamFileData {
    public:
        static constexpr int32_t kMaxFactors = 7;
        struct ColorShadingElement {
            double first[kMaxFactors] = {};
            double second[kMaxFactors] = {};
            int32_t count = 0;
        };
        // Copies count (0..7) values of each array into the element; any other
        // count changes nothing. Always 0.
        static int16_t SetColorShadingFactors(ColorShadingElement* element, const double* first,
                                              const double* second, int32_t count);
    };

    // Creates the three lists with the same limits and capacity; the first
    // error stops.
    static int16_t CreateBadPixelLists(QanZBadPixelList lists[3], int32_t largestColumn, int32_t largestRow,
                                       int32_t capacity);
    // Adds the position to list 0, 1 and 2 where mask bits 1, 2 and 4 are set,
    // while no error has occurred; the first error.
    static int16_t AddBadPixel(QanZBadPixelList lists[3], int32_t column, int32_t row, int32_t mask);

    // The override when set, else the index for the camera-type code; -1 for
    // an unknown code.
    int32_t GetModelIndex() const;

    // -1 when not set.
    int32_t m_ModelIndexOverride = -1;
    int32_t m_CameraType = -1;
};
