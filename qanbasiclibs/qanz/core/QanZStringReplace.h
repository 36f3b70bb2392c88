#pragma once
// A table of named replacement texts: 256 buckets chosen by a case-folded XOR
// hash of the name, names matched byte for byte (so names differing only in
// letter case share a bucket but are different entries).
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZList.h"
#include "qanbasiclibs/qanz/core/QanZStringEx2.h"

class QanZStringReplaceElement : public QanZListElement {
public:
    QanZStringReplaceElement() = default;
    ~QanZStringReplaceElement() override = default;

    // Both texts (null gives the empty text) and the hash; 0.
    int16_t Set(const char* src, int32_t hash, const char* dst);
    int16_t SetDst(const char* dst);
    const char* GetSrc() const { return Src; }
    const char* GetDst() const { return Dst; }

    QanZStringEx2 Src;
    QanZStringEx2 Dst;
    int32_t Hash = 0;
};

class QanZStringReplace {
public:
    static constexpr int32_t kBucketCount = 256;

    QanZStringReplace();
    ~QanZStringReplace();
    QanZStringReplace(const QanZStringReplace&) = delete;
    QanZStringReplace& operator=(const QanZStringReplace&) = delete;

    // XOR of the name's bytes, ASCII lower-case letters taken as upper case.
    static int32_t Hash(const char* name);

    // The element named name, or null; bucket (may be null) is set in any case,
    // index (may be null) only on a match.
    QanZStringReplaceElement* Find(const char* name, int32_t* bucket, int32_t* index) const;
    // With a text: adds the name or replaces its text. Without: removes the
    // name. -1 for a null name, or for removing a name that is not there.
    int16_t Set(const char* name, const char* text);

    QanZList m_Buckets[kBucketCount];
};

// The step of text expansion that turns a name into its value: replaces the
// string by the table's text for it. 0 when replaced, 1 otherwise (the string
// untouched).
int16_t LookupNameReference(const QanZStringReplace* table, QanZStringEx2* name);
// Expands the first %NAME% of text through the table. 0 when expanded; 1, text
// untouched, for a text without a complete non-empty reference or a name the
// table lacks. The inserted value is never scanned again by this call.
int16_t ExpandVariable(const QanZStringReplace* table, QanZStringEx2* text);
