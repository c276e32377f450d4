// A window and a link for the board objects without either: keys written,
// input to read, a clock that the test moves, and the other tools' windows
// as recorded requests.
#pragma once

#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include "front_panel/board_ctrl.h"

namespace fpanel_test {

struct Request {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool sent;  // SendMessage; else posted
};

class FakeTools : public fpanel::RemoteTools {
public:
    static HWND Overclocking() { return reinterpret_cast<HWND>(0x1010); }
    static HWND Monitor() { return reinterpret_cast<HWND>(0x2020); }

    bool overclocking = true;
    bool monitor = true;
    bool answering = true;  // false: every request times out
    // The overclocking tool's answer: 1000 + 10 x code mV.
    std::function<LRESULT(UINT, WPARAM, LPARAM)> answer = [](UINT, WPARAM, LPARAM l) {
        return static_cast<LRESULT>(1000 + 10 * ((l >> 16) & 0xFF));
    };
    std::vector<Request> requests;

    HWND FindOverclocking() override { return overclocking ? Overclocking() : nullptr; }
    HWND FindMonitor() override { return monitor ? Monitor() : nullptr; }
    bool Send(HWND w, UINT m, WPARAM wp, LPARAM lp, LRESULT* out) override {
        requests.push_back({w, m, wp, lp, true});
        if (!answering) return false;
        if (out) *out = answer(m, wp, lp);
        return true;
    }
    bool Post(HWND w, UINT m, WPARAM wp, LPARAM lp) override {
        requests.push_back({w, m, wp, lp, false});
        return true;
    }
};

class FakeHost : public fpanel::PanelHost {
public:
    PanelMenuState state = {};
    fpanel::MenuFlags flags;
    bool link = true;
    bool keysDisabled = false;
    int redraws = 0;
    int transmitErrors = 0;
    std::vector<uint8_t> written;
    // Bytes on their way, each with its tick of arrival, and line errors
    // the port reports from their tick on.
    std::deque<std::pair<uint8_t, uint32_t>> input;
    std::deque<uint32_t> lineErrors;
    uint32_t now = 100000;
    FakeTools tools;
    const HwmShareBlock* block = nullptr;
    // Called for each key written (a panel that answers).
    std::function<void(PanelKeyCode)> onKey;
    // Called on the box, while it is up.
    std::function<void()> whileBoxUp;
    bool boxUp = false;

    // Bytes that came now, or at a tick of their own (the window was busy).
    void Arrive(std::initializer_list<uint8_t> bytes) { ArriveAt(now, bytes); }
    void ArriveAt(uint32_t at, std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) input.emplace_back(b, at);
    }
    void LineErrorAt(uint32_t at) { lineErrors.push_back(at); }

    void SetMenuLevel(int level) override { state.level = level; }
    void SetMenuSelection(int index, int value) override { state.sel[index] = value; }
    void SetSaveMark(uint8_t mark) override { state.mark = mark; }
    bool LinkFlag() const override { return link; }
    void SetLinkFlag(bool linked) override { link = linked; }
    void DisableKeys(bool disable) override { keysDisabled = disable; }
    void RedrawDisplay() override { ++redraws; }
    void ShowTransmitError() override {
        // One box at a time, as the window shows it.
        if (boxUp) return;
        ++transmitErrors;
        boxUp = true;
        if (whileBoxUp) whileBoxUp();
        boxUp = false;
    }
    void WriteKey(PanelKeyCode key) override {
        written.push_back(key);
        if (onKey) onKey(key);
    }
    // What has come by now, as the port gives it.
    int ReadInput(uint8_t* buffer, int capacity, uint32_t* arrivals, bool* lineError) override {
        *lineError = false;
        while (!lineErrors.empty() && !fpanel::TickAfter(lineErrors.front(), now)) {
            *lineError = true;
            lineErrors.pop_front();
        }
        int n = 0;
        while (n < capacity && !input.empty() && !fpanel::TickAfter(input.front().second, now)) {
            buffer[n] = input.front().first;
            arrivals[n++] = input.front().second;
            input.pop_front();
        }
        return n;
    }
    uint32_t NowMs() override { return now; }
    fpanel::MenuFlags& Flags() override { return flags; }
    fpanel::RemoteTools& Tools() override { return tools; }
    const HwmShareBlock* SensorBlock() override { return block; }
    fpanel::ClockTime LastTick() override { return {12, 34, 56}; }
};

}  // namespace fpanel_test
