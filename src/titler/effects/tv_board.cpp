/*
 * Creates the board's frame buffers and holds the one board object that callers share.
 */
#include "titler/effects/tv_board.h"

namespace fw::titler {

KOBJ_IMPLEMENT_REGISTRATION(TV_FBUF, "tvfb")
IMPLEMENT_SERIAL(TV_FBUF, FBUF, 1)

TV_FBUF::TV_FBUF() = default;
TV_FBUF::TV_FBUF(int width, int height) : FBUF(width, height) {}

// Takes only the size from `like`; the other two arguments are ignored.
KPTR<TV_FBUF> TV_BOARD::AllocFbufLike(const FBUF& like, int, int) {
    return KPTR<TV_FBUF>(new TV_FBUF(like.Width(), like.Height()));
}

KPTR<TV_FBUF> TV_BOARD::AllocFbuf(int width, int height, const std::string&, const std::string&) {
    return KPTR<TV_FBUF>(new TV_FBUF(width, height));
}

KPTR<TV_FBUF> TV_BOARD::AllocEmptyFbuf() { return KPTR<TV_FBUF>(new TV_FBUF); }

// Built on the first call; later calls return the same board.
TV_BOARD& GetTvBoard() {
    static TV_BOARD board;
    return board;
}

}  // namespace fw::titler
