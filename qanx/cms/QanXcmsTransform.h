#pragma once
// The engine's colour transform on the platform's colour management: created
// from two ICC profiles (the destination required, the source the built-in sRGB
// when none), it converts pixel lines of the four layouts of QanZcmsTransform.
// One transform may serve several threads; the platform object serialises its
// line calls. The key names the transform for the chain caches once set.
#include <cstdint>
#include <memory>

#include "platform/IccTransform.h"
#include "qanbasiclibs/qanz/core/QanZCacheManKey.h"
#include "qanbasiclibs/qanz/icc/QanZcmsTransform.h"

class QanXcmsTransform : public QanZcmsTransform {
public:
    // The system's image intent; 0 selects it.
    static constexpr uint32_t kIntentImages = 4;

    QanXcmsTransform() = default;
    ~QanXcmsTransform() override = default;

    // options: the intent (0 or 4 perceptual, 1 relative, 2 saturation, 8
    // absolute colorimetric, as the system numbers them). 0, or -1 when the
    // destination is missing or either profile is rejected; a live transform is
    // discarded first.
    int16_t Create(QanZcmsProfile* source, QanZcmsProfile* destination, uint32_t options) override;
    bool IsCreated() override { return m_Transform != nullptr; }
    void Discard() override { m_Transform.reset(); }
    // Colour lists belong to the display layer's own colour types; none here.
    bool TransformColors(void*, const void*, uint32_t) override { return false; }
    bool TransformLine48To48(const uint16_t* source, uint16_t* destination, uint32_t count) override;
    bool TransformLine48To32(const uint16_t* source, uint8_t* destination, uint32_t count) override;
    bool TransformLine32To32(const uint8_t* source, uint8_t* destination, uint32_t count) override;
    bool TransformLine24To24(const uint8_t* source, uint8_t* destination, uint32_t count) override;
    // Mixes the stored key in (both halves); -1 for no key object or none stored.
    int16_t GetCacheManKey(QanZCacheManKey* key) override;
    void SetCacheManKey(const QanZCacheManKey& key) { m_Key = std::make_unique<QanZCacheManKey>(key); }

private:
    bool Run(platform::IccTransform::Line line, const void* source, void* destination, uint32_t count);

    std::unique_ptr<platform::IccTransform> m_Transform;
    std::unique_ptr<QanZCacheManKey> m_Key;
};
