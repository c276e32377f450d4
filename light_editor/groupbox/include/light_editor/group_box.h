// C3DGroupBox: a page or frame inside a skinned tool window. It paints the
// part of the window's skin that lies under it, so that it looks transparent,
// draws two rounded frames over it, and passes its children's commands on to
// its own parent, so that controls inside (nested) boxes still reach the
// dialog.
//
// The skin belongs to the tool window that holds the box: the window
// publishes its three frame bitmaps with SetFrameSkin (head 532 x 113 drawn
// from y 0, body strip 532 x 1 stretched from y 113, tail 532 x 91 from
// y 508), and every box inside it paints from them.
#pragma once

#include "fx/fx.h"

struct FrameSkin {
    HBITMAP head = nullptr;
    HBITMAP body = nullptr;
    HBITMAP tail = nullptr;
};

// The skin of a tool window, kept as properties of that window; the window
// keeps the bitmaps and removes the skin before it deletes them.
void SetFrameSkin(HWND window, const FrameSkin& skin);
FrameSkin GetFrameSkin(HWND window);
void RemoveFrameSkin(HWND window);

class C3DGroupBox : public CStatic {
    DECLARE_DYNAMIC(C3DGroupBox)
public:
    // The frame layout the boxes assume.
    static constexpr int kSkinWidth = 532;
    static constexpr int kHeadRows = 113;
    static constexpr int kBodyTop = 113;
    static constexpr int kBodyRows = 395;
    static constexpr int kTailTop = 508;
    static constexpr int kTailRows = 91;
    static constexpr COLORREF kOuterFrame = 0xB4B4B4;
    static constexpr COLORREF kInnerFrame = 0x6B524A;

    C3DGroupBox();
    ~C3DGroupBox() override;

    BOOL DestroyWindow() override;
    void DrawItem(LPDRAWITEMSTRUCT dis) override;
    // Paints the skin under the box and the two frames into dc (box client
    // coordinates). Nothing is drawn when a context, bitmap or selection
    // cannot be made.
    virtual void DrawBackground(CDC* dc);
    virtual BOOL CreateBox(const RECT& rect, CWnd* parent, UINT id);

    // The notification codes of the children's commands that go on to the
    // parent: clicks, a combo box's selection change and the end of its
    // drop-down list's selection.
    static bool ForwardsCommand(UINT code);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()
};
