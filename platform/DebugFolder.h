#pragma once
// The folder that debug and log files go to: a setting that defaults to the user's
// cache folder ($XDG_CACHE_HOME/qan, else ~/.cache/qan). Never the current folder.
#include <string>

namespace platform {

// The folder, without trailing '/'. Not created by this call.
std::string debugFolder();

// Overrides the folder (an empty text restores the default); tests point it at a
// temporary folder.
void setDebugFolder(const std::string& folder);

// debugFolder() + '/' + name, creating the folder first. Empty when the folder
// cannot be created.
std::string debugFilePath(const char* name);

} // namespace platform
