/*
 * Two panners turn stored parameters into a gain table with one row per input and one column per
 * output. A setter stores its value for one channel and calls Compute, which works from channel 0
 * alone, so a value set only on channel 1 is kept without changing the gains. The constructors
 * don't compute: the table stays all zero until a setter or Compute runs. CreateChannelPanner
 * picks the class, and GetCoefficients exposes the live table.
 */
#include "app/filters/audio/channel_panner.h"

#include <cmath>

namespace fw {
namespace {

// A constant-power stereo balance with an optional rotation (width).
class BalancePanner final : public ChannelPanner {
public:
    explicit BalancePanner(int channel) : ChannelPanner(channel, 1) {}

    void SetWidth(int channel, float value) override {
        _channels[Clamp(channel)].width = value;
        Compute(channel);
    }
    // The depth argument is ignored here, and the stored depth stays as it was.
    void SetPosition(int channel, float position, float) override {
        _channels[Clamp(channel)].position = position;
        Compute(channel);
    }
    int SetParam(int which, float value) override {
        if (which == 0) {
            // Both channels are set so that their stored values agree, although the first call
            // already settles the gains.
            SetPosition(0, value, _channels[0].depth);
            SetPosition(1, value, _channels[1].depth);
            return 0;
        }
        if (which == 1)
            return 1;
        SetWidth(0, value);
        SetWidth(1, value);
        return 0;
    }
    void Compute(int channel) override {
        (void)channel;
        // Two inputs make one pair: its even channel is 0.
        constexpr int e = 0, o = 1;
        // Linked: the even channel's parameters drive both rows.
        const Channel& p = _channels[e];
        // Position 0.5 gives t = pi/4 and, at width 0, a gain of 1.4142 * 0.7071 = 1 for each
        // side. Position 0 gives 1.4142 on the left and 0 on the right.
        const double t = _pi * p.position / 2, r = _pi * p.width / 4;
        _coefficients[e][0] = float(_sqrt2 * std::cos(t) * std::cos(r));
        // Width feeds each input into the opposite output with inverted sign. At position 0.5 and
        // width 1 the direct gain is 0.7071 and the crossed one -0.7071; the row's sum of squares
        // stays the same.
        _coefficients[e][1] = float(-_sqrt2 * std::cos(t) * std::sin(r));
        _coefficients[o][1] = float(_sqrt2 * std::sin(t) * std::cos(r));
        _coefficients[o][0] = float(-_sqrt2 * std::sin(t) * std::sin(r));
    }

private:
    // Channels out of range go to the nearest valid one: -1 becomes 0 and 5 becomes 1.
    static int Clamp(int channel) { return channel < 0 ? 0 : channel > kInputs - 1 ? kInputs - 1 : channel; }
};

// Places the sound in the six-channel field; kind 3 lets the rears follow the position.
class FieldPanner final : public ChannelPanner {
public:
    FieldPanner(int channel, int kind) : ChannelPanner(channel, kind) {}

    void SetDivergence(int channel, float value) override {
        _channels[Clamp(channel)].divergence = value;
        Compute(channel);
    }
    void SetPosition(int channel, float position, float depth) override {
        _channels[Clamp(channel)].position = position;
        _channels[Clamp(channel)].depth = depth;
        Compute(channel);
    }
    int SetParam(int which, float value) override {
        // Each pass hands the channel's other stored value back to SetPosition, so changing the
        // position keeps the depth and the reverse.
        for (int c = 0; c < _inputs; ++c) {
            if (which == 0)
                SetPosition(c, value, _channels[c].depth);
            else if (which == 1)
                SetPosition(c, _channels[c].position, value);
            else
                SetDivergence(c, value);
        }
        return 0;
    }
    void Compute(int channel) override {
        (void)channel;
        // Two inputs make one pair: its even channel is 0.
        constexpr int e = 0, o = 1;
        const Channel& p = _channels[e];
        // Parameters from 0 to 1 map to a = 0..pi from left to right, b = 0..pi/2 from front to
        // rear, and c = 0..pi/2 from a phantom centre to the real centre channel.
        const double a = _pi * p.position, b = _pi * p.depth / 2, c = _pi * p.divergence / 2;
        // At most one of the two terms is nonzero, so with full divergence a sound left of the
        // middle uses only front left and centre. The right term is negative, but it is squared
        // below.
        const double h_left = a <= _pi / 2 ? std::cos(a) : 0.0;
        const double h_right = a > _pi / 2 ? std::cos(a) : 0.0;
        const double fl = std::cos(b) * std::sqrt(std::pow(h_left * std::sin(c), 2) + std::pow(std::cos(a / 2) * std::cos(c), 2));
        const double fr = std::cos(b) * std::sqrt(std::pow(h_right * std::sin(c), 2) + std::pow(std::sin(a / 2) * std::cos(c), 2));
        // At position 0.5 and depth 0, divergence 1 gives 0.7071 from each input to the centre and
        // nothing to the fronts; divergence 0 gives 0.7071 to each front and no centre. Over both
        // rows the squares of these gains add up to cos(b)^2, and those of the rears to sin(b)^2,
        // so the total is 1 wherever the sound is placed.
        const double centre = std::cos(b) * std::sin(a) * std::sin(c) * _half_sqrt2;
        _coefficients[e][0] = float(fl);
        _coefficients[e][2] = float(centre);
        _coefficients[o][1] = float(fr);
        _coefficients[o][2] = float(centre);
        if (p.kind == 2) {
            _coefficients[e][4] = float(std::sin(b) * _half_sqrt2);
            _coefficients[o][5] = float(std::sin(b) * _half_sqrt2);
        } else {
            _coefficients[e][4] = float(std::cos(a / 2) * std::sin(b));
            _coefficients[o][5] = float(std::sin(a / 2) * std::sin(b));
        }
    }

private:
    static int Clamp(int channel) { return channel < 0 ? 0 : channel > kInputs - 1 ? kInputs - 1 : channel; }
};

}  // namespace

ChannelPanner::ChannelPanner(int channel, int kind) : _pi(2 * std::asin(1.0)) {
    (void)channel;
    // Linked pairs: the even channel's parameters serve both inputs, so both start alike.
    for (Channel& c : _channels) {
        c.kind = kind;
        // Field panners start with full divergence, so their default middle position comes from
        // the centre channel.
        c.divergence = kind == 1 ? 0.0f : 1.0f;
    }
}

// The base setters do nothing, so a panner overrides only the parameters it has: the balance
// ignores divergence and the field panner ignores width.
void ChannelPanner::SetDivergence(int, float) {}
void ChannelPanner::SetWidth(int, float) {}
void ChannelPanner::SetPosition(int, float, float) {}
void ChannelPanner::Compute(int) {}

int ChannelPanner::SetParam(int, float) {
    return 0;
}

void ChannelPanner::GetCoefficients(PannerCoefficients* out) const {
    out->inputs = _inputs;
    out->outputs = _outputs;
    out->table = _coefficients.data();
    out->status = 0;
    out->status_text = "It's OK  ";
}

std::unique_ptr<ChannelPanner> CreateChannelPanner(int channel, int kind) {
    if (kind == 1)
        return std::make_unique<BalancePanner>(channel);
    if (kind == 2 || kind == 3)
        return std::make_unique<FieldPanner>(channel, kind);
    // Callers must be ready for null, which is the answer to any other kind.
    return nullptr;
}

}  // namespace fw
