#pragma once
// Removing whole folders. A tree is removed only when the caller named it
// clearly: an empty or relative path, one with "." or ".." components, the root,
// the user's home folder and its ancestors are refused (isProtectedFolder), also
// when they are reached through a link. Walks go through folder descriptors and
// never follow a link: a link inside the tree is removed as a link.
namespace platform {

// True for the paths above, which no tree removal or clean-up may take.
bool isProtectedFolder(const char* path);

// Removes the file, link or folder with everything below it. False when the path
// is protected (nothing touched) or something of it remains.
bool removeTree(const char* path);

// Removes everything inside the folder and keeps the folder (a link to a folder
// names that folder). False when the path is protected (nothing touched), is not
// a folder, or the folder is not empty afterwards.
bool removeTreeContents(const char* path);

} // namespace platform
