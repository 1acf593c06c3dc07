#pragma once

#include <array>
#include <memory>

#include "app/uikit/skinned_window.h"
#include "resources/skin_ids.h"

namespace fw {

// A tape cassette whose reels turn with the deck's transport: thirty pictures of one turn, flipped
// forwards, backwards, fast or slow by the deck state. UI thread only.
class VideoReelsCtrl : public SkinnedWnd {
public:
    static constexpr uint32_t kSkin = ids::kSkinVideoReels;
    static constexpr UINT kControlId = 10020;
    static constexpr int kPictures = 30;

    // `frame_period`: milliseconds per picture at speed 1 before scaling (the camcorder gives 100).
    explicit VideoReelsCtrl(int frame_period);

    BOOL Create(CWnd* parent, int x, int y);
    using SkinnedWnd::Create;
    bool InitializeSkin() override;
    // Advances the reels by the speed of the deck state.
    void Update(int deck_state);
    void Advance(double speed);

    static double SpeedOfState(int deck_state);
    int ShownPicture() const { return _shown; }
    double Position() const { return _position; }
    // Which reel layer a shown picture index draws: (30 - index) mod 30.
    static int LayerOfIndex(int index) { return (kPictures - index) % kPictures; }
    const XBitmap& Picture(int layer) const { return *_pictures[layer]; }

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }

private:
    std::array<std::unique_ptr<XBitmap>, kPictures> _pictures;
    int _frame_period;
    DWORD _last_update;
    int _shown = 0;
    double _position = 0.0;
};

}  // namespace fw
