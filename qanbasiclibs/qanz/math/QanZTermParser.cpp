#include "qanbasiclibs/qanz/math/QanZTermParser.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Truncation to 32 or 64 bits that saturates (a NaN gives 0).
int32_t ToInt32(double v)
{
    if (std::isnan(v))
        return 0;
    if (v <= -2147483648.0)
        return INT32_MIN;
    if (v >= 2147483647.0)
        return INT32_MAX;
    return static_cast<int32_t>(v);
}

int64_t ToInt64(double v)
{
    if (std::isnan(v))
        return 0;
    if (v <= -9223372036854775808.0)
        return INT64_MIN;
    if (v >= 9223372036854775807.0)
        return INT64_MAX;
    return static_cast<int64_t>(v);
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

const QanZTermParser::Operator QanZTermParser::kOperators[] = {
    {'(', 1, -1}, {')', 1, -1}, {'=', 3, 1},  {'|', 4, -1}, {'&', 6, -1}, {'<', 7, -1}, {'>', 7, -1},
    {'[', 7, -1}, {']', 7, -1}, {'+', 8, -1}, {'-', 8, -1}, {'*', 9, -1}, {'/', 9, -1}, {'%', 9, -1},
    {'^', 10, -1}, {'!', 10, 0}, {'~', 10, 0}, {'+', 10, 0}, {'-', 10, 0}, {'*', 10, 0}, {'&', 10, 0},
    {0, 0, 0},
};

QanZTermParser::QanZTermParser() = default;

QanZTermParser::~QanZTermParser()
{
    FreeStack();
}

bool QanZTermParser::Evaluate(const char* text, double* value, bool octal)
{
    if (!value)
        return false;
    if (!Parse(text, octal))
        return false;
    const QanZListTemplate<QanZTermElement> copy(m_Terms);
    return EvaluateTerms(copy, value);
}

bool QanZTermParser::CheckParentheses() const
{
    int64_t open = 0, close = 0;
    for (const char* p = m_Text.GetText(); *p; ++p) {
        open += *p == '(';
        close += *p == ')';
    }
    return open == close;
}

void QanZTermParser::RemoveSpaces()
{
    std::string text = m_Text.GetText();
    std::erase(text, ' ');
    m_Text = text.c_str();
}

int32_t QanZTermParser::FindUnaryOperator(int32_t character)
{
    for (int32_t i = 0; kOperators[i].m_Char != 0; ++i)
        if (kOperators[i].m_Kind == 0 && kOperators[i].m_Char == character)
            return i;
    return -1;
}

void QanZTermParser::InitStack()
{
    InitStack200();
}

void QanZTermParser::InitStack200()
{
    m_OperatorStack.clear();
    m_OperatorStack.reserve(kStackStep);
}

void QanZTermParser::PushIndex(int32_t index)
{
    if (m_OperatorStack.size() == m_OperatorStack.capacity())
        m_OperatorStack.reserve(m_OperatorStack.capacity() + kStackStep);
    m_OperatorStack.push_back(index);
}

int32_t QanZTermParser::PopIndex()
{
    if (m_OperatorStack.empty())
        return -1;
    const int32_t index = m_OperatorStack.back();
    m_OperatorStack.pop_back();
    return index;
}

int32_t QanZTermParser::TopIndex() const
{
    return m_OperatorStack.empty() ? -1 : m_OperatorStack.back();
}

void QanZTermParser::FreeStack()
{
    m_OperatorStack.clear();
    m_OperatorStack.shrink_to_fit();
}

void QanZTermParser::PushValue(double value)
{
    m_ValueStack.push_back(value);
}

bool QanZTermParser::PopValue(double* value)
{
    if (m_ValueStack.empty())
        return false;
    *value = m_ValueStack.back();
    m_ValueStack.pop_back();
    return true;
}

QanZTermParser::Token QanZTermParser::PeekToken(bool octal)
{
    const Token token = NextToken(octal);
    m_Pending = token;
    return token;
}

void QanZTermParser::PutBackToken(const Token& token)
{
    if (m_Pending.m_Type == 0)
        m_Pending = token;
}

QanZTermParser::Token QanZTermParser::NextToken(bool octal)
{
    Token token;
    if (m_Pending.m_Type != 0) {
        token = m_Pending;
        m_Pending = Token();
        return token;
    }
    const char* text = m_Text.GetText();
    const int32_t length = static_cast<int32_t>(std::strlen(text));
    while (true) {
        if (m_Position > length) {
            token.m_Type = 1;
            return token;
        }
        if (m_Position == length) {
            ++m_Position;
            token.m_Type = 2;
            return token;
        }
        const char c = text[m_Position];
        if (c == '\n') {
            ++m_Position;
            token.m_Type = 2;
            return token;
        }
        if (c == '(' || c == ')') {
            ++m_Position;
            token.m_Type = c == '(' ? 5 : 6;
            token.m_Char = c;
            token.m_Index = c == '(' ? 0 : 1;
            return token;
        }
        if (IsDigit(c)) {
            token.m_Type = 3;
            const char next = text[m_Position + 1];
            if (c == '0' && (next == 'x' || next == 'X')) {
                m_Position += 2;
                uint32_t v = 0;
                for (;; ++m_Position) {
                    const char h = text[m_Position];
                    const int32_t d = IsDigit(h) ? h - '0' : (h >= 'a' && h <= 'f') ? h - 'a' + 10
                                                         : (h >= 'A' && h <= 'F') ? h - 'A' + 10 : -1;
                    if (d < 0)
                        break;
                    v = v * 16 + static_cast<uint32_t>(d);
                }
                token.m_Value = static_cast<int32_t>(v);
                return token;
            }
            if (octal && c == '0' && !std::strchr(text, '.')) {
                ++m_Position;
                double v = 0;
                while (text[m_Position] >= '0' && text[m_Position] <= '7')
                    v = v * 8 + (text[m_Position++] - '0');
                token.m_Value = v;
                return token;
            }
            int32_t end = m_Position;
            while (IsDigit(text[end]) || text[end] == '.')
                ++end;
            // An exponent: e or E, an optional sign and at least one digit.
            int32_t exponent = end;
            if (text[exponent] == 'e' || text[exponent] == 'E') {
                int32_t k = exponent + 1;
                if (text[k] == '+' || text[k] == '-')
                    ++k;
                if (IsDigit(text[k])) {
                    while (IsDigit(text[k]))
                        ++k;
                    exponent = k;
                }
            }
            // The useful part ends at a second '.'.
            std::string number(text + m_Position, static_cast<size_t>(end - m_Position));
            const size_t second = number.find('.', number.find('.') == std::string::npos ? 0 : number.find('.') + 1);
            const bool cut = number.find('.') != std::string::npos && second != std::string::npos;
            if (cut)
                number.resize(second);
            else
                number.append(text + end, static_cast<size_t>(exponent - end));
            double v = 0;
            const auto result = std::from_chars(number.data(), number.data() + number.size(), v);
            if (result.ec == std::errc::result_out_of_range)
                v = number.find("e-") != std::string::npos || number.find("E-") != std::string::npos ? 0.0 : HUGE_VAL;
            token.m_Value = v;
            m_Position = cut ? end : exponent;
            return token;
        }
        for (int32_t i = 2; kOperators[i].m_Char != 0; ++i) {
            if (kOperators[i].m_Char == c) {
                ++m_Position;
                token.m_Type = 4;
                token.m_Char = c;
                token.m_Index = i;
                return token;
            }
        }
        ++m_Position; // a character of no token
    }
}

void QanZTermParser::Emit(int32_t index)
{
    const Operator& op = kOperators[index];
    char text[3] = {static_cast<char>(op.m_Char), 0, 0};
    if (op.m_Kind == 0)
        text[1] = '_';
    m_Postfix += text;
    m_Terms.AddTail(QanZTermElement{op.m_Char, 0.0});
    if (op.m_Kind == 0)
        m_Terms.AddTail(QanZTermElement{QanZTermElement::kUnaryMarker, 0.0});
}

bool QanZTermParser::PushOperator(int32_t index)
{
    while (true) {
        const int32_t top = TopIndex();
        if (top < 0)
            return false;
        const Operator& t = kOperators[top];
        const Operator& a = kOperators[index];
        // A prefix operator binds to what follows: it never emits the one below.
        if (t.m_Precedence < a.m_Precedence || (t.m_Precedence == a.m_Precedence && t.m_Kind != -1) ||
            a.m_Kind == 0) {
            PushIndex(index);
            return true;
        }
        Emit(PopIndex());
    }
}

bool QanZTermParser::AddToken(const Token& token)
{
    switch (token.m_Type) {
    case 3: {
        char text[64];
        std::snprintf(text, sizeof text, "%g ", token.m_Value);
        m_Postfix += text;
        m_Terms.AddTail(QanZTermElement{QanZTermElement::kValue, token.m_Value});
        return true;
    }
    case 5:
        PushIndex(0);
        return true;
    case 2:
    case 6:
        while (true) {
            const int32_t index = PopIndex();
            if (index < 0)
                return false;
            if (index == 0)
                return true;
            Emit(index);
        }
    case 4:
        return PushOperator(token.m_Index);
    default:
        return false;
    }
}

bool QanZTermParser::Parse(const char* text, bool octal)
{
    m_Text = text ? text : "";
    m_Pending = Token();
    m_Position = 0;
    if (!CheckParentheses())
        return false;
    RemoveSpaces();
    m_Postfix = "";
    m_Terms.DelAll();
    InitStack();
    PushIndex(0);
    int32_t previous = 0;
    while (true) {
        Token token = NextToken(octal);
        if (token.m_Type == 1)
            return true;
        if (token.m_Type == 2) {
            if (!AddToken(token))
                return false;
            InitStack();
            PushIndex(0);
            previous = 0;
            continue;
        }
        if (token.m_Type == 4 && (previous == 0 || previous == 4)) {
            const int32_t unary = FindUnaryOperator(token.m_Char);
            if (unary < 0)
                return false;
            token.m_Index = unary;
        }
        if (token.m_Type == 3 && previous == 3)
            return false;
        if (!AddToken(token))
            return false;
        if (token.m_Type != 5 && token.m_Type != 6)
            previous = token.m_Type;
    }
}

bool QanZTermParser::EvaluateTerms(const QanZListTemplate<QanZTermElement>& terms, double* value)
{
    if (!value)
        return false;
    *value = 0;
    m_ValueStack.clear();
    using Element = QanZListTemplate<QanZTermElement>::Element;
    for (const QanZListElement* e = terms.m_Top.m_Next; e != &terms.m_Top; e = e->m_Next) {
        const QanZTermElement& term = static_cast<const Element*>(e)->m_Data;
        const bool last = e->m_Next == &terms.m_Top;
        const bool prefix =
            !last && static_cast<const Element*>(e->m_Next)->m_Data.m_Kind == QanZTermElement::kUnaryMarker;
        if (term.m_Kind == QanZTermElement::kValue) {
            PushValue(term.m_Value);
            continue;
        }
        if (prefix || term.m_Kind == '!' || term.m_Kind == '~') {
            double v;
            if (!PopValue(&v))
                continue;
            switch (term.m_Kind) {
            case '-':
                v = -v;
                break;
            case '!':
                v = v == 0 ? 1.0 : 0.0;
                break;
            case '~':
                v = static_cast<double>(~static_cast<uint32_t>(static_cast<uint64_t>(ToInt64(v))));
                break;
            default: // '+', '*' and '&' leave the value
                break;
            }
            PushValue(v);
            continue;
        }
        if (!std::strchr("%&*+-/<=>[]^|", term.m_Kind))
            continue;
        double b, a;
        if (!PopValue(&b))
            return false;
        if (!PopValue(&a)) {
            if (last)
                return false;
            a = 0;
        }
        double r = 0;
        switch (term.m_Kind) {
        case '%': {
            const int32_t ia = ToInt32(a), ib = ToInt32(b);
            if (ib == 0)
                return false;
            r = ib == -1 ? 0 : ia % ib;
            break;
        }
        case '&':
            r = ToInt32(a) & ToInt32(b);
            break;
        case '|':
            r = ToInt32(a) | ToInt32(b);
            break;
        case '*':
            r = a * b;
            break;
        case '+':
            r = a + b;
            break;
        case '-':
            r = a - b;
            break;
        case '/':
            if (b == 0)
                return false;
            r = a / b;
            break;
        case '<':
            r = a < b;
            break;
        case '>':
            r = a > b;
            break;
        case '[':
            r = a <= b;
            break;
        case ']':
            r = a >= b;
            break;
        case '=':
            r = a == b;
            break;
        case '^':
            r = std::pow(a, b);
            break;
        }
        PushValue(r);
    }
    return PopValue(value);
}
