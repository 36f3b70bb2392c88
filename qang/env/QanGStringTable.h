#pragma once
// The keyword tables of the engine's environment settings file: the words under
// which its enumerations are stored. Lookup rules as for the develop-parameter
// tables (qang/param/QanGDPTypeDefine.h).
#include "qanbasiclibs/qany/storage/QanZIniFileIO.h"

class QanGStringTable {
public:
    static const QanZKeyword kFileType[13];
    static const QanZKeyword kRotationType[3];
    static const QanZKeyword kFileAccessMethod[5];
    static const QanZKeyword kFileAccessRestrict[3];
    static const QanZKeyword kOneClickWBType[3];
    static const QanZKeyword kFolderType[5];
    static const QanZKeyword kPixelSizeType[3];
    static const QanZKeyword kResultAutoRename[5];
    static const QanZKeyword kFileDlgListType[4];
    static const QanZKeyword kSaveColorSpace[5];
    static const QanZKeyword kViewMode[5];
    static const QanZKeyword kToolTipType[4];
    static const QanZKeyword kFolderOpenDispMode[4];
    static const QanZKeyword kAWBCalcType[5];
};
