/* kvcpuid.dll: processor identification for the overclocking tool. The
 * tool loads it from its own folder, looks CreateCpuInfo and DestroyCpuInfo
 * up by name, creates one object with the driver handle it inherited, and
 * queries it by identifier through the object's two operations. Model-
 * specific registers are read through the driver (control code 0x2008).
 * Plain C, so that any caller can use it. */
#ifndef KVCPUID_H
#define KVCPUID_H

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KVCPUID_DLL_NAME L"kvcpuid.dll"

/* Query identifiers. */
enum {
    KVCPUID_NAME = 4101,            /* text: the processor's brand string (CPUID) */
    KVCPUID_REFERENCE_RATIO = 4137, /* text: the ratio the time-stamp counter runs at, "9", "10.5" */
    KVCPUID_CURRENT_RATIO = 4139,   /* text: the ratio the core runs at now */
    KVCPUID_TSC_AT_REFERENCE = 4245 /* number: 1, the time-stamp counter runs at the reference ratio */
};

/* Bytes of the buffer a text query fills (the text and its zero). */
#define KVCPUID_TEXT_SIZE 256

typedef struct KvCpuInfo KvCpuInfo;

typedef struct KvCpuInfoOps {
    /* Fills text (KVCPUID_TEXT_SIZE bytes) with a zero-terminated 8-bit text;
     * on an unknown identifier or a failed read it stores "" and answers 0,
     * otherwise 1. */
    int(__cdecl* QueryText)(KvCpuInfo* self, unsigned id, char* text);
    /* Stores a 32-bit number; 0 stored and 0 answered on failure, else 1. */
    int(__cdecl* QueryNumber)(KvCpuInfo* self, unsigned id, int* value);
} KvCpuInfoOps;

/* What CreateCpuInfo gives: call through ops. */
struct KvCpuInfo {
    const KvCpuInfoOps* ops;
};

/* A new object reading through `driver` (the hardware driver's device), or
 * NULL when the handle is NULL or INVALID_HANDLE_VALUE or memory runs out. */
typedef KvCpuInfo*(__cdecl* PFN_CreateCpuInfo)(HANDLE driver);
/* Releases an object of CreateCpuInfo; NULL is ignored. */
typedef void(__cdecl* PFN_DestroyCpuInfo)(KvCpuInfo* info);

#ifdef __cplusplus
}
#endif

#endif /* KVCPUID_H */
