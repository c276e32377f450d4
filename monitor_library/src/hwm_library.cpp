/*
 * Owns the one active chip model and forwards calls to it. InitialHWM stores the device,
 * InitHWMModel picks and starts a model by modelId, GetHWMInfo fills the caller's sensor arrays,
 * and the limit, alarm and fan calls go through Guarded. The models share context_, which carries
 * the access object, host window, board type view and sensor block. chips_ is borrowed from the
 * caller's HwmInfo, so the chip array has to stay alive as long as the model is in use. End, which
 * the destructor also runs, takes the model and the view down.
 */
#include "monitor_library/hwm_library.h"

#include <new>

#include "monitor_library/alarm.h"
#include "panel_shared.h"

namespace hwm {

ProgramFolders SplitProgramPath(const std::wstring& path) {
    ProgramFolders f;
    // The match is case-sensitive and takes the first occurrence. C:\Tools\Hwm\kchhwm.exe gives
    // the tool folder C:\Tools\Hwm and the panel folder C:\Tools; text after the name, such as
    // arguments, is dropped.
    size_t at = path.find(L"\\kchhwm.exe");
    if (at == std::wstring::npos) return f;
    std::wstring before = path.substr(0, at);
    // A quoted command line starts with a quote that is not part of the folder.
    if (!before.empty() && before[0] == L'"') before.erase(0, 1);
    f.found = true;
    f.toolFolder = before;
    size_t cut = before.rfind(L'\\');
    f.panelFolder = cut == std::wstring::npos ? std::wstring() : before.substr(0, cut);
    return f;
}

HwmLibrary::HwmLibrary(HwmAccess& io) : io_(io) { context_.io = &io_; }

HwmLibrary::~HwmLibrary() { End(); }

void HwmLibrary::OpenBoardTypeView() {
    // Drops the view of an earlier call, so repeated calls do not pile up handles.
    CloseBoardTypeView();
    // If a mapping of this name exists, Windows returns a handle to that one and its value is seen
    // here; otherwise a new one backed by the paging file starts out as zero.
    boardMapping_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READONLY, 0, sizeof(uint32_t),
                                       HP_MAP_BOARD_TYPE);
    if (boardMapping_)
        boardView_ = static_cast<const volatile uint32_t*>(
            MapViewOfFile(boardMapping_, FILE_MAP_READ, 0, 0, sizeof(uint32_t)));
    // Null when the mapping or the view could not be made.
    context_.boardType = boardView_;
}

void HwmLibrary::CloseBoardTypeView() {
    // The models' pointer is cleared before the unmap, since reading through it afterwards would
    // fault; a pointer that is not this view is left alone.
    if (context_.boardType == boardView_) context_.boardType = nullptr;
    if (boardView_) UnmapViewOfFile(const_cast<uint32_t*>(boardView_));
    if (boardMapping_) CloseHandle(boardMapping_);
    boardView_ = nullptr;
    boardMapping_ = nullptr;
}

void HwmLibrary::DropModel() {
    if (!model_) return;
    if (model_->AlarmJobRunning()) {
        // Its thread still reads the model: tell it to stop and leave both to it.
        CAlarmObject* alarm = model_->Alarm();
        alarm->SetAbort(1);
        alarm->RequestStop();
    } else {
        // With no job running the model can go right away; ReleaseModel comes first because it
        // works on the model's own members.
        model_->ReleaseModel(chips_);
        delete model_;
    }
    model_ = nullptr;
}

void HwmLibrary::End() {
    // Set first, so the flag already holds while the view and the model are taken down.
    context_.unloading = true;
    CloseBoardTypeView();
    DropModel();
    context_.sensorBlock = nullptr;
}

// Accepts the same two ids that InitHWMModel can build. A new chip needs an entry in both places,
// or its calls end in the guard value.
bool HwmLibrary::KnownModel() const {
    return chips_ && (chips_->modelId == HWM_MODEL_IT8720F || chips_->modelId == HWM_MODEL_IT8512E_EC);
}

template <typename R, typename F>
R HwmLibrary::Guarded(R guardValue, R nullValue, F op) {
    // The two fallbacks tell different cases apart: GetVolHighLimit answers -1 for no or an
    // unknown chip, but 0 for a known chip without a model.
    if (!KnownModel()) return guardValue;
    if (!model_) return nullValue;
    return op(model_);
}

int HwmLibrary::InitialHWM(CWnd* host, HANDLE device) {
    // A null device is refused and leaves the stored one unchanged.
    if (!device) return 0;
    device_ = device;
    io_.SetDevice(device);
    context_.hostWindow = host;
    return 1;
}

int HwmLibrary::InitHWMModel(HwmInfo* info, int configIndexAddr, int vidOffset, int didOffset) {
    // The previous model goes first: its job, window and fan settings with it.
    if (model_) {
        // Needs the old chips_, so this must run before the pointer is replaced below.
        model_->ReleaseModel(chips_);
        delete model_;
        model_ = nullptr;
    }
    chips_ = info ? info->chips : nullptr;
    if (!chips_) return 0;
    switch (chips_->modelId) {
        // With nothrow a failed allocation gives null, which the check below turns into a return
        // of 0.
        case HWM_MODEL_IT8720F: model_ = new (std::nothrow) CSIO_ITE_IT8720F(context_); break;
        case HWM_MODEL_IT8512E_EC: model_ = new (std::nothrow) CSIO_ITE_IT8512E_EC(context_); break;
        default: return 0;
    }
    if (!model_) return 0;
    // The model stays in place even if the start returns 0; the next InitHWMModel or End drops it.
    return model_->StartModel(info, configIndexAddr, vidOffset, didOffset);
}

int HwmLibrary::GetHWMInfo(HwmInfo* info) {
    // Stored before the checks, so a null info also resets what the models see.
    context_.sensorBlock = info;
    if (!KnownModel() || !model_ || !info) return 0;
    // A null array is skipped. The position in the array is the sensor number given to the model,
    // and the divider values come from the caller's own entry.
    if (info->voltages)
        for (int i = 0; i < info->voltageCount; ++i) {
            VoltageSensor& v = info->voltages[i];
            v.value = model_->ReadVoltage(chips_, i, v.r1, v.r2);
        }
    if (info->fans)
        for (int i = 0; i < info->fanCount; ++i) info->fans[i].speed = model_->ReadFanSpeed(chips_, i);
    if (info->temps)
        for (int i = 0; i < info->tempCount; ++i) info->temps[i].temperature = model_->ReadTemperature(chips_, i);
    return 1;
}

void HwmLibrary::FreeHWMModel() {
    // Releases the model but keeps the object: model_ stays set until InitHWMModel or End drops
    // it.
    if (KnownModel() && model_) model_->ReleaseModel(chips_);
}

// Expands to a whole function body, return included: guard answers for an unknown chip, none for a
// missing model. Capturing by reference works because Guarded runs the lambda before the arguments
// go out of scope.
#define HWM_GUARDED(R, guard, none, call) return Guarded<R>(guard, none, [&](CKvcxhnChipModel* m) { return m->call; })

float HwmLibrary::GetVolHighLimit(int index) { HWM_GUARDED(float, -1.0f, 0.0f, GetVolHighLimit(index)); }
int HwmLibrary::SetVolHighLimit(int index, float volts) { HWM_GUARDED(int, 0, 0, SetVolHighLimit(index, volts)); }
float HwmLibrary::GetVolLowLimit(int index) { HWM_GUARDED(float, -1.0f, 0.0f, GetVolLowLimit(index)); }
int HwmLibrary::SetVolLowLimit(int index, float volts) { HWM_GUARDED(int, 0, 0, SetVolLowLimit(index, volts)); }
int HwmLibrary::GetVolAlarmState(int index) { HWM_GUARDED(int, 0, 0, GetVolAlarmState(index)); }
int HwmLibrary::SetVolAlarmState(int index, int state) { HWM_GUARDED(int, 0, 0, SetVolAlarmState(index, state)); }
float HwmLibrary::GetR1(int index) { HWM_GUARDED(float, 0.0f, 0.0f, GetR1(index)); }
float HwmLibrary::GetR2(int index) { HWM_GUARDED(float, 0.0f, 0.0f, GetR2(index)); }
int HwmLibrary::GetFanHighLimit(int index) { HWM_GUARDED(int, -1, 0, GetFanHighLimit(index)); }
int HwmLibrary::SetFanHighLimit(int index, int rpm) { HWM_GUARDED(int, 0, 0, SetFanHighLimit(index, rpm)); }
int HwmLibrary::GetFanLowLimit(int index) { HWM_GUARDED(int, -1, 0, GetFanLowLimit(index)); }
int HwmLibrary::SetFanLowLimit(int index, int rpm) { HWM_GUARDED(int, 0, 0, SetFanLowLimit(index, rpm)); }
int HwmLibrary::GetFanAlarmState(int index) { HWM_GUARDED(int, 0, 0, GetFanAlarmState(index)); }
int HwmLibrary::SetFanAlarmState(int index, int state) { HWM_GUARDED(int, 0, 0, SetFanAlarmState(index, state)); }
int HwmLibrary::GetTempHighLimit(int index) { HWM_GUARDED(int, -1, 0, GetTempHighLimit(index)); }
int HwmLibrary::SetTempHighLimit(int index, int degrees) {
    HWM_GUARDED(int, 0, 0, SetTempHighLimit(index, degrees));
}
int HwmLibrary::GetTempLowLimit(int index) { HWM_GUARDED(int, -1, 0, GetTempLowLimit(index)); }
int HwmLibrary::SetTempLowLimit(int index, int degrees) { HWM_GUARDED(int, 0, 0, SetTempLowLimit(index, degrees)); }
int HwmLibrary::GetTempAlarmState(int index) { HWM_GUARDED(int, 0, 0, GetTempAlarmState(index)); }
int HwmLibrary::SetTempAlarmState(int index, int state) { HWM_GUARDED(int, 0, 0, SetTempAlarmState(index, state)); }
// The mask keeps the answer within 0 to 255, as in GetSmartFanPWM.
int HwmLibrary::GetSmartFanMode(int fan) { HWM_GUARDED(int, 0, 0, GetSmartFanMode(fan) & 0xFF); }
int HwmLibrary::SetSmartFanMode(int fan, int mode) { HWM_GUARDED(int, 0, 0, SetSmartFanMode(fan, mode)); }
int HwmLibrary::GetSmartFanPWM(int fan) { HWM_GUARDED(int, 0, 0, GetSmartFanPWM(fan) & 0xFF); }
int HwmLibrary::SetSmartFanPWM(int fan, int percent) { HWM_GUARDED(int, 0, 0, SetSmartFanPWM(fan, percent)); }

#undef HWM_GUARDED

// The hwm:: prefix is required: inside the class the plain name finds this member, which takes two
// arguments, and hides the free function.
BOOL HwmLibrary::StartBeep(BYTE high, BYTE low) { return hwm::StartBeep(io_, high, low); }
BOOL HwmLibrary::StopBeep() { return hwm::StopBeep(io_); }

}  // namespace hwm
