#pragma once
// A shared library loaded at run time and the addresses of its exported
// functions by name.
#include <string>

namespace platform {

// Opaque handle of a loaded library; null when none.
using LibraryHandle = void*;

// Loads the library file at path (a path with a '/' is taken as it stands; a
// bare file name goes through the system's search order). Null when it cannot
// be loaded; *error (optional) receives the loader's reason.
LibraryHandle loadLibrary(const std::string& path, std::string* error);
// The address of an exported function, or null when the library has none.
void* libraryFunction(LibraryHandle library, const char* name);
// Unloads the library; a null handle does nothing.
void unloadLibrary(LibraryHandle library);

} // namespace platform
