#pragma once
// The header reader of the maker's movie files (AVI, a RIFF file): a walk over
// the chunk tree and a chunk reader that fills the movie-information record
// (main header, the first video and audio stream headers and formats, date and
// software texts), decodes the maker note the camera keeps in the file and its
// thumbnail JPEG. Every value of the file is little-endian.
//
// The walk trusts nothing in the file: a chunk or list that claims more bytes
// than its parent holds ends the walk with -1, a list shorter than its type
// field too, lists nest at most kMaxDepth deep, and odd-sized chunks are
// followed by their RIFF pad byte. The stream type that ties a 'strf' to the
// 'strh' before it is part of the walk's context, not process-wide.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZObjContainer.h"
#include "qanbasiclibs/qanz/core/QanZObjContents.h"

class QanZStorage;
class QanZTccb;
class QanZTiffExif;

// A four-character code as the file stores it (first character lowest).
constexpr uint32_t QanEFourCC(const char (&code)[5])
{
    return static_cast<uint32_t>(static_cast<uint8_t>(code[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(code[3])) << 24;
}

class QanETorvexAVIInfo {
public:
    static constexpr int32_t kMaxDepth = 16;

    struct STREAM_HEADER {
        uint8_t m_bValid = 0;
        uint32_t m_nSizeNeeded = 56;
        uint32_t m_Type = 0;
        uint32_t m_Handler = 0;
        uint32_t m_Flags = 0;
        uint16_t m_Priority = 0;
        uint16_t m_Language = 0;
        uint32_t m_InitialFrames = 0;
        uint32_t m_Scale = 0;
        uint32_t m_Rate = 0;
        uint32_t m_Start = 0;
        uint32_t m_Length = 0;
        uint32_t m_SuggestedBufferSize = 0;
        uint32_t m_Quality = 0;
        uint32_t m_SampleSize = 0;
        int16_t m_Frame[4] = {0, 0, 0, 0};
    };

    class AVI_INFO : public QanZObjContents {
    public:
        uint8_t m_bAnyData = 0;
        uint8_t m_bMainHeaderValid = 0;
        uint32_t m_nMainHeaderSizeNeeded = 56;
        // Microseconds per frame, maximum bytes per second, padding granularity,
        // flags, total frames, initial frames, streams, suggested buffer size,
        // width, height, four reserved values.
        uint32_t m_MainHeader[14] = {};
        STREAM_HEADER m_VideoStream;
        uint8_t m_bVideoFormatValid = 0;
        uint32_t m_nVideoFormatSizeNeeded = 40;
        struct {
            uint32_t size;
            int32_t width, height;
            uint16_t planes, bitCount;
            uint32_t compression, imageSize;
            int32_t xPelsPerMeter, yPelsPerMeter;
            uint32_t colorsUsed, colorsImportant;
        } m_VideoFormat{};
        STREAM_HEADER m_AudioStream;
        uint8_t m_bAudioFormatValid = 0;
        uint32_t m_nAudioFormatSizeNeeded = 16;
        struct {
            uint16_t formatTag, channels;
            uint32_t samplesPerSec, avgBytesPerSec;
            uint16_t blockAlign, bitsPerSample;
        } m_AudioFormat{};
        uint8_t m_bTextInfoValid = 0;
        // The file's bytes; a terminator always follows them.
        char m_Date[21] = {};
        char m_Software[41] = {};
    };

    // What ReadAviChunk fills; every holder is optional. The stream type of the
    // header just read (0 none, 1 video, 2 audio) belongs to one walk.
    struct Context {
        QanZObjContainer<AVI_INFO>* info = nullptr;
        QanZObjContainer<QanZTiffExif>* makerNote = nullptr;
        QanZObjContainer<QanZTccb>* thumbnail = nullptr;
        int32_t lastStreamType = 0;
    };

    // Called per chunk that is not a list, the storage at the chunk's data;
    // false stops the walk.
    using ChunkCallback = bool (*)(void* context, QanZStorage* storage, uint32_t size, uint32_t id,
                                   uint32_t parentType);

    // Walks byteCount bytes of chunks from the storage's position. skipTypes:
    // list types stepped over, ending with 0 (null: none). 0, or -1 for no
    // storage, a byte count of 0, a framing read that fails or a chunk that does
    // not fit its parent.
    static int16_t WalkRiffChunks(QanZStorage* storage, uint32_t byteCount, uint32_t parentType,
                                  ChunkCallback callback, void* context, const uint32_t* skipTypes,
                                  int32_t depth = 0);
    // The chunk reader (a ChunkCallback over a Context); false stops the walk.
    static bool ReadAviChunk(void* context, QanZStorage* storage, uint32_t size, uint32_t id, uint32_t parentType);
    // The whole file: 'RIFF', its size and 'AVI ', then the walk over the
    // rest, 'movi' stepped over. -1 when the identifiers are missing.
    static int16_t ReadAviFile(QanZStorage* storage, Context* context);
};
