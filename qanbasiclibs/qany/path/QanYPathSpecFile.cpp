#include "qanbasiclibs/qany/path/QanYPathSpecFile.h"

#include "qanbasiclibs/qany/path/QanYPathSpecR.h"
#include "qanbasiclibs/qany/path/QanYPathSpecText.h"

QanYPathSpecFile::QanYPathSpecFile() = default;

QanYPathSpecFile::QanYPathSpecFile(const char* name) : QanYPathSpecFile()
{
    SetFileName(name);
}

QanYPathSpecFile::QanYPathSpecFile(const QanZString& name) : QanYPathSpecFile()
{
    SetFileName(name);
}

QanYPathSpecFile::QanYPathSpecFile(const std::u16string& name) : QanYPathSpecFile()
{
    SetFileNameW(name);
}

QanYPathSpecFile::QanYPathSpecFile(const QanYPathSpecFile& other) : QanYPathSpecString(other), m_FileKind(other.m_FileKind)
{
}

QanZString QanYPathSpecFile::GetString(int32_t maxLen) const
{
    const QanZString extension = m_FileKind.GetString(maxLen);
    int32_t rest = maxLen;
    if (maxLen > 0) {
        rest = maxLen - extension.GetLength();
        if (rest <= 0)
            return extension;
    }
    QanZString result = QanYPathSpecString::GetString(rest);
    result += extension.GetText();
    return result;
}

int16_t QanYPathSpecFile::SetString(const char* name)
{
    return SetFileName(name);
}

int16_t QanYPathSpecFile::GetText(QanZString& out) const
{
    out = GetFileName();
    return 0;
}

void QanYPathSpecFile::AssignFile(const QanYPathSpecFile& other)
{
    if (&other == this)
        return;
    Assign(other);
    m_FileKind.Assign(other.m_FileKind);
}

bool QanYPathSpecFile::IsEqualFile(const QanYPathSpecFile& other) const
{
    if (!IsEqual(other))
        return false;
    const QanZString a = m_FileKind.GetTextCopy();
    const QanZString b = other.m_FileKind.GetTextCopy();
    return a == b.GetText();
}

int16_t QanYPathSpecFile::SetFileName(const QanZString& name)
{
    const int32_t codePage = GetCodePage();
    const QanZString source(name);
    QanZString converted;
    const int16_t rc = QanYPathSpecConvertText(source.GetText(), source.GetCodePage(), codePage, &converted);
    if (rc != 0)
        return rc;
    const int32_t dot = QanYPathSpecFindLastDot(converted.GetText());
    if (dot < 0) {
        SetStringRaw(converted.GetText());
        return ClearFileKind();
    }
    QanYPathSpecFileKind extension;
    extension.SetString(converted.GetText() + dot);
    SetFileKind(extension);
    return SetStringRaw(converted.Left(dot).GetText());
}

int16_t QanYPathSpecFile::SetFileName(const char* name)
{
    QanZString text(name, INT32_MAX, QanZString::kCodePageNotSet);
    text.SetCodePage(GetCodePage());
    return SetFileName(text);
}

int16_t QanYPathSpecFile::SetBaseName(const QanZString& name)
{
    const QanZString source(name);
    const int32_t codePage = GetCodePage();
    if (source.GetCodePage() == codePage)
        return SetStringRaw(source.GetText());
    QanZString converted;
    const int16_t rc = QanYPathSpecConvertText(source.GetText(), source.GetCodePage(), codePage, &converted);
    if (rc != 0)
        return rc;
    return SetStringRaw(converted.GetText());
}

int16_t QanYPathSpecFile::SetBaseName(const char* name)
{
    return SetStringRaw(name);
}

QanZString QanYPathSpecFile::GetFileName() const
{
    QanZString result(m_Text);
    const QanZString extension = m_FileKind.GetTextCopy();
    if (extension.IsEmpty())
        return result;
    if (extension.GetCodePage() == result.GetCodePage()) {
        result += extension.GetText();
        return result;
    }
    QanZString converted;
    if (QanYPathSpecConvertText(extension.GetText(), extension.GetCodePage(), result.GetCodePage(), &converted) == 0)
        result += converted.GetText();
    else
        result += extension.GetText();
    return result;
}

QanZString QanYPathSpecFile::GetBaseName() const
{
    return QanZString(m_Text);
}

int16_t QanYPathSpecFile::SetFileKind(const QanYPathSpecFileKind& extension)
{
    m_FileKind.Assign(extension);
    return 0;
}

QanYPathSpecFileKind QanYPathSpecFile::GetFileKind() const
{
    return m_FileKind;
}

int16_t QanYPathSpecFile::SetFileKindId(int32_t id)
{
    return m_FileKind.SetFileKindId(id);
}

int32_t QanYPathSpecFile::GetFileKindId() const
{
    return m_FileKind.GetFileKindId();
}

int16_t QanYPathSpecFile::Clear()
{
    QanYPathSpecString::SetString(nullptr);
    return ClearFileKind();
}

int16_t QanYPathSpecFile::ClearFileKind()
{
    return m_FileKind.Clear();
}

void QanYPathSpecFile::MakeUpperFileKind()
{
    m_FileKind.MakeUpper();
}

void QanYPathSpecFile::MakeLowerFileKind()
{
    m_FileKind.MakeLower();
}

QanYPathSpecDirR QanYPathSpecFile::ToDirR() const
{
    QanYPathSpecDirR result;
    QanZString converted;
    const QanZString base(m_Text);
    if (QanYPathSpecConvertText(base.GetText(), base.GetCodePage(), result.GetCodePage(), &converted) == 0)
        result.SetDirString(converted.GetText());
    return result;
}

int16_t QanYPathSpecFile::SetFileNameW(const std::u16string& name)
{
    QanZString text;
    const int16_t rc = QanYPathSpecWideToText(name, GetCodePage(), &text);
    if (rc != 0)
        return rc;
    return SetFileName(text);
}

int16_t QanYPathSpecFile::SetBaseNameW(const std::u16string& name)
{
    QanZString text;
    const int16_t rc = QanYPathSpecWideToText(name, GetCodePage(), &text);
    if (rc != 0)
        return rc;
    return SetStringRaw(text.GetText());
}

std::u16string& QanYPathSpecFile::GetFileNameW(std::u16string& out) const
{
    const QanZString name = GetFileName();
    if (QanYPathSpecTextToWide(name.GetText(), GetCodePage(), &out) != 0)
        out.clear();
    return out;
}

std::u16string& QanYPathSpecFile::GetBaseNameW(std::u16string& out) const
{
    const QanZString name = GetBaseName();
    if (QanYPathSpecTextToWide(name.GetText(), GetCodePage(), &out) != 0)
        out.clear();
    return out;
}

int16_t QanYPathSpecFolder::SetFolderName(const QanZString& name)
{
    return SetText(name, true);
}

int16_t QanYPathSpecFolder::SetFolderName(const char* name)
{
    return QanYPathSpecString::SetString(name);
}
