/*
 * Forwards processor queries through the object's ops table, then turns the 256-byte text answers
 * into a ratio or a wide-character name.
 */
#include "engine/cpu_info.h"

#include <windows.h>

#include <cstdlib>

namespace oc {

static_assert(KVCPUID_TEXT_SIZE == 256, "text queries fill 256 bytes");
// The adapter passes these ids on untranslated, so both headers must agree on their values.
static_assert(uint32_t(CPUID_QUERY_NAME) == KVCPUID_NAME && uint32_t(CPUID_QUERY_REF_RATIO) == KVCPUID_REFERENCE_RATIO &&
                  uint32_t(CPUID_QUERY_CUR_RATIO) == KVCPUID_CURRENT_RATIO &&
                  uint32_t(CPUID_QUERY_TSC_SCALING) == KVCPUID_TSC_AT_REFERENCE,
              "query identifiers");

void KvCpuIdQueries::QueryText(uint32_t id, char (&text)[256]) {
    // Leaves an empty text when the call below is skipped.
    text[0] = 0;
    if (info_ && info_->ops && info_->ops->QueryText) info_->ops->QueryText(info_, id, text);
    text[255] = 0;
}

int32_t KvCpuIdQueries::QueryNumber(uint32_t id) {
    int value = 0;
    if (info_ && info_->ops && info_->ops->QueryNumber) info_->ops->QueryNumber(info_, id, &value);
    return value;
}

double QueryRatio(CpuIdQueries* queries, uint32_t id) {
    if (!queries) return 0;
    char text[256] = {};
    queries->QueryText(id, text);
    text[255] = 0;
    char* end = nullptr;
    double x = strtod(text, &end);
    // Text without a leading number leaves end at text; "10.5" gives 10.5, while "-3" gives 0.
    return end != text && x > 0 ? x : 0;
}

std::wstring QueryName(CpuIdQueries* queries) {
    if (!queries) return L"";
    char text[256] = {};
    queries->QueryText(CPUID_QUERY_NAME, text);
    // The length of -1 below makes the conversion run to the terminator, so one must exist
    // whatever the implementation wrote.
    text[255] = 0;
    wchar_t wide[256] = {};
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 256);
    wide[255] = 0;
    return wide;
}

}  // namespace oc
