// The Windows version Wine reports to one program, set for the life of a
// test: HKCU\Software\Wine\AppDefaults\<exe name>, value Version ("winxp",
// "winxp64", "vista", "win7", "win98", "nt40", ...). Programs started after
// the change see it; the earlier value (or none) is put back at the end.
#pragma once

#include <windows.h>

#include <string>

namespace test_support {

class ScopedReportedVersion {
public:
    // exeName is the file name only, e.g. L"Vestrel.exe".
    ScopedReportedVersion(const std::wstring& exeName, const std::wstring& version);
    ~ScopedReportedVersion();
    ScopedReportedVersion(const ScopedReportedVersion&) = delete;
    ScopedReportedVersion& operator=(const ScopedReportedVersion&) = delete;

    // False when the value could not be written.
    bool ok() const { return m_ok; }

private:
    std::wstring m_key;
    bool m_ok = false;
    bool m_keyExisted = false;
    bool m_hadValue = false;
    std::wstring m_previous;
};

}  // namespace test_support
