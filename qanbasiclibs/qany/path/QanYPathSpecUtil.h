#pragma once
// File-system functions on path specifications that belong to no single object:
// setting a folder from the process's surroundings (current, temporary and the
// user's special folders), the display text of a path in the ANSI code page,
// file queries and creation, companion files and free names, batch copies,
// moves and deletions, folder listings and clean-up.
//
// Nothing here replaces a file unless its description says so, and no call
// removes a tree it was not clearly given: an unset, relative, unnormalised or
// root folder, the home folder and its ancestors are refused (see
// platform/RemoveTree.h). Deleting "with undo" moves items to the user's trash;
// when that fails they stay where they were. Long batches ask their progress
// object before each item and stop with kAborted when it cancels.
#include <cstdint>
#include <string>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZList.h"
#include "qanbasiclibs/qanz/core/QanZProgress.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qany/path/QanYPathSpecA.h"
#include "qanbasiclibs/qany/path/QanYPathSpecDirA.h"
#include "qanbasiclibs/qany/path/QanYPathSpecFileKind.h"
#include "qanbasiclibs/qany/path/QanYPathSpecR.h"

class QanYPathSpecUtil {
public:
    // Result codes of the file operations besides 0 and -1.
    static constexpr int16_t kCancelled = 1;         // a listing's progress object cancelled
    static constexpr int16_t kNothingFound = 1001;   // a listing found nothing
    static constexpr int16_t kAborted = 1002;        // a batch's progress object cancelled
    static constexpr int16_t kTargetExists = 1003;   // a target name is taken
    static constexpr int16_t kErrFileExists = -10501;
    static constexpr int16_t kErrFileInUse = -10512; // the file is locked

    // Dispositions of CreateEmptyFile and CreateFileHandle (the values callers
    // pass); any other value fails.
    static constexpr int32_t kCreateNew = 1;    // fails when the file exists
    static constexpr int32_t kCreateAlways = 2; // creates or truncates
    static constexpr int32_t kOpenAlways = 4;   // opens or creates
    // Flag of CreateFileHandle: the file's name goes as soon as it is open, so
    // the file disappears with its last descriptor.
    static constexpr int32_t kFlagDeleteOnClose = 0x4000000;

    // Operation flags of the deletions (the values callers pass).
    static constexpr int16_t kFileOpSilent = 0x4;
    static constexpr int16_t kFileOpNoConfirmation = 0x10;
    static constexpr int16_t kFileOpAllowUndo = 0x40; // into the trash instead of deleting
    static constexpr int16_t kFileOpNoErrorUi = 0x400;
    static constexpr int16_t kDeletePermanently = kFileOpSilent | kFileOpNoConfirmation | kFileOpNoErrorUi;
    static constexpr int16_t kDeleteToTrash = kDeletePermanently | kFileOpAllowUndo;

    // Drive-kind bits of GetDrives (platform/Mounts.h gives the kinds).
    static constexpr int32_t kDriveNoRootDir = 0x1;
    static constexpr int32_t kDriveRemovable = 0x2;
    static constexpr int32_t kDriveFixed = 0x4;
    static constexpr int32_t kDriveRemote = 0x8;
    static constexpr int32_t kDriveCdRom = 0x10;
    static constexpr int32_t kDriveRamDisk = 0x20;

    // Depth of SearchFiles that lists sub-folders as items instead of entering them.
    static constexpr int32_t kDepthFoldersAsItems = -2;

    // Filter of SearchFiles: true keeps the file.
    using SearchFilter = bool (*)(const QanYPathSpecA& path, void* data);

    // An entry of CleanUpFolder's keep list: a file name with its extension, or a
    // folder name (isFolder not 0).
    struct CleanUpKeep {
        QanZString m_Name;
        uint8_t m_IsFolder = 0;
    };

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

    // --- Queries and creation -------------------------------------------------
    // Seconds since 1970 of the last write / of the creation (the birth time, or
    // the last write where the file system keeps none); -1 when unreadable.
    static int64_t GetLastWriteTime(const QanYPathSpecA& spec);
    static int64_t GetCreationTime(const QanYPathSpecA& spec);
    // The size; -1 when unreadable.
    static int64_t GetFileSize64(const QanYPathSpecA& spec);
    // The path is shorter than the system's path limit.
    static bool IsPathLengthValid(const QanYPathSpecA& spec);
    // Creates (or opens) the file as the disposition says and closes it. 0 or -1.
    static int16_t CreateEmptyFile(const QanYPathSpecA& spec, int32_t disposition);
    // The same, handing out the open descriptor (the caller closes it; -1 on
    // failure). kErrFileExists when the file exists, kErrFileInUse when it is
    // locked, -1 for any other failure. reserved is not used.
    static int16_t CreateFileHandle(const QanYPathSpecA& spec, int32_t disposition, int32_t reserved, int32_t flags,
                                    int32_t& out);
    // The text's bytes become the whole file (created, or an existing one
    // rewritten). -1 for a null text, else the file storage's code.
    static int16_t WriteText(const QanYPathSpecA& spec, const char* text);

    // --- Companions, free names and batches ---------------------------------
    // A copy of source with the extension ".THM" (kind from the extension table).
    static QanYPathSpecA MakeThumbnailPath(const QanYPathSpecA& source);
    // Gives the file and its companions (FindSameBaseNameFiles) the new base
    // name, their extensions in capitals (caseMode 1), small letters (2) or as
    // they are. kTargetExists, with nothing renamed, when a target name is taken;
    // -1 for a new name that is empty or not a plain name. When one rename fails
    // the files renamed before get their old names back, and its code is the
    // result.
    static int16_t RenameWithCompanions(QanYPathSpecA file, const char* newBaseName, int32_t caseMode);
    // The first free name of base + extension: as it is, then with a counter,
    // "%s (%d)%s" from 2 (style other than 1) or "%s_%02d%s" from 1 (style 1).
    // The free name is created as an empty file, exclusively, so it is never a
    // file that exists and no other caller gets it; the caller writes into it or
    // replaces it. Empty when maxTries (>= 0) alternatives were taken, or when a
    // name cannot be created for another reason (no such folder, no right, a name
    // too long). A negative maxTries tries without limit.
    static QanZString MakeUniqueFileName(QanZString base, QanZString extension, int32_t maxTries, const int32_t& style);
    // MakeUniqueFileName on the path's folder and base name and its extension; an
    // empty object when no free name was made.
    static QanYPathSpecA MakeUniquePath(const QanYPathSpecA& source, int32_t maxTries, const int32_t& style);
    // The UTF-16 paths of the set elements, each followed by a zero unit, the list
    // closed by a second zero unit. -1 for an empty list or when no path is set.
    static int16_t MakeMultiPathString(const QanZListTemplate<QanYPathSpecA>& list, QanZBuffer<char16_t>& out);
    // Copies or moves sources[i] to targets[i] (files, and folders with all they
    // hold; links as links). An existing target is replaced only when confirm is
    // false (there is nobody to ask); with confirm it fails the item. A folder
    // target must not exist. -1 for lists of different or zero length, an unset
    // path, or the first item that fails (items done before stay done);
    // kAborted when progress cancels. With showProgress, progress receives the
    // count of items done. title names the batch for the user (kept for callers;
    // no window shows it here).
    static int16_t ShellCopyOrMove(const QanZListTemplate<QanYPathSpecA>& sources,
                                   const QanZListTemplate<QanYPathSpecA>& targets, QanZProgress* progress,
                                   QanZString title, bool copy, bool showProgress, bool confirm);
    // ShellCopyOrMove without progress object, replacing existing targets.
    static int16_t CopyOrMoveFiles(const QanZListTemplate<QanYPathSpecA>& sources,
                                   const QanZListTemplate<QanYPathSpecA>& targets, bool copy);
    // Deletes the listed files and folders (unset elements are passed over):
    // into the trash with kFileOpAllowUndo in shellFlags, else permanently. -1
    // for an empty list or when an item fails (others are still tried); kAborted
    // when progress cancels.
    static int16_t ShellDeleteFiles(const QanZListTemplate<QanYPathSpecA>& files, QanZProgress* progress,
                                    QanZString title, int32_t shellFlags);

    // --- Listings -------------------------------------------------------------
    // Appends the files of the folder tree (depth 0: the folder only; n > 0: n
    // levels below; < 0: all) whose extension equals one of the kinds (no kinds,
    // or count < 1: every file), each with its recorded times and size. Hidden
    // files count. A folder reached again through a link is not entered again; a
    // name that cannot be held in the code page is passed over. 0 when a file was
    // appended, -1 otherwise.
    static int16_t SearchFilesFast(QanZListTemplate<QanYPathSpecA>& list, const QanYPathSpecDirA& folder,
                                   const QanYPathSpecFileKind* kinds, int32_t count, int32_t depth);
    // Appends files of the folder tree that pass the kinds and the filter; with
    // depth kDepthFoldersAsItems the sub-folders are listed as items (filter
    // only) and not entered. Names starting with '.' count only with hidden.
    // folders receives every folder entered (mode 0, before its contents) or
    // every folder that directly holds an appended item (mode 1, after them);
    // sub-folders named in exclusions are neither listed nor entered. times
    // records times and size on the files. 0 when the list holds an element at
    // the end, kNothingFound when not, -1 when the folder cannot be read;
    // kCancelled when progress cancels (asked before each item).
    static int16_t SearchFiles(QanZListTemplate<QanYPathSpecA>& list, const QanYPathSpecDirA& folder,
                               const QanYPathSpecFileKind* kinds, int32_t count, int32_t depth,
                               QanZListTemplate<QanYPathSpecDirA>* folders, QanZProgress* progress,
                               SearchFilter filter, void* data, bool hidden, int32_t mode,
                               const QanZListTemplate<QanYPathSpecDirR>* exclusions, bool times);
    // Appends the folder's immediate sub-folders (hidden ones with hidden).
    // Results as SearchFiles.
    static int16_t SearchFolders(QanZListTemplate<QanYPathSpecDirA>& folders, const QanYPathSpecDirA& folder,
                                 QanZProgress* progress, bool hidden);
    // Empties the list, then appends the mount points whose drive kind is in the
    // mask (kDrive... bits), each once, in the mount table's order; with
    // needVolume only those that answer a status query. -1 when the mount table
    // cannot be read.
    static int16_t GetDrives(QanZListTemplate<QanYPathSpecDirA>& folders, int32_t mask, bool needVolume);

    // --- Deletion, copies, clean-up -------------------------------------------
    // Removes the file (also a read-only one; a link is removed as a link, never a
    // folder). 0 or -1.
    static int16_t DeleteFile(const QanYPathSpecA& file);
    // Deletes the file or folder at the system path, or with contentsOnly what
    // the folder holds: into the trash with kFileOpAllowUndo in flags, else
    // permanently. -1 for a protected path (nothing touched), a missing one, or
    // when something could not be deleted.
    static int16_t ShellDelete(const std::string& path, const int16_t& flags, bool contentsOnly = false);
    // Copies or moves the files into the folder under their own names; an
    // existing target is not replaced and fails the batch. -1 for an empty list,
    // no set path, an unset or missing folder, or the first file that fails;
    // kAborted when progress cancels. title as in ShellCopyOrMove.
    static int16_t CopyFiles(const QanZListTemplate<QanYPathSpecA>& files, const QanYPathSpecDirA& target,
                             QanZProgress* progress, QanZString title, bool copy);
    // Deletes every file of the folder and every visible sub-folder (with all it
    // holds) that no keep entry names; hidden sub-folders stay. Refused (-1,
    // nothing touched) for a protected folder. Otherwise the code of the last
    // step: the last sub-folder deletion, else the last conversion of a folder
    // entry's name, else the sub-folder listing's (kNothingFound when there was
    // none); failed deletions do not stop it.
    static int16_t CleanUpFolder(const QanYPathSpecDirA& folder, const QanZListTemplate<CleanUpKeep>& keep);
};
