#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "app/uikit/skin.h"
#include "common/bitmap/dib.h"
#include "platform/ui/wnd.h"

namespace fw {

// The skinned progress bar: a background, and a foreground revealed in proportion to the value
// (from the left, or from the bottom), with optional smoothing of the value and an optional busy
// animation of up to ten frames that a worker thread steps every 100 ms.
class DibProgress : public CWnd {
public:
    static constexpr int kFrameCount = 10;
    static constexpr int kFrameMs = 100;

    DibProgress() = default;
    ~DibProgress() override;

    virtual bool CreateFromSkin(Skin& skin, const std::string& reference_layer, const std::string& background_layer,
                                uint32_t reference_key, CWnd* parent, int dx, int dy, bool vertical,
                                int smoothing_weight);
    virtual bool CreateFromSkin(Skin& skin, uint32_t reference_key, CWnd* parent, int dx, int dy, bool vertical,
                                int smoothing_weight);
    BOOL Create(const char* class_name, const char* window_name, DWORD style, const RECT& rect, CWnd* parent,
                UINT id, void* params = nullptr) override;

    void SetRange(int minimum, int maximum) { _minimum = minimum, _maximum = maximum; }
    // With `smooth` and a weight w, the value moves to (value + w * current) / (w + 1).
    void SetPos(int value, bool smooth = false);
    int GetPos() const { return _value.load(); }
    void StartAnimation();
    void StopAnimation();
    bool IsAnimating() const { return _animating.load(); }
    bool HasAnimationFrames() const { return _frames[0].IsValid(); }
    // The revealed length in pixels along the bar for the current value.
    int RevealedLength() const;
    int FrameIndex() const { return _frame.load(); }

protected:
    virtual const char* BarBackgroundLayer() const { return "Progress bgd"; }
    virtual const char* BarForegroundLayer() const { return "Progress fgd"; }
    virtual const char* WindowName() const { return "KestovaProgress"; }

    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }

private:
    void Worker(std::stop_token stop);

    int _minimum = 0, _maximum = 100;
    std::atomic<int> _value{0};
    bool _vertical = false;
    int _weight = 0;
    Dib _background, _foreground, _buffer;
    Dib _frames[kFrameCount];
    std::atomic<int> _frame{0};
    std::atomic<bool> _animating{false};
    std::mutex _lock;
    std::condition_variable_any _wake;
    std::jthread _worker;
};

// A level meter: the progress bar with its own layers and name.
class Meter : public DibProgress {
protected:
    const char* BarBackgroundLayer() const override { return "Meter bgd"; }
    const char* BarForegroundLayer() const override { return "Meter fgd"; }
    const char* WindowName() const override { return "KestovaMeter"; }
};

}  // namespace fw
