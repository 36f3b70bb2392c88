#pragma once
// The user's trash, after the freedesktop.org Trash rules. A trash folder holds
// files/ with the trashed items and info/ with one NAME.trashinfo per item:
//   [Trash Info]
//   Path=<the original path, URL-escaped>
//   DeletionDate=<local time, YYYY-MM-DDThh:mm:ss>
// The home trash is $XDG_DATA_HOME/Trash (default ~/.local/share/Trash) and takes
// items of its own file system with their absolute paths. An item on another file
// system goes to the trash at the top of that file system: $topdir/.Trash/$uid
// when the administrator made $topdir/.Trash a sticky folder (not a link), else
// $topdir/.Trash-$uid; its path is recorded relative to $topdir.
#include <string>

namespace platform {

// Moves the file, link or folder at the absolute path into the trash under its
// own name, or "name.2", "name.3", ... when that is taken (the info file is
// created exclusively first, so two trashings never share a name). False when
// any step fails; the item then stays where it was and no info file is left.
// trashedAs receives the item's path inside files/.
bool moveToTrash(const char* path, std::string* trashedAs = nullptr);

// The home trash folder; false when the user's data folder is not known.
bool homeTrashFolder(std::string* out);

// Path bytes escaped as in URLs: letters, digits, "-_.!~*'()" and '/' stay, every
// other byte becomes %XX.
std::string trashEscapePath(const std::string& path);

} // namespace platform
