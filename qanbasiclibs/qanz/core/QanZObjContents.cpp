#include "qanbasiclibs/qanz/core/QanZObjContents.h"

bool QanZObjContents::Release()
{
    return true;
}

void QanZObjContentsDestroy(QanZObjContents* object)
{
    int32_t& state = object->m_LifeState;
    if (state == 0 || state == 1)
        state = 2;
    else if (state == -3)
        state = -4;
    object->m_Owned = false;
    object->m_RefCount = 0;
}

QanZObjContents::~QanZObjContents()
{
    // The lock's own destructor writes the "(DELETED)" marker and leaves its debug list.
    QanZObjContentsDestroy(this);
}
