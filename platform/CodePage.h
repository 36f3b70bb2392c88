#pragma once
// Conversion between narrow text in a numbered code page and UTF-16.
//
// UTF-8 is converted by our own code; every other code page goes through glibc
// iconv. "ANSI" and the process's multibyte code page are UTF-8 on this system.
// Code pages are the usual Windows numbers (932 Shift-JIS, 1252 Western, ...);
// the engine's pseudo code pages (65530 and the negative values) never reach
// this layer.
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::codepage {

constexpr int32_t kUtf7 = 65000;
constexpr int32_t kUtf8 = 65001;

// Conversion flags. toUtf16: input bytes that are invalid in the code page fail
// the conversion instead of becoming U+FFFD. fromUtf16: an unpaired surrogate
// fails the conversion instead of becoming the replacement character.
constexpr int32_t kFailOnInvalidInput = 0x08;
constexpr int32_t kFailOnInvalidWide = 0x80;

// The code page that "system ANSI" stands for, and the process's multibyte code
// page used by byte-wise text scans: both UTF-8 here.
int32_t ansiCodePage();
int32_t multiByteCodePage();

// True when the code page can be converted (UTF-8, UTF-7 and the table below).
bool isSupported(int32_t codePage);

// True when byte opens a two-byte character of a double-byte code page (932,
// 936, 949, 950, 1361); false for every byte of other code pages, UTF-8 included.
bool isLeadByte(int32_t codePage, uint8_t byte);

// Appends the UTF-16 form of length bytes of text to *out. Bytes that are
// invalid in the code page become U+FFFD unless flags asks for failure. False
// for an unsupported code page or a failed conversion; *out is then unchanged.
bool toUtf16(int32_t codePage, const char* text, size_t length, std::u16string* out, int32_t flags);

// Appends the narrow form of length UTF-16 units to *out. A character the code
// page cannot hold (or an unpaired surrogate) is written as the code page's
// default character '?' and sets *usedDefault (when not null); with
// kFailOnInvalidWide an unpaired surrogate fails instead. False for an
// unsupported code page or a failed conversion; *out is then unchanged.
bool fromUtf16(int32_t codePage, const char16_t* text, size_t length, std::string* out, bool* usedDefault,
               int32_t flags);

} // namespace platform::codepage
