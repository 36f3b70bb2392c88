#pragma once
// An absolute folder: the folder part of every absolute file path, the element of
// folder lists, and the form in which settings files remember folders.
//
// The stored text is the folder in slash form with one trailing '/' ("/" for the
// root), in the folder's code page; setters store the text as given (a relative
// or unnormalised text stays so) and a marked text is decoded first. Every other
// form is derived on demand and cached until the next setter: the native path
// (GetPath, no trailing separator except the root), the path text
// (GetPathText), the UTF-16 path (GetPathW) and the system path bytes
// (GetSystemPath). The caches are filled under a lock of their own, so that
// several threads may read one folder while nobody changes it. Links are never
// resolved in these texts: the system follows
// symbolic links by itself, so both link forms give the same text.
//
// Record text (GetText / SetString): records without separators, each a type
// character, three length characters and the payload. The length L (1..9215) is
// written as L >> 8 in base 36 and (L >> 4) & 15, L & 15 in upper-case
// hexadecimal. Type "0" holds the stored text between double quotes (the quotes
// count in L). Type "1" held a Windows shell item; it is read over and never
// written.
#include <cstdint>
#include <string>

#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qany/path/QanYPathSpec.h"
#include "qanbasiclibs/qany/path/QanYPathSpecFile.h"
#include "qanbasiclibs/qany/path/QanYPathSpecR.h"

class QanYPathSpecA;

class QanYPathSpecDirA : public QanYPathSpecString {
public:
    // Attribute bits of GetAttributes.
    static constexpr uint32_t kAttributeReadOnly = 1;
    static constexpr uint32_t kAttributeHidden = 2; // a name that starts with '.'
    static constexpr uint32_t kAttributeSystem = 4; // never set here
    static constexpr uint32_t kAttributeDirectory = 8;
    // The longest record payload the three length characters carry.
    static constexpr int32_t kMaxRecordPayload = 0x23FF;

    // Nothing set; the code page is fixed at once.
    QanYPathSpecDirA() = default;
    // Code page and stored text; the caches start empty.
    QanYPathSpecDirA(const QanYPathSpecDirA& other);
    QanYPathSpecDirA& operator=(const QanYPathSpecDirA& other)
    {
        Assign(other);
        return *this;
    }
    ~QanYPathSpecDirA() override = default;

    using QanYPathSpecString::Assign;
    // With another text-holding specification: true when neither is set, else the
    // stored texts compared byte for byte.
    bool IsEqual(const QanYPathSpecString& other) const override;
    bool IsNotEqual(const QanYPathSpecString& other) const override;
    bool IsSet() const override;
    // The native form of the stored text: whole for maxLen < 0, empty for 0..2,
    // else "..." and the end of the path when it is longer than maxLen bytes (cut
    // on a character boundary).
    QanZString GetString(int32_t maxLen) const override;
    // Reads the record text. -1 for a null, empty or malformed text, with the
    // folder cleared.
    int16_t SetString(const char* text) override;
    // Writes the record text. -1 with out empty when the stored text is too long
    // for a record.
    int16_t GetText(QanZString& out) const override;

    // Code page and stored text.
    virtual void Assign(const QanYPathSpecDirA& other);
    virtual bool IsNotEqual(const QanYPathSpecDirA& other) const;
    // True when neither is set; false when only one is; else the system paths
    // compared byte for byte.
    virtual bool IsEqual(const QanYPathSpecDirA& other) const;
    // No drive letters here: -1.
    virtual int32_t GetDriveNumber() const;
    // The UTF-16 path converted into the code page and set (no full-path
    // resolution); -1 with nothing changed when it cannot be held.
    virtual int16_t SetPathW(const std::u16string& path);
    // A text in the folder's code page.
    virtual int16_t SetPath(const char* text);
    // A marked text is decoded, any other text read as ANSI (UTF-8 here); the
    // decoder's code with nothing changed on failure.
    virtual int16_t SetPathText(const char* text);
    virtual int16_t SetPathA(const char* text);
    virtual int16_t Clear();
    // The file path of a relative file below this folder (unset when the join is
    // refused, see MakeSubDir) and of a file name in it (unset for a name that is
    // empty, ".", ".." or holds a '/').
    virtual QanYPathSpecA MakeFilePath(const QanYPathSpecR& relative) const;
    virtual QanYPathSpecA MakeFilePath(const QanYPathSpecFile& file) const;
    // This folder followed by the relative folder. The result is unset when this
    // folder is unset or the relative text is empty, absolute or holds an empty or
    // ".." component, so that a folder name from a settings file never leads out
    // of the base. "." components are kept; nothing else is interpreted.
    virtual QanYPathSpecDirA MakeSubDir(const QanYPathSpecDirR& relative) const;
    // The relative folder of this folder below base: 1 when both are equal (out
    // untouched), 0 with out set, -1 when base is not an ancestor.
    virtual int16_t MakeRelative(const QanYPathSpecDirA& base, QanYPathSpecDirR& out) const;
    // The last component as a folder name; empty for the root.
    virtual QanYPathSpecFolder GetLastFolder() const;
    // The cached path text (see QanYPathSpecText.h); empty when unset.
    virtual const char* GetPathText() const;
    // The cached stored text in slash form, with its trailing '/'.
    virtual const char* GetSlashText() const;
    // True when the folder exists afterwards (missing parents created).
    virtual bool MakeDirectory() const;
    // Removes the folder when it is empty; false otherwise, touching nothing.
    virtual bool RemoveDirectory() const;
    // True when the folder holds no entry, or cannot be read.
    virtual bool IsEmpty() const;

    // The one place that stores a text: converted from its label into the code
    // page (a marked text decoded), then kept with one trailing '/'. An empty text
    // clears the folder. 0, or the conversion's code with nothing changed.
    int16_t SetPath(const QanZString& text);
    // The native path in the code page (no trailing '/' except the root).
    const QanZString& GetPath(bool resolveLinks, bool rebuild) const;
    // The native path in UTF-16; empty when it cannot be converted.
    const std::u16string& GetPathW(bool resolveLinks, bool rebuild) const;
    // The native path as the system's bytes; empty when unset or not convertible.
    const std::string& GetSystemPath() const;
    // The folder as a file path (parent folder and last component); the file
    // path's setter code.
    int16_t AsFilePath(QanYPathSpecA& out) const;
    int16_t GetParent(QanYPathSpecDirA& out) const;
    int16_t GetName(QanZString& out) const;
    QanYPathSpecDirA& AppendSubDir(const QanYPathSpecDirR& relative);
    // "/" for an absolute folder, else empty (the root is its own separator).
    void GetRoot(QanZString& out, bool withSeparator) const;
    bool IsRoot() const;
    // Bytes the user may still write on the folder's volume; -1 when unknown.
    int64_t GetFreeSpace() const;
    // kAttribute... bits; 0 when the folder cannot be examined.
    uint32_t GetAttributes() const;
    // True when the folder's status can be read.
    bool HasFileStatus() const;
    // Deletes the folder (folderItself) or everything it holds, into the trash
    // unless permanently (QanYPathSpecUtil::ShellDelete): -1 with nothing touched
    // for an unset, relative or unnormalised folder, the root, the home folder or
    // one of its ancestors.
    int16_t DeleteByShell(const bool& permanently, const bool& folderItself) const;
    // DeleteByShell answered 0.
    bool Delete(const bool& permanently, const bool& folderItself) const;

    // Codes of CheckWritable: the first step the folder refused.
    static constexpr int16_t kProbeNoStorage = -1;
    static constexpr int16_t kProbeCreate = -2;
    static constexpr int16_t kProbeWrite = -3;
    static constexpr int16_t kProbeStatus = -4;
    static constexpr int16_t kProbeSize = -5;
    static constexpr int16_t kProbeRename = -6;
    static constexpr int16_t kProbeRenamedStatus = -7;
    static constexpr int16_t kProbeOldNameRemains = -8;
    static constexpr int16_t kProbeDelete = -9;
    // Whether the folder takes new files: creates "$$$QAN_WrChk00.$$$" (never
    // over an existing file), writes the 10 bytes "ABCDEFGHIJ", closes it, checks
    // its status and size, renames it to "$$$QAN_WrChk01.$$$" (never over an
    // existing file), checks that only the new name exists, deletes it. Leftovers
    // of an earlier probe are removed first. 0 when every step worked and no probe
    // file remains, else the code of the first step that failed. One probe per
    // folder at a time: a second one fails at its creation.
    int16_t CheckWritable() const;

    // Display names: the native path.
    void GetDisplayName(QanZString& out) const;
    std::u16string& GetDisplayNameW(std::u16string& out) const;
    std::u16string& GetDisplayPathW(std::u16string& out) const;

private:
    void ClearCaches();
    // The native form of the stored text in the code page.
    QanZString NativeText() const;

    mutable QanZString m_PathText;
    mutable QanZString m_SlashText;
    mutable QanZString m_Path;
    mutable std::u16string m_PathW;
    mutable std::string m_SystemPath;
    // Guards the caches, so that const readers on several threads may fill them.
    mutable QanZSemaphoreX m_CacheLock;
};

// The base-36 digit of 0..35 ('0'..'9', 'A'..'Z'); '?' outside.
char QanYPathSpecDigit36(int32_t value);
// Appends a record of type with payload to out. -1, out unchanged, for an empty
// payload or one longer than 9215 bytes.
int16_t QanYPathSpecMakeRecord(QanZString& out, char type, const char* payload);
// Reads the record at *position of text (length bytes) and moves past it: 0 with
// type and payload, -1 for a type other than '0' and '1', -4 when the payload
// does not fit in what remains.
int16_t QanYPathSpecReadRecord(const char* text, int32_t length, int32_t* position, char* type, std::string* payload);
// A record payload of type "0" without its enclosing double quotes.
std::string QanYPathSpecUnquote(const std::string& payload);
