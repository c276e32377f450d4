// Windows, message maps, reflection, dialogs, message boxes, the DLL and the
// dialog program in a second process.
#include <gtest/gtest.h>

#include "fx_test_res.h"
#include "fx_test_util.h"

namespace {

const UINT WM_FX_A = WM_USER + 1;
const UINT WM_FX_B = WM_USER + 2;
const UINT WM_FX_BOTH = WM_USER + 4;
const UINT WM_FX_AHEAD = WM_USER + 5;
// Registered messages get their number at run time, so this is a variable that the test fills
// before it sends the message; the message map refers to it by name.
UINT g_registered = 0;

// ---- message maps ----------------------------------------------------------------

class CBaseWnd : public CWnd {
public:
    int m_created = 0;
    // Whether the handle already led to this object while WM_CREATE was handled, which handlers
    // that run during creation depend on.
    bool m_boundAtCreate = false;
    UINT_PTR m_lastTimer = 0;
    int m_timerCount = 0;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs) {
        ++m_created;
        m_boundAtCreate = FromHandlePermanent(m_hWnd) == this;
        return CWnd::OnCreate(cs);
    }
    afx_msg void OnTimer(UINT_PTR id) {
        m_lastTimer = id;
        ++m_timerCount;
        // Stops the timer at its first tick, so it does not go on posting messages while the test
        // continues.
        KillTimer(id);
    }
    // The sum shows that both parameters arrive: 2 and 3 give 105.
    afx_msg LRESULT OnA(WPARAM w, LPARAM l) { return 100 + static_cast<LRESULT>(w + l); }
    // Answers 1 where the derived class answers 2 for the same message, so the result tells which
    // map entry was taken.
    afx_msg LRESULT OnBothBase(WPARAM, LPARAM) { return 1; }
    afx_msg LRESULT OnRegistered(WPARAM w, LPARAM) { return 200 + static_cast<LRESULT>(w); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CBaseWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_TIMER()
    ON_MESSAGE(WM_FX_A, &CBaseWnd::OnA)
    ON_MESSAGE(WM_FX_BOTH, &CBaseWnd::OnBothBase)
    ON_REGISTERED_MESSAGE(g_registered, &CBaseWnd::OnRegistered)
END_MESSAGE_MAP()

class CDerivedWnd : public CBaseWnd {
public:
    int m_erases = 0;

protected:
    // Sees a message before the maps do; whatever it does not answer itself must go on to the
    // base, or no map entry would run.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_FX_AHEAD) return 505;  // ahead of the map
        return CBaseWnd::WindowProc(message, wParam, lParam);
    }
    afx_msg LRESULT OnB(WPARAM, LPARAM) { return 303; }
    afx_msg LRESULT OnBothDerived(WPARAM, LPARAM) { return 2; }
    afx_msg BOOL OnEraseBkgnd(CDC* dc) {
        ++m_erases;
        // TRUE only if the handle in wParam was turned into a device context object for the
        // handler.
        return dc != nullptr;
    }
    // Default processing would report the client area for a point inside this borderless window,
    // so HTCAPTION proves that the handler ran.
    afx_msg LRESULT OnNcHitTest(CPoint) { return HTCAPTION; }
    DECLARE_MESSAGE_MAP()
};

// Naming CBaseWnd as the base chains the two maps: WM_FX_A is not listed here and is found there,
// while WM_FX_BOTH is listed in both and is taken here first.
BEGIN_MESSAGE_MAP(CDerivedWnd, CBaseWnd)
    ON_MESSAGE(WM_FX_B, &CDerivedWnd::OnB)
    ON_MESSAGE(WM_FX_BOTH, &CDerivedWnd::OnBothDerived)
    ON_WM_ERASEBKGND()
    ON_WM_NCHITTEST()
END_MESSAGE_MAP()

TEST(MessageMap, DispatchChainingRegisteredAndWindowProc) {
    // Comes before the window is created, so the map entry has the real number by the time
    // messages arrive.
    g_registered = ::RegisterWindowMessageW(L"FxTestRegisteredMessage");
    CDerivedWnd wnd;
    LPCWSTR cls = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(nullptr, IDC_ARROW));
    ASSERT_NE(nullptr, cls);
    // The same style and cursor must give the same name pointer, not a second class.
    EXPECT_EQ(cls, AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(nullptr, IDC_ARROW)));  // once
    ASSERT_TRUE(wnd.CreateEx(0, cls, L"FxMap", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr));
    EXPECT_EQ(1, wnd.m_created);
    EXPECT_TRUE(wnd.m_boundAtCreate);
    EXPECT_EQ(&wnd, CWnd::FromHandlePermanent(wnd.m_hWnd));
    EXPECT_EQ(&wnd, CWnd::FromHandle(wnd.m_hWnd));

    EXPECT_EQ(105, wnd.SendMessage(WM_FX_A, 2, 3));                  // base class entry
    EXPECT_EQ(303, wnd.SendMessage(WM_FX_B));                        // own entry
    EXPECT_EQ(2, wnd.SendMessage(WM_FX_BOTH));                       // own entry before the base's
    EXPECT_EQ(209, wnd.SendMessage(g_registered, 9));                // registered message
    EXPECT_EQ(505, wnd.SendMessage(WM_FX_AHEAD));                    // WindowProc first
    EXPECT_EQ(0, wnd.SendMessage(WM_USER + 77));                     // default processing
    EXPECT_EQ(HTCAPTION, wnd.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(5, 5)));
    CClientDC dc(&wnd);
    EXPECT_EQ(TRUE, wnd.SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc.m_hDC)));
    EXPECT_EQ(1, wnd.m_erases);

    // SetTimer gives back the id that was asked for. The tick comes only through the message
    // queue, so the test has to pump for it.
    EXPECT_EQ(7u, wnd.SetTimer(7, 10));
    EXPECT_TRUE(fxtest::PumpUntil([&] { return wnd.m_timerCount > 0; }));
    EXPECT_EQ(7u, wnd.m_lastTimer);

    // Kept aside because DestroyWindow clears m_hWnd, and the lookup below needs the old value.
    HWND h = wnd.m_hWnd;
    EXPECT_TRUE(wnd.DestroyWindow());
    EXPECT_EQ(nullptr, wnd.m_hWnd);
    EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(h));
}

TEST(MessageMap, ChildOfDefaultClassAndAttach) {
    CBaseWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, L"FxParent", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr));
    CBaseWnd child;
    // The null class name selects the library's default class, checked below as "FxWnd". Without
    // WS_VISIBLE in the style the child stays hidden.
    ASSERT_TRUE(child.Create(nullptr, nullptr, 0, CRect(0, 0, 0, 0), &parent, 0));  // WS_CHILD added
    EXPECT_TRUE(child.GetStyle() & WS_CHILD);
    EXPECT_EQ(&parent, child.GetParent());
    EXPECT_FALSE(child.IsWindowVisible());
    wchar_t cls[32] = {};
    ::GetClassNameW(child.m_hWnd, cls, 32);
    EXPECT_STREQ(L"FxWnd", cls);

    // A temporary object for a window without one, and Attach / Detach.
    HWND plain = ::CreateWindowExW(0, L"STATIC", L"plain", WS_CHILD, 0, 0, 5, 5, parent.m_hWnd, nullptr, nullptr, nullptr);
    // FromHandle gives a usable object for a window that has none, but does not enter it as a
    // permanent one, so FromHandlePermanent still answers null.
    CWnd* temp = CWnd::FromHandle(plain);
    ASSERT_NE(nullptr, temp);
    EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(plain));
    CString text;
    temp->GetWindowText(text);
    EXPECT_STREQ(L"plain", text.GetString());
    CWnd attached;
    ASSERT_TRUE(attached.Attach(plain));
    EXPECT_EQ(&attached, CWnd::FromHandlePermanent(plain));
    // Detach undoes the binding and leaves the window alive; the plain window then goes with its
    // parent.
    EXPECT_EQ(plain, attached.Detach());
    EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(plain));
    parent.DestroyWindow();
    EXPECT_EQ(nullptr, child.m_hWnd);  // destroyed with its parent, unbound
}

// ---- commands and notifications --------------------------------------------------------

class CReflectButton : public CButton {
public:
    int m_reflected = 0;
    int m_notifies = 0;
    // The reverse of the handler's answer: TRUE makes it return FALSE, which lets the click go on
    // to the parent.
    BOOL m_passOn = TRUE;

protected:
    afx_msg BOOL OnClickedReflect() {
        ++m_reflected;
        return !m_passOn;  // FALSE: the parent sees the click too
    }
    // The value written to result becomes the answer of the parent's WM_NOTIFY, so the sender
    // reads 9.
    afx_msg void OnNotifyReflect(NMHDR*, LRESULT* result) {
        ++m_notifies;
        *result = 9;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CReflectButton, CButton)
    ON_CONTROL_REFLECT_EX(BN_CLICKED, &CReflectButton::OnClickedReflect)
    ON_NOTIFY_REFLECT(NM_RCLICK, &CReflectButton::OnNotifyReflect)
END_MESSAGE_MAP()

class CCommandWnd : public CWnd {
public:
    // Each handler leaves its own trace in these fields, so a test can tell which map entry took a
    // message and with which id.
    int m_one = 0;
    UINT m_rangeId = 0;
    int m_range = 0;
    UINT m_dblId = 0;
    int m_notify = 0;
    UINT m_notifyRangeId = 0;
    int m_selChange = 0;

protected:
    afx_msg void OnOne() { ++m_one; }
    afx_msg void OnRange(UINT id) {
        m_rangeId = id;
        ++m_range;
    }
    afx_msg void OnDouble(UINT id) { m_dblId = id; }
    afx_msg void OnClickNotify(NMHDR* nm, LRESULT* result) {
        // Answering with the sender's id shows that the NMHDR reached the handler intact.
        ++m_notify;
        *result = static_cast<LRESULT>(nm->idFrom);
    }
    afx_msg void OnNotifyRange(UINT id, NMHDR*, LRESULT* result) {
        m_notifyRangeId = id;
        *result = 1;
    }
    afx_msg void OnSelChange() { ++m_selChange; }
    DECLARE_MESSAGE_MAP()
};

// Ids and notification codes are matched together: 2003 with BN_CLICKED goes to OnRange, and the
// same id with BN_DOUBLECLICKED goes to OnDouble.
BEGIN_MESSAGE_MAP(CCommandWnd, CWnd)
    ON_BN_CLICKED(2001, &CCommandWnd::OnOne)
    ON_COMMAND_RANGE(2002, 2004, &CCommandWnd::OnRange)
    ON_CONTROL_RANGE(BN_DOUBLECLICKED, 2002, 2004, &CCommandWnd::OnDouble)
    ON_NOTIFY(NM_CLICK, 3001, &CCommandWnd::OnClickNotify)
    ON_NOTIFY_RANGE(NM_DBLCLK, 3001, 3005, &CCommandWnd::OnNotifyRange)
    ON_LBN_SELCHANGE(2010, &CCommandWnd::OnSelChange)
END_MESSAGE_MAP()

TEST(Routing, CommandsNotificationsAndReflection) {
    CCommandWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, L"FxCommands", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr));
    CButton one, three;
    CReflectButton reflecting;
    ASSERT_TRUE(one.Create(L"one", WS_VISIBLE | BS_PUSHBUTTON, CRect(0, 0, 50, 20), &parent, 2001));
    ASSERT_TRUE(three.Create(L"three", WS_VISIBLE | BS_PUSHBUTTON, CRect(0, 20, 50, 40), &parent, 2003));
    // Shares the id 2001 with the first button on purpose: a click that the control passes on is
    // counted in the parent's m_one.
    ASSERT_TRUE(reflecting.Create(L"refl", WS_VISIBLE | BS_PUSHBUTTON, CRect(0, 40, 50, 60), &parent, 2001));

    // Builds WM_COMMAND the way a control does, with the id in the low word, the code in the high
    // word and the control's handle in lParam. It goes straight to the parent, so no real mouse or
    // button state is involved.
    auto command = [&](CWnd& child, UINT code) {
        parent.SendMessage(WM_COMMAND, MAKEWPARAM(child.GetDlgCtrlID(), code), reinterpret_cast<LPARAM>(child.m_hWnd));
    };
    command(one, BN_CLICKED);
    EXPECT_EQ(1, parent.m_one);
    command(three, BN_CLICKED);
    EXPECT_EQ(2003u, parent.m_rangeId);
    command(three, BN_DOUBLECLICKED);
    EXPECT_EQ(2003u, parent.m_dblId);
    EXPECT_EQ(1, parent.m_range);  // the double click is not a click

    // A real click: the button's own default handling notifies the parent.
    one.SendMessage(BM_CLICK);
    EXPECT_EQ(2, parent.m_one);

    // Reflected first: _EX answering FALSE lets the parent see it as well.
    command(reflecting, BN_CLICKED);
    EXPECT_EQ(1, reflecting.m_reflected);
    EXPECT_EQ(3, parent.m_one);
    // Now the control keeps the click: its own count rises to 2 while the parent's stays at 3.
    reflecting.m_passOn = FALSE;
    command(reflecting, BN_CLICKED);
    EXPECT_EQ(2, reflecting.m_reflected);
    EXPECT_EQ(3, parent.m_one);

    // The fields are the sender's handle, its id and the code. The NM_ codes are negative numbers,
    // hence the cast to the unsigned field.
    NMHDR nm = {three.m_hWnd, 3001, static_cast<UINT>(NM_CLICK)};
    EXPECT_EQ(3001, parent.SendMessage(WM_NOTIFY, 3001, reinterpret_cast<LPARAM>(&nm)));
    EXPECT_EQ(1, parent.m_notify);
    nm.idFrom = 3004;
    nm.code = static_cast<UINT>(NM_DBLCLK);
    EXPECT_EQ(1, parent.SendMessage(WM_NOTIFY, 3004, reinterpret_cast<LPARAM>(&nm)));
    EXPECT_EQ(3004u, parent.m_notifyRangeId);
    // The handle is that of the reflecting button, so the notification goes back to the control;
    // the parent's map has no entry for this code.
    NMHDR rclick = {reflecting.m_hWnd, 2001, static_cast<UINT>(NM_RCLICK)};
    EXPECT_EQ(9, parent.SendMessage(WM_NOTIFY, 2001, reinterpret_cast<LPARAM>(&rclick)));
    EXPECT_EQ(1, reflecting.m_notifies);

    // A list box's own notification by id.
    CListBox list;
    ASSERT_TRUE(list.Create(WS_VISIBLE | LBS_NOTIFY | LBS_HASSTRINGS, CRect(60, 0, 160, 100), &parent, 2010));
    list.AddString(L"a");
    list.AddString(L"b");
    // Sent by hand, since a selection set by the program does not make a list box notify its
    // parent.
    command(list, LBN_SELCHANGE);
    EXPECT_EQ(1, parent.m_selChange);
    parent.DestroyWindow();
}

// A window that offers every command to another object before its own map.
class CForwardingWnd : public CWnd {
public:
    // Asked first when set; not owned. It needs no window of its own, because commands are looked
    // up in its message map alone.
    CCommandWnd* m_first = nullptr;
    BOOL OnCmdMsg(UINT id, UINT code) override {
        // TRUE means the command was taken and ends the search. Otherwise the window's own map
        // gets its turn, so an unknown id is not swallowed here.
        if (m_first && m_first->OnCmdMsg(id, code)) return TRUE;
        return CWnd::OnCmdMsg(id, code);
    }
};

TEST(Routing, CommandsGoThroughTheOverriddenCmdMsg) {
    CCommandWnd first;
    CForwardingWnd window;
    window.m_first = &first;
    ASSERT_TRUE(window.CreateEx(0, nullptr, L"FxForward", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr));
    // lParam is 0 because no control sent this, as with a menu command.
    window.SendMessage(WM_COMMAND, MAKEWPARAM(2003, BN_CLICKED), 0);
    EXPECT_EQ(1, first.m_range);
    EXPECT_EQ(2003u, first.m_rangeId);
    window.SendMessage(WM_COMMAND, MAKEWPARAM(2099, BN_CLICKED), 0);
    EXPECT_EQ(1, first.m_range) << "an id outside its map is not taken";
    window.DestroyWindow();
}

// ---- owner-draw reflection through a nested child ------------------------------------------

class CSelfDrawButton : public CButton {
public:
    int m_draws = 0;
    HWND m_drawnItem = nullptr;
    void DrawItem(LPDRAWITEMSTRUCT dis) override {
        ++m_draws;
        // Kept so the test can check that the item drawn is this very button and not another one.
        m_drawnItem = dis->hwndItem;
        CDC* dc = CDC::FromHandle(dis->hDC);
        // A plain colour filling the item, so that one pixel read back from the screen proves the
        // drawing.
        dc->FillSolidRect(&dis->rcItem, RGB(0, 200, 0));
    }
};

class CMeasureList : public CListBox {
public:
    int m_measures = 0;
    int m_draws = 0;
    // The item height that this list reports. It is fixed at construction, because measuring can
    // come while the window is still being created.
    UINT m_height;
    explicit CMeasureList(UINT height) : m_height(height) {}
    void MeasureItem(LPMEASUREITEMSTRUCT mis) override {
        ++m_measures;
        mis->itemHeight = m_height;
    }
    void DrawItem(LPDRAWITEMSTRUCT) override { ++m_draws; }
};

// The dialog holds m_panel and m_plainOwnerDraw. The panel holds m_nested, m_createdList and
// m_innerPanel, and the inner panel holds m_deeper. Windows sends WM_DRAWITEM to the direct
// parent, so for the nested controls it arrives at a static control, which has to hand it back to
// the child.
class CReflectDlg : public CDialog {
public:
    // The two lists get different heights, so a measurement answered by the wrong object shows up
    // in the test.
    CReflectDlg() : CDialog(IDD_TEST), m_list(33), m_createdList(27) {}
    int m_parentDraws = 0;
    int m_ctlColors = 0;
    CStatic m_panel;          // a template item, subclassed by DDX_Control
    CMeasureList m_list;      // owner-drawn list from the template: measured before subclassing
    CSelfDrawButton m_nested; // created inside the panel
    CButton m_plainOwnerDraw; // draws nothing itself: the parent's OnDrawItem does
    CMeasureList m_createdList;
    CStatic m_innerPanel;
    CSelfDrawButton m_deeper;
    int m_measuresDuringCreate = 0;
    CBrush m_labelBrush{RGB(1, 2, 3)};

protected:
    void DoDataExchange(CDataExchange* dx) override {
        CDialog::DoDataExchange(dx);
        DDX_Control(dx, IDC_PANEL, m_panel);
        DDX_Control(dx, IDC_OWNERLIST, m_list);
    }
    BOOL OnInitDialog() override {
        // Must come first: the data exchange has to bind m_panel before it can serve as the parent
        // of the controls created below.
        CDialog::OnInitDialog();
        m_nested.Create(L"", WS_VISIBLE | BS_OWNERDRAW, CRect(5, 5, 60, 30), &m_panel, 4001);
        m_plainOwnerDraw.Create(L"", WS_VISIBLE | BS_OWNERDRAW, CRect(140, 10, 190, 30), this, 4002);
        m_createdList.Create(WS_VISIBLE | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, CRect(5, 35, 100, 90), &m_panel, 4003);
        // Taken directly after Create, so that it counts only the measuring that happened during
        // the creation.
        m_measuresDuringCreate = m_createdList.m_measures;
        m_innerPanel.Create(L"", WS_VISIBLE | SS_OWNERDRAW, CRect(100, 5, 150, 60), &m_panel, 4004);
        m_deeper.Create(L"", WS_VISIBLE | BS_OWNERDRAW, CRect(2, 2, 40, 20), &m_innerPanel, 4005);
        return TRUE;
    }
    afx_msg void OnDrawItem(int id, LPDRAWITEMSTRUCT dis) {
        // Counts the one button without drawing of its own; the base call keeps the usual handling
        // for the other items.
        if (id == 4002) ++m_parentDraws;
        CDialog::OnDrawItem(id, dis);
    }
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
        if (wnd && wnd->GetDlgCtrlID() == IDC_LABEL && ctlColor == CTLCOLOR_STATIC) {
            ++m_ctlColors;
            // The brush is a member because the system goes on using it after this handler
            // returns; a local one would be deleted by then.
            return m_labelBrush;
        }
        return CDialog::OnCtlColor(dc, wnd, ctlColor);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CReflectDlg, CDialog)
    ON_WM_DRAWITEM()
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

TEST(Reflection, OwnerDrawThroughNestedChildren) {
    CReflectDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_TEST));
    dlg.ShowWindow(SW_SHOW);
    dlg.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_ERASE);
    // The result is not tested here: after a time-out the checks below say which of the controls
    // did not draw.
    fxtest::PumpUntil([&] { return dlg.m_nested.m_draws > 0 && dlg.m_deeper.m_draws > 0; }, 30000);

    // A button inside the static panel inside the dialog draws itself.
    EXPECT_GT(dlg.m_nested.m_draws, 0);
    EXPECT_EQ(dlg.m_nested.m_hWnd, dlg.m_nested.m_drawnItem);
    // One level deeper: panel in panel.
    EXPECT_GT(dlg.m_deeper.m_draws, 0);
    // A control that does not draw itself leaves WM_DRAWITEM to its parent.
    EXPECT_GT(dlg.m_parentDraws, 0);
    // Its own green picture is on the screen.
    CClientDC dc(&dlg.m_nested);
    EXPECT_EQ(RGB(0, 200, 0), dc.GetPixel(3, 3));

    // The subclassed template list: measured by its object although the
    // dialog manager asked before DDX_Control bound it.
    EXPECT_EQ(&dlg.m_list, CWnd::FromHandlePermanent(dlg.GetDlgItem(IDC_OWNERLIST)->m_hWnd));
    EXPECT_GE(dlg.m_list.m_measures, 1);
    EXPECT_EQ(33, dlg.m_list.GetItemHeight(0));
    dlg.m_list.AddString(L"row");
    dlg.m_list.RedrawWindow();
    // No messages are pumped in between, so the row must have been drawn before RedrawWindow
    // returned.
    EXPECT_GT(dlg.m_list.m_draws, 0);
    // A list created by Create measures during its creation and is answered.
    EXPECT_GE(dlg.m_measuresDuringCreate, 1);
    EXPECT_EQ(27, dlg.m_createdList.GetItemHeight(0));

    // WM_CTLCOLORSTATIC of a child without its own colour reaches the parent.
    dlg.GetDlgItem(IDC_LABEL)->RedrawWindow();
    EXPECT_GT(dlg.m_ctlColors, 0);
    dlg.DestroyWindow();
    // Destroying the dialog destroys its children too, and their objects must be unbound as well,
    // at both levels.
    EXPECT_EQ(nullptr, dlg.m_list.m_hWnd);
    EXPECT_EQ(nullptr, dlg.m_nested.m_hWnd);
}

class CColorStatic : public CStatic {
public:
    CBrush m_brush{RGB(10, 20, 30)};
    int m_calls = 0;

protected:
    // The control picks its own colours: it sets the text colour on the parent's device context
    // and answers with a brush that lives as long as the object.
    afx_msg HBRUSH CtlColor(CDC* dc, UINT) {
        ++m_calls;
        dc->SetTextColor(RGB(250, 250, 250));
        return m_brush;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CColorStatic, CStatic)
    ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

TEST(Reflection, ControlColourAnsweredByTheControl) {
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, L"FxColour", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr));
    CColorStatic label;
    ASSERT_TRUE(label.Create(L"text", WS_VISIBLE, CRect(0, 0, 50, 20), &parent));
    CClientDC dc(&label);
    // Sent by hand with a device context that the test holds, so the text colour set by the
    // control can be read back from it afterwards.
    LRESULT brush = parent.SendMessage(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc.m_hDC),
                                       reinterpret_cast<LPARAM>(label.m_hWnd));
    EXPECT_EQ(reinterpret_cast<LRESULT>(static_cast<HBRUSH>(label.m_brush)), brush);
    EXPECT_EQ(1, label.m_calls);
    EXPECT_EQ(RGB(250, 250, 250), dc.GetTextColor());
    parent.DestroyWindow();
}

class CReflectSlider : public CSliderCtrl {
public:
    // The starting value differs from the scroll codes used below, so an unchanged field means
    // that the handler did not run.
    UINT m_code = 0xFFFF;

protected:
    afx_msg void HScroll(UINT code, UINT) { m_code = code; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CReflectSlider, CSliderCtrl)
    ON_WM_HSCROLL_REFLECT()
END_MESSAGE_MAP()

class CScrollParent : public CWnd {
public:
    HWND m_from = nullptr;
    UINT m_code = 0xFFFF;
    int m_calls = 0;

protected:
    afx_msg void OnHScroll(UINT code, UINT, CScrollBar* bar) {
        ++m_calls;
        m_code = code;
        // Here the sender is a slider, not a scroll bar, so only the handle is taken from the
        // object. A null bar would mean the window's own scroll bar.
        m_from = bar ? bar->m_hWnd : nullptr;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CScrollParent, CWnd)
    ON_WM_HSCROLL()
END_MESSAGE_MAP()

TEST(Reflection, ScrollingGoesToTheControlFirst) {
    CScrollParent parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, L"FxScroll", WS_POPUP, 0, 0, 300, 100, nullptr, nullptr));
    CReflectSlider own;
    CSliderCtrl plain;
    ASSERT_TRUE(own.Create(TBS_HORZ, CRect(0, 0, 180, 20), &parent, 1314));
    ASSERT_TRUE(plain.Create(TBS_HORZ, CRect(0, 30, 180, 50), &parent, 1315));
    // The low word carries the scroll code, and lParam names the control that sent it, which is
    // how the message finds its way back to it.
    parent.SendMessage(WM_HSCROLL, MAKEWPARAM(TB_LINEDOWN, 0), reinterpret_cast<LPARAM>(own.m_hWnd));
    EXPECT_EQ(static_cast<UINT>(TB_LINEDOWN), own.m_code);
    // The slider handled the message, so the parent's handler is not called; the plain slider
    // below has no such entry and leaves it to the parent.
    EXPECT_EQ(0, parent.m_calls);
    parent.SendMessage(WM_HSCROLL, MAKEWPARAM(TB_PAGEUP, 0), reinterpret_cast<LPARAM>(plain.m_hWnd));
    EXPECT_EQ(1, parent.m_calls);
    EXPECT_EQ(static_cast<UINT>(TB_PAGEUP), parent.m_code);
    EXPECT_EQ(plain.m_hWnd, parent.m_from);
    parent.DestroyWindow();
}

// ---- dialogs ---------------------------------------------------------------------------

class CModalDlg : public CDialog {
public:
    explicit CModalDlg(CWnd* parent = nullptr) : CDialog(IDD_TEST, parent) {}
    // The result with which the timer ends the dialog.
    int m_endWith = 0;  // 0: wait for Esc
    bool m_initialized = false;
    bool m_ownerDisabled = false;
    // Set by the test when it wants to know whether the owner was disabled during the dialog; null
    // leaves that check out.
    CWnd* m_owner = nullptr;

protected:
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        m_initialized = true;
        // The tick arrives through the message loop, so OnTimer acts while the dialog is running
        // and not during its creation.
        SetTimer(1, 30, nullptr);
        return TRUE;
    }
    afx_msg void OnTimer(UINT_PTR id) {
        KillTimer(id);
        // Has to be looked at while the dialog is up, because the owner is enabled again by the
        // time DoModal returns.
        if (m_owner) m_ownerDisabled = !m_owner->IsWindowEnabled();
        if (m_endWith) {
            EndDialog(m_endWith);
        } else {
            // As a user pressing Esc: the dialog's own loop hands the key to
            // PreTranslateMessage -> IsDialogMessage, which makes it IDCANCEL.
            CWnd* edit = GetDlgItem(IDC_EDIT);
            edit->SetFocus();
            // Posted and not sent: a sent key would go straight to the edit control and bypass the
            // loop whose translation is being tested.
            edit->PostMessage(WM_KEYDOWN, VK_ESCAPE, 0x00010001);
        }
    }
    afx_msg void OnEnd() { EndDialog(88); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CModalDlg, CDialog)
    ON_WM_TIMER()
    ON_BN_CLICKED(IDC_END, &CModalDlg::OnEnd)
END_MESSAGE_MAP()

TEST(Dialog, ModalEndedByEndDialog) {
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, L"FxOwner", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr));
    CModalDlg dlg(&owner);
    dlg.m_endWith = 77;
    dlg.m_owner = &owner;
    // The value given to EndDialog comes back from DoModal, here 77 from m_endWith.
    EXPECT_EQ(77, dlg.DoModal());
    EXPECT_TRUE(dlg.m_initialized);
    EXPECT_TRUE(dlg.m_ownerDisabled);
    EXPECT_TRUE(owner.IsWindowEnabled());
    EXPECT_EQ(nullptr, dlg.m_hWnd);  // destroyed after the loop
    owner.DestroyWindow();
}

TEST(Dialog, ModalEscapeThroughIsDialogMessage) {
    CModalDlg dlg;
    // m_endWith is still 0, so the timer takes the Esc branch, and IDCANCEL can only come from the
    // translated key.
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
}

class CEndAtInitDlg : public CDialog {
public:
    CEndAtInitDlg() : CDialog(IDD_TEST) {}
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        // Called before the dialog's loop has begun. The result must be kept until DoModal can
        // return it, otherwise the dialog would stay open and the test would hang.
        EndDialog(5);
        return TRUE;
    }
};

TEST(Dialog, EndDialogDuringInit) {
    CEndAtInitDlg dlg;
    EXPECT_EQ(5, dlg.DoModal());
}

class CPageDlg : public CDialog {
public:
    int m_clicks = 0;

protected:
    afx_msg void OnPageButton() { ++m_clicks; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CPageDlg, CDialog)
    ON_BN_CLICKED(IDC_END, &CPageDlg::OnPageButton)
END_MESSAGE_MAP()

TEST(Dialog, ModelessChildPageInTab) {
    CDialog host(IDD_TEST);
    ASSERT_TRUE(host.Create(IDD_TEST));
    CTabCtrl tab;
    ASSERT_TRUE(tab.Create(WS_VISIBLE | WS_CLIPSIBLINGS, CRect(5, 5, 300, 200), &host, 5000));
    EXPECT_EQ(0, tab.InsertItem(0, L"     Save     "));
    EXPECT_EQ(1, tab.InsertItem(1, L"     Store     "));
    EXPECT_EQ(2, tab.GetItemCount());
    CPageDlg page;
    // The template is named here, since the class gives no id in a constructor. The parent is the
    // tab control, which is itself a child of the host dialog.
    ASSERT_TRUE(page.Create(IDD_PAGE, &tab));
    EXPECT_TRUE(page.GetStyle() & WS_CHILD);
    EXPECT_EQ(&tab, page.GetParent());
    CRect rc;
    tab.GetClientRect(&rc);
    // FALSE turns the tab control's whole area into the part below its tabs. The rectangle is in
    // the tab control's client coordinates, which are right for MoveWindow because the page is its
    // child.
    tab.AdjustRect(FALSE, &rc);
    page.MoveWindow(&rc);
    page.ShowWindow(SW_SHOW);
    // The click is reported to the button's parent, so the page must count it, not the tab control
    // or the host.
    page.GetDlgItem(IDC_END)->SendMessage(BM_CLICK);
    EXPECT_EQ(1, page.m_clicks);
    host.DestroyWindow();
    // Destroying the host takes the page along two levels down, and its object is unbound.
    EXPECT_EQ(nullptr, page.m_hWnd);
}

class CTitledBox : public CStatic {
public:
    CString m_title;
    BOOL Create(LPCWSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id) override {
        // The window has to exist before its text can be read back; on failure m_title stays
        // empty.
        if (!CStatic::Create(text, style, rect, parent, id)) return FALSE;
        GetWindowText(m_title);
        return TRUE;
    }
};

TEST(Controls, CreateIsOverridable) {
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, L"FxBox", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr));
    CTitledBox box;
    // Called through a base reference, so m_title is filled only if Create is virtual.
    CStatic& asStatic = box;
    ASSERT_TRUE(asStatic.Create(L"Slots", SS_OWNERDRAW, CRect(0, 0, 50, 50), &parent, 7));
    EXPECT_STREQ(L"Slots", box.m_title.GetString());
    parent.DestroyWindow();
}

TEST(Controls, EverydayOperations) {
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, L"FxControls", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr));
    CSliderCtrl slider;
    ASSERT_TRUE(slider.Create(TBS_HORZ, CRect(0, 0, 180, 20), &parent, 1314));
    slider.SetRange(100, 250, TRUE);
    slider.SetPos(133);
    EXPECT_EQ(133, slider.GetPos());
    EXPECT_EQ(100, slider.GetRangeMin());
    EXPECT_EQ(250, slider.GetRangeMax());
    CProgressCtrl progress;
    ASSERT_TRUE(progress.Create(WS_BORDER, CRect(0, 30, 200, 45), &parent, 1005));
    progress.SetRange(0, 255);
    progress.SetPos(128);
    EXPECT_EQ(128, progress.GetPos());
    int lo = -1, hi = -1;
    progress.GetRange(lo, hi);
    EXPECT_EQ(255, hi);
    CScrollBar bar;
    ASSERT_TRUE(bar.Create(SBS_VERT, CRect(0, 50, 12, 150), &parent, 0));
    bar.SetScrollRange(0, 6);
    bar.SetScrollPos(4);
    EXPECT_EQ(4, bar.GetScrollPos());
    CComboBox combo;
    ASSERT_TRUE(combo.Create(CBS_DROPDOWNLIST | WS_VSCROLL, CRect(20, 50, 120, 200), &parent, 1284));
    combo.AddString(L"Red");
    combo.AddString(L"Blue");
    // Items keep the order of adding, as the list is created without CBS_SORT: index 1 is "Blue".
    // Sorted, it would be "Red".
    combo.SetCurSel(1);
    CString text;
    combo.GetLBText(combo.GetCurSel(), text);
    EXPECT_STREQ(L"Blue", text.GetString());
    CEdit edit;
    ASSERT_TRUE(edit.Create(ES_AUTOHSCROLL | WS_BORDER, CRect(130, 50, 230, 70), &parent, 1003));
    edit.SetWindowText(L"item name");
    edit.GetWindowText(text);
    EXPECT_STREQ(L"item name", text.GetString());
    CButton check;
    ASSERT_TRUE(check.Create(L"EA", BS_AUTOCHECKBOX, CRect(0, 160, 50, 180), &parent, 1400));
    check.SetCheck(BST_CHECKED);
    EXPECT_EQ(BST_CHECKED, check.GetCheck());
    CListBox list;
    ASSERT_TRUE(list.Create(LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT, CRect(240, 0, 390, 290),
                            &parent, 0));
    for (int i = 0; i < 3; ++i) list.AddString(L"row");
    list.SetItemHeight(0, 50);
    // With variable heights, rows 0 and 1 take 50 and 1 pixels, so row 2 starts at 51, and the one
    // line y = 50 belongs to row 1.
    list.SetItemHeight(1, 1);
    list.SetItemData(2, 0x1234);
    EXPECT_EQ(0x1234u, list.GetItemData(2));
    CRect row;
    list.GetItemRect(2, &row);
    EXPECT_EQ(51, row.top);
    EXPECT_EQ(0, list.GetTopIndex());
    // Starts as TRUE so that the FALSE checked below must have been written by the call.
    BOOL outside = TRUE;
    EXPECT_EQ(1u, list.ItemFromPoint(CPoint(5, 50), outside));
    EXPECT_FALSE(outside);
    list.ResetContent();
    EXPECT_EQ(0, list.GetCount());

    parent.ModifyStyle(0, WS_VISIBLE);
    EXPECT_TRUE(parent.IsWindowVisible());
    // SWP_NOSIZE makes the two zeros for the size count for nothing, so the call moves the window
    // to (10, 20) and makes it topmost.
    parent.SetWindowPos(&CWnd::wndTopMost, 10, 20, 0, 0, SWP_NOSIZE);
    CRect wr;
    parent.GetWindowRect(&wr);
    EXPECT_EQ(10, wr.left);
    EXPECT_TRUE(parent.GetExStyle() & WS_EX_TOPMOST);
    CRgn region;
    region.CreateRectRgn(0, 0, 100, 100);
    // After a successful SetWindowRgn the system owns the region. Detach takes the handle out of
    // the object, which would otherwise delete it at the end of the test.
    EXPECT_NE(0, parent.SetWindowRgn(static_cast<HRGN>(region.Detach()), TRUE));
    CFont font;
    font.CreatePointFont(100, L"Verdana");
    edit.SetFont(&font);
    // The handles are compared, since GetFont need not give back the same object that was set.
    EXPECT_EQ(static_cast<HFONT>(font), static_cast<HFONT>(*edit.GetFont()));
    parent.DestroyWindow();
}

// ---- message boxes ------------------------------------------------------------------------

TEST(AfxMessageBox, CaptionIsTheProgramNameAndOkCloses) {
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, L"FxBoxOwner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                               nullptr));
    // The box takes the active window as its owner, which the check of seen.owner below relies on.
    owner.SetActiveWindow();
    // Started before the box, because AfxMessageBox does not return until somebody closes it.
    fxtest::BoxReader reader(::GetCurrentProcessId(), L"Cannot find Overclocking.exe");
    int answer = AfxMessageBox(L"Cannot find Overclocking.exe");
    fxtest::SeenBox seen = reader.Join();
    EXPECT_EQ(IDOK, answer);
    ASSERT_NE(nullptr, seen.hwnd);
    // The caption is the program's file name without its extension.
    EXPECT_EQ(L"fx_test", seen.caption);
    EXPECT_EQ(L"Cannot find Overclocking.exe", seen.text);
    EXPECT_EQ(owner.m_hWnd, seen.owner);
    EXPECT_FALSE(::IsWindow(seen.hwnd));
    owner.DestroyWindow();
}

// ---- file dialogs -------------------------------------------------------------------------

struct SaveJob {
    // A handle and not an object, because the window belongs to another thread than the one that
    // shows the dialog. The worker fills the result fields, and the test reads them after the
    // worker has ended.
    HWND owner;
    std::wstring path;
    // Empty and null are different here: an empty one lets the chosen filter supply an extension,
    // null adds none.
    const wchar_t* defExt = L"";
    INT_PTR answer = 0;
    CString chosen, ext, title;
    bool filterParsed = false;
};

UINT __cdecl SaveWorker(LPVOID param) {
    auto* job = static_cast<SaveJob*>(param);
    CWnd* owner = CWnd::FromHandle(job->owner);
    CFileDialog dlg(FALSE, job->defExt, job->path.c_str(), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_SHOWHELP,
                    L"OcDeck File(*.ocd)|*.ocd|All Files(*.*)|*.*||", owner);
    // The title by which RunSave's reader finds this dialog; the two strings must stay the same.
    dlg.m_ofn.lpstrTitle = L"FxSaveProfile";
    // Each bar of the filter becomes a zero. The written zero at the end and the literal's own one
    // form the double zero that closes the list, and sizeof includes both in the comparison.
    const wchar_t expected[] = L"OcDeck File(*.ocd)\0*.ocd\0All Files(*.*)\0*.*\0";
    job->filterParsed = memcmp(dlg.m_ofn.lpstrFilter, expected, sizeof expected) == 0;
    job->answer = dlg.DoModal();
    job->chosen = dlg.GetPathName();
    job->ext = dlg.GetFileExt();
    job->title = dlg.GetFileTitle();
    return 0;
}

// The save dialog on a worker thread, owned by a window of this thread,
// confirmed with the name it was opened with; returns the dialog as seen.
fxtest::SeenBox RunSave(SaveJob& job) {
    CWnd owner;
    EXPECT_TRUE(owner.CreateEx(0, nullptr, L"FxProgress", WS_POPUP | WS_VISIBLE, 0, 0, 100, 50, nullptr, nullptr));
    job.owner = owner.m_hWnd;
    // Looks for the dialog by its caption and gives up after 30 s, before the 40 s for the worker
    // are over.
    fxtest::BoxReader presser(::GetCurrentProcessId(), L"FxSaveProfile", 30000, fxtest::BoxReader::kCaption);
    // Created suspended so that m_bAutoDelete can be cleared before the thread runs. Otherwise the
    // object could delete itself while its handle is still being waited on.
    CWinThread* worker = AfxBeginThread(SaveWorker, &job, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    EXPECT_NE(nullptr, worker);
    if (worker) {
        worker->m_bAutoDelete = FALSE;
        worker->ResumeThread();
        // The owner's thread keeps handling its messages meanwhile.
        EXPECT_TRUE(
            fxtest::PumpUntil([&] { return ::WaitForSingleObject(worker->m_hThread, 0) == WAIT_OBJECT_0; }, 40000));
        delete worker;
    }
    // Joined before the owner goes, so the reader is no longer looking at the dialog by then.
    fxtest::SeenBox seen = presser.Join();
    owner.DestroyWindow();
    return seen;
}

std::wstring TempFile(const wchar_t* stem) {
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    // The process id keeps runs at the same time apart: the stem fx_save_ gives a name such as
    // fx_save_1234. GetTempPathW already ends the folder with a backslash.
    return std::wstring(temp) + stem + std::to_wstring(::GetCurrentProcessId());
}

TEST(CFileDialog, SaveFromWorkerThreadOwnedByWindowOfAnotherThread) {
    SaveJob job;
    // The file must not exist when the dialog is confirmed: the overwrite prompt would open
    // another box, which nobody presses.
    job.path = TempFile(L"fx_save_") + L".ocd";
    ::DeleteFileW(job.path.c_str());
    fxtest::SeenBox seen = RunSave(job);
    EXPECT_NE(nullptr, seen.hwnd);
    EXPECT_EQ(job.owner, seen.owner);
    EXPECT_TRUE(job.filterParsed);
    EXPECT_EQ(IDOK, job.answer);
    // Compared without case, as file names on Windows do not depend on it.
    EXPECT_EQ(0, job.chosen.CompareNoCase(job.path.c_str())) << job.chosen.GetString();
    EXPECT_STREQ(L"ocd", job.ext.GetString());
    // Position 0 means that the title begins with the stem and carries no folder.
    EXPECT_EQ(0, job.title.Find(L"fx_save_"));
}

// A name confirmed without an extension: an empty default extension gives it
// the chosen filter's one, no default extension leaves it bare.
TEST(CFileDialog, EmptyDefaultExtensionAppendsTheFiltersExtension) {
    struct Case {
        const wchar_t* defExt;
        // What the path gains on confirming: for fx_bare_1234, an empty default extension gives
        // fx_bare_1234.ocd, and null gives fx_bare_1234.
        const wchar_t* appended;
    } cases[] = {{L"", L".ocd"}, {nullptr, L""}};
    for (const Case& c : cases) {
        SaveJob job;
        // Either spelling may be the one confirmed, so both the bare name and the one with .ocd
        // are removed first to keep the overwrite prompt away.
        job.path = TempFile(L"fx_bare_");
        job.defExt = c.defExt;
        ::DeleteFileW(job.path.c_str());
        ::DeleteFileW((job.path + L".ocd").c_str());
        RunSave(job);
        EXPECT_EQ(IDOK, job.answer);
        EXPECT_EQ(0, job.chosen.CompareNoCase((job.path + c.appended).c_str()))
            << (c.defExt ? "L\"\"" : "nullptr") << ": " << job.chosen.GetString();
    }
}

// ---- the handle map under several threads ----------------------------------------------------

TEST(HandleMap, WindowsMadeAndLookedUpOnSeveralThreads) {
    // Counted from several threads at once, hence atomic. The worker threads only count, and the
    // test thread does the checking after the joins.
    std::atomic<int> mismatches{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> makers;
    // Four threads make 40 windows each, so 160 entries come and go in the handle map while the
    // reader looks things up.
    for (int t = 0; t < 4; ++t) {
        makers.emplace_back([&] {
            for (int i = 0; i < 40; ++i) {
                CWnd wnd;
                if (!wnd.CreateEx(0, nullptr, L"FxMapThread", WS_POPUP, 0, 0, 5, 5, nullptr, nullptr)) {
                    ++mismatches;
                    continue;
                }
                // The window must be found by its creating thread as this very object, whatever
                // the others add or remove meanwhile.
                if (CWnd::FromHandlePermanent(wnd.m_hWnd) != &wnd) ++mismatches;
                HWND h = wnd.m_hWnd;
                wnd.DestroyWindow();
                if (CWnd::FromHandlePermanent(h) != nullptr || wnd.m_hWnd != nullptr) ++mismatches;
            }
            // These are plain std::thread threads that the library did not start, so they end its
            // per-thread state themselves.
            AfxTermThread();
        });
    }
    // Adds steady lookups to the entries coming and going. The desktop window has no object here,
    // and the answer is not used.
    std::thread reader([&] {
        while (!stop) CWnd::FromHandlePermanent(::GetDesktopWindow());
    });
    for (auto& m : makers) m.join();
    // Set only after the makers are done, so the reader runs beside them for their whole life.
    stop = true;
    reader.join();
    EXPECT_EQ(0, mismatches.load());
}

// ---- the DLL ----------------------------------------------------------------------------------

TEST(Dll, ApplicationObjectRunsFromDllMain) {
    // Must exist before the DLL is loaded, since ExitInstance only opens it by name. It is a
    // manual-reset event, so it stays set until ResetEvent and can be tested after the unload.
    HANDLE exitEvent = ::CreateEventW(nullptr, TRUE, FALSE, L"FxTestDllExit");
    ASSERT_NE(nullptr, exitEvent);
    HMODULE dll = ::LoadLibraryW(L"fx_test_dll.dll");
    ASSERT_NE(nullptr, dll);
    auto state = reinterpret_cast<int(__cdecl*)()>(reinterpret_cast<void*>(::GetProcAddress(dll, "FxDllState")));
    auto app = reinterpret_cast<const void*(__cdecl*)()>(reinterpret_cast<void*>(::GetProcAddress(dll, "FxDllApp")));
    auto name = reinterpret_cast<LPCWSTR(__cdecl*)()>(reinterpret_cast<void*>(::GetProcAddress(dll, "FxDllAppName")));
    auto box = reinterpret_cast<int(__cdecl*)(LPCWSTR)>(reinterpret_cast<void*>(::GetProcAddress(dll, "FxDllMessageBox")));
    ASSERT_TRUE(state && app && name && box);
    // 7 is 1 + 2 + 4: InitInstance ran, the DLL saw its own object as the application, and the
    // instance handle was the DLL's.
    EXPECT_EQ(7, state());                         // InitInstance ran, as the DLL's own object
    // The test program and the DLL have an application object each, and each side must see its
    // own.
    EXPECT_NE(static_cast<const void*>(AfxGetApp()), app());
    EXPECT_STREQ(L"fx_test", name());              // the program's name
    // A wait of 0 ms only asks: while the DLL is loaded, ExitInstance must not have run.
    EXPECT_EQ(WAIT_TIMEOUT, ::WaitForSingleObject(exitEvent, 0));

    fxtest::BoxReader reader(::GetCurrentProcessId(), L"from the DLL");
    EXPECT_EQ(IDOK, box(L"Shown from the DLL"));
    EXPECT_EQ(L"fx_test", reader.Join().caption);

    // Ends the only load made here, so the DLL goes and the function pointers above must not be
    // called any more.
    ASSERT_TRUE(::FreeLibrary(dll));
    EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(exitEvent, 0));  // ExitInstance ran

    // InitInstance answering FALSE fails the load; ExitInstance still runs.
    ::ResetEvent(exitEvent);
    ::SetEnvironmentVariableW(L"FX_TEST_DLL_FAIL", L"1");
    // InitInstance reads the variable during the load. It is removed directly afterwards so that
    // later loads, also in programs started from here, are not made to fail.
    EXPECT_EQ(nullptr, ::LoadLibraryW(L"fx_test_dll.dll"));
    ::SetEnvironmentVariableW(L"FX_TEST_DLL_FAIL", nullptr);
    EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(exitEvent, 0));
    ::CloseHandle(exitEvent);
}

// ---- the dialog program in a second process ---------------------------------------------------

DWORD RunToEnd(HANDLE process) {
    // Returned when no exit code could be read: after 60 s without an end, or for the null handle
    // of a failed start. Either way the caller's comparison fails. The process handle is closed
    // here, so the caller must not use it again.
    DWORD code = 0xDEAD;
    if (::WaitForSingleObject(process, 60000) == WAIT_OBJECT_0) ::GetExitCodeProcess(process, &code);
    ::CloseHandle(process);
    return code;
}

TEST(DialogProgram, HiddenMainDialogFoundAndShownByAnotherProcess) {
    // The process id in the title keeps the search from finding the dialog of another run.
    std::wstring title = L"FxHiddenMain " + std::to_wstring(::GetCurrentProcessId());
    HANDLE process = fxtest::StartApp(L"hidden \"" + title + L"\"");
    ASSERT_NE(nullptr, process);
    HWND main = nullptr;
    // The lambda both stores the handle and tests it, so main is set as soon as the wait ends
    // well.
    fxtest::PumpUntil([&] { return (main = ::FindWindowW(L"#32770", title.c_str())) != nullptr; }, 30000);
    ASSERT_NE(nullptr, main);
    // The window is found while it is made (its template shows it at the
    // end), before the program hides it: once it waits for input it has.
    EXPECT_EQ(0u, ::WaitForInputIdle(process, 30000));
    EXPECT_FALSE(::IsWindowVisible(main));  // created hidden
    ::ShowWindow(main, SW_SHOW);            // shown by this (another) process
    EXPECT_TRUE(::IsWindowVisible(main));
    // Registering the same string gives the same number in both processes, so no constant has to
    // be shared.
    UINT exitMsg = ::RegisterWindowMessageW(L"FxTestAppExit");
    // Sent and not posted, because the dialog's answer of 1 is part of the check.
    EXPECT_EQ(1, ::SendMessageW(main, exitMsg, 0, 0));
    // 40 + 2 (it saw itself shown) + 1 (the destroyed main window cleared m_pMainWnd).
    EXPECT_EQ(43u, RunToEnd(process));
}

// The program's exit message ends the message box that is up when it comes,
// wherever it is posted, and then reaches the main dialog once.
TEST(DialogProgram, ExitMessageEndsTheBoxThatIsUp) {
    struct Case {
        const wchar_t* where;  // the box: before the main dialog, or in one of its handlers
        bool toBox;            // posted to the box (it shares the title), else to the main dialog
    } cases[] = {{L"start", true}, {L"handler", true}, {L"handler", false}};
    const UINT exitMsg = ::RegisterWindowMessageW(L"FxTestAppExit");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.where << (c.toBox ? " to the box" : " to the window"));
        std::wstring title = L"FxExitBox " + std::to_wstring(::GetCurrentProcessId());
        DWORD pid = 0;
        HANDLE process = fxtest::StartApp(L"exitbox " + std::wstring(c.where) + L" \"" + title + L"\"", &pid);
        ASSERT_NE(nullptr, process);
        const std::wstring text = L"Box " + std::wstring(c.where);
        HWND box = nullptr;
        // FindBox only looks. A BoxReader would press OK, and then the exit message would not be
        // what ended the box.
        fxtest::PumpUntil([&] { return (box = fxtest::FindBox(pid, text).hwnd) != nullptr; }, 15000);
        ASSERT_NE(nullptr, box) << "no box";
        HWND target = c.toBox ? box : ::FindWindowW(L"#32770", title.c_str());
        ASSERT_NE(nullptr, target);
        ::PostMessageW(target, exitMsg, 0, 0);
        EXPECT_EQ(61u, RunToEnd(process)) << "61: the main dialog handled the exit message once";
    }
}

// A box that the exit handler itself shows (a question before the end)
// stays for the user when more exit messages come, and its answer counts.
TEST(DialogProgram, ExitHandlersOwnQuestionStays) {
    std::wstring title = L"FxExitQuestion " + std::to_wstring(::GetCurrentProcessId());
    DWORD pid = 0;
    HANDLE process = fxtest::StartApp(L"exitbox question \"" + title + L"\"", &pid);
    ASSERT_NE(nullptr, process);
    HWND main = nullptr;
    fxtest::PumpUntil([&] { return (main = ::FindWindowW(L"#32770", title.c_str())) != nullptr; }, 15000);
    ASSERT_NE(nullptr, main);
    const UINT exitMsg = ::RegisterWindowMessageW(L"FxTestAppExit");
    ::PostMessageW(main, exitMsg, 0, 0);
    HWND box = nullptr;
    // Waits until the exit handler is really showing its question; only then do further exit
    // messages test anything.
    fxtest::PumpUntil([&] { return (box = fxtest::FindBox(pid, L"Box question").hwnd) != nullptr; }, 15000);
    ASSERT_NE(nullptr, box) << "no question";
    ::PostMessageW(box, exitMsg, 0, 0);
    ::PostMessageW(main, exitMsg, 0, 0);
    // Posted after them: once it is handled, so are they.
    ::PostMessageW(main, ::RegisterWindowMessageW(L"FxTestAppPing"), 0, 0);
    // The program shows that it handled the ping by changing its title, which can be seen from
    // outside without touching the question.
    const std::wstring pinged = title + L" pinged";
    EXPECT_TRUE(fxtest::PumpUntil([&] { return ::FindWindowW(L"#32770", pinged.c_str()) != nullptr; }, 15000));
    EXPECT_TRUE(::IsWindow(box) && ::IsWindowVisible(box)) << "the question went";
    ::PostMessageW(box, WM_COMMAND, IDYES, 0);
    // The code depends on the answer, so it also proves that the posted Yes reached the question.
    EXPECT_EQ(71u, RunToEnd(process)) << "71: one exit message handled, and Yes";
}

TEST(DialogProgram, EntryPointRunsLoopAndExitInstance) {
    // The exit codes come from the program itself: 7 after a full run and 3 when its start fails.
    // A start that did not work gives 0xDEAD instead.
    EXPECT_EQ(7u, RunToEnd(fxtest::StartApp(L"run")));
    EXPECT_EQ(3u, RunToEnd(fxtest::StartApp(L"fail")));
}

TEST(DialogProgram, OwnEntryPointWithStringsFontsAndThreads) {
    // 21 is 4 for the string array, 10 for the font and 7 written by the worker thread. Another
    // total shows which part did not work.
    EXPECT_EQ(21u, RunToEnd(fxtest::StartApp(L"", nullptr, L"fx_test_ownmain.exe")));
}

TEST(DialogProgram, DllMessageBoxCarriesTheProgramName) {
    DWORD pid = 0;
    HANDLE process = fxtest::StartApp(L"dllbox \"Hello from the test DLL\"", &pid);
    ASSERT_NE(nullptr, process);
    // Looks for the box by the other program's process id, so a box of the test program itself
    // cannot be taken for it.
    fxtest::BoxReader reader(pid, L"Hello from the test DLL", 15000);
    fxtest::SeenBox seen = reader.Join();
    EXPECT_EQ(L"fx_test_app", seen.caption);
    // The program ends with the box's answer as its exit code, so IDOK shows that the press was
    // received.
    EXPECT_EQ(static_cast<DWORD>(IDOK), RunToEnd(process));
}

}  // namespace
