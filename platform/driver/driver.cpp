// The stand-in kernel driver: one device that serves the hardware requests
// of the I/O library (and the board's private control code) against the
// simulated board. Every request is served under one spin lock.
// mingw's wdm.h defines these two itself: keep intrin.h from defining them again.
#define __INTRINSIC_DEFINED_InterlockedBitTestAndSet
#define __INTRINSIC_DEFINED_InterlockedBitTestAndReset
#include <ntddk.h>

#include "board/board.h"
#include "board_control.h"
#include "driver_names.h"
#include "request_dispatch.h"

namespace {

board::Board gBoard;
KSPIN_LOCK gLock;
PDEVICE_OBJECT gDevice;

// The flash slots are written to the registry outside the spin lock; the
// mutex keeps two writers in order, the newer image last.
KMUTEX gFlashSaveLock;
uint32_t gFlashSeen;    // generation last handed to a writer (under gLock)
uint8_t gFlashImage[BOARD_FLASH_IMAGE_SIZE];  // under gFlashSaveLock

uint64_t HostMilliseconds(void*) {
    LARGE_INTEGER frequency;
    LARGE_INTEGER counter = KeQueryPerformanceCounter(&frequency);
    uint64_t f = uint64_t(frequency.QuadPart);
    uint64_t c = uint64_t(counter.QuadPart);
    if (f == 0) return 0;
    return c / f * 1000 + c % f * 1000 / f;
}

uint64_t HostNanoseconds(void*) {
    LARGE_INTEGER frequency;
    LARGE_INTEGER counter = KeQueryPerformanceCounter(&frequency);
    uint64_t f = uint64_t(frequency.QuadPart);
    uint64_t c = uint64_t(counter.QuadPart);
    if (f == 0) return 0;
    return c / f * 1000000000u + c % f * 1000000000u / f;
}

// HKLM\Software\Korvane\BoardSimulator\BoardType, or the default model.
uint32_t ConfiguredBoardType() {
    UNICODE_STRING path;
    RtlInitUnicodeString(&path, HP_BOARD_SIM_KERNEL_KEY);
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &path, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, nullptr, nullptr);
    HANDLE key;
    if (!NT_SUCCESS(ZwOpenKey(&key, KEY_READ, &attributes))) return kBoardDefaultType;

    UNICODE_STRING name;
    RtlInitUnicodeString(&name, HP_BOARD_SIM_VALUE);
    union {
        KEY_VALUE_PARTIAL_INFORMATION info;
        UCHAR raw[sizeof(KEY_VALUE_PARTIAL_INFORMATION) + 8];
    } buffer;
    ULONG length = 0;
    NTSTATUS status = ZwQueryValueKey(key, &name, KeyValuePartialInformation, &buffer, sizeof buffer, &length);
    ZwClose(key);
    if (!NT_SUCCESS(status) || buffer.info.Type != REG_DWORD || buffer.info.DataLength != 4) return kBoardDefaultType;
    uint32_t type = uint32_t(buffer.info.Data[0]) | uint32_t(buffer.info.Data[1]) << 8 |
                    uint32_t(buffer.info.Data[2]) << 16 | uint32_t(buffer.info.Data[3]) << 24;
    return FindBoardModel(type) ? type : kBoardDefaultType;
}

HANDLE OpenSimulatorKey(bool create) {
    UNICODE_STRING path;
    RtlInitUnicodeString(&path, HP_BOARD_SIM_KERNEL_KEY);
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &path, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, nullptr, nullptr);
    HANDLE key = nullptr;
    NTSTATUS status = create ? ZwCreateKey(&key, KEY_READ | KEY_WRITE, &attributes, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                           nullptr)
                             : ZwOpenKey(&key, KEY_READ, &attributes);
    return NT_SUCCESS(status) ? key : nullptr;
}

// The slots as the last driver left them; erased when there is no image.
void LoadFlash() {
    HANDLE key = OpenSimulatorKey(false);
    if (!key) return;
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, HP_BOARD_SIM_FLASH_VALUE);
    // DriverEntry only, before any request: a static buffer is safe.
    static union {
        KEY_VALUE_PARTIAL_INFORMATION info;
        UCHAR raw[sizeof(KEY_VALUE_PARTIAL_INFORMATION) + BOARD_FLASH_IMAGE_SIZE];
    } buffer;
    ULONG length = 0;
    NTSTATUS status = ZwQueryValueKey(key, &name, KeyValuePartialInformation, &buffer, sizeof buffer, &length);
    ZwClose(key);
    if (NT_SUCCESS(status) && buffer.info.Type == REG_BINARY) gBoard.flashLoad(buffer.info.Data, buffer.info.DataLength);
}

// Called at PASSIVE_LEVEL after a request that changed the slots.
void SaveFlash() {
    KeWaitForSingleObject(&gFlashSaveLock, Executive, KernelMode, FALSE, nullptr);
    KIRQL irql;
    KeAcquireSpinLock(&gLock, &irql);
    gBoard.flashSave(gFlashImage);
    KeReleaseSpinLock(&gLock, irql);
    if (HANDLE key = OpenSimulatorKey(true)) {
        UNICODE_STRING name;
        RtlInitUnicodeString(&name, HP_BOARD_SIM_FLASH_VALUE);
        ZwSetValueKey(key, &name, 0, REG_BINARY, gFlashImage, sizeof gFlashImage);
        ZwClose(key);
    }
    KeReleaseMutex(&gFlashSaveLock, FALSE);
}

// Under gLock: whether the slots changed since the last call.
bool TakeFlashChange() {
    bool changed = gBoard.flashGeneration() != gFlashSeen;
    gFlashSeen = gBoard.flashGeneration();
    return changed;
}

NTSTATUS ToNtStatus(driver::RequestStatus s) {
    switch (s) {
        case driver::RequestStatus::Success:
            return STATUS_SUCCESS;
        case driver::RequestStatus::InvalidParameter:
            return STATUS_INVALID_PARAMETER;
        case driver::RequestStatus::BufferTooSmall:
            return STATUS_BUFFER_TOO_SMALL;
        case driver::RequestStatus::Unsuccessful:
            return STATUS_UNSUCCESSFUL;
        default:
            return STATUS_INVALID_DEVICE_REQUEST;
    }
}

NTSTATUS Complete(PIRP irp, NTSTATUS status, ULONG_PTR information) {
    irp->IoStatus.Status = status;
    irp->IoStatus.Information = information;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
}

NTSTATUS NTAPI DispatchCreateClose(PDEVICE_OBJECT, PIRP irp) { return Complete(irp, STATUS_SUCCESS, 0); }

NTSTATUS NTAPI DispatchDeviceControl(PDEVICE_OBJECT, PIRP irp) {
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    uint32_t code = stack->Parameters.DeviceIoControl.IoControlCode;
    uint32_t inLength = stack->Parameters.DeviceIoControl.InputBufferLength;
    uint32_t outLength = stack->Parameters.DeviceIoControl.OutputBufferLength;
    void* buffer = irp->AssociatedIrp.SystemBuffer;

    if (driver::IsEmptyRequest(code, buffer, inLength))
        return Complete(irp, STATUS_SUCCESS, driver::EmptyReply(buffer, inLength, buffer, outLength));

    uint32_t returned = 0;
    KIRQL irql;
    KeAcquireSpinLock(&gLock, &irql);
    driver::RequestStatus result =
        driver::DispatchRequest(gBoard, code, buffer, inLength, buffer, outLength, &returned);
    bool flashChanged = TakeFlashChange();
    KeReleaseSpinLock(&gLock, irql);
    if (flashChanged) SaveFlash();

    NTSTATUS status = ToNtStatus(result);
    return Complete(irp, status, NT_SUCCESS(status) ? returned : 0);
}

void NTAPI DriverUnload(PDRIVER_OBJECT) {
    // The EC finishes a commit without the host: keep the slot it was writing.
    KIRQL irql;
    KeAcquireSpinLock(&gLock, &irql);
    gBoard.flashSettle(true);
    bool flashChanged = TakeFlashChange();
    KeReleaseSpinLock(&gLock, irql);
    if (flashChanged) SaveFlash();

    UNICODE_STRING link;
    RtlInitUnicodeString(&link, HP_DRIVER_DOS_NAME);
    IoDeleteSymbolicLink(&link);
    if (gDevice) IoDeleteDevice(gDevice);
    gDevice = nullptr;
}

}  // namespace

extern "C" NTSTATUS NTAPI DriverEntry(PDRIVER_OBJECT driverObject, PUNICODE_STRING) {
    KeInitializeSpinLock(&gLock);
    KeInitializeMutex(&gFlashSaveLock, 0);
    // The image may stay mapped between a stop and the next start: rebuild everything.
    gBoard.setClock(&HostMilliseconds, nullptr);
    gBoard.setHostTimer(&HostNanoseconds, nullptr);
    gBoard.select(ConfiguredBoardType());
    gBoard.flashErase();
    LoadFlash();
    gFlashSeen = gBoard.flashGeneration();

    UNICODE_STRING name;
    RtlInitUnicodeString(&name, HP_DRIVER_DEVICE_NAME);
    NTSTATUS status =
        IoCreateDevice(driverObject, 0, &name, FILE_DEVICE_UNKNOWN, FILE_DEVICE_SECURE_OPEN, FALSE, &gDevice);
    if (!NT_SUCCESS(status)) {
        gDevice = nullptr;
        return status;
    }
    UNICODE_STRING link;
    RtlInitUnicodeString(&link, HP_DRIVER_DOS_NAME);
    status = IoCreateSymbolicLink(&link, &name);
    if (status == STATUS_OBJECT_NAME_COLLISION) {
        // A link left behind by an instance that did not unload.
        IoDeleteSymbolicLink(&link);
        status = IoCreateSymbolicLink(&link, &name);
    }
    if (!NT_SUCCESS(status)) {
        IoDeleteDevice(gDevice);
        gDevice = nullptr;
        return status;
    }

    driverObject->MajorFunction[IRP_MJ_CREATE] = DispatchCreateClose;
    driverObject->MajorFunction[IRP_MJ_CLOSE] = DispatchCreateClose;
    driverObject->MajorFunction[IRP_MJ_DEVICE_CONTROL] = DispatchDeviceControl;
    driverObject->DriverUnload = DriverUnload;
    gDevice->Flags |= DO_BUFFERED_IO;
    gDevice->Flags &= ~DO_DEVICE_INITIALIZING;
    return STATUS_SUCCESS;
}
