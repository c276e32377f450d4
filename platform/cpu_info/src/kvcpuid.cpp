// kvcpuid.dll's two exports: the object reads model-specific registers
// through the driver handle it was made with.
#include <windows.h>

#include "cpu_info/cpu_info.h"
#include "io_request.h"

namespace {

bool DriverMsr(void* context, uint32_t index, uint64_t* value) {
    uint32_t out[2] = {0, 0};
    DWORD returned = 0;
    if (!DeviceIoControl(static_cast<HANDLE>(context), IOCTL_MSR_ACCESS, &index, sizeof index, out, sizeof out,
                         &returned, nullptr) ||
        returned != sizeof out)
        return false;
    *value = uint64_t(out[1]) << 32 | out[0];
    return true;
}

}  // namespace

extern "C" KvCpuInfo* __cdecl CreateCpuInfo(HANDLE driver) {
    if (!driver || driver == INVALID_HANDLE_VALUE) return nullptr;
    return cpuinfo::NewCpuInfo(cpuinfo::MsrSource{&DriverMsr, driver}, &cpuinfo::ReadBrandString);
}

extern "C" void __cdecl DestroyCpuInfo(KvCpuInfo* info) {
    if (info) cpuinfo::DeleteCpuInfo(info);
}
