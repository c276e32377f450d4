/*
 * Wraps the system's open and save dialogs. The constructor fills m_ofn with pointers into the
 * object's own buffers, DoModal runs the dialog, and the getters then cut the path left in m_file
 * into its parts. Those buffers must therefore stay in place as long as m_ofn is used.
 */
#include "fx/filedialog.h"

IMPLEMENT_DYNAMIC(CFileDialog, CDialog)

CFileDialog::CFileDialog(BOOL openFileDialog, LPCWSTR defExt, LPCWSTR fileName, DWORD flags, LPCWSTR filter,
                         CWnd* parent)
    : m_ofn(), m_bOpenFileDialog(openFileDialog), m_file(MAX_PATH * 4, L'\0') {
    m_pParentWnd = parent;
    m_hasDefExt = defExt != nullptr;
    if (defExt) m_defExt = defExt;
    if (fileName) lstrcpynW(m_file.data(), fileName, static_cast<int>(m_file.size()));
    if (filter) {
        // Turns the bar-separated filter into the list of NUL-terminated strings the dialog
        // expects: "Text|*.txt" becomes "Text", NUL, "*.txt". The two NULs added below close the
        // list even if the filter lacks closing bars.
        for (const wchar_t* p = filter; *p; ++p) m_filter.push_back(*p == L'|' ? L'\0' : *p);
        m_filter.push_back(L'\0');
        m_filter.push_back(L'\0');
    }
    m_ofn.lStructSize = sizeof(OPENFILENAMEW);
    m_ofn.lpstrFilter = m_filter.empty() ? nullptr : m_filter.data();
    m_ofn.lpstrFile = m_file.data();
    m_ofn.nMaxFile = static_cast<DWORD>(m_file.size());
    // An empty default extension is not the same as none: with L"" the dialog
    // appends the chosen filter's extension to a name typed without one.
    m_ofn.lpstrDefExt = m_hasDefExt ? m_defExt.GetString() : nullptr;
    m_ofn.Flags = flags | OFN_EXPLORER | OFN_ENABLESIZING;
}

INT_PTR CFileDialog::DoModal() {
    // Read at call time, since the parent's window may not have existed at construction.
    m_ofn.hwndOwner = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
    m_ofn.lpstrFile = m_file.data();
    BOOL ok = m_bOpenFileDialog ? ::GetOpenFileNameW(&m_ofn) : ::GetSaveFileNameW(&m_ofn);
    // A failed call also yields IDCANCEL.
    return ok ? IDOK : IDCANCEL;
}

CString CFileDialog::GetPathName() const { return CString(m_file.data()); }

CString CFileDialog::GetFileName() const {
    CString path = GetPathName();
    int slash = path.ReverseFind(L'\\');
    return slash >= 0 ? path.Mid(slash + 1) : path;
}

CString CFileDialog::GetFileExt() const {
    CString name = GetFileName();
    int dot = name.ReverseFind(L'.');
    return dot >= 0 ? name.Mid(dot + 1) : CString();
}

// For "a.tar.gz" the title is "a.tar" and the extension "gz".
CString CFileDialog::GetFileTitle() const {
    CString name = GetFileName();
    int dot = name.ReverseFind(L'.');
    return dot >= 0 ? name.Left(dot) : name;
}

CString CFileDialog::GetFolderPath() const {
    CString path = GetPathName();
    int slash = path.ReverseFind(L'\\');
    return slash >= 0 ? path.Left(slash) : CString();
}
