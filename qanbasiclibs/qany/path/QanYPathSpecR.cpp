#include "qanbasiclibs/qany/path/QanYPathSpecR.h"

#include "qanbasiclibs/qany/path/QanYPathSpecText.h"

// ---------------------------------------------------------------------------
// QanYPathSpecDirR

int16_t QanYPathSpecDirR::SetString(const char* text)
{
    return SetPath(text);
}

int16_t QanYPathSpecDirR::GetText(QanZString& out) const
{
    out = m_Text;
    return 0;
}

int16_t QanYPathSpecDirR::SetPathW(std::u16string text)
{
    QanZString narrow;
    const int16_t rc = QanYPathSpecWideToText(text, GetCodePage(), &narrow);
    if (rc != 0)
        return rc;
    return SetPath(narrow);
}

int16_t QanYPathSpecDirR::SetPath(const QanZString& text)
{
    const QanZString copy(text);
    return SetDirString(copy.GetText());
}

int16_t QanYPathSpecDirR::SetPath(const char* text)
{
    return SetDirString(text);
}

QanYPathSpecR QanYPathSpecDirR::MakeFilePath(const QanYPathSpecFile& file) const
{
    return QanYPathSpecR(*this, file);
}

QanYPathSpecDirR QanYPathSpecDirR::MakeSubDir(const QanYPathSpecString& sub) const
{
    QanYPathSpecDirR result;
    result.CopyCodePage(*this);
    const int32_t codePage = GetCodePage();
    const QanZString base(m_Text);
    const QanZString tail(sub.m_Text);
    QanZString joined;
    QanZString converted;
    if (QanYPathSpecConvertText(base.GetText(), base.GetCodePage(), codePage, &joined) != 0 ||
        QanYPathSpecConvertText(tail.GetText(), tail.GetCodePage(), codePage, &converted) != 0 ||
        !QanYPathSpecIsSafeRelative(converted.GetText()))
        return result;
    joined += converted.GetText();
    result.SetDirString(joined.GetText());
    return result;
}

QanYPathSpecDirR& QanYPathSpecDirR::AppendSubDir(const QanYPathSpecString& sub)
{
    const QanYPathSpecDirR joined = MakeSubDir(sub);
    CopyCodePage(joined);
    m_Text = joined.m_Text;
    return *this;
}

// ---------------------------------------------------------------------------
// QanYPathSpecR

QanYPathSpecR::QanYPathSpecR(const QanYPathSpecDirR& directory, const QanYPathSpecFile& file)
    : m_Dir(directory), m_File(file)
{
}

void QanYPathSpecR::Assign(const QanYPathSpecR& other)
{
    if (&other == this)
        return;
    CopyCodePage(other);
    m_Dir.CopyCodePage(other.m_Dir);
    m_Dir.m_Text = other.m_Dir.m_Text;
    m_File.AssignFile(other.m_File);
}

bool QanYPathSpecR::IsEqual(const QanYPathSpecR& other) const
{
    return m_Dir.IsEqual(other.m_Dir) && m_File.IsEqualFile(other.m_File);
}

bool QanYPathSpecR::IsSet() const
{
    return m_File.IsSet();
}

QanZString QanYPathSpecR::GetString(int32_t maxLen) const
{
    if (!m_Dir.IsSet())
        return m_File.GetString(maxLen);
    if (maxLen < 0) {
        QanZString result = m_Dir.GetString(-1);
        result += '/';
        result += m_File.GetString(-1).GetText();
        return result;
    }
    const QanZString name = m_File.GetString(maxLen);
    const int32_t rest = maxLen - name.GetLength();
    if (rest <= 1)
        return name;
    QanZString result = m_Dir.GetString(rest - 1);
    result += '/';
    result += name.GetText();
    return result;
}

int16_t QanYPathSpecR::SetString(const char* text)
{
    return SetPath(text);
}

int16_t QanYPathSpecR::GetText(QanZString& out) const
{
    QanZString result(m_Dir.m_Text);
    result += m_File.GetFileName().GetText();
    out = result;
    return 0;
}

int16_t QanYPathSpecR::SetPathW(std::u16string text)
{
    QanZString narrow;
    const int16_t rc = QanYPathSpecWideToText(text, GetCodePage(), &narrow);
    if (rc != 0)
        return rc;
    return SetPath(narrow.GetText());
}

int16_t QanYPathSpecR::SetPath(const char* text)
{
    QanZString path(static_cast<const char*>(nullptr), 0, QanZString::kCodePageNotSet);
    path.SetCodePage(GetCodePage());
    QanYPathSpecSlashSet(path, text);
    const int32_t slash = QanYPathSpecFindLastSlash(path.GetText());
    if (slash < 0)
        return m_File.SetFileName(path);
    QanZString name = path.Mid(slash + 1);
    const int16_t rc = m_File.SetFileName(name);
    if (rc != 0)
        return rc;
    return m_Dir.SetPath(path.Left(slash + 1));
}

QanYPathSpecFile QanYPathSpecR::GetFile() const
{
    return m_File;
}

QanYPathSpecDirR QanYPathSpecR::GetDir() const
{
    return m_Dir;
}
