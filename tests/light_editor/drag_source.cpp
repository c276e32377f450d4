// A drag source for the tests: a small window that starts an OLE drag when
// its left button goes down (a real press), offering data in the light
// editor's private step format (or, with "plain", only text). It writes
// each effect the target answers and the drag's result to a log file.
//
//   light_drag_source.exe LOGFILE [plain]
#include <windows.h>
#include <ole2.h>
#include <shlobj.h>

#include <cstdio>
#include <string>

#include "light_editor/pattern_format.h"

namespace {

// Startup fills these three globals once from the command line and the registered format, and
// after that the window procedure and the COM objects only read them. A left press on the window
// builds a data object and a drop source on the stack and hands both to DoDragDrop, which calls
// back into them until the drag ends. The log gets "ready" once, then for each press "drag", a
// feedback line per change of effect and one result line.
std::wstring g_log;
bool g_plain = false;
CLIPFORMAT g_format = 0;

// Opens and closes the file for each line, so a line can be read as soon as it is written, and the
// sharing flags let another process keep the file open meanwhile. If the file can't be opened, the
// line is dropped.
void Log(const char* line) {
    HANDLE f = CreateFileW(g_log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    DWORD n = 0;
    WriteFile(f, line, static_cast<DWORD>(strlen(line)), &n, nullptr);
    WriteFile(f, "\n", 1, &n, nullptr);
    CloseHandle(f);
}

class Data : public IDataObject {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (riid == IID_IUnknown || riid == IID_IDataObject) {
            *out = static_cast<IDataObject*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&refs_); }
    // Only counts and never deletes: the object lives on the stack of the window procedure.
    ULONG STDMETHODCALLTYPE Release() override { return InterlockedDecrement(&refs_); }
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* fe, STGMEDIUM* medium) override {
        if (QueryGetData(fe) != S_OK) return DV_E_FORMATETC;
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = GlobalAlloc(GMEM_MOVEABLE, 2);
        WORD* cell = static_cast<WORD*>(GlobalLock(medium->hGlobal));
        *cell = 0x0155;
        GlobalUnlock(medium->hGlobal);
        // With no release object set, the receiver owns the memory block and frees it through
        // ReleaseStgMedium.
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    // tymed is a bit mask, so a request that lists several media passes as long as HGLOBAL is
    // among them. Aspect and index are not checked; a null request is refused.
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* fe) override {
        CLIPFORMAT offered = g_plain ? CF_TEXT : g_format;
        return fe && fe->cfFormat == offered && (fe->tymed & TYMED_HGLOBAL) ? S_OK : DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
        if (out) out->ptd = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override {
        if (direction != DATADIR_GET) return E_NOTIMPL;
        // Must name the same format that QueryGetData accepts, or a target would pick one that
        // GetData then refuses.
        FORMATETC fe = {g_plain ? static_cast<CLIPFORMAT>(CF_TEXT) : g_format, nullptr, DVASPECT_CONTENT, -1,
                        TYMED_HGLOBAL};
        return SHCreateStdEnumFmtEtc(1, &fe, out);
    }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

private:
    LONG refs_ = 1;
};

class Source : public IDropSource {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (riid == IID_IUnknown || riid == IID_IDropSource) {
            *out = static_cast<IDropSource*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD keys) override {
        // Escape is tested first, so it cancels even while the button is still down; otherwise
        // letting go of the left button drops.
        if (escape) return DRAGDROP_S_CANCEL;
        return (keys & MK_LBUTTON) ? S_OK : DRAGDROP_S_DROP;
    }
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD effect) override {
        // OLE calls this repeatedly during a drag, so only changes are logged: effects 0, 0, 1, 1
        // give "feedback 0" and "feedback 1".
        if (effect != last_) {
            char line[64];
            sprintf(line, "feedback %lu", static_cast<unsigned long>(effect));
            Log(line);
            last_ = effect;
        }
        return DRAGDROP_S_USEDEFAULTCURSORS;
    }

private:
    // Matches no effect a target answers, so the first one is logged even when it is 0 (none).
    DWORD last_ = 0xFFFFFFFF;
};

LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    switch (m) {
        case WM_LBUTTONDOWN: {
            Data data;
            Source source;
            Log("drag");
            DWORD effect = 0;
            // Blocks in its own message loop until drop or cancel, which is why the stack objects
            // live long enough. A completed copy logs "result 0x00040100 effect 1".
            HRESULT hr = DoDragDrop(&data, &source, DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect);
            char line[80];
            sprintf(line, "result 0x%08lX effect %lu", static_cast<unsigned long>(hr), static_cast<unsigned long>(effect));
            Log(line);
            return 0;
        }
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(w, &ps);
            RECT r;
            GetClientRect(w, &r);
            HBRUSH b = CreateSolidBrush(RGB(0, 128, 0));
            FillRect(dc, &r, b);
            DeleteObject(b);
            EndPaint(w, &ps);
            return 0;
        }
        case WM_CLOSE:
            DestroyWindow(w);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(w, m, wp, lp);
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc < 2) return 2;
    g_log = argv[1];
    g_plain = argc > 2 && wcscmp(argv[2], L"plain") == 0;
    OleInitialize(nullptr);
    // The same name yields the same id in every process of the session. It has to be set before
    // the window can receive a press.
    g_format = static_cast<CLIPFORMAT>(RegisterClipboardFormatW(LIGHT_PATTERN_FORMAT));
    WNDCLASSW wc = {};
    wc.lpfnWndProc = Proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = L"LightDragSource";
    RegisterClassW(&wc);
    // A popup without caption or border is all client area, so a press anywhere on its 120 by 80
    // pixels arrives as WM_LBUTTONDOWN.
    HWND w = CreateWindowExW(WS_EX_TOPMOST, wc.lpszClassName, L"drag source", WS_POPUP | WS_VISIBLE, 20, 20, 120, 80,
                             nullptr, nullptr, instance, nullptr);
    if (!w) return 1;
    Log("ready");
    MSG msg;
    // Stops on WM_QUIT (0) and also on an error (-1).
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    OleUninitialize();
    return 0;
}
