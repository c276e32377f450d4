// Installs, starts, opens and removes the kernel driver service.
#pragma once

#include <windows.h>

#include <cstddef>

class CDriverWizard {
public:
    CDriverWizard();
    // Wipes the three names before freeing them; leaves the device handle alone.
    virtual ~CDriverWizard();

    CDriverWizard(const CDriverWizard&) = delete;
    CDriverWizard& operator=(const CDriverWizard&) = delete;

    // Keeps the tail of the device name after its last backslash.
    bool SetServiceName(const wchar_t* deviceName);
    // Copies the service name out; false when it is empty (or does not fit).
    bool GetServiceName(wchar_t* buffer, size_t capacity) const;
    bool SetDevicePath(const wchar_t* path);
    bool SetDriverFileName(const wchar_t* fileName);

    // Opens the running driver, or installs the driver file found beside the
    // program or in a folder above it, starts it and opens it.
    bool OpenOrInstallDriver();
    // Up to the attempt limit; slow mode pauses after each failed attempt.
    bool OpenDriverDevice(bool slow);
    bool InstallDriverService(const wchar_t* driverPath);
    bool RemoveDriverService();

    // From the folder of startPath upwards to the drive's root: the first
    // "<folder>\<driver file name>" that is a file. False when none is.
    bool SearchDriverFile(const wchar_t* startPath, wchar_t* found, size_t capacity) const;

    HANDLE DeviceHandle() const { return m_hDevice; }
    // Closes an open device handle and sets the field to null.
    void CloseDevice();

    const wchar_t* ServiceName() const { return m_pServiceName; }
    const wchar_t* DevicePath() const { return m_pDevicePath; }
    const wchar_t* DriverFileName() const { return m_pDriverFileName; }

private:
    static bool AssignString(wchar_t*& member, const wchar_t* text, size_t length);
    static void ReleaseString(wchar_t*& member);

    HANDLE m_hDevice;
    wchar_t* m_pServiceName;
    wchar_t* m_pDevicePath;
    wchar_t* m_pDriverFileName;
};

namespace kvio {

// Driver file for this process: the 64-bit driver in a 64-bit process or
// under WOW64, else the 32-bit one.
const wchar_t* DriverFileNameFor(BOOL wow64);

// IsWow64Process of the current process, looked up at run time; 0 when the
// system lacks it or the call fails.
BOOL QueryWow64();

// The three driver exports on the process's current wizard.
int InitialDriver(CDriverWizard*& current, BOOL wow64);
HANDLE GetDriverHandle(const CDriverWizard* current);
int UninstallDriver(CDriverWizard*& current);

}  // namespace kvio
