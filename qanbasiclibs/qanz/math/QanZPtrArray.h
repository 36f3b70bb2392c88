#pragma once
// The runs of one styled text: its text cut into runs of characters of equal byte
// length (single-byte and double-byte characters of its code page), which are
// measured and drawn separately, with a copy of the text's style. The array owns
// its runs.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/drawing/QanZStyledText.h"
#include "qanbasiclibs/qanz/math/QanZPtrArrayEx.h"

class QanZTextRun {
public:
    QanZTextRun(bool kind, const QanZString& text) : m_bKind(kind), m_Text(text) {}

    bool m_bKind;     // every character of the run is two bytes long
    QanZString m_Text;
};

class QanZPtrArray : public QanZPtrArrayEx<void> {
public:
    QanZPtrArray() = default;
    // Frees every run, then the style and the array parts.
    ~QanZPtrArray() override;

    // The run at index, null out of range.
    QanZTextRun* GetAt(int32_t index) { return static_cast<QanZTextRun*>(GetPtrAt(index)); }
    // Appends a heap copy of the run: its index, or -1 when it cannot be allocated.
    int32_t AddRun(const QanZTextRun& run);
    // Removes the element at index and frees its run; nothing outside the range.
    void RemoveRunAt(int32_t index);
    void RemoveAllRuns();
    // Replaces the contents by the runs of the styled text and copies its style.
    void SplitRuns(const QanZStyledText& source);

    QanZTextStyle m_Style;
};
