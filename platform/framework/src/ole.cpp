/*
 * Connects windows to OLE drag and drop and reads data from OLE data objects. Register gives OLE
 * the inner XDropTarget, which turns its calls into the overridable On functions of COleDropTarget
 * and limits their answers to the effects the source allows. The dragged data object is held from
 * DragEnter until DragLeave, Drop or Revoke, because DragOver does not receive it. OLE must be
 * initialized on the thread before Register is called.
 */
#include "fx/ole.h"

namespace {

// Only the effects the source allows, and the scroll bit.
DROPEFFECT Filter(DROPEFFECT effect, DROPEFFECT allowed) {
    // If the source allows copy and move, an answer of link plus scroll leaves just the scroll
    // bit.
    return (effect & allowed & (DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK)) | (effect & DROPEFFECT_SCROLL);
}

// OLE is initialized per thread, so the balance is kept per thread too.
thread_local int g_oleInits = 0;

}  // namespace

BOOL AfxOleInit() {
    HRESULT hr = ::OleInitialize(nullptr);
    // S_FALSE, meaning already initialized, counts as success and also needs a matching
    // OleUninitialize.
    if (FAILED(hr)) return FALSE;
    ++g_oleInits;
    return TRUE;
}

void AfxOleTerm() {
    if (g_oleInits <= 0) return;
    --g_oleInits;
    ::OleUninitialize();
}

// ---- COleDataObject ----------------------------------------------------------------

void COleDataObject::Attach(IDataObject* data, BOOL autoRelease) {
    // Drops the previous object first. No reference is added: with autoRelease the caller's own
    // reference passes to this object, without it the data is borrowed and must outlive the
    // attachment.
    Release();
    m_data = data;
    m_autoRelease = autoRelease;
}

IDataObject* COleDataObject::Detach() {
    IDataObject* data = m_data;
    m_data = nullptr;
    m_autoRelease = FALSE;
    return data;
}

void COleDataObject::Release() {
    if (m_data && m_autoRelease) m_data->Release();
    m_data = nullptr;
    m_autoRelease = FALSE;
}

BOOL COleDataObject::IsDataAvailable(CLIPFORMAT format, const FORMATETC* describe) const {
    if (!m_data) return FALSE;
    FORMATETC fe = {format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    if (describe) fe = *describe;
    // The format argument wins over the one in describe.
    fe.cfFormat = format;
    // QueryGetData can return S_FALSE, which a success test would accept, hence the exact
    // comparison.
    return m_data->QueryGetData(&fe) == S_OK;
}

// Returns a copy that the caller must free with GlobalFree, or null. The source's medium is
// released here, so its own handle could not be handed out.
HGLOBAL COleDataObject::GetGlobalData(CLIPFORMAT format) const {
    if (!m_data) return nullptr;
    FORMATETC fe = {format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium = {};
    if (m_data->GetData(&fe, &medium) != S_OK) return nullptr;
    HGLOBAL copy = nullptr;
    if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) {
        // The size of the block, which can be larger than the data put into it.
        SIZE_T size = ::GlobalSize(medium.hGlobal);
        copy = ::GlobalAlloc(GMEM_MOVEABLE, size);
        void* to = copy ? ::GlobalLock(copy) : nullptr;
        void* from = ::GlobalLock(medium.hGlobal);
        if (to && from) ::CopyMemory(to, from, size);
        if (from) ::GlobalUnlock(medium.hGlobal);
        if (to) ::GlobalUnlock(copy);
    }
    ::ReleaseStgMedium(&medium);
    return copy;
}

// ---- COleDropTarget ------------------------------------------------------------------

// The IDropTarget that OLE holds; its lifetime is the target's.
class COleDropTarget::XDropTarget final : public IDropTarget {
public:
    explicit XDropTarget(COleDropTarget* owner) : owner_(owner) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IDropTarget) {
            *out = static_cast<IDropTarget*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(::InterlockedIncrement(&refs_)); }
    // Reaching zero does not delete the object; COleDropTarget does that in its destructor.
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(::InterlockedDecrement(&refs_)); }

    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keyState, POINTL pt, DWORD* effect) override {
        if (!effect) return E_INVALIDARG;
        CWnd* wnd = owner_->m_pWnd;
        if (!wnd || !data) {
            *effect = DROPEFFECT_NONE;
            return S_OK;
        }
        if (owner_->m_dragData) owner_->m_dragData->Release();
        owner_->m_dragData = data;
        // Keeps the data alive for the later DragOver calls.
        data->AddRef();
        COleDataObject object;
        // FALSE makes the wrapper borrow the data, so its end does not release OLE's reference.
        object.Attach(data, FALSE);
        *effect = Filter(owner_->OnDragEnter(wnd, &object, keyState, ClientPoint(wnd, pt)), *effect);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE DragOver(DWORD keyState, POINTL pt, DWORD* effect) override {
        if (!effect) return E_INVALIDARG;
        CWnd* wnd = owner_->m_pWnd;
        if (!wnd || !owner_->m_dragData) {
            *effect = DROPEFFECT_NONE;
            return S_OK;
        }
        CPoint point = ClientPoint(wnd, pt);
        // Scrolling is asked first; when it answers with the scroll bit, OnDragOver is skipped for
        // this move.
        DROPEFFECT answer = owner_->OnDragScroll(wnd, keyState, point);
        if (!(answer & DROPEFFECT_SCROLL)) {
            COleDataObject object;
            object.Attach(owner_->m_dragData, FALSE);
            answer = owner_->OnDragOver(wnd, &object, keyState, point);
        }
        *effect = Filter(answer, *effect);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE DragLeave() override {
        if (CWnd* wnd = owner_->m_pWnd) owner_->OnDragLeave(wnd);
        ForgetData();
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keyState, POINTL pt, DWORD* effect) override {
        if (!effect) return E_INVALIDARG;
        CWnd* wnd = owner_->m_pWnd;
        // The parameter carries the allowed effects in and the result out, so it is saved before
        // being overwritten.
        DWORD allowed = *effect;
        *effect = DROPEFFECT_NONE;
        if (wnd && data) {
            CPoint point = ClientPoint(wnd, pt);
            COleDataObject object;
            object.Attach(data, FALSE);
            // Asks OnDragOver once more for the effect at the drop point. With copy and move
            // allowed, an answer of copy plus scroll makes chosen plain copy.
            DROPEFFECT chosen = Filter(owner_->OnDragOver(wnd, &object, keyState, point), allowed) & ~DROPEFFECT_SCROLL;
            DROPEFFECT done = owner_->OnDropEx(wnd, &object, chosen, allowed, point);
            // -1 means OnDropEx did not handle the drop. OnDrop is then tried, but not when chosen
            // is none; if it returns TRUE, chosen is reported to the source.
            if (done == static_cast<DROPEFFECT>(-1))
                done = chosen != DROPEFFECT_NONE && owner_->OnDrop(wnd, &object, chosen, point) ? chosen
                                                                                            : DROPEFFECT_NONE;
            *effect = Filter(done, allowed);
        }
        ForgetData();
        return S_OK;
    }

    void ForgetData() {
        if (owner_->m_dragData) owner_->m_dragData->Release();
        owner_->m_dragData = nullptr;
    }

private:
    static CPoint ClientPoint(CWnd* wnd, POINTL pt) {
        // OLE reports screen coordinates, while the On functions expect client coordinates.
        POINT p = {pt.x, pt.y};
        ::ScreenToClient(wnd->m_hWnd, &p);
        return CPoint(p.x, p.y);
    }

    COleDropTarget* owner_;
    volatile LONG refs_ = 0;
};

COleDropTarget::COleDropTarget() : m_xDropTarget(new XDropTarget(this)) {}

COleDropTarget::~COleDropTarget() {
    // Must come before the delete, as OLE holds a pointer to the inner object while the window is
    // registered.
    Revoke();
    m_xDropTarget->ForgetData();
    delete m_xDropTarget;
}

IDropTarget* COleDropTarget::GetInterface() { return m_xDropTarget; }

BOOL COleDropTarget::Register(CWnd* wnd) {
    // One target serves one window at a time; call Revoke before registering another.
    if (!wnd || !wnd->m_hWnd || m_pWnd) return FALSE;
    if (FAILED(::RegisterDragDrop(wnd->m_hWnd, m_xDropTarget))) return FALSE;
    m_pWnd = wnd;
    wnd->m_pDropTarget = this;
    return TRUE;
}

void COleDropTarget::Revoke() {
    if (!m_pWnd) return;
    // Revoking needs a live window handle, so it is skipped once the window is gone; the links
    // between the two objects are still cleared.
    if (m_pWnd->m_hWnd) ::RevokeDragDrop(m_pWnd->m_hWnd);
    if (m_pWnd->m_pDropTarget == this) m_pWnd->m_pDropTarget = nullptr;
    m_pWnd = nullptr;
    m_xDropTarget->ForgetData();
}

// The defaults refuse any drop; a derived class must override OnDragOver as well as OnDrop to
// accept one.
DROPEFFECT COleDropTarget::OnDragEnter(CWnd*, COleDataObject*, DWORD, CPoint) { return DROPEFFECT_NONE; }
DROPEFFECT COleDropTarget::OnDragOver(CWnd*, COleDataObject*, DWORD, CPoint) { return DROPEFFECT_NONE; }
void COleDropTarget::OnDragLeave(CWnd*) {}
BOOL COleDropTarget::OnDrop(CWnd*, COleDataObject*, DROPEFFECT, CPoint) { return FALSE; }
DROPEFFECT COleDropTarget::OnDropEx(CWnd*, COleDataObject*, DROPEFFECT, DROPEFFECT, CPoint) {
    return static_cast<DROPEFFECT>(-1);
}
DROPEFFECT COleDropTarget::OnDragScroll(CWnd*, DWORD, CPoint) { return DROPEFFECT_NONE; }
