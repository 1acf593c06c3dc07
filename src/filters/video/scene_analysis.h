#pragma once

// Scene changes found from picture content: each frame is reduced to a grid of 8 x 8 block
// brightness values; a cut is an isolated peak of the frame-to-frame difference, a fade through black
// a local minimum of brightness. Decided two frames late.

#include <cstdint>
#include <vector>

struct BITMAPINFOHEADER;

namespace fw::video {

class SceneAnalysis {
public:
    static constexpr int kBlock = 8;

    // A new grid restarts the analysis.
    void SetGrid(int columns, int rows);
    void Reset();

    // The slot for the next frame's signature, `Cells()` bytes; holds what was there five frames ago
    // until it is filled.
    uint8_t* NextSlot();
    int Cells() const { return _cells; }

    // Fills `slot` from a picture: planar 4:2:0 and YUY2 from their luma, 24-bit, 8-bit and 16-bit RGB
    // from the colour bytes. `bits` holds `size` bytes. Other layouts leave the slot as it was.
    void FillSignature(const BITMAPINFOHEADER& header, const uint8_t* colours, const uint8_t* bits, size_t size,
                       uint8_t* slot) const;

    // The frame number of a scene start found now (two frames back), 0 on the third frame, or -1.
    int Decide();

private:
    uint8_t* Slot(int k);

    static constexpr int kThreshold = 13;
    static constexpr int kDarkLevel = 25;
    static constexpr int kVotes = 3;
    int _columns = 20;
    int _rows = 15;
    int _cells = 300;
    std::vector<uint8_t> _ring;  // five signatures; empty until first used
    int _index = 0;
    int _d[5] = {};
    int _m[5] = {};
    bool _dark_cooldown = false;
    int _last_cut = 0;
    int _analysed = 0;
};

}  // namespace fw::video
