#pragma once

// Resamples one Dib into another of a different size: thumbnails, album pictures, photos fitted to
// the video frame, decoded frames brought to the preview size. The job runs in the constructor; the
// object carries its scratch lines, progress and cancellation. Integer 16.16 arithmetic throughout.

#include <functional>
#include <vector>

#include "common/bitmap/dib.h"

namespace fw {

class DibScale {
public:
    // Fraction done, 0 to 1; answering 0 stops the job.
    using Progress = std::function<int(double)>;

    // Scales the whole source onto the whole target, which keeps its size and bit count.
    DibScale(Dib* target, const Dib* source, int mode, Progress progress = nullptr, bool split_fields = false);
    // Fits the source to the target's display aspect ratio first: aspect mode 3 fits with black bars,
    // 4 fills and crops, every other mode stretches. `result` is 1 when the job ran, 0 when a Dib was invalid.
    DibScale(int* result, Dib* target, const Dib* source, int mode, int aspect_mode);

    bool IsCancelled() const { return _cancelled; }

private:
    void Run(Dib* target, const Dib* source, int mode, bool split_fields);
    void Dispatch(Dib* target, const Dib* source, int mode);
    bool Step();
    void Nearest(Dib* target, const Dib* source);
    void Bilinear(Dib* target, const Dib* source);
    void Separable(Dib* target, const Dib* source, int mode);
    // One line to fewer samples: halved through the seven-tap kernel, the two nearest levels blended.
    void Resample(const std::vector<int>& in, std::vector<int>& out);

    Progress _progress;
    int _count = 0;
    int _total = 0;
    bool _cancelled = false;
    int _mode = 0;
    std::vector<int> _line_in;
    std::vector<int> _line_out;
};

// The high-quality scaler for 24 and 32-bit pictures of the same depth. `quality` and `flags` are the
// two numbers the callers pass. False when it does not take the pair of formats.
bool ScaleImage(Dib* target, const Dib* source, int quality, int flags);

}  // namespace fw
