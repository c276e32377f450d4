/*
 * Holds the one shared ToolState, built on first use.
 */
#include "oc_tool/tool_state.h"

namespace octool {

ToolState& Tool() {
    static ToolState state;
    return state;
}

}  // namespace octool
