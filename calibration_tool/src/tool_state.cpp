/*
 * Holds the single ToolState, built on the first Tool() call.
 */
#include "calibration_tool/tool_state.h"

namespace vestrel {

ToolState& Tool() {
    static ToolState state;
    return state;
}

}  // namespace vestrel
