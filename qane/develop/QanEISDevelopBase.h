#pragma once
// Develop stage with fixed input and output pixel formats: it reports OutFmt with
// OutBytes bytes per pixel and connects only a source of format InFmt. Base is the
// filter base the stage builds on (the buffered filter, or the neighbourhood filter
// for stages with worker threads).
#include <cstdint>

#include "qane/server/QanEImageServer.h"

template <class Base, int32_t InFmt, int32_t OutFmt, int32_t OutBytes>
class QanEISDevelopBaseT : public Base {
public:
    QanEISDevelopBaseT() = default;
    ~QanEISDevelopBaseT() override = default;

    int32_t GetPixelFormat() override { return OutFmt; }
    int32_t GetBitsPerPixel() override { return 8 * OutBytes; }
    int32_t GetBytesPerPixel() override { return OutBytes; }
    // -1, the previous source kept, for a source of another format; null disconnects.
    int16_t SetSrc(QanEImageServer* source) override
    {
        if (source && source->GetPixelFormat() != InFmt)
            return -1;
        return Base::SetSrc(source);
    }
};
