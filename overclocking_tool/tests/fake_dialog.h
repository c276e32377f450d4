// The dialog side as the engine sees it, recording what it is asked.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/dialog_side.h"

namespace octest {

// Stands in for the dialog and keeps what the engine hands it, so a test can look at it
// afterwards. The rail model's calls land in plain fields without a lock, so those are for one
// thread at a time. The clock calls share the slider and reading fields with SetSlider, Slider and
// Readings, and both sides reach them under the lock.
class FakeDialog : public oc::OcDialogSide {
public:
    // Rail model side.
    int applyClicks = 0;
    std::vector<UINT> ownerPosts;
    int launches = 0;
    std::wstring memoryLabel, pcieLabel;

    void PostApplyClick() override { ++applyClicks; }
    void PostToRailOwner(UINT message) override { ownerPosts.push_back(message); }
    HWND LaunchFrontPanelTool() override {
        ++launches;
        return nullptr;
    }
    void SetViewerLabels(const wchar_t* memory, const wchar_t* pcie) override {
        memoryLabel = memory;
        pcieLabel = pcie;
    }

    // Clock thread side (another thread: everything under the lock).
    bool GetSliderPos(oc::ClockSlider slider, int* pos) override {
        // Runs before the lock is taken: the mutex is not recursive, so a hook that calls
        // SetSlider or Slider would deadlock under it.
        if (onSliderRead) onSliderRead();
        std::lock_guard<std::mutex> hold(lock);
        int i = static_cast<int>(slider);
        // A missing slider leaves *pos as it was.
        if (!sliderExists[i]) return false;
        *pos = sliders[i];
        return true;
    }
    void SetSliderPos(oc::ClockSlider slider, int pos) override {
        std::lock_guard<std::mutex> hold(lock);
        int i = static_cast<int>(slider);
        // Recorded even for a slider that does not exist. Slider 1 at position 250 becomes 10250,
        // so positions have to stay within 0 to 9999 to be told apart.
        sliderSets.push_back(i * 10000 + pos);
        if (sliderExists[i]) sliders[i] = pos;
    }
    void InvalidateDialogRect(const RECT& r) override {
        std::lock_guard<std::mutex> hold(lock);
        invalidated.push_back(r);
    }
    void UpdateClockViewer(const oc::ClockReading& reading, const std::wstring& name) override {
        std::lock_guard<std::mutex> hold(lock);
        readings.push_back(reading);
        cpuName = name;
    }

    void SetSlider(oc::ClockSlider slider, int pos) {
        std::lock_guard<std::mutex> hold(lock);
        sliders[static_cast<int>(slider)] = pos;
    }
    int Slider(oc::ClockSlider slider) {
        std::lock_guard<std::mutex> hold(lock);
        return sliders[static_cast<int>(slider)];
    }
    size_t Readings() {
        std::lock_guard<std::mutex> hold(lock);
        return readings.size();
    }

    // Called on the clock thread before each slider read.
    std::function<void()> onSliderRead;
    std::mutex lock;
    bool sliderExists[3] = {true, true, false};
    int sliders[3] = {0, 0, 0};
    std::vector<int> sliderSets;  // slider * 10000 + position
    std::vector<RECT> invalidated;
    std::vector<oc::ClockReading> readings;
    std::wstring cpuName;
};

}  // namespace octest
