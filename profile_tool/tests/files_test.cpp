// Profile files: what is read, what is refused, and that a save never
// leaves a half-written or lost file.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>

#include <string>
#include <vector>

#include "profile_tool/profile_file.h"

using namespace deck;

namespace {

std::wstring Fixture(const wchar_t* name) {
    return std::wstring(HP_BUILD_DIR) + L"\\assets\\fixtures\\profiles\\" + name;
}

// Reads a whole file without going through ReadProfileFile, so the code under test is not checked
// against itself. A file that cannot be opened gives an empty vector, just like an empty one, so
// callers check the size first.
std::vector<BYTE> Bytes(const std::wstring& path) {
    std::vector<BYTE> out;
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (f == INVALID_HANDLE_VALUE) return out;
    BYTE buffer[1024];
    DWORD got = 0;
    while (ReadFile(f, buffer, sizeof buffer, &got, nullptr) && got) out.insert(out.end(), buffer, buffer + got);
    CloseHandle(f);
    return out;
}

void Write(const std::wstring& path, const std::vector<BYTE>& bytes) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, f);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(f, bytes.data(), DWORD(bytes.size()), &written, nullptr));
    CloseHandle(f);
}

// Counts files but not folders, which also leaves out the "." and ".." entries.
int FilesIn(const std::wstring& folder) {
    WIN32_FIND_DATAW d;
    HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &d);
    int n = 0;
    if (h == INVALID_HANDLE_VALUE) return 0;
    do {
        if (!(d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ++n;
    } while (FindNextFileW(h, &d));
    FindClose(h);
    return n;
}

// Gives each test a folder under the temp path, named after the process id so that two runs at
// once do not share it. Its name has spaces, so paths with spaces are covered throughout.
class ProfileFiles : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        dir = std::wstring(temp) + L"deck files " + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(dir.c_str(), nullptr);
    }
    void TearDown() override {
        WIN32_FIND_DATAW d;
        HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &d);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                std::wstring p = dir + L"\\" + d.cFileName;
                // DeleteFileW refuses a read-only file, and one of the tests makes one.
                SetFileAttributesW(p.c_str(), FILE_ATTRIBUTE_NORMAL);
                if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    RemoveDirectoryW(p.c_str());
                else
                    DeleteFileW(p.c_str());
            } while (FindNextFileW(h, &d));
            // An open search handle would keep the folder itself from being removed below.
            FindClose(h);
        }
        RemoveDirectoryW(dir.c_str());
    }
    std::wstring dir;
};

}  // namespace

TEST_F(ProfileFiles, ReadsExactly256BytesAsTheyAre) {
    struct Case {
        const wchar_t* name;
        bool ok;
    } cases[] = {
        {L"described.ocd", true}, {L"undescribed.ocd", true}, {L"index12.ocd", true}, {L"unused.ocd", true},
        {L"empty.ocd", false},    {L"short.ocd", false},      {L"long.ocd", false},   {L"missing.ocd", false},
    };
    for (const Case& c : cases) {
        std::wstring path = Fixture(c.name);
        ProfileRecord r;
        // A known pattern, so that the check after a refusal can tell that the record was not
        // written to.
        std::memset(r.bytes, 0xAB, sizeof r.bytes);
        EXPECT_EQ(c.ok, ReadProfileFile(path, &r)) << testing::PrintToString(std::wstring(c.name));
        if (c.ok) {
            std::vector<BYTE> raw = Bytes(path);
            // Stops here on a wrong size, since memcmp would read past the end of a shorter
            // vector.
            ASSERT_EQ(256u, raw.size());
            EXPECT_EQ(0, std::memcmp(raw.data(), r.bytes, 256)) << "carried unchanged";
        } else {
            EXPECT_EQ(0xAB, r.bytes[0]) << "nothing taken from a refused file";
        }
    }
}

// ReadProfileFile asks for read access and shares only reading; the cases below set other holders
// of the file against those two choices.
TEST_F(ProfileFiles, RefusesWhatCannotBeReadAndAlwaysLetsGo) {
    std::vector<BYTE> good = Bytes(Fixture(L"described.ocd"));
    // Without this a fixture that cannot be opened would show up further down as failures of
    // ReadProfileFile.
    ASSERT_EQ(256u, good.size());
    ProfileRecord r;

    // Held open by someone who shares nothing.
    std::wstring locked = dir + L"\\locked.ocd";
    Write(locked, good);
    HANDLE holder = CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, holder);
    EXPECT_FALSE(ReadProfileFile(locked, &r));
    CloseHandle(holder);

    // Another reader that shares reading does not stop it; a writer does.
    HANDLE reader = CreateFileW(locked.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, reader);
    EXPECT_TRUE(ReadProfileFile(locked, &r));
    CloseHandle(reader);
    // This holder does let others read. The open fails because ReadProfileFile does not share
    // writing, while the file is already open for writing.
    HANDLE writer = CreateFileW(locked.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, writer);
    EXPECT_FALSE(ReadProfileFile(locked, &r));
    CloseHandle(writer);

    // A read-only file is read.
    std::wstring readOnly = dir + L"\\read only.ocd";
    Write(readOnly, good);
    ASSERT_TRUE(SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(ReadProfileFile(readOnly, &r));
    EXPECT_EQ(0, std::memcmp(good.data(), r.bytes, 256));

    // A folder named like a profile.
    std::wstring folder = dir + L"\\folder.ocd";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    // CreateFileW does not open a folder unless asked to with FILE_FLAG_BACKUP_SEMANTICS, so this
    // is refused before the size check.
    EXPECT_FALSE(ReadProfileFile(folder, &r));

    // Every file read or refused can be deleted at once: no handle stays open.
    for (const wchar_t* name : {L"\\locked.ocd", L"\\read only.ocd"}) {
        std::wstring p = dir + name;
        // Cleared first, so that a failed delete points to an open handle and not to the read-only
        // attribute.
        SetFileAttributesW(p.c_str(), FILE_ATTRIBUTE_NORMAL);
        EXPECT_TRUE(DeleteFileW(p.c_str())) << GetLastError();
    }
    std::wstring wrongSize = dir + L"\\short.ocd";
    // One byte short of a record: the file opens and is then refused for its size, so the delete
    // below shows that the early return closes the handle too.
    Write(wrongSize, std::vector<BYTE>(255, 0x96));
    EXPECT_FALSE(ReadProfileFile(wrongSize, &r));
    EXPECT_TRUE(DeleteFileW(wrongSize.c_str())) << GetLastError();
}

TEST_F(ProfileFiles, SaveWritesTheRecordOrLeavesTheOldFile) {
    ProfileRecord r;
    // Each value occurs once, from 255 down to 0, so a shifted or reordered record cannot compare
    // equal.
    for (int i = 0; i < 256; ++i) r.bytes[i] = BYTE(255 - i);
    std::vector<BYTE> expected(r.bytes, r.bytes + 256);

    std::wstring fresh = dir + L"\\new profile.ocd";
    ASSERT_TRUE(SaveProfileFile(fresh, r));
    EXPECT_EQ(expected, Bytes(fresh));

    std::wstring existing = dir + L"\\old.ocd";
    // Longer than a record: a save that wrote over the file in place would leave 300 - 256 = 44
    // old bytes at the end.
    Write(existing, std::vector<BYTE>(300, 0x11));
    ASSERT_TRUE(SaveProfileFile(existing, r));
    EXPECT_EQ(expected, Bytes(existing)) << "replaced whole, not patched";

    // Held open without sharing: the save fails and the old bytes stay.
    std::vector<BYTE> old(256, 0x22);
    std::wstring held = dir + L"\\held.ocd";
    Write(held, old);
    // Sharing nothing also rules out replacing the file, so the save gets as far as the final move
    // and fails there, with its temporary file already written.
    HANDLE holder = CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, holder);
    EXPECT_FALSE(SaveProfileFile(held, r));
    CloseHandle(holder);
    EXPECT_EQ(old, Bytes(held));

    // A folder in the way, a folder that is not there.
    std::wstring folder = dir + L"\\in the way.ocd";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    // The path has no trailing slash and passes the first check; it is the move that fails, as it
    // cannot replace a folder.
    EXPECT_FALSE(SaveProfileFile(folder, r));
    // Fails earlier, in GetTempFileNameW, which cannot create its file in a folder that does not
    // exist.
    EXPECT_FALSE(SaveProfileFile(dir + L"\\no such folder\\x.ocd", r));

    // No temporary file is left behind: the three saved files and the folder only.
    EXPECT_EQ(3, FilesIn(dir));
}
