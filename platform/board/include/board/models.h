// One builder per board model (platform/board/models.cpp).
#pragma once

#include <stdint.h>

namespace board {

class Board;

// Attaches model `type`'s devices, MSRs and memory to a board whose buses
// are empty. False for a type that has no model.
bool BuildBoardModel(Board& board, uint32_t type);

}  // namespace board
