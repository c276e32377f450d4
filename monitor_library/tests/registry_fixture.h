// A kchhwm description written into the prefix's registry for one test and
// removed afterwards. Values are REG_SZ text, as the first-run import writes
// them.
#pragma once

#include <windows.h>

#include <string>

namespace hwmtest {

inline const wchar_t* PanelKey() { return L"Software\\Korvane\\HaldenPanel2"; }

inline bool SetText(const std::wstring& subkey, const std::wstring& name, const std::wstring& text,
                    DWORD options = REG_OPTION_NON_VOLATILE) {
    std::wstring path = std::wstring(PanelKey()) + L"\\" + subkey;
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, options, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    LONG rc = RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

// Text of a value, or "<missing>".
inline std::wstring GetText(const std::wstring& subkey, const std::wstring& name) {
    std::wstring path = std::wstring(PanelKey()) + L"\\" + subkey;
    wchar_t buffer[512] = {};
    DWORD bytes = sizeof(buffer) - sizeof(wchar_t);
    DWORD type = 0;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, path.c_str(), name.c_str(), RRF_RT_ANY, &type, buffer, &bytes) !=
        ERROR_SUCCESS)
        return L"<missing>";
    return buffer;
}

inline void DeleteDescription() {
    std::wstring path = std::wstring(PanelKey()) + L"\\kchhwm";
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str());
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, path.c_str());
}

// One chip's sensors of one kind: folder "Voltage", "Fan" or "Temperature",
// value prefix "VIN", "FAN" or "TEMP"; names[i] == nullptr leaves the name
// value missing.
struct SensorSpec {
    const wchar_t* name;
    const wchar_t* low;
    const wchar_t* high;
    const wchar_t* alarm;
};

inline std::wstring Num(int n) { return std::to_wstring(n); }

inline void WriteKind(int chip, const wchar_t* folder, const wchar_t* prefix, int firstIndex, const SensorSpec* specs,
                      int count) {
    std::wstring base = L"kchhwm\\HWM_" + Num(chip) + L"\\" + folder;
    SetText(base, L"COUNT", Num(count));
    for (int i = 0; i < count; ++i) {
        std::wstring value = std::wstring(prefix) + L"_" + Num(firstIndex + i);
        if (specs[i].name) SetText(base + L"\\Name", value, specs[i].name);
        if (specs[i].low) SetText(base + L"\\LowLimit", value, specs[i].low);
        if (specs[i].high) SetText(base + L"\\HighLimit", value, specs[i].high);
        if (specs[i].alarm) SetText(base + L"\\Alarm", value, specs[i].alarm);
    }
}

}  // namespace hwmtest
