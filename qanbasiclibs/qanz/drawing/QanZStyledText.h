#pragma once
// Text style and styled text run: how a piece of narrow text looks (face name,
// size, flag bits, text and decoration colour) and one piece of text with one
// style, counted in characters through its encoder (Shift-JIS by default).
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZString.h"

class QanZTextEncode;

class QanZTextStyle {
public:
    QanZTextStyle() = default;
    QanZTextStyle(const QanZTextStyle& other) { *this = other; }
    // Copies face name, size, flags and all six colour components.
    QanZTextStyle& operator=(const QanZTextStyle& other);
    virtual ~QanZTextStyle() = default;

    QanZString m_FaceName;
    int32_t m_Size = 0;
    int32_t m_Flags = 0;
    int16_t m_Red = 0;
    int16_t m_Green = 0;
    int16_t m_Blue = 0;
    // Colour of outline and shadow.
    int16_t m_DecoRed = 0;
    int16_t m_DecoGreen = 0;
    int16_t m_DecoBlue = 0;
};

class QanZStyledText {
public:
    // Empty text in the library default code page, default style, the process-wide
    // Shift-JIS encoder.
    QanZStyledText();
    QanZStyledText(const QanZStyledText&) = delete;
    QanZStyledText& operator=(const QanZStyledText&) = delete;
    virtual ~QanZStyledText() = default;

    void SetText(const QanZString& text) { m_Text = text; }
    void SetStyle(const QanZTextStyle& style) { m_Style = style; }
    void SetEncoder(QanZTextEncode* encoder) { m_pEncode = encoder; }
    // True when the first byte of the text is 0.
    bool IsEmpty() const { return m_Text.GetText()[0] == '\0'; }

    QanZString m_Text;
    QanZTextStyle m_Style;
    QanZTextEncode* m_pEncode; // not owned
};
