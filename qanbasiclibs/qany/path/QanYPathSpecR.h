#pragma once
// Relative specifications: QanYPathSpecDirR, a relative folder such as Library/
// or Presets/Mine/, and QanYPathSpecR, a relative file path made of a relative
// folder and a file-name part. Folder names read from settings, presets and
// files are held here and joined to a base folder; a join refuses names that
// would lead out of the base. Neither class touches the file system.
#include <cstdint>
#include <string>

#include "qanbasiclibs/qany/path/QanYPathSpec.h"
#include "qanbasiclibs/qany/path/QanYPathSpecFile.h"

class QanYPathSpecR;

class QanYPathSpecDirR : public QanYPathSpecString {
public:
    QanYPathSpecDirR() = default;
    QanYPathSpecDirR(const QanYPathSpecDirR&) = default;
    QanYPathSpecDirR& operator=(const QanYPathSpecDirR& other)
    {
        Assign(other);
        return *this;
    }
    ~QanYPathSpecDirR() override = default;

    // SetPath.
    int16_t SetString(const char* text) override;
    // out = the text in slash form, with its trailing '/'.
    int16_t GetText(QanZString& out) const override;
    // The wide text converted into the code page, then set; -1 with nothing
    // changed when it cannot be held.
    virtual int16_t SetPathW(std::u16string text);
    // The string's bytes as they are (its label is not looked at).
    virtual int16_t SetPath(const QanZString& text);
    // The text with a '/' appended unless it is empty or ends with one; null
    // empties the folder.
    virtual int16_t SetPath(const char* text);
    // This folder and the file-name part as a relative file path.
    virtual QanYPathSpecR MakeFilePath(const QanYPathSpecFile& file) const;
    // This folder followed by the other's text (a relative folder, or a folder
    // name). Unset when the other's text is empty, absolute or has an empty or
    // ".." component: the joined folder always lies below this one.
    virtual QanYPathSpecDirR MakeSubDir(const QanYPathSpecString& sub) const;

    // This folder becomes MakeSubDir(sub) (unset when the join is refused).
    QanYPathSpecDirR& AppendSubDir(const QanYPathSpecString& sub);
};

class QanYPathSpecR : public QanYPathSpecBase {
public:
    QanYPathSpecR() = default;
    QanYPathSpecR(const QanYPathSpecDirR& directory, const QanYPathSpecFile& file);
    QanYPathSpecR(const QanYPathSpecR& other) = default;
    QanYPathSpecR& operator=(const QanYPathSpecR& other)
    {
        Assign(other);
        return *this;
    }
    ~QanYPathSpecR() override = default;

    virtual void Assign(const QanYPathSpecR& other);
    // Folders equal and file names equal, byte for byte.
    virtual bool IsEqual(const QanYPathSpecR& other) const;
    // The file part has a base name; the folder does not count.
    virtual bool IsSet() const;
    // The path in native form. A shortened path loses bytes from the end of its
    // folder first and drops the folder when fewer than two bytes remain for it;
    // a path without folder is its file name.
    virtual QanZString GetString(int32_t maxLen) const;
    // SetPath.
    virtual int16_t SetString(const char* text);
    // out = folder text (with its '/') followed by the file name.
    virtual int16_t GetText(QanZString& out) const;
    virtual int16_t SetPathW(std::u16string text);
    // Split at the last '/': the name after it goes to the file part, the text up
    // to it to the folder part. A text without '/' sets only the file part.
    virtual int16_t SetPath(const char* text);
    virtual QanYPathSpecFile GetFile() const;
    virtual QanYPathSpecDirR GetDir() const;

    QanYPathSpecDirR m_Dir;
    QanYPathSpecFile m_File;
};
