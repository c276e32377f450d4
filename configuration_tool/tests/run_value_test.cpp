// The Run value in the prefix's own registry: its exact data, when it counts
// as present, and a Run key that does not exist yet. The user's Run key is
// restored afterwards.
#include <gtest/gtest.h>

#include <vector>

#include "configuration_tool/autorun.h"

namespace {

// Type and bytes are kept as they come from the registry, so a value that is not text, or lacks
// its null, goes back unchanged.
struct SavedValue {
    std::wstring name;
    DWORD type = 0;
    std::vector<BYTE> data;
};

// Every value of the Run key, to put back when the tests are done.
class RunKeyBackup {
public:
    // If the key cannot be opened, m_existed stays false and the destructor leaves the key deleted
    // instead of creating an empty one.
    RunKeyBackup() {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
        m_existed = true;
        for (DWORD i = 0;; ++i) {
            // A value name has at most 16383 characters, so this buffer always has room for the
            // null as well.
            wchar_t name[16384];
            // RegEnumValueW takes the buffer size in nameLen and gives back the length without the
            // null, so nameLen must be set anew for each value.
            DWORD nameLen = 16384, type = 0, bytes = 0;
            if (RegEnumValueW(key, i, name, &nameLen, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) break;
            SavedValue v;
            v.name.assign(name, nameLen);
            v.type = type;
            v.data.resize(bytes);
            DWORD size = bytes;
            RegQueryValueExW(key, v.name.c_str(), nullptr, nullptr, v.data.data(), &size);
            m_values.push_back(v);
        }
        RegCloseKey(key);
    }
    ~RunKeyBackup() {
        // Values a test added go away with the key, before the saved ones are written back.
        RegDeleteKeyW(HKEY_CURRENT_USER, kRunKeyPath);
        if (!m_existed) return;
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, kRunKeyPath, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
            ERROR_SUCCESS)
            return;
        for (const SavedValue& v : m_values)
            RegSetValueExW(key, v.name.c_str(), 0, v.type, v.data.data(), static_cast<DWORD>(v.data.size()));
        RegCloseKey(key);
    }

private:
    bool m_existed = false;
    std::vector<SavedValue> m_values;
};

// The byte count is stored as given, so a caller can leave out the terminating null. A failed
// ASSERT leaves this helper only; the calling test goes on.
void SetRaw(const void* data, DWORD bytes, DWORD type = REG_SZ) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExW(HKEY_CURRENT_USER, kRunKeyPath, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, kRunValueName, 0, type, static_cast<const BYTE*>(data), bytes));
    RegCloseKey(key);
}

std::vector<BYTE> Stored(DWORD* type) {
    HKEY key = nullptr;
    std::vector<BYTE> data;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKeyPath, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return data;
    DWORD bytes = 0;
    // The first query gets the size and the second fills the buffer. A missing key or value gives
    // an empty vector.
    if (RegQueryValueExW(key, kRunValueName, nullptr, type, nullptr, &bytes) == ERROR_SUCCESS) {
        data.resize(bytes);
        RegQueryValueExW(key, kRunValueName, nullptr, type, data.data(), &bytes);
    }
    RegCloseKey(key);
    return data;
}

class RunValue : public testing::Test {
protected:
    // GoogleTest makes a new fixture for each test, so the key is saved before the test body and
    // restored after it, even when an ASSERT ends the body early.
    RunKeyBackup backup;
};

TEST_F(RunValue, WrittenWithQuotedLoaderPathAndItsNull) {
    const std::wstring folder = L"C:\\Program Files\\Korvane\\HaldenPanel2\\";
    ASSERT_TRUE(WriteRunValue(folder));
    DWORD type = 0;
    std::vector<BYTE> data = Stored(&type);
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
    const std::wstring expected =
        L"\"C:\\Program Files\\Korvane\\HaldenPanel2\\KRAppLoader.exe\" \"-AutoRun 5000\"";
    // The text has 71 characters; with the null that is 72 x 2 = 144 bytes.
    ASSERT_EQ((expected.size() + 1) * sizeof(wchar_t), data.size()) << "the terminating null is stored";
    EXPECT_EQ(0, memcmp(expected.c_str(), data.data(), data.size()));
    EXPECT_TRUE(IsRunValuePresent());

    ASSERT_TRUE(DeleteRunValue());
    EXPECT_TRUE(Stored(&type).empty());
    EXPECT_FALSE(IsRunValuePresent());
    EXPECT_TRUE(DeleteRunValue()) << "a missing value counts as removed";
}

TEST_F(RunValue, PresentWhenTheTextNamesTheLoader) {
    struct Case {
        const char* what;
        std::wstring text;
        bool withNull;
        bool present;
    };
    const Case cases[] = {
        {"another loader folder", L"\"D:\\Panel\\KRAppLoader.exe\" \"-AutoRun 5000\"", true, true},
        {"stored without its null", L"\"D:\\Panel\\KRAppLoader.exe\" \"-AutoRun 5000\"", false, true},
        {"only the name", L"KRAppLoader.exe", false, true},
        {"another program", L"\"D:\\Panel\\HaldenPanel2.exe\"", true, false},
        {"the name in another case", L"\"D:\\Panel\\krapploader.exe\"", true, false},
        {"empty", L"", true, false},
    };
    for (const Case& c : cases) {
        // "KRAppLoader.exe" without its null is 15 x 2 = 30 bytes; the empty text with its null is
        // 2 bytes.
        DWORD bytes = static_cast<DWORD>((c.text.size() + (c.withNull ? 1 : 0)) * sizeof(wchar_t));
        SetRaw(c.text.c_str(), bytes);
        EXPECT_EQ(c.present, IsRunValuePresent()) << c.what;
    }
    ASSERT_TRUE(DeleteRunValue());
    EXPECT_FALSE(IsRunValuePresent()) << "absent";
}

TEST_F(RunValue, WritingCreatesAMissingRunKey) {
    RegDeleteKeyW(HKEY_CURRENT_USER, kRunKeyPath);
    HKEY probe = nullptr;
    // RegDeleteKeyW refuses a key that has subkeys. The test stops here in that case, because the
    // checks below need the key to be gone.
    ASSERT_NE(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, kRunKeyPath, 0, KEY_READ, &probe)) << "key still there";
    EXPECT_FALSE(IsRunValuePresent());
    // A missing key answers false, unlike a missing value in an existing key, which counts as
    // removed.
    EXPECT_FALSE(DeleteRunValue()) << "nothing to remove it from";
    ASSERT_TRUE(WriteRunValue(L"C:\\Panel\\"));
    EXPECT_TRUE(IsRunValuePresent());
}

}  // namespace
