#pragma once

// The make-movie panel for streaming output, in one of two modes chosen by two radio buttons:
// Windows Media, written from the chosen streaming-media profile, or RealMedia, from the RealMedia
// settings. The mode is kept in the settings' "Make Web Media" of "Make movie".

#include <array>

#include "app/export/conformer.h"
#include "app/uikit/dib_button.h"
#include "platform/ui/controls.h"
#include "resources/skin_ids.h"

namespace fw {

class WindowMediaConformer : public Conformer {
public:
    static constexpr UINT kWindowId = 10033;
    static constexpr UINT kSkin = ids::kSkinMakeVideoStream;
    enum Mode : int32_t { kWindowsMedia = 0, kRealMedia = 1 };

    WindowMediaConformer();

    bool CreatePanel(CWnd* parent, int x, int y);
    bool InitializeSkin() override;

    int32_t GetMode() const { return _mode; }
    // The radio buttons: switches and stores the mode, and shows the mode's player button.
    void SetMode(int32_t mode);

    UINT GetCreateTextId() override { return 52265; }
    UINT GetSaveTitleId() override { return 52265; }
    std::string GetFileExtension() override;
    std::string GetFileFilter() override;
    std::string GetDoneText() override;
    std::string GetRenderingText() override;
    bool HasMediaPlayerButton() override { return _mode == kWindowsMedia; }
    bool HasRealPlayerButton() override { return _mode == kRealMedia; }
    void MapTooltipId(int& id) override;
    void LoadPanelSettings() override;
    void SetOutputFileName(const std::string& name) override;
    void ReadMovieFormat(ClipList* clips) override;
    void CommitFormat(MovieFormat& format) override;
    // The output options at the page of the mode.
    void ShowOptions() override;
    // Fills the format from the current profile or the RealMedia settings.
    void FillFormat(MovieFormat& format);
    bool ValidateFormat(const MovieFormat& format) override;
    double EstimateOutputSize() override;
    double EstimateTemporarySize() override { return 0; }
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;

private:
    void ShowModeControls();

    int32_t _mode = kWindowsMedia;
    DibButton _windows_media_radio, _real_media_radio;
    std::array<CStatic, 2> _labels;
    RECT _player_rect{};
};

}  // namespace fw
