// Launch token: building, parsing, and a real child that receives it.
#include "panel/launch_token.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TokenCase {
    const wchar_t* commandLine;
    bool ok;
    INT_PTR handle;
    const wchar_t* folder;
};

const TokenCase kCases[] = {
    // Unquoted and quoted paths.
    {L"C:\\Tools\\kchhwm.exe -c3f07b62,246913,12,", true, 12, L"C:\\Tools\\"},
    {L"\"C:\\Program Files\\Korvane\\kchhwm.exe\" -c3f07b62,246913,12,", true, 12,
     L"C:\\Program Files\\Korvane\\"},
    // A trailing blank parses as without it.
    {L"C:\\Tools\\kchhwm.exe -c3f07b62,246913,12, ", true, 12, L"C:\\Tools\\"},
    {L"\"C:\\A B\\kchhwm.exe\" -c3f07b62,246913,12, ", true, 12, L"C:\\A B\\"},
    // More fields than three are fine.
    {L"C:\\T\\x.exe -c3f07b62,246913,40,7,", true, 40, L"C:\\T\\"},
    // Handle fields: 0, negative, leading blank, trailing junk, overflow.
    {L"C:\\T\\x.exe -c3f07b62,246913,0,", true, 0, L"C:\\T\\"},
    {L"C:\\T\\x.exe -c3f07b62,246913,-5,", true, 0, L"C:\\T\\"},
    {L"C:\\T\\x.exe -c3f07b62,246913, 12,", true, 12, L"C:\\T\\"},
    {L"C:\\T\\x.exe -c3f07b62,246913,+12,", true, 12, L"C:\\T\\"},
    {L"C:\\T\\x.exe -c3f07b62,246913,12abc,", true, 12, L"C:\\T\\"},
    {L"C:\\T\\x.exe -c3f07b62,246913,abc,", true, 0, L"C:\\T\\"},
    {L"C:\\T\\x.exe -c3f07b62,246913,,", true, 0, L"C:\\T\\"},
    {L"C:\\T\\x.exe -c3f07b62,246913,99999999999999999999999,", true, 0, L"C:\\T\\"},
    // ".exe" inside a folder name is not the end of the path.
    {L"C:\\my.exe dir\\kchhwm.exe -c3f07b62,246913,8,", true, 8, L"C:\\my.exe dir\\"},
    {L"\"C:\\my.exe dir\\kchhwm.exe\" -c3f07b62,246913,8,", true, 8, L"C:\\my.exe dir\\"},
    // Two fields, no final comma, fixed fields in another case or value.
    {L"C:\\T\\x.exe -c3f07b62,246913,", false, 0, L""},
    {L"C:\\T\\x.exe -c3f07b62,246913,12", false, 0, L""},
    {L"C:\\T\\x.exe -C3F07B62,246913,12,", false, 0, L""},
    {L"C:\\T\\x.exe -c3f07b62,246914,12,", false, 0, L""},
    {L"C:\\T\\x.exe -c3f07b62 ,246913,12,", false, 0, L""},
    {L"C:\\T\\x.exe c3f07b62,246913,12,", false, 0, L""},
    // Only the path, quoted or not, with or without a trailing blank.
    {L"C:\\T\\x.exe", false, 0, L""},
    {L"C:\\T\\x.exe ", false, 0, L""},
    {L"\"C:\\T\\x.exe\"", false, 0, L""},
    {L"\"C:\\T\\x.exe\" ", false, 0, L""},
    {L"\"C:\\T\\x.exe", false, 0, L""},
    {L".exe", false, 0, L""},
    {L"\"", false, 0, L""},
    // No ".exe" at all.
    {L"C:\\T\\tool -c3f07b62,246913,12,", false, 0, L""},
    {L"", false, 0, L""},
};

TEST(LaunchToken, ParseTable) {
    for (const TokenCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << "command line: " << std::string(c.commandLine, c.commandLine + wcslen(c.commandLine)));
        LaunchToken t;
        t.driverHandle = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(777));
        ASSERT_EQ(ParseLaunchTokenText(c.commandLine, &t), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(reinterpret_cast<INT_PTR>(t.driverHandle), c.handle);
        EXPECT_EQ(t.toolFolder, c.folder);
    }
}

TEST(LaunchToken, BuildsTheDocumentedForm) {
    HANDLE h = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(0x7c));
    EXPECT_EQ(BuildLaunchToken(h), L" -c3f07b62,246913,124,");
    EXPECT_EQ(BuildLaunchCommandLine(L"C:\\Program Files\\K\\KCHOC\\Overclocking.exe", h),
              L"\"C:\\Program Files\\K\\KCHOC\\Overclocking.exe\" -c3f07b62,246913,124,");
}

TEST(LaunchToken, RoundTrip) {
    const INT_PTR handles[] = {4, 0x7c, 0x1234, 0x7FFFFFFC};
    const wchar_t* paths[] = {L"C:\\Program Files\\Korvane\\HaldenPanel2\\KCHHWM\\kchhwm.exe",
                              L"D:\\x.exe y\\Vestrel.exe", L"C:\\a.exe"};
    for (const wchar_t* p : paths) {
        for (INT_PTR v : handles) {
            HANDLE h = reinterpret_cast<HANDLE>(v);
            LaunchToken t;
            ASSERT_TRUE(ParseLaunchTokenText(BuildLaunchCommandLine(p, h), &t));
            EXPECT_EQ(t.driverHandle, h);
            std::wstring path(p);
            EXPECT_EQ(t.toolFolder, path.substr(0, path.find_last_of(L'\\') + 1));
        }
    }
}

TEST(LaunchToken, SecondCopyEndsOnTheMutex) {
    const wchar_t* name = L"HpTokenTestMutex";
    HANDLE first = nullptr;
    LaunchToken t;
    // This program's own command line has no token.
    EXPECT_EQ(ParseLaunchToken(name, &first, &t), LaunchCheck::NoToken);
    EXPECT_EQ(first, nullptr);
    HANDLE held = CreateMutexW(nullptr, FALSE, name);
    ASSERT_NE(held, nullptr);
    HANDLE second = nullptr;
    EXPECT_EQ(ParseLaunchToken(name, &second, &t), LaunchCheck::AlreadyRunning);
    EXPECT_EQ(second, nullptr);
    // A tool that holds its mutex already passes no name and is not ended by it.
    EXPECT_EQ(ParseLaunchToken(nullptr, nullptr, &t), LaunchCheck::NoToken);
    CloseHandle(held);
}

std::wstring SelfPath() {
    wchar_t buf[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, buf, MAX_PATH);
    return buf;
}

// Starts a copy of this program in a folder whose name holds blanks and
// ".exe"; the copy parses its token, checks the inherited handle and signals it.
TEST(LaunchToken, ChildReceivesTokenAndHandle) {
    std::wstring dir = std::wstring(HP_BUILD_DIR) + L"\\token child.exe dir";
    CreateDirectoryW(dir.c_str(), nullptr);
    std::wstring child = dir + L"\\token_child.exe";
    ASSERT_TRUE(CopyFileW(SelfPath().c_str(), child.c_str(), FALSE));

    SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
    HANDLE done = CreateEventW(&sa, TRUE, FALSE, nullptr);
    ASSERT_NE(done, nullptr);
    ASSERT_TRUE(StartToolWithToken(child, done, SW_HIDE));
    // The child sets the event only after every check passed.
    EXPECT_EQ(WaitForSingleObject(done, 60000), WAIT_OBJECT_0);
    CloseHandle(done);
}

}  // namespace

// Child mode: started with a token by the test above.
int wmain(int argc, wchar_t** argv) {
    LaunchToken t;
    if (ParseLaunchTokenText(GetCommandLineW(), &t)) {
        HANDLE mutex = nullptr;
        LaunchToken checked;
        if (ParseLaunchToken(L"HpTokenChildMutex", &mutex, &checked) != LaunchCheck::Ok) return 2;
        std::wstring self = SelfPath();
        if (checked.toolFolder != self.substr(0, self.find_last_of(L'\\') + 1)) return 3;
        if (checked.toolFolder.find(L"token child.exe dir") == std::wstring::npos) return 4;
        DWORD flags = 0;
        if (!GetHandleInformation(checked.driverHandle, &flags)) return 5;
        if (!SetEvent(checked.driverHandle)) return 6;
        return 0;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
