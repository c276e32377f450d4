// CObject: the common base with a virtual destructor and the run-time class
// query (GetRuntimeClass / IsKindOf).
//
//   class CShape : public CObject { DECLARE_DYNAMIC(CShape) ... };
//   IMPLEMENT_DYNAMIC(CShape, CObject)           // in one .cpp
//   if (p->IsKindOf(RUNTIME_CLASS(CShape))) ...
//
// DECLARE_DYNCREATE / IMPLEMENT_DYNCREATE add CreateObject (used by
// AfxBeginThread for user-interface threads).
#pragma once
#include <windows.h>

// Gives classes a run-time type record that can be queried through a base pointer and, for classes
// that opt in, can build an instance. The macros generate a static CRuntimeClass that points at
// the record of the base class, so the records form a chain. IsKindOf starts at the virtual
// GetRuntimeClass, which yields the record of the most derived class that used the macros, and
// asks IsDerivedFrom about the other record.
class CObject;

struct CRuntimeClass {
    const char* m_lpszClassName;
    int m_nObjectSize;
    const CRuntimeClass* m_pBaseClass;
    CObject* (*m_pfnCreateObject)();

    BOOL IsDerivedFrom(const CRuntimeClass* base) const;
    // Null for classes set up with IMPLEMENT_DYNAMIC, which store no creation function.
    CObject* CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }
};

#define RUNTIME_CLASS(theClass) (theClass::GetThisClass())

#define DECLARE_DYNAMIC(theClass)                          \
public:                                                    \
    static const CRuntimeClass* GetThisClass();            \
    const CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(theClass) \
    DECLARE_DYNAMIC(theClass)       \
    static CObject* CreateObject();

// The record is a function-local static built on the first call. Its initialiser calls the base's
// GetThisClass, so the base record exists first, whatever order the .cpp files are initialised in.
#define FX_IMPLEMENT_RUNTIMECLASS(theClass, baseClass, create)                                   \
    const CRuntimeClass* theClass::GetThisClass() {                                              \
        static const CRuntimeClass rc = {#theClass, static_cast<int>(sizeof(theClass)),          \
                                         RUNTIME_CLASS(baseClass), create};                      \
        return &rc;                                                                              \
    }                                                                                            \
    const CRuntimeClass* theClass::GetRuntimeClass() const { return theClass::GetThisClass(); }

#define IMPLEMENT_DYNAMIC(theClass, baseClass) FX_IMPLEMENT_RUNTIMECLASS(theClass, baseClass, nullptr)

// Creation uses plain new, so theClass needs a default constructor and the caller owns the object.
#define IMPLEMENT_DYNCREATE(theClass, baseClass)                          \
    CObject* theClass::CreateObject() { return new theClass; }            \
    FX_IMPLEMENT_RUNTIMECLASS(theClass, baseClass, &theClass::CreateObject)

class CObject {
public:
    virtual const CRuntimeClass* GetRuntimeClass() const;
    virtual ~CObject() = default;

    static const CRuntimeClass* GetThisClass();
    BOOL IsKindOf(const CRuntimeClass* rc) const { return GetRuntimeClass()->IsDerivedFrom(rc); }

protected:
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
};
