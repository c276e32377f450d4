/*
 * Reaches the sensor library through exports that are looked up by name on each call, so a library
 * that is not loaded, or lacks an export, gives a zero or false result. The Call functions forward
 * their arguments. The Apply functions set a limit or an alarm state, read it back and store the
 * library's answer in the matching record. Lookups go through LibraryProc and the module handle in
 * the shared tool state.
 */
#include "monitor_tool/hwm_exports.h"

#include "monitor_tool/tool_state.h"

namespace hwmtool {

namespace {

// These types must match the library's exports in arguments, result and calling convention. The
// cast in Proc is unchecked, so a mismatch would compile and then fail at run time.
typedef int(__cdecl* PfnInitialHWM)(CWnd*, HANDLE);
typedef int(__cdecl* PfnInitHWMModel)(HwmInfo*, int, int, int);
typedef int(__cdecl* PfnGetHWMInfo)(HwmInfo*);
typedef int(__cdecl* PfnVoid)();
typedef int(__cdecl* PfnIndex)(int);
typedef int(__cdecl* PfnIndexInt)(int, int);
typedef float(__cdecl* PfnIndexFloat)(int);
typedef int(__cdecl* PfnIndexSetFloat)(int, float);

// F has to be the type that belongs to the named export. The step through void* makes the
// conversion between unrelated function types explicit, and a null address stays null.
template <typename F>
F Proc(const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(LibraryProc(name)));
}

// With a count of 3, indexes 0 to 2 pass. A null store, a missing array or a negative index is
// refused.
bool InRange(const HwmInfo* info, int index, int count, const void* records) {
    return info && records && index >= 0 && index < count;
}

VoltageSensor* Voltage(HwmInfo* info, int index) {
    // Arguments are evaluated before InRange runs, so its own null test would come too late; info
    // is therefore tested here for each member read.
    return InRange(info, index, info ? info->voltageCount : 0, info ? info->voltages : nullptr)
               ? &info->voltages[index]
               : nullptr;
}
FanSensor* Fan(HwmInfo* info, int index) {
    return InRange(info, index, info ? info->fanCount : 0, info ? info->fans : nullptr) ? &info->fans[index]
                                                                                         : nullptr;
}
TempSensor* Temp(HwmInfo* info, int index) {
    return InRange(info, index, info ? info->tempCount : 0, info ? info->temps : nullptr) ? &info->temps[index]
                                                                                           : nullptr;
}

// Setter, then the getter's read-back into *field.
template <typename T, typename SetFn, typename GetFn, typename V>
int ApplyAndReadBack(const char* setter, const char* getter, int index, V value, T* field, T fallback) {
    // Without the setter nothing has changed, so the record is left alone and 0 is returned.
    SetFn set = Proc<SetFn>(setter);
    if (!set) return 0;
    int result = set(index, value);
    GetFn get = Proc<GetFn>(getter);
    // The record gets what the library now holds, not what was asked for: if 1.25 is set and the
    // getter reports 1.2, the field becomes 1.2. Without a getter the fallback is stored instead.
    T readBack = get ? static_cast<T>(get(index)) : fallback;
    // A null field, from an index outside the store, skips just this write; the library has been
    // called with that index by then.
    if (field) *field = readBack;
    // This is the setter's own result and does not say whether the read-back matched.
    return result;
}

}  // namespace

FARPROC LibraryProc(const char* name) {
    // The handle is read on each lookup and no address is cached, so a change of library takes
    // effect at the next call.
    HMODULE module = Tool().library;
    return module ? ::GetProcAddress(module, name) : nullptr;
}

int CallInitialHWM(CWnd* host, HANDLE driver, bool* found) {
    PfnInitialHWM fn = Proc<PfnInitialHWM>("InitialHWM");
    // Lets the caller tell a missing export from a call that returned 0; pass null if that does
    // not matter.
    if (found) *found = fn != nullptr;
    return fn ? fn(host, driver) : 0;
}

int CallInitHWMModel(HwmInfo* info, int configIndexAddr, int vidOffset, int didOffset, bool* found) {
    PfnInitHWMModel fn = Proc<PfnInitHWMModel>("InitHWMModel");
    if (found) *found = fn != nullptr;
    return fn ? fn(info, configIndexAddr, vidOffset, didOffset) : 0;
}

// The poll thread calls this for each pass. A zero, which also stands for a missing export, makes
// it keep the last readings.
int CallGetHWMInfo(HwmInfo* info) {
    PfnGetHWMInfo fn = Proc<PfnGetHWMInfo>("GetHWMInfo");
    return fn ? fn(info) : 0;
}

// The result says whether the export exists; what the library itself returned is dropped.
bool CallFreeHWMModel() {
    PfnVoid fn = Proc<PfnVoid>("FreeHWMModel");
    if (!fn) return false;
    fn();
    return true;
}

int CallSetSmartFanMode(int fan, int mode) {
    PfnIndexInt fn = Proc<PfnIndexInt>("SetSmartFanMode");
    return fn ? fn(fan, mode) : 0;
}

int CallGetSmartFanMode(int fan) {
    PfnIndex fn = Proc<PfnIndex>("GetSmartFanMode");
    // Just the low byte counts: a return of 0x0164 becomes 0x64, which is 100. A missing export
    // also reads as 0.
    return fn ? (fn(fan) & 0xFF) : 0;
}

int CallGetSmartFanPWM(int fan) {
    PfnIndex fn = Proc<PfnIndex>("GetSmartFanPWM");
    return fn ? (fn(fan) & 0xFF) : 0;
}

int CallSetSmartFanPWM(int fan, int percent) {
    PfnIndexInt fn = Proc<PfnIndexInt>("SetSmartFanPWM");
    // The percentage is passed on unchanged, so the caller has to keep it in range.
    return fn ? fn(fan, percent) : 0;
}

int ApplyVolLowLimit(HwmInfo* info, int index, float volts) {
    VoltageSensor* v = Voltage(info, index);
    // The limits in this file fall back to -1 when they cannot be read back.
    return ApplyAndReadBack<float, PfnIndexSetFloat, PfnIndexFloat>("SetVolLowLimit", "GetVolLowLimit", index, volts,
                                                                    v ? &v->lowLimit : nullptr, -1.0f);
}

int ApplyVolHighLimit(HwmInfo* info, int index, float volts) {
    VoltageSensor* v = Voltage(info, index);
    return ApplyAndReadBack<float, PfnIndexSetFloat, PfnIndexFloat>("SetVolHighLimit", "GetVolHighLimit", index,
                                                                    volts, v ? &v->highLimit : nullptr, -1.0f);
}

int ApplyVolAlarmState(HwmInfo* info, int index, int state) {
    VoltageSensor* v = Voltage(info, index);
    // Alarm states fall back to 0, not -1, so a state that cannot be read back is recorded as off.
    return ApplyAndReadBack<int32_t, PfnIndexInt, PfnIndex>("SetVolAlarmState", "GetVolAlarmState", index, state,
                                                            v ? &v->head.alarmOn : nullptr, 0);
}

int ApplyFanLowLimit(HwmInfo* info, int index, int rpm) {
    FanSensor* f = Fan(info, index);
    // Fan and temperature limits are whole numbers and use the int signatures; the voltage limits
    // need the float ones, because the two are passed and returned differently.
    return ApplyAndReadBack<int32_t, PfnIndexInt, PfnIndex>("SetFanLowLimit", "GetFanLowLimit", index, rpm,
                                                            f ? &f->lowLimit : nullptr, -1);
}

int ApplyFanHighLimit(HwmInfo* info, int index, int rpm) {
    FanSensor* f = Fan(info, index);
    return ApplyAndReadBack<int32_t, PfnIndexInt, PfnIndex>("SetFanHighLimit", "GetFanHighLimit", index, rpm,
                                                            f ? &f->highLimit : nullptr, -1);
}

int ApplyFanAlarmState(HwmInfo* info, int index, int state) {
    FanSensor* f = Fan(info, index);
    return ApplyAndReadBack<int32_t, PfnIndexInt, PfnIndex>("SetFanAlarmState", "GetFanAlarmState", index, state,
                                                            f ? &f->head.alarmOn : nullptr, 0);
}

int ApplyTempLowLimit(HwmInfo* info, int index, int degrees) {
    TempSensor* t = Temp(info, index);
    return ApplyAndReadBack<int32_t, PfnIndexInt, PfnIndex>("SetTempLowLimit", "GetTempLowLimit", index, degrees,
                                                            t ? &t->lowLimit : nullptr, -1);
}

int ApplyTempHighLimit(HwmInfo* info, int index, int degrees) {
    TempSensor* t = Temp(info, index);
    return ApplyAndReadBack<int32_t, PfnIndexInt, PfnIndex>("SetTempHighLimit", "GetTempHighLimit", index, degrees,
                                                            t ? &t->highLimit : nullptr, -1);
}

int ApplyTempAlarmState(HwmInfo* info, int index, int state) {
    TempSensor* t = Temp(info, index);
    // As with the other alarm states, the value lands in the record's common head, not beside the
    // limits.
    return ApplyAndReadBack<int32_t, PfnIndexInt, PfnIndex>("SetTempAlarmState", "GetTempAlarmState", index, state,
                                                            t ? &t->head.alarmOn : nullptr, 0);
}

}  // namespace hwmtool
