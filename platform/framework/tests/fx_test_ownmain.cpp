// A program with its own entry point that uses only strings, string arrays,
// the font object and worker threads of the class library (as the control
// panel does): it links without the library's wWinMain. Exit code 21 when
// all of them worked.
#include <fx/fx.h>

namespace {

UINT __cdecl Work(LPVOID param) {
    *static_cast<int*>(param) = 7;
    return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
    int result = 0;
    CStringArray rows;
    CString row;
    row.Format(L"%s-%d", L"row", 4);
    rows.Add(row);
    if (rows.GetSize() == 1 && rows[0] == L"row-4") result += 4;
    CFont font;
    if (font.CreatePointFont(120, L"Arial")) result += 10;
    int worked = 0;
    CWinThread* thread = AfxBeginThread(Work, &worked, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    if (thread) {
        thread->m_bAutoDelete = FALSE;
        thread->ResumeThread();
        ::WaitForSingleObject(thread->m_hThread, 5000);
        delete thread;
    }
    result += worked;
    if (AfxGetApp() != nullptr) result = 0;
    return result;
}
