// The small modal progress dialog that the Process buttons open, and the
// save and store workers it runs. A worker asks for the file, moves the bar,
// transfers the record and closes the dialog itself; the user cannot.
#pragma once

#include "fx/fx.h"

namespace deck {

enum ProgressMode { kModeSave = 1, kModeStore = 2 };

constexpr wchar_t kFileFilter[] = L"OcDeck File(*.ocd)|*.ocd|All Files(*.*)|*.*||";
constexpr wchar_t kMessageCaption[] = L"Korvane OC Deck";
constexpr wchar_t kOverwriteQuestion[] = L"The file is already exist, would you want to override it?";
constexpr wchar_t kSizeMessage[] = L"The file size is not equal, please check and try again.";
constexpr wchar_t kWriteFailed[] = L"The profile file could not be written.";

// "The profile could not be stored into Slot N." for slot index 0-7.
CString StoreFailedText(int slot);
// The store's message when the slot could not be read back after its commit.
CString StoreUnknownText(int slot);
// Step s of 256 as a whole percentage.
int Percent(int step);

}  // namespace deck

class CSplashDialog : public CDialog {
public:
    // slot: 0-7, taken from the page whose Process button was pressed.
    CSplashDialog(int mode, int slot, CWnd* owner);
    ~CSplashDialog() override;

    BOOL DestroyWindow() override;
    BOOL OnInitDialog() override;
    virtual void SetStatusText(const CString& text);

    // Worker side.
    CString GetStatusText();
    void SetProgress(int position);
    // Marks the dialog finished, then sends it the OK command and returns once handled.
    void Finish();

    int m_mode;
    int m_slot;
    volatile LONG m_finished = 0;
    CWinThread* m_pThread = nullptr;
    CProgressCtrl m_progress;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void CentreOnOwner();
    void OnOK() override;
    void OnCancel() override;
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()

    CPen m_pens[64];
    CString m_status;
    CRITICAL_SECTION m_statusLock;
};

// Build, run modally over the main window and destroy a progress dialog;
// they return once the worker has ended it.
void RunSaveProgress(CWnd* owner, int slot);
void RunStoreProgress(CWnd* owner, int slot);

UINT SaveSlotToFileProc(LPVOID dialog);
UINT StoreFileToSlotProc(LPVOID dialog);
