#pragma once
// Lossless packing of 4-byte pixels for the image container's files. Each byte
// lane is coded as its value in the first pixel followed by the differences
// between neighbours (mod 256) under a fixed prefix code, with runs of equal
// differences folded into an escape. The alpha-lane form packs byte 3 alone.
//
// Packed layout: byte 0 is 1 (coded) or 0 (stored). Stored: the bytes follow
// unchanged. Coded: the lanes follow in the order pixel byte 2, 1, 0, 3 (the
// alpha form: byte 3 only); a lane is its first value and a bit stream, most
// significant bit first, that starts on a byte boundary and is padded with 0
// bits. Files depend on this layout bit for bit.
#include <cstddef>
#include <cstdint>

namespace QanZTccbBlockCodec {

// Packs n pixels (4 · n bytes) into out, which has room for 4 · n + 1 bytes.
// The packed size including byte 0; 0 when n is negative or too large.
int32_t EncodeBlock(const uint8_t* pixels, uint8_t* out, int32_t n);
// Packs byte 3 of n pixels into out (room for n + 1 bytes); the packed size.
int32_t EncodeAlphaLane(const uint8_t* pixels, uint8_t* out, int32_t n);

// Unpacks n pixels from the packed bytes, of which packedSize are readable.
// The number of packed bytes consumed, or -1 when the bytes are not a packing
// of n pixels (unknown kind, a code that needs bytes past packedSize, a run
// past the last pixel).
int32_t DecodeBlock(uint8_t* pixels, const uint8_t* packed, size_t packedSize, int32_t n);
// Writes byte 3 of n pixels from a packed alpha lane, leaving bytes 0 to 2.
int32_t DecodeAlphaLane(uint8_t* pixels, const uint8_t* packed, size_t packedSize, int32_t n);

} // namespace QanZTccbBlockCodec
