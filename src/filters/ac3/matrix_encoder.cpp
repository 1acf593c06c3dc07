#include "filters/ac3/matrix_encoder.h"

#include <algorithm>
#include <cmath>

namespace fw::ac3 {

namespace {

constexpr std::array<float, 7> kB0 = {-0.109733671f, 0.304034621f, 0.966181576f, -0.794148922f,
                                      -1.84630764f,  0.499542505f, 1.0f};
constexpr std::array<float, 7> kA0 = {1.0f,         0.499542505f, -1.84630764f, -0.794148922f,
                                      0.966181576f, 0.304034621f, -0.109733671f};
constexpr float kCentreGain = 0.70710677f;
constexpr float kOutputMax = 0.999999f;

float ClampOutput(float v) { return v >= kOutputMax ? kOutputMax : (v <= -1.0f ? -1.0f : v); }

class FixedMatrixEncoder final : public MatrixEncoderStage {
public:
    explicit FixedMatrixEncoder(size_t n) : _n(n), _left(0), _right(0), _surround(1) {
        for (auto& w : _work) w.assign(n, 0.0f);
    }
    size_t Process(const float* const in[6], float* const out[2], size_t count) override {
        size_t piece = 0;
        for (size_t done = 0; done < count; done += piece) {
            piece = std::min(_n, count - done);
            const float *l = in[0] + done, *r = in[1] + done, *c = in[2] + done, *ls = in[4] + done,
                        *rs = in[5] + done;
            for (size_t i = 0; i < piece; ++i) {
                _work[0][i] = l[i] + kCentreGain * c[i];
                _work[1][i] = r[i] + kCentreGain * c[i];
                _work[2][i] = kCentreGain * (ls[i] + rs[i]);
            }
            _left.Run(_work[0].data(), _work[3].data(), piece);
            _right.Run(_work[1].data(), _work[4].data(), piece);
            _surround.Run(_work[2].data(), _work[5].data(), piece);
            for (size_t i = 0; i < piece; ++i) {
                out[0][done + i] = ClampOutput(_work[5][i] + _work[3][i]);
                out[1][done + i] = ClampOutput(_work[4][i] - _work[5][i]);
            }
        }
        return piece;
    }
    void Reset() override {
        for (auto& w : _work) std::fill(w.begin(), w.end(), 0.0f);
        _left.Reset();
        _right.Reset();
        _surround.Reset();
    }

private:
    size_t _n;
    AllPassNetwork _left, _right, _surround;
    std::array<std::vector<float>, 6> _work;
};

class SteeredMatrixEncoder final : public MatrixEncoderStage {
public:
    explicit SteeredMatrixEncoder(size_t n) : _n(n), _net{AllPassNetwork(0), AllPassNetwork(1), AllPassNetwork(0), AllPassNetwork(1)} {
        for (auto& w : _w) w.assign(n, 0.0f);
    }

    size_t Process(const float* const in[6], float* const out[2], size_t count) override {
        size_t piece = 0;
        for (size_t done = 0; done < count; done += piece) {
            piece = std::min(_n, count - done);
            RunPiece(in, out, done, piece);
        }
        return piece;
    }

    void Reset() override {
        for (auto& w : _w) std::fill(w.begin(), w.end(), 0.0f);
        for (auto& n : _net) n.Reset();
        _delay_left.Reset();
        _delay_right.Reset();
        _envelope_left = _envelope_right = 0.0f;
        _ga = _gb = _gc = _gd = 0.0f;
        _ta = _tb = _tc = _td = 0.0f;
    }

    void SetLfeGainDb(float db) override {
        _lfe_enabled = true;
        if (db >= -20.0f && db <= 10.0f) _lfe_gain = std::pow(10.0f, db * 0.05f);
    }
    void EnableLfe(bool flag) override {
        _lfe_enabled = flag;
        if (!flag) _lfe_gain = 0.0f;
    }

    float LfeGain() const { return _lfe_gain; }

private:
    static void Follow(float& g, float target) {
        const float d = target - g;
        if (d > 0.01f) g += 0.007f * d;
        else if (d < -0.01f) g -= 0.007f * g;
    }

    static float Envelope(float e, float x) {
        e = 0.9995f * e + 0.05f * std::max(x - e, 0.0f);
        return e < 1e-8f ? 1e-8f : e;
    }

    void RunPiece(const float* const in[6], float* const out[2], size_t done, size_t n) {
        const float *l = in[0] + done, *r = in[1] + done, *c = in[2] + done, *lfe = in[3] + done,
                    *ls = in[4] + done, *rs = in[5] + done;
        auto& w = _w;
        for (size_t i = 0; i < n; ++i) {
            const float f = kCentreGain * c[i] + _lfe_gain * lfe[i];
            w[0][i] = ls[i];
            w[2][i] = rs[i];
            w[1][i] = l[i] + f;
            w[3][i] = r[i] + f;
        }
        _delay_left.Run(w[0].data(), w[1].data(), w[4].data(), w[5].data(), n);
        _delay_right.Run(w[2].data(), w[3].data(), w[6].data(), w[7].data(), n);
        for (size_t i = 0; i < n; ++i) {
            _envelope_left = Envelope(_envelope_left, w[0][i]);
            _envelope_right = Envelope(_envelope_right, w[2][i]);
            if (i % 16 == 0) {
                // dB by which the left surround is louder than the right.
                const float k = 20.0f * std::log10(_envelope_left / _envelope_right);
                constexpr float kPi = 3.14159265f;
                const auto targets = [](float angle, float& sine, float& cosine) {
                    if (angle == 0.0f) {
                        sine = 0.0f;
                        cosine = 1.0f;
                    } else if (angle == kPi / 2.0f) {
                        sine = 1.0f;
                        cosine = std::cos(kPi / 2.0f);
                    } else {
                        sine = std::sin(angle);
                        cosine = std::cos(angle);
                    }
                };
                targets(k <= 3.0f ? 0.0f : (k <= 6.0f ? (k - 3.0f) * kPi / 6.0f : kPi / 2.0f), _ta, _tb);
                targets(k >= -3.0f ? 0.0f : (k >= -6.0f ? (-k - 3.0f) * kPi / 6.0f : kPi / 2.0f), _tc, _td);
            }
            Follow(_ga, _ta);
            Follow(_gb, _tb);
            Follow(_gc, _tc);
            Follow(_gd, _td);
            const float d = kDifferenceGain * (w[4][i] - w[6][i]);
            w[8][i] = kNarrowGain * _ga * w[4][i] + w[5][i] + d;
            w[9][i] = kWideGain * _gb * w[4][i];
            w[10][i] = kNarrowGain * _gc * w[6][i] + w[7][i] - d;
            w[11][i] = kWideGain * _gd * w[6][i];
        }
        AllPassNetwork* const nets[4] = {&_net[0], &_net[1], &_net[2], &_net[3]};
        const float* const ins[4] = {w[8].data(), w[9].data(), w[10].data(), w[11].data()};
        float* const outs[4] = {w[12].data(), w[13].data(), w[14].data(), w[15].data()};
        AllPassNetwork::RunFour(nets, ins, outs, n);
        for (size_t i = 0; i < n; ++i) {
            out[0][done + i] = ClampOutput(w[13][i] + w[12][i]);
            out[1][done + i] = ClampOutput(w[14][i] - w[15][i]);
        }
    }

    static constexpr float kDifferenceGain = 0.65f;
    static constexpr float kWideGain = 0.8746f;
    static constexpr float kNarrowGain = 0.4848f;

    size_t _n;
    float _lfe_gain = 3.16f;
    bool _lfe_enabled = false;
    std::array<AllPassNetwork, 4> _net;
    std::array<std::vector<float>, 16> _w;
    LookAheadDelay _delay_left, _delay_right;
    float _envelope_left = 0.0f, _envelope_right = 0.0f;
    float _ga = 0.0f, _gb = 0.0f, _gc = 0.0f, _gd = 0.0f;
    float _ta = 0.0f, _tb = 0.0f, _tc = 0.0f, _td = 0.0f;
};

}  // namespace

AllPassNetwork::AllPassNetwork(int set) : _b(kB0), _a(kA0) {
    if (set == 1) {
        for (int i = 1; i < 7; i += 2) {
            _b[i] = -_b[i];
            _a[i] = -_a[i];
        }
    }
}

void AllPassNetwork::Run(const float* in, float* out, size_t count) {
    auto& s = _state;
    for (size_t n = 0; n < count; ++n) {
        const float x = in[n];
        const float y = _b[0] * x + s[0];
        for (int i = 0; i < 6; ++i) s[i] = _b[i + 1] * x + s[i + 1] - _a[i + 1] * y;
        out[n] = y;
    }
}

void AllPassNetwork::RunFour(AllPassNetwork* const net[4], const float* const in[4], float* const out[4],
                             size_t count) {
    float s[4][7], b[4][7], a[4][7];
    for (int k = 0; k < 4; ++k) {
        for (int i = 0; i < 7; ++i) {
            s[k][i] = net[k]->_state[i];
            b[k][i] = net[k]->_b[i];
            a[k][i] = net[k]->_a[i];
        }
    }
    for (size_t n = 0; n < count; ++n) {
        for (int k = 0; k < 4; ++k) {
            const float x = in[k][n];
            const float y = b[k][0] * x + s[k][0];
            for (int i = 0; i < 6; ++i) s[k][i] = b[k][i + 1] * x + s[k][i + 1] - a[k][i + 1] * y;
            out[k][n] = y;
        }
    }
    for (int k = 0; k < 4; ++k) {
        for (int i = 0; i < 7; ++i) net[k]->_state[i] = s[k][i];
    }
}

LookAheadDelay::LookAheadDelay() {
    _ring[0].assign(kLength, 0.0f);
    _ring[1].assign(kLength, 0.0f);
}

void LookAheadDelay::Run(const float* in0, const float* in1, float* out0, float* out1, size_t count) {
    size_t done = 0;
    while (done < count) {
        const size_t piece = std::min(count - done, kLength - _position);
        for (size_t i = 0; i < piece; ++i) {
            const size_t at = _position + i;
            out0[done + i] = _ring[0][at];
            out1[done + i] = _ring[1][at];
            _ring[0][at] = in0[done + i];
            _ring[1][at] = in1[done + i];
        }
        done += piece;
        _position = (_position + piece) % kLength;
    }
}

void LookAheadDelay::Reset() {
    std::fill(_ring[0].begin(), _ring[0].end(), 0.0f);
    std::fill(_ring[1].begin(), _ring[1].end(), 0.0f);
    _position = 0;
}

std::unique_ptr<MatrixEncoderStage> CreateMatrixEncoderStage(size_t block_length, int type) {
    if (block_length == 0) return nullptr;
    if (type == 1) return std::make_unique<FixedMatrixEncoder>(block_length);
    if (type == 2) return std::make_unique<SteeredMatrixEncoder>(block_length);
    return nullptr;
}

}  // namespace fw::ac3
