#pragma once
// The RAW metadata digest: camera and shot data that develop stages need besides
// the pixels. A RAW-capable input builds one while it opens a file and attaches a
// clone to its image information; the stages read it back from there.
#include "qanbasiclibs/qanz/core/QanZObjContents.h"

class QanERawInfo : public QanZObjContents {
public:
    QanERawInfo() = default;
    QanERawInfo(const QanERawInfo& other) = default;
    ~QanERawInfo() override = default;

    // A new copy, null when memory is short.
    virtual QanERawInfo* Clone() const;
};
