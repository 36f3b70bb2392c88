#pragma once
// The engine's regular expressions on Boost.Regex: Perl syntax, leftmost-first
// matching on bytes, a dot that also matches line breaks.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/metadata/QanZRegex.h"

class QanXSdkBoostRegex : public QanZRegex {
public:
    // Stores CreateInstance as the creator of QanZRegex; called by the engine's
    // initialisation for the application.
    static void Register();
    // A new object, or null when it cannot be had.
    static QanZRegex* CreateInstance();

    QanXSdkBoostRegex() = default;
    ~QanXSdkBoostRegex() override = default;

    void SetPattern(const QanZString& pattern) override;
    // The pattern is compiled anew on every search. A pattern that does not
    // compile, a match that exceeds the library's limits (texts from outside,
    // such as XMP packets) and a start outside the text are reported and answer
    // false. A match of length 0 moves *position one byte further, so that a
    // caller that searches again from *position always moves on.
    bool Search(const QanZString& text, bool ignoreCase, int32_t* position, QanZStringList* results) override;

    QanZString m_Pattern;
};
