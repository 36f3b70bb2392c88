#pragma once
// Small functions on path texts: trailing-separator removal, folder creation with
// missing parents, file name, extension and folder of a path, and trimming of
// spaces. Each returns a new text and leaves its argument alone. Wide texts are
// UTF-16; the system-path form of folder creation takes the path bytes.
#include <string>

// The path without one trailing '/'; the root "/" keeps it.
std::u16string QanYRemoveBackslash(const std::u16string& path);

// True when the folder exists afterwards: it and its missing parents are created
// as needed, and a folder that another process creates at the same moment counts
// as created. False for an empty or null path, for a relative path whose first
// folder does not exist, for a path longer than the system accepts, or when a
// creation fails.
bool QanYCreateDirectoryTree(const std::u16string& path);
bool QanYCreateDirectoryTree(const char* systemPath);

// The last element of the path (a folder path gives the folder's name); without
// extension it is cut before its last dot, unless that dot is its last character.
std::u16string QanYGetFileNameOfPath(const std::u16string& path, bool withoutExtension);

// The text after the last dot of the last element (with the dot when asked);
// empty when there is no dot or it is the element's last character.
std::u16string QanYGetExtensionOfPath(const std::u16string& path, bool withDot);

// The folder part of the path, normalised (QanYPathComponents), ending with '/'
// when keepSeparator is set.
std::u16string QanYGetFolderOfPath(const std::u16string& path, bool keepSeparator);

// The text without U+0020 at both ends; a text of spaces alone gives the empty
// text. Tabs and other white space stay.
std::u16string QanYTrimSpaces(const std::u16string& text);
