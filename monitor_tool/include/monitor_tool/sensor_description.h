// The registry description of the board's monitor chips and sensors, the
// subtree "kchhwm" under Software\Korvane\HaldenPanel2 of the local machine,
// read once at start into the sensor store.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "hwm_records.h"

class CHWMObject;

namespace hwmtool {

// A registry value read as a number: decimal text with an optional sign,
// read up to the first character that does not belong to it; "NONE" and
// text without digits give 0.
int RegInteger(const std::wstring& subkey, const std::wstring& valueName);
float RegFloat(const std::wstring& subkey, const std::wstring& valueName);
int TextToInteger(const std::wstring& text);
float TextToFloat(const std::wstring& text);

// The chip's InitHWMModel, called once per chip after its sensors were added;
// false ends the reading (the caller has reported why).
using InitModelFn = std::function<bool(HwmInfo* info, int configIndexAddr, int vidOffset, int didOffset)>;

enum class DescriptionResult {
    Ok,
    AllocateFailed,  // HWM_COUNT missing or 0, or no memory
    NotReady,        // a chip could not be described
    ModelFailed,     // InitHWMModel reported failure
};

// Reads the counts, allocates the store, describes every chip and adds every
// sensor, calling initModel per chip. Counts are bounded to what the store
// holds; a sensor numbered at or beyond its kind's total is not added.
DescriptionResult ReadSensorDescription(CHWMObject& store, const InitModelFn& initModel);

}  // namespace hwmtool
