#pragma once

// The video output board. No board is driven here: the one board answers every operation
// neutrally, and its frame buffers are ordinary frame buffers in main memory that report
// themselves allocated. Code that uses the board works unchanged with it.

#include <cstdint>
#include <string>

#include "titler/render/fbuf.h"

namespace fw::titler {

class TV_FBUF : public FBUF {
    DECLARE_SERIAL(TV_FBUF)
    KOBJ_DECLARE_REGISTRATION
public:
    TV_FBUF();
    TV_FBUF(int width, int height);
    // 1 when the buffer's memory exists.
    std::int32_t allocated = 1;
};

class TV_BOARD {
public:
    virtual ~TV_BOARD() = default;
    virtual void Open() {}
    virtual void Close() {}
    // When live, graphic views show the board's buffer instead of one of their own.
    virtual int IsLive() const { return 0; }
    virtual FBUF* GetProgramOutput() { return nullptr; }
    virtual FBUF* GetPreviewOutput() { return nullptr; }
    virtual FBUF* MapBuffer(FBUF* buffer, int) { return buffer; }
    virtual KPTR<TV_FBUF> AllocFbufLike(const FBUF& like, int, int);
    // `owner` and `purpose` name the requester and the use.
    virtual KPTR<TV_FBUF> AllocFbuf(int width, int height, const std::string& owner, const std::string& purpose);
    virtual KPTR<TV_FBUF> AllocEmptyFbuf();
    virtual void Idle() {}

    std::int32_t board_present = 0;
};

TV_BOARD& GetTvBoard();

}  // namespace fw::titler
