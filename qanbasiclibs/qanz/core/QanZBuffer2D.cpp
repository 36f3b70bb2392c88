#include "qanbasiclibs/qanz/core/QanZBuffer2D.h"

int16_t QanZBuffer2DSelfTest(int32_t width, int32_t height)
{
    return QanZBuffer2DSelfTestWith<QanZBufferAligned<int32_t, 128>, QanZBuffer<int32_t>>(width, height);
}
