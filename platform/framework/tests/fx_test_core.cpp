// Strings, geometry, run-time classes, threads and GDI objects.
#include <gtest/gtest.h>

#include "fx_test_res.h"
#include "fx_test_util.h"

namespace {

// ---- CString -------------------------------------------------------------------

struct FormatCase {
    const wchar_t* expected;
    CString actual;
};

TEST(CString, FormatFindMidTable) {
    // Each call starts from an empty string and returns a copy, so a row can't inherit text from
    // the row before it.
    auto fmt = [](auto... args) {
        CString s;
        s.Format(args...);
        return s;
    };
    CString version(L"2.0.1.0");
    // All strings are built here, before the first check runs. The Fahrenheit value goes through
    // integer arithmetic: -10 * 9 / 5 + 32 is -18 + 32, so 14. The last number needs 64 bits,
    // hence the cast before the shift.
    const FormatCase cases[] = {
        {L"Version: 2.0.1.0", fmt(L"Version: %s", version)},             // CString argument
        {L"12.700 V", fmt(L"%0.3f V", 12.7f)},                           // float promoted
        {L"1.190", fmt(L"%0.3f", 1.19)},
        {L"25\u00B0C", fmt(L"%d%cC", 25, static_cast<wchar_t>(0xB0))},  // degree sign
        {L"-10\u00B0C 14\u00B0F", fmt(L"%d%cC %d%cF", -10, 0xB0, -10 * 9 / 5 + 32, 0xB0)},
        {L"50 %", fmt(L"%d %%", 50)},
        {L"Completed : 99%", fmt(L"Completed : %d%%", 99)},
        {L"(Address: 0x0040ABCD)", fmt(L"(Address: 0x%08X)", 0x40ABCDu)},
        {L"HaldenPanelThreadJob3", fmt(L"HaldenPanelThreadJob%d", 3)},
        {L"narrow and wide", fmt(L"%S and %s", "narrow", L"wide")},
        {L"  7|x   ", fmt(L"%3d|%-4s", 7, L"x")},
        {L"1099511627776", fmt(L"%I64d", static_cast<long long>(1) << 40)},
        {L"", fmt(L"")},
    };
    for (const auto& c : cases) EXPECT_STREQ(c.expected, c.actual.GetString());

    struct FindCase {
        const wchar_t* text;
        const wchar_t* sub;
        int start;
        int expected;
    };
    // Find returns a zero-based index, or -1 for no match. Starting at 2 in "abcabc" skips the
    // match at 1 and gives 4. An empty search text matches at the start, while a start at or past
    // the end finds no "a".
    const FindCase finds[] = {
        {L"C:\\x\\kchhwm.exe -c", L"\\kchhwm.exe", 0, 4}, {L"abcabc", L"bc", 0, 1}, {L"abcabc", L"bc", 2, 4},
        {L"abcabc", L"zz", 0, -1},  {L"abc", L"", 0, 0},      {L"abc", L"a", 3, -1},
        {L"abc", L"a", 9, -1},      {L"", L"a", 0, -1},
    };
    for (const auto& f : finds) EXPECT_EQ(f.expected, CString(f.text).Find(f.sub, f.start)) << f.text << " / " << f.sub;
    EXPECT_EQ(3, CString(L"a.b.c").Find(L'.', 2));
    EXPECT_EQ(3, CString(L"a.b.c").ReverseFind(L'.'));

    struct MidCase {
        const wchar_t* text;
        int first;
        int count;
        const wchar_t* expected;
    };
    // Out-of-range arguments are clamped. The text has 12 characters, so a count of 100 from index
    // 6 yields the 6 that remain, a first of 20 yields an empty string, and a first of -3 counts
    // as 0.
    const MidCase mids[] = {
        {L"HaldenPanel2", 0, 6, L"Halden"}, {L"HaldenPanel2", 6, 5, L"Panel"}, {L"HaldenPanel2", 6, 100, L"Panel2"},
        {L"HaldenPanel2", 20, 3, L""},      {L"HaldenPanel2", -3, 2, L"Ha"},   {L"abc", 1, 0, L""},
    };
    for (const auto& m : mids)
        EXPECT_STREQ(m.expected, CString(m.text).Mid(m.first, m.count).GetString()) << m.text << " " << m.first;
    EXPECT_STREQ(L"Panel2", CString(L"HaldenPanel2").Mid(6).GetString());
    EXPECT_STREQ(L"Hal", CString(L"HaldenPanel2").Left(3).GetString());
    EXPECT_STREQ(L"el2", CString(L"HaldenPanel2").Right(3).GetString());
    EXPECT_STREQ(L"", CString(L"abc").Left(-1).GetString());
    EXPECT_STREQ(L"abc", CString(L"abc").Right(10).GetString());
}

// One string is carried from step to step, so each expectation depends on the edits before it.
TEST(CString, EditingAndComparison) {
    CString s(L"  Mixed Case \t");
    s.Trim();
    EXPECT_STREQ(L"Mixed Case", s.GetString());
    s.MakeUpper();
    EXPECT_STREQ(L"MIXED CASE", s.GetString());
    s.MakeLower();
    EXPECT_TRUE(s == L"mixed case");
    EXPECT_EQ(0, s.CompareNoCase(L"MIXED CASE"));
    EXPECT_LT(CString(L"a"), CString(L"b"));
    CString t = L"x" + s + L'!';
    EXPECT_STREQ(L"xmixed case!", t.GetString());
    // Replace returns the number of replacements and respects case; the rest of the text stays in
    // lower case.
    EXPECT_EQ(1, t.Replace(L"case", L"CASE"));
    EXPECT_STREQ(L"xmixed CASE!", t.GetString());
    CString path(L"\"C:\\Tools\\KCHOC\\Overclocking.exe\" -c3f07b62");
    // Only the leading quote is removed. The one after ".exe" doesn't matter, because Left cuts at
    // the last backslash: index 14, plus 1 to keep the backslash itself.
    path.TrimLeft(L'"');
    EXPECT_STREQ(L"C:\\Tools\\KCHOC\\", path.Left(path.ReverseFind(L'\\') + 1).GetString());

    CString buffer;
    // GetBuffer gives room to write directly. ReleaseBuffer without an argument then takes the
    // length from the terminating null, which wcscpy has written.
    LPWSTR p = buffer.GetBuffer(MAX_PATH);
    wcscpy(p, L"filled");
    buffer.ReleaseBuffer();
    EXPECT_EQ(6, buffer.GetLength());
    // The pointer is fetched again because the one from before ReleaseBuffer may no longer be
    // used. The old text is still there, so the write makes "fiXled", and the explicit length 3
    // cuts it to "fiX".
    p = buffer.GetBuffer(3);
    p[2] = L'X';
    buffer.ReleaseBuffer(3);
    EXPECT_STREQ(L"fiX", buffer.GetString());

    CString fromResource;
    ASSERT_TRUE(fromResource.LoadString(IDS_SECOND));
    EXPECT_STREQ(L"second string", fromResource.GetString());
    CString format;
    format.LoadString(IDS_HELLO);
    CString hello;
    hello.Format(format, CString(L"world"));
    EXPECT_STREQ(L"Hello world", hello.GetString());

    CStringArray rows;
    rows.Add(L"one");
    rows.Add(L"two");
    // The rows are now one, between, two. Removing index 0 moves the others down, so the upper
    // bound is 1 and holds "two".
    rows.InsertAt(1, L"between");
    EXPECT_EQ(3, rows.GetSize());
    EXPECT_STREQ(L"between", rows[1].GetString());
    rows.RemoveAt(0);
    EXPECT_STREQ(L"two", rows.GetAt(rows.GetUpperBound()).GetString());
}

// ---- geometry and run-time classes ------------------------------------------------

TEST(Geometry, RectPointSize) {
    CRect r(50, 115, 330, 620);
    EXPECT_EQ(280, r.Width());
    EXPECT_EQ(505, r.Height());
    // The left and top edges belong to the rectangle, the right and bottom edges don't.
    EXPECT_TRUE(r.PtInRect(CPoint(50, 115)));
    EXPECT_FALSE(r.PtInRect(CPoint(330, 620)));
    r.OffsetRect(10, -15);
    EXPECT_EQ(CRect(60, 100, 340, 605), r);
    // Only the top edge moves, from 100 to 130. The last check of this test relies on it: (60,
    // 130) minus (56, 125) is (4, 5).
    r.DeflateRect(0, 30, 0, 0);
    EXPECT_EQ(130, r.top);
    CRect both = CRect(0, 0, 10, 10) & CRect(5, 5, 20, 20);
    EXPECT_EQ(CRect(5, 5, 10, 10), both);
    CPoint pt = CPoint(3, 4) + CSize(1, 1);
    EXPECT_EQ(CPoint(4, 5), pt);
    EXPECT_EQ(CSize(2, 2), CPoint(5, 6) - CPoint(3, 4));
    EXPECT_EQ(CPoint(4, 5), r.TopLeft() - CSize(56, 125));
}

// Has run-time type information but no factory, so CreateObject on its run-time class returns
// null.
class CShape : public CObject {
    DECLARE_DYNAMIC(CShape)
};
class CCircle : public CShape {
    DECLARE_DYNCREATE(CCircle)
};
IMPLEMENT_DYNAMIC(CShape, CObject)
IMPLEMENT_DYNCREATE(CCircle, CShape)

TEST(CObject, RuntimeClassQuery) {
    CCircle circle;
    // The queries go through a base pointer to show that the answer follows the object's real
    // class, not the pointer's type.
    CObject* object = &circle;
    EXPECT_TRUE(object->IsKindOf(RUNTIME_CLASS(CShape)));
    EXPECT_TRUE(object->IsKindOf(RUNTIME_CLASS(CObject)));
    EXPECT_FALSE(CShape().IsKindOf(RUNTIME_CLASS(CCircle)));
    EXPECT_STREQ("CCircle", object->GetRuntimeClass()->m_lpszClassName);
    // The object comes from the heap and belongs to the caller, who has to delete it.
    CObject* made = RUNTIME_CLASS(CCircle)->CreateObject();
    ASSERT_NE(nullptr, made);
    EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(CCircle)));
    delete made;
    EXPECT_EQ(nullptr, RUNTIME_CLASS(CShape)->CreateObject());
    CButton button;
    EXPECT_TRUE(button.IsKindOf(RUNTIME_CLASS(CWnd)));
    EXPECT_FALSE(button.IsKindOf(RUNTIME_CLASS(CStatic)));
}

// ---- threads ------------------------------------------------------------------------

std::atomic<int> g_workerRuns{0};

// The number travels inside the pointer value itself, so nothing has to outlive the call. The
// returned value becomes the thread's exit code.
UINT __cdecl Worker(LPVOID param) {
    g_workerRuns++;
    return static_cast<UINT>(reinterpret_cast<UINT_PTR>(param));
}

TEST(CWinThread, SuspendedKeptObjectGivesExitCode) {
    g_workerRuns = 0;
    // Starting suspended leaves time to clear m_bAutoDelete before the thread can run. Otherwise
    // the object and its handle could be gone before the wait and the exit code query below.
    CWinThread* t = AfxBeginThread(Worker, reinterpret_cast<LPVOID>(static_cast<UINT_PTR>(1234)),
                                   THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(nullptr, t);
    ASSERT_NE(nullptr, t->m_hThread);
    t->m_bAutoDelete = FALSE;
    ::Sleep(50);
    EXPECT_EQ(0, g_workerRuns.load());  // suspended
    // ResumeThread returns the previous suspend count: 1 means that this call set the thread
    // going.
    EXPECT_EQ(1u, t->ResumeThread());
    ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(t->m_hThread, 30000));
    DWORD code = 0;
    ASSERT_TRUE(::GetExitCodeThread(t->m_hThread, &code));
    EXPECT_EQ(1234u, code);
    EXPECT_EQ(1, g_workerRuns.load());
    delete t;
}

TEST(CWinThread, AutoDeleteThreadEndsByItself) {
    g_workerRuns = 0;
    // This thread runs at once and its object deletes itself, so t may dangle from here on. It is
    // only compared with null, and the counter tells that the worker ran.
    CWinThread* t = AfxBeginThread(Worker, nullptr);
    ASSERT_NE(nullptr, t);
    EXPECT_TRUE(fxtest::PumpUntil([] { return g_workerRuns.load() == 1; }, 30000));
}

// A user-interface thread: its own window and message loop; destroying its
// main window ends the loop and the thread.
class CUiThread : public CWinThread {
    DECLARE_DYNCREATE(CUiThread)
public:
    // Runs on the new thread, which matters because a window's messages go to the queue of the
    // thread that created it.
    BOOL InitInstance() override {
        auto* wnd = new CWnd;
        if (!wnd->CreateEx(0, AfxRegisterWndClass(0), L"FxUiThreadWindow", WS_POPUP, 0, 0, 5, 5, nullptr, nullptr))
            return FALSE;
        m_pMainWnd = wnd;
        // Set last, since the test thread waits for this handle and goes on as soon as it is not
        // null.
        s_window = wnd->m_hWnd;
        return TRUE;
    }
    int ExitInstance() override {
        // The window object doesn't delete itself, so it is freed here, after the loop has ended.
        // Deleting null is harmless if the test never set the pointer.
        delete s_owned;
        s_owned = nullptr;
        return 55;
    }
    static std::atomic<HWND> s_window;
    // Not atomic: the test thread writes it before posting WM_CLOSE, and the user-interface thread
    // reads it only after that message has ended its loop.
    static CWnd* s_owned;
};
IMPLEMENT_DYNCREATE(CUiThread, CWinThread)
std::atomic<HWND> CUiThread::s_window{nullptr};
CWnd* CUiThread::s_owned = nullptr;

TEST(CWinThread, UserInterfaceThreadRunsItsLoop) {
    CWinThread* t = AfxBeginThread(RUNTIME_CLASS(CUiThread), THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(nullptr, t);
    t->m_bAutoDelete = FALSE;
    t->ResumeThread();
    ASSERT_TRUE(fxtest::PumpUntil([] { return CUiThread::s_window.load() != nullptr; }));
    HWND w = CUiThread::s_window;
    EXPECT_TRUE(::IsWindow(w));
    // Has to come before the WM_CLOSE below, because ExitInstance deletes whatever this pointer
    // holds by then.
    CUiThread::s_owned = CWnd::FromHandlePermanent(w);
    EXPECT_NE(nullptr, CUiThread::s_owned);  // the handle map is shared by the threads
    ::PostMessageW(w, WM_CLOSE, 0, 0);       // default handling destroys it
    ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(t->m_hThread, 30000));
    DWORD code = 0;
    ::GetExitCodeThread(t->m_hThread, &code);
    EXPECT_EQ(55u, code);
    delete t;
}

// ---- GDI ---------------------------------------------------------------------------

TEST(Gdi, CountSeesRealObjects) {
    // The observable itself: five pens that nobody deletes raise the count
    // by five, deleting them brings it back.
    long before = fxtest::GdiObjectCount();
    ASSERT_GT(before, 0);
    HPEN pens[5];
    for (auto& p : pens) p = ::CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
    EXPECT_EQ(before + 5, fxtest::GdiObjectCount());
    for (auto& p : pens) ::DeleteObject(p);
    EXPECT_EQ(before, fxtest::GdiObjectCount());
}

TEST(Gdi, ObjectsOwnTheirHandles) {
    // The inner block makes every destructor run before the count is taken again.
    long before = fxtest::GdiObjectCount();
    {
        CBitmap bitmap;
        ASSERT_TRUE(bitmap.LoadBitmap(IDB_RED));
        BITMAP bm = {};
        ASSERT_TRUE(bitmap.GetBitmap(&bm));
        EXPECT_EQ(4, bm.bmWidth);
        EXPECT_EQ(3, bm.bmHeight);

        CClientDC screen(nullptr);
        CDC memory;
        ASSERT_TRUE(memory.CreateCompatibleDC(&screen));
        // The previous bitmap is kept so that it can be selected back, as GDI doesn't delete a
        // bitmap that is still selected into a DC.
        CBitmap* old = memory.SelectObject(&bitmap);
        ASSERT_NE(nullptr, old);
        EXPECT_EQ(RGB(255, 0, 0), memory.GetPixel(1, 1));
        memory.SelectObject(old);

        CFont font;
        ASSERT_TRUE(font.CreatePointFont(100, L"Arial"));
        LOGFONTW lf = {};
        font.GetLogFont(&lf);
        // CreatePointFont takes tenths of a point, so 100 is 10 points. At 96 dpi that is 10 * 96
        // / 72, rounded to 13. The minus sign means character height rather than cell height.
        EXPECT_EQ(-::MulDiv(10, ::GetDeviceCaps(screen, LOGPIXELSY), 72), lf.lfHeight);
        CFont bold;
        ASSERT_TRUE(bold.CreateFont(-16, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, OUT_CHARACTER_PRECIS,
                                    CLIP_CHARACTER_PRECIS, PROOF_QUALITY, DEFAULT_PITCH, L"Arial"));
        CPen pen(PS_SOLID, 2, RGB(250, 250, 250));
        CBrush brush(RGB(1, 2, 3));

        CRgn a, b, both;
        ASSERT_TRUE(a.CreateRectRgn(0, 0, 10, 10));
        ASSERT_TRUE(b.CreateRectRgn(20, 0, 30, 10));
        // CombineRgn needs an existing region as its destination, so an empty one is created
        // first.
        ASSERT_TRUE(both.CreateRectRgn(0, 0, 0, 0));
        // The squares leave a gap from x = 10 to 20, so the union can't be a single rectangle. The
        // points at x = 25 and x = 15 test a square and the gap.
        EXPECT_EQ(COMPLEXREGION, both.CombineRgn(&a, &b, RGN_OR));
        EXPECT_TRUE(both.PtInRegion(25, 5));
        EXPECT_FALSE(both.PtInRegion(15, 5));
        // The call without a buffer only asks for the size needed; the second call fills the
        // buffer.
        int size = both.GetRegionData(nullptr, 0);
        std::vector<BYTE> data(static_cast<size_t>(size));
        ASSERT_EQ(size, both.GetRegionData(reinterpret_cast<RGNDATA*>(data.data()), size));
        CRgn copy;
        ASSERT_TRUE(copy.CreateFromData(nullptr, size, reinterpret_cast<RGNDATA*>(data.data())));
        EXPECT_TRUE(copy.EqualRgn(&both));
        // Shows that the count did rise while the objects lived, so the equality after the block
        // means something.
        EXPECT_GT(fxtest::GdiObjectCount(), before);
    }
    EXPECT_EQ(before, fxtest::GdiObjectCount());
}

// A window that paints the way the tools do: memory DC, compatible bitmap,
// pens, brushes, fonts and a region, every selection given back.
class CPaintLoopWnd : public CWnd {
public:
    int m_paints = 0;

protected:
    afx_msg void OnPaint() {
        // Constructing the paint DC validates the update region. Without that, Windows would keep
        // sending WM_PAINT.
        CPaintDC dc(this);
        CRect rc;
        GetClientRect(&rc);
        CDC memory;
        memory.CreateCompatibleDC(&dc);
        CBitmap picture;
        // Made compatible with the window's DC, not with the memory DC, which still holds its
        // initial monochrome bitmap and would give a monochrome picture.
        picture.CreateCompatibleBitmap(&dc, rc.Width(), rc.Height());
        CBitmap* oldBitmap = memory.SelectObject(&picture);
        CBrush brush(RGB(0x4A, 0x52, 0x6B));
        memory.FillRect(&rc, &brush);
        CPen pen(PS_SOLID, 3, RGB(0xB4, 0xB4, 0xB4));
        CPen* oldPen = memory.SelectObject(&pen);
        // With the null brush, RoundRect draws only the outline and leaves the filled background
        // in place.
        CGdiObject* oldBrush = memory.SelectStockObject(NULL_BRUSH);
        memory.RoundRect(3, 3, rc.Width() - 2, rc.Height() - 2, 10, 10);
        CFont font;
        font.CreatePointFont(140, L"Arial", &memory);
        CFont* oldFont = memory.SelectObject(&font);
        memory.SetBkMode(TRANSPARENT);
        memory.SetTextColor(RGB(0xFA, 0xFA, 0xFA));
        CString title(L"Hardware Monitors");
        memory.DrawText(title, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        CRgn clip;
        clip.CreateRectRgn(0, 0, rc.Width() / 2, rc.Height());
        // GDI copies the region on selection, so clip still owns its handle and frees it itself.
        memory.SelectClipRgn(&clip);
        memory.FillSolidRect(0, 0, 4, 4, RGB(1, 1, 1));
        memory.SelectClipRgn(nullptr);
        dc.BitBlt(0, 0, rc.Width(), rc.Height(), &memory, 0, 0, SRCCOPY);
        // The selections must be undone before the function ends. The font, pen and bitmap are
        // declared after the memory DC and so are destroyed before it; still selected, they could
        // not be deleted and each paint would leak them.
        memory.SelectObject(oldFont);
        memory.SelectObject(oldBrush);
        memory.SelectObject(oldPen);
        memory.SelectObject(oldBitmap);
        CClientDC client(this);
        client.SetPixel(0, 0, RGB(9, 9, 9));
        ++m_paints;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CPaintLoopWnd, CWnd)
    ON_WM_PAINT()
END_MESSAGE_MAP()

TEST(Gdi, PaintLoopReleasesEverything) {
    CPaintLoopWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS), L"FxPaintLoop", WS_POPUP | WS_VISIBLE, 0, 0, 200,
                             100, nullptr, nullptr));
    wnd.UpdateWindow();
    // The condition is never true, so this just pumps messages for the 50 ms given, letting
    // start-up activity settle before the baseline count.
    fxtest::PumpUntil([] { return false; }, 50);
    long before = fxtest::GdiObjectCount();
    // RDW_UPDATENOW paints inside the call, so no message loop is needed between rounds. A single
    // object leaked per paint would raise the count by 200.
    for (int i = 0; i < 200; ++i) wnd.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    // At least, not exactly, 200: the paints from showing the window are counted too.
    EXPECT_GE(wnd.m_paints, 200);
    EXPECT_EQ(before, fxtest::GdiObjectCount());
    wnd.DestroyWindow();
}

}  // namespace
