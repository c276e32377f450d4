/*
 * Holds one ToolState, built on first use; BoardType gives 0 without a view.
 */
#include "front_panel/tool_state.h"

namespace fpanel {

ToolState& Tool() {
    static ToolState state;
    return state;
}

uint32_t BoardType() {
    const BoardTypeBlock* view = Tool().BoardTypeView;
    return view ? view->boardType : 0;
}

}  // namespace fpanel
