/*
 * Builds dialog windows from templates, runs them modally or modeless, and moves values between
 * controls and variables. The Create functions and DoModal all end in CreateFromTemplate, which
 * binds the object to the window as it is created, so WM_INITDIALOG already reaches OnInitDialog.
 * DoModal then runs the library's own message loop until EndDialog stops it. UpdateData drives the
 * DDX functions through DoDataExchange in both directions: OnInitDialog fills the controls, and
 * OnOK reads them back before closing.
 */
#include "fx/dialog.h"

#include "fx/app.h"
#include "fx/controls.h"
#include "module.h"
#include "state.h"

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_MESSAGE(WM_INITDIALOG, &CDialog::HandleInitDialog)
    ON_COMMAND(IDOK, &CDialog::OnOK)
    ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

namespace {

// The dialog procedure behind the window procedure: every message reaches the
// object through AfxWndProc first; what it leaves goes here through
// DefDlgProc and gets the dialog manager's default processing.
INT_PTR CALLBACK FxDlgProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

}  // namespace

CDialog::CDialog() = default;

CDialog::CDialog(UINT templateId, CWnd* parent)
    : m_lpszTemplateName(MAKEINTRESOURCEW(templateId)), m_nIDHelp(templateId), m_pParentWnd(parent) {}

CDialog::CDialog(LPCWSTR templateName, CWnd* parent) : m_lpszTemplateName(templateName), m_pParentWnd(parent) {}

CDialog::~CDialog() = default;

// Returns null when the resource is missing, which callers turn into FALSE or -1. The pointer
// refers to data mapped with the module, so nobody frees it.
LPCDLGTEMPLATEW CDialog::FindTemplate(LPCWSTR name) const {
    HINSTANCE module = AfxGetResourceHandle();
    HRSRC res = ::FindResourceW(module, name, RT_DIALOG);
    if (!res) return nullptr;
    HGLOBAL data = ::LoadResource(module, res);
    return data ? static_cast<LPCDLGTEMPLATEW>(::LockResource(data)) : nullptr;
}

BOOL CDialog::CreateFromTemplate(LPCDLGTEMPLATEW dialogTemplate, HWND parent) {
    if (!dialogTemplate) return FALSE;
    // The hook binds this object to the next window created on the thread, so it must be set right
    // before the call and removed right after, even on failure; otherwise an unrelated window
    // would be bound.
    fx::detail::HookWindowCreate(this);
    HWND hWnd = ::CreateDialogIndirectParamW(AfxGetResourceHandle(), dialogTemplate, parent, FxDlgProc, 0);
    fx::detail::UnhookWindowCreate();
    if (!hWnd) return FALSE;
    // Fallback for a window that the creation hook did not bind.
    if (m_hWnd != hWnd) return SubclassWindow(hWnd);
    return TRUE;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) { return Create(MAKEINTRESOURCEW(templateId), parent); }

BOOL CDialog::Create(LPCWSTR templateName, CWnd* parent) {
    m_lpszTemplateName = templateName;
    // A numeric template doubles as the help id: for id 130 the pointer value is 130 and m_nIDHelp
    // becomes 130. A string name leaves m_nIDHelp as it was.
    if (IS_INTRESOURCE(templateName)) m_nIDHelp = static_cast<UINT>(reinterpret_cast<UINT_PTR>(templateName));
    m_pParentWnd = parent;
    return CreateFromTemplate(FindTemplate(templateName), parent ? parent->m_hWnd : nullptr);
}

BOOL CDialog::CreateIndirect(LPCDLGTEMPLATEW dialogTemplate, CWnd* parent) {
    m_pParentWnd = parent;
    return CreateFromTemplate(dialogTemplate, parent ? parent->m_hWnd : nullptr);
}

// Creates a modeless window and makes it modal by disabling the owner and running a loop. Returns
// the value given to EndDialog, or -1 when the template is missing or creation fails.
INT_PTR CDialog::DoModal() {
    LPCDLGTEMPLATEW dialogTemplate = FindTemplate(m_lpszTemplateName);
    if (!dialogTemplate) return -1;

    // Owner: the given parent's top-level window, else the main window.
    HWND owner = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
    if (!owner) {
        CWnd* main = AfxGetMainWnd();
        if (main && main != this && ::IsWindow(main->m_hWnd)) owner = main->m_hWnd;
    }
    // The parent may be a child control; disabling just that would leave the rest of its top-level
    // window usable.
    if (owner) owner = ::GetAncestor(owner, GA_ROOT);
    bool enableOwner = false;
    // An owner that is already disabled, for example by an outer modal dialog, is left alone here
    // and stays disabled at the end.
    if (owner && ::IsWindowEnabled(owner)) {
        ::EnableWindow(owner, FALSE);
        enableOwner = true;
    }

    m_nModalResult = -1;
    m_nFlags |= WF_MODALLOOP | WF_CONTINUEMODAL;
    INT_PTR result = -1;
    if (CreateFromTemplate(dialogTemplate, owner)) {
        // Handlers run during creation and may already have ended the dialog, for instance from
        // OnInitDialog; the flag is then clear and no loop is started.
        if (m_nFlags & WF_CONTINUEMODAL) RunModalLoop(MLF_SHOWONIDLE);
        result = m_nModalResult;
        if (m_hWnd) ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                                   SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
    }
    m_nFlags &= ~(WF_MODALLOOP | WF_CONTINUEMODAL);
    // The owner is enabled before the dialog is destroyed, because Windows can't activate a
    // disabled window and would bring some other window to the front.
    if (enableOwner) ::EnableWindow(owner, TRUE);
    if (owner && m_hWnd && ::GetActiveWindow() == m_hWnd) ::SetActiveWindow(owner);
    if (m_hWnd) DestroyWindow();
    return result;
}

void CDialog::EndDialog(int result) {
    // A modal dialog ends its loop here and is destroyed by DoModal afterwards. The Win32 call
    // hides the window but does not destroy it.
    if (m_nFlags & WF_MODALLOOP) EndModalLoop(result);
    if (m_hWnd) ::EndDialog(m_hWnd, result);
}

// The result goes back to the dialog manager: TRUE lets it set the initial focus, FALSE keeps the
// focus that an override has set.
LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM) { return OnInitDialog(); }

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    // If the exchange fails, the dialog stays open so that the user can correct the input.
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::PreTranslateMessage(MSG* msg) {
    // Other messages go on to normal dispatch; keyboard messages are offered to the dialog manager
    // for Tab, arrows, Enter and Escape. TRUE means the message is used up and must not be
    // dispatched again.
    if (msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST) return FALSE;
    // Child pages leave the keyboard to the dialog that holds them.
    if (GetStyle() & WS_CHILD) return FALSE;
    return ::IsDialogMessageW(m_hWnd, msg);
}

void CDialog::GotoDlgCtrl(CWnd* control) {
    // TRUE marks wParam as a window handle. Going through the dialog manager, unlike a plain
    // SetFocus, also keeps the default button's border right.
    if (control) ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control->m_hWnd), TRUE);
}

// ---- data exchange ---------------------------------------------------------------

BOOL CWnd::UpdateData(BOOL saveAndValidate) {
    // TRUE copies from controls to variables, FALSE the other way. The same DoDataExchange
    // override serves both directions.
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    return !dx.m_bFail;
}

HWND CDataExchange::PrepareCtrl(int id) { return ::GetDlgItem(m_pDlgWnd->m_hWnd, id); }

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
    // UpdateData runs repeatedly over a dialog's life, but a control must be subclassed just once.
    if (control.m_hWnd) return;
    if (!control.SubclassDlgItem(static_cast<UINT>(id), dx->m_pDlgWnd)) dx->Fail();
}

void DDX_Text(CDataExchange* dx, int id, CString& value) {
    HWND item = dx->PrepareCtrl(id);
    if (!item) return;
    if (dx->m_bSaveAndValidate) {
        CWnd(item).GetWindowText(value);
    } else {
        ::SetWindowTextW(item, value);
    }
}

void DDX_Text(CDataExchange* dx, int id, int& value) {
    if (dx->m_bSaveAndValidate) {
        BOOL ok = FALSE;
        // Text that is no number, such as "abc", or a missing control clears ok: the exchange
        // fails and value keeps its old content. TRUE permits a minus sign.
        int v = static_cast<int>(::GetDlgItemInt(dx->m_pDlgWnd->m_hWnd, id, &ok, TRUE));
        if (ok) value = v; else dx->Fail();
    } else {
        ::SetDlgItemInt(dx->m_pDlgWnd->m_hWnd, id, static_cast<UINT>(value), TRUE);
    }
}

void DDX_Text(CDataExchange* dx, int id, UINT& value) {
    if (dx->m_bSaveAndValidate) {
        BOOL ok = FALSE;
        // Read as unsigned, so "-5" fails instead of wrapping to a huge value.
        UINT v = ::GetDlgItemInt(dx->m_pDlgWnd->m_hWnd, id, &ok, FALSE);
        if (ok) value = v; else dx->Fail();
    } else {
        ::SetDlgItemInt(dx->m_pDlgWnd->m_hWnd, id, value, FALSE);
    }
}

void DDX_Check(CDataExchange* dx, int id, int& value) {
    HWND item = dx->PrepareCtrl(id);
    if (!item) return;
    if (dx->m_bSaveAndValidate) value = static_cast<int>(::SendMessageW(item, BM_GETCHECK, 0, 0));
    else ::SendMessageW(item, BM_SETCHECK, static_cast<WPARAM>(value), 0);
}

// The id names the first button of a group, and value is the zero-based position of the checked
// one, or -1 for none. With radio buttons A and B, a label, then radio button C checked, the label
// is not counted and value becomes 2.
void DDX_Radio(CDataExchange* dx, int id, int& value) {
    HWND item = dx->PrepareCtrl(id);
    if (!item) return;
    if (dx->m_bSaveAndValidate) value = -1;
    int index = -1;
    for (HWND h = item; h; h = ::GetWindow(h, GW_HWNDNEXT)) {
        // The next control with WS_GROUP starts another group. The first button normally carries
        // that style itself, so it is exempt.
        if (h != item && (::GetWindowLongPtrW(h, GWL_STYLE) & WS_GROUP)) break;
        if ((::SendMessageW(h, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) == 0) continue;
        ++index;
        if (dx->m_bSaveAndValidate) {
            if (::SendMessageW(h, BM_GETCHECK, 0, 0) == BST_CHECKED) value = index;
        } else {
            ::SendMessageW(h, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
        }
    }
}

void DDX_CBIndex(CDataExchange* dx, int id, int& index) {
    HWND item = dx->PrepareCtrl(id);
    if (!item) return;
    // An index of -1 clears the selection, and reading gives -1 when nothing is selected.
    if (dx->m_bSaveAndValidate) index = static_cast<int>(::SendMessageW(item, CB_GETCURSEL, 0, 0));
    else ::SendMessageW(item, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void DDX_LBIndex(CDataExchange* dx, int id, int& index) {
    HWND item = dx->PrepareCtrl(id);
    if (!item) return;
    if (dx->m_bSaveAndValidate) index = static_cast<int>(::SendMessageW(item, LB_GETCURSEL, 0, 0));
    else ::SendMessageW(item, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}
