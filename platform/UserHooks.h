#pragma once
// What the engine shows a person: a file opened in the user's viewer and an error
// box. Both go through hooks that the application installs and tests capture; the
// defaults show nothing (the error box text goes to stderr) and never block.

namespace platform {

// Opens a text file for the user; true when a viewer was started.
using OpenForUserHook = bool (*)(const char* path);
// Shows an error message with a caption.
using ErrorBoxHook = void (*)(const char* text, const char* caption);

// Install a hook (null restores the default); each returns the previous one.
OpenForUserHook setOpenForUserHook(OpenForUserHook hook);
ErrorBoxHook setErrorBoxHook(ErrorBoxHook hook);

bool openForUser(const char* path);
void showErrorBox(const char* text, const char* caption);

} // namespace platform
