#pragma once

// Turns a stereo input into gains for six output channels (front left, front right, centre, a fourth
// channel that no panner feeds, rear left, rear right) from one or two position parameters. Kind 1 is
// a stereo balance; kinds 2 and 3 place the sound in the six-channel field, kind 3 with rears that
// follow the position. A panner only computes coefficients; the wave volume filter applies them.

#include <array>
#include <memory>

namespace fw {

// What GetCoefficients hands out: the arrays belong to the panner and change with its next computation.
struct PannerCoefficients {
    int16_t inputs = 0;
    int16_t outputs = 0;
    const std::array<float, 6>* table = nullptr;  // one array per input
    int32_t status = 0;
    const char* status_text = "";
};

class ChannelPanner {
public:
    static constexpr int kInputs = 2;
    static constexpr int kOutputs = 6;

    virtual ~ChannelPanner() = default;
    virtual void SetDivergence(int channel, float value);
    virtual void SetWidth(int channel, float value);
    virtual void SetPosition(int channel, float position, float depth);
    virtual void Compute(int channel);
    // Kind 1: 0 the position of both channels, 1 nothing (returns 1), 2 and up the width.
    // Kinds 2 and 3: 0 the position, 1 the depth, 2 and up the divergence, of both channels.
    virtual int SetParam(int which, float value);
    virtual void GetCoefficients(PannerCoefficients* out) const;

    int Kind(int channel = 0) const { return _channels[channel].kind; }
    float Position(int channel) const { return _channels[channel].position; }
    float Depth(int channel) const { return _channels[channel].depth; }
    float Width(int channel) const { return _channels[channel].width; }
    float Divergence(int channel) const { return _channels[channel].divergence; }
    const std::array<float, 6>& Row(int channel) const { return _coefficients[channel]; }

protected:
    ChannelPanner(int channel, int kind);

    struct Channel {
        int32_t kind = 0;
        float position = 0.5f;
        float depth = 0.0f;
        float width = 0.0f;
        float divergence = 0.0f;
        bool linked = true;
    };

    const double _pi;
    const int16_t _inputs = kInputs;
    const int16_t _outputs = kOutputs;
    const float _sqrt2 = 1.4142135f;
    const float _half_sqrt2 = 0.70710677f;
    std::array<Channel, kInputs> _channels{};
    std::array<std::array<float, 6>, kInputs> _coefficients{};
};

// Kind 1, 2 or 3 with the defaults of `channel`; none for another kind.
std::unique_ptr<ChannelPanner> CreateChannelPanner(int channel, int kind);

}  // namespace fw
