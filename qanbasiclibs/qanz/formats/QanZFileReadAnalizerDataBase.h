#pragma once
// The process-wide read-pattern database: one shared read-pattern analyser per
// key (a way of reading, such as "OpenImg-<reader>" or
// "ReadImg-<reader>-<camera>"), so that what was learned while reading one file
// guides the reading of the next file read the same way. Storages attached to
// a key log their reads, merge their record into the key's analyser when they
// let it go, and ask it which ranges to read. In memory only.
//
// m_Lock covers lookups, insertions and dumps; the analysers handed out are
// used under their own object lock. Nothing takes m_Lock while holding an
// analyser's lock.
#include <cstdint>
#include <string_view>

#include "qanbasiclibs/qanz/core/QanZList.h"
#include "qanbasiclibs/qanz/core/QanZListSorted.h"
#include "qanbasiclibs/qanz/core/QanZObjContainer.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qanz/core/QanZStringEx2.h"
#include "qanbasiclibs/qanz/formats/QanZFileReadAnalizer.h"

class QanZStorage;

class QanZFileReadAnalizerDataBase {
public:
    class Element : public QanZListElement {
    public:
        // A null key gives an empty key.
        explicit Element(const char* key);
        // Shares the key text and the analyser of the other element.
        Element(const Element& other);
        ~Element() override = default;
        Element& operator=(const Element&) = delete;

        // Puts a new analyser of the block size into m_Analizer when it is empty
        // (the first request fixes the size), then shares it into out: 0, or -1
        // when no analyser could be made.
        int16_t GetAnalizer(QanZObjContainer<QanZFileReadAnalizer>* out, int32_t blockSize);
        // "CameraName=<key>" and the analyser's report; -1 without an analyser,
        // else the report's code (1: no block was read, text left as it was).
        int16_t Dump(QanZStringEx2* text);

        // Keys compare byte by byte as unsigned values; a prefix comes first.
        std::string_view GetKey() const { return std::string_view(static_cast<const char*>(m_Name)); }

        QanZStringEx2 m_Name;
        QanZObjContainer<QanZFileReadAnalizer> m_Analizer;
    };

    QanZFileReadAnalizerDataBase();
    // Deletes all elements; analysers still held by storages stay with them.
    ~QanZFileReadAnalizerDataBase();
    QanZFileReadAnalizerDataBase(const QanZFileReadAnalizerDataBase&) = delete;
    QanZFileReadAnalizerDataBase& operator=(const QanZFileReadAnalizerDataBase&) = delete;

    // Connects the storage to the shared analyser of the key (null: "Default"):
    // its read logging goes on and it is given a share of the analyser. -1 for
    // a null storage or when no analyser can be had (the storage is untouched).
    static int16_t AttachStorage(QanZStorage* storage, const char* key, int32_t blockSize);
    // Shares the key's analyser into out, making the element and the analyser
    // at the first request. -1 without out (nothing is inserted) or when either
    // cannot be made.
    int16_t GetAnalizer(const char* key, QanZObjContainer<QanZFileReadAnalizer>* out, int32_t blockSize);
    // Replaces text with the reports of every analyser that has a read block, in
    // key order; the number of reports, or -1 for a null text.
    int16_t Dump(QanZStringEx2* text);
    // Dump of the process-wide database.
    static int16_t DumpGlobal(QanZStringEx2* text);
    // The process-wide database.
    static QanZFileReadAnalizerDataBase& Global();

    int32_t GetCount() const { return m_List.GetCount(); }

    QanZListSorted<QanZList, Element, std::string_view> m_List;
    QanZSemaphoreX m_Lock;
};
