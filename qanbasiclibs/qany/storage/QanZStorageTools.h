#pragma once
// Line reading straight from a storage, without a reader's window: the storage
// is left just after the line end.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZStringEx2.h"
#include "qanbasiclibs/qany/storage/QanZStorage.h"

class QanZString;

class QanZStorageTools {
public:
    // Result when nothing could be read (-10602).
    static constexpr int16_t kNothingRead = -10602;
    // Longest line taken; the rest of a longer line is skipped.
    static constexpr int32_t kMaxLine = 1 << 20;

    // One line from the storage's position into out: a line ends at CR, LF, CR LF
    // or LF CR; with keepLineEnd the line end is part of the text. A NUL ends
    // the text taken from the line. 0, or kNothingRead at the end of the data.
    // The storage's code when the final positioning fails.
    static int16_t ReadString(QanZStorage* storage, QanZStringEx2* out, bool keepLineEnd);
    // The same into a plain string.
    static int16_t ReadString(QanZStorage* storage, QanZString* out, bool keepLineEnd);
};
