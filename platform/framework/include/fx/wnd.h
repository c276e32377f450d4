// CWnd: a C++ object bound to a window handle, and the message maps that bind
// window messages to its handler methods.
//
// Binding: Create/CreateEx (the object is bound before the window's first
// message, so WM_NCCREATE, WM_CREATE and a WM_MEASUREITEM sent during creation
// reach it), SubclassWindow/SubclassDlgItem (an existing window, e.g. a dialog
// item), Attach (no message routing). The handle map (FromHandlePermanent) is
// shared by all threads of the module; FromHandle gives a temporary object for
// a window that has none.
//
// Routing of one message: WindowProc -> OnWndMsg:
//   1. notifications of a child control (WM_COMMAND, WM_NOTIFY, WM_DRAWITEM,
//      WM_MEASUREITEM, WM_COMPAREITEM, WM_DELETEITEM, WM_CTLCOLOR*, WM_HSCROLL,
//      WM_VSCROLL, WM_CHARTOITEM, WM_VKEYTOITEM) go first to the child's own
//      object (OnChildNotify); owner-drawn controls draw themselves there;
//   2. the message map of the class, then of each base class;
//   3. otherwise DefWindowProc (the window's original procedure).
// Override WindowProc to see messages ahead of the map.
#pragma once
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include "fx/gdi.h"
#include "fx/geometry.h"
#include "fx/object.h"
#include "fx/string.h"

class CWnd;
class CScrollBar;
class CDataExchange;
class COleDropTarget;

#define afx_msg

// winuser.h's GetNextWindow macro would hide CWnd::GetNextWindow.
#ifdef GetNextWindow
#undef GetNextWindow
#endif

// The message number that ON_WM_CTLCOLOR stands for (all WM_CTLCOLOR* messages).
#ifndef WM_CTLCOLOR
#define WM_CTLCOLOR 0x0019
#endif

// Reflected notifications in message maps (ON_CONTROL_REFLECT, ...).
#define WM_REFLECT_BASE 0xBC00

// CWnd::RunModalLoop flags.
#define MLF_NOIDLEMSG 0x0001
#define MLF_NOKICKIDLE 0x0002
#define MLF_SHOWONIDLE 0x0004

namespace fx {

// How a message is cracked into handler arguments.
enum class Sig : unsigned char {
    End,
    v_v,          // void ()
    b_v,          // BOOL ()
    v_u,          // void (UINT id)               command ranges
    l_w_l,        // LRESULT (WPARAM, LPARAM)      ON_MESSAGE, ON_REGISTERED_MESSAGE
    v_timer,      // void (UINT_PTR)
    v_u_pt,       // void (UINT, CPoint)
    b_u_s_pt,     // BOOL (UINT, short, CPoint)
    b_dc,         // BOOL (CDC*)
    l_pt,         // LRESULT (CPoint)
    hbr_dc_w_u,   // HBRUSH (CDC*, CWnd*, UINT)
    hbr_dc_u,     // HBRUSH (CDC*, UINT)          reflected WM_CTLCOLOR
    u_u_l,        // UINT (UINT, LPARAM)
    hcur_v,       // HCURSOR ()
    i_cs,         // int (LPCREATESTRUCT)
    b_cs,         // BOOL (LPCREATESTRUCT)
    v_u_i_i,      // void (UINT, int, int)
    v_i_i,        // void (int, int)
    v_u_u_sb,     // void (UINT, UINT, CScrollBar*)
    v_u_u,        // void (UINT, UINT)            reflected scrolling
    v_u_u_u,      // void (UINT, UINT, UINT)      keys
    v_b_u,        // void (BOOL, UINT)
    b_w_u_u,      // BOOL (CWnd*, UINT, UINT)
    i_w_u_u,      // int (CWnd*, UINT, UINT)
    v_u_l,        // void (UINT, LPARAM)
    v_u_w_b,      // void (UINT, CWnd*, BOOL)
    v_w,          // void (CWnd*)
    v_i_dis,      // void (int, LPDRAWITEMSTRUCT)
    v_i_mis,      // void (int, LPMEASUREITEMSTRUCT)
    b_w_cds,      // BOOL (CWnd*, COPYDATASTRUCT*)
    v_wp,         // void (WINDOWPOS*)
    v_mmi,        // void (MINMAXINFO*)
    v_b,          // void (BOOL)
    b_b,          // BOOL (BOOL)
    v_b_dw,       // void (BOOL, DWORD)
    v_hdrop,      // void (HDROP)
    u_v,          // UINT ()
    v_w_pt,       // void (CWnd*, CPoint)
    v_nm_l,       // void (NMHDR*, LRESULT*)      ON_NOTIFY, ON_NOTIFY_REFLECT
    b_nm_l,       // BOOL (NMHDR*, LRESULT*)      ON_NOTIFY_REFLECT_EX
    v_u_nm_l,     // void (UINT, NMHDR*, LRESULT*) ON_NOTIFY_RANGE
    v_u_sz,       // void (UINT, LPCWSTR)
    b_u_dwp,      // BOOL (UINT, DWORD_PTR)
};

using PMSG = void (CWnd::*)();

struct MsgMapEntry {
    UINT message;              // WM_..., or WM_REFLECT_BASE + WM_... for reflected entries
    UINT code;                 // notification code (WM_COMMAND, WM_NOTIFY)
    UINT id;                   // first control id
    UINT lastId;               // last control id
    const UINT* registered;    // ON_REGISTERED_MESSAGE: the variable holding the number
    Sig sig;
    PMSG pfn;
};

struct MsgMap {
    const MsgMap* (*pfnGetBaseMap)();
    const MsgMapEntry* entries;
};

}  // namespace fx

// ---- message map macros ----------------------------------------------------
// In the class:   DECLARE_MESSAGE_MAP()
// In the .cpp:    BEGIN_MESSAGE_MAP(CMyDlg, CDialog)
//                     ON_WM_PAINT()
//                     ON_BN_CLICKED(IDC_GO, &CMyDlg::OnGo)
//                 END_MESSAGE_MAP()
// The handler's type is checked by the compiler against the signature the
// entry cracks the message into.

#define DECLARE_MESSAGE_MAP()                       \
protected:                                          \
    static const fx::MsgMap* GetThisMessageMap();   \
    const fx::MsgMap* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                      \
    const fx::MsgMap* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const fx::MsgMap* theClass::GetThisMessageMap() {                               \
        [[maybe_unused]] typedef theClass ThisClass;                                \
        typedef baseClass TheBaseClass;                                             \
        static const fx::MsgMapEntry entries[] = {
#define END_MESSAGE_MAP()                                                            \
            {0, 0, 0, 0, nullptr, fx::Sig::End, nullptr}                             \
        };                                                                           \
        static const fx::MsgMap map = {&TheBaseClass::GetThisMessageMap, entries};   \
        return &map;                                                                 \
    }

// The handler is converted to the signature the entry needs (a compile error
// when it has another), then stored in the common form; the dispatcher casts
// it back to that same signature before the call.
namespace fx {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wcast-function-type"
template <typename F>
inline PMSG StoreHandler(F fn) {
    return reinterpret_cast<PMSG>(fn);
}
#pragma GCC diagnostic pop
}  // namespace fx
#define FX_FN(type, fn) fx::StoreHandler(static_cast<type>(fn))
#define FX_ENTRY(msg, sig, type, fn) {msg, 0, 0, 0, nullptr, fx::Sig::sig, FX_FN(type, fn)},

// Any message, and registered messages (a variable holding the number).
#define ON_MESSAGE(message, memberFxn) \
    FX_ENTRY(message, l_w_l, LRESULT (CWnd::*)(WPARAM, LPARAM), memberFxn)
#define ON_REGISTERED_MESSAGE(nMessageVariable, memberFxn)                       \
    {0xC000, 0, 0, 0, &(nMessageVariable), fx::Sig::l_w_l,                       \
     FX_FN(LRESULT (CWnd::*)(WPARAM, LPARAM), memberFxn)},

// Commands and control notifications by id.
#define ON_COMMAND(id, memberFxn) \
    {WM_COMMAND, 0, (UINT)(id), (UINT)(id), nullptr, fx::Sig::v_v, FX_FN(void (CWnd::*)(), memberFxn)},
#define ON_COMMAND_RANGE(id, idLast, memberFxn) \
    {WM_COMMAND, 0, (UINT)(id), (UINT)(idLast), nullptr, fx::Sig::v_u, FX_FN(void (CWnd::*)(UINT), memberFxn)},
#define ON_CONTROL(wNotifyCode, id, memberFxn)                                          \
    {WM_COMMAND, (UINT)(wNotifyCode), (UINT)(id), (UINT)(id), nullptr, fx::Sig::v_v,    \
     FX_FN(void (CWnd::*)(), memberFxn)},
#define ON_CONTROL_RANGE(wNotifyCode, id, idLast, memberFxn)                              \
    {WM_COMMAND, (UINT)(wNotifyCode), (UINT)(id), (UINT)(idLast), nullptr, fx::Sig::v_u,  \
     FX_FN(void (CWnd::*)(UINT), memberFxn)},
#define ON_NOTIFY(wNotifyCode, id, memberFxn)                                            \
    {WM_NOTIFY, (UINT)(wNotifyCode), (UINT)(id), (UINT)(id), nullptr, fx::Sig::v_nm_l,   \
     FX_FN(void (CWnd::*)(NMHDR*, LRESULT*), memberFxn)},
#define ON_NOTIFY_RANGE(wNotifyCode, id, idLast, memberFxn)                                  \
    {WM_NOTIFY, (UINT)(wNotifyCode), (UINT)(id), (UINT)(idLast), nullptr, fx::Sig::v_u_nm_l, \
     FX_FN(void (CWnd::*)(UINT, NMHDR*, LRESULT*), memberFxn)},

#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_BN_DOUBLECLICKED(id, memberFxn) ON_CONTROL(BN_DOUBLECLICKED, id, memberFxn)
#define ON_BN_SETFOCUS(id, memberFxn) ON_CONTROL(BN_SETFOCUS, id, memberFxn)
#define ON_BN_KILLFOCUS(id, memberFxn) ON_CONTROL(BN_KILLFOCUS, id, memberFxn)
#define ON_STN_CLICKED(id, memberFxn) ON_CONTROL(STN_CLICKED, id, memberFxn)
#define ON_STN_DBLCLK(id, memberFxn) ON_CONTROL(STN_DBLCLK, id, memberFxn)
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(LBN_SELCHANGE, id, memberFxn)
#define ON_LBN_DBLCLK(id, memberFxn) ON_CONTROL(LBN_DBLCLK, id, memberFxn)
#define ON_LBN_SELCANCEL(id, memberFxn) ON_CONTROL(LBN_SELCANCEL, id, memberFxn)
#define ON_LBN_SETFOCUS(id, memberFxn) ON_CONTROL(LBN_SETFOCUS, id, memberFxn)
#define ON_LBN_KILLFOCUS(id, memberFxn) ON_CONTROL(LBN_KILLFOCUS, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_CBN_DBLCLK(id, memberFxn) ON_CONTROL(CBN_DBLCLK, id, memberFxn)
#define ON_CBN_DROPDOWN(id, memberFxn) ON_CONTROL(CBN_DROPDOWN, id, memberFxn)
#define ON_CBN_CLOSEUP(id, memberFxn) ON_CONTROL(CBN_CLOSEUP, id, memberFxn)
#define ON_CBN_EDITCHANGE(id, memberFxn) ON_CONTROL(CBN_EDITCHANGE, id, memberFxn)
#define ON_CBN_SELENDOK(id, memberFxn) ON_CONTROL(CBN_SELENDOK, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_EN_UPDATE(id, memberFxn) ON_CONTROL(EN_UPDATE, id, memberFxn)
#define ON_EN_SETFOCUS(id, memberFxn) ON_CONTROL(EN_SETFOCUS, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(EN_KILLFOCUS, id, memberFxn)

// Reflected notifications: in the control's own map.
#define ON_CONTROL_REFLECT(wNotifyCode, memberFxn)                                         \
    {WM_REFLECT_BASE + WM_COMMAND, (UINT)(wNotifyCode), 0, 0, nullptr, fx::Sig::v_v,       \
     FX_FN(void (CWnd::*)(), memberFxn)},
// _EX: the handler answers TRUE when the parent should not see the notification.
#define ON_CONTROL_REFLECT_EX(wNotifyCode, memberFxn)                                      \
    {WM_REFLECT_BASE + WM_COMMAND, (UINT)(wNotifyCode), 0, 0, nullptr, fx::Sig::b_v,       \
     FX_FN(BOOL (CWnd::*)(), memberFxn)},
#define ON_NOTIFY_REFLECT(wNotifyCode, memberFxn)                                          \
    {WM_REFLECT_BASE + WM_NOTIFY, (UINT)(wNotifyCode), 0, 0, nullptr, fx::Sig::v_nm_l,     \
     FX_FN(void (CWnd::*)(NMHDR*, LRESULT*), memberFxn)},
#define ON_NOTIFY_REFLECT_EX(wNotifyCode, memberFxn)                                       \
    {WM_REFLECT_BASE + WM_NOTIFY, (UINT)(wNotifyCode), 0, 0, nullptr, fx::Sig::b_nm_l,     \
     FX_FN(BOOL (CWnd::*)(NMHDR*, LRESULT*), memberFxn)},
// HBRUSH CtlColor(CDC*, UINT nCtlColor): a null brush leaves the message to the parent.
#define ON_WM_CTLCOLOR_REFLECT() \
    FX_ENTRY(WM_REFLECT_BASE + WM_CTLCOLOR, hbr_dc_u, HBRUSH (CWnd::*)(CDC*, UINT), &ThisClass::CtlColor)
#define ON_WM_HSCROLL_REFLECT() \
    FX_ENTRY(WM_REFLECT_BASE + WM_HSCROLL, v_u_u, void (CWnd::*)(UINT, UINT), &ThisClass::HScroll)
#define ON_WM_VSCROLL_REFLECT() \
    FX_ENTRY(WM_REFLECT_BASE + WM_VSCROLL, v_u_u, void (CWnd::*)(UINT, UINT), &ThisClass::VScroll)

// Window messages with cracked handlers of the usual names.
#define ON_WM_CREATE() FX_ENTRY(WM_CREATE, i_cs, int (CWnd::*)(LPCREATESTRUCT), &ThisClass::OnCreate)
#define ON_WM_NCCREATE() FX_ENTRY(WM_NCCREATE, b_cs, BOOL (CWnd::*)(LPCREATESTRUCT), &ThisClass::OnNcCreate)
#define ON_WM_DESTROY() FX_ENTRY(WM_DESTROY, v_v, void (CWnd::*)(), &ThisClass::OnDestroy)
#define ON_WM_NCDESTROY() FX_ENTRY(WM_NCDESTROY, v_v, void (CWnd::*)(), &ThisClass::OnNcDestroy)
#define ON_WM_CLOSE() FX_ENTRY(WM_CLOSE, v_v, void (CWnd::*)(), &ThisClass::OnClose)
#define ON_WM_PAINT() FX_ENTRY(WM_PAINT, v_v, void (CWnd::*)(), &ThisClass::OnPaint)
#define ON_WM_NCPAINT() FX_ENTRY(WM_NCPAINT, v_v, void (CWnd::*)(), &ThisClass::OnNcPaint)
#define ON_WM_ERASEBKGND() FX_ENTRY(WM_ERASEBKGND, b_dc, BOOL (CWnd::*)(CDC*), &ThisClass::OnEraseBkgnd)
#define ON_WM_TIMER() FX_ENTRY(WM_TIMER, v_timer, void (CWnd::*)(UINT_PTR), &ThisClass::OnTimer)
#define ON_WM_SIZE() FX_ENTRY(WM_SIZE, v_u_i_i, void (CWnd::*)(UINT, int, int), &ThisClass::OnSize)
#define ON_WM_MOVE() FX_ENTRY(WM_MOVE, v_i_i, void (CWnd::*)(int, int), &ThisClass::OnMove)
#define ON_WM_MOUSEMOVE() FX_ENTRY(WM_MOUSEMOVE, v_u_pt, void (CWnd::*)(UINT, CPoint), &ThisClass::OnMouseMove)
#define ON_WM_LBUTTONDOWN() \
    FX_ENTRY(WM_LBUTTONDOWN, v_u_pt, void (CWnd::*)(UINT, CPoint), &ThisClass::OnLButtonDown)
#define ON_WM_LBUTTONUP() FX_ENTRY(WM_LBUTTONUP, v_u_pt, void (CWnd::*)(UINT, CPoint), &ThisClass::OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() \
    FX_ENTRY(WM_LBUTTONDBLCLK, v_u_pt, void (CWnd::*)(UINT, CPoint), &ThisClass::OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() \
    FX_ENTRY(WM_RBUTTONDOWN, v_u_pt, void (CWnd::*)(UINT, CPoint), &ThisClass::OnRButtonDown)
#define ON_WM_RBUTTONUP() FX_ENTRY(WM_RBUTTONUP, v_u_pt, void (CWnd::*)(UINT, CPoint), &ThisClass::OnRButtonUp)
#define ON_WM_RBUTTONDBLCLK() \
    FX_ENTRY(WM_RBUTTONDBLCLK, v_u_pt, void (CWnd::*)(UINT, CPoint), &ThisClass::OnRButtonDblClk)
#define ON_WM_MBUTTONDOWN() \
    FX_ENTRY(WM_MBUTTONDOWN, v_u_pt, void (CWnd::*)(UINT, CPoint), &ThisClass::OnMButtonDown)
#define ON_WM_MBUTTONUP() FX_ENTRY(WM_MBUTTONUP, v_u_pt, void (CWnd::*)(UINT, CPoint), &ThisClass::OnMButtonUp)
#define ON_WM_MOUSEHOVER() \
    FX_ENTRY(WM_MOUSEHOVER, v_u_pt, void (CWnd::*)(UINT, CPoint), &ThisClass::OnMouseHover)
#define ON_WM_MOUSELEAVE() FX_ENTRY(WM_MOUSELEAVE, v_v, void (CWnd::*)(), &ThisClass::OnMouseLeave)
#define ON_WM_MOUSEWHEEL() \
    FX_ENTRY(WM_MOUSEWHEEL, b_u_s_pt, BOOL (CWnd::*)(UINT, short, CPoint), &ThisClass::OnMouseWheel)
#define ON_WM_NCLBUTTONDOWN() \
    FX_ENTRY(WM_NCLBUTTONDOWN, v_u_pt, void (CWnd::*)(UINT, CPoint), &ThisClass::OnNcLButtonDown)
#define ON_WM_NCLBUTTONDBLCLK() \
    FX_ENTRY(WM_NCLBUTTONDBLCLK, v_u_pt, void (CWnd::*)(UINT, CPoint), &ThisClass::OnNcLButtonDblClk)
#define ON_WM_NCHITTEST() FX_ENTRY(WM_NCHITTEST, l_pt, LRESULT (CWnd::*)(CPoint), &ThisClass::OnNcHitTest)
#define ON_WM_SETCURSOR() \
    FX_ENTRY(WM_SETCURSOR, b_w_u_u, BOOL (CWnd::*)(CWnd*, UINT, UINT), &ThisClass::OnSetCursor)
#define ON_WM_MOUSEACTIVATE() \
    FX_ENTRY(WM_MOUSEACTIVATE, i_w_u_u, int (CWnd::*)(CWnd*, UINT, UINT), &ThisClass::OnMouseActivate)
#define ON_WM_CTLCOLOR() \
    FX_ENTRY(WM_CTLCOLOR, hbr_dc_w_u, HBRUSH (CWnd::*)(CDC*, CWnd*, UINT), &ThisClass::OnCtlColor)
#define ON_WM_HSCROLL() \
    FX_ENTRY(WM_HSCROLL, v_u_u_sb, void (CWnd::*)(UINT, UINT, CScrollBar*), &ThisClass::OnHScroll)
#define ON_WM_VSCROLL() \
    FX_ENTRY(WM_VSCROLL, v_u_u_sb, void (CWnd::*)(UINT, UINT, CScrollBar*), &ThisClass::OnVScroll)
#define ON_WM_KEYDOWN() FX_ENTRY(WM_KEYDOWN, v_u_u_u, void (CWnd::*)(UINT, UINT, UINT), &ThisClass::OnKeyDown)
#define ON_WM_KEYUP() FX_ENTRY(WM_KEYUP, v_u_u_u, void (CWnd::*)(UINT, UINT, UINT), &ThisClass::OnKeyUp)
#define ON_WM_CHAR() FX_ENTRY(WM_CHAR, v_u_u_u, void (CWnd::*)(UINT, UINT, UINT), &ThisClass::OnChar)
#define ON_WM_SYSKEYDOWN() \
    FX_ENTRY(WM_SYSKEYDOWN, v_u_u_u, void (CWnd::*)(UINT, UINT, UINT), &ThisClass::OnSysKeyDown)
#define ON_WM_SYSKEYUP() FX_ENTRY(WM_SYSKEYUP, v_u_u_u, void (CWnd::*)(UINT, UINT, UINT), &ThisClass::OnSysKeyUp)
#define ON_WM_SYSCHAR() FX_ENTRY(WM_SYSCHAR, v_u_u_u, void (CWnd::*)(UINT, UINT, UINT), &ThisClass::OnSysChar)
#define ON_WM_SHOWWINDOW() FX_ENTRY(WM_SHOWWINDOW, v_b_u, void (CWnd::*)(BOOL, UINT), &ThisClass::OnShowWindow)
#define ON_WM_SYSCOMMAND() FX_ENTRY(WM_SYSCOMMAND, v_u_l, void (CWnd::*)(UINT, LPARAM), &ThisClass::OnSysCommand)
#define ON_WM_ACTIVATE() FX_ENTRY(WM_ACTIVATE, v_u_w_b, void (CWnd::*)(UINT, CWnd*, BOOL), &ThisClass::OnActivate)
#define ON_WM_ACTIVATEAPP() FX_ENTRY(WM_ACTIVATEAPP, v_b_dw, void (CWnd::*)(BOOL, DWORD), &ThisClass::OnActivateApp)
#define ON_WM_NCACTIVATE() FX_ENTRY(WM_NCACTIVATE, b_b, BOOL (CWnd::*)(BOOL), &ThisClass::OnNcActivate)
#define ON_WM_SETFOCUS() FX_ENTRY(WM_SETFOCUS, v_w, void (CWnd::*)(CWnd*), &ThisClass::OnSetFocus)
#define ON_WM_KILLFOCUS() FX_ENTRY(WM_KILLFOCUS, v_w, void (CWnd::*)(CWnd*), &ThisClass::OnKillFocus)
#define ON_WM_CAPTURECHANGED() FX_ENTRY(WM_CAPTURECHANGED, v_w, void (CWnd::*)(CWnd*), &ThisClass::OnCaptureChanged)
#define ON_WM_ENABLE() FX_ENTRY(WM_ENABLE, v_b, void (CWnd::*)(BOOL), &ThisClass::OnEnable)
#define ON_WM_DRAWITEM() FX_ENTRY(WM_DRAWITEM, v_i_dis, void (CWnd::*)(int, LPDRAWITEMSTRUCT), &ThisClass::OnDrawItem)
#define ON_WM_MEASUREITEM() \
    FX_ENTRY(WM_MEASUREITEM, v_i_mis, void (CWnd::*)(int, LPMEASUREITEMSTRUCT), &ThisClass::OnMeasureItem)
#define ON_WM_COPYDATA() \
    FX_ENTRY(WM_COPYDATA, b_w_cds, BOOL (CWnd::*)(CWnd*, COPYDATASTRUCT*), &ThisClass::OnCopyData)
#define ON_WM_WINDOWPOSCHANGING() \
    FX_ENTRY(WM_WINDOWPOSCHANGING, v_wp, void (CWnd::*)(WINDOWPOS*), &ThisClass::OnWindowPosChanging)
#define ON_WM_WINDOWPOSCHANGED() \
    FX_ENTRY(WM_WINDOWPOSCHANGED, v_wp, void (CWnd::*)(WINDOWPOS*), &ThisClass::OnWindowPosChanged)
#define ON_WM_GETMINMAXINFO() \
    FX_ENTRY(WM_GETMINMAXINFO, v_mmi, void (CWnd::*)(MINMAXINFO*), &ThisClass::OnGetMinMaxInfo)
#define ON_WM_QUERYDRAGICON() FX_ENTRY(WM_QUERYDRAGICON, hcur_v, HCURSOR (CWnd::*)(), &ThisClass::OnQueryDragIcon)
#define ON_WM_POWERBROADCAST() \
    FX_ENTRY(WM_POWERBROADCAST, u_u_l, UINT (CWnd::*)(UINT, LPARAM), &ThisClass::OnPowerBroadcast)
#define ON_WM_QUERYENDSESSION() FX_ENTRY(WM_QUERYENDSESSION, b_v, BOOL (CWnd::*)(), &ThisClass::OnQueryEndSession)
#define ON_WM_ENDSESSION() FX_ENTRY(WM_ENDSESSION, v_b, void (CWnd::*)(BOOL), &ThisClass::OnEndSession)
#define ON_WM_DROPFILES() FX_ENTRY(WM_DROPFILES, v_hdrop, void (CWnd::*)(HDROP), &ThisClass::OnDropFiles)
#define ON_WM_GETDLGCODE() FX_ENTRY(WM_GETDLGCODE, u_v, UINT (CWnd::*)(), &ThisClass::OnGetDlgCode)
#define ON_WM_CONTEXTMENU() FX_ENTRY(WM_CONTEXTMENU, v_w_pt, void (CWnd::*)(CWnd*, CPoint), &ThisClass::OnContextMenu)
#define ON_WM_CANCELMODE() FX_ENTRY(WM_CANCELMODE, v_v, void (CWnd::*)(), &ThisClass::OnCancelMode)
#define ON_WM_SYSCOLORCHANGE() FX_ENTRY(WM_SYSCOLORCHANGE, v_v, void (CWnd::*)(), &ThisClass::OnSysColorChange)
#define ON_WM_SETTINGCHANGE() \
    FX_ENTRY(WM_SETTINGCHANGE, v_u_sz, void (CWnd::*)(UINT, LPCWSTR), &ThisClass::OnSettingChange)
#define ON_WM_DEVICECHANGE() \
    FX_ENTRY(WM_DEVICECHANGE, b_u_dwp, BOOL (CWnd::*)(UINT, DWORD_PTR), &ThisClass::OnDeviceChange)

// ---- CWnd ------------------------------------------------------------------

class CWnd : public CObject {
    DECLARE_DYNAMIC(CWnd)
public:
    HWND m_hWnd = nullptr;

    CWnd() = default;
    explicit CWnd(HWND hWnd);  // a non-owning view of hWnd (no message routing)
    ~CWnd() override;           // destroys a window still bound to the object
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // Message map query (virtual, as the Parts count it).
protected:
    static const fx::MsgMap* GetThisMessageMap();
    virtual const fx::MsgMap* GetMessageMap() const;

public:
    // Special insert-after values for SetWindowPos.
    static const CWnd wndTop;
    static const CWnd wndBottom;
    static const CWnd wndTopMost;
    static const CWnd wndNoTopMost;

    // Handle map.
    operator HWND() const { return m_hWnd; }
    HWND GetSafeHwnd() const;  // null for a null object pointer too
    static CWnd* FromHandle(HWND hWnd);           // permanent object, else a temporary one
    static CWnd* FromHandlePermanent(HWND hWnd);  // the bound object or null
    BOOL Attach(HWND hWnd);                       // binds without routing messages
    HWND Detach();
    BOOL SubclassWindow(HWND hWnd);               // binds and routes messages to this object
    BOOL SubclassDlgItem(UINT id, CWnd* parent);
    HWND UnsubclassWindow();

    // Creation. A null class name means the library's default class
    // (double clicks, arrow cursor, no background brush).
    virtual BOOL Create(LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                        UINT id, LPVOID param = nullptr);
    virtual BOOL CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                          int width, int height, HWND parent, HMENU idOrMenu, LPVOID param = nullptr);
    BOOL CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect,
                  CWnd* parent, UINT id, LPVOID param = nullptr);
    virtual BOOL DestroyWindow();

    // Overridables.
    virtual BOOL PreCreateWindow(CREATESTRUCTW& cs);
    virtual void PreSubclassWindow();
    virtual void PostNcDestroy();
    virtual BOOL PreTranslateMessage(MSG* msg);
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    // A command by control id and notification code, looked up in this
    // object's message map; OnCommand routes through it, so an override can
    // offer the command to other objects first.
    virtual BOOL OnCmdMsg(UINT id, UINT code);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
    // A notification of this control, sent to its parent; TRUE when handled here.
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual CScrollBar* GetScrollBarCtrl(int bar) const;
    virtual void DoDataExchange(CDataExchange* dx);
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

    // The message being handled (of this thread) and its default processing.
    static const MSG* GetCurrentMessage();
    LRESULT Default();
    // Sends the message being handled to the child control's object.
    static BOOL ReflectLastMsg(HWND child, LRESULT* result = nullptr);
    BOOL SendChildNotifyLastMsg(LRESULT* result = nullptr);

    // Modal loop (DoModal, and dialog programs that run their main dialog).
    // Ends on EndModalLoop, when the window is destroyed, or on WM_QUIT (which
    // is posted again for the outer loop; the result is then -1).
    virtual int RunModalLoop(DWORD flags = 0);
    virtual BOOL ContinueModal();
    virtual void EndModalLoop(int result);

    // Styles and text.
    DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongPtrW(m_hWnd, GWL_STYLE)); }
    DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE)); }
    // flags: extra SetWindowPos flags (e.g. SWP_FRAMECHANGED); 0 changes only the style bits.
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
    BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0);
    static BOOL ModifyStyle(HWND hWnd, DWORD remove, DWORD add, UINT flags);
    static BOOL ModifyStyleEx(HWND hWnd, DWORD remove, DWORD add, UINT flags);
    void SetWindowText(LPCWSTR text) { ::SetWindowTextW(m_hWnd, text); }
    int GetWindowText(LPWSTR buffer, int size) const { return ::GetWindowTextW(m_hWnd, buffer, size); }
    void GetWindowText(CString& text) const;
    int GetWindowTextLength() const { return ::GetWindowTextLengthW(m_hWnd); }
    void SetFont(CFont* font, BOOL redraw = TRUE);
    CFont* GetFont() const;
    HICON SetIcon(HICON icon, BOOL big);
    HICON GetIcon(BOOL big) const;

    // Dialog items.
    CWnd* GetDlgItem(int id) const;
    int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
    int SetDlgCtrlID(int id) { return static_cast<int>(::SetWindowLongPtrW(m_hWnd, GWLP_ID, id)); }
    void SetDlgItemText(int id, LPCWSTR text) { ::SetDlgItemTextW(m_hWnd, id, text); }
    int GetDlgItemText(int id, LPWSTR buffer, int size) const { return ::GetDlgItemTextW(m_hWnd, id, buffer, size); }
    int GetDlgItemText(int id, CString& text) const;
    void SetDlgItemInt(int id, UINT value, BOOL isSigned = TRUE) { ::SetDlgItemInt(m_hWnd, id, value, isSigned); }
    UINT GetDlgItemInt(int id, BOOL* translated = nullptr, BOOL isSigned = TRUE) const {
        return ::GetDlgItemInt(m_hWnd, id, translated, isSigned);
    }
    void CheckDlgButton(int id, UINT check) { ::CheckDlgButton(m_hWnd, id, check); }
    UINT IsDlgButtonChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id); }
    void CheckRadioButton(int first, int last, int check) { ::CheckRadioButton(m_hWnd, first, last, check); }
    LRESULT SendDlgItemMessage(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return ::SendDlgItemMessageW(m_hWnd, id, message, wParam, lParam);
    }
    CWnd* GetDescendantWindow(int id, BOOL onlyPermanent = FALSE) const;
    CWnd* GetNextDlgTabItem(CWnd* control, BOOL previous = FALSE) const;
    CWnd* GetNextDlgGroupItem(CWnd* control, BOOL previous = FALSE) const;

    // Relations.
    CWnd* GetParent() const;
    CWnd* SetParent(CWnd* newParent);
    CWnd* GetOwner() const;
    void SetOwner(CWnd* owner);
    CWnd* GetTopLevelParent() const;
    CWnd* GetWindow(UINT cmd) const;
    CWnd* GetNextWindow(UINT flag = GW_HWNDNEXT) const { return GetWindow(flag); }
    CWnd* GetTopWindow() const { return GetWindow(GW_CHILD); }
    CWnd* GetLastActivePopup() const;
    BOOL IsChild(const CWnd* wnd) const { return ::IsChild(m_hWnd, wnd->GetSafeHwnd()); }
    CWnd* ChildWindowFromPoint(POINT pt) const;
    static CWnd* FindWindow(LPCWSTR className, LPCWSTR windowName);
    static CWnd* FindWindowEx(HWND parent, HWND after, LPCWSTR className, LPCWSTR windowName);
    static CWnd* WindowFromPoint(POINT pt);
    static CWnd* GetActiveWindow();
    static CWnd* GetForegroundWindow();
    static CWnd* GetFocus();
    static CWnd* GetCapture();
    static CWnd* GetDesktopWindow();
    void SendMessageToDescendants(UINT message, WPARAM wParam = 0, LPARAM lParam = 0, BOOL deep = TRUE);

    // State and position.
    BOOL ShowWindow(int cmd) { return ::ShowWindow(m_hWnd, cmd); }
    BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
    BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
    BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
    BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
    BOOL IsZoomed() const { return ::IsZoomed(m_hWnd); }
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE) {
        ::MoveWindow(m_hWnd, x, y, width, height, repaint);
    }
    void MoveWindow(LPCRECT rect, BOOL repaint = TRUE) {
        ::MoveWindow(m_hWnd, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint);
    }
    BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags) {
        return ::SetWindowPos(m_hWnd, insertAfter ? insertAfter->m_hWnd : nullptr, x, y, cx, cy, flags);
    }
    void GetClientRect(LPRECT rect) const { ::GetClientRect(m_hWnd, rect); }
    void GetWindowRect(LPRECT rect) const { ::GetWindowRect(m_hWnd, rect); }
    void ClientToScreen(LPPOINT pt) const { ::ClientToScreen(m_hWnd, pt); }
    void ClientToScreen(LPRECT rect) const;
    void ScreenToClient(LPPOINT pt) const { ::ScreenToClient(m_hWnd, pt); }
    void ScreenToClient(LPRECT rect) const;
    void MapWindowPoints(CWnd* to, LPPOINT pts, UINT count) const {
        ::MapWindowPoints(m_hWnd, to->GetSafeHwnd(), pts, count);
    }
    void MapWindowPoints(CWnd* to, LPRECT rect) const {
        ::MapWindowPoints(m_hWnd, to->GetSafeHwnd(), reinterpret_cast<LPPOINT>(rect), 2);
    }
    void CenterWindow(CWnd* alternateOwner = nullptr);
    BOOL AnimateWindow(DWORD time, DWORD flags) { return ::AnimateWindow(m_hWnd, time, flags); }
    BOOL BringWindowToTop() { return ::BringWindowToTop(m_hWnd); }
    BOOL SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
    CWnd* SetActiveWindow() { return FromHandle(::SetActiveWindow(m_hWnd)); }
    CWnd* SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
    CWnd* SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
    BOOL FlashWindow(BOOL invert) { return ::FlashWindow(m_hWnd, invert); }
    void DragAcceptFiles(BOOL accept = TRUE) { ::DragAcceptFiles(m_hWnd, accept); }

    // Painting.
    void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }
    void InvalidateRect(LPCRECT rect, BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, rect, erase); }
    void InvalidateRgn(CRgn* rgn, BOOL erase = TRUE) {
        ::InvalidateRgn(m_hWnd, rgn ? static_cast<HRGN>(*rgn) : nullptr, erase);
    }
    void ValidateRect(LPCRECT rect) { ::ValidateRect(m_hWnd, rect); }
    void UpdateWindow() { ::UpdateWindow(m_hWnd); }
    BOOL RedrawWindow(LPCRECT rect = nullptr, CRgn* rgn = nullptr,
                      UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE) {
        return ::RedrawWindow(m_hWnd, rect, rgn ? static_cast<HRGN>(*rgn) : nullptr, flags);
    }
    BOOL GetUpdateRect(LPRECT rect, BOOL erase = FALSE) { return ::GetUpdateRect(m_hWnd, rect, erase); }
    void SetRedraw(BOOL redraw = TRUE) { ::SendMessageW(m_hWnd, WM_SETREDRAW, redraw, 0); }
    // The window owns the region afterwards (Detach a CRgn passed this way).
    int SetWindowRgn(HRGN rgn, BOOL redraw) { return ::SetWindowRgn(m_hWnd, rgn, redraw); }
    int GetWindowRgn(HRGN rgn) const { return ::GetWindowRgn(m_hWnd, rgn); }
    CDC* GetDC();  // a temporary CDC; give it back with ReleaseDC
    CDC* GetWindowDC();
    int ReleaseDC(CDC* dc);
    CDC* BeginPaint(LPPAINTSTRUCT ps);
    void EndPaint(LPPAINTSTRUCT ps) { ::EndPaint(m_hWnd, ps); }
    void ScrollWindow(int dx, int dy, LPCRECT rect = nullptr, LPCRECT clip = nullptr) {
        ::ScrollWindow(m_hWnd, dx, dy, rect, clip);
    }

    // Timers: handled by OnTimer(UINT_PTR).
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc = nullptr) {
        return ::SetTimer(m_hWnd, id, elapse, proc);
    }
    BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }

    // Messages.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return ::SendMessageW(m_hWnd, message, wParam, lParam);
    }
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return ::PostMessageW(m_hWnd, message, wParam, lParam);
    }
    BOOL SendNotifyMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
        return ::SendNotifyMessageW(m_hWnd, message, wParam, lParam);
    }
    // Caption null: the program's name (as AfxMessageBox).
    int MessageBox(LPCWSTR text, LPCWSTR caption = nullptr, UINT type = MB_OK);
    BOOL IsDialogMessage(LPMSG msg) { return ::IsDialogMessageW(m_hWnd, msg); }

    // Scroll bars of the window itself.
    int GetScrollPos(int bar) const { return ::GetScrollPos(m_hWnd, bar); }
    int SetScrollPos(int bar, int pos, BOOL redraw = TRUE) { return ::SetScrollPos(m_hWnd, bar, pos, redraw); }
    void GetScrollRange(int bar, LPINT minPos, LPINT maxPos) const { ::GetScrollRange(m_hWnd, bar, minPos, maxPos); }
    void SetScrollRange(int bar, int minPos, int maxPos, BOOL redraw = TRUE) {
        ::SetScrollRange(m_hWnd, bar, minPos, maxPos, redraw);
    }
    void ShowScrollBar(UINT bar, BOOL show = TRUE) { ::ShowScrollBar(m_hWnd, static_cast<int>(bar), show); }
    BOOL EnableScrollBar(int bar, UINT arrows = ESB_ENABLE_BOTH) { return ::EnableScrollBar(m_hWnd, bar, arrows); }
    BOOL SetScrollInfo(int bar, LPSCROLLINFO info, BOOL redraw = TRUE) {
        return ::SetScrollInfo(m_hWnd, bar, info, redraw);
    }
    BOOL GetScrollInfo(int bar, LPSCROLLINFO info, UINT mask = SIF_ALL) const;
    int GetScrollLimit(int bar) const;

    // ---- handlers: the default of each is the window's default processing ----
protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg BOOL OnNcCreate(LPCREATESTRUCT cs);
    afx_msg void OnDestroy();
    afx_msg void OnNcDestroy();
    afx_msg void OnClose();
    afx_msg void OnPaint();
    afx_msg void OnNcPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnMove(int x, int y);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
    afx_msg void OnRButtonDown(UINT flags, CPoint point);
    afx_msg void OnRButtonUp(UINT flags, CPoint point);
    afx_msg void OnRButtonDblClk(UINT flags, CPoint point);
    afx_msg void OnMButtonDown(UINT flags, CPoint point);
    afx_msg void OnMButtonUp(UINT flags, CPoint point);
    afx_msg void OnMouseHover(UINT flags, CPoint point);
    afx_msg void OnMouseLeave();
    afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
    afx_msg void OnNcLButtonDown(UINT hitTest, CPoint point);
    afx_msg void OnNcLButtonDblClk(UINT hitTest, CPoint point);
    afx_msg LRESULT OnNcHitTest(CPoint point);
    afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    afx_msg int OnMouseActivate(CWnd* topParent, UINT hitTest, UINT message);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* scrollBar);
    afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* scrollBar);
    afx_msg void OnKeyDown(UINT ch, UINT repeat, UINT flags);
    afx_msg void OnKeyUp(UINT ch, UINT repeat, UINT flags);
    afx_msg void OnChar(UINT ch, UINT repeat, UINT flags);
    afx_msg void OnSysKeyDown(UINT ch, UINT repeat, UINT flags);
    afx_msg void OnSysKeyUp(UINT ch, UINT repeat, UINT flags);
    afx_msg void OnSysChar(UINT ch, UINT repeat, UINT flags);
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnSysCommand(UINT id, LPARAM lParam);
    afx_msg void OnActivate(UINT state, CWnd* other, BOOL minimized);
    afx_msg void OnActivateApp(BOOL active, DWORD threadId);
    afx_msg BOOL OnNcActivate(BOOL active);
    afx_msg void OnSetFocus(CWnd* oldWnd);
    afx_msg void OnKillFocus(CWnd* newWnd);
    afx_msg void OnCaptureChanged(CWnd* wnd);
    afx_msg void OnEnable(BOOL enable);
    // The parent's handlers for child notifications not handled by the child.
    afx_msg void OnDrawItem(int id, LPDRAWITEMSTRUCT dis);
    afx_msg void OnMeasureItem(int id, LPMEASUREITEMSTRUCT mis);
    afx_msg BOOL OnCopyData(CWnd* wnd, COPYDATASTRUCT* data);
    afx_msg void OnWindowPosChanging(WINDOWPOS* pos);
    afx_msg void OnWindowPosChanged(WINDOWPOS* pos);
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* info);
    afx_msg HCURSOR OnQueryDragIcon();
    afx_msg UINT OnPowerBroadcast(UINT event, LPARAM data);
    afx_msg BOOL OnQueryEndSession();
    afx_msg void OnEndSession(BOOL ending);
    afx_msg void OnDropFiles(HDROP drop);
    afx_msg UINT OnGetDlgCode();
    afx_msg void OnContextMenu(CWnd* wnd, CPoint point);
    afx_msg void OnCancelMode();
    afx_msg void OnSysColorChange();
    afx_msg void OnSettingChange(UINT flags, LPCWSTR section);
    afx_msg BOOL OnDeviceChange(UINT event, DWORD_PTR data);

    // Reflected handlers (the control's side); CtlColor answers null by default.
    afx_msg HBRUSH CtlColor(CDC* dc, UINT ctlColor);
    afx_msg void HScroll(UINT code, UINT pos);
    afx_msg void VScroll(UINT code, UINT pos);

    // Looks up and calls a handler of the map chain; TRUE when one was found.
    BOOL DispatchMapMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    BOOL CallHandler(const fx::MsgMapEntry& entry, UINT message, WPARAM wParam, LPARAM lParam,
                     LRESULT* result);
    // The default owner-draw operations of the control classes set this to
    // tell the parent that the control did not handle the notification.
    BOOL m_bReflectNotHandled = FALSE;

public:
    // Internal state of the binding (used by the library).
    WNDPROC m_pfnSuper = nullptr;  // the window's procedure before subclassing
    UINT m_nFlags = 0;
    int m_nModalResult = -1;
    enum : UINT { WF_MODALLOOP = 0x1, WF_CONTINUEMODAL = 0x2, WF_TEMPORARY = 0x4 };
    COleDropTarget* m_pDropTarget = nullptr;  // revoked when the window goes (fx/ole.h)
};

// The library's window procedure: routes a window's messages to its object.
// Usable as lpfnWndProc of a registered class; windows of that class created
// through CWnd::Create/CreateEx are bound to their object.
LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
