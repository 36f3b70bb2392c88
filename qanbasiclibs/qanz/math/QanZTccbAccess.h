#pragma once
// Blending pixel access into image containers: 32-bit pixels (channel bytes 0,
// 1, 2 and alpha in byte 3) are combined with the destination under a
// per-pixel weight (a pixel-shaped word weighting the four channels), a
// channel mask and the blend tables of the base, one pixel, a run, a repeating
// pattern or a rectangle of a TCCB at a time. Beside the object, per-channel
// weighted blends of runs and the test whether a weight changes anything.
#include <cstdint>

#include "qanbasiclibs/qanz/colour/QanZLookUpTable.h"
#include "qanbasiclibs/qanz/core/QanZRect.h"

class QanZTccb;
class QanZFileFormat;

class QanZTccbAccess : public QanZLookUpTableSet {
public:
    // Mode bit that switches blending off; bits 12-15 the style.
    static constexpr int32_t kModeOff = 0x800;
    static constexpr int32_t kStyleMask = 0xF000;
    // Mode word, channel mask, six base tables, extra tables A and B.
    static constexpr int32_t kSettingsBytes = 2056;

    // Mode 4097 (source over), level 255, all channels.
    QanZTccbAccess();
    QanZTccbAccess(const QanZTccbAccess&) = delete;
    QanZTccbAccess& operator=(const QanZTccbAccess&) = delete;
    virtual ~QanZTccbAccess();

    // The level table becomes a copy of table (1024 bytes of 23-bit weights;
    // an empty table empties it). False for null.
    virtual bool SetLevelTable(const QanZLookUpTable* table);
    // Kind 0: SetLevel(level); kind 1: level x 32897 above threshold, else 0.
    virtual bool SetLevelEx(int32_t kind, uint8_t threshold, uint8_t level);
    // Weight of byte i: floor(i level / 255) x 32897 (level = opacity).
    virtual bool SetLevel(uint8_t level);
    // The base mode and its tables; the alpha table and tables A and B follow
    // channel 0's.
    virtual bool SetMode(int32_t mode);
    // Mode, six 256-byte tables (side tables of channels 0-2, then their
    // row-opacity tables; null or all 255: none), extra tables A and B; the
    // alpha table is built for the mode through B. A mode with the off bit
    // keeps its tables for when it is switched on again.
    virtual bool SetTables(int32_t mode, const uint8_t* const tables[6], const uint8_t* a, const uint8_t* b);
    virtual int32_t GetMode() const;
    // Frees the blend and level tables and the alpha table; mode 0x1000.
    virtual bool Reset();
    // The settings from the current chunk, all read and checked before anything
    // changes: 0, or -1 (settings unchanged) for a short chunk or settings that
    // cannot be applied.
    virtual int16_t Read(QanZFileFormat* file);
    // The settings into the open chunk (kSettingsBytes, in the file's order).
    virtual int16_t Write(QanZFileFormat* file) const;
    // A new copy (mode, level, all tables, channel mask); null without memory.
    virtual QanZTccbAccess* Clone() const;

    // Pattern blends: startAndLength holds the start index j in the low and the
    // pattern length m in the high 32 bits; j counts from the end when negative
    // and is taken modulo m. False for m < 1 or n < 1.
    virtual bool BlendPatternTable(const uint32_t* pattern, int64_t startAndLength, uint32_t* destination,
                                   const uint32_t* weights, int32_t n);
    virtual bool BlendColorTable(uint32_t color, uint32_t* destination, const uint32_t* weights, int32_t n);
    // Always false (callers may not rely on it).
    virtual bool BlendRunTable(const uint32_t* source, uint32_t* destination, const uint32_t* weights, int32_t n);
    virtual uint32_t BlendPixelTable(uint32_t source, uint32_t destination, uint32_t weight) const;
    virtual bool BlendPatternOver(const uint32_t* pattern, int64_t startAndLength, uint32_t* destination,
                                  const uint32_t* weights, int32_t n);
    virtual bool BlendColorOver(uint32_t color, uint32_t* destination, const uint32_t* weights, int32_t n);
    // True after a weighted run, false otherwise.
    virtual bool BlendRunOver(const uint32_t* source, uint32_t* destination, const uint32_t* weights, int32_t n);
    virtual uint32_t BlendPixelOver(uint32_t source, uint32_t destination, uint32_t weight) const;
    virtual void SetChannelMask(int32_t mask);
    virtual int32_t GetChannelMask() const;
    virtual bool IsAllChannels() const;
    virtual bool IsNoChannel() const;
    // Blends sourceRect of the caller's source (stride in pixels) into area of
    // the TCCB, weighted by weightRect of the weights when given. 0;
    // kErrTccbRectSize when the three sizes differ; kErrTccbPixelSize unless
    // the TCCB holds 4-byte pixels; -10007 for a rectangle outside its buffer's
    // columns or above it; a lock error as it comes.
    virtual int16_t BlendRect(QanZTccb* tccb, const QanZRect& area, const QanZRect& sourceRect, const uint32_t* source,
                              int32_t sourceStride, const QanZRect& weightRect, const uint32_t* weights,
                              int32_t weightStride);

    // The same row walk between caller buffers: sourceRect of source onto the
    // destination at destX, destY, weights read from weightX, weightY.
    int16_t BlendRectBuffer(const uint32_t* source, int32_t sourceStride, const QanZRect& sourceRect,
                            const uint32_t* weights, int32_t weightStride, int32_t weightX, int32_t weightY,
                            uint32_t* destination, int32_t destinationStride, int32_t destX, int32_t destY);

    // d weighted toward s by the weight colour c: alpha by c's alpha when the
    // mask has a bit in byte 3, each colour channel with a mask byte by
    // alpha x c[k] / 255.
    static uint32_t BlendWeighted(uint32_t s, uint32_t d, uint32_t c, uint32_t mask);
    static bool BlendWeightedRun(const uint32_t* s, uint32_t* d, const uint32_t* c, int32_t n, uint32_t mask);
    // Whether blending with weight colour c under mask changes anything.
    static bool HasEffect(uint32_t c, uint32_t mask);
    static bool AllHaveEffect(const uint32_t* c, int32_t n, uint32_t mask);

    QanZLookUpTable* GetAlphaTable() { return &m_AlphaTable; }
    QanZLookUpTable* GetExtraTable(int32_t index) { return index == 0 ? &m_ExtraA : index == 1 ? &m_ExtraB : nullptr; }

private:
    // One row of a rectangle walk: weighted through BlendRunTable, or the
    // source bits of the mask copied.
    void BlendRow(const uint32_t* source, uint32_t* destination, const uint32_t* weights, int32_t n);
    template <class Pixel>
    bool PatternRun(const uint32_t* pattern, int64_t startAndLength, uint32_t* destination, const uint32_t* weights,
                    int32_t n, Pixel pixel);
    // The alpha table and tables A, B from the base's channel 0.
    void RefreshOwnTables();

    int32_t m_ChannelMask = -1;
    QanZLookUpTable m_AlphaTable;
    QanZLookUpTable m_ExtraA;
    QanZLookUpTable m_ExtraB;
};
