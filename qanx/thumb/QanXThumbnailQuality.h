#pragma once
// The thumbnail server's reduced-image quality codes and how they resample.
#include <cstdint>

// The zoom mode (the mode argument of the bitmap surface's zoomed drawing) with
// which the thumbnail server resamples an image to each smaller reduced size:
// quality 16 → 0, 64 → 1, 128 → 2; any other code → 1.
int32_t QanXQualityToZoomMode(int32_t quality);
