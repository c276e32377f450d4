/*
 * Holds the one state object that the tool's parts share, and maps panel control ids to page
 * numbers, with -1 for other ids.
 */
#include "monitor_tool/tool_state.h"

#include "monitor_tool/resource.h"

namespace hwmtool {

ToolState& Tool() {
    static ToolState state;
    return state;
}

int PageOfPanelId(int panelId) {
    switch (panelId) {
        case IDC_PANEL_VOLTAGE:
            return 0;
        case IDC_PANEL_FAN:
            return 1;
        case IDC_PANEL_TEMP:
            return 2;
        default:
            return -1;
    }
}

}  // namespace hwmtool
