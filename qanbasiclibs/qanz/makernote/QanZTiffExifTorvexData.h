#pragma once
// Tags and helpers shared by the maker-note code, and lookups in the per-camera
// tables of the maker's cameras (see QanZTiffExifTorvexCameraData.cpp); used
// only by the maker-note code.
#include <climits>
#include <cstdint>

namespace QanZTiffExifTorvexData {

// Maker-note tags of the embedded preview.
inline constexpr uint16_t kTagEmbeddingImageXYSize = 2;
inline constexpr uint16_t kTagEmbeddingImageCodeSize = 3;
inline constexpr uint16_t kTagEmbeddingImageOffset = 4;
inline constexpr uint16_t kTagEmbeddingImagePadding = 62;
// File tags.
inline constexpr uint16_t kTagColorSpace = 40961;
inline constexpr uint16_t kTagDNGVersion = 50706;
inline constexpr uint16_t kTagUniqueCameraModel = 50708;

inline bool FitsInt32(int64_t v)
{
    return v >= INT32_MIN && v <= INT32_MAX;
}

// The camera type of a model-id decade whose row accepts allows; false when no
// row matches.
bool FindModelIdDecade(uint32_t decade, int32_t* type, bool (*accepts)(int32_t));
// The lens name of (series, number), or null when the table has none.
const char* FindLensName(int32_t series, uint16_t number);
// The nine stored values (1/256) of a built-in mode matrix, or null.
const int16_t* FindModeMatrix(int32_t group, int32_t index);

} // namespace QanZTiffExifTorvexData
