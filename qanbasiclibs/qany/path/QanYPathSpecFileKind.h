#pragma once
// The extension of a file name with its file-kind id. The engine chooses readers
// and writers by the id that the extension gives (GetFileKind, case-insensitive
// over the whole extension with its dot), folds extended ids to base kinds and
// names them. The stored kind id is the owner's cache of what it determined for
// its file (content-based detection may refine the extension's id); changing the
// extension text resets it to -1.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZList.h"
#include "qanbasiclibs/qany/path/QanYPathSpec.h"

class QanYPathSpecFileKind : public QanYPathSpecBasicFunctions, public QanYPathSpecUnicode {
public:
    // Empty extension, no stored id, code page fixed at once.
    QanYPathSpecFileKind();
    explicit QanYPathSpecFileKind(const char* extension);
    // Extension and stored id; the code page starts anew (not fixed).
    QanYPathSpecFileKind(const QanYPathSpecFileKind& other);
    QanYPathSpecFileKind& operator=(const QanYPathSpecFileKind& other)
    {
        Assign(other);
        return *this;
    }
    ~QanYPathSpecFileKind() override = default;

    // Extension (with its label) and stored id; the code page stays.
    virtual const QanZString& Assign(const QanYPathSpecFileKind& other);
    // Extensions equal without regard to ASCII case.
    virtual bool IsEqual(const QanYPathSpecFileKind& other) const;
    virtual bool IsNotEqual(const QanYPathSpecFileKind& other) const;
    // The extension in native form, cut to maxLen bytes when maxLen >= 0.
    virtual QanZString GetString(int32_t maxLen) const;
    // The same as SetString.
    virtual int16_t SetExtension(const char* text);
    virtual int16_t GetText(QanZString& out) const;
    // The text unchanged, labelled with the code page (null empties); the stored
    // id becomes -1.
    virtual int16_t SetString(const char* text);
    virtual QanZString GetTextCopy() const;
    virtual int16_t Clear();
    // ASCII letters only; the stored id stays.
    virtual void MakeUpper();
    virtual void MakeLower();
    // The id of the extension by the table: 0 for none, -1 for one not listed.
    virtual int32_t GetFileKind() const;
    virtual int16_t SetFileKindId(int32_t id);
    virtual int32_t GetFileKindId() const;

    QanZString m_Extension; // with its leading '.', as split off the name
    int32_t m_KindId = -1;  // stored by the owner, -1 when none
};

// The base kind of an id (100 TIFF, 101 JPEG, ...), -1 when it has none.
int32_t QanYPathSpecNormalizeFileKind(int32_t id);
// The display name of a kind, labelled with the library default code page.
QanZString QanYPathSpecFileKindName(int32_t id);
// Empties the list, then appends the extensions of the id in table order (in
// lower case). 0, or -1 with the list empty when the id has none.
int16_t QanYPathSpecGetExtensionsOfKind(QanZListTemplate<QanYPathSpecFileKind>& list, int32_t id);
