// OLE drop targets: registration for the life of the window, and the
// adapter between IDropTarget and the virtual handlers (coordinates, the
// effects a source allows, scrolling, dropping), played through the
// interface the way OLE calls it during a drag.
#include <gtest/gtest.h>

#include <fx/fx.h>
#include <fx/ole.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Offers one clipboard format in global memory.
class OneFormatData : public IDataObject {
public:
    explicit OneFormatData(CLIPFORMAT format) : format_(format) {}
    // Answers for IUnknown and IDataObject with a reference that the caller must release; for
    // other interfaces it nulls the result, as COM requires.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (riid == IID_IUnknown || riid == IID_IDataObject) {
            *out = static_cast<IDataObject*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    // Reaching zero deletes nothing, because the tests keep these objects on the stack.
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* fe, STGMEDIUM* medium) override {
        if (QueryGetData(fe) != S_OK) return DV_E_FORMATETC;
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = GlobalAlloc(GMEM_MOVEABLE, 4);
        // Four bytes are the three letters and the closing zero, so the receiver can read the
        // block as a C string.
        std::memcpy(GlobalLock(medium->hGlobal), "LED", 4);
        GlobalUnlock(medium->hGlobal);
        // With no releasing object named, the block belongs to the receiver, which frees it.
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* fe) override {
        // tymed is a set of bits, so a caller that accepts several media still matches when global
        // memory is among them.
        return fe->cfFormat == format_ && (fe->tymed & TYMED_HGLOBAL) ? S_OK : DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
        out->ptd = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }
    // Starts at 1 for the test's own hold; a test that reads 1 again after a drop knows that the
    // target kept no reference.
    ULONG refs = 1;

private:
    CLIPFORMAT format_;
};

// A target that takes its format: copy, or move with Shift; scrolls near
// the top edge; records what it was given.
class RecordingTarget : public COleDropTarget {
public:
    CLIPFORMAT format = 0;
    std::vector<std::string> calls;
    CPoint lastPoint;
    BOOL dropAnswer = TRUE;

    // Forwards to OnDragOver, so one DragEnter leaves two entries in calls: "enter" and "over".
    DROPEFFECT OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD keys, CPoint point) override {
        calls.push_back("enter");
        return OnDragOver(wnd, data, keys, point);
    }
    // Answers with what the target would like, without regard to what the source allows. With
    // Shift and a source that allows only copy it still says move, and the adapter has to turn
    // that into no effect.
    DROPEFFECT OnDragOver(CWnd*, COleDataObject* data, DWORD keys, CPoint point) override {
        calls.push_back("over");
        lastPoint = point;
        if (!data->IsDataAvailable(format)) return DROPEFFECT_NONE;
        return (keys & MK_SHIFT) ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
    }
    // Scrolls in the top five client rows. The screen point (130, 52) over a window whose top is
    // at 50 gives y = 2, so it scrolls; y = 40 does not, and OnDragOver decides.
    DROPEFFECT OnDragScroll(CWnd*, DWORD, CPoint point) override {
        return point.y < 5 ? DROPEFFECT_SCROLL | DROPEFFECT_COPY : DROPEFFECT_NONE;
    }
    void OnDragLeave(CWnd*) override { calls.push_back("leave"); }
    BOOL OnDrop(CWnd*, COleDataObject* data, DROPEFFECT effect, CPoint) override {
        calls.push_back("drop " + std::to_string(effect));
        // GetGlobalData hands over a block that this handler owns: it is unlocked after reading
        // and then freed.
        HGLOBAL copy = data->GetGlobalData(format);
        if (copy) {
            calls.push_back(static_cast<const char*>(GlobalLock(copy)));
            GlobalUnlock(copy);
            GlobalFree(copy);
        }
        return dropAnswer;
    }
};

// Gives each test OLE and a borderless window at (100, 50), so client points are screen points
// less (100, 50). OLE must be up before a target registers, and TearDown destroys the window
// before OLE is shut down. A test may destroy the window itself, hence the check of m_hWnd.
class OleTest : public testing::Test {
protected:
    CWnd window;
    void SetUp() override {
        ASSERT_TRUE(AfxOleInit());
        ASSERT_TRUE(window.CreateEx(0, AfxRegisterWndClass(0), L"target", WS_POPUP, 100, 50, 200, 100, nullptr,
                                    nullptr));
    }
    void TearDown() override {
        if (window.m_hWnd) window.DestroyWindow();
        AfxOleTerm();
    }
};

TEST_F(OleTest, RegistrationLastsAsLongAsTheWindow) {
    COleDropTarget target, other;
    ASSERT_TRUE(target.Register(&window));
    EXPECT_EQ(&window, target.GetTargetWindow());
    // Asking OLE directly shows that the registration is held by the system and not just noted in
    // the target object.
    EXPECT_EQ(DRAGDROP_E_ALREADYREGISTERED, RegisterDragDrop(window.m_hWnd, other.GetInterface()));
    EXPECT_FALSE(other.Register(&window));
    target.Revoke();
    EXPECT_EQ(nullptr, target.GetTargetWindow());
    ASSERT_TRUE(other.Register(&window));

    // Destroying the window revokes: the target may register anew elsewhere.
    window.DestroyWindow();
    EXPECT_EQ(nullptr, other.GetTargetWindow());
    CWnd second;
    ASSERT_TRUE(second.CreateEx(0, AfxRegisterWndClass(0), L"second", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    EXPECT_TRUE(other.Register(&second));
    second.DestroyWindow();
}

// A target without overrides refuses the drag at enter, over and drop, while the calls themselves
// still succeed with S_OK.
TEST_F(OleTest, DefaultTargetTakesNothing) {
    COleDropTarget target;
    ASSERT_TRUE(target.Register(&window));
    OneFormatData data(CF_TEXT);
    IDropTarget* drop = target.GetInterface();
    POINTL pt = {150, 80};
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    ASSERT_EQ(S_OK, drop->DragEnter(&data, 0, pt, &effect));
    EXPECT_EQ(DROPEFFECT_NONE, effect);
    // The effect goes in as what the source allows and comes out as the answer, so it is set anew
    // before the next call; otherwise the NONE just written would be the input.
    effect = DROPEFFECT_COPY;
    ASSERT_EQ(S_OK, drop->DragOver(0, pt, &effect));
    EXPECT_EQ(DROPEFFECT_NONE, effect);
    effect = DROPEFFECT_COPY;
    ASSERT_EQ(S_OK, drop->Drop(&data, 0, pt, &effect));
    EXPECT_EQ(DROPEFFECT_NONE, effect);
    EXPECT_EQ(1u, data.refs) << "the data object is let go after the drop";
}

TEST_F(OleTest, HandlersSeeClientPointsAndTheAllowedEffects) {
    RecordingTarget target;
    target.format = static_cast<CLIPFORMAT>(RegisterClipboardFormatW(L"fx test format"));
    ASSERT_TRUE(target.Register(&window));
    OneFormatData mine(target.format), other(CF_TEXT);
    IDropTarget* drop = target.GetInterface();

    const struct {
        const char* name;
        IDataObject* data;
        DWORD keys;
        POINTL screen;
        DWORD allowed;
        DWORD effect;
    } cases[] = {
        {"copy", &mine, 0, {130, 90}, DROPEFFECT_COPY | DROPEFFECT_MOVE, DROPEFFECT_COPY},
        {"move with shift", &mine, MK_SHIFT, {130, 90}, DROPEFFECT_COPY | DROPEFFECT_MOVE, DROPEFFECT_MOVE},
        {"move not allowed", &mine, MK_SHIFT, {130, 90}, DROPEFFECT_COPY, DROPEFFECT_NONE},
        {"other format", &other, 0, {130, 90}, DROPEFFECT_COPY | DROPEFFECT_MOVE, DROPEFFECT_NONE},
        {"scrolling at the top", &mine, 0, {130, 52}, DROPEFFECT_COPY, DROPEFFECT_SCROLL | DROPEFFECT_COPY},
    };
    // DragEnter uses the same point in every case, and only DragOver takes the case's point. The
    // last case scrolls at y = 2, yet lastPoint stays (30, 40) from the enter: OnDragOver is not
    // asked while scrolling.
    for (const auto& c : cases) {
        DWORD effect = c.allowed;
        ASSERT_EQ(S_OK, drop->DragEnter(c.data, c.keys, {130, 90}, &effect)) << c.name;
        effect = c.allowed;
        ASSERT_EQ(S_OK, drop->DragOver(c.keys, c.screen, &effect)) << c.name;
        EXPECT_EQ(c.effect, effect) << c.name;
        ASSERT_EQ(S_OK, drop->DragLeave()) << c.name;
    }
    EXPECT_EQ(CPoint(30, 40), target.lastPoint) << "window at (100, 50)";
    EXPECT_EQ("leave", target.calls.back());

    // A drop takes the effect the handlers give, through OnDrop.
    target.calls.clear();
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    ASSERT_EQ(S_OK, drop->DragEnter(&mine, 0, {130, 90}, &effect));
    effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    ASSERT_EQ(S_OK, drop->Drop(&mine, MK_SHIFT, {130, 90}, &effect));
    EXPECT_EQ(DROPEFFECT_MOVE, effect);
    // Two entries come from DragEnter ("enter", "over") and three from Drop ("over", "drop 2",
    // "LED"). Drop asks OnDragOver again with its own keys, so Shift pressed late turns the copy
    // into a move, whose value is 2.
    ASSERT_EQ(5u, target.calls.size());
    EXPECT_EQ("drop 2", target.calls[3]);
    EXPECT_EQ("LED", target.calls[4]) << "the data in global memory";
    target.dropAnswer = FALSE;
    effect = DROPEFFECT_COPY;
    // This drop comes without a DragEnter before it, so the data object has to be taken from the
    // Drop call itself.
    ASSERT_EQ(S_OK, drop->Drop(&mine, 0, {130, 90}, &effect));
    EXPECT_EQ(DROPEFFECT_NONE, effect) << "a refused drop";
    EXPECT_EQ(1u, mine.refs);
}

}  // namespace
