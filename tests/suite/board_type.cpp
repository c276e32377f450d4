// The board model this program of the whole-system test runs on.
int SuiteBoardType() { return SUITE_BOARD_TYPE; }
