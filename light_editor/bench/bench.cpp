// light_bench: what the light pattern editor's drawing, timing and file
// work cost under this display:
//   1. one ring step of the simulation view (tick, invalidate, paint to the window);
//   2. one blend of the skinned scrollbar onto its window;
//   3. one step-list row drawn;
//   4. the step period the simulation achieves at speed codes 1 and 5;
//   5. loading and saving a base file of 500 items of ten steps.
#include <windows.h>

#include <cstdio>
#include <string>

#include "fx/fx.h"
#include "light_editor/base_file.h"
#include "light_editor/item_model.h"
#include "light_editor/led_views.h"
#include "light_editor/pattern_list.h"
#include "test_support/bench.h"

namespace {

void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Average microseconds of fn over count calls.
template <class Fn>
double MicrosEach(int count, Fn fn) {
    double start = test_support::Now();
    for (int i = 0; i < count; ++i) fn();
    return (test_support::Now() - start) * 1e6 / count;
}

// Milliseconds between steps of the running simulation, over `ticks` steps.
double StepPeriod(CKRLightDemorunView& view, CListBox& steps, int code, int ticks) {
    view.Stop();
    view.Start(&steps, code);
    int last = view.GetCurrentStep(), seen = 0;
    double start = 0;
    while (seen <= ticks) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        Pump();
        if (view.GetCurrentStep() != last) {
            last = view.GetCurrentStep();
            if (seen++ == 0) start = test_support::Now();
        }
    }
    view.Stop();
    return (test_support::Now() - start) * 1000.0 / ticks;
}

}  // namespace

int wmain() {
    CWnd host;
    if (!host.CreateEx(WS_EX_TOPMOST, AfxRegisterWndClass(0), L"light bench", WS_POPUP | WS_VISIBLE, 100, 100, 420, 300,
                       nullptr, nullptr))
        return 1;
    CPatternListBox list;
    list.Create(WS_CHILD | WS_VISIBLE | LBS_NOTIFY | LBS_OWNERDRAWFIXED, CRect(10, 10, 280, 170), &host, 1285);
    for (int i = 0; i < 10; ++i) list.AddItem(new WORD(static_cast<WORD>(0x155 << (i % 2))));
    CKRLightDemorunView view;
    view.m_strPicture = ProgramFolder() + L"Image\\Config.bmp";
    view.Create(L"", WS_CHILD | WS_VISIBLE | SS_NOTIFY, CRect(20, 20, 381, 243), &host);
    host.UpdateWindow();
    Pump();

    // 1. Ring steps, ticked here so that only the drawing is timed.
    view.Start(&list, 3);
    KillTimer(view.m_hWnd, view.GetTimer());
    double ring = MicrosEach(2000, [&] {
        view.SendMessage(WM_TIMER, 1);
        view.UpdateWindow();
    });
    view.Stop();
    std::printf("ring step paint: %.1f us\n", ring);

    // 2. The scrollbar, fully opaque.
    list.Scrollbar().ShowWindow(SW_SHOW);
    list.Scrollbar().SetTransparency(0);
    double blend = MicrosEach(2000, [&] { list.Scrollbar().DrawScrollbar(); });
    std::printf("scrollbar blend: %.1f us\n", blend);

    // 3. One row into a memory context.
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, 270, 40);
    HGDIOBJ old = SelectObject(mem, bmp);
    WORD cell = 0x3FF;
    DRAWITEMSTRUCT dis = {};
    dis.CtlType = ODT_LISTBOX;
    dis.itemID = 0;
    dis.itemAction = ODA_DRAWENTIRE;
    dis.itemState = ODS_SELECTED;
    dis.hwndItem = list.m_hWnd;
    dis.hDC = mem;
    dis.rcItem = {0, 0, 270, 40};
    dis.itemData = reinterpret_cast<ULONG_PTR>(&cell);
    double row = MicrosEach(5000, [&] { list.DrawItem(&dis); });
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    std::printf("step-list row: %.1f us\n", row);

    // 4. Step periods (18 ms and 322 ms asked for).
    std::printf("step period at code 1: %.1f ms (18 asked)\n", StepPeriod(view, list, 1, 100));
    std::printf("step period at code 5: %.1f ms (322 asked)\n", StepPeriod(view, list, 5, 8));

    // 5. 500 items of ten steps through the file object.
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring path = std::wstring(temp) + L"light_bench_" + std::to_wstring(GetCurrentProcessId()) + L".pif";
    {
        CKRLTItemListCtrl model;
        for (int i = 0; i < 500; ++i) {
            std::wstring name = L"Pattern item " + std::to_wstring(i);
            model.AddItem(name.c_str());
            LightItem* item = model.FindItem(name.c_str());
            for (int s = 0; s < 10; ++s) model.AppendPattern(item, static_cast<BYTE>(1 << (s % 8)), static_cast<BYTE>(s & 3));
        }
        CFileObjectCtrl file(path);
        const int rounds = 20;
        double save = MicrosEach(rounds, [&] { file.SaveToFile(&model); }) / 1000.0;
        CKRLTItemListCtrl loaded;
        double load = MicrosEach(rounds, [&] { file.LoadFromFile(&loaded); }) / 1000.0;
        std::printf("save of 500 items: %.2f ms\nload of 500 items: %.2f ms (%d items back)\n", save, load,
                    loaded.GetCount());
    }
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(path.c_str());
    return 0;
}
