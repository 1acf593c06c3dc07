#pragma once

// Drawing colour ramps: the four-corner gradient filler and the fill glyph descriptor that
// renders a ramp once per output size through the glyph cache.

#include <array>
#include <cstdint>
#include <memory>

#include "platform/object/gdi_types.h"
#include "titler/model/geometry/vectors.h"
#include "titler/render/fbuf.h"
#include "titler/render/glyph.h"

namespace fw::titler {

class RAMP;
class DNODE;

// Fills a frame buffer with a gradient over an integer quad (corners bottom-left, bottom-right,
// top-right, top-left in the buffer's coordinates), one row per step, in 16.16 fixed point.
// Pixels of a row outside the span are cleared; rows no two edges cross stay as they are.
class QuadGradientFill {
public:
    void Start(FBUF* target, const std::array<POINT, 4>& quad, const std::array<std::uint32_t, 4>& colours,
               bool run_to_end);
    // 0 once finished.
    int Step();
    void Run();
    void Clear();
    int State() const { return _state; }

private:
    struct Edge {
        double y0 = 0, y1 = 0, x0 = 0, dxdy = 0;
        std::array<std::int64_t, 4> colour{}, step{};  // per channel, 16.16
    };
    void SetUpEdges();
    void FillRow(int row);

    KPTR<FBUF> _target;
    std::array<POINT, 4> _quad{};
    std::array<std::uint32_t, 4> _colours{};
    std::array<Edge, 4> _edges{};
    bool _dither = true;
    const std::int16_t* _noise = nullptr;
    int _state = 0;
    int _row = 0;
};

class RAMP_GLYPH_DESC : public GLYPH_DESC {
    DECLARE_SERIAL(RAMP_GLYPH_DESC)
    KOBJ_DECLARE_REGISTRATION
public:
    RAMP_GLYPH_DESC();
    // `quad` relative to its bounding box, whose top-left corner in the frame is `origin`.
    RAMP_GLYPH_DESC(GLYPH_OWNER* owner, const std::array<POINT, 4>& quad, POINT origin, const SizeBox& size);
    ~RAMP_GLYPH_DESC() override;

    void Serialize(CArchive& ar) override;
    bool IsSame(GLYPH_DESC* other) override;
    void StartBuild() override;
    int Step(bool no_time_limit) override;
    void EndBuild() override;
    bool HasBuilder() override { return _builder != nullptr; }
    virtual RAMP* GetRamp() const;

    std::array<POINT, 4> quad{};
    POINT origin{0, 0};

private:
    struct Builder;
    std::unique_ptr<Builder> _builder;
};

}  // namespace fw::titler
