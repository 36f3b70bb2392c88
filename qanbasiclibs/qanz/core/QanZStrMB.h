#pragma once
// Helpers on zero-terminated Shift-JIS byte texts: a lead byte (0x81..0x9F,
// 0xE0..0xFC) and the byte after it form one character, whose second byte is
// never looked at as a character of its own.
#include <cstdint>

bool QanZIsLeadByteMB(uint8_t byte);

// Single-byte letters lower- or upper-cased in place; the text is returned.
char* StrLowerMB(char* text);
char* StrUpperMB(char* text);
// Index of the first or last single-byte character equal to c, or -1.
int32_t StrFindCharMB(const char* text, char c);
int32_t StrFindLastCharMB(const char* text, char c);
// Index of the first occurrence of pattern, or -1. A pattern that starts with a
// single-byte character is not matched inside a double-byte character.
int32_t StrFindStrMB(const char* text, const char* pattern);
// 1 when the byte at position is the first or the second byte of a double-byte
// character, counting characters from the start; else 0.
int32_t HasLeadByteAt(const char* text, int32_t position);
int32_t HasTrailByteAt(const char* text, int32_t position);
// A total order that ignores the case of single-byte letters: control codes,
// then other characters, digits, letters; bytes of 0x80 and above after all of
// them, double-byte characters by their bytes; a text sorts before its
// extensions. Negative, 0 or positive.
int32_t StrCompareNoCaseMB(const char* first, const char* second);
