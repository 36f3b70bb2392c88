// Hash-ordered INI sections: entries kept in ascending order of their key hash so
// that a key is found by bisection.
#include <charconv>
#include <cstring>
#include <new>
#include <string>

#include "qanbasiclibs/qany/storage/QanZIniFileIO.h"
#include "qanbasiclibs/qany/storage/QanZStorageReader.h"

namespace {

std::string ToText(int32_t value)
{
    return std::to_string(value);
}

} // namespace

uint8_t QanZIniFileIOSectionSorted::KeyHash(const QanZString& key)
{
    const int32_t tag = key.GetHashCache();
    return tag >= 0 ? static_cast<uint8_t>(tag) : HashName(key.GetText());
}

QanZIniFileIOSection* QanZIniFileIOSectionSorted::Clone() const
{
    return new (std::nothrow) QanZIniFileIOSectionSorted(*this);
}

int32_t QanZIniFileIOSectionSorted::LowerBoundByHash(uint8_t hash)
{
    const int32_t n = m_Items.GetCount();
    auto hashAt = [this](int32_t i) {
        const ITEM* item = m_Items.GetAt(i);
        return item ? item->m_KeyHash : uint8_t{0};
    };
    if (n == 0 || hashAt(0) >= hash)
        return 0;
    if (hashAt(n - 1) < hash)
        return n;
    int32_t low = 1;
    int32_t high = n - 1; // the answer lies in [low, high]
    while (low < high) {
        const int32_t mid = low + (high - low) / 2;
        if (hashAt(mid) >= hash)
            high = mid;
        else
            low = mid + 1;
    }
    return low;
}

int32_t QanZIniFileIOSectionSorted::FindKeyIndex(const QanZString& key, bool* found)
{
    if (found)
        *found = false;
    const uint8_t hash = KeyHash(key);
    const char* text = key.GetText();
    const int32_t n = m_Items.GetCount();
    if (!m_Ordered) {
        for (int32_t i = 0; i < n; ++i) {
            const ITEM* item = m_Items.GetAt(i);
            if (item && item->m_KeyHash == hash && std::strcmp(item->m_Key.GetText(), text) == 0) {
                if (found)
                    *found = true;
                return i;
            }
        }
        return -1;
    }
    const int32_t p = LowerBoundByHash(hash);
    // Entries of equal hash lie together from p on; the text decides among them.
    for (int32_t i = p; i < n; ++i) {
        const ITEM* item = m_Items.GetAt(i);
        if (!item || item->m_KeyHash != hash)
            break;
        if (std::strcmp(item->m_Key.GetText(), text) == 0) {
            if (found)
                *found = true;
            return i;
        }
    }
    return p;
}

int16_t QanZIniFileIOSectionSorted::FindKey(const char* key, QanZString* value, int32_t* index)
{
    if (index)
        *index = -1;
    if (!key)
        return -1;
    bool found = false;
    const int32_t at = FindKeyIndex(QanZString(key), &found);
    if (!found)
        return -1;
    if (value)
        *value = m_Items.GetAt(at)->m_Value;
    if (index)
        *index = at;
    return 0;
}

int16_t QanZIniFileIOSectionSorted::GetValue(const QanZString& key, QanZString* value, int32_t* index)
{
    if (!value) {
        if (index)
            *index = -1;
        return -1;
    }
    bool found = false;
    const int32_t at = FindKeyIndex(key, &found);
    if (index)
        *index = found ? at : -1;
    if (!found)
        return -1;
    *value = m_Items.GetAt(at)->m_Value;
    return 0;
}

int16_t QanZIniFileIOSectionSorted::SetValue(const char* key, const char* value, int32_t index, bool create,
                                             int32_t codePage)
{
    const int16_t result = QanZIniFileIOSection::SetValue(key, value, index, create, codePage);
    m_Ordered = false;
    return result;
}

int16_t QanZIniFileIOSectionSorted::InsertEntry(const QanZString& key, const QanZString& value, int32_t index)
{
    if (key.IsEmpty() || CheckEntry(key.GetText(), value.GetText()) != 0)
        return -1;
    ITEM item;
    item.m_Key = key;
    item.m_KeyHash = KeyHash(key);
    item.m_Key.UpdateHash();
    item.m_Value = value;
    if (index == -2) {
        index = FindKeyIndex(key, nullptr);
        if (index < 0)
            index = -1;
    }
    const int32_t at = index == -1 ? m_Items.GetCount() : index;
    const int16_t result = InsertItem(item, index);
    if (result == 0 && m_Ordered) {
        // An entry placed out of hash order ends the promise of order, so that
        // lookups walk instead of missing keys.
        const ITEM* before = at > 0 ? m_Items.GetAt(at - 1) : nullptr;
        const ITEM* after = m_Items.GetAt(at + 1);
        if ((before && before->m_KeyHash > item.m_KeyHash) || (after && after->m_KeyHash < item.m_KeyHash))
            m_Ordered = false;
    }
    return result;
}

int16_t QanZIniFileIOSectionSorted::ReplaceEntry(const QanZString& key, const QanZString& value, int32_t index)
{
    if (!m_Ordered)
        return -1;
    bool found = false;
    const int32_t at = FindKeyIndex(key, &found);
    if (found) {
        m_Items.DeleteAt(at);
        m_Modified = true;
    }
    return InsertEntry(key, value, index);
}

int16_t QanZIniFileIOSectionSorted::SetEntry(const QanZString& key, const QanZString& value, bool create)
{
    if (!m_Ordered || key.IsEmpty() || CheckEntry(key.GetText(), value.GetText()) != 0)
        return -1;
    bool found = false;
    const int32_t at = FindKeyIndex(key, &found);
    if (!found && !create)
        return -1;
    if (found)
        m_Items.DeleteAt(at);
    m_Modified = true;
    // A replaced entry keeps its index: the hash is the same, so is the order.
    return InsertEntry(key, value, found ? at : -2);
}

int16_t QanZIniFileIOSectionSorted::RemoveKey(const QanZString& key)
{
    if (!m_Ordered)
        return -1;
    bool found = false;
    const int32_t at = FindKeyIndex(key, &found);
    if (!found)
        return 1;
    m_Modified = true;
    return m_Items.DeleteAt(at);
}

int16_t QanZIniFileIOSectionSorted::SetInt(const QanZString& key, int32_t value)
{
    if (!m_Ordered)
        return -1;
    return SetEntry(key, QanZString(ToText(value).c_str()), true);
}

int16_t QanZIniFileIOSectionSorted::SetDouble(const QanZString& key, double value)
{
    if (!m_Ordered)
        return -1;
    char buffer[64]; // "%.15g" of any double fits
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general, 15);
    QanZString text;
    text.SetBuffer(buffer, static_cast<int32_t>(result.ptr - buffer));
    return SetEntry(key, text, true);
}

int16_t QanZIniFileIOSectionSorted::SetKeyword(const QanZString& key, uint8_t value, const QanZKeyword* table)
{
    if (!m_Ordered || !table)
        return -1;
    for (const QanZKeyword* entry = table; entry->m_Name; ++entry) {
        if (static_cast<uint8_t>(entry->m_Value) == value)
            return SetEntry(key, QanZString(entry->m_Name), true);
    }
    return -1;
}

int16_t QanZIniFileIOSectionSorted::SetBool(const QanZString& key, uint8_t value)
{
    return SetKeyword(key, value, GetBoolTable());
}

int16_t QanZIniFileIOSectionSorted::StoreReadEntry(const char* key, const char* value, int32_t codePage)
{
    const QanZString keyText(key);
    QanZString valueText(value);
    if (codePage != kCodePageNone)
        valueText.SetCodePage(codePage);
    // A repeated key keeps its place and takes the last value, as in the plain
    // section; a new one goes to its place in hash order.
    bool found = false;
    const int32_t at = FindKeyIndex(keyText, &found);
    if (found) {
        m_Items.GetAt(at)->m_Value = valueText;
        return 0;
    }
    return InsertEntry(keyText, valueText, m_Ordered ? at : -1);
}
