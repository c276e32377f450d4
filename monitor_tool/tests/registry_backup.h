// Keeps a registry subtree aside for a test and puts it back afterwards.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// A copy of a registry subtree in memory.
struct SavedKey {
    // Copies a registry key with its values and subkeys into nested records in memory and can
    // write it back from them. Save and Restore both recurse, with one SavedKey for each registry
    // key. The guard object copies its key and then deletes it, so a test begins without it; its
    // destructor deletes what the test left there and then writes the copy back.
    struct Value {
        std::wstring name;
        DWORD type;
        std::vector<BYTE> data;
    };
    std::wstring name;
    std::vector<Value> values;
    std::vector<SavedKey> keys;
};

inline bool Save(HKEY parent, const std::wstring& name, SavedKey* out) {
    HKEY key;
    if (RegOpenKeyExW(parent, name.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    out->name = name;
    wchar_t valueName[16384];
    BYTE data[65536];
    for (DWORD i = 0;; ++i) {
        // Both lengths are in-out parameters: the call replaces them with the sizes it found, so
        // they go back to the full buffer sizes before the next value.
        DWORD nameLen = 16384, dataLen = sizeof(data), type = 0;
        if (RegEnumValueW(key, i, valueName, &nameLen, nullptr, &type, data, &dataLen) != ERROR_SUCCESS) break;
        out->values.push_back({std::wstring(valueName, nameLen), type, std::vector<BYTE>(data, data + dataLen)});
    }
    for (DWORD i = 0;; ++i) {
        DWORD nameLen = 16384;
        if (RegEnumKeyExW(key, i, valueName, &nameLen, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        SavedKey child;
        if (Save(key, std::wstring(valueName, nameLen), &child)) out->keys.push_back(child);
    }
    RegCloseKey(key);
    return true;
}

inline void Restore(HKEY parent, const SavedKey& saved) {
    HKEY key;
    if (RegCreateKeyExW(parent, saved.name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    for (const SavedKey::Value& v : saved.values)
        RegSetValueExW(key, v.name.c_str(), 0, v.type, v.data.data(), static_cast<DWORD>(v.data.size()));
    for (const SavedKey& child : saved.keys) Restore(key, child);
    RegCloseKey(key);
}

// The subtree under HKLM, kept while the object lives.
class RegistryBackup {
public:
    explicit RegistryBackup(const std::wstring& key) : key_(key) {
        // had_ tells a key that was absent from one that was empty; an absent key is not created
        // by the destructor.
        had_ = Save(HKEY_LOCAL_MACHINE, key_, &saved_);
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, key_.c_str());
    }
    ~RegistryBackup() {
        // Deleting first removes values and subkeys that the test added; Restore overwrites what
        // the copy names and would leave the others.
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, key_.c_str());
        if (had_) Restore(HKEY_LOCAL_MACHINE, saved_);
    }
    RegistryBackup(const RegistryBackup&) = delete;
    RegistryBackup& operator=(const RegistryBackup&) = delete;

private:
    std::wstring key_;
    SavedKey saved_;
    bool had_ = false;
};
