#pragma once
// Type-definition base of the path specifications. It holds no data and no
// virtual operation; its constants, the file-kind ids, are shared with the
// metadata classes, which derive from it too.
#include <cstdint>

class QanZPathSpecTypeDefine {
public:
    // Ids that an extension gives (the path layer's extension table).
    static constexpr int32_t kFileKindUnknown = -1; // an extension the table does not list
    static constexpr int32_t kFileKindNone = 0;     // no extension
    static constexpr int32_t kFileKindTiff = 100;
    static constexpr int32_t kFileKindJpeg = 101;
    static constexpr int32_t kFileKindThumbnail = 102;   // camera thumbnail file
    static constexpr int32_t kFileKindRaw = 110;         // RAW data for the generic Bayer input
    static constexpr int32_t kFileKindEngineRaw = 111;   // the engine's own RAW container
    static constexpr int32_t kFileKindDng = 120;
    static constexpr int32_t kFileKindPhotoshop = 150;
    static constexpr int32_t kFileKindCanonCrw = 202;
    static constexpr int32_t kFileKindCanonCr2 = 204;
    static constexpr int32_t kFileKindCanonCr3 = 205;
    static constexpr int32_t kFileKindNikonNef = 212;
    static constexpr int32_t kFileKindNikonNrw = 213;
    static constexpr int32_t kFileKindOlympusOrf = 222;
    static constexpr int32_t kFileKindOlympusOri = 223;
    static constexpr int32_t kFileKindMinoltaMrw = 232;
    static constexpr int32_t kFileKindVxr = 242;          // the maker's own RAW format
    static constexpr int32_t kFileKindFujiRaf = 252;
    static constexpr int32_t kFileKindKodakDcr = 272;
    static constexpr int32_t kFileKindKodakKdc = 273;
    static constexpr int32_t kFileKindMamiyaMef = 282;
    static constexpr int32_t kFileKindMamiyaPrv = 283;
    static constexpr int32_t kFileKindEpsonErf = 302;
    static constexpr int32_t kFileKindPanasonicRw2 = 313;
    static constexpr int32_t kFileKindLeicaRwl = 314;
    static constexpr int32_t kFileKindSonySr2 = 322;
    static constexpr int32_t kFileKindSonyArw = 332;
    static constexpr int32_t kFileKindSonyArq = 333;      // pixel-shift multi shooting
    static constexpr int32_t kFileKindHasselbladFff = 340;
    static constexpr int32_t kFileKindHasselblad3fr = 341;
    static constexpr int32_t kFileKindSigmaX3f = 360;
    static constexpr int32_t kFileKindLeafMos = 370;
    static constexpr int32_t kFileKindSamsungSrw = 384;
    static constexpr int32_t kFileKindDevelopParam = 500; // develop-parameter file
    static constexpr int32_t kFileKindPresetRvt = 501;    // preset files of the same family
    static constexpr int32_t kFileKindPresetRvj = 502;
    static constexpr int32_t kFileKindPresetRvo = 503;
    static constexpr int32_t kFileKindPresetRvi = 510;
    static constexpr int32_t kFileKindPresetIndex = 520;
    static constexpr int32_t kFileKindPgm = 600;          // portable grey map

    // Ids that only the content-based detection gives (named ones).
    static constexpr int32_t kFileKindCanonRawTiff = 203;
    static constexpr int32_t kFileKindPanasonicRaw = 312;
    static constexpr int32_t kFileKindPhaseOneRawTiff = 352;
};
