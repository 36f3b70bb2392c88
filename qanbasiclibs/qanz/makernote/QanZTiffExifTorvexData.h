#pragma once
// Lookups in the per-camera tables of the maker's cameras (see
// QanZTiffExifTorvexCameraData.cpp); used only by the maker-note code.
#include <cstdint>

namespace QanZTiffExifTorvexData {

// The camera type of a model-id decade whose row accepts allows; false when no
// row matches.
bool FindModelIdDecade(uint32_t decade, int32_t* type, bool (*accepts)(int32_t));
// The lens name of (series, number), or null when the table has none.
const char* FindLensName(int32_t series, uint16_t number);
// The nine stored values (1/256) of a built-in mode matrix, or null.
const int16_t* FindModeMatrix(int32_t group, int32_t index);

} // namespace QanZTiffExifTorvexData
