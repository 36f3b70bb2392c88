#pragma once
// The storage input of a Photoshop document's composite image: 8-bit documents as
// BGR32 (RGB, greyscale and CMYK converted), 16-bit RGB documents as BGR64; the
// document's IPTC record goes to the image's metadata.
#include <cstdint>
#include <memory>

#include "qane/input/QanEISInput.h"
#include "qanbasiclibs/qanz/formats/QanZPSFile.h"

class QanEImageServerInputPSD : public QanEImageServerInputStorage {
public:
    static constexpr int32_t kClassId = 1300;

    QanEImageServerInputPSD();
    ~QanEImageServerInputPSD() override;

    int32_t GetClassID() override { return kClassId; }
    QanEImageServerInput* NewInstance() override { return new QanEImageServerInputPSD; }
    int16_t OpenInternal(QanZStorage* storage, int32_t requestedFormat, int32_t* pixelFormat, QanZRect* imageRect,
                         uint16_t black[4], uint16_t white[4], QanEImageInfo* info) override;
    int16_t GetLineInternal(QanZStorage* storage, void* destination, int32_t pixelFormat, const QanZRect* imageRect,
                            const QanZRect* clip, const uint16_t black[4], const uint16_t white[4],
                            int32_t row) override;
    int16_t CloseInternal() override;

    std::unique_ptr<QanZPSFile> m_pPSFile;
};
