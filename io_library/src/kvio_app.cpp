#include "kvio_app.h"

#include <new>

CKvIoCmdApp theApp;

CKvIoCmdApp::CKvIoCmdApp() : m_pDriverWizard(nullptr), m_bWow64(FALSE) {}

// Runs under the loader lock: looks up, never loads, and waits for nothing.
BOOL CKvIoCmdApp::InitInstance() {
    m_pDriverWizard = nullptr;
    m_bWow64 = kvio::QueryWow64();
    CWinApp::InitInstance();
    return TRUE;  // the library always loads
}

CDriverWizard* CKvIoCmdApp::CreateDriverWizard() {
    if (m_pDriverWizard) {
        m_pDriverWizard->CloseDevice();
        delete m_pDriverWizard;
    }
    m_pDriverWizard = new (std::nothrow) CDriverWizard;
    return m_pDriverWizard;
}

BOOL CKvIoCmdApp::DestroyDriverWizard() { return kvio::UninstallDriver(m_pDriverWizard); }

CDriverWizard* CKvIoCmdApp::GetDriverWizard() { return m_pDriverWizard; }

BOOL CKvIoCmdApp::GetWow64Flag() { return m_bWow64; }
