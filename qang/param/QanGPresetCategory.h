#pragma once
// Preset categories and their masks: a preset of one category covers the copy
// units whose bits its mask holds. A category and its JPEG twin share a mask.
#include <cstdint>

// The mask of category into *mask: 0, or -1 (nothing stored) for a category
// outside the table or a null mask.
int16_t QanGPresetCategoryToMask(int32_t category, int32_t* mask);
