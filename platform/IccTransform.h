#pragma once
// Colour transforms between two ICC profiles, on Little CMS 2: the stand-in for
// the system colour management that the display layer's transforms call. One
// object converts lines in four layouts, all with channels in memory order
// B, G, R: 48-bit (16-bit samples in host order), 32-bit (8-bit samples and a
// fourth byte), 24-bit (8-bit samples). Line calls are serialised per object.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace platform {

class IccTransform {
public:
    enum class Line { k48To48, k48To32, k32To32, k24To24 };

    // Rendering intents, as ICC numbers them.
    static constexpr uint32_t kPerceptual = 0;
    static constexpr uint32_t kRelativeColorimetric = 1;
    static constexpr uint32_t kSaturation = 2;
    static constexpr uint32_t kAbsoluteColorimetric = 3;

    // Profiles as ICC bytes; a null source means the built-in sRGB. Null when a
    // profile does not parse, is not an RGB profile, or no transform can be
    // built between the two.
    static std::unique_ptr<IccTransform> Create(const uint8_t* source, size_t sourceSize,
                                                const uint8_t* destination, size_t destinationSize,
                                                uint32_t intent);
    ~IccTransform();
    IccTransform(const IccTransform&) = delete;
    IccTransform& operator=(const IccTransform&) = delete;

    // Converts count pixels; source and destination may be the same line for
    // 48To48, 32To32 and 24To24. The 32-bit output keeps the source's fourth
    // byte (32To32); 48To32 writes 0 there. False for a null line.
    bool Transform(Line line, const void* source, void* destination, uint32_t count);

private:
    IccTransform() = default;
    void* m_hTransform[4] = {};
    std::mutex m_LineLock;
};

} // namespace platform
