#pragma once
// Regular-expression search behind an abstract interface, so that the engine
// does not depend on a regular-expression library. The glue layer registers the
// one implementation; until then Create answers null and users skip their search.
#include <cstdint>

class QanZString;
class QanZStringList;

class QanZRegex {
public:
    // Makes a new object owned by the caller, or null.
    using Creator = QanZRegex* (*)();

    QanZRegex() = default;
    virtual ~QanZRegex() = default;
    QanZRegex(const QanZRegex&) = delete;
    QanZRegex& operator=(const QanZRegex&) = delete;

    // Keeps a copy of the pattern (Perl syntax).
    virtual void SetPattern(const QanZString& pattern) = 0;
    // Finds the first match at or after byte *position of text. On a match the
    // whole match and then every group's text (empty for a group that took no
    // part) are appended to results, *position moves behind the match, and the
    // answer is true; otherwise nothing changes.
    virtual bool Search(const QanZString& text, bool ignoreCase, int32_t* position, QanZStringList* results) = 0;

    // Stores the creator; a later call replaces it.
    static void SetCreator(Creator creator);
    // A new object from the registered creator; null when none is registered.
    static QanZRegex* Create();
};
