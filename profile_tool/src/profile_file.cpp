/*
 * Reads and writes one profile record as a file of exactly kRecordSize bytes. A read fills the
 * caller's record only after the size and the byte count have been checked. A save goes to a
 * temporary file in the target's folder, which then replaces the target by a move, so a failed
 * write leaves the old file as it was.
 */
#include "profile_tool/profile_file.h"

#include <windows.h>

#include <cstring>

namespace deck {

namespace {

class Handle {
public:
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() {
        if (ok()) ::CloseHandle(h_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool ok() const { return h_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return h_; }
    // Closes early and reports the result, which the destructor cannot; the handle is then marked
    // invalid so that it is not closed twice.
    bool close() {
        bool closed = ok() && ::CloseHandle(h_);
        h_ = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    HANDLE h_;
};

}  // namespace

bool ProfileFileExists(const std::wstring& path) {
    DWORD a = ::GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool ReadProfileFile(const std::wstring& path, ProfileRecord* record) {
    Handle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.ok()) return false;
    LARGE_INTEGER size = {};
    if (!::GetFileSizeEx(file.get(), &size) || size.QuadPart != kRecordSize) return false;
    // One byte more than a record: a file that grew meanwhile is not taken either.
    BYTE bytes[kRecordSize + 1];
    DWORD got = 0;
    if (!::ReadFile(file.get(), bytes, sizeof bytes, &got, nullptr) || got != kRecordSize) return false;
    memcpy(record->bytes, bytes, kRecordSize);
    return true;
}

bool SaveProfileFile(const std::wstring& path, const ProfileRecord& record) {
    if (path.empty() || path.back() == L'\\' || path.back() == L'/') return false;
    size_t slash = path.find_last_of(L"\\/");
    std::wstring folder = slash == std::wstring::npos ? std::wstring(L".") : path.substr(0, slash + 1);
    wchar_t temp[MAX_PATH + 16] = {};
    if (folder.size() > MAX_PATH - 14 || !::GetTempFileNameW(folder.c_str(), L"ocd", 0, temp)) return false;

    Handle file(::CreateFileW(temp, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    bool ok = file.ok() && ::WriteFile(file.get(), record.bytes, kRecordSize, &written, nullptr) &&
              written == DWORD(kRecordSize) && ::FlushFileBuffers(file.get());
    // The handle shares nothing, so the move or the delete below would fail while it is open.
    // close() stands first so that it runs after a failed write too.
    ok = file.close() && ok;
    ok = ok && ::MoveFileExW(temp, path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) ::DeleteFileW(temp);
    return ok;
}

}  // namespace deck
