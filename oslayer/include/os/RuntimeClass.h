#pragma once
// Run-time class records of the window framework: a window class that can be made by its name has
// a record that carries the name and makes an object of the class, and every such record is listed
// with the program's classes, where CRuntimeClass::FromName finds it. A class declares its record
// in its body and defines it in its source file, once each:
//
//   class CRebootDlg : public CHarbinalDlg {
//       DECLARE_DYNCREATE(CRebootDlg)
//   public:
//       ...
//   };
//
//   IMPLEMENT_DYNCREATE(CRebootDlg)
//
// The record makes an object as the class's constructor without arguments makes it, and every
// object of the class answers GetRuntimeClass with it. A class without a record of its own answers
// with the nearest base's (CWnd's at the root).
#include "os/Types.h"

namespace os {

class CWnd;

struct CRuntimeClass {
    const char* m_lpszClassName;
    CWnd* (*m_pfnCreateObject)();

    // A new object of the class, without a window; the caller owns it. Null when it cannot be made
    // (its constructor threw: a class may need what the program does not have, such as its
    // application object).
    CWnd* CreateObject() const;
    // The record of the program's class of that name (compared as written); null when none.
    static const CRuntimeClass* FromName(const char* className);
};

// Lists a record with the program's classes; IMPLEMENT_DYNCREATE makes one per class, built with the
// program's static objects, so every class is listed before main runs.
class CRuntimeClassRegistration {
public:
    explicit CRuntimeClassRegistration(const CRuntimeClass& record);
    CRuntimeClassRegistration(const CRuntimeClassRegistration&) = delete;
    CRuntimeClassRegistration& operator=(const CRuntimeClassRegistration&) = delete;

private:
    friend struct CRuntimeClass;
    const CRuntimeClass& record_;
    const CRuntimeClassRegistration* next_;
};

}  // namespace os

// The record's declaration, in the class's body; it leaves the body's access public.
#define DECLARE_DYNCREATE(class_name)                   \
public:                                                 \
    static const ::os::CRuntimeClass class##class_name; \
    static ::os::CWnd* CreateObject();                  \
    const ::os::CRuntimeClass* GetRuntimeClass() const override;

// The record's definition and its listing, in the class's source file, in the class's namespace.
#define IMPLEMENT_DYNCREATE(class_name)                                                                 \
    ::os::CWnd* class_name::CreateObject() { return new class_name; }                                   \
    const ::os::CRuntimeClass class_name::class##class_name { #class_name, &class_name::CreateObject }; \
    const ::os::CRuntimeClass* class_name::GetRuntimeClass() const { return &class##class_name; }       \
    static const ::os::CRuntimeClassRegistration registration##class_name(class_name::class##class_name);
