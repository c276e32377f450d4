#include "engine/rail_model.h"

#include <cmath>

namespace oc {

namespace {

struct Groups {
    int first[3];
    int count[3];
};

// Rails of each board type and how the voltage panel's three groups split them.
bool GroupsOf(uint32_t type, Groups* g) {
    switch (type) {
        case 1: *g = {{0, 4, 6}, {4, 2, 1}}; return true;
        case 2: *g = {{0, 3, 7}, {3, 4, 1}}; return true;
        case 4: *g = {{0, 2, 4}, {2, 2, 3}}; return true;
        default: return false;
    }
}

// Board type 1: the VT1115M takes VID codes 2-124 only.
constexpr int32_t kVidHighIndex = 122;

// Board type 2's KorTwo rails: rail, register, lowest and highest code.
struct KorTwoRail {
    int rail;
    uint8_t reg;
    int lowCode, highCode;
};
constexpr KorTwoRail kKorTwoRails[] = {{2, 2, 114, 172}, {4, 3, 116, 208}, {5, 4, 119, 170}, {6, 1, 119, 153}};

// Board type 4's rails 1-6: write register and code range.
struct EcRail {
    DWORD reg;
    int lowCode, highCode;
};
constexpr EcRail kEcRails[7] = {{0, 0, 0},         {0xC42, 74, 117}, {0xC43, 74, 117}, {0xC41, 132, 194},
                                {0xC40, 109, 210}, {0xC44, 54, 97},  {0xC45, 54, 97}};

float Code33(int code) { return RoundMillivolt(code * 3.3 / 256); }

}  // namespace

float RoundMillivolt(double volts) {
    return static_cast<float>(std::round(volts * 1000.0) / 1000.0);
}

int32_t Millivolts(double volts) { return static_cast<int32_t>(volts * 1000.0 + 0.5); }

const std::vector<float>& TableA() {
    static const std::vector<float> table = {
        1.388f, 1.425f, 1.463f, 1.500f, 1.538f, 1.575f, 1.613f, 1.650f, 1.688f, 1.725f, 1.763f,
        1.800f, 1.838f, 1.875f, 1.912f, 1.950f, 2.049f, 2.106f, 2.162f, 2.217f, 2.273f, 2.328f,
        2.384f, 2.439f, 2.494f, 2.550f, 2.605f, 2.660f, 2.716f, 2.772f, 2.827f, 2.883f};
    return table;
}

std::vector<float> Type4CoreTable() {
    std::vector<float> t(267);
    for (int i = 0; i <= 176; ++i) t[i] = RoundMillivolt(0.5 + 0.00625 * i);
    for (int i = 177; i <= 266; ++i) t[i] = static_cast<float>(1.60 + 0.01 * (i - 176));
    return t;
}

CMBTypeManager::CMBTypeManager(OcDialogSide* owner, ChipAccess& io, const volatile uint32_t* boardTypeView,
                               WORD smbusBase0)
    : owner_(owner), bus_{&io, smbusBase0}, boardTypeView_(boardTypeView) {
    builtType_ = boardTypeView_ ? *boardTypeView_ : 0;
    switch (builtType_) {
        case 1: BuildType1(); break;
        case 2: BuildType2(); break;
        case 4: BuildType4(); break;
        default: builtType_ = 0; return;
    }
    if (owner_) owner_->SetViewerLabels(L"Memory: ", L"PCIe: ");
}

CMBTypeManager::~CMBTypeManager() = default;

uint32_t CMBTypeManager::BoardType() const { return boardTypeView_ ? *boardTypeView_ : 0; }

// The rails were built for the type published then; should the view say
// otherwise now, the model has no rails for it.
bool CMBTypeManager::Current() const { return builtType_ != 0 && BoardType() == builtType_; }

int CMBTypeManager::RailCount() const { return Current() ? static_cast<int>(rails_.size()) : 0; }

int CMBTypeManager::GroupFirstRail(RailGroup group) const {
    Groups g;
    if (!Current() || group < 0 || group > 2 || !GroupsOf(builtType_, &g)) return -1;
    return g.first[group];
}

int CMBTypeManager::GroupRailCount(RailGroup group) const {
    Groups g;
    if (!Current() || group < 0 || group > 2 || !GroupsOf(builtType_, &g)) return 0;
    return g.count[group];
}

int CMBTypeManager::RailOf(int row, RailGroup group) const {
    if (row < 0 || row >= GroupRailCount(group)) return -1;
    return GroupFirstRail(group) + row;
}

const VoltageRail* CMBTypeManager::Rail(int rail) const {
    if (!Current() || rail < 0 || rail >= static_cast<int>(rails_.size())) return nullptr;
    return &rails_[rail];
}

bool CMBTypeManager::IsRemoteRailItem(uint8_t item) const {
    switch (Current() ? builtType_ : 0) {
        case 1: return item <= 3;
        case 2:
        case 4: return item <= 3 || item == 7;
        default: return false;
    }
}

float CMBTypeManager::ValueAt(int rail, int32_t index) const {
    const VoltageRail& r = rails_[rail];
    if (index < 0) return 0.0f;  // unknown
    if (builtType_ == 1) {
        switch (rail) {
            case 0: return static_cast<float>(1.0 + 0.075 * (7 - index));
            case 1: {
                const CVT1115M* vt = Module<CVT1115M>(1);
                return index >= 0 && index < static_cast<int>(vt->table.size()) ? static_cast<float>(vt->table[index])
                                                                                 : 0.0f;
            }
            case 2: return index >= 0 && index < 64 ? rails_[4].table[index] : 0.0f;
            default: break;
        }
    }
    return index >= 0 && index < static_cast<int>(r.table.size()) ? r.table[index] : 0.0f;
}

void CMBTypeManager::SetIndex(int rail, int32_t index) {
    rails_[rail].index = index;
    rails_[rail].value = ValueAt(rail, index);
}

// ---- construction ----

void CMBTypeManager::BuildType1() {
    rails_.resize(7);
    // Rail 0: IT8266R, 8 levels, index 0 the highest voltage.
    {
        VoltageRail& r = rails_[0];
        auto it = std::make_unique<CIT8266R>();
        if (it->slave) IT8266RPulse(bus_, *it);
        int32_t level = 0;
        bool read = IT8266RReadLevel(bus_, *it, &level);
        r.modules.push_back(std::move(it));
        r.lowIndex = 0;
        r.highIndex = 7;
        r.index = read ? level : -1;
    }
    // Rail 1: VT1115M. A chip that answers with no valid VID gets 0x4C
    // (1.1375 V), at most twice; a chip that does not answer gets nothing.
    {
        VoltageRail& r = rails_[1];
        auto vt = std::make_unique<CVT1115M>();
        BuildVr11Table(*vt);
        int32_t index = -1;
        bool read = false;
        float v = VT1115MReadVid(bus_, *vt, &index, &read);
        for (int tries = 0; read && v == 0.0f && tries < 2; ++tries) {
            VT1115MWriteVid(bus_, *vt, 0x4C);
            v = VT1115MReadVid(bus_, *vt, &index, &read);
        }
        r.modules.push_back(std::move(vt));
        r.lowIndex = 0;
        r.highIndex = kVidHighIndex;
        r.index = index;
    }
    // Rail 2: uP6262 channel 2; values from rail 4's table.
    rails_[2].modules.push_back(std::make_unique<CuP6262>(2, 0x60));
    rails_[2].index = 1;
    rails_[2].highIndex = 63;
    // Rail 3: KorOne channel 5 with the IT8720F's range switch. The range
    // is known only when the GPIO base was read, the output that switches it
    // enabled and its pin read; a base that could not be read tells nothing
    // (the output is then left as it is).
    {
        VoltageRail& r = rails_[3];
        auto kor = std::make_unique<CKorOne>();
        const int32_t channels[2] = {5, 6};
        bool driving = KorOneInit(bus_, *kor, channels, 6);
        auto sio = std::make_unique<CIT8720F>();
        bool low = false;
        bool rangeKnown = IT8720FReadGpioBase(bus_, *sio) && IT8720FEnableGpio(bus_, *sio) &&
                          IT8720FReadRangeBit(bus_, *sio, &low);
        int32_t level = 0;
        bool levelKnown = KorOneReadLevel(bus_, *kor, &level);
        r.modules.push_back(std::move(kor));
        r.modules.push_back(std::move(sio));
        r.table = TableA();
        r.highIndex = 31;
        r.index = driving && rangeKnown && levelKnown ? ((low ? 0 : 16) | level) : -1;
    }
    // Rail 4: uP6262 channel 3.
    {
        VoltageRail& r = rails_[4];
        r.modules.push_back(std::make_unique<CuP6262>(3, 0x60));
        r.table = {1.100f, 1.115f, 1.120f, 1.125f};
        for (int i = 4; i < 64; ++i) r.table.push_back(static_cast<float>(1.140 + 0.015 * (i - 4)));
        r.index = 1;
        r.highIndex = 63;
    }
    // Rail 5: KorOne channel 7, low range only.
    {
        VoltageRail& r = rails_[5];
        auto kor = std::make_unique<CKorOne>();
        const int32_t channels[2] = {7, 8};
        bool driving = KorOneInit(bus_, *kor, channels, 8);
        int32_t level = 0;
        bool read = KorOneReadLevel(bus_, *kor, &level) && driving;
        r.modules.push_back(std::move(kor));
        r.table.assign(TableA().begin(), TableA().begin() + 16);
        r.highIndex = 15;
        r.index = read ? level : -1;
    }
    // Rail 6: uP6262 channel 1.
    {
        VoltageRail& r = rails_[6];
        r.modules.push_back(std::make_unique<CuP6262>(1, 0x60));
        for (int i = 0; i < 64; ++i) r.table.push_back(static_cast<float>(1.50 + 0.02 * i));
        r.index = 1;
        r.highIndex = 63;
    }
    for (int i = 0; i < 7; ++i) rails_[i].value = ValueAt(i, rails_[i].index);
}

void CMBTypeManager::BuildType2() {
    rails_.resize(8);
    {
        VoltageRail& r = rails_[0];
        r.modules.push_back(std::make_unique<CuP6262>(1, 0x60));
        r.modules.push_back(std::make_unique<CuP6262>(2, 0x60));
        for (int i = 0; i < 64; ++i) r.table.push_back(10.0f * i);
        r.index = 1;
        r.highIndex = 63;
    }
    {
        VoltageRail& r = rails_[1];
        r.modules.push_back(std::make_unique<CuP6262>(3, 0x60));
        for (int i = 0; i <= 30; ++i) r.table.push_back(20.0f * i);
        r.index = 1;
        r.highIndex = 30;
    }
    {
        VoltageRail& r = rails_[3];
        r.modules.push_back(std::make_unique<CuP6262>(3, 0x6A));
        for (int i = 0; i < 36; ++i) r.table.push_back(static_cast<float>(1.10 + 0.02 * i));
        r.index = 1;
        r.highIndex = 35;
    }
    {
        VoltageRail& r = rails_[7];
        r.modules.push_back(std::make_unique<CuP6262>(1, 0x6A));
        r.modules.push_back(std::make_unique<CuP6262>(2, 0x6A));
        r.table = {1.50f, 1.55f};
        for (int i = 2; i < 66; ++i) r.table.push_back(static_cast<float>(1.60 + 0.01 * (i - 2)));
        r.index = 0;
        r.highIndex = 65;
    }
    // The KorTwo rails in rail order: a code outside the rail's range is
    // brought inside and written back, but only when the chip answered; a
    // rail whose chip did not answer, or did not take the code, stays unknown.
    for (int rail = 1; rail < 8; ++rail) {
        const KorTwoRail* k = nullptr;
        for (const KorTwoRail& c : kKorTwoRails)
            if (c.rail == rail) k = &c;
        if (!k) continue;
        VoltageRail& r = rails_[rail];
        auto kor = std::make_unique<CKorTwo>(k->reg);
        uint8_t code = 0;
        bool read = KorTwoReadLevel(bus_, *kor, &code);
        int c = code;
        if (c < k->lowCode || c > k->highCode) {
            c = c < k->lowCode ? k->lowCode : k->highCode;
            if (read) read = KorTwoWriteLevel(bus_, *kor, static_cast<uint8_t>(c)) != FALSE;
        }
        r.modules.push_back(std::move(kor));
        for (int code2 = k->lowCode; code2 <= k->highCode; ++code2) {
            switch (rail) {
                case 2: r.table.push_back(RoundMillivolt(code2 * 3.6 / 256)); break;
                case 4: r.table.push_back(RoundMillivolt(code2 * 0.0086539)); break;
                default: r.table.push_back(RoundMillivolt(1.4003 + 0.011766 * (code2 - k->lowCode))); break;
            }
        }
        r.highIndex = k->highCode - k->lowCode;
        r.index = read ? c - k->lowCode : -1;
    }
    for (int i = 0; i < 8; ++i) rails_[i].value = ValueAt(i, rails_[i].index);
}

void CMBTypeManager::BuildType4() {
    rails_.resize(7);
    {
        VoltageRail& r = rails_[0];
        r.modules.push_back(std::make_unique<CKorThree>());
        // Without the mode flags the index cannot be read either.
        bool modeRead = false, lockRead = false;
        ecMode_.direct = IsEcVcoreDirect(bus_, &modeRead);
        ecMode_.locked = IsEcVcoreLocked(bus_, &lockRead);
        int32_t index = 0;
        bool read = modeRead && lockRead && ReadEcVcoreIndex(bus_, ecMode_, &index);
        if (ecMode_.direct) {
            for (int i = 0; i < 127; ++i) r.table.push_back(static_cast<float>(0.01 * i));
            r.lowIndex = 0;
            r.highIndex = 126;
        } else {
            r.table = Type4CoreTable();
            r.lowIndex = 60;
            r.highIndex = 266;
        }
        r.index = !read ? -1 : index < r.lowIndex ? r.lowIndex : index > r.highIndex ? r.highIndex : index;
    }
    for (int rail = 1; rail <= 6; ++rail) {
        VoltageRail& r = rails_[rail];
        const EcRail& e = kEcRails[rail];
        r.modules.push_back(std::make_unique<CKorThree>());
        BYTE code = 0;
        bool read = EcRead(*bus_.io, e.reg + 8, &code) != FALSE;
        int c = code < e.lowCode ? e.lowCode : code > e.highCode ? e.highCode : code;
        for (int code2 = e.lowCode; code2 <= e.highCode; ++code2) r.table.push_back(Code33(code2));
        r.highIndex = e.highCode - e.lowCode;
        r.index = read ? c - e.lowCode : -1;
    }
    for (int i = 0; i < 7; ++i) rails_[i].value = ValueAt(i, rails_[i].index);
}

// ---- operations ----

float CMBTypeManager::GetRailValue(int row, RailGroup group) const {
    int rail = RailOf(row, group);
    return rail < 0 ? -1.0f : rails_[rail].value;
}

bool CMBTypeManager::RailKnown(int row, RailGroup group) const {
    int rail = RailOf(row, group);
    return rail >= 0 && rails_[rail].index >= 0;
}

void CMBTypeManager::StepRail(int row, RailGroup group, int up) {
    int rail = RailOf(row, group);
    if (rail < 0) return;
    VoltageRail& r = rails_[rail];
    // An unknown rail has nowhere to step from: a guess could lie anywhere.
    if (r.index < 0) return;
    // Board type 1's rails 0 and 1 count downwards from the highest voltage.
    bool inverted = builtType_ == 1 && (rail == 0 || rail == 1);
    int32_t next = r.index + ((up != 0) != inverted ? 1 : -1);
    if (next >= r.lowIndex && next <= r.highIndex) SetIndex(rail, next);
}

// What the chips of a rail hold now, as an index (-1: unknown), read after
// a write that did not go through as a whole. Board type 1's rail 3 keeps
// the range it knows: a switch that failed leaves it unknown, and its port,
// which may read all ones without answering, is not asked again.
int32_t CMBTypeManager::ReadRail(int rail) {
    int32_t index = -1;
    switch (builtType_) {
        case 1:
            switch (rail) {
                case 0: {
                    int32_t level = 0;
                    if (IT8266RReadLevel(bus_, *Module<CIT8266R>(0), &level)) index = level;
                    break;
                }
                case 1: {
                    bool read = false;
                    VT1115MReadVid(bus_, *Module<CVT1115M>(1), &index, &read);
                    if (!read) index = -1;
                    break;
                }
                case 3: {
                    int32_t level = 0;
                    int8_t range = Module<CIT8720F>(3, 1)->rangeBit;
                    if (range >= 0 && KorOneReadPair(bus_, *Module<CKorOne>(3, 0), &level))
                        index = (range ? 0 : 16) | level;
                    break;
                }
                case 5: {
                    int32_t level = 0;
                    if (KorOneReadPair(bus_, *Module<CKorOne>(5), &level)) index = level;
                    break;
                }
            }
            break;
        case 2:
            for (const KorTwoRail& k : kKorTwoRails) {
                uint8_t code = 0;
                if (k.rail == rail && KorTwoReadLevel(bus_, *Module<CKorTwo>(rail), &code) && code >= k.lowCode &&
                    code <= k.highCode)
                    index = code - k.lowCode;
            }
            break;
        case 4: {
            // As at the start: a reading outside the range shows at its end.
            const VoltageRail& r = rails_[rail];
            bool read = false;
            if (rail == 0) {
                read = ReadEcVcoreIndex(bus_, ecMode_, &index);
            } else {
                BYTE code = 0;
                read = EcRead(*bus_.io, kEcRails[rail].reg + 8, &code) != FALSE;
                index = code - kEcRails[rail].lowCode;
            }
            index = !read ? -1 : index < r.lowIndex ? r.lowIndex : index > r.highIndex ? r.highIndex : index;
            break;
        }
    }
    return index;
}

void CMBTypeManager::ApplyRail(int rail) {
    if (!Current() || rail < 0 || rail >= static_cast<int>(rails_.size())) return;
    VoltageRail& r = rails_[rail];
    const bool known = r.index >= 0;
    switch (builtType_) {
        case 1:
            switch (rail) {
                case 0:
                    if (known) {
                        uint32_t word = ((r.index & 1) << 6) | (((r.index >> 1) & 1) << 8) | (((r.index >> 2) & 1) << 9);
                        if (!IT8266RWriteLevel(bus_, *Module<CIT8266R>(0), word)) SetIndex(0, ReadRail(0));
                    }
                    break;
                case 1:
                    if (known && r.index <= kVidHighIndex &&
                        !VT1115MWriteVid(bus_, *Module<CVT1115M>(1), static_cast<uint8_t>(r.index + 2)))
                        SetIndex(1, ReadRail(1));
                    if (owner_) owner_->LaunchFrontPanelTool();
                    break;
                case 2:
                case 4:
                case 6:
                    if (owner_) owner_->LaunchFrontPanelTool();
                    break;
                case 3:
                    if (known) {
                        CKorOne& kor = *Module<CKorOne>(3, 0);
                        CIT8720F& sio = *Module<CIT8720F>(3, 1);
                        // A level that does not drive the channel, or a range
                        // that cannot be switched from a known one: nothing goes.
                        if (!kor.driving || !sio.gpioEnabled || sio.rangeBit < 0) {
                            SetIndex(3, -1);
                            break;
                        }
                        // The level and the range are two writes; between them the rail
                        // runs at one of them with the other's old setting. Into the low
                        // range the range goes first, into the high one the level: the
                        // state between then never lies above both the old and the new
                        // voltage, whatever the old setting was. The level that depends
                        // on the new range goes only once the range is switched.
                        const bool low = r.index < 16;
                        const uint8_t level = static_cast<uint8_t>(r.index & 15);
                        bool ok = low ? IT8720FSetGpio(bus_, sio, true) && KorOneWriteLevel(bus_, kor, level)
                                      : KorOneWriteLevel(bus_, kor, level) && IT8720FSetGpio(bus_, sio, false);
                        if (!ok) SetIndex(3, ReadRail(3));
                    }
                    break;
                case 5:
                    if (known) {
                        CKorOne& kor = *Module<CKorOne>(5);
                        if (!kor.driving)
                            SetIndex(5, -1);
                        else if (!KorOneWriteLevel(bus_, kor, static_cast<uint8_t>(r.index & 15)))
                            SetIndex(5, ReadRail(5));
                    }
                    break;
            }
            break;
        case 2:
            for (const KorTwoRail& k : kKorTwoRails)
                if (k.rail == rail && known &&
                    !KorTwoWriteLevel(bus_, *Module<CKorTwo>(rail), static_cast<uint8_t>(r.index + k.lowCode)))
                    SetIndex(rail, ReadRail(rail));
            break;
        case 4:
            if (!known) break;
            if (rail == 0) {
                if (!ecMode_.direct && ecMode_.locked) break;  // nothing is written
                // In VID mode the VID register reads back what was asked for,
                // not what the core runs at: after a request that failed the
                // core's setting is not known.
                if (!WriteEcVcore(bus_, ecMode_, r.index) && !ecMode_.direct) {
                    SetIndex(0, -1);
                    break;
                }
            } else {
                WriteEcRail(bus_, kEcRails[rail].reg, static_cast<uint8_t>(r.index + kEcRails[rail].lowCode));
            }
            // A write the controller did not answer looks like one that
            // went, and a request it was not asked to apply changes nothing:
            // what counts is what it reads back.
            SetIndex(rail, ReadRail(rail));
            break;
    }
}

int32_t CMBTypeManager::SetRailFromRemote(uint8_t item, uint16_t code, bool apply) {
    if (!IsRemoteRailItem(item)) return -1;
    int rail = -1;
    int32_t index = code;
    float value = 0;
    int32_t answer = 0;
    if (builtType_ == 1) {
        switch (item) {
            case 0:
                // VID codes 2-124, the ones the chip takes.
                if (code < 2 || code > kVidHighIndex + 2) return -999;
                rail = 1;
                index = code - 2;
                break;
            case 1: rail = 6; break;
            case 2: rail = 2; break;
            case 3: rail = 4; break;
        }
        if (index < rails_[rail].lowIndex || index > rails_[rail].highIndex) return -1;
        value = ValueAt(rail, index);
        // The VT1115M's own table holds 64-bit volts, half millivolts included.
        answer = rail == 1 ? Millivolts(Module<CVT1115M>(1)->table[index]) : Millivolts(value);
    } else {
        rail = item;
        if (rail >= static_cast<int>(rails_.size())) return -1;
        // The bounds steps keep to: board type 4's core voltage in VID mode
        // has entries below its floor that no setting may reach.
        const VoltageRail& r = rails_[rail];
        if (index < r.lowIndex || index > r.highIndex || index >= static_cast<int>(r.table.size())) return -1;
        value = r.table[index];
        // Board type 2's rails 0 and 1 count millivolts already.
        answer = builtType_ == 2 && item <= 1 ? static_cast<int32_t>(value) : Millivolts(value);
    }
    if (!apply) return answer;
    SetIndex(rail, index);
    if (owner_) {
        owner_->PostApplyClick();
        owner_->PostToRailOwner(WM_USER + 8);
    }
    return answer;
}

namespace {

struct CpuBand {
    uint32_t low, high;
    int32_t rail0, rail1, rail2, rail3;
};
constexpr CpuBand kCpuBands[] = {
    {20, 30, 7, 13, 18, 6}, {31, 35, 7, 16, 18, 6}, {36, 40, 7, 20, 18, 6},
    {41, 45, 7, 29, 18, 4}, {46, 50, 7, 35, 15, 4}, {51, 55, 7, 45, 15, 4},
    {56, 60, 7, 48, 11, 3}, {61, 65, 7, 56, 8, 3},  {66, 0xFFFFFFFF, 7, 64, 8, 3},
};
struct SystemBand {
    uint32_t low, high;
    int32_t rail4;
};
constexpr SystemBand kSystemBands[] = {
    {20, 30, 28}, {31, 35, 25}, {36, 40, 21}, {41, 45, 18},
    {46, 50, 15}, {51, 55, 11}, {56, 60, 8},  {61, 0xFFFFFFFF, 0},
};

}  // namespace

void CMBTypeManager::ApplyTemperaturePreset(int32_t cpu, int32_t system) {
    if (Current() && builtType_ == 1) {
        // Compared unsigned: -1 (no reading) counts as the hottest band.
        uint32_t c = static_cast<uint32_t>(cpu), s = static_cast<uint32_t>(system);
        for (const CpuBand& b : kCpuBands) {
            if (c < b.low || c > b.high) continue;
            const int32_t idx[4] = {b.rail0, b.rail1, b.rail2, b.rail3};
            for (int rail = 0; rail < 4; ++rail) SetIndex(rail, idx[rail]);
        }
        for (const SystemBand& b : kSystemBands) {
            if (s < b.low || s > b.high) continue;
            SetIndex(4, b.rail4);
        }
        for (int rail = 0; rail <= 4; ++rail) ApplyRail(rail);
    }
    if (owner_) owner_->PostToRailOwner(WM_USER + 5);
}

}  // namespace oc
