// The maker-note level of the metadata object.
#include "qanbasiclibs/qanz/metadata/QanZTiffExifWithMakerNote.h"

#include <climits>
#include <cstring>

#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qany/storage/QanZStorage.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"

namespace {

constexpr int32_t kMemoryGrowth = 65536;

} // namespace

QanZTiffExifWithMakerNote::QanZTiffExifWithMakerNote()
{
    // This level reads its own maker note from Read.
    SetMakerNotePass(false);
}

QanZTiffExifWithMakerNote::QanZTiffExifWithMakerNote(const QanZTiffExif& source)
    : QanZTiffExif(source), m_bMakerNoteBigEndian(source.m_bBigEndian)
{
    SetMakerNotePass(false);
}

int32_t QanZTiffExifWithMakerNote::GetKind()
{
    return kKindWithMakerNote;
}

int16_t QanZTiffExifWithMakerNote::Read(QanZStorage* storage)
{
    const int16_t code = QanZTiffExif::Read(storage);
    if (code != 0)
        return code;
    if (!m_bMakerNoteRead)
        ReadMakerNote(storage);
    return code;
}

int16_t QanZTiffExifWithMakerNote::ReadMakerNote(QanZStorage* storage)
{
    m_bMakerNoteBigEndian = IsBigEndian();
    int16_t result = -1;
    QanZTiffExifTag tag;
    for (int32_t n = 0; n < GetExifIFDCount(); ++n) {
        if (GetExifTag(&tag, n, kTagMakerNote, nullptr) != 0 || !tag.HasData() || tag.type != kTypeUNDEFINED)
            continue;
        const int32_t header = IsMakerNoteHeader(tag.value.GetData(), tag.value.GetValidCount());
        if (header == INT32_MAX)
            break;
        if (header < 0)
            continue;
        const int64_t position = static_cast<int64_t>(m_nTiffHeaderOffset) + tag.valueOffset + header;
        result = position > INT32_MAX || !storage
            ? -1
            : storage->Seek(static_cast<int32_t>(position), QanZStorage::kSeekBegin);
        if (result != 0)
            break;
        m_nMakerNoteOffset = GetMakerNoteOffset(m_nTiffHeaderOffset, static_cast<int32_t>(tag.valueOffset));
        m_bMakerNoteBigEndian = IsMakerNoteBigEndian();
        PrepareIFDRead(&m_MakerNoteIFD, 0, kListMakerNote);
        result = m_MakerNoteIFD.Read(storage, m_bMakerNoteBigEndian, m_nMakerNoteOffset, true, 0, true, INT_MAX, false);
        if (result == 0)
            return 0;
        break;
    }
    m_MakerNoteIFD.DeleteAllTags();
    return result;
}

int16_t QanZTiffExifWithMakerNote::ReadMakerNoteIFD(QanZStorage* storage, bool bigEndian, int32_t base,
                                                    bool skipBadEntries, int32_t valueBias, bool loadValues)
{
    const int16_t code =
        m_MakerNoteIFD.Read(storage, bigEndian, base, skipBadEntries, valueBias, loadValues, INT_MAX, false);
    if (code != 0)
        return code;
    m_bMakerNoteRead = true;
    m_nMakerNoteOffset = base;
    m_bMakerNoteBigEndian = bigEndian;
    return 0;
}

int16_t QanZTiffExifWithMakerNote::WriteMakerNote(QanZBufferINT8U& out, int32_t shift)
{
    const int32_t header = GetMakerNoteHeaderSize();
    if (header < 0 || m_MakerNoteIFD.entryCount == 0)
        return -1;
    // The buffer's first byte is the IFD, header bytes behind the maker note's
    // first byte; offsets count from that byte minus shift.
    QanZBufferINT8U ifd;
    int16_t code = m_MakerNoteIFD.WriteToBuffer(ifd, m_bMakerNoteBigEndian, shift - header, true, 0);
    if (code != 0)
        return code;
    const int64_t size = static_cast<int64_t>(header) + ifd.GetValidCount();
    if (ifd.GetValidCount() < 1 || size > INT32_MAX || !out.Alloc(static_cast<int32_t>(size), true))
        return -1;
    code = WriteMakerNoteHeader(out.GetData());
    if (code != 0)
        return code;
    std::memcpy(out.GetData() + header, ifd.GetData(), static_cast<size_t>(ifd.GetValidCount()));
    return 0;
}

int32_t QanZTiffExifWithMakerNote::GetMakerNoteOffset(int32_t tiffHeaderOffset, int32_t)
{
    return tiffHeaderOffset;
}

int16_t QanZTiffExifWithMakerNote::MakeUpMakerNote(QanZTiffExifTag& tag, int32_t shift)
{
    QanZBufferINT8U bytes;
    const int16_t code = WriteMakerNote(bytes, shift);
    if (code != 0)
        return code;
    if (!bytes.GetData() || bytes.GetValidCount() < 1)
        return -1;
    return tag.SetUNDEFINED(kTagMakerNote, bytes.GetData(), bytes.GetValidCount());
}

int16_t QanZTiffExifWithMakerNote::Write(QanZStorage* storage)
{
    if (!storage)
        return -1;
    const int32_t start = storage->GetPos();
    if (start < 0)
        return -1;
    m_bMakerNoteBigEndian = m_nMakerNoteByteOrder == -1 ? IsBigEndian() : m_nMakerNoteByteOrder == 1;
    QanZTiffExifTag tag;
    if (MakeUpMakerNote(tag, 0) != 0) {
        DeleteExifTag(0, kTagMakerNote);
        return QanZTiffExif::Write(storage);
    }
    // What a failed write must leave as it was.
    QanZTiffExifIFDList saved[5];
    for (int32_t kind = kListMain; kind <= kListGPS; ++kind)
        saved[kind] = *ListOf(kind);
    QanZTiffExifIFD savedMakerNote(m_MakerNoteIFD);
    const int32_t savedHeader = m_nTiffHeaderOffset;
    const int32_t savedBase = m_nMakerNoteOffset;
    auto fail = [&](int16_t code) {
        for (int32_t kind = kListMain; kind <= kListGPS; ++kind)
            *ListOf(kind) = saved[kind];
        m_MakerNoteIFD.Copy(savedMakerNote);
        m_nTiffHeaderOffset = savedHeader;
        m_nMakerNoteOffset = savedBase;
        return code;
    };

    int16_t code = SetExifTag(tag, 0);
    if (code != 0)
        return fail(code);
    // First pass into memory: the place of the MakerNote value relative to the
    // header does not depend on where the structure starts, and the maker note
    // has the same size in both passes.
    QanZStorageMemoryWrite scratch;
    scratch.SetGrowSize(kMemoryGrowth);
    code = QanZTiffExif::Write(&scratch);
    if (code == 0)
        code = GetExifTag(&tag, 0, kTagMakerNote, nullptr);
    if (code != 0)
        return fail(code);
    const int64_t valueAt = static_cast<int64_t>(start) + tag.valueOffset;
    if (valueAt > INT32_MAX)
        return fail(-1);
    m_nMakerNoteOffset = GetMakerNoteOffset(start, static_cast<int32_t>(tag.valueOffset));
    code = MakeUpMakerNote(tag, static_cast<int32_t>(m_nMakerNoteOffset - valueAt));
    if (code == 0)
        code = SetExifTag(tag, 0);
    if (code == 0)
        code = QanZTiffExif::Write(storage);
    return code == 0 ? 0 : fail(code);
}

int32_t QanZTiffExifWithMakerNote::PrepareLinkTags()
{
    QanZTiffExifTag tag;
    if (MakeUpMakerNote(tag, 0) == 0) {
        if (SetExifTag(tag, 0) != 0)
            return -1;
    } else {
        DeleteExifTag(0, kTagMakerNote);
    }
    return QanZTiffExif::PrepareLinkTags();
}

int16_t QanZTiffExifWithMakerNote::CalcDataSize(int32_t* end)
{
    int32_t largest = 0;
    const int16_t code = QanZTiffExif::CalcDataSize(&largest);
    if (code != 0)
        return code;
    int32_t makerNoteEnd = 0;
    if (m_MakerNoteIFD.CalcDataSize(&makerNoteEnd) == 0) {
        const int64_t shifted = static_cast<int64_t>(makerNoteEnd) + m_nMakerNoteOffset;
        if (shifted > largest && shifted <= INT32_MAX)
            largest = static_cast<int32_t>(shifted);
    }
    if (largest < 1)
        return -2;
    if (end)
        *end = largest;
    return 0;
}

void QanZTiffExifWithMakerNote::CopyMakerNoteValues(const QanZTiffExifWithMakerNote& other)
{
    CopyValues(other);
    m_nMakerNoteOffset = other.m_nMakerNoteOffset;
    QanZTiffExifIFD copy(other.m_MakerNoteIFD);
    m_MakerNoteIFD.Copy(copy);
    m_bMakerNoteBigEndian = other.m_bMakerNoteBigEndian;
    m_bMakerNoteRead = other.m_bMakerNoteRead;
    m_nMakerNoteByteOrder = other.m_nMakerNoteByteOrder;
    m_pMakerNoteUserData = other.m_pMakerNoteUserData;
    m_MakerNoteTagNames = other.m_MakerNoteTagNames;
}

int16_t QanZTiffExifWithMakerNote::ReduceToBasicTags()
{
    const int16_t result = QanZTiffExif::ReduceToBasicTags();
    if (result < 0)
        return result;
    return DeleteAllMakerNoteTags();
}

int32_t QanZTiffExifWithMakerNote::GetColorSpaceKind()
{
    const int32_t kind = QanZTiffExif::GetColorSpaceKind();
    return kind == -1 ? 2 : kind;
}

int16_t QanZTiffExifWithMakerNote::Dump(QanZTiffExifMessageFunc callback, void* user)
{
    const int16_t result = QanZTiffExif::Dump(callback, user);
    if (result != 0 || !m_MakerNoteTagNames)
        return result;
    const int32_t count = GetMakerNoteTagCount();
    QanZString line;
    line.Format("MakerNote IFD [%s] (Tag Count = %d)\n", GetKindName(), count);
    CallMessageFunc(line.GetText(), callback, user);
    QanZTiffExifTag tag;
    for (int32_t i = 0; i < count; ++i) {
        if (GetMakerNoteTagAt(tag, i) != 0)
            break;
        tag.Dump(line, m_MakerNoteTagNames);
        CallMessageFunc(line.GetText(), callback, user);
    }
    return result;
}

int16_t QanZTiffExifWithMakerNote::SetMakerNoteTagNames(const QanZTiffExifTagName* table)
{
    m_MakerNoteTagNames = table;
    return 0;
}

const QanZTiffExifTagName* QanZTiffExifWithMakerNote::GetMakerNoteTagNames()
{
    return m_MakerNoteTagNames;
}

bool QanZTiffExifWithMakerNote::IsMakerNoteBigEndian()
{
    return m_bMakerNoteBigEndian;
}

int32_t QanZTiffExifWithMakerNote::GetMakerNoteTagCount()
{
    return m_MakerNoteIFD.entryCount;
}

int16_t QanZTiffExifWithMakerNote::GetMakerNoteTagAt(QanZTiffExifTag& out, int32_t i)
{
    return m_MakerNoteIFD.GetTagAt(out, i);
}

int16_t QanZTiffExifWithMakerNote::GetMakerNoteTag(QanZTiffExifTag* out, uint16_t id)
{
    return m_MakerNoteIFD.FindTag(out, id, nullptr);
}

int16_t QanZTiffExifWithMakerNote::GetMakerNoteTagInt(int32_t* value, int32_t n, uint16_t id)
{
    if (n != 0)
        return -1;
    QanZTiffExifTag tag;
    if (GetMakerNoteTag(&tag, id) != 0)
        return -1;
    return tag.GetValueAsInt(value, 0);
}

int16_t QanZTiffExifWithMakerNote::SetMakerNoteTag(const QanZTiffExifTag& tag, int32_t n)
{
    return n == 0 ? m_MakerNoteIFD.SetTag(tag) : -1;
}

int16_t QanZTiffExifWithMakerNote::DeleteMakerNoteTag(int32_t n, uint16_t id)
{
    return n == 0 ? m_MakerNoteIFD.DeleteTag(id) : -1;
}

int16_t QanZTiffExifWithMakerNote::DeleteAllMakerNoteTags()
{
    return m_MakerNoteIFD.DeleteAllTags();
}

int16_t QanZTiffExifWithMakerNote::SetMakerNoteUserData(void* user)
{
    m_pMakerNoteUserData = user;
    return 0;
}

void* QanZTiffExifWithMakerNote::GetMakerNoteUserData()
{
    return m_pMakerNoteUserData;
}
