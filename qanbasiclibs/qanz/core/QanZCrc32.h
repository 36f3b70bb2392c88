#pragma once
// CRC-32 of ISO 3309 / IEEE 802.3 (as in zlib and PNG, reflected polynomial
// EDB88320), and a caseless text order.
#include <cstdint>

// Fills the 256-entry table; runs once, before the first checksum, and is safe
// to call from several threads.
void QanZCrc32InitTable();

// CRC-32 of the first length bytes; 0 for a length of 0 or less.
uint32_t QanZCrc32(const void* data, int32_t length);

// CRC-32 of the text's bytes without the terminator; 0 for a null or empty text.
uint32_t QanZCrc32String(const char* text);

// Negative, zero or positive as a orders before, equal to or after b, ignoring
// the case of ASCII letters; INT32_MAX when either is null. Both texts are read
// as ANSI (a marked text is decoded) and compared in the encoded form, so
// characters outside ASCII order by their UTF-16 code, after all ASCII.
int32_t QanZCompareTextNoCase(const char* a, const char* b);
