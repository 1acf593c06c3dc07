#pragma once

// The make-movie panel for RealMedia files. Its settings live in the settings' "RealMedia"
// section: clip information, quality choices, frame size and the audience targets, which the
// RealMedia writer reads too.

#include <array>
#include <string>

#include "app/export/conformer.h"
#include "platform/ui/controls.h"
#include "resources/skin_ids.h"

namespace fw {

class Settings;

// The "RealMedia" section's values; every getter writes its default back when the value is missing.
namespace rm_settings {
inline constexpr int kTargets = 9;
// The estimated data rate of each audience target, in kilobytes per second, as the program starts.
inline constexpr double kRealMediaTargetRates[kTargets] = {2.5, 4.25, 5.625, 10.0, 27.5, 37.5, 28.125, 43.75, 56.25};
// The rates in use: the RealMedia writer puts in what the renderer reports after each make.
double GetAudienceRate(int target);
void SetAudienceRate(int target, double rate);

std::string GetRealMediaFileName(Settings& settings);
void SetRealMediaFileName(Settings& settings, const std::string& path);
std::string GetRealMediaTitle(Settings& settings);
void SetRealMediaTitle(Settings& settings, const std::string& text);
// Default: the system's registered user name.
std::string GetRealMediaAuthor(Settings& settings);
void SetRealMediaAuthor(Settings& settings, const std::string& text);
// Default: the copyright sign and the registered organisation.
std::string GetRealMediaCopyright(Settings& settings);
void SetRealMediaCopyright(Settings& settings, const std::string& text);
int32_t GetRealMediaEmphasizeAudio(Settings& settings);
void SetRealMediaEmphasizeAudio(Settings& settings, int32_t on);
int32_t GetRealMediaPlayerCompatibility(Settings& settings);
void SetRealMediaPlayerCompatibility(Settings& settings, int32_t version);
std::string GetRealMediaKeywords(Settings& settings);
void SetRealMediaKeywords(Settings& settings, const std::string& text);
std::string GetRealMediaVideoQuality(Settings& settings);
void SetRealMediaVideoQuality(Settings& settings, const std::string& text);
std::string GetRealMediaAudioQuality(Settings& settings);
void SetRealMediaAudioQuality(Settings& settings, const std::string& text);
int32_t GetRealMediaVideoSize(Settings& settings);
void SetRealMediaVideoSize(Settings& settings, int32_t size);
int32_t GetRealMediaSingleRate(Settings& settings);
void SetRealMediaSingleRate(Settings& settings, int32_t on);
int32_t GetRealMediaTarget(Settings& settings, int target);
void SetRealMediaTarget(Settings& settings, int target, int32_t on);
int32_t GetRealMediaWidth(Settings& settings);
void SetRealMediaWidth(Settings& settings, int32_t width);
int32_t GetRealMediaHeight(Settings& settings);
void SetRealMediaHeight(Settings& settings, int32_t height);
}  // namespace rm_settings

class RealMediaConformer : public Conformer {
public:
    static constexpr UINT kWindowId = 10034;
    static constexpr UINT kSkin = ids::kSkinMakeVideoGeneric;

    bool CreatePanel(CWnd* parent, int x, int y);
    bool InitializeSkin() override;

    UINT GetCreateTextId() override { return 52218; }
    UINT GetSaveTitleId() override { return 52218; }
    std::string GetFileExtension() override;
    std::string GetFileFilter() override;
    std::string GetDoneText() override;
    std::string GetRenderingText() override;
    UINT GetPlayTextId() override { return 52219; }
    void LoadPanelSettings() override;
    // Fills the format from the section; the measured size stays.
    void CommitFormat(MovieFormat& format) override;
    // The output options at the page of the mode.
    void ShowOptions() override;
    void SetOutputFileName(const std::string& name) override;
    std::string GetVideoDescription() override;
    std::string GetAudioDescription() override;
    // The panel names the two stream kinds where the others describe their format.
    void DrawTitles() override { DrawMediaTitles(); }
    void DrawFormat() override {}
    // The movie's length at the highest enabled target's rate, three streams' worth for multi-rate.
    double EstimateOutputSize() override;
};

}  // namespace fw
