#pragma once
// The last component of a file path, split at its last '.' into a base name (the
// stored text) and an extension object: IMG_0001.JPG is IMG_0001 and .JPG. The
// full name is always base name followed by extension. QanYPathSpecFolder holds a
// folder name whole in its base name.
//
// The inherited Assign, IsEqual and IsSet act on the base name only; file names
// compare byte for byte (IsEqualFile), while the extension object's own
// comparison ignores case.
#include <cstdint>
#include <string>

#include "qanbasiclibs/qany/path/QanYPathSpec.h"
#include "qanbasiclibs/qany/path/QanYPathSpecFileKind.h"

class QanYPathSpecDirR;

class QanYPathSpecFile : public QanYPathSpecString {
public:
    QanYPathSpecFile();
    explicit QanYPathSpecFile(const char* name);
    explicit QanYPathSpecFile(const QanZString& name);
    // The name converted into the code page; a name that cannot be held leaves
    // the part empty.
    explicit QanYPathSpecFile(const std::u16string& name);
    QanYPathSpecFile(const QanYPathSpecFile& other);
    QanYPathSpecFile& operator=(const QanYPathSpecFile& other)
    {
        AssignFile(other);
        return *this;
    }
    ~QanYPathSpecFile() override = default;

    using QanYPathSpecString::Assign;
    using QanYPathSpecString::IsEqual;

    // The whole name in native form. maxLen > 0 keeps the whole extension when it
    // fits and cuts the base name (on a character boundary); 0 gives an empty
    // text, a negative maxLen the whole name.
    QanZString GetString(int32_t maxLen) const override;
    // SetFileName.
    int16_t SetString(const char* name) override;
    // out = GetFileName.
    int16_t GetText(QanZString& out) const override;

    // Code page, base name and extension object.
    virtual void AssignFile(const QanYPathSpecFile& other);
    // Base names and extension texts equal byte for byte.
    virtual bool IsEqualFile(const QanYPathSpecFile& other) const;
    // The name, converted into the code page when its label differs, split at its
    // last '.'. 0, or the conversion's code with nothing changed.
    virtual int16_t SetFileName(const QanZString& name);
    // The name in the code page (null counts as empty).
    virtual int16_t SetFileName(const char* name);
    // The base name, converted when its label differs; the extension stays.
    virtual int16_t SetBaseName(const QanZString& name);
    virtual int16_t SetBaseName(const char* name);
    virtual QanZString GetFileName() const;
    virtual QanZString GetBaseName() const;
    // The extension's text and stored id; the base name stays.
    virtual int16_t SetFileKind(const QanYPathSpecFileKind& extension);
    virtual QanYPathSpecFileKind GetFileKind() const;
    virtual int16_t SetFileKindId(int32_t id);
    virtual int32_t GetFileKindId() const;
    virtual int16_t Clear();
    virtual int16_t ClearFileKind();
    virtual void MakeUpperFileKind();
    virtual void MakeLowerFileKind();
    // A one-level relative directory made of the base name (the extension is not
    // used): a folder named my.photos gives my.photos/.
    virtual QanYPathSpecDirR ToDirR() const;

    // The wide forms; a name that cannot be converted leaves the part unchanged
    // and answers -1, a text that cannot be converted back gives an empty out.
    int16_t SetFileNameW(const std::u16string& name);
    int16_t SetBaseNameW(const std::u16string& name);
    std::u16string& GetFileNameW(std::u16string& out) const;
    std::u16string& GetBaseNameW(std::u16string& out) const;

    QanYPathSpecFileKind m_FileKind;
};

// One folder name, held whole as the base name.
class QanYPathSpecFolder : public QanYPathSpecFile {
public:
    QanYPathSpecFolder() = default;
    QanYPathSpecFolder(const QanYPathSpecFolder&) = default;
    QanYPathSpecFolder& operator=(const QanYPathSpecFolder& other)
    {
        AssignFile(other);
        return *this;
    }
    ~QanYPathSpecFolder() override = default;

    // The whole name becomes the base name (no extension is split off); an empty
    // name empties it.
    virtual int16_t SetFolderName(const QanZString& name);
    virtual int16_t SetFolderName(const char* name);
};
