// OLE drag and drop targets.
//
//   AfxOleInit();                       // once per UI thread, before Register
//   class CMyList : public CListBox, public COleDropTarget {
//       DROPEFFECT OnDragOver(CWnd*, COleDataObject* data, DWORD keys, CPoint point) override;
//   };
//   list.Create(...); list.Register(&list);   // RegisterDragDrop on the window
//
// A registered target is revoked when its window is destroyed (or by
// Revoke). Points reach the handlers in the window's client coordinates.
// By default every handler gives DROPEFFECT_NONE and no drop takes place.
#pragma once
#include <windows.h>
#include <ole2.h>

#include "fx/wnd.h"

typedef DWORD DROPEFFECT;

// Initialises OLE on the calling thread (FALSE when it cannot); AfxOleTerm
// undoes a successful AfxOleInit.
BOOL AfxOleInit();
void AfxOleTerm();

// A data object offered by a drag source, for the duration of one call.
class COleDataObject {
public:
    COleDataObject() = default;
    ~COleDataObject() { Release(); }
    COleDataObject(const COleDataObject&) = delete;
    COleDataObject& operator=(const COleDataObject&) = delete;

    // autoRelease: the object releases the interface when it lets it go.
    void Attach(IDataObject* data, BOOL autoRelease = TRUE);
    IDataObject* Detach();
    void Release();
    IDataObject* GetIDataObject() const { return m_data; }

    // TRUE when the source offers the format (in global memory unless the
    // caller describes the medium).
    BOOL IsDataAvailable(CLIPFORMAT format, const FORMATETC* describe = nullptr) const;
    // A copy of the data in global memory (the caller frees it), or null.
    HGLOBAL GetGlobalData(CLIPFORMAT format) const;

private:
    IDataObject* m_data = nullptr;
    BOOL m_autoRelease = FALSE;
};

class COleDropTarget {
public:
    COleDropTarget();
    virtual ~COleDropTarget();
    COleDropTarget(const COleDropTarget&) = delete;
    COleDropTarget& operator=(const COleDropTarget&) = delete;

    // RegisterDragDrop on the window; FALSE when OLE refuses (not
    // initialised, already registered).
    BOOL Register(CWnd* wnd);
    virtual void Revoke();
    CWnd* GetTargetWindow() const { return m_pWnd; }

    virtual DROPEFFECT OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point);
    virtual DROPEFFECT OnDragOver(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point);
    virtual void OnDragLeave(CWnd* wnd);
    virtual BOOL OnDrop(CWnd* wnd, COleDataObject* data, DROPEFFECT effect, CPoint point);
    // (DROPEFFECT)-1: let OnDrop decide.
    virtual DROPEFFECT OnDropEx(CWnd* wnd, COleDataObject* data, DROPEFFECT effect, DROPEFFECT allowed,
                                CPoint point);
    // A scroll effect (DROPEFFECT_SCROLL set) answers the drag in place of OnDragOver.
    virtual DROPEFFECT OnDragScroll(CWnd* wnd, DWORD keyState, CPoint point);

    // The interface OLE calls (for tests that play the drag source's part).
    IDropTarget* GetInterface();

private:
    class XDropTarget;
    XDropTarget* m_xDropTarget;
    CWnd* m_pWnd = nullptr;
    IDataObject* m_dragData = nullptr;  // the data of the drag now over the window
    friend class XDropTarget;
};
