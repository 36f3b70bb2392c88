#pragma once
// An absolute file path: a folder part (QanYPathSpecDirA) and a file-name part
// (QanYPathSpecFile with its extension and file-kind id). The engine names every
// file it reads or writes by one; readers are chosen by the file-kind id.
//
// Setting a full path makes it absolute against the current folder and removes
// "." and ".." components and doubled separators lexically, without following
// links; then the text after the last '/' becomes the file name and the text up
// to it the folder. A setter that fails leaves the whole path unchanged.
//
// The texts built from the parts are cached until the next change: the path text
// (GetPathText), the slash form (GetPath), UTF-16 (GetPathW) and the system path
// bytes (GetSystemPath). They are built under the object's cache lock, so that
// several threads may read one path while nobody changes it; changes belong to
// one thread at a time.
//
// The record text is that of the folder (QanYPathSpecDirA.h): a type "0" record
// of the quoted folder text and file name.
//
// The file on disk: existence asks for the name itself (a dangling link is a
// name that is taken), while attributes, times and size follow links to the
// file. Times are 64-bit seconds since 1970. Renames and moves never replace an
// existing file. A folder listing records the times and size it read on the
// paths it hands out (GetRecorded...); copies carry them.
#include <cstdint>
#include <string>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZCacheManKey.h"
#include "qanbasiclibs/qanz/core/QanZList.h"
#include "qanbasiclibs/qanz/core/QanZObjContainer.h"
#include "qanbasiclibs/qanz/core/QanZPathSpecA.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qanz/core/QanZStDeleter.h"
#include "qanbasiclibs/qany/path/QanYPathSpec.h"
#include "qanbasiclibs/qany/path/QanYPathSpecDirA.h"
#include "qanbasiclibs/qany/path/QanYPathSpecFile.h"
#include "qanbasiclibs/qany/path/QanYPathSpecR.h"
#include "qanbasiclibs/qany/system/QanYDateTime.h"

class QanYPathSpecA : public QanYPathSpecBase, public QanZPathSpecA {
public:
    // Time modes of MoveTo.
    static constexpr int32_t kMoveKeepTimes = 1; // the moved file keeps the source's times
    static constexpr int32_t kMoveTimesNow = 2;  // the moved file gets the current time

    QanYPathSpecA();
    // Code page, both parts, the recorded times and size; caches start empty.
    QanYPathSpecA(const QanYPathSpecA& other);
    // The relative file below base (unset when the join is refused: see
    // QanYPathSpecDirA::MakeSubDir; the file name must be a plain name).
    QanYPathSpecA(const QanYPathSpecDirA& base, const QanYPathSpecR& relative);
    // The file in the folder (unset for a file name that is empty, ".", ".." or
    // holds a '/').
    QanYPathSpecA(const QanYPathSpecDirA& dir, const QanYPathSpecFile& file);
    // The folder itself as a file: its last component becomes the file name.
    explicit QanYPathSpecA(const QanYPathSpecDirA& dir);
    QanYPathSpecA& operator=(const QanYPathSpecA& other)
    {
        Assign(other);
        return *this;
    }
    ~QanYPathSpecA() override = default;

    // Code page, both parts, the recorded times and size.
    virtual void Assign(const QanYPathSpecA& other);
    // True when neither is set; else file names and folders equal byte for byte.
    virtual bool IsEqual(const QanYPathSpecA& other) const;
    virtual bool IsNotEqual(const QanYPathSpecA& other) const;
    // The paths without extension (GetBaseName with folder) compared byte for
    // byte: negative, 0 or positive.
    virtual int32_t CompareWithoutExtension(const QanYPathSpecA& other) const;
    // Folder and file name both set.
    virtual bool IsSet() const;
    // The path for display, shortened to maxLength bytes when maxLength >= 0: the
    // file name keeps its extension, the folder loses its start ("...").
    virtual QanZString& GetPathString(QanZString& out, int32_t maxLength) const;
    // A plain text (SetPath) or a record text. The code of the failing step with
    // the path cleared: -1 for a bad record type, -4 for a record that does not
    // fit, or the path setter's code.
    virtual int16_t SetString(const char* text, bool serialised);
    // Plain: folder text and file name in slash form. Record: see above; -1 with
    // out empty when the path is too long for a record.
    virtual int16_t GetText(QanZString& out, bool serialised) const;
    // UTF-16 text, converted into the code page and set.
    virtual int16_t SetPath(const char16_t* text);
    virtual int16_t SetPathW(const std::u16string& text);
    // A text in the code page (a marked text is decoded); null or empty clears.
    // -1 when the full path cannot be made or is longer than the system allows, or
    // the conversion's code; the path is then unchanged.
    virtual int16_t SetPath(const char* text);
    // -1 for a string without code page; otherwise converted from its label.
    virtual int16_t SetPath(const QanZString& text);
    // Empties both parts; the recorded times and size stay.
    virtual void Clear();
    // The name split at its last '.'; the folder stays.
    virtual int16_t SetFileName(const char* name);
    virtual QanZString GetFileName() const;
    virtual QanZString GetName() const;
    virtual int16_t SetBaseName(const QanZString& name);
    virtual int16_t SetBaseName(const char* name);
    // The base name, with the folder's native path in front when asked.
    virtual void GetBaseName(QanZString& out, bool withDirectory) const;
    virtual int16_t SetFileKind(const QanYPathSpecFileKind& kind);
    virtual QanYPathSpecFileKind GetFileKind() const;
    // The stored kind id; no text changes.
    virtual int16_t SetFileKindId(int32_t id);
    virtual int32_t GetFileKindId() const;
    virtual void MakeUpperFileKind();
    virtual void MakeLowerFileKind();
    // When IsDirectory: out is set to the path and true; else false with out
    // untouched.
    virtual bool ToDirectory(QanYPathSpecDirA& out) const;
    virtual QanYPathSpecFile GetFilePart() const;
    virtual QanYPathSpecDirA GetDirectory() const;
    // The path text of the native path (see QanYPathSpecText.h); empty without a
    // folder part. The pointer stays valid until the object changes.
    virtual const char* GetPathText() const;
    // No drive letters here: -1.
    virtual int32_t GetDriveNumber() const;

    // --- The file on disk ---------------------------------------------------
    // The name exists (file, folder or link, also a dangling one).
    virtual bool IsFileExist() const;
    // What the path leads to exists (links followed).
    bool IsExist() const;
    // The kAttribute... bits of QanYPathSpecDirA: read-only (no write permission
    // for the owner), hidden (a name that starts with '.'), directory; 0 when the
    // file cannot be examined.
    int32_t GetAttributes() const;
    virtual bool IsDirectory() const;
    // Sets the add bits and clears the remove bits (remove wins). Only read-only
    // can change here: hidden is the name's leading '.' and there is no system
    // attribute, so a request that would change either answers false with nothing
    // changed, as does a missing file.
    bool SetAttributes(const int32_t& add, const int32_t& remove);
    // Seconds since 1970 of the last write; -1 when unset or unreadable.
    virtual int64_t GetLastWriteTime() const;
    // The size when below 2^31; -1 for a larger or unreadable file.
    int32_t GetFileSize() const;
    // Moves the file to to's path (to another file system as well, for files),
    // never replacing an existing file. 0 or -1.
    virtual int16_t Rename(const QanYPathSpecA& to) const;
    // Rename; with retry a failure is tried once more after 10 ms. Time mode
    // kMoveKeepTimes gives the moved file the source's access and write times (as
    // read before the move; none when they cannot be read), kMoveTimesNow the
    // current time; setting them is not reported. 0 or -1.
    int16_t MoveTo(const QanYPathSpecA& to, int32_t timeMode, bool retry) const;
    // copy: the file's contents, permission bits and write time replace to's
    // file whole (an existing one as well); otherwise Rename. 0 or -1.
    int16_t CopyOrMoveTo(const QanYPathSpecA& to, bool copy) const;
    // out = the folder part; true.
    bool GetParentDirectory(QanYPathSpecDirA& out) const;
    // Appends a copy of every file in the folder whose base name is this path's
    // base name, byte for byte, with any one extension (this file included):
    // IMG_0001.DNG finds IMG_0001.JPG and IMG_0001.THM, not IMG_0001.JPG.bak.
    // -1 when the folder cannot be read or no name starts with the base name and
    // a dot (or is the base name); 0 otherwise, also when nothing was appended.
    int16_t FindSameBaseNameFiles(QanZListTemplate<QanYPathSpecA>& list) const;

    // Times a folder listing recorded; null when none was.
    const QanYDateTime* GetRecordedCreationTime() const { return m_creationTime.Get(); }
    const QanYDateTime* GetRecordedLastWriteTime() const { return m_lastWriteTime.Get(); }
    const QanYDateTime* GetRecordedLastAccessTime() const { return m_lastAccessTime.Get(); }
    void SetRecordedCreationTime(const QanYDateTime& time);
    void SetRecordedLastWriteTime(const QanYDateTime& time);
    void SetRecordedLastAccessTime(const QanYDateTime& time);

    // The full path in slash form in the code page (a path without file name ends
    // with '/'); a path without folder part is the bare file name.
    const QanZString& GetPath(bool resolveLinks, bool rebuild) const;
    // The full path in UTF-16; empty when it cannot be converted.
    const std::u16string& GetPathW(bool resolveLinks, bool rebuild) const;
    // The full path as the system's bytes; empty when unset or not convertible.
    const std::string& GetSystemPath() const;
    // The folder's native path with a trailing '/'.
    QanZString GetDirectoryText() const;
    // -1 for an unset folder; else the folder part becomes dir.
    int16_t SetDirectory(const QanYPathSpecDirA& dir);
    void GetRoot(QanZString& out, const bool& withSeparator) const;
    int16_t SetExtension(const char* text);
    QanZString GetExtension() const;
    std::u16string GetFileNameW() const;
    std::u16string& GetBaseNameW(std::u16string& out, bool withDirectory) const;
    // The file size a folder listing recorded; null when none.
    const uint64_t* GetRecordedFileSize() const;
    int16_t SetRecordedFileSize(uint64_t size);
    // The key by which caches recognise the file: its path text and, when the
    // file can be examined, its device, inode, size and modification time, so
    // that a file replaced or rewritten under the same name gets a new key.
    QanZCacheManKey GetCacheManKey() const;

    // A new storage file for a copy of this path, not opened (the caller owns
    // it); null when it cannot be made. Built with the storage files.
    QanZStorage* NewStorage() override;
    // The holder takes a new storage: 0, or -1 with the holder unchanged.
    int16_t NewStorage(QanZObjContainer<QanZStorage>& holder);

    QanYPathSpecDirA m_dir;
    QanYPathSpecFile m_file;
    QanZStDeleterEx2<QanYDateTime> m_creationTime;
    QanZStDeleterEx2<QanYDateTime> m_lastWriteTime;
    QanZStDeleterEx2<QanYDateTime> m_lastAccessTime;

private:
    void ClearCaches();
    // SetString's reading; the path is unchanged when it fails.
    int16_t ReadString(const char* text, bool serialised);
    // The parts of a full system path, committed only when both can be made.
    int16_t SetFullSystemPath(const std::string& full);
    // The full path in slash form, built from the parts, and its native form
    // (no trailing '/' but for the root).
    QanZString BuildPath() const;
    QanZString BuildNativePath() const;

    mutable QanZString m_pathText;
    mutable QanZString m_slashPath;
    mutable std::u16string m_pathW;
    mutable std::string m_systemPath;
    QanZBuffer<uint64_t> m_fileSize; // no element, or the recorded size
    mutable QanZSemaphoreX m_CacheLock;
};
