#pragma once
// Thin wrappers of single system calls that take an engine string as path or
// name. Path rule: a text starting with the marker byte 0x01 is decoded from
// the encoded form; any other text is taken as UTF-8 bytes, whatever code page
// the string is tagged with. Every wrapper passes the system's failure on as its
// result and reports nothing itself.
#include <cstdint>

#include "platform/FileInfo.h"

class QanZString;
class QanZUnicode;

// Fills the work object's UTF-16 text from a path by the path rule.
int16_t QanZTextToWide(QanZUnicode* wide, const QanZString& path);

// Size of the open file fd; *error receives 0 or the system's error number.
// 0 when the size was read, else -1.
int16_t QanZGetFileSizeEx(int fd, int64_t* size, int32_t* error);

// The attribute word of the file (platform::kFileAttribute...), or
// platform::kFileAttributeInvalid.
uint32_t QanZGetFileAttributes(const QanZString& path);
bool QanZSetFileAttributes(const QanZString& path, uint32_t attributes);

// Handle of the new or opened named semaphore (close it with
// platform::closeNamedSemaphore), null on failure. Security attributes have no
// meaning here and are ignored.
void* QanZCreateSemaphore(const void* securityAttributes, int32_t initialCount, int32_t maximumCount,
                          const QanZString& name);

// The full path of path against the current folder, stored in *result as UTF-8
// (code page 65001). Returns its length in bytes, 0 on failure (result unchanged).
int32_t QanZGetFullPathName(const QanZString& path, QanZString* result);

// The folder part of the program's first argument (up to and including its last
// '/', empty when it has none), stored in out's own code page. Returns the byte
// length of out's text; 0 with out unchanged when there is no argument.
int32_t QanZGetProgramDirectory(QanZString* out);
