// The board model this program of the whole-system test runs on (0: the
// program of the closes during message boxes, which choose their own).
int SuiteBoardType() { return SUITE_BOARD_TYPE; }
