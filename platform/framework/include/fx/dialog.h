// CDialog: dialogs from resource templates (class "#32770").
//
// Modal:    CMyDlg dlg(this); if (dlg.DoModal() == IDOK) ...
//           DoModal disables the owner, runs the dialog's own message loop
//           (PreTranslateMessage -> IsDialogMessage) until EndDialog, then
//           destroys the window and answers the EndDialog value.
// Modeless: dlg.Create(IDD_PAGE, parentOrNull); shown at once when the
//           template has WS_VISIBLE. A dialog program's hidden main dialog:
//           m_pMainWnd = &dlg; dlg.Create(102); dlg.ShowWindow(SW_HIDE);
//           dlg.RunModalLoop(); ... the loop ends when the dialog is destroyed
//           or ended.
// OnInitDialog runs during creation; the default runs DoDataExchange through
// UpdateData(FALSE) (DDX_Control subclasses the items) and answers TRUE.
// IDOK and IDCANCEL commands call OnOK (UpdateData(TRUE), EndDialog(IDOK))
// and OnCancel (EndDialog(IDCANCEL)).
#pragma once
#include <windows.h>

#include "fx/wnd.h"

class CDataExchange {
public:
    CDataExchange(CWnd* dlgWnd, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dlgWnd) {}
    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
    BOOL m_bFail = FALSE;
    HWND PrepareCtrl(int id);
    void Fail() { m_bFail = TRUE; }
};

// Binds the dialog item id to control (subclassing it) the first time.
void DDX_Control(CDataExchange* dx, int id, CWnd& control);
void DDX_Text(CDataExchange* dx, int id, CString& value);
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Text(CDataExchange* dx, int id, UINT& value);
void DDX_Check(CDataExchange* dx, int id, int& value);
void DDX_Radio(CDataExchange* dx, int id, int& value);
void DDX_CBIndex(CDataExchange* dx, int id, int& index);
void DDX_LBIndex(CDataExchange* dx, int id, int& index);

class CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)
public:
    CDialog();
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    explicit CDialog(LPCWSTR templateName, CWnd* parent = nullptr);
    ~CDialog() override;

    // Modeless.
    virtual BOOL Create(UINT templateId, CWnd* parent = nullptr);
    virtual BOOL Create(LPCWSTR templateName, CWnd* parent = nullptr);
    virtual BOOL CreateIndirect(LPCDLGTEMPLATEW dialogTemplate, CWnd* parent = nullptr);
    using CWnd::Create;

    // Modal.
    virtual INT_PTR DoModal();
    void EndDialog(int result);

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    BOOL PreTranslateMessage(MSG* msg) override;

    void GotoDlgCtrl(CWnd* control);
    void NextDlgCtrl() const { ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, 0, 0); }
    void PrevDlgCtrl() const { ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, 1, 0); }
    void SetDefID(UINT id) { ::SendMessageW(m_hWnd, DM_SETDEFID, id, 0); }
    DWORD GetDefID() const { return static_cast<DWORD>(::SendMessageW(m_hWnd, DM_GETDEFID, 0, 0)); }
    void MapDialogRect(LPRECT rect) const { ::MapDialogRect(m_hWnd, rect); }

    LPCWSTR m_lpszTemplateName = nullptr;
    UINT m_nIDHelp = 0;
    CWnd* m_pParentWnd = nullptr;

protected:
    afx_msg LRESULT HandleInitDialog(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    BOOL CreateFromTemplate(LPCDLGTEMPLATEW dialogTemplate, HWND parent);
    LPCDLGTEMPLATEW FindTemplate(LPCWSTR name) const;
};
