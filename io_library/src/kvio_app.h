// The library's application object: holds the process's current driver
// wizard and whether the process runs under WOW64. Its InitInstance runs
// from the class library's DllMain when the library is loaded.
#pragma once

#include <fx/app.h>

#include "driver_wizard.h"

class CKvIoCmdApp : public CWinApp {
public:
    CKvIoCmdApp();

    BOOL InitInstance() override;

    // Kept for the class's callers; the exports reach the fields directly.
    virtual CDriverWizard* CreateDriverWizard();
    virtual BOOL DestroyDriverWizard();
    virtual CDriverWizard* GetDriverWizard();
    virtual BOOL GetWow64Flag();

    CDriverWizard* m_pDriverWizard;
    BOOL m_bWow64;
};

extern CKvIoCmdApp theApp;
