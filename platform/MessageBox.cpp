#include "platform/MessageBox.h"

#include <atomic>
#include <cstdio>

namespace platform {

namespace {

std::atomic<MessageBoxHandler> g_messageBox{nullptr};
std::atomic<MainWindowQuery> g_mainWindow{nullptr};
std::atomic<OpenFileHandler> g_openFile{nullptr};

int32_t headlessMessageBox(const char* text, int32_t style)
{
    std::fprintf(stderr, "[message box] %s\n", text ? text : "");
    std::fflush(stderr);
    switch (style & kMessageBoxButtonMask) {
    case kMessageBoxYesNo:
    case kMessageBoxYesNoCancel:
        return kMessageBoxResultNo;
    default:
        return kMessageBoxResultOk;
    }
}

} // namespace

MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler)
{
    return g_messageBox.exchange(handler);
}

int32_t showMessageBox(const char* text, int32_t style)
{
    if (MessageBoxHandler h = g_messageBox.load())
        return h(text, style);
    return headlessMessageBox(text, style);
}

MainWindowQuery setMainWindowQuery(MainWindowQuery query)
{
    return g_mainWindow.exchange(query);
}

bool mainWindowVisible()
{
    MainWindowQuery q = g_mainWindow.load();
    return q && q();
}

OpenFileHandler setOpenFileHandler(OpenFileHandler handler)
{
    return g_openFile.exchange(handler);
}

bool openFileForUser(const char* path)
{
    OpenFileHandler h = g_openFile.load();
    if (!h)
        return false;
    h(path);
    return true;
}

} // namespace platform
