/*
 * Two MFC buttons that draw their own hover, pressed and disabled looks, one from bitmap resources
 * with a caption and an optional mask shape, the other from PNG images. The mouse handlers set
 * m_bHover and m_bPressed and invalidate the button; DrawItem later picks the picture from those
 * flags and the disabled state. A mouse move starts a short timer, and a tick that finds the
 * cursor elsewhere ends the hover. DestroyWindow frees the pictures, so they must be loaded again
 * before the button is reused.
 */
#include "common_ui/skin_buttons.h"

#include "common_ui/helpers.h"
#include "common_ui/png_image.h"

namespace {

const UINT_PTR kHoverTimerId = 1;
const UINT kHoverPeriodMs = 50;

// WindowFromPoint names the window that is visible at the cursor, so a button covered by another
// window counts as left. It also skips disabled windows, which ends the hover of a button disabled
// under the cursor.
bool CursorIsOver(HWND hwnd)
{
    POINT cursor;
    return GetCursorPos(&cursor) && WindowFromPoint(cursor) == hwnd;
}

// Both buttons keep their own pressed look beside the base handling, which
// still captures the mouse and sends the click.
void SetPressedLook(CButton& button, BOOL& pressed, BOOL on)
{
    if (pressed != on) {
        pressed = on;
        button.Invalidate();
    }
}

// A double click acts as a second click.
void ActAsSecondClick(CButton& button, UINT flags, CPoint point)
{
    // Windows sends a double-click message in place of the second button-down. Sending the
    // button-down runs OnLButtonDown in full, so the pressed look and the base class's capture
    // both happen.
    button.SendMessage(WM_LBUTTONDOWN, flags, MAKELPARAM(point.x, point.y));
}

}  // namespace

// ---- CGraphicButton ---------------------------------------------------------

IMPLEMENT_DYNAMIC(CGraphicButton, CButton)

BEGIN_MESSAGE_MAP(CGraphicButton, CButton)
    ON_WM_MOUSEMOVE()
    ON_WM_TIMER()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

CGraphicButton::CGraphicButton() : m_bHover(FALSE), m_bPressed(FALSE), m_nTimer(0), m_bOwnRegion(FALSE) {}

CGraphicButton::~CGraphicButton() = default;

// LoadBitmap needs an empty CBitmap, so this must run before any reload. Deleting an empty one
// does nothing.
void CGraphicButton::ReleaseBitmaps()
{
    m_bmpNormal.DeleteObject();
    m_bmpHover.DeleteObject();
    m_bmpPressed.DeleteObject();
    m_bmpDisabled.DeleteObject();
    m_bmpMask.DeleteObject();
}

// Only the normal picture is required, and an id of 0 skips any other. A failed optional picture
// still lets the rest load, so FALSE can leave a button that draws. A mask needs an existing
// window, because its shape is applied here at once.
BOOL CGraphicButton::SetBitmaps(UINT normal, UINT hover, UINT pressed, UINT disabled, UINT mask)
{
    // The mask goes with the state pictures: a new set never keeps an old one.
    ReleaseBitmaps();
    if (!m_bmpNormal.LoadBitmap(normal))
        return FALSE;
    BOOL ok = TRUE;
    if (hover && !m_bmpHover.LoadBitmap(hover))
        ok = FALSE;
    if (pressed && !m_bmpPressed.LoadBitmap(pressed))
        ok = FALSE;
    if (disabled && !m_bmpDisabled.LoadBitmap(disabled))
        ok = FALSE;
    if (mask) {
        if (!m_bmpMask.LoadBitmap(mask))
            return FALSE;
        HRGN region = BitmapToRegion(m_bmpMask);
        // SetWindowRgn takes over the region only on success; after a failure it is still ours to
        // delete.
        if (!region || !::IsWindow(m_hWnd) || !::SetWindowRgn(m_hWnd, region, TRUE)) {
            if (region)
                ::DeleteObject(region);
            return FALSE;
        }
        m_bOwnRegion = TRUE;  // the window owns the region now
    } else if (m_bOwnRegion && ::IsWindow(m_hWnd)) {
        // The shape of an earlier mask no longer applies.
        ::SetWindowRgn(m_hWnd, nullptr, TRUE);
        m_bOwnRegion = FALSE;
    }
    return ok;
}

void CGraphicButton::SetCaption(LPCWSTR caption)
{
    m_strCaption = caption ? caption : L"";
}

void CGraphicButton::StartHover()
{
    // A running timer means the hover is already on, so further moves cause no repaint. If
    // SetTimer failed, m_nTimer is 0 and the next move tries again.
    if (m_nTimer)
        return;
    m_bHover = TRUE;
    Invalidate(FALSE);
    m_nTimer = static_cast<UINT>(SetTimer(kHoverTimerId, kHoverPeriodMs, nullptr));
}

void CGraphicButton::StopHover()
{
    m_bHover = FALSE;
    Invalidate(FALSE);
    KillTimer(m_nTimer);
    m_nTimer = 0;
}

BOOL CGraphicButton::DestroyWindow()
{
    // The timer belongs to the window, so it is killed while the handle still exists.
    if (m_nTimer) {
        KillTimer(m_nTimer);
        m_nTimer = 0;
    }
    ReleaseBitmaps();
    return CButton::DestroyWindow();
}

void CGraphicButton::DrawItem(LPDRAWITEMSTRUCT dis)
{
    HDC dc = dis->hDC;
    HDC mem = ::CreateCompatibleDC(dc);
    if (!mem)
        return;
    const int oldMode = ::SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColor = ::SetTextColor(dc, RGB(255, 255, 255));

    // Later choices win: disabled over pressed, pressed over hover. A state without its own
    // picture falls back to the one chosen before it.
    HBITMAP picture = m_bmpNormal;
    if (m_bPressed && m_bmpPressed.m_hObject)
        picture = m_bmpPressed;
    else if (m_bHover && m_bmpHover.m_hObject)
        picture = m_bmpHover;
    if ((dis->itemState & ODS_DISABLED) && m_bmpDisabled.m_hObject) {
        picture = m_bmpDisabled;
        ::SetTextColor(dc, RGB(0xA0, 0xA0, 0xA0));
    }

    const RECT& rc = dis->rcItem;
    HGDIOBJ oldBitmap = nullptr;
    BITMAP size = {};
    // The source size comes from the normal picture whichever one is drawn, so all states should
    // share it: with a 100x30 normal picture, only the top left 100x30 of another is used.
    if (picture && m_bmpNormal.GetBitmap(&size)) {
        oldBitmap = ::SelectObject(mem, picture);
        ::StretchBlt(dc, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, mem, 0, 0, size.bmWidth,
                     size.bmHeight, SRCCOPY);
    }
    if (!m_strCaption.IsEmpty()) {
        RECT text = rc;
        if (m_bPressed)
            ::OffsetRect(&text, 1, 1);
        ::DrawTextW(dc, m_strCaption, m_strCaption.GetLength(), &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }

    ::SetTextColor(dc, oldColor);
    ::SetBkMode(dc, oldMode);
    // A bitmap can't be selected into two DCs at once, so it is released here for the next draw.
    if (oldBitmap)
        ::SelectObject(mem, oldBitmap);
    ::DeleteDC(mem);
}

void CGraphicButton::OnMouseMove(UINT flags, CPoint point)
{
    StartHover();
    CButton::OnMouseMove(flags, point);
}

void CGraphicButton::OnTimer(UINT_PTR id)
{
    if (!CursorIsOver(m_hWnd))
        StopHover();
    CButton::OnTimer(id);
}

void CGraphicButton::OnLButtonDown(UINT flags, CPoint point)
{
    SetPressedLook(*this, m_bPressed, TRUE);
    CButton::OnLButtonDown(flags, point);
}

void CGraphicButton::OnLButtonUp(UINT flags, CPoint point)
{
    SetPressedLook(*this, m_bPressed, FALSE);
    CButton::OnLButtonUp(flags, point);
}

void CGraphicButton::OnLButtonDblClk(UINT flags, CPoint point)
{
    ActAsSecondClick(*this, flags, point);
}

// ---- CPngButton -------------------------------------------------------------

IMPLEMENT_DYNAMIC(CPngButton, CButton)

BEGIN_MESSAGE_MAP(CPngButton, CButton)
    ON_WM_MOUSEMOVE()
    ON_WM_TIMER()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

CPngButton::CPngButton()
    : m_pngNormal(nullptr), m_pngHover(nullptr), m_pngPressed(nullptr), m_pngDisabled(nullptr), m_bHover(FALSE),
      m_bPressed(FALSE), m_nTimer(0)
{
}

CPngButton::~CPngButton()
{
    FreeImages();
}

void CPngButton::FreeImages()
{
    // Each slot is nulled after freeing, so the destructor can run after DestroyWindow without
    // freeing an image twice.
    for (PngImage** image : {&m_pngNormal, &m_pngHover, &m_pngPressed, &m_pngDisabled}) {
        FreePngImage(*image);
        *image = nullptr;
    }
}

// A null or empty path means no picture for that state. Without the normal image nothing else is
// tried; a failed optional one gives FALSE but keeps the others.
BOOL CPngButton::LoadImages(LPCWSTR normal, LPCWSTR hover, LPCWSTR pressed, LPCWSTR disabled)
{
    FreeImages();
    m_pngNormal = normal && *normal ? LoadPngImage(normal) : nullptr;
    if (!m_pngNormal)
        return FALSE;
    BOOL ok = TRUE;
    struct Slot {
        LPCWSTR path;
        PngImage** image;
    } slots[] = {{hover, &m_pngHover}, {pressed, &m_pngPressed}, {disabled, &m_pngDisabled}};
    for (const Slot& slot : slots) {
        if (!slot.path || !*slot.path)
            continue;
        *slot.image = LoadPngImage(slot.path);
        if (!*slot.image)
            ok = FALSE;
    }
    return ok;
}

void CPngButton::StartHover()
{
    m_bHover = TRUE;
    Invalidate(FALSE);
    // Setting a timer with the same id replaces it, so each move puts the next cursor check a full
    // 50 ms away.
    m_nTimer = static_cast<UINT>(SetTimer(kHoverTimerId, kHoverPeriodMs, nullptr));
}

void CPngButton::StopHover()
{
    m_bHover = FALSE;
    Invalidate(FALSE);
    KillTimer(m_nTimer);
    m_nTimer = 0;
}

BOOL CPngButton::DestroyWindow()
{
    if (m_nTimer) {
        KillTimer(m_nTimer);
        m_nTimer = 0;
    }
    FreeImages();
    return CButton::DestroyWindow();
}

void CPngButton::DrawItem(LPDRAWITEMSTRUCT dis)
{
    PngImage* image = m_bHover ? m_pngHover : m_pngNormal;
    if (m_bPressed)
        image = m_pngPressed;
    if ((dis->itemState & ODS_DISABLED) && m_pngDisabled)
        image = m_pngDisabled;
    const RECT& rc = dis->rcItem;
    DrawPngImage(dis->hDC, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, image, 0, 0);
}

void CPngButton::OnMouseMove(UINT flags, CPoint point)
{
    // The parent is told once per entry: StartHover sets m_bHover below, so this test must come
    // before it. WM_USER is 0x400, so id 1024 posts a notice and id 1000 does not.
    if (!m_bHover) {
        // The notice's number is the control id; ids below WM_USER would be
        // system messages (0x10 is WM_CLOSE), so those buttons stay silent.
        const int id = GetDlgCtrlID();
        HWND parent = ::GetParent(m_hWnd);
        if (parent && id >= WM_USER)
            ::PostMessageW(parent, static_cast<UINT>(id), flags, MAKELPARAM(point.x, point.y));
    }
    StartHover();
    CButton::OnMouseMove(flags, point);
}

void CPngButton::OnTimer(UINT_PTR id)
{
    if (!CursorIsOver(m_hWnd))
        StopHover();
    CButton::OnTimer(id);
}

void CPngButton::OnLButtonDown(UINT flags, CPoint point)
{
    SetPressedLook(*this, m_bPressed, TRUE);
    CButton::OnLButtonDown(flags, point);
}

void CPngButton::OnLButtonUp(UINT flags, CPoint point)
{
    SetPressedLook(*this, m_bPressed, FALSE);
    CButton::OnLButtonUp(flags, point);
}

void CPngButton::OnLButtonDblClk(UINT flags, CPoint point)
{
    ActAsSecondClick(*this, flags, point);
}
