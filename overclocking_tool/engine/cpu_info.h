// The processor identification queries the clock object makes (kvcpuid's
// CpuInfo object behind an interface, so that tests can answer them).
#pragma once

#include <stdint.h>

#include <string>

#include "kvcpuid.h"

namespace oc {

enum : uint32_t {
    CPUID_QUERY_NAME = 4101,         // text: processor brand string
    CPUID_QUERY_REF_RATIO = 4137,    // text: reference ratio ("9", "10.5")
    CPUID_QUERY_CUR_RATIO = 4139,    // text: current ratio
    CPUID_QUERY_TSC_SCALING = 4245,  // number: nonzero when the counter runs at the reference ratio
};

class CpuIdQueries {
public:
    virtual ~CpuIdQueries() = default;
    // A zero-terminated 8-bit text of at most 256 characters ("" for none).
    virtual void QueryText(uint32_t id, char (&text)[256]) = 0;
    virtual int32_t QueryNumber(uint32_t id) = 0;
};

// The queries through kvcpuid's object (CreateCpuInfo's result, owned by
// the caller, who keeps it until this adapter is gone). A null object
// answers "" and 0.
class KvCpuIdQueries : public CpuIdQueries {
public:
    explicit KvCpuIdQueries(KvCpuInfo* info) : info_(info) {}
    void QueryText(uint32_t id, char (&text)[256]) override;
    int32_t QueryNumber(uint32_t id) override;

private:
    KvCpuInfo* info_;
};

// A text query read as a decimal number; 0 when it is not a positive one.
// queries may be null (no CpuInfo): "" and 0 then.
double QueryRatio(CpuIdQueries* queries, uint32_t id);
std::wstring QueryName(CpuIdQueries* queries);

}  // namespace oc
