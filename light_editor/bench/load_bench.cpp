// light_load_bench: what loading a base file costs as its items grow, for
// names that all compare equal (each but the first renamed " (k)") and for
// names that are all different; through the decoder and through the file
// object (read, decode, model).
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "light_editor/base_file.h"
#include "light_editor/item_model.h"
#include "test_support/bench.h"
#include "test_support/light_file.h"

namespace {

std::vector<uint8_t> File(int count, bool equalNames) {
    std::vector<test_support::LightFileItem> items;
    for (int i = 0; i < count; ++i) {
        std::wstring name = equalNames ? (i % 2 ? L"a" : L"A") : L"Pattern " + std::to_wstring(i);
        items.push_back({name, 3, {0x3FF, 0x155}});
    }
    return test_support::LightBaseFile(items);
}

// No message boxes in a benchmark.
class QuietReports : public CFileReports {
public:
    void Message(LPCWSTR) override {}
    void SaveFailed(LPCWSTR) override {}
};

// Milliseconds of one decode, the best of `rounds`.
double DecodeMs(const std::vector<uint8_t>& file, int rounds, int* items) {
    double best = 1e30;
    for (int r = 0; r < rounds; ++r) {
        CKRLTItemListCtrl model;
        double start = test_support::Now();
        bool ok = DecodeBaseFile(file.data(), file.size(), model).ok;
        double ms = (test_support::Now() - start) * 1000.0;
        if (ms < best) best = ms;
        *items = ok ? model.GetCount() : -1;
    }
    return best;
}

}  // namespace

int wmain() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring path = std::wstring(temp) + L"light_load_bench_" + std::to_wstring(GetCurrentProcessId()) + L".pif";
    for (bool equal : {true, false}) {
        for (int count : {1000, 10000}) {
            const std::vector<uint8_t> file = File(count, equal);
            int items = 0;
            double decode = DecodeMs(file, 3, &items);

            HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            DWORD written = 0;
            if (f != INVALID_HANDLE_VALUE) {
                WriteFile(f, file.data(), static_cast<DWORD>(file.size()), &written, nullptr);
                CloseHandle(f);
            }
            double load = 0;
            int loaded = -1;
            {
                CFileObjectCtrl object(path);
                QuietReports quiet;
                object.SetReports(&quiet);
                CKRLTItemListCtrl model;
                double start = test_support::Now();
                if (object.LoadFromFile(&model)) loaded = model.GetCount();
                load = (test_support::Now() - start) * 1000.0;
            }
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            std::printf("%s names, %5d items (%zu bytes): decode %.1f ms, file load %.1f ms (%d and %d items back)\n",
                        equal ? "equal" : "different", count, file.size(), decode, load, items, loaded);
        }
    }
    DeleteFileW(path.c_str());
    return 0;
}
