#pragma once
// Writes an image server's pixels into one of the image container's own raw
// files (".iif", ".rgb", ".ipr"), chosen by the target name's extension. No
// storage of its own; metadata, thumbnail, preview and profile options play no
// part. The target name is copied at Open.
#include <cstdint>
#include <string>

#include "qane/output/QanEImageOutput.h"

class QanEImageOutputX : public QanEImageOutput {
public:
    QanEImageOutputX() = default;
    ~QanEImageOutputX() override = default;

    // -1 without a source (the name is not kept) or for a null name.
    int16_t Open(const char* path) override;
    using QanEImageOutput::Open;
    int16_t Close() override;
    // -1 when closed; else the container host's writer's code, or the first
    // failure of the reading.
    int16_t DoOutput(const QanZRect* area, QanZProgress* progress) override;

    bool IsOpen() const { return m_bOpen; }

    std::string m_TargetName;
    bool m_bOpen = false;
};
