#pragma once
// Message boxes of engine code. The application routes them to a dialog; without
// a handler the text goes to stderr and the box answers at once (OK, or No where
// there is a choice), so a headless run or a test never blocks on one.
#include <cstdint>

namespace platform {

// Style bits: one button set, one icon, and placement flags.
enum MessageBoxStyle : int32_t {
    kMessageBoxOk = 0x0,
    kMessageBoxYesNoCancel = 0x3,
    kMessageBoxYesNo = 0x4,
    kMessageBoxButtonMask = 0xF,
    kMessageBoxIconError = 0x10,
    kMessageBoxIconQuestion = 0x20,
    kMessageBoxIconInformation = 0x40,
    kMessageBoxIconMask = 0xF0,
    kMessageBoxSetForeground = 0x10000,
    kMessageBoxTopMost = 0x40000,
};

// Button pressed.
enum MessageBoxResult : int32_t {
    kMessageBoxResultOk = 1,
    kMessageBoxResultCancel = 2,
    kMessageBoxResultYes = 6,
    kMessageBoxResultNo = 7,
};

// Shows text (UTF-8) in a box of the given style; returns the button pressed.
using MessageBoxHandler = int32_t (*)(const char* text, int32_t style);

// Installs handler (null restores the headless default); returns the previous one.
MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler);

int32_t showMessageBox(const char* text, int32_t style);

// Whether the application's main window exists and is visible; false until the
// application installs a query.
using MainWindowQuery = bool (*)();
MainWindowQuery setMainWindowQuery(MainWindowQuery query);
bool mainWindowVisible();

// Opens a file for the user to read (a text viewer) without waiting for it. The
// application installs the handler; headless, nothing is started. True when a
// handler took the file.
using OpenFileHandler = void (*)(const char* path);
OpenFileHandler setOpenFileHandler(OpenFileHandler handler);
bool openFileForUser(const char* path);

} // namespace platform
