#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "app/model/pan_list.h"
#include "app/tools/tool.h"
#include "app/uikit/dib_button.h"
#include "app/uikit/dib_progress.h"
#include "app/uikit/hosted_controls.h"
#include "app/uikit/slider.h"
#include "platform/ui/controls.h"
#include "resources/skin_ids.h"

namespace fw {

class VolumeChanger;

// One channel strip of the volume tool: the volume slider, level meter, mute and fade buttons and
// gain knob of one sound track.
struct VolumeStrip {
    int32_t _index = 0;
    int32_t _track = 0;
    int32_t _base_id = 0;
    CWnd* _parent = nullptr;
    Slider _slider;
    Meter _meter;
    DibButton _mute_button;
    DibButton _fade_before_button;
    DibButton _fade_after_button;
    Rotorix _knob;
    int32_t _level = 0;
};

// The mixing desk of the movie's sound tracks: a strip per sound track, the panning mode and the
// surround panner. Moving a slider or the panner while the movie plays rides the track's envelope
// from where the move began to the play position; everything reaches the movie as commands.
// UI thread only.
class VolumeChangerTool : public Tool {
public:
    static constexpr UINT kWindowId = 10016;
    static constexpr uint32_t kFourStripSkin = ids::kSkinToolVolumeFour, kThreeStripSkin = ids::kSkinToolVolumeThree;
    static constexpr UINT kPanner = 2654, kModeCombo = 2656;
    static constexpr UINT kFirstSlider = 1200, kFirstFadeAfter = 1205, kFirstFadeBefore = 1210, kFirstMute = 1215,
                          kFirstKnob = 1220;
    static constexpr UINT_PTR kTimer = 23;
    static constexpr UINT kTimerMs = 40;
    static constexpr int kStrips = 4;
    static constexpr int32_t kTracks[kStrips] = {2, 3, 4, 7};

    VolumeChangerTool();
    ~VolumeChangerTool() override;

    virtual BOOL Create(CWnd* parent, int x, int y);
    using Tool::Create;
    bool InitializeSkin() override;
    bool ApplyLayout(int strips);
    void Activate(bool active, bool following) override;
    void UpdateDisplay() override;
    bool IsAudioTool() const override { return true; }
    INT_PTR OnToolHitTest(CPoint point, TOOLINFO* info) const override;

    void ShowPanningMode(int32_t mode);
    void TrackPressed(int32_t track);
    void SelectKind(int kind);
    void BeginRide(int32_t track, int kind);
    void FollowRide(int kind);
    void CommitRide(int kind);
    Timecode GetEditPosition(int32_t track) const;

    // The controls' handlers (the tool's messages and events come here).
    void OnSlider(UINT id);
    void OnFade(int strip, bool after);
    void OnMute(int strip);
    void OnKnob(int strip, DISPID event);
    void OnPanner(DISPID event, int32_t track, int axis);
    void OnModeSelected();
    void DecayMeters();

    int GetStripCount() const { return _strip_count; }
    int32_t GetRideTrack() const { return _ride_track; }
    VolumeStrip& Strip(int index) { return _strips[static_cast<size_t>(index)]; }
    SpacePanControl& Panner() { return _panner; }
    uint32_t GetLoadedSkin() const { return _loaded_skin; }
    // The meter height of a level in the preview (1.0 is full scale).
    static int32_t MeterHeight(float level);
    // The volume changer of a track's window in the timeline, which keeps the track's envelopes.
    static VolumeChanger* TrackChanger(int32_t track);

    BOOL OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) override;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

protected:
    void OnTimer(UINT_PTR id) override;

private:
    VolumeStrip* StripOfTrack(int32_t track);
    PanSetting CurrentSetting(int kind);
    bool StripControlsCreate(VolumeStrip& strip);
    void PlaceStrip(VolumeStrip& strip, bool show);
    bool FadeAllowed(int32_t track, Timecode position, Timecode length, bool after) const;

    int32_t _ride_track = -1;
    int32_t _selected_track = -1;
    std::array<PanSetting, 3> _ride_start{};
    std::array<PanSetting, 3> _ride_last{};
    std::array<RefPtr<PanList>, 3> _ride_backup;
    int32_t _kind = 0;
    int32_t _strip_count = 4;
    int32_t _knob_track = -1;
    std::array<VolumeStrip, kStrips> _strips;
    CComboBox _mode_combo;
    SpacePanControl _panner;
    uint32_t _loaded_skin = 0;
    Timecode _quarter_second = -1;
};

std::unique_ptr<Tool> CreateVolumeChangerTool(CWnd* toolbox, int x, int y);
// The toolbox's volume tool; null until the toolbox has made it.
VolumeChangerTool* GetVolumeTool();

}  // namespace fw
