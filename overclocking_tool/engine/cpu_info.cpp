#include "engine/cpu_info.h"

#include <windows.h>

#include <cstdlib>

namespace oc {

double QueryRatio(CpuIdQueries* queries, uint32_t id) {
    if (!queries) return 0;
    char text[256] = {};
    queries->QueryText(id, text);
    text[255] = 0;
    char* end = nullptr;
    double x = strtod(text, &end);
    return end != text && x > 0 ? x : 0;
}

std::wstring QueryName(CpuIdQueries* queries) {
    if (!queries) return L"";
    char text[256] = {};
    queries->QueryText(CPUID_QUERY_NAME, text);
    text[255] = 0;
    wchar_t wide[256] = {};
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 256);
    wide[255] = 0;
    return wide;
}

}  // namespace oc
