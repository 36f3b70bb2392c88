#pragma once
// File-system functions on path specifications that belong to no single object:
// setting a folder from the process's surroundings (current, temporary and the
// user's special folders) and the display text of a path in the ANSI code page.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qany/path/QanYPathSpecA.h"
#include "qanbasiclibs/qany/path/QanYPathSpecDirA.h"

class QanYPathSpecUtil {
public:
    // Special-folder ids (the values settings and callers use). Those not listed
    // have no folder here. The user's folders follow the XDG rules; see
    // platform/KnownFolder.h.
    static constexpr int32_t kSpecialFolderDesktop = 0x00;          // desktop folder
    static constexpr int32_t kSpecialFolderPersonal = 0x05;         // documents
    static constexpr int32_t kSpecialFolderMyMusic = 0x0D;
    static constexpr int32_t kSpecialFolderMyVideo = 0x0E;
    static constexpr int32_t kSpecialFolderDesktopDirectory = 0x10;
    static constexpr int32_t kSpecialFolderTemplates = 0x15;
    static constexpr int32_t kSpecialFolderAppData = 0x1A;          // $XDG_CONFIG_HOME
    static constexpr int32_t kSpecialFolderLocalAppData = 0x1C;     // $XDG_DATA_HOME
    static constexpr int32_t kSpecialFolderInternetCache = 0x20;    // $XDG_CACHE_HOME
    static constexpr int32_t kSpecialFolderMyPictures = 0x27;
    static constexpr int32_t kSpecialFolderProfile = 0x28;          // home
    // Flag bits that may accompany an id; they are ignored.
    static constexpr int32_t kSpecialFolderFlagMask = 0xFF00;

    // The process's current folder; -1 when it cannot be told or held in the
    // folder's code page.
    static int16_t SetToCurrentDirectory(QanYPathSpecDirA& dir);
    // The folder for temporary files ($TMPDIR, else /tmp); -1 for a null folder.
    static int16_t SetToTempDirectory(QanYPathSpecDirA* dir);
    // Walks a null-terminated array of "NAME=value" entries (the environment):
    // the value of an entry starting with "tmp=" or "temp=" (ASCII case ignored)
    // is set as ANSI text (SetPathA); the walk stops at the first that sets. -1
    // for a null folder or array, or when no entry matched and set.
    static int16_t SetFromTempEnvironment(QanYPathSpecDirA* dir, const char* const* environment);
    // The same over command-line arguments, each value set as a text in the
    // folder's code page (SetPath).
    static int16_t SetFromTempArguments(QanYPathSpecDirA* dir, const char* const* arguments);
    // The special folder of that id; -1 when there is none here.
    static int16_t SetToSpecialFolder(int32_t specialFolder, QanYPathSpecDirA& dir);
    // GetPathString of the path in the ANSI code page (UTF-8 here): a path held in
    // ANSI or UTF-8 as it is, one held in the encoded form decoded, any other code
    // page the text "Unrecognized code page.".
    static QanZString& GetPathStringAnsi(const QanYPathSpecA& path, QanZString& out, int32_t maxLength);
};
