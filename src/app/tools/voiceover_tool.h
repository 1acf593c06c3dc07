#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "app/tools/tool.h"
#include "app/tools/voiceover_recorder.h"
#include "app/uikit/dib_button.h"
#include "app/uikit/dib_progress.h"
#include "app/uikit/slider.h"
#include "common/bitmap/dib.h"
#include "resources/skin_ids.h"

namespace fw {

// The voice-over recorder's face in the toolbox: a record button that starts and stops a take, a
// count-down before the take, a status display that blinks standby or recording, the input's level
// and the record level. While the tool is shown the recorder stays armed; leaving it disarms it.
// UI thread only.
class VoiceoverRecorderTool : public Tool, public VoiceoverToolHooks {
public:
    static constexpr UINT kWindowId = 10015;
    static constexpr uint32_t kSkin = ids::kSkinToolVoiceover;
    static constexpr UINT kRecordButton = 1066, kLevelSlider = 1067;
    static constexpr UINT_PTR kTimer = 3042;
    static constexpr UINT kTimerMs = 100;
    enum StatusImage { kStandbyLit = 0, kStandbyUnlit = 1, kRecordingLit = 2, kRecordingUnlit = 3, kNoStatus = 4, kNoInput = 5 };

    VoiceoverRecorderTool();
    ~VoiceoverRecorderTool() override;

    virtual BOOL Create(CWnd* parent, int x, int y);
    using Tool::Create;
    bool InitializeSkin() override;
    void Activate(bool active, bool following) override;
    void UpdateDisplay() override;
    bool IsAudioTool() const override { return true; }

    void Refresh() override;
    void Countdown() override;
    void SetLevelSlider(int32_t level) override;
    // Recording is refused where a sound effect already lies at the movie's position.
    bool IsBlocked() const;
    // The record button's press: stops a running take (and arms for the next), else starts one.
    void OnRecordButton();
    // What the timer does every tick: the auto-stop check, the status and the input meter.
    void OnTick();

    DibButton& RecordButton() { return _record_button; }
    int GetShownStatus() const { return _status_shown; }
    // Why the recorder could not be armed when the tool was last shown; empty when it was.
    const std::string& GetNoInputText() const { return _no_input_text; }
    bool IsTimerRunning() const { return _timer != 0; }

    // The record button's tip says what pressing it does now.
    std::string ToolTipText(HWND control) override;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

protected:
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnTimer(UINT_PTR id) override;

private:
    void UpdateButton();
    void UpdateStatus(bool forced);
    void DrawStatus(const Dib& image, CDC* dc = nullptr);
    const Dib& StatusImage(int type) const;
    bool ComposeStatus(Dib& target, const Dib& source, const std::string& text, uint32_t colour_key);

    std::array<Dib, 4> _status_images;
    std::array<Dib, 3> _countdown_images;
    Dib _off_image, _standby_image, _recording_image;
    DibButton _record_button;
    Slider _level_slider;
    Meter _input_meter;
    UINT_PTR _timer = 0;
    int32_t _counting_down = 0;
    int32_t _status_shown = kNoStatus;
    RECT _status_rect{};
    std::string _no_input_text;
    Dib _no_input_image;
};

std::unique_ptr<Tool> CreateVoiceoverTool(CWnd* toolbox, int x, int y);

}  // namespace fw
