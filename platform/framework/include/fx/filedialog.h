// CFileDialog: the common Open and Save As dialogs.
//
//   CFileDialog dlg(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST | OFN_SHOWHELP,
//                   L"OcDeck File(*.ocd)|*.ocd|All Files(*.*)|*.*||", this);
//   if (dlg.DoModal() == IDOK) path = dlg.GetPathName();
// The filter is pairs of "text|pattern|" ended by a second '|'. A default
// extension of L"" (not nullptr) gives a name typed without an extension the
// chosen filter's one. DoModal may run on a worker thread with an owner
// window of another thread.
#pragma once
#include <windows.h>
#include <commdlg.h>

#include <vector>

#include "fx/dialog.h"

class CFileDialog : public CDialog {
    DECLARE_DYNAMIC(CFileDialog)
public:
    explicit CFileDialog(BOOL openFileDialog, LPCWSTR defExt = nullptr, LPCWSTR fileName = nullptr,
                         DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCWSTR filter = nullptr,
                         CWnd* parent = nullptr);

    OPENFILENAMEW m_ofn;

    INT_PTR DoModal() override;  // IDOK or IDCANCEL
    CString GetPathName() const;
    CString GetFileName() const;
    CString GetFileExt() const;
    CString GetFileTitle() const;
    CString GetFolderPath() const;

private:
    BOOL m_bOpenFileDialog;
    std::vector<wchar_t> m_filter;
    std::vector<wchar_t> m_file;
    CString m_defExt;
    bool m_hasDefExt = false;
};
