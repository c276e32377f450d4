// The voltage adjustment panel of the overclocking dialog: three lists
// (CPU, Chipset, Memory) of the board's rails with the measured voltage of a
// sensor of the same name, the rail model's target and two arrows that step
// the target; an inner panel that carries the lists and their headings and
// scrolls when they do not fit; the rail model itself.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "common_ui/png_image.h"
#include "engine/chip_access.h"
#include "engine/dialog_side.h"
#include "engine/rail_model.h"
#include "fx/fx.h"
#include "hwm_records.h"

struct VoltageRow {
    std::wstring name;
    float measured = -1.0f;  // volts from the shared block; -1.0 until a reading arrives
    float target = 0;        // the rail model's value, in the rail's unit
    bool namesRail = false;  // the row names a rail of the board (its target is shown)
    bool known = true;       // the rail's setting is known
    bool downHover = false, downPressed = false, upHover = false, upPressed = false;
};

class CVoltageListView : public CWnd {
    DECLARE_DYNAMIC(CVoltageListView)
public:
    static constexpr UINT_PTR kHoverTimer = 1;
    static constexpr UINT kHoverPeriodMs = 50;

    CVoltageListView();
    ~CVoltageListView() override;

    BOOL DestroyWindow() override;
    virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    void SetHeaderTitle();
    void SetHeaderTemperature(float value);
    int AddItem(const std::wstring& name);
    void SetMeasuredValue(int row, float value);
    void SetTargetValue(int row, float value, bool namesRail = true, bool known = true);
    void ClearArrowStates();

    int RowCount() const { return static_cast<int>(m_rows.size()); }
    const VoltageRow& Row(int row) const { return m_rows[static_cast<size_t>(row)]; }
    bool Narrowed() const { return m_narrowed; }
    int Width() const;

protected:
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnSize(UINT type, int cx, int cy);
    DECLARE_MESSAGE_MAP()

private:
    void Paint(HDC target);
    void InvalidateArrow(int row, bool up);
    void InvalidateRow(int row);
    void PostStep(UINT message, int row);
    void FreeImages();

    std::wstring m_title;
    float m_headerTemperature = -1.0f;
    std::vector<VoltageRow> m_rows;
    UINT_PTR m_hoverTimer = 0;
    int m_hoverDownRow = -1;
    int m_hoverUpRow = -1;
    bool m_narrowed = false;
    // Down arrow normal, hover, pressed; up arrow normal, hover, pressed.
    PngImage* m_arrows[6] = {};
};

class CInnerPanelWnd : public CWnd {
    DECLARE_DYNAMIC(CInnerPanelWnd)
protected:
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnSize(UINT type, int cx, int cy);
    DECLARE_MESSAGE_MAP()
};

// What the rail model needs from outside the panel: the dialog side it
// posts to and launches through, the chip access, and the published board type.
struct RailModelSource {
    oc::OcDialogSide* side = nullptr;
    oc::ChipAccess* io = nullptr;
    const volatile uint32_t* boardTypeView = nullptr;
    WORD smbusBase0 = 0;
};

class CVolAdjPanelWnd : public CWnd {
    DECLARE_DYNAMIC(CVolAdjPanelWnd)
public:
    static constexpr UINT kStepDown = 0x526;
    static constexpr UINT kStepUp = 0x527;
    static constexpr UINT kRefreshAfterPreset = WM_USER + 5;
    static constexpr UINT kRefreshAfterRemote = WM_USER + 8;
    static constexpr UINT_PTR kRefreshTimer = 1;
    static constexpr UINT kRefreshPeriodMs = 3000;

    CVolAdjPanelWnd();
    ~CVolAdjPanelWnd() override;

    // Set before Create: where the rail model it builds reaches the hardware.
    void SetRailModelSource(const RailModelSource& source) { m_source = source; }

    BOOL OnCmdMsg(UINT id, UINT code) override;
    BOOL DestroyWindow() override;
    virtual int AddRailName(int group, const std::wstring& name);
    virtual int AddListRow(CVoltageListView* list, int group, const std::wstring& name);
    virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // Rows of the three registry values (subkey "overclocking"), then the layout.
    void FillFromRegistry();
    void LayoutLists();
    void ShowListScrollBar(bool show);
    void ScrollLists();
    void ApplyAllRails();
    // The calibration request: the preset by temperature, then the calibration
    // tool is told to close.
    void OnVolChangeNotify();
    // One timer tick: temperatures, measured values and targets.
    void Refresh();

    oc::CMBTypeManager* RailModel() const { return m_model.get(); }
    CVoltageListView* List(int group) const;
    CInnerPanelWnd* Inner() const { return m_inner.get(); }
    CScrollBar* ScrollBar() const { return m_scroll.get(); }

protected:
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg LRESULT OnStepDown(WPARAM, LPARAM lParam);
    afx_msg LRESULT OnStepUp(WPARAM, LPARAM lParam);
    afx_msg LRESULT OnRefreshAfterPreset(WPARAM, LPARAM);
    afx_msg LRESULT OnRefreshAfterRemote(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    LRESULT Step(LPARAM lParam, int up);
    void RefreshTargets();
    int ListsHeight() const;

    RailModelSource m_source;
    std::unique_ptr<CInnerPanelWnd> m_inner;
    std::unique_ptr<CScrollBar> m_scroll;
    std::unique_ptr<CVoltageListView> m_lists[3];
    std::unique_ptr<oc::CMBTypeManager> m_model;
};
