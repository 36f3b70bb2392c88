#pragma once
// Arithmetic expressions in text values: decimal (with exponents), hexadecimal
// and octal numbers, parentheses, arithmetic, bitwise, comparison and power
// operators, prefix operators, several expressions separated by line feeds (the
// last one gives the value). The text becomes a postfix term list by operator
// precedence (an explicit stack, no recursion), which is then evaluated.
#include <cstdint>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZList.h"
#include "qanbasiclibs/qanz/core/QanZString.h"

class QanZTermElement {
public:
    static constexpr int32_t kValue = 'V';
    static constexpr int32_t kUnaryMarker = '_';

    int32_t m_Kind = 0;
    double m_Value = 0.0;
};

class QanZTermParser {
public:
    struct Token {
        // 1 end of input, 2 end of expression, 3 number, 4 operator, 5 '(', 6 ')'.
        int32_t m_Type = 0;
        int32_t m_Char = 0;
        double m_Value = 0.0;
        int32_t m_Index = 0;
    };
    struct Operator {
        int32_t m_Char;
        int32_t m_Precedence;
        // -1 binary left-associative, 1 binary right-associative, 0 prefix.
        int32_t m_Kind;
    };
    static const Operator kOperators[];
    static constexpr int32_t kStackStep = 200;

    QanZTermParser();
    ~QanZTermParser();
    QanZTermParser(const QanZTermParser&) = delete;
    QanZTermParser& operator=(const QanZTermParser&) = delete;

    // Parse, then EvaluateTerms on a copy of the terms; false when either fails.
    bool Evaluate(const char* text, double* value, bool octal);
    bool Parse(const char* text, bool octal);
    Token NextToken(bool octal);
    bool EvaluateTerms(const QanZListTemplate<QanZTermElement>& terms, double* value);

    Token PeekToken(bool octal);
    void PutBackToken(const Token& token);

    void RemoveSpaces();
    bool CheckParentheses() const;
    // Index of the prefix entry of the character, -1 when none.
    static int32_t FindUnaryOperator(int32_t character);
    bool AddToken(const Token& token);
    bool PushOperator(int32_t index);

    void InitStack();
    void InitStack200();
    void PushIndex(int32_t index);
    int32_t PopIndex();
    int32_t TopIndex() const;
    void FreeStack();
    void PushValue(double value);
    bool PopValue(double* value);

    const QanZString& GetPostfix() const { return m_Postfix; }
    const QanZListTemplate<QanZTermElement>& GetTerms() const { return m_Terms; }

private:
    void Emit(int32_t index);

    Token m_Pending;
    QanZString m_Text;
    QanZString m_Postfix;
    int32_t m_Position = 0;
    QanZListTemplate<QanZTermElement> m_Terms;
    std::vector<int32_t> m_OperatorStack;
    std::vector<double> m_ValueStack;
};
