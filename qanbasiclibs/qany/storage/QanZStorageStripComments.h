#pragma once
// Copies a text from one storage to another without its block comments ("/*" to
// "*/") and line comments ("//" to the end of the line), for readers that know no
// comments. "/*$CommentStripOff$*/" and "/*$CommentStripOn$*/" switch the removal
// off and on; string and character literals are copied as they are; characters of
// a double-byte ANSI code page are never split.
#include <cstdint>

class QanZStorage;

// Reads source from its position to its end and writes the result to destination
// at its position. keepLines keeps the source's line structure (line breaks inside
// comments and empty lines stay); lineEnd 1 ends lines with LF, 2 with CR, any
// other value with CR LF; trimWideSpaces removes full-width spaces from line ends.
// -10307 without a storage, -1 without memory, else the destination's write code.
int16_t QanZStorageStripComments(QanZStorage* source, QanZStorage* destination, bool keepLines, int32_t lineEnd,
                                 bool trimWideSpaces);
