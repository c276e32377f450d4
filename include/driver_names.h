// Names the hardware I/O library and the kernel driver share.
#pragma once

// One fixed GUID: the device's name, the service name and its display name.
#define HP_DRIVER_GUID L"{6A2F1D4E-8C3B-4E57-9A10-2B7D5E3C4F81}"
#define HP_DRIVER_DEVICE_NAME L"\\Device\\" HP_DRIVER_GUID
#define HP_DRIVER_DOS_NAME L"\\DosDevices\\" HP_DRIVER_GUID
#define HP_DRIVER_FILE_32 L"KvCxHnDrvr32.sys"
#define HP_DRIVER_FILE_64 L"KvCxHnDrvr64.sys"
