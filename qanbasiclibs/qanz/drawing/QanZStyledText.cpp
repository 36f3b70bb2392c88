#include "qanbasiclibs/qanz/drawing/QanZStyledText.h"

#include "qanbasiclibs/qanz/drawing/QanZTextEncode.h"

QanZTextStyle& QanZTextStyle::operator=(const QanZTextStyle& other)
{
    if (this == &other)
        return *this;
    m_FaceName = other.m_FaceName;
    m_Size = other.m_Size;
    m_Flags = other.m_Flags;
    m_Red = other.m_Red;
    m_Green = other.m_Green;
    m_Blue = other.m_Blue;
    m_DecoRed = other.m_DecoRed;
    m_DecoGreen = other.m_DecoGreen;
    m_DecoBlue = other.m_DecoBlue;
    return *this;
}

QanZStyledText::QanZStyledText() : m_pEncode(QanZTextEncode::GetTextEncode(0)) {}
