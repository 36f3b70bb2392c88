#pragma once
// One entry of the assert log: the first report of a source position and message,
// and how often it was reported since.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZList.h"
#include "qanbasiclibs/qanz/core/QanZStringEx2.h"

class QanZDebugAssertLogElem : public QanZListElement {
public:
    // Texts may be null (kept as empty); count starts at 1.
    QanZDebugAssertLogElem(const char* file, int32_t line, uint64_t key, const char* message, int32_t number)
        : m_SourcePath(file ? file : ""), m_Line(line), m_Key(key), m_Message(message ? message : ""),
          m_Number(number)
    {
    }
    ~QanZDebugAssertLogElem() override = default;

    QanZStringEx2 m_SourcePath;
    int32_t m_Line;
    uint64_t m_Key;           // the log's sort key
    QanZStringEx2 m_Message;
    int32_t m_Count = 1;      // reports with this key
    int32_t m_Number;         // assert serial number at the first report
    bool m_FirstReport = true;  // cleared once the notify path has flushed for it
};
