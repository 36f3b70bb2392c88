#pragma once
// Text forms of path specifications and the conversions between them.
//
// A path specification holds its texts in its code page, in slash form: POSIX
// byte strings in which only '/' separates, '/' alone is the root and a
// backslash is an ordinary file-name character. Three forms leave the object:
// - the native form (GetString): no trailing separator, except the root "/";
// - the path text (GetPathText): for code page 65530 the marked form (the byte
//   0x01 and the encoded UTF-16), for the byte code pages below the path bytes
//   themselves, for any other code page the marked form again;
// - the system path: the bytes handed to the system, UTF-8 by convention.
//
// Byte code pages are -1 (the system's ANSI code page, UTF-8 here) and 65001:
// their texts reach the system unchanged, so a file name that is not valid UTF-8
// round-trips. Every other conversion runs through UTF-16 and fails, rather than
// substitutes, on a character the target cannot hold.
#include <cstdint>
#include <string>

#include "qanbasiclibs/qanz/core/QanZString.h"

// The code page a conversion runs in: -2 stands for the library default code
// page, and -1 for that too while the library default is unset.
int32_t QanYPathSpecResolveCodePage(int32_t codePage);

// True for the code pages whose texts are the system's path bytes unchanged.
bool QanYPathSpecIsByteCodePage(int32_t codePage);

// The UTF-16 form of a text in codePage; a marked text is decoded whatever the
// code page. A null text gives an empty result. 0, or -1 for a text that is not
// valid in its code page.
int16_t QanYPathSpecTextToWide(const char* text, int32_t codePage, std::u16string* out);

// out receives UTF-16 text converted into codePage (the encoded form for 65530)
// and is labelled codePage. 0, or -1 with out unchanged when a character cannot
// be held.
int16_t QanYPathSpecWideToText(const std::u16string& text, int32_t codePage, QanZString* out);

// out receives text read in source (a marked text is recognised by its marker)
// converted into target, labelled target. Between byte code pages the bytes are
// copied unchanged. 0, or -1 with out unchanged.
int16_t QanYPathSpecConvertText(const char* text, int32_t source, int32_t target, QanZString* out);

// The system path of a text in codePage (a marked text is decoded). 0, or -1
// when the text cannot be converted.
int16_t QanYPathSpecToSystemPath(const char* text, int32_t codePage, std::string* out);

// out receives system path bytes converted into codePage, labelled codePage.
// 0, or -1 with out unchanged when the bytes cannot be held in that code page.
int16_t QanYPathSpecFromSystemPath(const std::string& bytes, int32_t codePage, QanZString* out);

// out receives the path text of a text in codePage (see above); -1 with out
// unchanged when the text cannot be decoded.
int16_t QanYPathSpecMakePathText(const char* text, int32_t codePage, QanZString* out);

// The absolute form of a system path: a relative path is taken below the current
// folder, then "." and ".." and doubled separators are removed lexically, links
// not followed (".." of the root is the root). A trailing separator stays, but a
// final "." or ".." leaves none: "/a/b/.." is "/a". -1 for an empty path or when
// the current folder is not known.
int16_t QanYPathSpecFullPath(const std::string& path, std::string* out);

// A text written by a Windows build of the program (an old settings or preset
// file), with every '\' that is a character of its own turned into '/'; a '\'
// inside a double-byte character of the text's code page stays. Setters never do
// this themselves, since '\' is an ordinary file-name character here.
QanZString QanYPathSpecFromWindowsText(const QanZString& text);

// The largest byte count not above maxBytes that ends on a character boundary of
// text in codePage (0 for maxBytes <= 0, the whole length when it fits).
int32_t QanYPathSpecCutLength(const char* text, int32_t maxBytes, int32_t codePage);

// The first character boundary of text in codePage at byte index from or after.
int32_t QanYPathSpecTailStart(const char* text, int32_t from, int32_t codePage);

// True when a relative folder text from outside (settings, presets, files) may be
// joined below a base: it is not empty, not absolute, and has no empty and no ".."
// component, so that the joined folder stays below the base. One trailing '/' is
// allowed.
bool QanYPathSpecIsSafeRelative(const char* text);

// True when a file name may be placed in a folder: not empty, no '/', not "." or "..".
bool QanYPathSpecIsSafeFileName(const char* name);
