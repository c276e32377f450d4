// The window class library: everything at once.
//
// A dialog program:
//
//   class CMyApp : public CWinApp {
//   public:
//       BOOL InitInstance() override {
//           CWinApp::InitInstance();
//           CMyDlg dlg;
//           m_pMainWnd = &dlg;
//           dlg.DoModal();            // or: dlg.Create(IDD_MAIN); dlg.ShowWindow(SW_HIDE);
//           return FALSE;             //     dlg.RunModalLoop();
//       }                             // FALSE: ExitInstance follows, its result is the exit code
//   };
//   CMyApp theApp;                    // the one application object of the program
//
// Link with hp_gui_program (-municode): the library provides wWinMain.
//
// A dialog with a message map:
//
//   class CMyDlg : public CDialog {
//   public:
//       CMyDlg() : CDialog(IDD_MAIN) {}
//   protected:
//       BOOL OnInitDialog() override;
//       void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, IDC_LIST, m_list); }
//       afx_msg void OnPaint();
//       afx_msg void OnTimer(UINT_PTR id);
//       afx_msg void OnGo();
//       afx_msg LRESULT OnExitMsg(WPARAM, LPARAM);
//       CMyList m_list;
//       DECLARE_MESSAGE_MAP()
//   };
//
//   BEGIN_MESSAGE_MAP(CMyDlg, CDialog)
//       ON_WM_PAINT()
//       ON_WM_TIMER()
//       ON_BN_CLICKED(IDC_GO, &CMyDlg::OnGo)
//       ON_REGISTERED_MESSAGE(g_exitMsg, &CMyDlg::OnExitMsg)
//   END_MESSAGE_MAP()
//
// A DLL: a global CWinApp-derived object in the DLL; the library's DllMain
// calls its InitInstance when the DLL is loaded (FALSE fails the load) and
// ExitInstance when it is unloaded, under the loader lock (wait for no thread
// there). AfxGetApp() inside the DLL is the DLL's object; message boxes carry
// the program's name.
//
// Headers: fx/string.h, fx/geometry.h, fx/object.h, fx/gdi.h, fx/wnd.h,
// fx/app.h, fx/thread.h, fx/dialog.h, fx/controls.h, fx/filedialog.h; OLE drag and
// drop targets in fx/ole.h (not included here).
#pragma once

#include "fx/string.h"
#include "fx/geometry.h"
#include "fx/object.h"
#include "fx/gdi.h"
#include "fx/wnd.h"
#include "fx/thread.h"
#include "fx/app.h"
#include "fx/dialog.h"
#include "fx/controls.h"
#include "fx/filedialog.h"
