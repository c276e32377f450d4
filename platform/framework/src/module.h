// Internal: the module (EXE or DLL) that this copy of the library is linked into.
#pragma once
#include <windows.h>

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace fx {
namespace detail {
inline HINSTANCE ThisModule() { return reinterpret_cast<HINSTANCE>(&__ImageBase); }
// Set by the library's DllMain: this module is a DLL.
extern bool g_isDll;
}  // namespace detail
}  // namespace fx
