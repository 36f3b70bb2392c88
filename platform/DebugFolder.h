#pragma once
// The folder that receives debug and trace files. A setting: by default the
// user's cache folder ($XDG_CACHE_HOME/qan, else ~/.cache/qan); tests point it at
// a temporary folder. Never the current directory.
#include <string>

namespace platform {

// Sets the folder (null or empty restores the default).
void setDebugFolder(const char* path);

// The folder, without a trailing '/'.
std::string debugFolder();

// The folder after creating it and its parents when missing; empty when it
// cannot be created.
std::string ensureDebugFolder();

} // namespace platform
