#include "qanbasiclibs/qanz/core/QanZSort.h"

QanZObjContainer<QanZThreadService>& QanZSortSecondService()
{
    static QanZObjContainer<QanZThreadService> holder;
    return holder;
}
