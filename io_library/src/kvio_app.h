// The library's application object: holds the process's current driver
// wizard and whether the process runs under WOW64.
#pragma once

#include <windows.h>

#include "driver_wizard.h"

class CKvIoCmdApp {
public:
    CKvIoCmdApp();
    virtual ~CKvIoCmdApp() = default;

    virtual BOOL InitInstance();

    virtual CDriverWizard* CreateDriverWizard();
    virtual BOOL DestroyDriverWizard();
    virtual CDriverWizard* GetDriverWizard();
    virtual BOOL GetWow64Flag();

    CDriverWizard* m_pDriverWizard;
    BOOL m_bWow64;
};

extern CKvIoCmdApp theApp;
