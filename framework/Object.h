// CObject and run-time class names: a class that carries DECLARE_DYNAMIC can say what it is
// and what it derives from (GetRuntimeClass, IsKindOf). Nothing is created dynamically.
#ifndef QUILLMOOR_FRAMEWORK_OBJECT_H
#define QUILLMOOR_FRAMEWORK_OBJECT_H

#include <windows.h>

struct CRuntimeClass {
    LPCSTR m_lpszClassName;
    int m_nObjectSize;
    const CRuntimeClass* m_pBaseClass;

    BOOL IsDerivedFrom(const CRuntimeClass* pBase) const;
};

#define RUNTIME_CLASS(theClass) (&theClass::class##theClass)

#define DECLARE_DYNAMIC(theClass)                                   \
public:                                                             \
    static const CRuntimeClass class##theClass;                     \
    const CRuntimeClass* GetRuntimeClass() const override;

#define IMPLEMENT_DYNAMIC(theClass, baseClass)                      \
    const CRuntimeClass theClass::class##theClass = {               \
        #theClass, sizeof(theClass), RUNTIME_CLASS(baseClass) };    \
    const CRuntimeClass* theClass::GetRuntimeClass() const          \
    { return RUNTIME_CLASS(theClass); }

class CObject {
public:
    static const CRuntimeClass classCObject;

    virtual const CRuntimeClass* GetRuntimeClass() const;
    virtual ~CObject() {}

    BOOL IsKindOf(const CRuntimeClass* pClass) const
    {
        return GetRuntimeClass()->IsDerivedFrom(pClass);
    }

protected:
    CObject() {}

private:
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;
};

#endif
