#pragma once
// Look-up table of the 12-bit to 8-bit BGR conversion: for each input value 0..4095
// the output bytes B, G, R, built for one set of source and destination maxima and
// rebuilt when a conversion asks for other maxima. Built and read under its own lock,
// so that two back ends may share one table.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"

class QanEConvTable32 {
public:
    static constexpr int32_t kEntries = 4096;

    // Maxima 0: the first use builds the table.
    QanEConvTable32() = default;
    QanEConvTable32(const QanEConvTable32&) = delete;
    QanEConvTable32& operator=(const QanEConvTable32&) = delete;

    QanZSemaphoreX m_Lock;
    // Maxima the entries were built for: source B, G, R, destination B, G, R.
    uint16_t m_SrcMaxB = 0;
    uint16_t m_SrcMaxG = 0;
    uint16_t m_SrcMaxR = 0;
    uint16_t m_DstMaxB = 0;
    uint16_t m_DstMaxG = 0;
    uint16_t m_DstMaxR = 0;
    // Output bytes B, G, R of each input value and a spare byte.
    uint8_t m_Entries[kEntries][4] = {};
};
