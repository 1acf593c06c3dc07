// The motion pair: the analysis measures, for every frame of a scene, how far the picture moved
// against the frame before it; the stabiliser reads those measurements and shifts each frame so
// that the camera's path becomes a smooth one.
//
// The measurements travel as analysis data: two 32-bit values (the frame's width and height), then
// per frame its movement across and down in pixels, two 32-bit values each.

#include <cmath>
#include <cstring>
#include <vector>

#include "plugins/effect_ids.h"
#include "plugins/effects.h"
#include "plugins/pixels.h"

namespace fw::plugins {
namespace {

constexpr int kSearch = 24;  // pixels either way
constexpr int kHeaderValues = 2;

// Sums of luma across each row and down each column, the picture's two projections.
void Project(const FrameView& view, std::vector<int>& rows, std::vector<int>& columns) {
    rows.assign(size_t(view.height), 0);
    columns.assign(size_t(view.width), 0);
    for (int y = 0; y < view.height; ++y) {
        const uint8_t* p = view.Row(view.height - 1 - y);
        int sum = 0;
        for (int x = 0; x < view.width; ++x, p += view.bytes_per_pixel) {
            const int luma = (p[2] * 77 + p[1] * 150 + p[0] * 29) >> 8;
            sum += luma;
            columns[size_t(x)] += luma;
        }
        rows[size_t(y)] = sum;
    }
}

// The shift of `now` against `before` that matches best, by mean absolute difference.
int BestShift(const std::vector<int>& before, const std::vector<int>& now) {
    const int n = int(now.size());
    int best = 0;
    double best_cost = 0;
    for (int shift = -kSearch; shift <= kSearch; ++shift) {
        int64_t cost = 0;
        int count = 0;
        for (int i = std::max(0, shift); i < std::min(n, n + shift); ++i) {
            cost += std::abs(now[size_t(i)] - before[size_t(i - shift)]);
            ++count;
        }
        if (count < n / 2)
            continue;
        const double mean = double(cost) / count;
        if (shift == -kSearch || mean < best_cost || (mean == best_cost && std::abs(shift) < std::abs(best))) {
            best_cost = mean;
            best = shift;
        }
    }
    return best;
}

class MotionAnalysis : public RackInstance {
public:
    HRESULT Run(int64_t time, int64_t) override {
        const FrameView in = Input();
        const FrameView out = Output();
        if (!in.Valid())
            return E_FAIL;
        CopyPicture(in, out);
        std::vector<int> rows, columns;
        Project(in, rows, columns);
        if (time == 0 || time != _frames || in.width != _width || in.height != _height) {
            // A scene is measured from its first frame on, without gaps.
            _data.assign(kHeaderValues, 0);
            _frames = 0;
            _width = in.width, _height = in.height;
            _data[0] = _width, _data[1] = _height;
        }
        int dx = 0, dy = 0;
        if (_frames > 0 && time == _frames) {
            dx = BestShift(_columns, columns);
            dy = BestShift(_rows, rows);
        }
        if (time == _frames) {
            _data.push_back(dx);
            _data.push_back(dy);
            ++_frames;
        }
        _rows = std::move(rows);
        _columns = std::move(columns);

        PluginInstance::Pin& pin = _output_pins[1];
        pin.data = _data.data();
        pin.values[0] = 0;
        pin.values[6] = _frames;
        pin.values[7] = _frames;
        return S_OK;
    }

    int32_t AnalysisSize(int pin) const override {
        return pin == 1 ? int32_t(_data.size() * sizeof(int32_t)) : 0;
    }

private:
    std::vector<int32_t> _data;
    std::vector<int> _rows, _columns;
    int _frames = 0, _width = 0, _height = 0;
};

class Stabilise : public RackInstance {
public:
    enum { kSmoothing, kZoom };

    HRESULT Run(int64_t, int64_t) override {
        const FrameView in = CopyInputIfInPlace();
        const FrameView out = Output();
        if (!in.Valid() || !out.Valid() || _input_pins.size() < 2)
            return E_FAIL;
        const PluginInstance::Pin& analysis = _input_pins[1];
        const auto* data = static_cast<const int32_t*>(analysis.data);
        const int size = analysis.values[5];
        const int first = analysis.values[6];
        const int count = analysis.values[7];
        // The record must hold what its size says: the header and a pair a frame.
        if (data == nullptr || count <= 0 || size < int(sizeof(int32_t)) * (kHeaderValues + 2 * count))
            return E_FAIL;
        Prepare(data, count);
        const int frame = std::clamp(_input_pins[0].values[9] - first, 0, count - 1);
        const double shift_x = _smooth_x[size_t(frame)] - _path_x[size_t(frame)];
        const double shift_y = _smooth_y[size_t(frame)] - _path_y[size_t(frame)];
        const double scale = data[0] > 0 ? double(out.width) / data[0] : 1.0;
        const double zoom = 1.0 + std::clamp(Value(kZoom), 0.0, 20.0) / 100.0;

        // Each frame pixel reads the input at its position undone by the correction and the zoom.
        const int bpp = in.bytes_per_pixel;
        for (int y = 0; y < out.height; ++y) {
            const int top_row = out.height - 1 - y;
            const double sy = (top_row - out.height / 2.0) / zoom + out.height / 2.0 - shift_y * scale;
            const int row = int(std::lround(sy));
            uint8_t* dst = out.Row(y);
            const uint8_t* src = row >= 0 && row < in.height ? in.Row(in.height - 1 - row) : nullptr;
            for (int x = 0; x < out.width; ++x, dst += out.bytes_per_pixel) {
                const int column = int(std::lround((x - out.width / 2.0) / zoom + out.width / 2.0 - shift_x * scale));
                if (src == nullptr || column < 0 || column >= in.width) {
                    dst[0] = dst[1] = dst[2] = 0;
                } else {
                    const uint8_t* p = src + column * bpp;
                    dst[0] = p[0], dst[1] = p[1], dst[2] = p[2];
                }
                if (out.bytes_per_pixel == 4)
                    dst[3] = 255;
            }
        }
        return S_OK;
    }

private:
    // The camera's path (the sum of the movements) and its mean over a window around each frame.
    void Prepare(const int32_t* data, int count) {
        const int window = 1 + int(std::clamp(Value(kSmoothing), 0.0, 100.0) * 0.3);
        if (data == _prepared_for && count == _prepared_count && window == _prepared_window)
            return;
        _prepared_for = data, _prepared_count = count, _prepared_window = window;
        _path_x.assign(size_t(count), 0), _path_y.assign(size_t(count), 0);
        double x = 0, y = 0;
        for (int i = 0; i < count; ++i) {
            x += data[kHeaderValues + 2 * i];
            y += data[kHeaderValues + 2 * i + 1];
            _path_x[size_t(i)] = x, _path_y[size_t(i)] = y;
        }
        _smooth_x.assign(size_t(count), 0), _smooth_y.assign(size_t(count), 0);
        for (int i = 0; i < count; ++i) {
            double sx = 0, sy = 0;
            int n = 0;
            for (int j = std::max(0, i - window); j <= std::min(count - 1, i + window); ++j, ++n)
                sx += _path_x[size_t(j)], sy += _path_y[size_t(j)];
            _smooth_x[size_t(i)] = sx / n, _smooth_y[size_t(i)] = sy / n;
        }
    }

    const int32_t* _prepared_for = nullptr;
    int _prepared_count = 0, _prepared_window = 0;
    std::vector<double> _path_x, _path_y, _smooth_x, _smooth_y;
};

}  // namespace

const EffectSpec& MotionAnalysisSpec() {
    static const EffectSpec spec{
        kMotionAnalysisEffect, "Motion analysis", "Cleaning", kEffectAnalysisProducer, 50, kPluginVideo,
        {}, {}, {}, {kGlobalMotionKind}, 0, 0, [] { return new MotionAnalysis; },
    };
    return spec;
}

const EffectSpec& StabiliseSpec() {
    static const EffectSpec spec{
        kStabiliseEffect, "Stabilise", "Cleaning", 0, 51, kPluginVideo,
        {
            {"Smoothing", " ", 2, VT_R8, 0, 100, 50, 1},
            {"Zoom", " ", 2, VT_R8, 0, 20, 5, 1},
        },
        {{"Gentle", {{0, 25}, {1, 3}}}, {"Steady", {{0, 80}, {1, 8}}}},
        {kGlobalMotionKind}, {}, 0, 0, [] { return new Stabilise; },
    };
    return spec;
}

}  // namespace fw::plugins
