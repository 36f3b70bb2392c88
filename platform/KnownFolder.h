#pragma once
// The user's well-known folders, after the freedesktop base-directory and
// user-directory rules: $XDG_CONFIG_HOME, $XDG_DATA_HOME and $XDG_CACHE_HOME (or
// their defaults below the home folder), and the XDG_..._DIR entries of
// user-dirs.dirs in the configuration folder. Paths are absolute, without a
// trailing separator, and are not created.
#include <string>

namespace platform {

enum class KnownFolder {
    Home,      // $HOME, else the password database's home folder
    Desktop,   // XDG_DESKTOP_DIR, else $HOME/Desktop
    Documents, // XDG_DOCUMENTS_DIR, else $HOME
    Pictures,  // XDG_PICTURES_DIR, else $HOME
    Music,     // XDG_MUSIC_DIR, else $HOME
    Videos,    // XDG_VIDEOS_DIR, else $HOME
    Templates, // XDG_TEMPLATES_DIR, else $HOME
    Config,    // $XDG_CONFIG_HOME, else $HOME/.config
    Data,      // $XDG_DATA_HOME, else $HOME/.local/share
    Cache,     // $XDG_CACHE_HOME, else $HOME/.cache
};

// False when not even the home folder is known.
bool knownFolderPath(KnownFolder folder, std::string* out);

} // namespace platform
