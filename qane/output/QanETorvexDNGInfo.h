#pragma once
// The DNG options of the maker's export: whether the raw data are compressed
// (DNG file kind 298, lossless-JPEG tiles) or not (kind 266, rows), an option
// value carried along, and whether the export writes DNG at all.
#include <cstdint>

class QanETorvexDNGInfo {
public:
    QanETorvexDNGInfo() = default;
    QanETorvexDNGInfo(const QanETorvexDNGInfo& other) = default;
    QanETorvexDNGInfo& operator=(const QanETorvexDNGInfo&) = default;
    virtual ~QanETorvexDNGInfo() = default;

    virtual void CopyFrom(const QanETorvexDNGInfo& other);
    // A new copy; null when memory runs out.
    virtual QanETorvexDNGInfo* Clone() const;

    // 0 or 1; -1 for another value (nothing changes).
    int16_t SetOption(int32_t value);
    // The DNG file kind the export passes to the DNG writer.
    int32_t GetFileKind() const { return m_bCompress ? 298 : 266; }

    uint8_t m_bCompress = 1;
    int32_t m_nOption = 0;
    uint8_t m_bDngOutput = 0;
};
