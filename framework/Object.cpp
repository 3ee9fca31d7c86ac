#include "framework/Object.h"

const CRuntimeClass CObject::classCObject = { "CObject", sizeof(CObject), nullptr };

const CRuntimeClass* CObject::GetRuntimeClass() const
{
    return &classCObject;
}

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBase) const
{
    for (const CRuntimeClass* p = this; p != nullptr; p = p->m_pBaseClass)
        if (p == pBase)
            return TRUE;
    return FALSE;
}
