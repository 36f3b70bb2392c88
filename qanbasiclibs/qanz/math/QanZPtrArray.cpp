#include "qanbasiclibs/qanz/math/QanZPtrArray.h"

#include <new>

#include "qanbasiclibs/qanz/drawing/QanZTextEncode.h"

QanZPtrArray::~QanZPtrArray()
{
    RemoveAllRuns();
}

int32_t QanZPtrArray::AddRun(const QanZTextRun& run)
{
    QanZTextRun* copy = new (std::nothrow) QanZTextRun(run);
    if (!copy)
        return -1;
    const int32_t index = Add(copy);
    if (index < 0)
        delete copy;
    return index;
}

void QanZPtrArray::RemoveRunAt(int32_t index)
{
    if (!IsValidIndex(index))
        return;
    QanZTextRun* run = GetAt(index);
    RemoveAt(index);
    delete run;
}

void QanZPtrArray::RemoveAllRuns()
{
    while (GetCount() > 0)
        RemoveRunAt(0);
}

void QanZPtrArray::SplitRuns(const QanZStyledText& source)
{
    RemoveAllRuns();
    m_Style = source.m_Style;
    if (source.IsEmpty())
        return;
    const QanZString text(source.m_Text);
    const char* bytes = text.GetText();
    const int32_t length = text.GetLength();
    const QanZTextEncode* encoder = source.m_pEncode ? source.m_pEncode : QanZTextEncode::GetTextEncode(1);
    const uint8_t* classes = encoder->GetByteClassTable();
    QanZString run;
    int32_t runCharLength = 0;
    // A run that cannot be stored is dropped, so that every entry holds a run.
    auto flush = [&]() { AddRun(QanZTextRun(runCharLength == 2, run)); };
    for (int32_t pos = 0; pos < length;) {
        const uint8_t lead = static_cast<uint8_t>(bytes[pos]);
        const uint8_t trail = static_cast<uint8_t>(bytes[pos + 1]); // the terminator at the end
        const int32_t charLength =
            length >= 2 && (classes[lead] & QanZTextEncode::kLead) && (classes[trail] & QanZTextEncode::kTrail) ? 2
                                                                                                                 : 1;
        if (runCharLength == 0 || charLength == runCharLength) {
            run += text.Mid(pos, charLength);
        } else {
            flush();
            run = text.Mid(pos, charLength);
        }
        runCharLength = charLength;
        pos += charLength;
    }
    if (run.GetLength() > 0)
        flush();
}
