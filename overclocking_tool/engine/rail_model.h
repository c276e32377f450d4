// The board's adjustable voltage rails: which regulator and code each rail
// of board types 1, 2 and 4 uses, the table of selectable values, the
// current index, stepping, writing on Apply, the front panel's codes and
// the calibration preset by temperature.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "chips/regulators.h"
#include "engine/chip_access.h"
#include "engine/dialog_side.h"

namespace oc {

enum RailGroup : int32_t { RailGroupCpu = 0, RailGroupChipset = 1, RailGroupMemory = 2 };

struct VoltageRail {
    std::vector<std::unique_ptr<CKRPowerModule>> modules;  // owned
    float value = 0;           // volts, or millivolts for board type 2's rails 0 and 1
    std::vector<float> table;  // empty when the rail uses another table
    // -1 while unknown: the start read failed (or gave no valid setting),
    // or a write did not go through and the chips could not be read back,
    // and neither a remote setting nor the preset has chosen one since. An
    // unknown rail is not stepped and nothing is written to its chips.
    int32_t index = 0;
    int32_t lowIndex = 0;      // the index range steps and remote codes keep to
    int32_t highIndex = 0;
};

class CMBTypeManager {
public:
    // Builds the rails of the board type now published in *boardTypeView
    // (none for a null view or another type) and reads their start settings.
    // owner may be null (nothing is posted or launched then).
    CMBTypeManager(OcDialogSide* owner, ChipAccess& io, const volatile uint32_t* boardTypeView, WORD smbusBase0);
    virtual ~CMBTypeManager();
    CMBTypeManager(const CMBTypeManager&) = delete;
    CMBTypeManager& operator=(const CMBTypeManager&) = delete;

    // The value of the rail that (group, row) names; -1.0 when it names none
    // (0.0 for an unknown rail).
    float GetRailValue(int row, RailGroup group) const;
    // Whether that rail's setting is known (false also when it names none).
    bool RailKnown(int row, RailGroup group) const;
    // One step up (1) or down (0); changes only the target.
    void StepRail(int row, RailGroup group, int up);
    // Writes rail n's index to its chip. When the chip did not take all of
    // it, the rail takes what the chip reads back, or becomes unknown.
    void ApplyRail(int rail);
    // The front panel's code for an item, in millivolts; with apply set the
    // rail takes it and Apply is pressed. -999 for board type 1 item 0
    // outside its codes, -1 for any other code outside the range that steps
    // keep to, or an item that names no rail; nothing changes then.
    int32_t SetRailFromRemote(uint8_t item, uint16_t code, bool apply);
    // Board type 1: CPU rails and chipset rail 4 by temperature bands,
    // written at once; then WM_USER+5 to the owner (on any board type).
    void ApplyTemperaturePreset(int32_t cpu, int32_t system);

    // --- what the voltage panel and the dialog read ---
    uint32_t BoardType() const;
    int RailCount() const;
    int GroupFirstRail(RailGroup group) const;
    int GroupRailCount(RailGroup group) const;
    // Whether the front panel's item is a rail item on this board type (the
    // query then answers SetRailFromRemote's value, else its own lParam).
    bool IsRemoteRailItem(uint8_t item) const;
    // Board type 4's core voltage mode, read once at construction.
    bool VcoreDirect() const { return ecMode_.direct; }
    bool VcoreLocked() const { return ecMode_.locked; }
    const VoltageRail* Rail(int rail) const;

private:
    int RailOf(int row, RailGroup group) const;
    bool Current() const;
    float ValueAt(int rail, int32_t index) const;
    void SetIndex(int rail, int32_t index);
    int32_t ReadRail(int rail);
    void BuildType1();
    void BuildType2();
    void BuildType4();
    template <typename T>
    T* Module(int rail, size_t i = 0) const {
        return static_cast<T*>(rails_[rail].modules[i].get());
    }

    OcDialogSide* owner_;
    ChipBus bus_;
    const volatile uint32_t* boardTypeView_;
    uint32_t builtType_ = 0;  // the type the rails were built for
    EcVcoreMode ecMode_;
    std::vector<VoltageRail> rails_;
};

// Tables shared with tests: board type 1's table A (32 entries) and board
// type 4's core voltage table in VID mode (267 entries).
const std::vector<float>& TableA();
std::vector<float> Type4CoreTable();
// Rounds half away from zero to the millivolt.
float RoundMillivolt(double volts);
// Millivolts of a value in volts: x 1000 + 0.5, truncated towards zero.
int32_t Millivolts(double volts);

}  // namespace oc
