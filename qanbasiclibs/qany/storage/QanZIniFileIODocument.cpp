// INI documents: the list of sections, reading and writing whole texts and files,
// UTF-8 twin sections and the ordering of sections by compare elements.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "platform/Files.h"
#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qany/path/QanYPathSpecA.h"
#include "qanbasiclibs/qany/storage/QanZIniFileIO.h"
#include "qanbasiclibs/qany/storage/QanZStorage.h"
#include "qanbasiclibs/qany/storage/QanZStorageFile.h"
#include "qanbasiclibs/qany/storage/QanZStorageReader.h"

// Index and section of one sort element.
struct _SORTELM4QSORT {
    int32_t m_Index;
    QanZIniFileIOSection* m_Section;
};

namespace {

constexpr int32_t kReadWindow = 4096;
constexpr uint8_t kByteOrderMark[3] = {0xEF, 0xBB, 0xBF};

// Collects what is written to it; WriteFile saves the bytes in one replace.
class TextCollector : public QanZStorage {
public:
    int16_t Write(const void* data, int32_t* count) override
    {
        if (!count || *count < 0)
            return -1;
        m_Text.append(static_cast<const char*>(data), static_cast<size_t>(*count));
        m_Position += *count;
        m_Size = m_Position;
        return 0;
    }

    std::string m_Text;
};

QanZString Concat(const char* a, const char* b)
{
    std::string text = a ? a : "";
    text += b ? b : "";
    return QanZString(text.c_str());
}

} // namespace

// ---------------------------------------------------------------------------
// Construction

QanZIniFileIO::QanZIniFileIO()
{
    m_Sections.m_AutoDelete = true;
}

QanZIniFileIO::QanZIniFileIO(const QanZIniFileIO& other) : QanZObjContents(other)
{
    m_Sections.m_AutoDelete = true;
    CopyContents(other);
}

QanZIniFileIO& QanZIniFileIO::operator=(const QanZIniFileIO& other)
{
    if (this != &other) {
        RemoveAllSections();
        CopyContents(other);
    }
    return *this;
}

QanZIniFileIO::~QanZIniFileIO()
{
    m_Prototype.Reset(nullptr);
    m_Sections.DelAll();
}

void QanZIniFileIO::CopyContents(const QanZIniFileIO& other)
{
    for (const QanZListElement* e = other.m_Sections.m_Top.m_Next; e != &other.m_Sections.m_Top; e = e->m_Next) {
        QanZIniFileIOSection* copy = static_cast<const QanZIniFileIOSection*>(e)->Clone();
        if (copy)
            m_Sections.InsBottom(copy);
    }
    m_TextCodePage = other.m_TextCodePage;
    m_FileCodePage = other.m_FileCodePage;
    m_WriteLegacySections = other.m_WriteLegacySections;
    m_Sorted = other.m_Sorted;
}

int16_t QanZIniFileIO::OnSectionRead(QanZIniFileIOSection*)
{
    return 0;
}

// ---------------------------------------------------------------------------
// Section lookup and storage

QanZIniFileIOSection* QanZIniFileIO::GetSectionAt(int32_t index)
{
    return index >= 0 ? m_Sections.GetAt(index) : nullptr;
}

QanZIniFileIOSection* QanZIniFileIO::FindSectionByName(const char* name, int32_t* index, bool prefix,
                                                       bool ignoreCase)
{
    if (index)
        *index = -1;
    if (!name)
        return nullptr;
    const uint8_t hash = QanZIniFileIOSection::HashName(name);
    const int32_t count = m_Sections.GetCount();
    for (int32_t i = 0; i < count; ++i) {
        QanZIniFileIOSection* section = m_Sections.GetAt(i);
        if (!section)
            continue;
        if (!prefix && section->m_NameHash != hash)
            continue;
        if (section->MatchName(name, prefix, ignoreCase)) {
            if (index)
                *index = i;
            return section;
        }
    }
    return nullptr;
}

QanZIniFileIOSection* QanZIniFileIO::GetSection(const char* name, int32_t* index, bool prefix, bool ignoreCase)
{
    if (!IsTwinMode() || !name || IsUtf8Name(name))
        return FindSectionByName(name, index, prefix, ignoreCase);
    const QanZString twinName = Concat(kTwinPrefix, name);
    QanZIniFileIOSection* twin = FindSectionByName(twinName.GetText(), index, prefix, ignoreCase);
    if (twin)
        return twin;
    QanZIniFileIOSection* plain = FindSectionByName(name, index, prefix, ignoreCase);
    if (!plain)
        return nullptr;
    // The twin takes the plain section's own name, which the caller's text may
    // only prefix or match without case.
    const QanZString storedName = Concat(kTwinPrefix, plain->m_Name.GetText());
    std::unique_ptr<QanZIniFileIOSection> made(
        MakeConverted(*plain, storedName.GetText(), EffectiveFileCodePage(), m_TextCodePage));
    if (!made || PutSection(made.get(), -1, true) != 0)
        return nullptr;
    return FindSectionByName(storedName.GetText(), index, false, true);
}

const QanZIniFileIOSection* QanZIniFileIO::GetSectionConst(const char* name, int32_t* index, bool prefix,
                                                           bool ignoreCase) const
{
    // The lookups move only the list's cursor, which its own lock guards.
    auto* self = const_cast<QanZIniFileIO*>(this);
    if (!IsTwinMode() || !name || IsUtf8Name(name))
        return self->FindSectionByName(name, index, prefix, ignoreCase);
    const QanZString twinName = Concat(kTwinPrefix, name);
    return self->FindSectionByName(twinName.GetText(), index, prefix, ignoreCase);
}

int16_t QanZIniFileIO::GetOrCreateSection(const char* name, QanZIniFileIOSection** section)
{
    if (section)
        *section = nullptr;
    if (!name)
        return -1;
    QanZIniFileIOSection* found = GetSection(name, nullptr, false, true);
    if (!found) {
        QanZIniFileIOSection fresh;
        const QanZString stored = IsTwinMode() && !IsUtf8Name(name) ? Concat(kTwinPrefix, name) : QanZString(name);
        if (fresh.SetName(stored) != 0)
            return -1;
        const int16_t result = PutSection(&fresh, -1, true);
        if (result != 0)
            return result;
        found = GetSection(name, nullptr, false, true);
    }
    if (section)
        *section = found;
    return found ? 0 : -1;
}

int16_t QanZIniFileIO::PutSection(const QanZIniFileIOSection* section, int32_t index, bool create)
{
    m_Sorted = false;
    if (!section)
        return -1;
    // One name, one section: a name that differs only in letter case replaces.
    int32_t at = -1;
    const bool exists = FindSectionByName(section->m_Name.GetText(), &at, false, true) != nullptr;
    if (!exists && !create)
        return 0;
    // Cloned first: the section handed in may be the one it replaces.
    QanZIniFileIOSection* copy = section->Clone();
    if (!copy)
        return -1;
    if (exists) {
        m_Sections.DeleteAt(at);
        index = at;
    }
    if (index == -1) {
        m_Sections.InsBottom(copy);
        return 0;
    }
    const int16_t result = index < 0 ? kErrListPosition : m_Sections.InsertAt(copy, index);
    if (result != 0)
        delete copy;
    return result;
}

int16_t QanZIniFileIO::SetSection(const QanZIniFileIOSection& section, int32_t index, bool create)
{
    const char* name = section.m_Name.GetText();
    if (!IsTwinMode() || IsUtf8Name(name))
        return PutSection(&section, index, create);
    // Both copies are made before either is stored: the section handed in may be
    // one that storing replaces.
    std::unique_ptr<QanZIniFileIOSection> plain(
        MakeConverted(section, name, m_TextCodePage, QanZString::kCodePageAnsi));
    std::unique_ptr<QanZIniFileIOSection> twin(section.Clone());
    if (!plain || !twin || twin->SetName(Concat(kTwinPrefix, plain->m_Name.GetText())) != 0)
        return -1;
    const int16_t result = PutSection(plain.get(), index, create);
    if (result != 0)
        return result;
    return PutSection(twin.get(), -1, create);
}

int16_t QanZIniFileIO::DeleteSection(const char* name)
{
    int32_t index = -1;
    if (!GetSection(name, &index, false, true))
        return -1;
    return RemoveSectionAt(index);
}

int16_t QanZIniFileIO::DeleteSectionAt(int32_t index)
{
    return m_Sections.DeleteAt(index);
}

int16_t QanZIniFileIO::RemoveSectionAt(int32_t index)
{
    if (!IsTwinMode())
        return m_Sections.DeleteAt(index);
    const QanZIniFileIOSection* section = GetSectionAt(index);
    const QanZString name = section ? section->m_Name : QanZString();
    const int16_t result = m_Sections.DeleteAt(index);
    if (result != 0)
        return result;
    QanZString counterpart;
    if (IsUtf8Name(name.GetText()))
        GetTwinBaseName(name.GetText(), &counterpart);
    else
        MakeTwinName(name.GetText(), &counterpart);
    int32_t at = -1;
    if (FindSectionByName(counterpart.GetText(), &at, false, true))
        m_Sections.DeleteAt(at);
    return 0;
}

int16_t QanZIniFileIO::RemoveAllSections()
{
    int16_t result = 0;
    for (int32_t n = m_Sections.GetCount(); n > 0 && result == 0; --n)
        result = m_Sections.DeleteAt(0);
    m_Sorted = true;
    return result;
}

int16_t QanZIniFileIO::RemoveEmptySections()
{
    for (int32_t i = m_Sections.GetCount() - 1; i >= 0; --i) {
        const QanZIniFileIOSection* section = GetSectionAt(i);
        if (section && section->GetCount() == 0) {
            const int16_t result = m_Sections.DeleteAt(i);
            if (result != 0)
                return result;
        }
    }
    return 0;
}

int16_t QanZIniFileIO::MergeFrom(const QanZIniFileIO* other, bool replaceSections, bool create)
{
    if (!other || other->GetSectionCount() == 0 || other == this)
        return -1;
    for (const QanZListElement* e = other->m_Sections.m_Top.m_Next; e != &other->m_Sections.m_Top;
         e = e->m_Next) {
        const auto* section = static_cast<const QanZIniFileIOSection*>(e);
        int16_t result = 0;
        if (replaceSections) {
            result = PutSection(section, -1, create);
        } else if (QanZIniFileIOSection* mine = FindSectionByName(section->m_Name.GetText(), nullptr, false, true)) {
            result = mine->MergeFrom(section, true);
        } else if (create) {
            result = PutSection(section, -1, true);
        }
        if (result != 0)
            return result;
    }
    return 0;
}

int16_t QanZIniFileIO::GetValueOf(const char* section, const char* key, QanZString* value, int32_t* sectionIndex,
                                  int32_t* keyIndex)
{
    QanZIniFileIOSection* found = GetSection(section, sectionIndex, false, true);
    if (!found) {
        if (keyIndex)
            *keyIndex = -1;
        return -1;
    }
    return found->FindKey(key, value, keyIndex);
}

int16_t QanZIniFileIO::SetValueOf(const char* section, const char* key, const char* value)
{
    QanZIniFileIOSection* found = nullptr;
    const int16_t result = GetOrCreateSection(section, &found);
    if (result != 0)
        return result;
    return found->SetValue(key, value, -1, true, QanZIniFileIOSection::kCodePageNone);
}

int16_t QanZIniFileIO::ConvertSection(const QanZIniFileIOSection& source, QanZIniFileIOSection* target, int32_t from,
                                      int32_t to)
{
    if (!target)
        return -1;
    for (const QanZListElement* e = source.m_Items.m_Top.m_Next; e != &source.m_Items.m_Top; e = e->m_Next) {
        const auto& item = static_cast<const QanZListTemplate<QanZIniFileIOSection::ITEM>::Element*>(e)->m_Data;
        QanZString value(item.m_Value);
        if (value.GetAt(0) != '\x01') {
            value.SetCodePage(from);
            value = value.ConvertCodePage(to, from, nullptr);
        }
        const int16_t result = target->SetValue(item.m_Key.GetText(), value.GetText(), -1, true,
                                                QanZIniFileIOSection::kCodePageNone);
        if (result != 0)
            return result;
    }
    return 0;
}

QanZIniFileIOSection* QanZIniFileIO::MakeConverted(const QanZIniFileIOSection& source, const char* name,
                                                   int32_t from, int32_t to)
{
    auto* section = new (std::nothrow) QanZIniFileIOSection;
    if (!section)
        return nullptr;
    section->m_EscapeValues = source.m_EscapeValues;
    section->m_CompareElm = source.m_CompareElm;
    if (section->SetName(name) != 0 || ConvertSection(source, section, from, to) != 0) {
        delete section;
        return nullptr;
    }
    return section;
}

// ---------------------------------------------------------------------------
// Reading

void QanZIniFileIO::SkipByteOrderMark(QanZStorage* storage)
{
    const int32_t start = storage->GetPos();
    uint8_t head[3] = {};
    if (storage->ReadBytes(head, 3) != 0 || std::memcmp(head, kByteOrderMark, 3) != 0)
        storage->Seek(start, 1);
}

int16_t QanZIniFileIO::StoreReadSection(QanZIniFileIOSection* section, bool ordered)
{
    if (!ordered)
        return PutSection(section, -1, true);
    // The ordered reader keeps the object it read; a repeated name takes the
    // place of its first occurrence as in the plain reader.
    int32_t at = -1;
    if (FindSectionByName(section->m_Name.GetText(), &at, false, true)) {
        m_Sections.DeleteAt(at);
        const int16_t result = m_Sections.InsertAt(section, at);
        if (result != 0)
            delete section;
        return result;
    }
    m_Sections.InsBottom(section);
    return 0;
}

int16_t QanZIniFileIO::Read(QanZStorage* storage)
{
    RemoveAllSections();
    if (!storage)
        return -1;
    SkipByteOrderMark(storage);
    int16_t result = 0;
    int32_t read = 0;
    {
        QanZStorageReader reader(storage, kReadWindow);
        for (;;) {
            QanZIniFileIOSection section;
            if (section.ReadSection(&reader, m_FileCodePage) != 0)
                break;
            ++read;
            result = OnSectionRead(&section);
            if (result == 0)
                result = PutSection(&section, -1, true);
            if (result != 0)
                break;
        }
        if (result == 0 && read > 0 && IsTwinMode())
            result = FoldTwinsAfterRead();
    } // the reader leaves the storage at its position
    if (read == 0)
        return -1;
    return result;
}

int16_t QanZIniFileIO::ReadOrdered(QanZStorage* storage)
{
    RemoveAllSections();
    if (!storage)
        return -1;
    SkipByteOrderMark(storage);
    auto* prototype = new (std::nothrow) QanZIniFileIOSectionSorted;
    if (!prototype)
        return -1;
    m_Prototype.Reset(prototype);
    int16_t result = 0;
    int32_t read = 0;
    {
        QanZStorageReader reader(storage, kReadWindow);
        for (;;) {
            QanZIniFileIOSection* section = m_Prototype->Clone();
            if (!section)
                break;
            if (section->ReadSection(&reader, m_FileCodePage) != 0) {
                delete section;
                break;
            }
            ++read;
            result = OnSectionRead(section);
            if (result != 0) {
                delete section;
                break;
            }
            result = StoreReadSection(section, true);
            if (result != 0)
                break;
        }
    }
    if (read == 0)
        return -1;
    // The list is in file order now.
    m_Sorted = false;
    return result;
}

int16_t QanZIniFileIO::ReadFile(const char* path)
{
    std::unique_ptr<QanZStorageFile> file(QanZCreateStorageFile(path));
    if (!file)
        return -1;
    const int16_t opened = file->Open(QanZFile4html::kModeRead);
    if (opened != 0)
        return opened;
    const int16_t result = Read(file.get());
    file->Close();
    return result;
}

int16_t QanZIniFileIO::ReadFile(const QanYPathSpecA& path)
{
    const std::string& system = path.GetSystemPath();
    return system.empty() ? -1 : ReadFile(system.c_str());
}

// ---------------------------------------------------------------------------
// Writing

int16_t QanZIniFileIO::Write(QanZStorage* storage, bool endMarker)
{
    if (!storage)
        return -1;
    if (IsTwinMode()) {
        const int16_t result = SyncTwinsForWrite();
        if (result != 0)
            return result;
    }
    const int32_t count = m_Sections.GetCount();
    auto wanted = [this](const QanZIniFileIOSection* section) {
        return !IsTwinMode() || m_WriteLegacySections || IsUtf8Name(section->m_Name.GetText());
    };
    // Refuse before the first byte goes out, so that a refused document leaves
    // nothing half written.
    for (int32_t i = 0; i < count; ++i) {
        const QanZIniFileIOSection* section = GetSectionAt(i);
        if (section && wanted(section) && section->CheckWritable() != 0)
            return -1;
    }
    int32_t written = 0;
    for (int32_t i = 0; i < count; ++i) {
        QanZIniFileIOSection* section = GetSectionAt(i);
        if (!section || !wanted(section))
            continue;
        const int16_t result = section->Write(storage);
        if (result != 0)
            return result;
        ++written;
    }
    if (written == 0)
        return -1;
    if (!endMarker)
        return 0;
    int16_t result = storage->WriteString("[");
    if (result == 0)
        result = storage->WriteString(kEndMarker);
    if (result == 0)
        result = storage->WriteLine("]");
    return result;
}

int16_t QanZIniFileIO::WriteFile(const char* path)
{
    if (!path || !*path)
        return -1;
    TextCollector text;
    const int16_t result = Write(&text, false);
    if (result != 0)
        return result;
    if (!platform::replaceFileContents(path, text.m_Text.data(), text.m_Text.size())) {
        QanZDebug::TracePrintf("QanZIniFileIO::WriteFile() : %s(%d) : \"%s\" could not be saved.\n", __FILE__,
                               __LINE__, path);
        return QanZStorageFile::ConvertFileError(QanZFile4html::kErrShortWrite);
    }
    return 0;
}

int16_t QanZIniFileIO::WriteFile(const QanYPathSpecA& path)
{
    const std::string& system = path.GetSystemPath();
    return system.empty() ? -1 : WriteFile(system.c_str());
}

// ---------------------------------------------------------------------------
// UTF-8 twin sections

bool QanZIniFileIO::IsTwinMode() const
{
    return m_TextCodePage == QanZString::kCodePageUtf8 && EffectiveFileCodePage() != m_TextCodePage;
}

int32_t QanZIniFileIO::EffectiveFileCodePage() const
{
    return m_FileCodePage == QanZString::kCodePageDefault ? QanZString::kCodePageAnsi : m_FileCodePage;
}

bool QanZIniFileIO::IsUtf8Name(const char* name)
{
    return name && std::strncmp(name, kTwinPrefix, 5) == 0;
}

int16_t QanZIniFileIO::MakeTwinName(const char* name, QanZString* out) const
{
    if (m_TextCodePage != QanZString::kCodePageUtf8 || !out)
        return -1;
    *out = Concat(kTwinPrefix, name);
    return 0;
}

int16_t QanZIniFileIO::GetTwinBaseName(const char* name, QanZString* out) const
{
    if (m_TextCodePage != QanZString::kCodePageUtf8 || !out)
        return -1;
    if (IsUtf8Name(name)) {
        *out = name + 5;
        return 0;
    }
    *out = name ? name : "";
    return 1;
}

int16_t QanZIniFileIO::FoldTwinsAfterRead()
{
    const int32_t from = EffectiveFileCodePage();
    for (int32_t i = 0; i < m_Sections.GetCount(); ++i) {
        const QanZIniFileIOSection* section = GetSectionAt(i);
        if (!section || IsUtf8Name(section->m_Name.GetText()))
            continue;
        const QanZString twinName = Concat(kTwinPrefix, section->m_Name.GetText());
        if (FindSectionByName(twinName.GetText(), nullptr, false, true))
            continue; // a twin in the file wins over its plain section
        std::unique_ptr<QanZIniFileIOSection> twin(MakeConverted(*section, twinName.GetText(), from, m_TextCodePage));
        if (!twin)
            return -1;
        twin->m_Modified = false;
        const int16_t result = PutSection(twin.get(), -1, true);
        if (result != 0)
            return result;
    }
    for (int32_t i = m_Sections.GetCount() - 1; i >= 0; --i) {
        const QanZIniFileIOSection* section = GetSectionAt(i);
        if (section && !IsUtf8Name(section->m_Name.GetText()))
            m_Sections.DeleteAt(i);
    }
    return 0;
}

int16_t QanZIniFileIO::SyncTwinsForWrite()
{
    const int32_t count = m_Sections.GetCount();
    for (int32_t i = 0; i < count; ++i) {
        QanZIniFileIOSection* section = GetSectionAt(i);
        if (!section || !section->m_Modified)
            continue;
        const QanZString name = section->m_Name;
        if (!IsUtf8Name(name.GetText())) {
            const QanZString twinName = Concat(kTwinPrefix, name.GetText());
            if (FindSectionByName(twinName.GetText(), nullptr, false, true))
                continue;
            std::unique_ptr<QanZIniFileIOSection> twin(section->Clone());
            std::unique_ptr<QanZIniFileIOSection> plain(
                MakeConverted(*section, name.GetText(), m_TextCodePage, QanZString::kCodePageAnsi));
            if (!twin || !plain || twin->SetName(twinName) != 0)
                return -1;
            int16_t result = PutSection(plain.get(), -1, true);
            if (result == 0)
                result = PutSection(twin.get(), -1, true);
            if (result != 0)
                return result;
        } else if (m_WriteLegacySections) {
            QanZString base;
            GetTwinBaseName(name.GetText(), &base);
            if (FindSectionByName(base.GetText(), nullptr, false, true))
                continue;
            std::unique_ptr<QanZIniFileIOSection> plain(
                MakeConverted(*section, base.GetText(), m_TextCodePage, QanZString::kCodePageAnsi));
            if (!plain)
                return -1;
            const int16_t result = PutSection(plain.get(), -1, true);
            if (result != 0)
                return result;
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Ordering by compare elements

int16_t QanZIniFileIO::SortSections()
{
    const int32_t count = m_Sections.GetCount();
    QanZBuffer<_SORTELM4QSORT> elements;
    if (count > 0 && !elements.Alloc(count, true))
        return -1;
    _SORTELM4QSORT* data = elements.GetData();
    for (int32_t i = 0; i < count; ++i) {
        data[i].m_Index = i;
        data[i].m_Section = m_Sections.GetAt(i);
        if (!data[i].m_Section)
            return -1;
    }
    // A stable merge sort stays inside the array even when a compare element
    // gives no consistent order.
    std::stable_sort(data, data + count, [](const _SORTELM4QSORT& a, const _SORTELM4QSORT& b) {
        const QanZIniFileIOCompareElm* ea = a.m_Section->m_CompareElm.Get();
        const QanZIniFileIOCompareElm* eb = b.m_Section->m_CompareElm.Get();
        if (ea && eb)
            return ea->Compare(eb) < 0;
        return std::strcmp(b.m_Section->m_Name.GetText(), a.m_Section->m_Name.GetText()) < 0;
    });
    for (int32_t i = 0; i < count; ++i)
        m_Sections.Remove(data[i].m_Section);
    for (int32_t i = 0; i < count; ++i)
        m_Sections.InsBottom(data[i].m_Section);
    m_Sorted = true;
    return 0;
}

int32_t QanZIniFileIO::FindSection(const QanZIniFileIOCompareElm* element, bool* found)
{
    if (found)
        *found = false;
    if (!m_Sorted)
        return -2;
    if (!element)
        return -1;
    QanZIniFileIOCompareElm standIn;
    standIn.m_Flag = 1;
    auto elementAt = [&](int32_t i) -> const QanZIniFileIOCompareElm* {
        const QanZIniFileIOSection* section = m_Sections.GetAt(i);
        const QanZIniFileIOCompareElm* own = section ? section->m_CompareElm.Get() : nullptr;
        return own ? own : &standIn;
    };
    const int32_t n = m_Sections.GetCount();
    int32_t answer = 0;
    if (n == 0 || element->Compare(elementAt(0)) <= 0) {
        answer = 0;
    } else if (element->Compare(elementAt(n - 1)) > 0) {
        answer = n;
    } else {
        int32_t low = 1;
        int32_t high = n - 1; // the answer lies in [low, high]
        while (low < high) {
            const int32_t mid = low + (high - low) / 2;
            if (element->Compare(elementAt(mid)) <= 0)
                high = mid;
            else
                low = mid + 1;
        }
        answer = low;
    }
    if (found && answer < n)
        *found = element->Compare(elementAt(answer)) == 0;
    return answer;
}

int32_t QanZIniFileIO::FindSectionOf(const QanZIniFileIOSection* section, bool* found)
{
    if (found)
        *found = false;
    if (!section || !section->m_CompareElm.Get())
        return -1;
    return FindSection(section->m_CompareElm.Get(), found);
}

int16_t QanZIniFileIO::AddSection(const QanZIniFileIOSection* section, bool create)
{
    if (!m_Sorted || !section)
        return -1;
    bool found = false;
    const int32_t index = FindSectionOf(section, &found);
    if (!found && !create)
        return -1;
    QanZIniFileIOSection* copy = section->Clone(); // before the section it may be goes
    if (!copy)
        return -1;
    if (found)
        m_Sections.DeleteAt(index);
    const int16_t result = index < 0 ? kErrListPosition : m_Sections.InsertAt(copy, index);
    if (result != 0)
        delete copy;
    return result;
}

bool QanZIniFileIO::IsInCompareOrder()
{
    const int32_t n = m_Sections.GetCount();
    for (int32_t i = 0; i + 1 < n; ++i) {
        const QanZIniFileIOSection* a = m_Sections.GetAt(i);
        const QanZIniFileIOSection* b = m_Sections.GetAt(i + 1);
        const QanZIniFileIOCompareElm* ea = a ? a->m_CompareElm.Get() : nullptr;
        const QanZIniFileIOCompareElm* eb = b ? b->m_CompareElm.Get() : nullptr;
        if (ea && eb && ea->Compare(eb) >= 0)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Typed shortcuts

int32_t QanZIniFileIO::GetIntArray(const char* section, const char* key, int32_t* values, int32_t count)
{
    QanZIniFileIOSection* found = GetSection(section, nullptr, false, true);
    return found ? found->GetIntArray(key, values, count) : 0;
}

int32_t QanZIniFileIO::GetHexArray(const char* section, const char* key, uint32_t* values, int32_t count)
{
    QanZIniFileIOSection* found = GetSection(section, nullptr, false, true);
    return found ? found->GetHexArray(key, values, count) : 0;
}

int32_t QanZIniFileIO::GetDoubleArray(const char* section, const char* key, double* values, int32_t count)
{
    QanZIniFileIOSection* found = GetSection(section, nullptr, false, true);
    return found ? found->GetDoubleArray(key, values, count) : 0;
}

int32_t QanZIniFileIO::GetBool(const char* section, const char* key, uint8_t* values, int32_t count)
{
    QanZIniFileIOSection* found = GetSection(section, nullptr, false, true);
    return found ? found->GetBool(key, values, count) : 0;
}

int32_t QanZIniFileIO::GetPointArray(const char* section, const char* key, _QANZVECTOR2* points, int32_t count)
{
    QanZIniFileIOSection* found = GetSection(section, nullptr, false, true);
    return found ? found->GetPointArray(key, points, count) : 0;
}

int32_t QanZIniFileIO::GetPoint3Array(const char* section, const char* key, _QANZVECTOR3* points, int32_t count)
{
    QanZIniFileIOSection* found = GetSection(section, nullptr, false, true);
    return found ? found->GetPoint3Array(key, points, count) : 0;
}

// Each setter: the section, created when missing, then its own setter.
#define QANZ_INI_SHORTCUT(call)                                   \
    QanZIniFileIOSection* found = nullptr;                        \
    const int16_t sectionResult = GetOrCreateSection(section, &found); \
    if (sectionResult != 0)                                       \
        return sectionResult;                                     \
    return found->call

int16_t QanZIniFileIO::SetInt(const char* section, const char* key, int32_t value, int32_t index)
{
    QANZ_INI_SHORTCUT(SetInt(key, value, index));
}

int16_t QanZIniFileIO::SetIntArray(const char* section, const char* key, const int32_t* values, int32_t count,
                                   int32_t index)
{
    QANZ_INI_SHORTCUT(SetIntArray(key, values, count, index));
}

int16_t QanZIniFileIO::SetHex(const char* section, const char* key, uint32_t value, int32_t index)
{
    QANZ_INI_SHORTCUT(SetHex(key, value, index));
}

int16_t QanZIniFileIO::SetHexArray(const char* section, const char* key, const uint32_t* values, int32_t count,
                                   int32_t index)
{
    QANZ_INI_SHORTCUT(SetHexArray(key, values, count, index));
}

int16_t QanZIniFileIO::SetDouble(const char* section, const char* key, double value, int32_t index)
{
    QANZ_INI_SHORTCUT(SetDouble(key, value, index));
}

int16_t QanZIniFileIO::SetDoubleArray(const char* section, const char* key, const double* values, int32_t count,
                                      int32_t index)
{
    QANZ_INI_SHORTCUT(SetDoubleArray(key, values, count, index));
}

int16_t QanZIniFileIO::SetBool(const char* section, const char* key, bool value, int32_t index)
{
    QANZ_INI_SHORTCUT(SetBool(key, value, index));
}

int16_t QanZIniFileIO::SetBoolArray(const char* section, const char* key, const uint8_t* values, int32_t count,
                                    int32_t index)
{
    QANZ_INI_SHORTCUT(SetBoolArray(key, values, count, index));
}

int16_t QanZIniFileIO::SetPoint(const char* section, const char* key, const _QANZVECTOR2& point, int32_t index)
{
    QANZ_INI_SHORTCUT(SetPoint(key, point, index));
}

int16_t QanZIniFileIO::SetPointArray(const char* section, const char* key, const _QANZVECTOR2* points, int32_t count,
                                     int32_t index)
{
    QANZ_INI_SHORTCUT(SetPointArray(key, points, count, index));
}

int16_t QanZIniFileIO::SetPoint3(const char* section, const char* key, const _QANZVECTOR3& point, int32_t index)
{
    QANZ_INI_SHORTCUT(SetPoint3(key, point, index));
}

int16_t QanZIniFileIO::SetPoint3Array(const char* section, const char* key, const _QANZVECTOR3* points,
                                      int32_t count, int32_t index)
{
    QANZ_INI_SHORTCUT(SetPoint3Array(key, points, count, index));
}

int16_t QanZIniFileIO::SetRealList(const char* section, const char* key, const double* values, int32_t count,
                                   int32_t index)
{
    QANZ_INI_SHORTCUT(SetRealList(key, values, count, index));
}

#undef QANZ_INI_SHORTCUT
